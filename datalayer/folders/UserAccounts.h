#pragma once
// User accounts of the common table users: create, change, delete and the
// user's own password change. Each routine checks every rule first and then
// writes as one unit of work; windows call them and show the outcome.
//
//   tdv::data::UserAccounts accounts(common, session, AppDir);
//   tdv::data::UserEdit edit;                  // number 0: a new account
//   edit.name = "caisse"; edit.password = edit.confirmation = "…"; edit.level = 2;
//   int number = 0;
//   const tdv::data::Refusal out = accounts.save(edit, UserId, &number);
//   if (!out.ok()) … show out.text()      // in the window's section ("TfmUsers")
//
// The built-in administrator is the row whose builtin_admin flag is set (its
// name stays "admin"): it cannot be renamed, deleted, locked or demoted, and
// only a user logged in on it may lock accounts. Names are unique whatever
// their letter case. Passwords are stored only as the salted hash the login
// verifies; a typed password is never compared with other accounts'.

#include "datalayer/routines/Refusal.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tdv::data {

// The menu-group flags of users, in window order.
inline constexpr std::array<const char *, 9> kMenuGroups = {
    "Dossier", "administration", "achat", "vente", "stock", "etats", "stat", "utilitaire", "internet"};
// The groups level 5 must have (all but Dossier and etats).
bool requiredForLevel5(const char *group);

struct UserRow {
    int number = 0;
    QString name;
    int level = 0;
    bool locked = false;
    bool builtinAdmin = false;
    std::array<bool, kMenuGroups.size()> menus{};
};

struct UserEdit {
    int number = 0; // 0: a new account
    QString name;
    QString password;     // empty on a change: the stored one stays
    QString confirmation; // compared for a new account
    int level = 0;        // 0: none chosen (a change keeps the stored level)
    bool levelRequired = true;
    bool locked = false;
    std::array<bool, kMenuGroups.size()> menus{true, true, true, true, true, true, true, true, true};
};

// Done when `name` may name an account and its folder; else why not.
Refusal checkUserName(const QString &name);

// True when `typed` verifies against the stored form `stored` as the login
// verifies it (the salted hash, or the older cipher of rows not yet rewritten).
bool storedPasswordMatches(const QString &typed, const QString &stored);

// Failed logins in a row of each account, kept in the common table (users
// .failed_logins), so that the growing wait after repeated failures holds
// across restarts and workstations and is not cleared by another account's
// login. Names are matched in any letter case; an unknown name has no count
// (-1, nothing stored). The counts are read and written by single statements.
int failedLogins(tdv::db::Database &common, const QString &userName);
// One more failure of the account: its new count (0 for an unknown name).
int recordFailedLogin(tdv::db::Database &common, const QString &userName);
// A successful login of the account: its count back to 0.
void clearFailedLogins(tdv::db::Database &common, const QString &userName);

// The account a login marks connected.
struct ConnectedUser {
    int number = 0;
    quint16 level = 0;
};
// A successful login's mark on the account named exactly `userName`, in one
// unit of work under the write lock of users: Connected, the workstation
// and the time as the dialog shows it, and, when `rehashedPassword` is not
// empty, the password's stored form (a row of the older cipher). Another
// workstation holding the table gives the busy-table box and ends the login
// silently; nothing when the account was removed meanwhile.
std::optional<ConnectedUser> markUserConnected(tdv::db::Database &common, const QString &userName,
                                               const QString &computer, const QString &connectionTime,
                                               const QString &rehashedPassword = {});

class UserAccounts {
public:
    // `common`: the common database; `session` opens the company folders by
    // alias; `appDir` is the program folder (its "Utilisateurs" folder holds
    // one folder per user).
    UserAccounts(tdv::db::Database &common, tdv::db::Session &session, const QString &appDir);

    QList<UserRow> list() const;
    bool find(int number, UserRow &row) const;

    // Creates (edit.number 0) or changes an account for the acting user.
    // A new account gets a copy of the acting user's settings row (SysDb) in
    // every company folder of als_db and its own folder; a failure there is
    // refused with strmsgUserCleanupFailed, the account kept.
    // `number` gets the account written, also when a later step failed.
    Refusal save(const UserEdit &edit, int actingUserId, int *number = nullptr);

    // Deletes an account, then its folder, then its settings rows in every
    // company folder, stopping at the first failure. A refused row delete
    // touches nothing else.
    Refusal remove(int number, int actingUserId);

    // The logged-in user's own password change.
    // Refusals in the password window's section ("TfmChangePassWord").
    Refusal changePassword(int userId, const QString &oldPassword, const QString &newPassword,
                           const QString &confirmation);

    // The user's folder: a direct child of the users folder, or empty when
    // the name cannot be one.
    QString userFolder(const QString &name) const;
    QString usersFolder() const;

private:
    bool actingIsAdmin(int actingUserId, int *level) const;
    QStringList companyAliases() const;
    void copySettingsRow(int fromUserId, int toUserId);

    tdv::db::Database &common_;
    tdv::db::Session &session_;
    QString appDir_;
};

} // namespace tdv::data
