/*
 * Manages the accounts in the common database's users table: listing, creating, editing and
 * deleting them, changing passwords, counting failed logins and marking a user as connected. Each
 * write locks users and runs in one transaction. save, remove and changePassword turn engine
 * errors into a Refusal of section TfmUsers or TfmChangePassWord; markUserConnected rethrows any
 * error other than a busy table. After a new account is committed, save copies the acting user's
 * SysDb row into each company database and creates the user's folder under <appDir>/Utilisateurs;
 * remove deletes that folder and those rows. New passwords are stored hashed, while rows still in
 * the older cipher are accepted when checking a password.
 */
#include "datalayer/folders/UserAccounts.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/TableRepair.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/os/PasswordHash.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TableBusy.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tdv::data {

using tdv::db::Database;
using tdv::db::EngineError;

namespace {

// checkUserName refuses any name longer than this.
const int kNameWidth = 30; // users.UserName

// Gives the menu group names of kMenuGroups, each quoted as a column name and in kMenuGroups
// order, which rowFrom and save index by the same position.
QString menuSelectList()
{
    QStringList names;
    for (const char *g : kMenuGroups)
        names << Database::quote(QString::fromLatin1(g));
    return names.join(QStringLiteral(", "));
}

// Reads a row selected with userColumns(): five fixed columns, then one boolean per menu group at
// index 5 + i, so the first group's value is at column 5.
UserRow rowFrom(const QVariantList &r)
{
    UserRow row;
    row.number = r.value(0).toInt();
    row.name = r.value(1).toString();
    row.level = r.value(2).toInt();
    row.locked = r.value(3).toBool();
    row.builtinAdmin = r.value(4).toBool();
    for (size_t i = 0; i < kMenuGroups.size(); ++i)
        row.menus[i] = r.value(int(5 + i)).toBool();
    return row;
}

QString userColumns()
{
    return QStringLiteral("Number, UserName, Level, account_locked, builtin_admin, ") + menuSelectList();
}

// Both names are trimmed before comparing, so " Bob" and "bob " collide. The row numbered
// exceptNumber, which is the account being edited, is skipped.
bool nameTaken(Database &common, const QString &name, int exceptNumber)
{
    // Compared here rather than in SQL: the engine folds only ASCII letters.
    for (const QVariantList &r : common.rows(QStringLiteral("SELECT Number, UserName FROM users")))
        if (r.value(0).toInt() != exceptNumber &&
            r.value(1).toString().trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The refusals of the accounts' window; `detail` (the engine's message, what
// could not be cleaned up) goes on a line of its own.
Refusal refused(const char *key, const QString &detail = {})
{
    // An empty detail is passed through as it is, so the refusal carries no extra line.
    return Refusal::refused("TfmUsers", key, detail.isEmpty() ? detail : QLatin1Char('\n') + detail);
}

// The refusals of the password change's window.
Refusal passwordRefused(const char *key, const QString &detail = {})
{
    return Refusal::refused("TfmChangePassWord", key, detail.isEmpty() ? detail : QLatin1Char('\n') + detail);
}

const RefusalTexts kUsersTexts(
    "TfmUsers",
    {{"strmsgEnterUsername", "Nom utilisateur obligatoire"},
     {"strmsgInvalidUsername", "Le nom d'utilisateur ne peut contenir ni « / », ni « \\ », ni « .. », ni "
                               "caractère de contrôle, ni commencer par un point (30 caractères au plus)."},
     {"strmsgNameAlreadyExists", "Nom d'utilisateur déjà utilisé"},
     {"strmsgEnterPassword", "Mot de passe obligatoire"},
     {"strmsgPasswordTooLong", "Le mot de passe ne peut dépasser 128 caractères."},
     {"strmsgPwdLoginNotSame", "Le mot de passe doit être différent du nom d'utilisateur."},
     {"strmsgConfirmPwd", "Confirmation du mot de passe incorrecte"},
     {"strmsgGiveAccessRight", "Veuillez attribuer un niveau d'accès à l'utilisateur"},
     {"strmsgLevel5", "Le niveau 5 a accès à toutes les commandes de menu\nVeuillez réactiver ces derniers"},
     {"strmsgCannotEditOrDelete", "Le nom d'utilisateur   <<admin>>  ne peut être ni modifié ni supprimé"},
     {"strmsgAdminCannotBeLocked", "Le compte de l'utilisateur <<admin>> ne peut être désactivé !"},
     {"strmsgAdminKeepsLevel5", "L'utilisateur <<admin>> garde le niveau 5 et tous les menus."},
     {"strmsgOnlyAdminLocks", "Seul l'admin peut désactiver les comptes !"},
     {"strmsgLevel5Required", "Seul un utilisateur de niveau 5 peut gérer les comptes."},
     {"strmsgUserNotFound", "Cet utilisateur n'existe plus."},
     {"strmsgUserWriteFailed", "L'enregistrement a échoué : rien n'a été modifié."},
     {"strmsgUserCleanupFailed", "Le compte est enregistré, mais une étape suivante a échoué :"}});

const RefusalTexts
    kPasswordTexts("TfmChangePassWord",
                   {{"strmsgEnterOldPwd", "Veuillez entrer l'ancien mot de passe"},
                    {"strmsgIncorrectOldPwd", "Ancien mot de passe incorrect !"},
                    {"strmsgEnterNewPwd", "Vous devez entrer le nouveau mot de passe"},
                    {"strmsgConfirmNewPwd", "Veuillez confirmer le nouveau mot de passe."},
                    {"strmsgConfirmIncorrect", "La confirmation du nouveau mot de passe est incorrecte !"},
                    {"strmsgPasswordTooLong", "Le mot de passe ne peut dépasser 128 caractères."},
                    {"strmsgUserNotFound", "Cet utilisateur n'existe plus."},
                    {"strmsgUserWriteFailed", "L'enregistrement a échoué : rien n'a été modifié."}});

static_assert(kMaxPasswordLength == 128, "the password texts name the longest password");

// Removes a user's folder: a link is removed as a link, never followed.
bool removeFolder(const QString &path)
{
    // The link test comes before exists(), which follows links: a dangling link would otherwise
    // look absent and stay on disk. A folder that does not exist counts as removed.
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    return QDir(path).removeRecursively();
}

} // namespace

// Every menu group except Dossier and etats must be switched on for a level-5 account; save
// enforces this.
bool requiredForLevel5(const char *group)
{
    const QLatin1String g(group);
    return g != QLatin1String("Dossier") && g != QLatin1String("etats");
}

// Tests the name as given rather than trimmed, so spaces at the ends are kept and count toward the
// 30. Control and format characters, and the Unicode line and paragraph separators, are refused.
// userFolder relies on this because the name becomes a folder name.
Refusal checkUserName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return refused("strmsgEnterUsername");
    if (name.size() > kNameWidth || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")) ||
        name.contains(QLatin1Char(':')))
        return refused("strmsgInvalidUsername");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return refused("strmsgInvalidUsername");
    return {};
}

// Matches the name with UPPER on both sides. MAX over no rows is NULL, and the outer COALESCE
// turns it into -1, so -1 means no such user. A row whose counter is NULL counts as 0.
int failedLogins(tdv::db::Database &common, const QString &userName)
{
    return common
        .scalar(QStringLiteral("SELECT COALESCE(MAX(COALESCE(failed_logins, 0)), -1) FROM users "
                               "WHERE UPPER(UserName) = UPPER(?)"),
                {userName})
        .toInt();
}

// Returns the count after the increment. For an unknown name the UPDATE changes nothing and the -1
// from failedLogins is clamped to 0.
int recordFailedLogin(tdv::db::Database &common, const QString &userName)
{
    try {
        common.exec(QStringLiteral("UPDATE users SET failed_logins = COALESCE(failed_logins, 0) + 1 "
                                   "WHERE UPPER(UserName) = UPPER(?)"),
                    {userName});
    } catch (const tdv::db::EngineError &) {
        return 0; // a read-only common folder: the dialog counts on its own
    }
    return std::max(0, failedLogins(common, userName));
}

// The `<> ?` condition skips the write when the count is already 0. A NULL count is skipped as
// well, because a comparison with NULL is not true. Engine errors are ignored.
void clearFailedLogins(tdv::db::Database &common, const QString &userName)
{
    try {
        common.exec(QStringLiteral("UPDATE users SET failed_logins = ? WHERE UPPER(UserName) = UPPER(?) AND "
                                   "failed_logins <> ?"),
                    {0, userName, 0});
    } catch (const tdv::db::EngineError &) {
    }
}

// Sets Connected, the computer name cut to 30 characters, the connection time cut to 20, and the
// rehashed password when one is given. The returned number and level come from the row read inside
// the transaction. An unknown name returns nullopt with nothing written. A busy table is logged,
// reported to the user and ended through abortSilently.
std::optional<ConnectedUser> markUserConnected(tdv::db::Database &common, const QString &userName,
                                               const QString &computer, const QString &connectionTime,
                                               const QString &rehashedPassword)
{
    std::optional<ConnectedUser> marked;
    try {
        tdv::db::TableLocks locks(common, {QStringLiteral("users")});
        tdv::db::Transaction tx(common);
        // Another workstation may have removed the account meanwhile.
        const auto rows =
            common.rows(QStringLiteral("SELECT Number, Level FROM users WHERE UserName = ?"), {userName});
        if (rows.empty())
            return std::nullopt;
        const int number = rows.front().value(0).toInt();
        // By name, as found: rows made by older tools may carry no number.
        common.exec(QStringLiteral("UPDATE users SET Connected = ?, ComputerName = ?, ConnectionTime = ? "
                                   "WHERE UserName = ?"),
                    {true, computer.left(30), connectionTime.left(20), userName});
        if (!rehashedPassword.isEmpty())
            common.exec(QStringLiteral("UPDATE users SET Pwd = ? WHERE UserName = ?"),
                        {rehashedPassword, userName});
        tx.commit();
        marked = ConnectedUser{number, quint16(rows.front().value(1).toInt())};
    } catch (const tdv::db::EngineError &e) {
        if (e.code() != tdv::db::ErrorCode::TableBusy)
            throw;
        WriteErrorLog(e.message(), QStringLiteral("tblUsers"));
        tdv::ui::showTableBusy(QStringLiteral("Utilisateurs"));
        tdv::abortSilently();
    }
    return marked;
}

// A stored hash is checked by verifyPassword alone. Otherwise, when the data module is loaded and
// the stored value is not empty, the text is tried as typed, then lower-cased, then upper-cased;
// "Secret" is therefore also tested as "secret" and "SECRET". An empty stored value never matches.
bool storedPasswordMatches(const QString &typed, const QString &stored)
{
    if (tdv::os::isHashedForm(stored))
        return tdv::os::verifyPassword(typed, stored);
    // Rows written before the hashed form hold the older cipher, whose
    // passwords were checked in lower and in upper case.
    if (!DataModule1 || stored.isEmpty())
        return false;
    for (const QString &candidate : {typed, typed.toLower(), typed.toUpper()})
        if (DataModule1->MatchesOldPassword(candidate, stored))
            return true;
    return false;
}

UserAccounts::UserAccounts(Database &common, tdv::db::Session &session, const QString &appDir)
    : common_(common), session_(session), appDir_(appDir)
{
}

QString UserAccounts::usersFolder() const
{
    return QDir(appDir_).filePath(QStringLiteral("Utilisateurs"));
}

// Returns empty for a name that checkUserName refuses, or when the cleaned path's parent is not
// the users folder itself. Any path returned is therefore a direct child of usersFolder().
QString UserAccounts::userFolder(const QString &name) const
{
    if (!checkUserName(name).ok())
        return {};
    const QString parent = QDir::cleanPath(usersFolder());
    const QString path = QDir::cleanPath(parent + QLatin1Char('/') + name);
    if (QFileInfo(path).path() != parent)
        return {};
    return path;
}

QList<UserRow> UserAccounts::list() const
{
    QList<UserRow> rows;
    for (const QVariantList &r :
         common_.rows(QStringLiteral("SELECT %1 FROM users ORDER BY Number").arg(userColumns())))
        rows << rowFrom(r);
    return rows;
}

// Leaves `row` untouched when no account has that number.
bool UserAccounts::find(int number, UserRow &row) const
{
    const auto rows =
        common_.rows(QStringLiteral("SELECT %1 FROM users WHERE Number = ?").arg(userColumns()), {number});
    if (rows.empty())
        return false;
    row = rowFrom(rows.front());
    return true;
}

// Writes the acting user's level to *level, or 0 for an unknown number, and returns whether that
// account is the built-in admin. `level` must not be null.
bool UserAccounts::actingIsAdmin(int actingUserId, int *level) const
{
    UserRow acting;
    if (!find(actingUserId, acting)) {
        *level = 0;
        return false;
    }
    *level = acting.level;
    return acting.builtinAdmin;
}

QStringList UserAccounts::companyAliases() const
{
    return tdv::data::companyAliases(common_);
}

// For each company alias, copies one SysDb row to toUserId. The source is the fromUserId row if
// there is one, else the row with the lowest UserId, else a row of default values when the table
// is empty. Column names come from the table's field definitions, so the copy follows whatever
// columns the table has. A field listed in `fresh` but absent from the table is simply not set. An
// engine error stops the loop, and the companies already done keep their new row.
void UserAccounts::copySettingsRow(int fromUserId, int toUserId)
{
    for (const QString &alias : companyAliases()) {
        Database *company = session_.openDatabase(alias);
        const QString table = QStringLiteral("SysDb");
        QStringList names;
        for (const tdv::db::FieldDef &f : company->fieldDefs(table))
            names << f.name;
        const QString columns = [&] {
            QStringList quoted;
            for (const QString &n : names)
                quoted << Database::quote(n);
            return quoted.join(QStringLiteral(", "));
        }();
        auto source =
            company->rows(QStringLiteral("SELECT %1 FROM SysDb WHERE UserId = ?").arg(columns), {fromUserId});
        if (source.empty())
            source = company->rows(QStringLiteral("SELECT %1 FROM SysDb ORDER BY UserId").arg(columns));
        QVariantList values = source.empty() ? QVariantList(names.size()) : source.front();
        // What belongs to one user alone starts afresh.
        const QList<std::pair<QString, QVariant>> fresh = {
            {QStringLiteral("UserId"), toUserId},
            {QStringLiteral("Backup_Path"), QString()},
            {QStringLiteral("Mode_gestion_Nomen"), QString()},
            {QStringLiteral("Taille_Fichier_Trans"), 0},
            {QStringLiteral("Last_BackUp"), QDate(1899, 12, 30)},
            {QStringLiteral("Nb_Day_For_Backup"), 0},
            {QStringLiteral("No_BackupFile"), 0},
            {QStringLiteral("FIle_BackEdUp"), QString()},
            {QStringLiteral("Entete_Preimprime"), false},
            {QStringLiteral("Stock_Negatif"), false},
        };
        for (const auto &[name, value] : fresh) {
            for (int i = 0; i < names.size(); ++i)
                if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                    values[i] = value;
        }
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        // Deleting and inserting in one transaction replaces any row toUserId already has instead
        // of adding a second one.
        tdv::db::Transaction tx(*company);
        company->exec(QStringLiteral("DELETE FROM SysDb WHERE UserId = ?"), {toUserId});
        company->exec(QStringLiteral("INSERT INTO SysDb (%1) VALUES (%2)")
                          .arg(columns, marks.join(QStringLiteral(", "))),
                      values);
        tx.commit();
    }
}

// Validates before writing anything: the acting user's level, the account's existence, the lock
// rules, the name, the password, the level, the admin's name, duplicate names, then the menus. The
// first failure is returned.
Refusal UserAccounts::save(const UserEdit &edit, int actingUserId, int *number)
{
    int actingLevel = 0;
    const bool actingAdmin = actingIsAdmin(actingUserId, &actingLevel);
    if (actingLevel < 5)
        return refused("strmsgLevel5Required");

    // Number 0 means a new account. `stored` then keeps its defaults: not the built-in admin, not
    // locked, level 0.
    const bool isNew = edit.number == 0;
    UserRow stored;
    if (!isNew && !find(edit.number, stored))
        return refused("strmsgUserNotFound");

    // The administrator's account is never locked, and only the
    // administrator locks others.
    if (edit.locked && stored.builtinAdmin)
        return refused("strmsgAdminCannotBeLocked");
    // Any level-5 user may keep an already locked account locked; only a new lock requires the
    // admin.
    if (edit.locked && (isNew || !stored.locked) && !actingAdmin)
        return refused("strmsgOnlyAdminLocks");

    if (Refusal r = checkUserName(edit.name); !r.ok())
        return r;
    // An existing account keeps its password when the edit leaves it empty, and the confirmation
    // is compared only for a new account.
    if (isNew) {
        if (edit.password.isEmpty())
            return refused("strmsgEnterPassword");
    }
    if (edit.password.size() > kMaxPasswordLength)
        return refused("strmsgPasswordTooLong");
    if (!edit.password.isEmpty() && edit.password == edit.name)
        return refused("strmsgPwdLoginNotSame");
    if (isNew && edit.password != edit.confirmation)
        return refused("strmsgConfirmPwd");
    if (isNew && edit.levelRequired && edit.level == 0)
        return refused("strmsgGiveAccessRight");
    // Level 0 is accepted here and means that the stored level is kept.
    if (edit.level < 0 || edit.level > 5)
        return refused("strmsgGiveAccessRight");
    if (stored.builtinAdmin && edit.name != stored.name)
        return refused("strmsgCannotEditOrDelete");
    if (nameTaken(common_, edit.name, edit.number))
        return refused("strmsgNameAlreadyExists");

    // Editing a level-3 account with level 0 writes 3. A new account without levelRequired keeps
    // level 0.
    const int level = edit.level != 0 ? edit.level : stored.level;
    if (level == 5) {
        for (size_t i = 0; i < kMenuGroups.size(); ++i)
            if (requiredForLevel5(kMenuGroups[i]) && !edit.menus[i])
                return refused("strmsgLevel5");
    }
    // The admin must keep level 5 and every menu, including Dossier and etats, which level 5 does
    // not otherwise require.
    if (stored.builtinAdmin) {
        if (level != 5)
            return refused("strmsgAdminKeepsLevel5");
        for (bool on : edit.menus)
            if (!on)
                return refused("strmsgAdminKeepsLevel5");
    }

    int written = 0;
    try {
        tdv::db::TableLocks locks(common_, {QStringLiteral("users")});
        tdv::db::Transaction tx(common_);
        QStringList sets = {QStringLiteral("UserName = ?"), QStringLiteral("Level = ?"),
                            QStringLiteral("account_locked = ?")};
        QVariantList values = {edit.name, level, edit.locked};
        for (size_t i = 0; i < kMenuGroups.size(); ++i) {
            sets << Database::quote(QString::fromLatin1(kMenuGroups[i])) + QStringLiteral(" = ?");
            values << edit.menus[i];
        }
        // Hashes the new password and clears Empty_password in the same UPDATE.
        if (!edit.password.isEmpty()) {
            sets << QStringLiteral("Pwd = ?") << QStringLiteral("Empty_password = ?");
            values << tdv::os::hashPassword(edit.password) << false;
        }
        // A new account first gets a bare row with the next Number, so that a single UPDATE writes
        // every field for both new and existing accounts.
        if (isNew) {
            written = int(common_.nextAutoIncrement(QStringLiteral("users"), QStringLiteral("Number")));
            common_.exec(
                QStringLiteral("INSERT INTO users (Number, Connected, builtin_admin) VALUES (?, ?, ?)"),
                {written, false, false});
        } else {
            written = edit.number;
        }
        values << written;
        // The UPDATE must touch exactly one row, for instance not after another workstation
        // deleted the account since find(); otherwise the transaction is not committed and the
        // refusal carries the message.
        if (common_.exec(
                QStringLiteral("UPDATE users SET %1 WHERE Number = ?").arg(sets.join(QStringLiteral(", "))),
                values) != 1)
            throw EngineError(tdv::db::ErrorCode::NotFound, QStringLiteral("The account was not written."));
        tx.commit();
    } catch (const EngineError &e) {
        return refused("strmsgUserWriteFailed", e.message());
    }

    // `*number` is set once the commit succeeds, even if the later steps fail.
    if (number)
        *number = written;
    // The settings copy and the folder creation run after the commit, so a failure leaves the
    // account saved and returns strmsgUserCleanupFailed with each failure on its own line. A
    // folder path emptied by userFolder counts as a failure.
    if (isNew) {
        QStringList failed;
        try {
            copySettingsRow(actingUserId, written);
        } catch (const EngineError &e) {
            failed << e.message();
        }
        const QString folder = userFolder(edit.name);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            failed << folder;
        if (!failed.isEmpty())
            return refused("strmsgUserCleanupFailed", failed.join(QLatin1Char('\n')));
    }
    return {};
}

// Any level-5 user may delete any account except the built-in admin. The row is deleted first,
// then the folder, then each company's SysDb row. The first cleanup failure returns at once, with
// the account already gone and the later steps not done.
Refusal UserAccounts::remove(int number, int actingUserId)
{
    int actingLevel = 0;
    actingIsAdmin(actingUserId, &actingLevel);
    if (actingLevel < 5)
        return refused("strmsgLevel5Required");
    UserRow row;
    if (!find(number, row))
        return refused("strmsgUserNotFound");
    if (row.builtinAdmin)
        return refused("strmsgCannotEditOrDelete");

    try {
        tdv::db::TableLocks locks(common_, {QStringLiteral("users")});
        tdv::db::Transaction tx(common_);
        if (common_.exec(QStringLiteral("DELETE FROM users WHERE Number = ?"), {number}) != 1)
            throw EngineError(tdv::db::ErrorCode::NotFound, QStringLiteral("The account was not deleted."));
        tx.commit();
    } catch (const EngineError &e) {
        return refused("strmsgUserWriteFailed", e.message());
    }

    // An empty path means userFolder refused the stored name, so no folder is removed.
    const QString folder = userFolder(row.name);
    if (!folder.isEmpty() && !removeFolder(folder))
        return refused("strmsgUserCleanupFailed", folder);
    for (const QString &alias : companyAliases()) {
        try {
            Database *company = session_.openDatabase(alias);
            company->exec(QStringLiteral("DELETE FROM SysDb WHERE UserId = ?"), {number});
        } catch (const EngineError &e) {
            return refused("strmsgUserCleanupFailed", alias + QStringLiteral(": ") + e.message());
        }
    }
    return {};
}

// For an unknown user the old password is not compared, and strmsgUserNotFound comes only after
// the new password and its confirmation pass their emptiness checks.
Refusal UserAccounts::changePassword(int userId, const QString &oldPassword, const QString &newPassword,
                                     const QString &confirmation)
{
    if (oldPassword.isEmpty())
        return passwordRefused("strmsgEnterOldPwd");
    const QVariant stored =
        common_.scalar(QStringLiteral("SELECT Pwd FROM users WHERE Number = ?"), {userId});
    // Existence is read by its own query rather than inferred from the Pwd value.
    const bool exists =
        !common_.rows(QStringLiteral("SELECT Number FROM users WHERE Number = ?"), {userId}).empty();
    if (exists && !storedPasswordMatches(oldPassword, stored.toString()))
        return passwordRefused("strmsgIncorrectOldPwd");
    if (newPassword.isEmpty())
        return passwordRefused("strmsgEnterNewPwd");
    if (confirmation.isEmpty())
        return passwordRefused("strmsgConfirmNewPwd");
    if (!exists)
        return passwordRefused("strmsgUserNotFound");
    if (confirmation != newPassword)
        return passwordRefused("strmsgConfirmIncorrect");
    // The length is checked only once the confirmation matches.
    if (newPassword.size() > kMaxPasswordLength)
        return passwordRefused("strmsgPasswordTooLong");
    // Hashes the new password and writes it under the users lock. Exactly one row must change, or
    // the transaction is not committed.
    try {
        tdv::db::TableLocks locks(common_, {QStringLiteral("users")});
        tdv::db::Transaction tx(common_);
        if (common_.exec(QStringLiteral("UPDATE users SET Pwd = ?, Empty_password = ? WHERE Number = ?"),
                         {tdv::os::hashPassword(newPassword), false, userId}) != 1)
            throw EngineError(tdv::db::ErrorCode::NotFound, QStringLiteral("The password was not written."));
        tx.commit();
    } catch (const EngineError &e) {
        return passwordRefused("strmsgUserWriteFailed", e.message());
    }
    return {};
}

} // namespace tdv::data
