// Files and folders, the text export of a dataset, the desktop, and the
// network and workstation helpers.
#include "datalayer/routines/Uroutine.h"
#include "datalayer/routines/Uroutine_p.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/os/DesktopOpen.h"
#include "platform/os/FileTypeRegistration.h"
#include "platform/os/Network.h"
#include "platform/os/SharedFolder.h"
#include "platform/os/Workstation.h"
#include "platform/ui/Cursors.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

using namespace tdv::db;

namespace {

// A path as the routines compare it: absolute, clean, without a trailing '/'
// (except for the root), symbolic links resolved where they exist.
QString normalised(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist, so the absolute path is used
    // instead; e.g. a missing "/data/../new" becomes "/new" after cleanPath.
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? fi.absoluteFilePath() : canonical);
}

// `path` relative to AppDir, as the backup lists record it; the path itself
// when it lies elsewhere.
QString relativeToAppDir(const QString &path)
{
    const QString base = QDir::cleanPath(AppDir);
    const QString clean = QDir::cleanPath(path);
    // The added '/' keeps a sibling such as "/opt/app2" from matching the base "/opt/app". With
    // that base, "/opt/app/data/x.db" gives "data/x.db". An empty AppDir leaves every path as
    // given.
    if (!base.isEmpty() && clean.startsWith(base + QLatin1Char('/')))
        return clean.mid(base.size() + 1);
    return clean;
}

} // namespace

// ---- files -----------------------------------------------------------------------------

qint64 FileSizeOf(const QString &name)
{
    const QFileInfo fi(name);
    // Folders and missing names count as 0 bytes, the same as an empty file.
    return fi.isFile() ? fi.size() : 0;
}

QString FileSizeText(const QString &name)
{
    const QFileInfo fi(name);
    // Unlike FileSizeOf, a name that is not a file gives "-1", so it is not mistaken for an empty
    // file's "0".
    return fi.isFile() ? QString::number(fi.size()) : QStringLiteral("-1");
}

QDateTime FileDateOf(const QString &name)
{
    const QFileInfo fi(name);
    // A missing name gives a null QDateTime, which callers can test with isNull().
    return fi.exists() ? fi.lastModified() : QDateTime();
}

// Adds up the files directly in the folder, hidden and system ones included, and with `recursive`
// those of every subfolder. Linked folders are not entered, so a link loop cannot recurse forever.
// An empty or missing folder gives 0.
qint64 FolderSize(const QString &folder, bool recursive)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return 0;
    qint64 total = 0;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir()) {
            if (recursive && !fi.isSymLink())
                total += FolderSize(fi.filePath(), true);
        } else if (fi.isFile()) {
            total += fi.size();
        }
    }
    return total;
}

// Refuses blank names, the file system root, the program folder and any folder that holds it.
// Otherwise it removes a symbolic link, a folder with its whole contents, or a plain file, and
// returns whether that removal succeeded.
bool DeleteFolder(const QString &path)
{
    // A name that is empty or only whitespace is refused at once, before it can be resolved
    // against the current folder.
    if (path.trimmed().isEmpty())
        return false;
    // "link/" or "link/." names what the link points to: the check is made
    // on the link itself, without the trailing separators.
    const QFileInfo fi(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (fi.isSymLink()) // the link goes, never what it points to
        return QFile::remove(fi.absoluteFilePath());
    if (!fi.exists())
        return false;
    const QString target = normalised(path);
    // Both the literal "/" and any path that QDir reports as a root are refused.
    if (target == QLatin1String("/") || QDir(target).isRoot())
        return false;
    // Never the program folder, nor a folder that holds it.
    if (!AppDir.isEmpty()) {
        const QString program = normalised(AppDir);
        // The '/' appended to the target lets "/op" pass while "/opt" is refused when the program
        // lives in "/opt/app".
        if (program == target || program.startsWith(target + QLatin1Char('/')))
            return false;
    }
    // A plain file passes the same guards and is removed as a file.
    if (fi.isDir())
        return QDir(target).removeRecursively();
    return QFile::remove(target);
}

// Moves only the files directly inside `source` into `destination`, creating it first; subfolders
// and the source folder itself stay. One failed file makes the result false, but the remaining
// files are still tried.
bool MoveFolder(const QString &source, const QString &destination)
{
    const QDir src(source);
    if (source.isEmpty() || destination.isEmpty() || !src.exists())
        return false;
    if (!QDir().mkpath(destination))
        return false;
    const QDir dst(destination);
    bool ok = true;
    for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString to = dst.filePath(fi.fileName());
        // When source and destination resolve to the same file, the removal below would delete it
        // before the rename.
        if (normalised(fi.filePath()) == normalised(to))
            continue;
        // QFile::rename does not overwrite, so an existing target is removed first; if that fails
        // the file is left where it was.
        if (QFileInfo::exists(to) && !QFile::remove(to)) {
            ok = false;
            continue;
        }
        // rename() copies and removes when the two folders are on different file systems.
        if (!QFile::rename(fi.filePath(), to))
            ok = false;
    }
    return ok;
}

namespace {

// Copies every file of the tree into the single target folder, without recreating subfolders. A
// name already present in the target is not overwritten, so the first file met under a name wins.
// Every file found is listed, whether or not its copy succeeded.
void copyTreeFlat(const QString &folder, QStringList &list, const QDir &target, const QString &targetPath,
                  const std::function<void(const QString &)> &progress)
{
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::DirsLast);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir()) {
            // Linked folders, dot-folders and the target itself are skipped, so a target inside
            // the source is never read back into itself.
            if (fi.isSymLink() || fi.fileName().startsWith(QLatin1Char('.')) ||
                normalised(fi.filePath()) == targetPath)
                continue;
            copyTreeFlat(fi.filePath(), list, target, targetPath, progress);
        } else if (fi.isFile()) {
            if (progress)
                progress(QStringLiteral("Reading file : ") + fi.fileName());
            const QString to = target.filePath(fi.fileName());
            if (!QFileInfo::exists(to))
                QFile::copy(fi.filePath(), to);
            list.append(relativeToAppDir(fi.absoluteFilePath()));
        }
    }
}

// Lists folders depth first, each one before its contents. Linked folders are listed but not
// entered.
void listSubfolders(const QString &folder, QStringList &list)
{
    const QFileInfoList dirs = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : dirs) {
        list.append(relativeToAppDir(fi.absoluteFilePath()));
        if (!fi.isSymLink())
            listSubfolders(fi.filePath(), list);
    }
}

} // namespace

void CopyTreeFlat(const QString &source, QStringList &list, const QString &target,
                  const std::function<void(const QString &)> &progress)
{
    // A blank name or a source that is not a folder does nothing and leaves `list` unchanged.
    if (source.isEmpty() || target.isEmpty() || !QFileInfo(source).isDir())
        return;
    QDir().mkpath(target);
    // The target is normalised once here, so the comparison during recursion is made against
    // normalised entries.
    copyTreeFlat(source, list, QDir(target), normalised(target), progress);
}

void ListSubfolders(const QString &folder, QStringList &list)
{
    if (folder.isEmpty())
        return;
    listSubfolders(folder, list);
}

// ---- text export -----------------------------------------------------------------------------

namespace {

// Each quote inside the text is doubled; with '"', ab"c becomes "ab""c".
QString quoted(const QString &text, QChar quote)
{
    QString inner = text;
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

} // namespace

// Writes the title, two blank lines, the print date, a header of field names, then one line per
// record. QSaveFile replaces an existing file only when the write is committed.
void ExportDataSetToText(DataSet &dataSet, const QString &title, const QString &fileName, QChar quote,
                         const QString &separator)
{
    QSaveFile file(fileName);
    // An open failure throws before the dataset is touched. The message is English when Language
    // is 2 and French for any other value.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        const QString text = (Language == 2 ? QStringLiteral("Error while creating file [")
                                            : QStringLiteral("Erreur pendant la création du fichier [")) +
                             fileName + QStringLiteral("] : \r\n") + file.errorString();
        throw ExportFileError(text);
    }
    tdv::ui::WaitCursor wait;
    // A closed dataset is opened for the export and closed again afterwards; an open one keeps its
    // current record through a bookmark.
    const bool wasActive = dataSet.isActive();
    if (!wasActive)
        dataSet.open();
    const Bookmark position = wasActive ? dataSet.bookmark() : Bookmark();
    dataSet.disableControls();
    // The destructor runs on a normal return and when an exception leaves the function, so the
    // dataset is always closed or repositioned and its controls re-enabled. `position` is declared
    // before `restore`, so the reference is still alive when the destructor runs.
    struct Restore {
        DataSet &ds;
        bool wasActive;
        const Bookmark &position;
        ~Restore()
        {
            try {
                if (!wasActive)
                    ds.close();
                else if (!position.isNull() && ds.bookmarkValid(position))
                    ds.gotoBookmark(position);
            } catch (...) {
                // Restoring the position is a courtesy; the export's own
                // outcome is what the caller learns about.
            }
            // This sits outside the try, so every disableControls() above is matched even if
            // repositioning fails.
            ds.enableControls();
        }
    } restore{dataSet, wasActive, position};

    QTextStream out(&file);
    out << title << '\n' << '\n' << '\n';
    out << (Language == 2 ? QStringLiteral("Print date : ") : QStringLiteral("Date d'impression : "))
        << QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat) << '\n';
    QStringList names;
    for (const Field *f : dataSet.fields())
        names << f->name();
    out << names.join(separator) << '\n';
    // A null quote character turns quoting off. Only Alpha and Memo fields are ever quoted; other
    // types are written as their text.
    const bool quoting = !quote.isNull();
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
        QStringList values;
        for (const Field *f : dataSet.fields()) {
            const QString text = f->text();
            const bool isText = f->type() == FieldType::Alpha || f->type() == FieldType::Memo;
            values << (quoting && isText ? quoted(text, quote) : text);
        }
        out << values.join(separator) << '\n';
    }
    out.flush();
    // If the commit fails, the same error is thrown, and the file under fileName keeps its
    // previous content.
    if (!file.commit()) {
        throw ExportFileError((Language == 2 ? QStringLiteral("Error while creating file [")
                                             : QStringLiteral("Erreur pendant la création du fichier [")) +
                              fileName + QStringLiteral("] : \r\n") + file.errorString());
    }
}

// ---- the desktop -----------------------------------------------------------------------------

bool OpenWebPage(const QString &address)
{
    QString target = address.trimmed();
    const QUrl asGiven(target);
    if (asGiven.scheme().isEmpty()) {
        // "www.example.com/page": a web address without its scheme.
        if (target.isEmpty() || target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1Char('.')))
            return false;
        target = QStringLiteral("http://") + target;
    }
    const QString scheme = QUrl(target).scheme().toLower();
    // Only http and https are handed to the desktop; e.g. "file:" or "mailto:" addresses return
    // false.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return tdv::os::openWithDefaultHandler(target);
}

bool RegisterBackupFileType(const QString &dataHome)
{
    // The installation whose folder the program runs on: opened from the
    // desktop, the program would otherwise look beside its executable.
    return tdv::os::registerBackupFileType(QCoreApplication::applicationFilePath(), dataHome, nullptr,
                                           AppDir.isEmpty() ? QString() : QDir(AppDir).absolutePath());
}

// ---- network and workstation -----------------------------------------------------------------

QString GetLocalComputerName()
{
    return tdv::os::shortHostName(15);
}

void GetDriveKind(const QString &root, QString &kind)
{
    // When no kind is found, the caller's `kind` is left as it was, so a preset default survives.
    const QString k = tdv::os::driveKind(root);
    if (!k.isEmpty())
        kind = k;
}

bool PingHost(const QString &host, int count, double &averageMs)
{
    // averageMs is zeroed first, so it is 0 on every early or failed return. A count below 1 sends
    // nothing and reports success.
    averageMs = 0;
    if (count < 1)
        return true;
    tdv::ui::BusyCursor busy;
    try {
        tdv::os::PingOptions options;
        // Events are processed between echoes so the interface keeps repainting while the ping
        // runs.
        options.betweenEchoes = [] { QCoreApplication::processEvents(); };
        return tdv::os::ping(host, count, 999, &averageMs, options);
    } catch (...) {
        return false;
    }
}

// Only remoteName is used. Each folder status becomes an integer code, 0 meaning the folder is
// usable; unreadable and unwritable folders share one code.
int MapNetworkDrive(const QString &localDrive, const QString &remoteName, const QString &userName,
                    bool remember, const QString &password)
{
    Q_UNUSED(localDrive)
    Q_UNUSED(userName)
    Q_UNUSED(remember)
    Q_UNUSED(password)
    // The share is mounted by the system (fstab, automounter); what the
    // program needs is a usable folder, checked without hanging on a dead mount.
    switch (tdv::os::checkSharedFolder(remoteName, 5000)) {
    case tdv::os::FolderStatus::Reachable:
        return 0;
    case tdv::os::FolderStatus::Missing:
        return 53;
    case tdv::os::FolderStatus::NotDirectory:
        return 267;
    case tdv::os::FolderStatus::NotReadable:
    case tdv::os::FolderStatus::NotWritable:
        return 5;
    case tdv::os::FolderStatus::TimedOut:
        return 121;
    }
    // A status outside the listed cases gets the same code as a missing folder.
    return 53;
}

bool IsInternetConnected()
{
    return tdv::os::internetConnected();
}
