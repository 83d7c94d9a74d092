/*
 * Maps picture names to freedesktop icon files and draws them as square pixmaps, with a grey
 * placeholder when nothing can be drawn. parseMap fills the name-to-icons map. iconFile tries each
 * mapped icon in every theme folder, through a per-folder file index that themeIndex builds on
 * first use, and bestFile picks the size. pixmap reads that file and centres it. One process-wide
 * ModuleSlot holds the current library, loaded here or adopted by handle, and picture() draws from
 * it.
 */
#include "platform/i18n/PictureLibrary.h"
#include "platform/i18n/src/ModuleSlot.h"

#include "platform/i18n/src/TextSyntax.h"
#include "platform/os/ProgramFolder.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

namespace tdv::i18n {

namespace {

// The icon files of one theme folder, by icon name: (pixel size, path), with
// size 0 for a scalable file. Built once per folder and process.
struct ThemeIndex {
    // One icon name may hold several files, from different sizes and context folders, in the order
    // the directory walk found them.
    QHash<QString, QList<QPair<int, QString>>> files;
};

// Indexes are cached by folder string for the life of the process and never rebuilt. The mutex
// stays held while one folder is scanned, so concurrent callers wait rather than scan twice.
const ThemeIndex &themeIndex(const QString &folder)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<ThemeIndex>> indexes;
    QMutexLocker lock(&mutex);
    auto &slot = indexes[folder];
    if (slot)
        return *slot;
    slot = std::make_shared<ThemeIndex>();
    static const QRegularExpression sizeDir(QStringLiteral("^(\\d+)x(\\d+)$"));
    // SVG files are indexed only when a Qt image plugin can read them.
    const bool svg = QImageReader::supportedImageFormats().contains("svg");
    QDirIterator it(folder, {QStringLiteral("*.png"), QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Relies on the folder having no trailing slash, which cleanPath ensures. top is the first
        // directory under the theme, such as "48x48" or "scalable".
        const QString relative = path.mid(folder.size() + 1);
        const QString top = relative.section(u'/', 0, 0);
        QString name = QFileInfo(path).fileName();
        const bool isSvg = name.endsWith(QLatin1String(".svg"));
        if (isSvg && !svg)
            continue;
        // Both extensions are four characters, so this strips either ".png" or ".svg".
        name.chop(4);
        // Symbolic icons come as "<name>.symbolic.png" beside "<name>.svg".
        if (name.endsWith(QLatin1String(".symbolic")))
            name.chop(9);
        int size = 0;
        // Only the first number counts ("48x48" gives 48). Folders that are neither sized nor
        // start with "scalable", such as "symbolic", are skipped.
        if (const auto m = sizeDir.match(top); m.hasMatch())
            size = m.captured(1).toInt();
        else if (!top.startsWith(QLatin1String("scalable")))
            continue;
        // Size 0 means scalable SVG, so a PNG in a scalable folder is dropped.
        if (size == 0 && !isSvg)
            continue;
        slot->files[name].append({size, path});
    }
    return *slot;
}

// The best file among the theme's files of one icon: the smallest PNG at
// least `size` large, else a scalable file, else the largest PNG.
QString bestFile(const QList<QPair<int, QString>> &files, int size)
{
    const QPair<int, QString> *above = nullptr, *largest = nullptr, *scalable = nullptr;
    for (const auto &f : files) {
        if (f.first == 0) {
            if (!scalable)
                scalable = &f;
        } else {
            if (f.first >= size && (!above || f.first < above->first))
                above = &f;
            if (!largest || f.first > largest->first)
                largest = &f;
        }
    }
    // Example: with files at 16, 24 and 48 plus an SVG, asking 32 gives the 48 file and asking 64
    // gives the SVG. Without the SVG, asking 64 still gives the 48 file.
    if (above)
        return above->second;
    if (scalable)
        return scalable->second;
    return largest ? largest->second : QString();
}

bool isPictureName(QStringView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        // The ASCII test keeps accented and other Unicode letters out, which isLetterOrNumber
        // alone would accept.
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_';
    });
}

bool isIconName(QStringView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' || c == u'.';
    });
}

} // namespace

PictureLibrary::PictureLibrary() : themeFolders_(defaultThemeFolders()) {}

QStringList PictureLibrary::defaultThemeFolders()
{
    QStringList folders;
    // All Adwaita folders come before hicolor ones, so an icon present in both themes is taken
    // from Adwaita.
    for (const char *theme : {"Adwaita", "hicolor"}) {
        const QStringList found = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("icons/") + QLatin1String(theme),
                                                            QStandardPaths::LocateDirectory);
        for (const QString &f : found) {
            const QString clean = QDir::cleanPath(f);
            if (!folders.contains(clean))
                folders.append(clean);
        }
        const QString system = QStringLiteral("/usr/share/icons/") + QLatin1String(theme);
        if (!folders.contains(system) && QFileInfo(system).isDir())
            folders.append(system);
    }
    return folders;
}

void PictureLibrary::setThemeFolders(const QStringList &folders)
{
    themeFolders_.clear();
    // Cleaned paths match themeIndex's cache keys and carry no trailing slash.
    for (const QString &f : folders)
        themeFolders_.append(QDir::cleanPath(f));
}

QString PictureLibrary::defaultMapPath()
{
    return tdv::os::programFolder() + QStringLiteral("/base/glyphova.map");
}

void PictureLibrary::loadMap(const QString &path)
{
    parseMap(detail::readLines(path).join(u'\n'), path);
}

void PictureLibrary::parseMap(const QString &text, const QString &sourceName)
{
    // The new map is built in locals and moved into map_ only at the end, so a thrown error leaves
    // the previous map in place.
    QHash<QString, QStringList> map;
    QHash<QString, int> lineOf;
    const QStringList lines = detail::splitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QStringView line(lines[i]);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        auto fail = [&](const QString &reason) { throw FileFormatError(sourceName, lineNo, reason); };

        // Splits at the first '='. Names are upper-cased before the duplicate check, so "user1"
        // and "USER1" on two lines collide and the error gives the first one's line.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            fail(QStringLiteral("expected \"PICTURE = icon-name[, other-icon-name...]\" or a # comment"));
        const QString name = line.left(eq).trimmed().toString().toUpper();
        if (!isPictureName(name))
            fail(QStringLiteral("\"%1\" is not a picture name (letters, digits and '_')")
                     .arg(line.left(eq).trimmed().toString()));
        if (lineOf.contains(name))
            fail(QStringLiteral("picture %1 is already mapped at line %2").arg(name).arg(lineOf[name]));
        QStringList icons;
        // Every comma-separated part must be an icon name, so an empty part, as from a trailing
        // comma, is refused.
        for (QStringView icon : line.mid(eq + 1).split(u',')) {
            icon = icon.trimmed();
            if (!isIconName(icon))
                fail(QStringLiteral("picture %1: \"%2\" is not an icon name").arg(name, icon.toString()));
            icons.append(icon.toString());
        }
        map.insert(name, icons);
        lineOf.insert(name, lineNo);
    }
    map_ = std::move(map);
}

bool PictureLibrary::isMapped(const QString &name) const
{
    return map_.contains(name.toUpper());
}

QStringList PictureLibrary::names() const
{
    QStringList names = map_.keys();
    names.sort();
    return names;
}

QStringList PictureLibrary::iconNames(const QString &name) const
{
    return map_.value(name.toUpper());
}

QString PictureLibrary::iconFile(const QString &name, int size) const
{
    // Icon order outranks folder order: the first icon found in any folder wins over a later icon,
    // even one in an earlier folder.
    for (const QString &icon : iconNames(name)) {
        for (const QString &folder : themeFolders_) {
            const auto &files = themeIndex(folder).files;
            const auto it = files.constFind(icon);
            if (it != files.cend()) {
                const QString file = bestFile(*it, size);
                if (!file.isEmpty())
                    return file;
            }
        }
    }
    return {};
}

bool PictureLibrary::hasPicture(const QString &name) const
{
    // Any size would find the same icons, since bestFile falls back to a scalable or the largest
    // file.
    return !iconFile(name, 32).isEmpty();
}

QPixmap PictureLibrary::pixmap(const QString &name, int size) const
{
    size = std::max(size, 1);
    const QString file = iconFile(name, size);
    if (file.isEmpty())
        return placeholder(size);
    QImageReader reader(file);
    // SVG is rendered straight at the target size instead of being scaled as a bitmap afterwards.
    if (reader.format() == "svg")
        reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull())
        return placeholder(size);
    // Example: a 48x24 image asked at 32 becomes 32x16 and is drawn at (0, 8) on the transparent
    // 32x32 canvas.
    const QImage scaled = image.size() == QSize(size, size)
                              ? image
                              : image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    painter.end();
    return QPixmap::fromImage(canvas);
}

QIcon PictureLibrary::icon(const QString &name) const
{
    QIcon icon;
    // Unknown names yield a placeholder at each of the four sizes.
    for (const int size : {16, 24, 32, 48})
        icon.addPixmap(pixmap(name, size));
    return icon;
}

QPixmap PictureLibrary::placeholder(int size)
{
    size = std::max(size, 1);
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 32 this gives a margin of 4, a 24x24 rounded square at (4, 4) with corner radius 4,
    // and a pen about 1.33 pixels wide.
    const qreal margin = std::max(1.0, size / 8.0);
    const QRectF box(margin, margin, size - 2 * margin, size - 2 * margin);
    painter.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), std::max(1.0, size / 24.0)));
    painter.setBrush(QColor(0xe4, 0xe4, 0xe4));
    painter.drawRoundedRect(box, size / 8.0, size / 8.0);
    painter.end();
    return QPixmap::fromImage(canvas);
}

// ---------------------------------------------------------------- module

namespace {

ModuleSlot<PictureLibrary> &imageState()
{
    static ModuleSlot<PictureLibrary> slot;
    return slot;
}

} // namespace

quintptr loadImageModule(const QString &mapPath, QString *error)
{
    // Unloading first means a failed load leaves no module at all, so picture() then draws
    // placeholders.
    unloadImageModule();
    auto library = std::make_unique<PictureLibrary>();
    try {
        library->loadMap(mapPath.isEmpty() ? PictureLibrary::defaultMapPath() : mapPath);
    } catch (const FileFormatError &e) {
        if (error)
            *error = e.message();
        return 0;
    }
    if (error)
        error->clear();
    return imageState().install(std::move(library));
}

void unloadImageModule()
{
    imageState().unload();
}

quintptr imageModule()
{
    return imageState().handle();
}

void adoptImageModule(quintptr handle)
{
    // Adopting the handle of the library loaded here keeps it. Any other handle, 0 included, frees
    // that loaded library and points at the given one without owning it.
    imageState().adopt(handle);
}

const PictureLibrary *pictureLibrary()
{
    return imageState().current();
}

QPixmap picture(const QString &name, int size)
{
    const PictureLibrary *library = pictureLibrary();
    return library ? library->pixmap(name, size) : PictureLibrary::placeholder(size);
}

} // namespace tdv::i18n
