/*
 * Exercises UserAccounts and markUserConnected against a program folder with two companies, "Test"
 * and "Second", both registered in the common database's als_db. The fixture seeds SysDb settings
 * rows so the tests can tell which settings a new user copies and which it starts without. Each
 * test drives the accounts object through save, remove, changePassword and find, then checks the
 * users table, the per-company SysDb rows and the Utilisateurs folders directly. A second Database
 * that locks the users table stands in for another workstation, so the tests can check that failed
 * writes leave stored data unchanged.
 */
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/UserAccounts.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/os/PasswordHash.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace tdv::data;
using tdv::db::Database;

namespace {

class UserAccountsTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The second company and both alias names in als_db let save and remove reach the SysDb
        // table of every company.
        folder->addCompany(QStringLiteral("Second"));
        Database &common = folder->common();
        common.exec(QStringLiteral("INSERT INTO als_db (Nom_alias) VALUES (?)"), {QStringLiteral("Test")});
        common.exec(QStringLiteral("INSERT INTO als_db (Nom_alias) VALUES (?)"), {QStringLiteral("Second")});
        // The administrator's settings in both folders, another user's in the first.
        for (const QString &alias : {QStringLiteral("Test"), QStringLiteral("Second")}) {
            Database *db = folder->session().openDatabase(alias);
            // The administrator's row holds values other than the defaults, so a new user's row
            // shows which fields were copied (Row_Height) and which were not.
            db->exec(QStringLiteral("INSERT INTO SysDb (UserId, Backup_Path, Row_Height, Stock_Negatif, "
                                    "Last_BackUp) VALUES (?, ?, ?, ?, ?)"),
                     {1, QStringLiteral("/sauvegardes"), 22, true, QDate(2026, 12, 1)});
        }
        // User 77 has settings only in "Test"; the delete test checks that they survive another
        // user's removal.
        folder->session()
            .openDatabase(QStringLiteral("Test"))
            ->exec(QStringLiteral("INSERT INTO SysDb (UserId, Row_Height) VALUES (?, ?)"), {77, 18});
        accounts = std::make_unique<UserAccounts>(common, folder->session(), folder->root());
    }

    // Number 1 is the built-in administrator: find marks it builtinAdmin and it is named "admin".
    int adminId() { return 1; }

    // The confirmation equals the password, so a case can change just the one field it tests.
    UserEdit newUser(const QString &name, const QString &password, int level = 2)
    {
        UserEdit e;
        e.name = name;
        e.password = e.confirmation = password;
        e.level = level;
        return e;
    }

    // Saves as the administrator; EXPECT instead of ASSERT reports the refusal text and returns 0
    // as the number.
    int create(const QString &name, const QString &password, int level = 2)
    {
        int number = 0;
        const Refusal out = accounts->save(newUser(name, password, level), adminId(), &number);
        EXPECT_TRUE(out.ok()) << out.text().toStdString();
        return number;
    }

    // Reads the raw Pwd column, so tests can compare the stored hash before and after a call.
    QString storedPwd(int number)
    {
        return folder->common()
            .scalar(QStringLiteral("SELECT Pwd FROM users WHERE Number = ?"), {number})
            .toString();
    }

    // Counts settings rows for userId in the SysDb of the company behind alias.
    int settingsRows(const QString &alias, int userId)
    {
        return folder->session()
            .openDatabase(alias)
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM SysDb WHERE UserId = ?"), {userId})
            .toInt();
    }

    std::unique_ptr<UserAccounts> accounts;
};

TEST_F(UserAccountsTest, NewUserGetsHashedPasswordSettingsInEveryFolderAndOwnFolder)
{
    // A 100-character password is hashed, not stored as is; verifyPassword must still accept it.
    const QString longPassword(100, QLatin1Char('k'));
    const int id = create(QStringLiteral("caisse"), longPassword);
    // The new number must come after the administrator's 1.
    ASSERT_GT(id, 1);
    const QString pwd = storedPwd(id);
    EXPECT_NE(pwd, longPassword);
    EXPECT_TRUE(tdv::os::verifyPassword(longPassword, pwd));

    for (const QString &alias : {QStringLiteral("Test"), QStringLiteral("Second")}) {
        const auto rows = folder->session().openDatabase(alias)->rows(
            QStringLiteral("SELECT Row_Height, Backup_Path, Stock_Negatif, Last_BackUp FROM SysDb "
                           "WHERE UserId = ?"),
            {id});
        ASSERT_EQ(rows.size(), 1u) << alias.toStdString();
        // Row_Height 22 comes from the administrator who saves; backup path, negative stock and
        // last backup date are not copied.
        EXPECT_EQ(rows[0][0].toInt(), 22);            // copied from the acting user
        EXPECT_TRUE(rows[0][1].toString().isEmpty()); // what is one user's starts afresh
        EXPECT_FALSE(rows[0][2].toBool());
        EXPECT_NE(rows[0][3].toString(), QStringLiteral("2026-12-01"));
    }
    // A folder named after the user is created under Utilisateurs.
    EXPECT_TRUE(QFileInfo(folder->root() + QStringLiteral("/Utilisateurs/caisse")).isDir());

    // Another user may have the same password: passwords are never compared.
    EXPECT_GT(create(QStringLiteral("compta"), longPassword), id);
}

TEST_F(UserAccountsTest, RefusedNewUsersWriteNothing)
{
    // "Caisse" exists first, so "CAISSE" and "Admin" test case-insensitive duplicate names.
    create(QStringLiteral("Caisse"), QStringLiteral("secret1"));
    struct Case {
        UserEdit edit;
        const char *refusal;
    };
    UserEdit mismatch = newUser(QStringLiteral("vendeur"), QStringLiteral("abc123"));
    mismatch.confirmation = QStringLiteral("abc124");
    UserEdit noLevel = newUser(QStringLiteral("vendeur"), QStringLiteral("abc123"), 0);
    UserEdit level5 = newUser(QStringLiteral("vendeur"), QStringLiteral("abc123"), 5);
    level5.menus[2] = false; // achat
    const Case cases[] = {
        {newUser(QStringLiteral("CAISSE"), QStringLiteral("autre1")), "strmsgNameAlreadyExists"},
        {newUser(QStringLiteral("Admin"), QStringLiteral("autre1")), "strmsgNameAlreadyExists"},
        {newUser(QStringLiteral(""), QStringLiteral("autre1")), "strmsgEnterUsername"},
        {newUser(QStringLiteral("../base"), QStringLiteral("autre1")), "strmsgInvalidUsername"},
        {newUser(QStringLiteral("a/b"), QStringLiteral("autre1")), "strmsgInvalidUsername"},
        {newUser(QStringLiteral("a\\b"), QStringLiteral("autre1")), "strmsgInvalidUsername"},
        {newUser(QStringLiteral(".cache"), QStringLiteral("autre1")), "strmsgInvalidUsername"},
        {newUser(QStringLiteral("a\tb"), QStringLiteral("autre1")), "strmsgInvalidUsername"},
        {newUser(QStringLiteral("vendeur"), QString()), "strmsgEnterPassword"},
        {newUser(QStringLiteral("vendeur"), QStringLiteral("vendeur")), "strmsgPwdLoginNotSame"},
        {newUser(QStringLiteral("vendeur"), QString(kMaxPasswordLength + 1, QLatin1Char('x'))),
         "strmsgPasswordTooLong"},
        {mismatch, "strmsgConfirmPwd"},
        {noLevel, "strmsgGiveAccessRight"},
        {level5, "strmsgLevel5"},
    };
    // Neither the users row count nor the Utilisateurs listing may change; only the earlier
    // "Caisse" folder may be there.
    const int before = folder->common().scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt();
    for (const Case &c : cases) {
        const Refusal out = accounts->save(c.edit, adminId());
        EXPECT_TRUE(out.is(c.refusal)) << c.edit.name.toStdString() << ": " << out.key.toStdString();
        // Each refusal key must have a French text for its module.
        EXPECT_FALSE(refusalFrench(out.module, out.key).isEmpty());
    }
    EXPECT_EQ(folder->common().scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), before);
    EXPECT_EQ(QDir(folder->root() + QStringLiteral("/Utilisateurs"))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("Caisse")});

    // Level 5 without "Editions" and "Dossier" is accepted.
    UserEdit chef = newUser(QStringLiteral("chef"), QStringLiteral("chef01"), 5);
    chef.menus[0] = chef.menus[5] = false;
    // An empty key means the save succeeded.
    EXPECT_EQ(accounts->save(chef, adminId()).key, QString());
}

TEST_F(UserAccountsTest, AdministratorIsKeptAndOnlyItLocksAccounts)
{
    const int chef = create(QStringLiteral("chef"), QStringLiteral("chef01"), 5);
    const int caisse = create(QStringLiteral("caisse"), QStringLiteral("caisse1"), 2);

    UserRow admin;
    ASSERT_TRUE(accounts->find(adminId(), admin));
    ASSERT_TRUE(admin.builtinAdmin);
    auto editOf = [&](const UserRow &row) {
        UserEdit e;
        e.number = row.number;
        e.name = row.name;
        e.level = row.level;
        e.locked = row.locked;
        e.menus = row.menus;
        return e;
    };
    UserEdit rename = editOf(admin);
    rename.name = QStringLiteral("patron");
    UserEdit lock = editOf(admin);
    lock.locked = true;
    UserEdit demote = editOf(admin);
    demote.level = 3;
    UserEdit noMenu = editOf(admin);
    noMenu.menus[5] = false;
    // Even the administrator acting on itself cannot rename, lock, demote or remove a menu from
    // its own account.
    EXPECT_EQ(accounts->save(rename, adminId()).key, QStringLiteral("strmsgCannotEditOrDelete"));
    EXPECT_EQ(accounts->save(lock, adminId()).key, QStringLiteral("strmsgAdminCannotBeLocked"));
    EXPECT_EQ(accounts->save(demote, adminId()).key, QStringLiteral("strmsgAdminKeepsLevel5"));
    EXPECT_EQ(accounts->save(noMenu, adminId()).key, QStringLiteral("strmsgAdminKeepsLevel5"));
    EXPECT_EQ(accounts->remove(adminId(), adminId()).key, QStringLiteral("strmsgCannotEditOrDelete"));
    // remove takes the target first and the actor second; the administrator cannot be removed by
    // anyone.
    EXPECT_EQ(accounts->remove(adminId(), chef).key, QStringLiteral("strmsgCannotEditOrDelete"));

    UserRow row;
    ASSERT_TRUE(accounts->find(caisse, row));
    UserEdit lockCaisse = editOf(row);
    lockCaisse.locked = true;
    // A level-5 user may not lock accounts; a level-2 user is refused before that check with
    // Level5Required.
    EXPECT_EQ(accounts->save(lockCaisse, chef).key, QStringLiteral("strmsgOnlyAdminLocks"));
    EXPECT_EQ(accounts->save(lockCaisse, caisse).key, QStringLiteral("strmsgLevel5Required"));
    EXPECT_EQ(accounts->remove(chef, caisse).key, QStringLiteral("strmsgLevel5Required"));
    EXPECT_EQ(accounts->save(lockCaisse, adminId()).key, QString());
    ASSERT_TRUE(accounts->find(caisse, row));
    EXPECT_TRUE(row.locked);

    // Renaming another user to a taken name is refused; an empty password keeps the stored one.
    const QString before = storedPwd(caisse);
    UserEdit renameCaisse = editOf(row);
    // "CHEF" collides with "chef", so renaming is checked case-insensitively as well.
    renameCaisse.name = QStringLiteral("CHEF");
    EXPECT_EQ(accounts->save(renameCaisse, adminId()).key, QStringLiteral("strmsgNameAlreadyExists"));
    renameCaisse.name = QStringLiteral("caisse2");
    EXPECT_EQ(accounts->save(renameCaisse, adminId()).key, QString());
    EXPECT_EQ(storedPwd(caisse), before);

    // After all the refused edits the administrator is unchanged: named admin, unlocked, level 5.
    ASSERT_TRUE(accounts->find(adminId(), admin));
    EXPECT_EQ(admin.name, QStringLiteral("admin"));
    EXPECT_FALSE(admin.locked);
    EXPECT_EQ(admin.level, 5);
}

TEST_F(UserAccountsTest, PasswordChangeTakesTheNewAndFailureKeepsTheOld)
{
    const int id = create(QStringLiteral("caisse"), QStringLiteral("ancien1"));
    // Refusals come in order: empty old password, wrong old password, empty confirmation, then a
    // confirmation that differs.
    EXPECT_EQ(accounts->changePassword(id, QString(), QStringLiteral("n"), QStringLiteral("n")).key,
              QStringLiteral("strmsgEnterOldPwd"));
    EXPECT_EQ(
        accounts->changePassword(id, QStringLiteral("faux"), QStringLiteral("n"), QStringLiteral("n")).key,
        QStringLiteral("strmsgIncorrectOldPwd"));
    EXPECT_EQ(accounts->changePassword(id, QStringLiteral("ancien1"), QStringLiteral("n"), QString()).key,
              QStringLiteral("strmsgConfirmNewPwd"));
    EXPECT_EQ(
        accounts->changePassword(id, QStringLiteral("ancien1"), QStringLiteral("n"), QStringLiteral("m")).key,
        QStringLiteral("strmsgConfirmIncorrect"));

    // Another workstation holds the users table: the write fails and says so.
    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->basePath());
    other.open();
    other.lockTable(QStringLiteral("users"));
    const QString longNew(64, QLatin1Char('z'));
    EXPECT_EQ(accounts->changePassword(id, QStringLiteral("ancien1"), longNew, longNew).key,
              QStringLiteral("strmsgUserWriteFailed"));
    EXPECT_TRUE(tdv::os::verifyPassword(QStringLiteral("ancien1"), storedPwd(id)));
    // Unlocking before the retry lets the same change succeed with the 64-character password.
    other.unlockTable(QStringLiteral("users"));

    EXPECT_EQ(accounts->changePassword(id, QStringLiteral("ancien1"), longNew, longNew).key, QString());
    EXPECT_TRUE(storedPasswordMatches(longNew, storedPwd(id)));
    EXPECT_FALSE(storedPasswordMatches(QStringLiteral("ancien1"), storedPwd(id)));
}

TEST_F(UserAccountsTest, DeleteRemovesRowsEverywhereAndStopsWhenTheRowDeleteFails)
{
    const int id = create(QStringLiteral("caisse"), QStringLiteral("caisse1"));
    const QString userDir = folder->root() + QStringLiteral("/Utilisateurs/caisse");
    // A file makes the user folder non-empty, so removal must delete its contents too.
    QFile(userDir + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);

    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->basePath());
    other.open();
    other.lockTable(QStringLiteral("users"));
    // With users locked, removal stops at the row delete: the folder and both companies' settings
    // rows stay.
    EXPECT_EQ(accounts->remove(id, adminId()).key, QStringLiteral("strmsgUserWriteFailed"));
    EXPECT_TRUE(QFileInfo(userDir).isDir());
    EXPECT_EQ(settingsRows(QStringLiteral("Test"), id), 1);
    EXPECT_EQ(settingsRows(QStringLiteral("Second"), id), 1);
    other.unlockTable(QStringLiteral("users"));

    EXPECT_EQ(accounts->remove(id, adminId()).key, QString());
    EXPECT_FALSE(QFileInfo::exists(userDir));
    EXPECT_EQ(settingsRows(QStringLiteral("Test"), id), 0);
    EXPECT_EQ(settingsRows(QStringLiteral("Second"), id), 0);
    // Rows of user 77 and the administrator survive; only the removed user's rows go.
    EXPECT_EQ(settingsRows(QStringLiteral("Test"), 77), 1);
    EXPECT_EQ(settingsRows(QStringLiteral("Test"), 1), 1);
    UserRow gone;
    EXPECT_FALSE(accounts->find(id, gone));
}

TEST_F(UserAccountsTest, UserFolderThatIsALinkIsRemovedWithoutFollowingIt)
{
    const int id = create(QStringLiteral("caisse"), QStringLiteral("caisse1"));
    const QString userDir = folder->root() + QStringLiteral("/Utilisateurs/caisse");
    // The user's folder is replaced by a symbolic link to a folder outside it holding a file.
    ASSERT_TRUE(QDir(userDir).removeRecursively());
    const QString outside = folder->root() + QStringLiteral("/precieux");
    QDir().mkpath(outside);
    QFile(outside + QStringLiteral("/facture.pdf")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, userDir));

    // Removal deletes the link itself; the target's file must still exist.
    EXPECT_EQ(accounts->remove(id, adminId()).key, QString());
    EXPECT_FALSE(QFileInfo(userDir).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/facture.pdf")));
    // A name that leaves Utilisateurs yields an empty path.
    EXPECT_TRUE(accounts->userFolder(QStringLiteral("..")).isEmpty());
}

TEST_F(UserAccountsTest, ALoginMarksOnlyItsOwnAccountInOneUnitUnderTheUsersLock)
{
    const int caisse = create(QStringLiteral("caisse"), QStringLiteral("caisse1"), 2);
    const int other = create(QStringLiteral("Caisse2"), QStringLiteral("caisse2"), 3);
    const QString before = storedPwd(other);
    // The computer name is over 40 characters and is cut to the 30 the field holds.
    const std::optional<ConnectedUser> marked = markUserConnected(
        folder->common(), QStringLiteral("caisse"), QStringLiteral("POSTE-%1").arg(QString(40, 'X')),
        QStringLiteral("10:15:00"), tdv::os::hashPassword(QStringLiteral("caisse1")));
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->number, caisse);
    EXPECT_EQ(marked->level, 2);
    const auto rows = folder->common().rows(
        QStringLiteral("SELECT Connected, ComputerName, ConnectionTime FROM users WHERE Number = ?"),
        {caisse});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.front().value(0).toBool());
    EXPECT_EQ(rows.front().value(1).toString().size(), 30); // cut to its field
    EXPECT_EQ(rows.front().value(2).toString(), QStringLiteral("10:15:00"));
    // The login writes Connected, ComputerName and ConnectionTime, and caisse's stored hash still
    // verifies its password.
    EXPECT_TRUE(tdv::os::verifyPassword(QStringLiteral("caisse1"), storedPwd(caisse)));
    EXPECT_FALSE(folder->common()
                     .scalar(QStringLiteral("SELECT Connected FROM users WHERE Number = ?"), {other})
                     .toBool());
    // The other account stays disconnected and its hash stays the same.
    EXPECT_EQ(storedPwd(other), before);
    // The name is matched exactly; an account removed meanwhile gives nothing.
    EXPECT_FALSE(markUserConnected(folder->common(), QStringLiteral("CAISSE"), QStringLiteral("P"),
                                   QStringLiteral("10:16:00")));

    // Another workstation holds the users table: the busy box, the login
    // ends, nothing written.
    QList<tdv::ui::MessageRecord> boxes;
    // This fixture sets no interceptor, so one is set here to capture the busy box and cleared
    // below.
    tdv::ui::setMessageInterceptor([&](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return int(tdv::ui::mrOk);
    });
    // The holder opens through the session on alias quelsor and locks users, as another
    // workstation would.
    Database holder(&folder->session(), QStringLiteral("holder"));
    holder.setAliasName(QStringLiteral("quelsor"));
    holder.open();
    holder.lockTable(QStringLiteral("users"));
    // A locked users table makes the login show one box naming the Utilisateurs table and then
    // throw SilentAbort.
    EXPECT_THROW(markUserConnected(folder->common(), QStringLiteral("Caisse2"), QStringLiteral("P"),
                                   QStringLiteral("10:17:00")),
                 tdv::SilentAbort);
    // Unlocking and clearing the interceptor come before the ASSERT, which could return early and
    // leave the lock and a lambda holding the local list.
    holder.unlockTable(QStringLiteral("users"));
    tdv::ui::setMessageInterceptor({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("Table : (Utilisateurs)")));
    EXPECT_FALSE(folder->common()
                     .scalar(QStringLiteral("SELECT Connected FROM users WHERE Number = ?"), {other})
                     .toBool());
}

} // namespace
