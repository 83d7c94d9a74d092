/*
 * Checks TextLibrary, which maps numbers to a French text and an optional English one in the same
 * line format as the translation store. Also checks the process-wide string module that serves
 * those texts by number. Texts are capped at 500 characters counted after decoding, and numbers
 * must be plain decimals within the range the tests probe. StringModuleTest unloads the module and
 * restores French after each test, because a loaded module or a changed language would carry into
 * the next test. The module is loaded from a file, which yields a handle, or handed an existing
 * library by its address.
 */
#include "platform/i18n/TextLibrary.h"
#include "platform/i18n/Translator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tdv::i18n;

namespace {

QString writeTextFile(const QTemporaryDir &dir, const QString &text)
{
    // Every call writes to this same file name.
    const QString path = dir.filePath(QStringLiteral("textorin.txt"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

TextLibrary libraryOf(const QString &text)
{
    TextLibrary library;
    // Parse errors leave as FileFormatError.
    library.parse(text);
    return library;
}

// The string module is process-wide: every test leaves none loaded.
class StringModuleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        unloadStringModule();
        setLanguage(French);
    }
    QTemporaryDir dir;
};

} // namespace

TEST(TextLibrary, TextsHoldAtMost500Characters)
{
    // Exactly at the limit, and one past it.
    const QString a500(500, u'a');
    const QString a501(501, u'a');
    // 499 letters and an escaped line break: 500 characters once decoded.
    const QString withEscape = QString(499, u'b') + QStringLiteral("\\r");

    // Entry 1 holds 500 letters in French and the escaped text in English. Entry 2 holds 500
    // letters in English, so both languages are held to the limit.
    const TextLibrary ok = libraryOf(QStringLiteral("1 = %1 | %2\n2 = x | %3\n").arg(a500, withEscape, a500));
    EXPECT_EQ(ok.text(1, French), a500);
    EXPECT_EQ(ok.text(1, English), QString(499, u'b') + u'\r');

    struct Case {
        QString text;
        int line;
    };
    const Case cases[] = {
        {QStringLiteral("# numbered texts\n\n1 = ok\n7 = %1\n").arg(a501), 4},
        {QStringLiteral("1 = ok | %1\n").arg(a501), 1},
        {QStringLiteral("1 = ok\n2 = \"%1\"\n").arg(QString(500, u'a') + u' '), 2},
    };
    for (const Case &c : cases) {
        try {
            libraryOf(c.text);
            ADD_FAILURE() << "accepted line " << c.line;
        } catch (const FileFormatError &e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_TRUE(e.reason().contains("501 characters")) << e.what();
        }
    }
}

TEST(TextLibrary, FaultyLinesAreReportedWithTheirNumber)
{
    struct Case {
        const char *text;
        int line;
        const char *reasonPart;
    };
    const Case cases[] = {
        {"12 = a\nabc = b", 2, "not a text number"},
        {"12 = a\n65536 = b", 2, "not a text number"},
        {"-1 = a", 1, "not a text number"},
        {"+5 = a", 1, "not a text number"},
        {"12 = a\n\n012 = b", 3, "already set at line 1"},
        {"12 = a | b | c", 1, "more than two texts"},
        {"12 = a\\q", 1, "unknown escape"},
        {"12", 1, "expected"},
    };
    for (const Case &c : cases) {
        try {
            libraryOf(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const FileFormatError &e) {
            EXPECT_EQ(e.line(), c.line) << c.text << " -> " << e.what();
            EXPECT_TRUE(e.reason().contains(QLatin1String(c.reasonPart))) << c.text << " -> " << e.what();
        }
    }
}

TEST(TextLibrary, TextByNumberAndLanguage)
{
    // 0 is a valid number. Its quoted French keeps the trailing space, and the empty English falls
    // back to it.
    const TextLibrary library = libraryOf(QString::fromUtf8("2762 = Fermeture du dossier | Closing company\n"
                                                            "1469 = Sauvegarde\n"
                                                            "0 = \"avec espace \" |\n"));
    // ids come back sorted ascending, not in file order.
    EXPECT_EQ(library.ids(), QList<int>({0, 1469, 2762}));
    EXPECT_EQ(library.text(2762, French), "Fermeture du dossier");
    EXPECT_EQ(library.text(2762, English), "Closing company");
    EXPECT_EQ(library.text(2762, Arabic), "Fermeture du dossier");
    EXPECT_EQ(library.text(1469, English), "Sauvegarde"); // no English: French
    EXPECT_EQ(library.text(0, English), "avec espace ");
    EXPECT_TRUE(library.text(9999, French).isEmpty());
    EXPECT_FALSE(library.contains(9999));
}

TEST_F(StringModuleTest, LoadLangStringFollowsTheModuleAndTheLanguage)
{
    // Set to a non-empty value first, so the call has to clear it.
    QString text = "stale";
    LoadLangString(2762, text);
    EXPECT_TRUE(text.isEmpty()); // no module loaded: empty, as documented
    EXPECT_EQ(stringModule(), 0u);

    const QString path = writeTextFile(dir, "2762 = Fermeture du dossier | Closing company\n");
    // Set to a non-empty value first, so the successful load has to clear it.
    QString error = "x";
    const quintptr handle = loadStringModule(path, &error);
    ASSERT_NE(handle, 0u) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // stringModule reports the handle that loadStringModule returned.
    EXPECT_EQ(stringModule(), handle);

    LoadLangString(2762, text);
    EXPECT_EQ(text, "Fermeture du dossier");
    setLanguage(English);
    // langString follows the current language.
    EXPECT_EQ(langString(2762), "Closing company");
    EXPECT_TRUE(langString(1).isEmpty());

    // A library receives the handle and reads the same texts.
    adoptStringModule(0);
    // After adopting 0, no library is in use and every number gives empty.
    EXPECT_TRUE(langString(2762).isEmpty());
    const TextLibrary owned = TextLibrary::fromFile(path);
    // A library's address is used as the handle, and the module then reads from that library.
    adoptStringModule(reinterpret_cast<quintptr>(&owned));
    EXPECT_EQ(langString(2762), "Closing company");
}

TEST_F(StringModuleTest, ModuleThatCannotBeLoadedGivesNoHandle)
{
    QString error;
    // A missing file gives handle 0 and names the file in error.
    EXPECT_EQ(loadStringModule(dir.filePath("none.txt"), &error), 0u);
    EXPECT_TRUE(error.contains("none.txt")) << error.toStdString();

    const QString path = writeTextFile(dir, "1 = ok\n2 = " + QString(600, u'x') + "\n");
    EXPECT_EQ(loadStringModule(path, &error), 0u);
    EXPECT_TRUE(error.contains("line 2")) << error.toStdString();
    EXPECT_TRUE(langString(1).isEmpty());
}

TEST(TextLibrary, DeliveredLibraryLoads)
{
    const TextLibrary library =
        TextLibrary::fromFile(QStringLiteral(TRADIVO_SOURCE_DIR "/base/textorin.txt"));
    // Each listed number must have a French text in the delivered file.
    for (int id : {1237, 1254, 1469, 2166, 2428, 2588, 2762, 2769, 2770})
        EXPECT_FALSE(library.text(id, French).isEmpty()) << id;
    EXPECT_TRUE(library.text(2770, English).contains(u'$'));
}
