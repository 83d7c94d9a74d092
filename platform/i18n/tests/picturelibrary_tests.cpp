/*
 * Checks PictureLibrary: how a map from picture names to theme icon names is parsed, how an icon
 * file is chosen by size from the theme folders, and what is drawn when no icon fits. SmallTheme
 * builds a small theme in a temporary folder and parses a three-line map before each test, so
 * those tests see only that theme. The map parser is fed faulty lines to pin down the line number
 * and reason of each FileFormatError, and to show that a failed parse keeps the earlier map. Two
 * tests read the delivered map file and need an installed icon theme. The last test also drives
 * the process-wide image module through load, adopt and unload, and leaves it unloaded.
 */
#include "platform/i18n/PictureLibrary.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tdv::i18n;

namespace {

// The path is fixed at build time from the source-folder macro, so the tests read the map kept in
// the source tree.
const QString DeliveredMap = QStringLiteral(TRADIVO_SOURCE_DIR "/base/glyphova.map");

bool samePicture(const QPixmap &a, const QPixmap &b)
{
    // Compares pixels, not pixmap identity. Both sides go through QImage and are converted to one
    // 32-bit ARGB format, so two equal pictures stored in different formats still compare equal.
    return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A small theme of our own: icon "sample" at 16 and 48 pixels, "other" at 24.
class SmallTheme : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each size sits under a different context folder, so lookup has to search by size rather
        // than inside one context. Each file has its own colour, so a later check can tell which
        // file was drawn.
        add("16x16/actions/sample.png", 16, Qt::red);
        add("48x48/legacy/sample.png", 48, Qt::blue);
        add("24x24/status/other.png", 24, Qt::green);
        library.setThemeFolders({dir.path()});
        // FALLBACK1 lists an absent icon before a present one, to exercise the order of fallbacks.
        // MISSING1 is mapped but has no file in the theme.
        library.parseMap("SAMPLE1 = sample\nFALLBACK1 = not-in-theme, other\nMISSING1 = not-in-theme\n");
    }
    void add(const QString &relative, int size, Qt::GlobalColor color)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(color);
        // ASSERT in a void helper only leaves add, so SetUp goes on with the remaining files after
        // a failed save.
        ASSERT_TRUE(image.save(path));
    }
    // Declared before library, so it is destroyed after it, removing the folder and its files.
    QTemporaryDir dir;
    PictureLibrary library;
};

} // namespace

TEST_F(SmallTheme, NearestSizeAboveIsDrawnAtTheSizeAskedFor)
{
    struct Case {
        int size;
        const char *file;
    };
    // The smallest size at least as large as the one asked is picked, else the largest: 8 and 16
    // use 16x16, 17 and 32 use 48x48, and 64, above every size, also uses 48x48. The pixmap is
    // then scaled to exactly the requested size.
    for (const Case &c :
         {Case{8, "16x16"}, Case{16, "16x16"}, Case{17, "48x48"}, Case{32, "48x48"}, Case{64, "48x48"}}) {
        EXPECT_TRUE(library.iconFile("SAMPLE1", c.size).contains(QLatin1String(c.file))) << c.size;
        const QPixmap p = library.pixmap("SAMPLE1", c.size);
        EXPECT_EQ(p.size(), QSize(c.size, c.size)) << c.size;
    }
    // Names are matched without regard to case. The centre pixel's colour tells which file was
    // scaled: blue for the 48 file, red for the 16 file.
    EXPECT_EQ(library.pixmap("sample1", 32).toImage().pixelColor(16, 16), QColor(Qt::blue));
    EXPECT_EQ(library.pixmap("Sample1", 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

TEST_F(SmallTheme, LaterIconNamesStandInForMissingOnes)
{
    // not-in-theme is skipped and the next name, other, is used.
    EXPECT_TRUE(library.iconFile("FALLBACK1", 24).endsWith("other.png"));
    EXPECT_TRUE(library.hasPicture("FALLBACK1"));
    // hasPicture asks whether any listed icon exists, while isMapped only asks whether the name is
    // in the map. So MISSING1 is mapped but has no picture.
    EXPECT_FALSE(library.hasPicture("MISSING1"));
    EXPECT_TRUE(library.isMapped("MISSING1"));

    // Unmapped, or mapped to icons the theme lacks: the neutral placeholder.
    for (const char *name : {"MISSING1", "NOSUCH1", ""}) {
        // The empty name also yields the placeholder at the requested size.
        const QPixmap p = library.pixmap(QLatin1String(name), 20);
        EXPECT_EQ(p.size(), QSize(20, 20)) << name;
        EXPECT_TRUE(samePicture(p, PictureLibrary::placeholder(20))) << name;
    }
    // Makes sure a found icon differs from the placeholder, so the checks above cannot pass by
    // drawing the placeholder for everything.
    EXPECT_FALSE(samePicture(library.pixmap("SAMPLE1", 20), PictureLibrary::placeholder(20)));
    // icon takes no size and must still resolve for a mapped name.
    EXPECT_FALSE(library.icon("SAMPLE1").isNull());
}

TEST(PictureLibrary, FaultyMapLinesAreReportedWithTheirNumber)
{
    struct Case {
        const char *text;
        int line;
        const char *reasonPart;
    };
    const Case cases[] = {
        {"A1 = x\nB1 x", 2, "expected"},       {"A1 = x\n# c\na1 = y", 3, "already mapped at line 1"},
        {"A 1 = x", 1, "not a picture name"},  {"A1 =", 1, "not an icon name"},
        {"A1 = x,, y", 1, "not an icon name"}, {"A1 = dialog password", 1, "not an icon name"},
    };
    for (const Case &c : cases) {
        PictureLibrary library;
        // A valid map is parsed first, so the check after each failure can show that the rejected
        // text left it in place.
        library.parseMap("KEPT1 = kept");
        try {
            library.parseMap(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const FileFormatError &e) {
            EXPECT_EQ(e.line(), c.line) << c.text << " -> " << e.what();
            EXPECT_TRUE(e.reason().contains(QLatin1String(c.reasonPart))) << c.text << " -> " << e.what();
        }
        EXPECT_TRUE(library.isMapped("KEPT1")); // the previous map stays
    }
}

TEST(PictureLibrary, EveryDeliveredPictureComesFromTheInstalledTheme)
{
    // Needs the icon theme of scripts/install-deps.sh (adwaita-icon-theme).
    PictureLibrary library;
    library.loadMap(DeliveredMap);
    ASSERT_FALSE(library.themeFolders().isEmpty()) << "no Adwaita or hicolor icon theme installed";
    for (const char *name : {"IMAGE1", "USER2", "user1", "NEW1", "DELETE1", "FLOPPY2", "ARROW1", "WARNING1"})
        EXPECT_TRUE(library.isMapped(QLatin1String(name))) << name;
    // Every mapped name must resolve to a real 32-pixel icon rather than the placeholder, so an
    // entry naming an icon the installed theme lacks fails here.
    for (const QString &name : library.names()) {
        EXPECT_TRUE(library.hasPicture(name)) << name.toStdString();
        const QPixmap p = library.pixmap(name, 32);
        EXPECT_FALSE(p.isNull()) << name.toStdString();
        EXPECT_EQ(p.size(), QSize(32, 32)) << name.toStdString();
        EXPECT_FALSE(samePicture(p, PictureLibrary::placeholder(32))) << name.toStdString();
    }
}

TEST(PictureLibrary, ImageModuleHandsPicturesToItsUsers)
{
    // The image module is process-wide, so the test first unloads whatever is loaded. With none
    // loaded, picture still answers with the placeholder.
    unloadImageModule();
    EXPECT_EQ(imageModule(), 0u);
    EXPECT_TRUE(samePicture(picture("IMAGE1", 24), PictureLibrary::placeholder(24)));

    QString error;
    // A successful load returns a nonzero handle; a failed one returns 0 and fills error.
    const quintptr handle = loadImageModule(DeliveredMap, &error);
    ASSERT_NE(handle, 0u) << error.toStdString();
    EXPECT_FALSE(samePicture(picture("IMAGE1", 24), PictureLibrary::placeholder(24)));

    // Adopting handle 0 drops the current library, so pictureLibrary is null. A failed load then
    // returns 0 and names the missing file in error.
    adoptImageModule(0);
    EXPECT_EQ(pictureLibrary(), nullptr);
    EXPECT_EQ(loadImageModule(QStringLiteral("/nonexistent/glyphova.map"), &error), 0u);
    EXPECT_TRUE(error.contains("glyphova.map")) << error.toStdString();
    // Leaves no image module loaded for later tests.
    unloadImageModule();
}
