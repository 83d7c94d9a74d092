#include "libs/backup/ops/CompanyBackup.h"
#include "libs/backup/archive/BackupTexts.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/DateValues.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

namespace tdv::backup {

namespace {

constexpr int kMaxArchiveNameLength = 40;
const QString kFilesList = QStringLiteral("files.txt");
const QString kFoldersList = QStringLiteral("Directories.txt");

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

struct Walk {
    QString root;
    QString alias;
    QString databaseFile;
    QStringList files;   // list lines
    QStringList folders; // list lines
    QList<ArchiveSource> sources;
    QHash<QString, QString> byName; // flat name -> first path
    QStringList clashes;
};

void walk(Walk &w, const QString &dir, const QString &rel)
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
        const QString line = w.alias + QLatin1Char('\\') + rel + fi.fileName();
        const auto seen = w.byName.constFind(fi.fileName());
        if (seen != w.byName.constEnd()) {
            w.clashes << seen.value() + QStringLiteral(" / ") + line;
            continue;
        }
        w.byName.insert(fi.fileName(), line);
        w.files << line;
        w.sources.append({QString(), fi.fileName(), path});
    }
    const auto dirs = d.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : dirs) {
        // Lock files and other working folders are not company data.
        if (fi.isSymLink() || fi.fileName().startsWith(QLatin1Char('.')))
            continue;
        w.folders << w.alias + QLatin1Char('\\') + rel + fi.fileName();
        walk(w, fi.absoluteFilePath(), rel + fi.fileName() + QLatin1Char('\\'));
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
    walk(w, folder, QString());
    if (company->engine() == tdv::db::Engine::PostgreSQL) {
        // The tables are on the database server, not in the folder: they
        // travel as the file a single workstation's folder holds, made from
        // a consistent copy of the server's, so that any installation can
        // restore the archive.
        const QStringList parts = QDir(folder).relativeFilePath(w.databaseFile).split(QLatin1Char('/'));
        QString rel;
        for (int i = 0; i + 1 < parts.size(); ++i) {
            rel += parts[i];
            const QString line = alias + QLatin1Char('\\') + rel;
            if (!w.folders.contains(line))
                w.folders << line;
            rel += QLatin1Char('\\');
        }
        const QString name = parts.last();
        const QString line = alias + QLatin1Char('\\') + rel + name;
        if (w.byName.contains(name))
            w.clashes << w.byName.value(name) + QStringLiteral(" / ") + line;
        w.byName.insert(name, line);
        w.files << line;
        w.sources.append({QString(), name, w.databaseFile});
    }
    if (!w.clashes.isEmpty())
        throw ArchiveError(backupText("strmsgBakSameNames",
                                      "Ces fichiers du dossier portent le même nom ; renommez l'un de "
                                      "chaque paire avant la sauvegarde :\r") +
                           w.clashes.join(QLatin1Char('\r')));

    // The staging holds the lists and the database copy; the other files
    // are packed from where they are.
    auto stagingDir =
        std::make_unique<QTemporaryDir>(QFileInfo(folder).absolutePath() + QStringLiteral("/.") +
                                        QFileInfo(folder).fileName() + QStringLiteral(".backup-XXXXXX"));
    if (!stagingDir->isValid())
        stagingDir =
            std::make_unique<QTemporaryDir>(target.filePath(QStringLiteral(".tradivo-backup-XXXXXX")));
    if (!stagingDir->isValid())
        throw ArchiveError(backupText("strmsgBakNoWorkFolder",
                                      "Aucun répertoire de travail ne peut être créé pour la sauvegarde."));
    QTemporaryDir &staging = *stagingDir;
    for (ArchiveSource &s : w.sources) {
        if (s.path == w.databaseFile) {
            s.path = staging.filePath(s.name);
            company->snapshotTo(s.path);
        }
    }
    writeText(staging.filePath(kFilesList), listText(w.files));
    writeText(staging.filePath(kFoldersList), listText(w.folders));
    QList<ArchiveSource> sources{{QString(), kFilesList, staging.filePath(kFilesList)},
                                 {QString(), kFoldersList, staging.filePath(kFoldersList)}};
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

    QTemporaryDir staging(parent + QStringLiteral("/.") + QFileInfo(folder).fileName() +
                          QStringLiteral(".unpack-XXXXXX"));
    if (!staging.isValid())
        throw ArchiveError(backupText("strmsgBakNoWorkFolderIn",
                                      "Aucun répertoire de travail ne peut être créé dans \"%1\".")
                               .arg(parent));
    UnpackOptions unpack;
    unpack.callbacks = request.callbacks;
    const QString stage = staging.filePath(QStringLiteral("files"));
    unpackArchive(request.archive, stage, unpack);

    // The two lists, whatever the letter case they were stored with.
    QString filesList, foldersList;
    for (const QString &name : QDir(stage).entryList(QDir::Files)) {
        if (name.compare(kFilesList, Qt::CaseInsensitive) == 0)
            filesList = stage + QLatin1Char('/') + name;
        else if (name.compare(kFoldersList, Qt::CaseInsensitive) == 0)
            foldersList = stage + QLatin1Char('/') + name;
    }
    if (filesList.isEmpty() || foldersList.isEmpty())
        throw ArchiveError(
            backupText("strmsgBakNotACompanyBackup", "\"%1\" n'est pas la sauvegarde d'un dossier.")
                .arg(request.archive));

    // Every listed path must start with the archive's alias, which alone is
    // replaced by the target's.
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
        return parts.join(QLatin1Char('/'));
    };
    QStringList folders, files;
    for (const QString &line : readList(foldersList))
        folders << relative(line, 2);
    QHash<QString, int> uses;
    for (const QString &line : readList(filesList)) {
        const QString rel = relative(line, 2);
        const QString name = rel.section(QLatin1Char('/'), -1);
        if (!QFileInfo(stage + QLatin1Char('/') + name).isFile())
            throw ArchiveError(backupText("strmsgBakListedFileMissing",
                                          "La sauvegarde ne contient pas le fichier \"%1\" qu'elle indique.")
                                   .arg(line));
        files << rel;
        ++uses[name];
    }
    if (!files.contains(dataRel))
        throw ArchiveError(backupText("strmsgBakNoDatabase",
                                      "La sauvegarde ne contient pas de base de données du dossier (%1).")
                               .arg(dataRel));

    // The new company is built beside the old one.
    QTemporaryDir fresh(parent + QStringLiteral("/.") + QFileInfo(folder).fileName() +
                        QStringLiteral(".restore-XXXXXX"));
    if (!fresh.isValid())
        throw ArchiveError(backupText("strmsgBakNoWorkFolderIn",
                                      "Aucun répertoire de travail ne peut être créé dans \"%1\".")
                               .arg(parent));
    QDir built(fresh.path());
    for (const QString &rel : folders)
        if (!built.mkpath(rel))
            throw ArchiveError(
                backupText("strmsgBakCannotCreateFolder", "Le répertoire \"%1\" ne peut pas être créé.")
                    .arg(rel));
    int done = 0;
    for (const QString &rel : files) {
        const QString name = rel.section(QLatin1Char('/'), -1);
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

    // The swap: the old folder steps aside, the new one takes its place,
    // and the old one goes only once the new one is there.
    company->close();
    const bool hadFolder = QFileInfo(folder).isDir();
    const QString aside =
        uniqueSibling(parent + QStringLiteral("/.") + QFileInfo(folder).fileName(), QStringLiteral(".old-"));
    // A refused swap leaves the company open as it was.
    auto reopenAndRefuse = [&](const QString &text) {
        try {
            company->open();
        } catch (...) {
        }
        throw ArchiveError(text);
    };
    if (hadFolder && !QDir().rename(folder, aside))
        reopenAndRefuse(backupText("strmsgBakCompanyInUse",
                                   "Le dossier \"%1\" ne peut pas être remplacé (est-il utilisé ?).")
                            .arg(folder));
    if (!QDir().rename(fresh.path(), folder)) {
        if (hadFolder)
            QDir().rename(aside, folder);
        reopenAndRefuse(
            backupText("strmsgBakCompanyNotReplaced", "Le dossier \"%1\" ne peut pas être remplacé.")
                .arg(folder));
    }
    fresh.setAutoRemove(false);
    if (hadFolder)
        QDir(aside).removeRecursively();

    company->open();
    company->exec(QStringLiteral("UPDATE SysDb SET Last_Restore = ? WHERE UserId = ?"),
                  {request.today, request.userId});

    RestoreResult result;
    result.oldAlias = oldAlias;
    result.files = static_cast<int>(files.size());
    result.folders = static_cast<int>(folders.size());
    Q_UNUSED(alias);
    return result;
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
