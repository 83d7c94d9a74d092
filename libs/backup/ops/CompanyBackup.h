// Backup and restore of one company folder.
//
// A backup stages every file of the company folder flat, with two lists
// that give each file and each sub-folder its place ("files.txt" and
// "Directories.txt", paths "<alias>\sub\name", CR LF, Windows-1252), and
// packs the staging into "<alias>.<dd-mm-yyyy>.(NN).bkp" in the chosen
// folder. The company database is copied through the engine's consistent
// copy, never as live files. The company's LAST_BACKUP / NUM_BACKUP and the
// user's SysDb row are written only once the archive has been read back
// whole.
//
// A restore expands an archive, rebuilds the tree with the archive's alias
// component replaced by the target's, in a new folder beside the company
// folder, checks that its database opens as a company of a layout this
// program knows, and exchanges the two folders in one step: a failure
// leaves the company as it was. The archive's headers are read first: its
// lists are held to 16 MiB and the expanded size must fit on the disk.
// Restored folders and files take the installation's modes (2770, 0660)
// and the group of the folder that holds the companies. A company with a
// name of the program's own folders, or whose folder is a link or lies
// outside the program folder, is never replaced.
//
// Both are refused while another user is connected. Both throw
// ArchiveError with the text to show.
#pragma once

#include "libs/backup/archive/BackupArchive.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace tdv::db {
class Database;
}

namespace tdv::backup {

// "<alias>.<dd-mm-yyyy>.(NN).bkp", at most 40 characters: only the alias
// is shortened, never the date, the number or the extension.
QString backupArchiveName(const QString &alias, const QDate &day, int number);

// The number of the next backup of `today` after the last one recorded
// (`lastDate`, `lastNumber`): 1 on another day or when none was made.
int nextBackupNumber(const QDate &lastDate, int lastNumber, const QDate &today);

// Whether an archive of `alias` made on `day` exists in `folder`.
bool backupExistsFor(const QString &folder, const QString &alias, const QDate &day);

// Number of users other than `userName` flagged connected in the common
// table users.
int otherUsersConnected(tdv::db::Database &common, const QString &userName);

struct BackupRequest {
    tdv::db::Database *company = nullptr; // open, bound to the company's alias
    tdv::db::Database *common = nullptr;  // for the connected users
    QString userName;
    qint32 userId = 0;
    QString targetFolder;   // where the archive goes; must exist
    bool automatic = false; // the user's running number goes up by one
    QDate today = QDate::currentDate();
    ArchiveCallbacks callbacks;
    // Called once the archive is complete, before it is read back (tests).
    std::function<void(const QString &archive)> afterPack;
};

struct BackupResult {
    QString archive;    // full path
    int number = 0;     // number of the day
    int files = 0;      // files of the company folder in the archive
    int userNumber = 0; // the user's backup counter (SysDb.No_BackupFile) as stored
};

BackupResult backupCompany(const BackupRequest &request);

struct RestoreRequest {
    QString archive;
    tdv::db::Database *company = nullptr; // bound to the target alias; closed during the swap
    tdv::db::Database *common = nullptr;
    QString userName;
    qint32 userId = 0;
    QDate today = QDate::currentDate();
    // The folder the company must lie in; empty: the program folder (AppDir).
    QString programFolder;
    ArchiveCallbacks callbacks;
    // Called after each file written into the new folder (tests inject failures).
    std::function<void(int done, int total)> fileWritten;
};

struct RestoreResult {
    QString oldAlias;
    int files = 0;
    int folders = 0;
};

RestoreResult restoreCompany(const RestoreRequest &request);

// At program start, for the folder that holds the companies: puts back a
// company whose restore a crash interrupted between its two renames (on a
// file system that cannot exchange two names in one step) and removes the
// hidden work folders (".<name>.unpack-…", ".restore-…", ".backup-…",
// ".old-…") that interrupted backups and restores left. A work folder that
// a running backup or restore holds is left alone.
struct LeftoverCleanup {
    QStringList putBack; // companies put back
    QStringList removed; // work folders removed
};
LeftoverCleanup cleanBackupLeftovers(const QString &companiesFolder);

} // namespace tdv::backup

namespace tdv::backup {

// What the backup windows show of the user's settings: the user's own row
// of SysDb (empty values when the user has none).
struct UserBackupSettings {
    QString backupPath;
    QDate lastBackup;
};
UserBackupSettings readUserBackupSettings(tdv::db::Database &company, qint32 userId);

} // namespace tdv::backup
