/*
 * Loads, checks and saves one user's row of SysDb for the preferences window, along with the
 * company's backup facts and the common single-user flag. LoadUserPreferences first makes sure the
 * user has a row, then reads it and brings each stored value into range, so a damaged row still
 * gives usable settings. SaveUserPreferences runs CheckUserPreferences, which ends with
 * CheckBackupFolder, and throws on a refusal before any lock is taken. It then locks SysDb (and
 * Trans when there is a journal text), makes the row again if it is missing, and writes the row
 * and the journal line in one transaction.
 */
#include "datalayer/folders/UserPreferences.h"

#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/i18n/Translator.h"

#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("TfmPreference");

// Looks up `key` in the TfmPreference section and passes the French text along as its default.
QString msg(const char *key, const char *french)
{
    return tdv::i18n::message(kSection, QString::fromLatin1(key), QString::fromUtf8(french));
}

bool hasRow(tdv::db::Database &db, int userId)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM SysDb WHERE UserId = ?"), {userId}).toInt() > 0;
}

// The row of `userId`, made from the first one when missing (the loader of
// the user's globals does exactly that, and refreshes them).
void ensureRow(tdv::db::Database &db, int userId)
{
    if (!hasRow(db, userId))
        tdv::data::loadUserGlobals(db, userId);
}

// Gives two spellings of one folder the same text, so they compare equal. canonicalFilePath is
// empty for a path that does not exist, and the absolute path is used in that case.
QString canonical(const QString &folder)
{
    const QFileInfo info(folder);
    const QString c = info.canonicalFilePath();
    return QDir::cleanPath(c.isEmpty() ? info.absoluteFilePath() : c);
}

} // namespace

// Each channel becomes two upper-case hex digits, in blue, green, red order. For example,
// QColor(255, 255, 0) gives "00FFFF".
QString HintColorText(const QColor &c)
{
    return QStringLiteral("%1%2%3")
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

UserPreferences LoadUserPreferences(tdv::db::Database &db, int userId)
{
    ensureRow(db, userId);
    const auto rows = db.rows(
        QStringLiteral(
            "SELECT Article_Bloque, Client_Bloque, Alerte_Stock, Alerte_Tarif, Alerte_Stock_DialogBox, "
            "Pamp_Egal_Zero, Mode_gestion_Nomen, Stock_Negatif, Nb_Day_For_Backup, Backup_Path, "
            "Every_Time_BackUp, Taille_Fichier_Trans, AutoReindex, Row_Height, Font_Size, ShowHint, "
            "HintPause, HintHidePause, HintColor, HintFontName, HintFontSize, HintFontStyle, "
            "Concat_Article, Last_Restore FROM SysDb WHERE UserId = ?"),
        {userId});
    UserPreferences p;
    // An empty result leaves every field at its default, including the backup facts from
    // Parametre.
    if (rows.empty())
        return p;
    const QVariantList &r = rows.front();
    p.articleBloque = r.value(0).toBool();
    p.clientBloque = r.value(1).toBool();
    p.alerteStock = r.value(2).toBool();
    p.alerteTarif = r.value(3).toBool();
    p.alerteStockDialogBox = r.value(4).toBool();
    p.pampZero = r.value(5).toBool();
    // Any stored text starting with v or V means sale. Anything else, including an empty value,
    // falls back to production "f".
    p.nomenMode = r.value(6).toString().left(1).toLower() == QLatin1String("v") ? QStringLiteral("v")
                                                                                : QStringLiteral("f");
    p.stockNegatif = r.value(7).toBool();
    p.backupDays = std::max(0, r.value(8).toInt());
    p.backupFolder = r.value(9).toString().trimmed();
    // The frequency stays unset (nullopt) when no automatic backup is set.
    if (p.backupDays > 0)
        p.everyTimeBackup = r.value(10).toBool();
    // The value is stored in bytes: 5 500 000 gives 5, and the fraction is dropped.
    p.journalMegabytes = int(r.value(11).toDouble() / 1000000.0);
    p.autoReindex = r.value(12).toBool();
    // Zero or negative means unset. A height of 0 becomes 18 and 100 is cut to 70. A font size of
    // 0 becomes 8 and 60 becomes 50.
    p.rowHeight = std::clamp(r.value(13).toInt() > 0 ? r.value(13).toInt() : 18, 18, 70);
    p.fontSize = std::clamp(r.value(14).toInt() > 0 ? r.value(14).toInt() : 8, 2, 50);
    p.showHint = r.value(15).toBool();
    p.hintPause = r.value(16).toInt();
    p.hintHidePause = r.value(17).toInt();
    const QColor color = ColorFromSettingText(r.value(18).toString());
    // A HintColor that ColorFromSettingText cannot read gives black.
    p.hintColor = color.isValid() ? color : QColor(0, 0, 0);
    if (!r.value(19).toString().trimmed().isEmpty())
        p.hintFontName = r.value(19).toString().trimmed();
    if (r.value(20).toInt() > 0)
        p.hintFontSize = r.value(20).toInt();
    // "G" means bold, as SaveUserPreferences writes it; any other text reads as not bold.
    p.hintBold = r.value(21).toString().startsWith(QLatin1Char('G'));
    p.concatArticle = r.value(22).toString().left(30);
    p.lastRestore = r.value(23).toDate();
    // The last backup date and count come from the company's Parametre table, not from the user's
    // row. With no Parametre row they keep their defaults.
    const auto company = db.rows(QStringLiteral("SELECT LAST_BACKUP, NUM_BACKUP FROM Parametre"));
    if (!company.empty()) {
        p.lastBackup = company.front().value(0).toDate();
        p.backupNumber = company.front().value(1).toInt();
    }
    return p;
}

std::optional<PreferenceRefusal> CheckBackupFolder(const QString &folder, const QString &programFolder)
{
    const QString error = msg("strstrError", "Erreur");
    const QFileInfo info(folder);
    // A blank path, a missing path and a path to a file all get the same refusal.
    if (folder.trimmed().isEmpty() || !info.isDir())
        return PreferenceRefusal{msg("strstrBakupFolder", "Dossier de sauvegarde"),
                                 msg("strmsgFolderPathIncorrect", "Vous avez indiqué un chemin de sauvegarde "
                                                                  "inexistant...")};
    const QString path = canonical(folder);
    // The test runs on the resolved path, so "/srv/.." counts as the root too.
    if (QDir(path).isRoot())
        return PreferenceRefusal{error,
                                 msg("strstrBackupRacine", "Vous ne pouvez sauvegarder à la racine d'un "
                                                           "lecteur\rVeuillez indiquer un dossier de "
                                                           "sauvegarde...")};
    // Both paths are resolved, so the program folder reached by another spelling or a link is
    // refused as well. An empty programFolder skips this test.
    if (!programFolder.isEmpty() && path == canonical(programFolder))
        return PreferenceRefusal{error,
                                 msg("strstrBackupProgramFolder",
                                     "Vous ne pouvez sauvegarder dans le dossier du programme\rVeuillez "
                                     "indiquer un autre dossier de sauvegarde...")};
    return std::nullopt;
}

std::optional<PreferenceRefusal> CheckUserPreferences(const UserPreferences &p, const QString &programFolder)
{
    // With no automatic backup nothing is checked, even a folder left in the field.
    if (p.backupDays <= 0)
        return std::nullopt;
    if (p.backupFolder.trimmed().isEmpty())
        return PreferenceRefusal{
            msg("strstrBakupFolder", "Dossier de sauvegarde"),
            msg("strmsgYouHaveSetupBak", "Vous avez paramétré la sauvegarde automatique tous les") +
                QStringLiteral("  ") + QString::number(p.backupDays) + QLatin1Char(' ') +
                msg("strmsgDaysBak", "jours\rVous devez également indiquer le dossier de sauvegarde.")};
    // Only an unset frequency enters here, because false (once a day) is a choice. The refusal
    // names the frequency when the folder exists, and the folder otherwise.
    if (!p.everyTimeBackup) {
        if (QFileInfo(p.backupFolder).isDir())
            return PreferenceRefusal{
                msg("strmsgBakFrequency", "Fréquence de sauvegarde"),
                msg("strmsgEnterFrequency", "Veuillez indiquer la fréquence de sauvegarde...")};
        return PreferenceRefusal{msg("strstrBakupFolder", "Dossier de sauvegarde"),
                                 msg("strmsgFolderPathIncorrect", "Vous avez indiqué un chemin de sauvegarde "
                                                                  "inexistant...")};
    }
    return CheckBackupFolder(p.backupFolder, programFolder);
}

QString BackupFolderShown(const QString &folder)
{
    // Builds the path only; nothing is created or checked.
    return QDir::cleanPath(folder) + QStringLiteral("/Quelsor/Sauvegarde");
}

void SaveUserPreferences(tdv::db::Database &db, int userId, const UserPreferences &p, const QString &userName,
                         const QString &journalText, const QString &programFolder)
{
    // The check runs before any lock, so a refused save touches no table.
    if (const auto refusal = CheckUserPreferences(p, programFolder))
        throw PreferencesRefused{*refusal};
    const bool backup = p.backupDays > 0;
    // Trans is locked only when a journal line will be written.
    const QStringList tables = journalText.isEmpty()
                                   ? QStringList{QStringLiteral("SysDb")}
                                   : QStringList{QStringLiteral("SysDb"), QStringLiteral("Trans")};
    tdv::db::TableLocks lock(db, tables);
    // Found (or made) again right before writing: the row may have gone
    // since the window opened.
    ensureRow(db, userId);
    tdv::db::Transaction work(db);
    // Values go through the same ranges the load applies. With 0 days the folder is written empty
    // and the frequency false. Last_Restore is never written here.
    db.exec(
        QStringLiteral("UPDATE SysDb SET Article_Bloque = ?, Client_Bloque = ?, Alerte_Stock = ?, "
                       "Alerte_Tarif = ?, Alerte_Stock_DialogBox = ?, Pamp_Egal_Zero = ?, "
                       "Mode_gestion_Nomen = ?, Stock_Negatif = ?, Nb_Day_For_Backup = ?, Backup_Path = ?, "
                       "Every_Time_BackUp = ?, Taille_Fichier_Trans = ?, AutoReindex = ?, Row_Height = ?, "
                       "Font_Size = ?, ShowHint = ?, HintPause = ?, HintHidePause = ?, HintColor = ?, "
                       "HintFontName = ?, HintFontSize = ?, HintFontStyle = ?, Concat_Article = ? "
                       "WHERE UserId = ?"),
        {p.articleBloque,
         p.clientBloque,
         p.alerteStock,
         p.alerteTarif,
         p.alerteStockDialogBox,
         p.pampZero,
         p.nomenMode.left(1),
         p.stockNegatif,
         backup ? p.backupDays : 0,
         backup ? p.backupFolder.left(130) : QString(),
         backup && p.everyTimeBackup.value_or(false),
         double(std::max(0, p.journalMegabytes)) * 1000000.0,
         p.autoReindex,
         std::clamp(p.rowHeight, 18, 70),
         std::clamp(p.fontSize, 2, 50),
         p.showHint,
         std::max(0, p.hintPause),
         std::max(0, p.hintHidePause),
         HintColorText(p.hintColor),
         p.hintFontName.left(30),
         p.hintFontSize,
         p.hintBold ? QStringLiteral("G") : QStringLiteral("N"),
         p.concatArticle.left(30),
         userId});
    if (!journalText.isEmpty()) {
        // The next journal number is taken while Trans is locked. An empty table gives NULL and
        // the line gets 1; otherwise the number is MAX + 1.
        const QVariant last = db.scalar(QStringLiteral("SELECT MAX(Numero) FROM Trans"));
        db.exec(QStringLiteral("INSERT INTO Trans (Numero, Utilisateur, Date_trans, Heure, Transaction_type) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {last.isNull() ? 1 : last.toInt() + 1, userName.left(25), QDate::currentDate(),
                 QTime::currentTime(), journalText.left(50)});
    }
    // The SysDb update and the journal line are committed together.
    work.commit();
}

bool SingleUserModeSet(tdv::db::Database &common)
{
    // No config_db row means the mode is off.
    const auto rows = common.rows(QStringLiteral("SELECT SingleUserMode FROM config_db"));
    return !rows.empty() && rows.front().value(0).toBool();
}
