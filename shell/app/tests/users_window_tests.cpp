// The account windows: a user made in the users window logs in with his
// password and level, a refused save keeps the window editing, and the
// password change takes the new password and refuses the old one.

#include "MainFormFixture.h"

#include "datalayer/folders/UserAccounts.h"
#include "platform/os/PasswordHash.h"
#include "platform/os/SilentAbort.h"
#include "shell/app/CommandDispatch.h"
#include "shell/app/TfmUsers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

class UsersWindow : public MainFormTest {
protected:
    // Runs a menu command by its item name on the main form, as choosing it in the menu would.
    void run(const char *item) { CommandDispatch::Run(*form, QString::fromLatin1(item)); }
    QString storedPwd(const QString &user)
    {
        // Reads the stored password column for one user; a missing user gives an empty string.
        return common().scalar(QStringLiteral("SELECT Pwd FROM users WHERE UserName = ?"), {user}).toString();
    }
};

TEST_F(UsersWindow, NewLevelTwoUserLogsInAndRunsOnlyLevelTwoCommands)
{
    // The flags are set inside the scripted window and checked only after the script's scope has
    // closed.
    bool saved = false, refusedKeptEditing = false;
    {
        ModalScript script;
        script.login(QStringLiteral("admin"), QString::fromLatin1(tdv::test::ProgramFolder::AdminPassword))
            .then([&](QWidget *w) {
                auto *users = qobject_cast<TfmUsers *>(w);
                if (!users)
                    return false;
                users->tblInsertClick();
                users->edUserName->setText(QStringLiteral("caisse"));
                users->edPassWord->setText(QStringLiteral("caisse1"));
                users->edConfirm->setText(QStringLiteral("autre"));
                // The second level radio is chosen; the row read back below must then hold Level
                // 2.
                users->rbLevel[1]->setChecked(true);
                // A wrong confirmation: refused, still editing.
                refusedKeptEditing =
                    !users->tblSaveClick() && users->mode() == tdv::ui::kit::CardMode::Creation;
                users->edConfirm->setText(QStringLiteral("caisse1"));
                // Only the "etats" menu group is ticked, so the saved row must have etats set and
                // vente cleared.
                for (size_t i = 0; i < users->chkMenus.size(); ++i)
                    users->chkMenus[i]->setChecked(tdv::data::kMenuGroups[i] == QLatin1String("etats"));
                saved = users->tblSaveClick();
                users->close();
                return true;
            });
        run("mnUser");
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.unexpected(), 0);
    }
    EXPECT_TRUE(refusedKeptEditing);
    // The stored rows are only meaningful once the second save succeeded.
    ASSERT_TRUE(saved);
    const auto rows =
        common().rows(QStringLiteral("SELECT Level, etats, vente FROM users WHERE UserName = ?"),
                      {QStringLiteral("caisse")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), 2);
    EXPECT_TRUE(rows[0][1].toBool());
    EXPECT_FALSE(rows[0][2].toBool());
    // The stored value is checked through verifyPassword, not compared as plain text.
    EXPECT_TRUE(tdv::os::verifyPassword(QStringLiteral("caisse1"), storedPwd(QStringLiteral("caisse"))));

    // Logged in again as the new user: level 2, and a level-5 command is refused.
    boxes.clear();
    {
        ModalScript script;
        script.login(QStringLiteral("caisse"), QStringLiteral("caisse1"));
        // The refused command ends by throwing SilentAbort after its message box.
        EXPECT_THROW(run("mnUser"), tdv::SilentAbort);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.unexpected(), 0);
    }
    EXPECT_EQ(UserName, QStringLiteral("caisse"));
    EXPECT_EQ(UserLevel, 2);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.back().text.contains(QStringLiteral("Accès refusé")));
}

TEST_F(UsersWindow, PasswordChangeTakesTheNewPasswordOnly)
{
    addUser(QStringLiteral("marie"), 3, {}, QStringLiteral("ancien"));
    // The user gets Number 7 before logging in, directly in the users table.
    common().exec(QStringLiteral("UPDATE users SET Number = ? WHERE UserName = ?"),
                  {7, QStringLiteral("marie")});
    logInDirectly(QStringLiteral("marie"));
    bool changed = false, wrongOldRefused = false;
    ModalScript script;
    script.then([&](QWidget *w) {
        auto *dialog = qobject_cast<TfmChangePassWord *>(w);
        if (!dialog)
            return false;
        dialog->edOld->setText(QStringLiteral("faux"));
        dialog->edNew->setText(QStringLiteral("nouveau"));
        dialog->edConfirm->setText(QStringLiteral("nouveau"));
        // A wrong old password must make OK fail and leave the dialog open.
        wrongOldRefused = !dialog->cmdOkClick() && dialog->isVisible();
        dialog->edOld->setText(QStringLiteral("ancien"));
        changed = dialog->cmdOkClick();
        dialog->close();
        return true;
    });
    run("changePassword");
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(wrongOldRefused);
    // On failure, the last message box text is printed to show why the change was refused.
    ASSERT_TRUE(changed) << (boxes.isEmpty() ? std::string() : boxes.back().text.toStdString());
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.back().text, QStringLiteral("Changement mot de passe effectué !"));
    const QString stored = storedPwd(QStringLiteral("marie"));
    // After the change, only the new password matches the stored value and the old one no longer
    // does.
    EXPECT_TRUE(tdv::data::storedPasswordMatches(QStringLiteral("nouveau"), stored));
    EXPECT_FALSE(tdv::data::storedPasswordMatches(QStringLiteral("ancien"), stored));
}

} // namespace
