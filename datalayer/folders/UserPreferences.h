#pragma once
// The per-user preferences of the extensions library: one user's row of
// SysDb as the preferences window edits it, its checks and its saving.
//
//   UserPreferences p = LoadUserPreferences(company, UserId);   // the row is made when missing
//   p.backupDays = 7; p.backupFolder = "/srv/sauvegardes"; p.everyTimeBackup = false;
//   if (auto refusal = CheckUserPreferences(p, AppDir)) ...     // box, the window stays open
//   SaveUserPreferences(company, UserId, p, UserName, journalText);  // that user's row, under its lock
//
// Every save writes the row of the user it is given (made first when another
// workstation removed it), never the table's first row.

#include <QColor>
#include <QDate>
#include <QString>

#include <optional>

namespace tdv::db {
class Database;
}

struct UserPreferences {
    // "&Messages"
    bool articleBloque = false;
    bool clientBloque = false;
    bool alerteStock = false;
    bool alerteTarif = false;
    bool alerteStockDialogBox = false;
    // "&Stocks"
    bool pampZero = false;
    QString nomenMode = QStringLiteral("f"); // "f" production, "v" sale
    bool stockNegatif = false;
    // "S&auvegarde": 0 days, no automatic backup
    int backupDays = 0;
    QString backupFolder;
    std::optional<bool> everyTimeBackup; // true: at each closing; false: once a day; none chosen
    // "D&ossier/Fichiers"
    int journalMegabytes = 0; // Taille_Fichier_Trans / 1 000 000
    bool autoReindex = false;
    // "&Affichage"
    int rowHeight = 18;
    int fontSize = 8;
    bool showHint = true;
    int hintPause = 500;
    int hintHidePause = 2500;
    QColor hintColor = QColor(255, 255, 0);
    QString hintFontName = QStringLiteral("Arial");
    int hintFontSize = 8;
    bool hintBold = false;
    // "&Divers"
    QString concatArticle; // at most 30 characters

    // Read-only information of the backup page.
    QDate lastBackup;
    QDate lastRestore;
    int backupNumber = 0;
};

// The row of `userId`; a user without one gets a copy of the first row
// first (as at the opening of a folder).
UserPreferences LoadUserPreferences(tdv::db::Database &company, int userId);

// HintColor as the table keeps it: six hexadecimal digits, blue, green, red.
QString HintColorText(const QColor &color);

struct PreferenceRefusal {
    QString title;
    QString text;
};
// The checks of a save, in the window's order: days set without a folder,
// days set without a frequency, then the folder itself
// (CheckBackupFolder).
std::optional<PreferenceRefusal> CheckUserPreferences(const UserPreferences &p, const QString &programFolder);
// A folder that does not exist, the top folder of a drive (or "/"), and the
// program folder itself are refused as backup folders.
std::optional<PreferenceRefusal> CheckBackupFolder(const QString &folder, const QString &programFolder);
// The backup folder as shown: the folder followed by "/Quelsor/Sauvegarde".
QString BackupFolderShown(const QString &folder);

// Checks, then writes the user's row under the write lock of SysDb in one
// unit of work with its journal row (`journalText` by `userName`; none when
// empty). With 0 days the folder and the frequency are cleared. Refused:
// PreferenceRefusal thrown as PreferencesRefused; busy table: EngineError.
struct PreferencesRefused {
    PreferenceRefusal refusal;
};
void SaveUserPreferences(tdv::db::Database &company, int userId, const UserPreferences &p,
                         const QString &userName, const QString &journalText, const QString &programFolder);

// config_db.SingleUserMode: the backup settings and the re-indexing are then
// read-only in the preferences.
bool SingleUserModeSet(tdv::db::Database &common);
