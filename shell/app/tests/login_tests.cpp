// The login dialog: attempts, refusals that do not count, the row written at
// a success, and the stored password forms.
#include "datalayer/tests/datamodule_fixture.h"
#include "shell/app/TfmPassWord.h"
#include "shell/tests/DialogTestSupport.h"

#include "platform/db/dataset/Table.h"
#include "platform/os/PasswordHash.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dialogtest;

namespace {

class LoginTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        resetIdentity();
        dialog = std::make_unique<TfmPassWord>();
        fmPassWord = dialog.get();
    }
    void TearDown() override
    {
        dialog.reset();
        resetIdentity();
        DataModuleTest::TearDown();
    }
    static void resetIdentity()
    {
        UserName.clear();
        UserId = 0;
        UserLevel = 0;
        DossierOpen = false;
    }
    void addUser(const QString &name, const QString &storedPwd, int level, bool locked = false)
    {
        const int number = common().scalar(QStringLiteral("SELECT MAX(Number) FROM users")).toInt() + 1;
        common().exec(
            QStringLiteral("INSERT INTO users (Number, UserName, Pwd, Level, Connected, account_locked) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {number, name, storedPwd, level, false, locked});
    }
    QVariantList userRow(const QString &name)
    {
        const auto rows = common().rows(QStringLiteral("SELECT Connected, ComputerName, ConnectionTime, Pwd "
                                                       "FROM users WHERE UserName = ?"),
                                        {name});
        return rows.empty() ? QVariantList() : rows.front();
    }
    // Chooses `user` and types `password` as the user does, then presses OK.
    void attempt(const QString &user, const QString &password)
    {
        dialog->cboUserName->setCurrentText(user);
        dialog->edPassWord->clear();
        QTest::keyClicks(dialog->edPassWord, password);
        click(dialog->cmdOk);
    }
    // Shows the dialog and makes the attempts while it stays open.
    int login(const QString &user, const QStringList &passwords)
    {
        return runModal(*dialog, [&] {
            for (const QString &p : passwords)
                if (dialog->isVisible())
                    attempt(user, p);
        });
    }

    std::unique_ptr<TfmPassWord> dialog;
};

TEST_F(LoginTest, ThreeWrongPasswordsCloseWithNoAfterOneMessage)
{
    EXPECT_EQ(login(QStringLiteral("admin"), {"bad1", "bad2", "bad3"}), tdv::ui::mrNo);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Accès refusé"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Accés interdit.Votre compte est erroné ! "));
    EXPECT_TRUE(UserName.isEmpty());
    EXPECT_EQ(UserLevel, 0);
    EXPECT_FALSE(userRow(QStringLiteral("admin")).at(0).toBool());
}

TEST_F(LoginTest, TwoWrongPasswordsAndARightOneLogIn)
{
    EXPECT_EQ(login(QStringLiteral("admin"), {"bad1", "bad2", "admin1"}), tdv::ui::mrOk);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(UserName, QStringLiteral("admin"));
    EXPECT_EQ(UserId, 1);
    EXPECT_EQ(UserLevel, 5);
    const QVariantList row = userRow(QStringLiteral("admin"));
    EXPECT_TRUE(row.at(0).toBool());
    QString station;
    GetLocalComputerName(station);
    EXPECT_EQ(row.at(1).toString(), station);
    EXPECT_FALSE(row.at(2).toString().isEmpty());
}

TEST_F(LoginTest, AnUnknownNameIsAFailedAttempt)
{
    EXPECT_EQ(login(QStringLiteral("nobody"), {"admin1", "admin1", "admin1"}), tdv::ui::mrNo);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(UserName.isEmpty());
}

TEST_F(LoginTest, LockedAccountIsRefusedWithoutCountingTheAttempt)
{
    addUser(QStringLiteral("bloque"), tdv::os::hashPassword(QStringLiteral("pass1")), 3, true);
    const int result = runModal(*dialog, [&] {
        for (int i = 0; i < 4; ++i)
            attempt(QStringLiteral("bloque"), QStringLiteral("pass1"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->attempt(), 1);
        EXPECT_EQ(dialog->edPassWord->text(), QStringLiteral("pass1")); // kept for another try
        // Two failures and a success still fit in the three attempts.
        attempt(QStringLiteral("admin"), QStringLiteral("x"));
        attempt(QStringLiteral("admin"), QStringLiteral("y"));
        attempt(QStringLiteral("admin"), QStringLiteral("admin1"));
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Le compte de l'utilisateur est désactiver ! : bloque"));
    EXPECT_EQ(UserName, QStringLiteral("admin"));
    EXPECT_FALSE(userRow(QStringLiteral("bloque")).at(0).toBool());
}

TEST_F(LoginTest, PasswordsVerifyAsTyped)
{
    addUser(QStringLiteral("marie"), tdv::os::hashPassword(QStringLiteral("AbC12x")), 2);
    // Folded forms of a mixed-case password are other passwords.
    EXPECT_EQ(login(QStringLiteral("marie"), {"abc12x", "ABC12X", "AbC12x"}), tdv::ui::mrOk);
    EXPECT_EQ(dialog->attempt(), 3);
    EXPECT_EQ(UserName, QStringLiteral("marie"));
    EXPECT_EQ(UserLevel, 2);
}

TEST_F(LoginTest, OlderCipherRowsLogInTheOldWayAndAreRewrittenHashed)
{
    struct Case {
        const char *stored; // the password the older form was made of
        const char *typed;
    };
    const Case cases[] = {{"secret", "SECRET"}, {"SECRET", "secret"}, {"Mixed1", "Mixed1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        common().exec(QStringLiteral("DELETE FROM users WHERE UserName = ?"), {QStringLiteral("ancien")});
        QString cipher;
        module->EncryptPassword(QString::fromLatin1(c.stored), cipher);
        addUser(QStringLiteral("ancien"), cipher, 4);
        resetIdentity();

        EXPECT_EQ(login(QStringLiteral("ancien"), {QString::fromLatin1(c.typed)}), tdv::ui::mrOk);
        EXPECT_EQ(UserName, QStringLiteral("ancien"));
        const QString stored = userRow(QStringLiteral("ancien")).at(3).toString();
        EXPECT_TRUE(tdv::os::isHashedForm(stored));
        // The password itself is unchanged by the new form.
        EXPECT_TRUE(tdv::os::verifyPassword(QString::fromLatin1(c.stored), stored));
    }
}

TEST_F(LoginTest, OkFollowsThePasswordBoxOfSixCharactersAtMost)
{
    runModal(*dialog, [&] {
        EXPECT_FALSE(dialog->cmdOk->isEnabled());
        QTest::keyClicks(dialog->edPassWord, QStringLiteral("a"));
        EXPECT_TRUE(dialog->cmdOk->isEnabled());
        QTest::keyClick(dialog->edPassWord, Qt::Key_Backspace);
        EXPECT_FALSE(dialog->cmdOk->isEnabled());
        QTest::keyClicks(dialog->edPassWord, QStringLiteral("1234567"));
        EXPECT_EQ(dialog->edPassWord->text(), QStringLiteral("123456"));
        EXPECT_EQ(dialog->edPassWord->echoMode(), QLineEdit::Password);
        // Enter acts as OK.
        dialog->cboUserName->setCurrentText(QStringLiteral("admin"));
        dialog->edPassWord->setText(QStringLiteral("admin1"));
        QTest::keyClick(dialog->edPassWord, Qt::Key_Return);
    });
    EXPECT_EQ(UserName, QStringLiteral("admin"));
}

TEST_F(LoginTest, ABusyUsersTableLeavesTheLoggedInUserUnchanged)
{
    UserName = QStringLiteral("ancien");
    UserId = 9;
    UserLevel = 2;
    tdv::db::Database &otherStation = folder->common();
    otherStation.lockTable(QStringLiteral("users"));
    const int result = runModal(*dialog, [&] {
        attempt(QStringLiteral("admin"), QStringLiteral("admin1"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(UserName, QStringLiteral("ancien"));
        EXPECT_EQ(UserId, 9);
        EXPECT_EQ(UserLevel, 2);
        EXPECT_EQ(dialog->attempt(), 1);
        otherStation.unlockTable(QStringLiteral("users"));
        attempt(QStringLiteral("admin"), QStringLiteral("admin1"));
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Table occupée"))) << boxes[0].text.toStdString();
    EXPECT_EQ(UserName, QStringLiteral("admin"));
    EXPECT_EQ(UserLevel, 5);
}

TEST_F(LoginTest, AConnectedUserIsRefusedOnlyOutsideAnOpenFolderOfASharedInstallation)
{
    common().exec(QStringLiteral("UPDATE users SET Connected = ? WHERE UserName = ?"),
                  {true, QStringLiteral("admin")});
    struct Case {
        const char *install;
        bool folderOpen;
        bool refused;
    };
    const Case cases[] = {{"C", false, true}, {"S", false, true}, {"C", true, false}, {"M", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.install) + (c.folderOpen ? " open" : " closed"));
        InstallType = QString::fromLatin1(c.install);
        DossierOpen = c.folderOpen;
        UserName.clear();
        boxes.clear();
        const int result = login(QStringLiteral("admin"), {"admin1"});
        EXPECT_EQ(result, c.refused ? StillOpen : int(tdv::ui::mrOk));
        EXPECT_EQ(UserName.isEmpty(), c.refused);
        if (c.refused) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("Accès refusé"));
            EXPECT_EQ(boxes[0].text, QStringLiteral("Utilisateur déjà connecté  : admin"));
        }
    }
}

TEST_F(LoginTest, AskPasswordShowsTheCallersCaptionAndAnswersOkOnly)
{
    QString shownCaption;
    QTimer::singleShot(0, dialog.get(), [&] {
        shownCaption = dialog->windowTitle();
        dialog->cboUserName->setCurrentText(QStringLiteral("admin"));
        dialog->edPassWord->setText(QStringLiteral("admin1"));
        click(dialog->cmdOk);
    });
    EXPECT_TRUE(AskPassword(QStringLiteral("Ouverture dossiers")));
    EXPECT_EQ(shownCaption, QStringLiteral("Ouverture dossiers"));

    QTimer::singleShot(0, dialog.get(), [&] { click(dialog->cmdCancel); });
    EXPECT_FALSE(AskPassword(QStringLiteral("Paramètres")));
    EXPECT_EQ(UserName, QStringLiteral("admin")); // a refusal changes no identity

    fmPassWord = nullptr;
    EXPECT_FALSE(AskPassword(QStringLiteral("x")));
}

} // namespace
