#pragma once
// The picture library: the system's pictures by name ("IMAGE1", "USER2",
// "NEW1"...) drawn from a freely licensed icon theme of the desktop. Loaded
// once by the main program and handed to the libraries as a module handle.
//
// The map file (base/glyphova.map), UTF-8, one picture per line:
//   # comment
//   IMAGE1 = dialog-password
//   FLOPPY2 = media-floppy, document-save      first icon found wins
// Picture names are letters, digits and '_', compared without regard to
// case ("user1" is "USER1"). Icon names are freedesktop icon names, looked up
// in the themes (default: Adwaita, then hicolor, in the data folders of the
// desktop): PNG files of the size nearest above the one asked for, scalable
// SVG files when Qt can read them. A name that is not mapped, or whose icons
// are missing, gives a neutral placeholder of the size asked for.

#include "platform/i18n/FileFormatError.h"

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tdv::i18n {

class PictureLibrary {
public:
    PictureLibrary();

    // Throws FileFormatError naming the faulty line; the map is left as it was.
    void loadMap(const QString &path);
    void parseMap(const QString &text, const QString &sourceName = QStringLiteral("glyphova.map"));
    static QString defaultMapPath(); // <program folder>/base/glyphova.map

    // Theme folders searched in order (each holds <size>x<size>/... and
    // scalable/...); default: the Adwaita and hicolor themes found in the
    // desktop's data folders.
    void setThemeFolders(const QStringList &folders);
    QStringList themeFolders() const { return themeFolders_; }
    static QStringList defaultThemeFolders();

    bool isMapped(const QString &name) const;
    QStringList names() const;                        // mapped picture names, upper case, sorted
    QStringList iconNames(const QString &name) const; // the icon names it maps to
    // The file drawn for `name` at `size` pixels; empty when none is found.
    QString iconFile(const QString &name, int size) const;

    // A size x size pixmap (aspect kept, centred); the placeholder when the
    // name is unknown or its icon is missing.
    QPixmap pixmap(const QString &name, int size = 32) const;
    QIcon icon(const QString &name) const;
    bool hasPicture(const QString &name) const; // mapped and found in a theme

    static QPixmap placeholder(int size);

private:
    QHash<QString, QStringList> map_; // upper-case name -> icon names
    QStringList themeFolders_;
};

// ----- The process-wide picture module.

// Loads the map (default: PictureLibrary::defaultMapPath()); 0 when it cannot
// be read or is faulty (then *error says why): pictures are placeholders.
quintptr loadImageModule(const QString &mapPath = {}, QString *error = nullptr);
void unloadImageModule();
quintptr imageModule();
void adoptImageModule(quintptr handle);
const PictureLibrary *pictureLibrary(); // null when none

// Picture `name` of the current module; the placeholder when none is loaded.
QPixmap picture(const QString &name, int size = 32);

} // namespace tdv::i18n
