#include "libs/backup/ops/CompanyBackup.h"
#include "libs/backup/archive/BackupTexts.h"

#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/FolderUpgrade.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace tdv::backup {

namespace {

constexpr int kMaxArchiveNameLength = 40;
const QString kFilesList = QStringLiteral("files.txt");
const QString kFoldersList = QStringLiteral("Directories.txt");
// The names of the files and folders stored under another name because the
// archive's code page cannot hold theirs: one line per name, the stored
// path (as in the lists, without the alias), a tab and the real path,
// percent-encoded UTF-8 with "/" separators. Other readers restore such a
// file under its stored name; this one puts the real name back.
const QString kNamesList = QStringLiteral("Names-UTF8.txt");
// A list is read whole: no company folder comes near this many bytes of
// paths, and an archive claiming more is refused before it is expanded.
constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;
// What a restore leaves free on the disk beyond the expanded archive.
constexpr qint64 kRestoreReserveBytes = 64 * 1024 * 1024;
// The marks of the work folders beside the companies: ".<name>.<kind>-…".
const QString kUnpackMark = QStringLiteral(".unpack-");
const QString kFreshMark = QStringLiteral(".restore-");
const QString kAsideMark = QStringLiteral(".old-");
const QString kBackupMark = QStringLiteral(".backup-");

// The company folder: the folder that holds the database's "data" folder.
QString companyFolderOf(const tdv::db::Database &db)
{
    const QFileInfo data(db.directory());
    const QString dir = data.absoluteFilePath();
    return data.fileName().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0 ? data.absolutePath()
                                                                                    : dir;
}

void refuseWhileOthersConnected(tdv::db::Database *common, const QString &userName, const QString &what)
{
    if (!common)
        return;
    const int others = otherUsersConnected(*common, userName);
    if (others > 0)
        throw ArchiveError(backupText("strmsgBakOthersConnected",
                                      "%1 est impossible tant que d'autres utilisateurs sont connectés (%2).")
                               .arg(what)
                               .arg(others));
}

QByteArray listText(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        QByteArray encoded;
        if (!encodeArchiveName(line, encoded))
            throw ArchiveError(
                backupText("strmsgBakListNameCodePage",
                           "Le nom \"%1\" contient des caractères qu'une sauvegarde ne peut pas enregistrer.")
                    .arg(line));
        bytes += encoded + "\r\n";
    }
    return bytes;
}

void writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        throw ArchiveError(backupText("strmsgBakCannotWriteWhy", "\"%1\" ne peut pas être écrit : %2")
                               .arg(path, f.errorString()));
}

struct WalkItem {
    QStringList parts; // path below the company folder, as on the disk
    QString path;      // full path (files)
    bool folder = false;
};

struct Walk {
    QString root;
    QString alias;
    QString databaseFile;
    QList<WalkItem> items; // in walk order
    QStringList files;     // list lines
    QStringList folders;   // list lines
    QList<ArchiveSource> sources;
    QHash<QString, QString> byName; // flat name -> first path
    QStringList clashes;
    QByteArray names; // the names list, empty when every name is held
};

void walk(Walk &w, const QString &dir, const QStringList &rel)
{
    QDir d(dir);
    const auto files =
        d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : files) {
        if (fi.isSymLink() || !fi.isFile())
            continue;
        const QString path = fi.absoluteFilePath();
        // The database travels as its consistent copy; its journal files
        // belong to the live file only.
        if (path == w.databaseFile + QLatin1String("-wal") ||
            path == w.databaseFile + QLatin1String("-shm") ||
            path == w.databaseFile + QLatin1String("-journal"))
            continue;
        w.items.append({rel + QStringList{fi.fileName()}, path, false});
    }
    const auto dirs = d.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : dirs) {
        // Lock files and other working folders are not company data.
        if (fi.isSymLink() || fi.fileName().startsWith(QLatin1Char('.')))
            continue;
        w.items.append({rel + QStringList{fi.fileName()}, fi.absoluteFilePath(), true});
        walk(w, fi.absoluteFilePath(), rel + QStringList{fi.fileName()});
    }
}

bool holdableName(const QString &name);
QString holdableSubstitute(const QString &name, const std::function<bool(const QString &)> &taken);

// Gives every walked file and folder the name it is stored under and
// fills the lists. A name the archive cannot hold (a character outside its
// code page, ":", "\", a control character, more than 255 bytes) is stored
// under a substitute and written to the names list with its real name, so
// that one such file never stops a backup.
void nameItems(Walk &w)
{
    const auto holdable = [](const QString &name) { return holdableName(name); };
    QHash<QString, QString> storedFolders;        // real "a/b" -> stored "a\b"
    QHash<QString, QSet<QString>> storedChildren; // stored folder -> stored child names, lower case
    QHash<QString, QString> storedFiles;          // real path -> stored flat name
    for (const WalkItem &item : w.items)
        if (!item.folder && holdable(item.parts.last()))
            storedFiles.insert(item.path, item.parts.last());
    QSet<QString> flatNames;
    for (const QString &name : storedFiles)
        flatNames.insert(name);
    flatNames.insert(kFilesList);
    flatNames.insert(kFoldersList);
    flatNames.insert(kNamesList);
    for (const WalkItem &item : w.items) {
        const QString real = item.parts.join(QLatin1Char('/'));
        const QString parentStored =
            storedFolders.value(item.parts.mid(0, item.parts.size() - 1).join(QLatin1Char('/')));
        QString storedName = item.parts.last();
        if (item.folder) {
            QSet<QString> &siblings = storedChildren[parentStored];
            if (!holdable(storedName))
                storedName = holdableSubstitute(storedName, [&](const QString &c) {
                    return siblings.contains(c.toLower()) ||
                           QFileInfo::exists(QFileInfo(item.path).absolutePath() + QLatin1Char('/') + c);
                });
            siblings.insert(storedName.toLower());
        } else if (!storedFiles.contains(item.path)) {
            storedName =
                holdableSubstitute(storedName, [&](const QString &c) { return flatNames.contains(c); });
            flatNames.insert(storedName);
        }
        const QString stored =
            parentStored.isEmpty() ? storedName : parentStored + QLatin1Char('\\') + storedName;
        if (stored != item.parts.join(QLatin1Char('\\')) || storedName != item.parts.last())
            w.names += stored.toUtf8() + '\t' + real.toUtf8().toPercentEncoding("/") + "\r\n";
        const QString line = w.alias + QLatin1Char('\\') + stored;
        if (item.folder) {
            storedFolders.insert(real, stored);
            w.folders << line;
            continue;
        }
        const auto seen = w.byName.constFind(storedName);
        if (seen != w.byName.constEnd()) {
            w.clashes << seen.value() + QStringLiteral(" / ") + line;
            continue;
        }
        w.byName.insert(storedName, line);
        w.files << line;
        w.sources.append({QString(), storedName, item.path});
    }
}

// A list line: "<alias>\part\...": plain components, at least `minimum` of them.
QStringList listedPath(const QString &line, int minimum)
{
    const QStringList parts = line.split(QLatin1Char('\\'));
    bool plain = parts.size() >= minimum;
    for (const QString &p : parts) {
        plain = plain && !p.isEmpty() && p != QLatin1String(".") && p != QLatin1String("..") &&
                !p.contains(QLatin1Char('/')) && !p.contains(QLatin1Char(':'));
        for (QChar c : p)
            plain = plain && c.unicode() >= 0x20;
    }
    if (!plain)
        throw ArchiveError(backupText("strmsgBakListedPathOutside",
                                      "La sauvegarde indique le chemin \"%1\", qui n'est pas "
                                      "un chemin dans un dossier : la sauvegarde est refusée.")
                               .arg(line));
    return parts;
}

QStringList readList(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ArchiveError(backupText("strmsgBakCannotRead", "\"%1\" ne peut pas être lu.").arg(path));
    QStringList lines;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << decodeArchiveName(line);
    }
    return lines;
}

QString uniqueSibling(const QString &folder, const QString &suffix)
{
    const QString base =
        folder + suffix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    QString candidate = base;
    for (int i = 1; QFileInfo::exists(candidate); ++i)
        candidate = base + QLatin1Char('-') + QString::number(i);
    return candidate;
}

// ---- names the archive cannot hold -----------------------------------------------------

// Whether `name` can be stored as it is: a plain component of the code page
// within the one-byte length.
bool holdableName(const QString &name)
{
    QByteArray bytes;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        !encodeArchiveName(name, bytes) || bytes.size() > kMaxArchivedNameBytes)
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('/'))
            return false;
    return true;
}

// A name the archive can hold in place of `name`: each character it cannot
// hold becomes "_", the whole kept within 200 bytes, then "~2", "~3", …
// until `taken` does not hold it (in any letter case).
QString holdableSubstitute(const QString &name, const std::function<bool(const QString &)> &taken)
{
    QString base;
    for (QChar c : name) {
        QByteArray one;
        const bool plain = c.unicode() >= 0x20 && c != QLatin1Char('\\') && c != QLatin1Char(':') &&
                           c != QLatin1Char('/') && encodeArchiveName(QString(c), one);
        base += plain ? c : QLatin1Char('_');
    }
    base = base.left(200);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("_");
    QString candidate = base;
    for (int n = 2; taken(candidate); ++n)
        candidate = base + QLatin1Char('~') + QString::number(n);
    return candidate;
}

QHash<QString, QString> readNamesList(const QString &path)
{
    QHash<QString, QString> names;
    if (path.isEmpty())
        return names;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ArchiveError(backupText("strmsgBakCannotRead", "\"%1\" ne peut pas être lu.").arg(path));
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        const QString stored = QString::fromUtf8(line.left(tab));
        const QString real = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(tab + 1)));
        bool plain = !real.isEmpty() && !real.startsWith(QLatin1Char('/'));
        for (const QString &part : real.split(QLatin1Char('/')))
            plain = plain && !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
                    !part.contains(QChar(0));
        if (!plain)
            throw ArchiveError(backupText("strmsgBakListedPathOutside",
                                          "La sauvegarde indique le chemin \"%1\", qui n'est pas "
                                          "un chemin dans un dossier : la sauvegarde est refusée.")
                                   .arg(real));
        names.insert(stored, real);
    }
    return names;
}

// ---- restore safety -----------------------------------------------------------------

// A company that is not a plain folder of the program folder is never
// replaced: a reserved name (the program's own folders), a folder or data
// folder that is a link, or one that resolves elsewhere.
void refuseForeignCompanyFolder(const QString &alias, const QString &folder, const QString &dataRel,
                                const QString &programFolder)
{
    const auto refuse = [&](const QString &why) {
        throw ArchiveError(
            backupText("strmsgBakForeignCompany", "Le dossier \"%1\" ne peut pas être restauré : %2")
                .arg(folder, why));
    };
    if (tdv::data::isReservedCompanyName(alias.isEmpty() ? QFileInfo(folder).fileName() : alias) ||
        tdv::data::isReservedCompanyName(QFileInfo(folder).fileName()))
        refuse(backupText("strmsgBakReservedName", "ce nom est celui d'un dossier du programme."));
    QString path = folder;
    for (const QString &part : QString(dataRel).split(QLatin1Char('/'))) {
        if (QFileInfo(path).isSymLink())
            refuse(backupText("strmsgBakLinkedFolder", "\"%1\" est un lien vers un autre emplacement.")
                       .arg(path));
        path += QLatin1Char('/') + part;
    }
    if (!programFolder.isEmpty() && QFileInfo::exists(folder)) {
        const QString root = QFileInfo(programFolder).canonicalFilePath();
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
            refuse(backupText("strmsgBakOutsideProgramFolder", "il se trouve hors du dossier du programme."));
    }
}

void refuseWithoutRoom(const QString &parent, qint64 expanded)
{
    const QStorageInfo disk(parent);
    const qint64 free = disk.bytesAvailable();
    if (free >= 0 && (expanded > free || free - expanded < kRestoreReserveBytes))
        throw ArchiveError(backupText("strmsgBakNoRoom",
                                      "La sauvegarde prend %1 Mo une fois décompressée ; il reste %2 Mo sur "
                                      "le disque de \"%3\" : rien n'a été restauré.")
                               .arg((expanded + kRestoreReserveBytes) / (1024 * 1024))
                               .arg(free / (1024 * 1024))
                               .arg(parent));
}

// The restored database opens as a company of a layout this program
// knows: otherwise the old company stays and the refusal says why.
void checkRestoredDatabase(const QString &file)
{
    try {
        tdv::db::Database restored(nullptr, QStringLiteral("restore-check"));
        restored.setEngine(tdv::db::Engine::SQLite);
        restored.setDirectory(QFileInfo(file).absolutePath());
        restored.openExisting();
        CheckDossierIntact(restored);
        CheckDossierNotNewer(restored);
        restored.close();
    } catch (const tdv::db::EngineError &e) {
        throw ArchiveError(backupText("strmsgBakRestoredUnusable",
                                      "La base de données de la sauvegarde n'est pas utilisable ; le dossier "
                                      "actuel est gardé tel qu'il était.\r%1")
                               .arg(e.message()));
    }
    // The check's own work files stay out of the company.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

// The restored tree takes the installation's modes and group: folders
// 2770, files 0660, the group of the folder that holds the companies.
void shareWithInstallation(const QString &root, const QString &parent)
{
    struct stat holder {};
    const bool haveGroup = ::stat(QFile::encodeName(parent).constData(), &holder) == 0;
    const auto share = [&](const QString &path, mode_t mode) {
        const QByteArray p = QFile::encodeName(path);
        if (haveGroup)
            (void)::lchown(p.constData(), uid_t(-1), holder.st_gid); // refused when not a member
        (void)::chmod(p.constData(), mode);
    };
    share(root, 02770);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (fi.isSymLink())
            continue;
        share(fi.absoluteFilePath(), fi.isDir() ? mode_t(02770) : mode_t(0660));
    }
}

// A work folder held by the process that made it: `flock` on the folder,
// so that the start-up clean-up of another process leaves it alone.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;
    ~HeldFolder() { release(); }
    bool make(const QString &pattern)
    {
        QByteArray path = QFile::encodeName(pattern) + "XXXXXX";
        if (!::mkdtemp(path.data()))
            return false;
        path_ = QFile::decodeName(path);
        fd_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            (void)::flock(fd_, LOCK_EX | LOCK_NB);
        return true;
    }
    QString path() const { return path_; }
    void forget() { path_.clear(); }
    void release()
    {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
        path_.clear();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    QString path_;
    int fd_ = -1;
};

// The two work folders of a restore beside the company folder, removed on
// every path; the swap exchanges the fresh one with the company.
class RestoreWork {
public:
    RestoreWork(const QString &parent, const QString &name)
    {
        const QString base = parent + QStringLiteral("/.") + name;
        if (!staging_.make(base + kUnpackMark) || !fresh_.make(base + kFreshMark))
            throw ArchiveError(backupText("strmsgBakNoWorkFolderIn",
                                          "Aucun répertoire de travail ne peut être créé dans \"%1\".")
                                   .arg(parent));
    }
    QString staging() const { return staging_.path(); }
    QString fresh() const { return fresh_.path(); }

    // Puts the fresh folder in the company's place in one step (the old
    // company then lies in the fresh folder's place and goes with it).
    // Where the file system cannot exchange two names, the old folder steps
    // aside first; a crash between the two renames is undone at the next
    // start (cleanBackupLeftovers).
    bool swapInto(const QString &folder, bool hadFolder)
    {
        const QByteArray from = QFile::encodeName(fresh_.path());
        const QByteArray to = QFile::encodeName(folder);
        if (!hadFolder)
            return ::rename(from.constData(), to.constData()) == 0 && (fresh_.forget(), true);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
            return true; // the old company is removed with the fresh folder
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        const QString aside = uniqueSibling(QFileInfo(folder).absolutePath() + QStringLiteral("/.") +
                                                QFileInfo(folder).fileName(),
                                            kAsideMark);
        if (!QDir().rename(folder, aside))
            return false;
        if (!QDir().rename(fresh_.path(), folder)) {
            QDir().rename(aside, folder);
            return false;
        }
        fresh_.forget();
        QDir(aside).removeRecursively();
        return true;
    }

private:
    HeldFolder staging_;
    HeldFolder fresh_;
};

} // namespace

QString backupArchiveName(const QString &alias, const QDate &day, int number)
{
    const QString tail = QLatin1Char('.') + day.toString(QStringLiteral("dd-MM-yyyy")) +
                         QStringLiteral(".(") + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')) +
                         QStringLiteral(").bkp");
    return alias.left(std::max<qsizetype>(1, kMaxArchiveNameLength - tail.size())) + tail;
}

int nextBackupNumber(const QDate &lastDate, int lastNumber, const QDate &today)
{
    if (!lastDate.isValid() || lastDate.year() <= 1899 || lastDate != today || lastNumber < 0)
        return 1;
    return lastNumber + 1;
}

bool backupExistsFor(const QString &folder, const QString &alias, const QDate &day)
{
    if (folder.isEmpty() || alias.isEmpty())
        return false;
    // The name of the first backup of the day tells how the alias is shortened.
    const QString first = backupArchiveName(alias, day, 1);
    const QString pattern =
        first.left(first.size() - QStringLiteral("01).bkp").size()) + QStringLiteral("*).bkp");
    return !QDir(folder).entryList({pattern}, QDir::Files).isEmpty();
}

int otherUsersConnected(tdv::db::Database &common, const QString &userName)
{
    return common
        .scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE Connected = ? AND UserName <> ?"),
                {true, userName})
        .toInt();
}

BackupResult backupCompany(const BackupRequest &request)
{
    tdv::db::Database *company = request.company;
    if (!company || !company->isOpen())
        throw ArchiveError(backupText("strmsgBakCompanyNotOpen", "Le dossier n'est pas ouvert."));
    refuseWhileOthersConnected(request.common, request.userName,
                               backupText("strstrBakABackup", "Une sauvegarde"));
    if (request.targetFolder.isEmpty() || !QFileInfo(request.targetFolder).isDir())
        throw ArchiveError(
            backupText("strmsgBakTargetMissing", "Le répertoire de sauvegarde \"%1\" n'existe pas.")
                .arg(request.targetFolder));

    const QString folder = companyFolderOf(*company);
    // A database bound by folder rather than alias goes under the folder's name.
    const QString alias =
        company->aliasName().isEmpty() ? QFileInfo(folder).fileName() : company->aliasName();
    if (alias.isEmpty() || alias.contains(QLatin1Char('\\')) || alias.contains(QLatin1Char('/')) ||
        alias.contains(QLatin1Char(':')) || alias == QLatin1String(".") || alias == QLatin1String(".."))
        throw ArchiveError(
            backupText("strmsgBakAliasRefused", "Le nom de dossier \"%1\" ne peut pas nommer une sauvegarde.")
                .arg(alias));

    // Archives kept inside the company would be packed into every later backup.
    const QString canonicalTarget = QFileInfo(request.targetFolder).canonicalFilePath();
    const QString canonicalCompany = QFileInfo(folder).canonicalFilePath();
    if (canonicalTarget == canonicalCompany ||
        canonicalTarget.startsWith(canonicalCompany + QLatin1Char('/')))
        throw ArchiveError(backupText("strmsgBakTargetInsideCompany",
                                      "Choisissez un répertoire de sauvegarde hors du dossier \"%1\".")
                               .arg(folder));

    // The number of the day: after the recorded one, and never over an
    // archive already there.
    QDate lastDate;
    int lastNumber = 0;
    const auto params = company->rows(QStringLiteral("SELECT LAST_BACKUP, NUM_BACKUP FROM Parametre"));
    if (!params.empty()) {
        lastDate = tdv::db::dateFromStorage(params.front().value(0));
        lastNumber = params.front().value(1).toInt();
    }
    int number = nextBackupNumber(lastDate, lastNumber, request.today);
    const QDir target(request.targetFolder);
    while (QFileInfo::exists(target.filePath(backupArchiveName(alias, request.today, number))))
        ++number;
    const QString archive = target.absoluteFilePath(backupArchiveName(alias, request.today, number));

    Walk w;
    w.root = folder;
    w.alias = alias;
    w.databaseFile = QFileInfo(company->filePath()).absoluteFilePath();
    w.byName.insert(kFilesList, QStringLiteral("(list of files)"));
    w.byName.insert(kFoldersList, QStringLiteral("(list of folders)"));
    walk(w, folder, QStringList());
    if (company->engine() == tdv::db::Engine::PostgreSQL) {
        // The tables are on the database server, not in the folder: they
        // travel as the file a single workstation's folder holds, made from
        // a consistent copy of the server's, so that any installation can
        // restore the archive.
        const QStringList parts = QDir(folder).relativeFilePath(w.databaseFile).split(QLatin1Char('/'));
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const QStringList sub = parts.mid(0, i + 1);
            const bool listed = std::any_of(w.items.cbegin(), w.items.cend(), [&](const WalkItem &item) {
                return item.folder && item.parts == sub;
            });
            if (!listed)
                w.items.append({sub, QDir(folder).filePath(sub.join(QLatin1Char('/'))), true});
        }
        w.items.append({parts, w.databaseFile, false});
    }
    nameItems(w);
    if (!w.names.isEmpty() && w.byName.contains(kNamesList))
        w.clashes << w.byName.value(kNamesList) + QStringLiteral(" / (list of names)");
    if (!w.clashes.isEmpty())
        throw ArchiveError(backupText("strmsgBakSameNames",
                                      "Ces fichiers du dossier portent le même nom ; renommez l'un de "
                                      "chaque paire avant la sauvegarde :\r") +
                           w.clashes.join(QLatin1Char('\r')));

    // The staging holds the lists and the database copy; the other files
    // are packed from where they are.
    HeldFolder staging;
    if (!staging.make(QFileInfo(folder).absolutePath() + QStringLiteral("/.") + QFileInfo(folder).fileName() +
                      kBackupMark) &&
        !staging.make(target.filePath(QStringLiteral(".tradivo-backup-"))))
        throw ArchiveError(backupText("strmsgBakNoWorkFolder",
                                      "Aucun répertoire de travail ne peut être créé pour la sauvegarde."));
    const auto stagingFile = [&](const QString &name) { return staging.path() + QLatin1Char('/') + name; };
    for (ArchiveSource &s : w.sources) {
        if (s.path == w.databaseFile) {
            s.path = stagingFile(s.name);
            company->snapshotTo(s.path);
        }
    }
    writeText(stagingFile(kFilesList), listText(w.files));
    writeText(stagingFile(kFoldersList), listText(w.folders));
    QList<ArchiveSource> sources{{QString(), kFilesList, stagingFile(kFilesList)},
                                 {QString(), kFoldersList, stagingFile(kFoldersList)}};
    if (!w.names.isEmpty()) {
        writeText(stagingFile(kNamesList), w.names);
        sources.append({QString(), kNamesList, stagingFile(kNamesList)});
    }
    sources += w.sources;
    packFiles(sources, archive, request.callbacks);
    if (request.afterPack)
        request.afterPack(archive);

    // Recorded only once the archive reads back whole.
    try {
        const auto entries = verifyArchive(archive);
        if (entries.size() != sources.size())
            throw ArchiveError(backupText("strmsgBakMissingFiles",
                                          "Le fichier de sauvegarde ne contient pas tous les fichiers."));
    } catch (const ArchiveError &e) {
        QFile::remove(archive);
        throw ArchiveError(
            backupText("strmsgBakNotReadBack",
                       "Le fichier de sauvegarde n'a pas pu être relu ; il a été supprimé.\r") +
            e.text());
    }

    int userNumber = number;
    {
        tdv::db::TableLocks locks(*company, {QStringLiteral("Parametre"), QStringLiteral("SysDb")});
        tdv::db::Transaction tx(*company);
        company->exec(QStringLiteral("UPDATE Parametre SET LAST_BACKUP = ?, NUM_BACKUP = ?"),
                      {request.today, number});
        if (request.automatic)
            userNumber = company
                             ->scalar(QStringLiteral("SELECT No_BackupFile FROM SysDb WHERE UserId = ?"),
                                      {request.userId})
                             .toInt() +
                         1;
        company->exec(QStringLiteral("UPDATE SysDb SET Last_BackUp = ?, No_BackupFile = ?, FIle_BackEdUp = ? "
                                     "WHERE UserId = ?"),
                      {request.today, userNumber, alias, request.userId});
        tx.commit();
    }
    BackupResult result;
    result.archive = archive;
    result.number = number;
    result.files = static_cast<int>(w.sources.size());
    result.userNumber = userNumber;
    return result;
}

RestoreResult restoreCompany(const RestoreRequest &request)
{
    tdv::db::Database *company = request.company;
    if (!company)
        throw ArchiveError(backupText("strmsgBakNoCompany", "Aucun dossier n'est choisi."));
    refuseWhileOthersConnected(request.common, request.userName,
                               backupText("strstrBakARestore", "Une restauration"));
    if (!QFileInfo(request.archive).isFile())
        throw ArchiveError(backupText("strmsgBakArchiveNotFound", "Fichier de sauvegarde introuvable : %1")
                               .arg(request.archive));

    const QString alias = company->aliasName();
    const QString folder = companyFolderOf(*company);
    const QString parent = QFileInfo(folder).absolutePath();
    const QString dataRel = QDir(folder).relativeFilePath(QFileInfo(company->filePath()).absoluteFilePath());
    refuseForeignCompanyFolder(alias, folder, dataRel,
                               request.programFolder.isEmpty() ? AppDir : request.programFolder);

    // What the archive will take once expanded, read from its headers
    // before anything is written: the lists are read whole, so they are
    // held to a size no company reaches; the rest must fit on the disk.
    qint64 expanded = 0;
    for (const ArchiveEntryInfo &e : readArchiveDirectory(request.archive)) {
        if (e.folder.isEmpty() && e.size > kMaxListBytes &&
            (e.name.compare(kFilesList, Qt::CaseInsensitive) == 0 ||
             e.name.compare(kFoldersList, Qt::CaseInsensitive) == 0 ||
             e.name.compare(kNamesList, Qt::CaseInsensitive) == 0))
            throw ArchiveError(backupText("strmsgBakListTooLarge",
                                          "La liste \"%1\" de la sauvegarde est trop grande (%2 octets) : la "
                                          "sauvegarde est refusée.")
                                   .arg(e.name)
                                   .arg(e.size));
        expanded += e.size;
    }
    refuseWithoutRoom(parent, expanded);

    RestoreWork work(parent, QFileInfo(folder).fileName());
    const QString stage = work.staging() + QStringLiteral("/files");
    UnpackOptions unpack;
    unpack.callbacks = request.callbacks;
    unpack.maxTotalSize = expanded;
    unpackArchive(request.archive, stage, unpack);

    // The two lists, whatever the letter case they were stored with.
    QString filesList, foldersList, namesList;
    for (const QString &name : QDir(stage).entryList(QDir::Files)) {
        if (name.compare(kFilesList, Qt::CaseInsensitive) == 0)
            filesList = stage + QLatin1Char('/') + name;
        else if (name.compare(kFoldersList, Qt::CaseInsensitive) == 0)
            foldersList = stage + QLatin1Char('/') + name;
        else if (name.compare(kNamesList, Qt::CaseInsensitive) == 0)
            namesList = stage + QLatin1Char('/') + name;
    }
    if (filesList.isEmpty() || foldersList.isEmpty())
        throw ArchiveError(
            backupText("strmsgBakNotACompanyBackup", "\"%1\" n'est pas la sauvegarde d'un dossier.")
                .arg(request.archive));
    const QHash<QString, QString> originalNames = readNamesList(namesList);

    // Every listed path must start with the archive's alias, which alone is
    // replaced by the target's. A path stored under a name the archive could
    // hold takes back the name it had.
    QString oldAlias;
    auto relative = [&](const QString &line, int minimum) {
        QStringList parts = listedPath(line, minimum);
        if (oldAlias.isEmpty())
            oldAlias = parts.front();
        if (parts.front() != oldAlias)
            throw ArchiveError(
                backupText("strmsgBakListedOutsideAlias",
                           "La sauvegarde indique \"%1\" hors du dossier \"%2\" : la sauvegarde est refusée.")
                    .arg(line, oldAlias));
        parts.removeFirst();
        const QString original = originalNames.value(parts.join(QLatin1Char('\\')));
        return original.isEmpty() ? parts.join(QLatin1Char('/')) : original;
    };
    QStringList folders, files, sources;
    for (const QString &line : readList(foldersList))
        folders << relative(line, 2);
    QHash<QString, int> uses;
    for (const QString &line : readList(filesList)) {
        const QString rel = relative(line, 2);
        const QString name = line.section(QLatin1Char('\\'), -1);
        if (!QFileInfo(stage + QLatin1Char('/') + name).isFile())
            throw ArchiveError(backupText("strmsgBakListedFileMissing",
                                          "La sauvegarde ne contient pas le fichier \"%1\" qu'elle indique.")
                                   .arg(line));
        files << rel;
        sources << name;
        ++uses[name];
    }
    if (!files.contains(dataRel))
        throw ArchiveError(backupText("strmsgBakNoDatabase",
                                      "La sauvegarde ne contient pas de base de données du dossier (%1).")
                               .arg(dataRel));

    // The new company is built beside the old one.
    QDir built(work.fresh());
    for (const QString &rel : folders)
        if (!built.mkpath(rel))
            throw ArchiveError(
                backupText("strmsgBakCannotCreateFolder", "Le répertoire \"%1\" ne peut pas être créé.")
                    .arg(rel));
    int done = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &rel = files.at(i);
        const QString &name = sources.at(i);
        const QString from = stage + QLatin1Char('/') + name;
        const QString to = built.filePath(rel);
        if (!built.mkpath(QFileInfo(to).absolutePath()))
            throw ArchiveError(
                backupText("strmsgBakCannotCreateFolderOf", "Le répertoire de \"%1\" ne peut pas être créé.")
                    .arg(rel));
        QFile::remove(to);
        const bool ok = --uses[name] == 0 ? QFile::rename(from, to) : QFile::copy(from, to);
        if (!ok)
            throw ArchiveError(backupText("strmsgBakCannotWrite", "\"%1\" ne peut pas être écrit.").arg(rel));
        ++done;
        if (request.fileWritten)
            request.fileWritten(done, static_cast<int>(files.size()));
    }

    // The restored company must open as a company before it replaces one.
    checkRestoredDatabase(built.filePath(dataRel));
    shareWithInstallation(built.path(), parent);

    // On the database server the company's tables are replaced from the
    // archive's file, all in one transaction, before the folder is swapped:
    // a failure leaves both as they were. The file itself stays out of the
    // folder, where nothing would read it.
    if (company->engine() == tdv::db::Engine::PostgreSQL) {
        const QString restored = built.filePath(dataRel);
        {
            tdv::db::Database archived(nullptr, QStringLiteral("restored"));
            archived.setEngine(tdv::db::Engine::SQLite);
            archived.setDirectory(QFileInfo(restored).absolutePath());
            archived.open();
            tdv::db::replaceTables(archived, *company);
        }
        for (const QString &leftover :
             {restored, restored + QStringLiteral("-wal"), restored + QStringLiteral("-shm")})
            QFile::remove(leftover);
        QDir(QFileInfo(restored).absolutePath() + QStringLiteral("/.locks")).removeRecursively();
    }

    // The swap: one exchange of the two folders, so that at every instant
    // the company's name holds either the old company or the new one.
    company->close();
    const bool hadFolder = QFileInfo(folder).isDir();
    if (!work.swapInto(folder, hadFolder)) {
        try {
            company->open();
        } catch (...) {
        }
        throw ArchiveError(backupText("strmsgBakCompanyInUse",
                                      "Le dossier \"%1\" ne peut pas être remplacé (est-il utilisé ?).")
                               .arg(folder));
    }

    company->open();
    company->exec(QStringLiteral("UPDATE SysDb SET Last_Restore = ? WHERE UserId = ?"),
                  {request.today, request.userId});

    RestoreResult result;
    result.oldAlias = oldAlias;
    result.files = static_cast<int>(files.size());
    result.folders = static_cast<int>(folders.size());
    return result;
}

LeftoverCleanup cleanBackupLeftovers(const QString &companiesFolder)
{
    LeftoverCleanup done;
    const QDir parent(companiesFolder);
    const QStringList hidden = parent.entryList(
        {QStringLiteral(".*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &entry : hidden) {
        qsizetype mark = -1;
        QString kind;
        for (const QString &m : {kUnpackMark, kFreshMark, kAsideMark, kBackupMark}) {
            const qsizetype at = entry.lastIndexOf(m);
            if (at > 1 && at > mark) {
                mark = at;
                kind = m;
            }
        }
        if (mark < 0)
            continue;
        const QString path = parent.filePath(entry);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held by a backup or restore that is running.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const QString company = parent.filePath(entry.mid(1, mark - 1));
        if (kind == kAsideMark && !QFileInfo::exists(company) && QDir().rename(path, company))
            done.putBack << company;
        else if (QDir(path).removeRecursively())
            done.removed << path;
        ::close(fd);
    }
    return done;
}

} // namespace tdv::backup

namespace tdv::backup {

UserBackupSettings readUserBackupSettings(tdv::db::Database &company, qint32 userId)
{
    UserBackupSettings settings;
    const auto rows =
        company.rows(QStringLiteral("SELECT Backup_Path, Last_BackUp FROM SysDb WHERE UserId = ?"), {userId});
    if (!rows.empty()) {
        settings.backupPath = rows.front().value(0).toString();
        settings.lastBackup = tdv::db::dateFromStorage(rows.front().value(1));
    }
    return settings;
}

} // namespace tdv::backup
