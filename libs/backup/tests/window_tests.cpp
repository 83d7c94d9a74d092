// The backup library's windows: the automatic-backup prompt's count-down
// and the backup dialog driving a backup and a restore.
#include "libs/backup/ops/CompanyBackup.h"
#include "libs/backup/ui/TfmBackup.h"
#include "libs/backup/ui/TfmWaitBackUp.h"
#include "libs/common/TDM1.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(AutomaticBackupPrompt, CountsNineteenToZeroThenBacksUp)
{
    TfmWaitBackUp prompt(nullptr, QDate(2026, 12, 1), QStringLiteral("/sauvegardes"));
    prompt.Timer1->stop(); // the test gives the seconds
    EXPECT_EQ(prompt.Timer1->interval(), 1000);
    EXPECT_EQ(prompt.Label5->text(), QStringLiteral("/sauvegardes"));
    EXPECT_TRUE(prompt.Label4->text().contains(QStringLiteral("2026")));
    // Twenty ticks: after tick n the label ends with 20 - n padded to two digits, so tick 1 gives
    // ...19 and tick 20 gives ...00, and the prompt must still be open each time.
    for (int second = 1; second <= 20; ++second) {
        prompt.Timer1Timer();
        const QString expected = QStringLiteral(" ...%1 Secondes").arg(20 - second, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(prompt.lblTexte1->text().endsWith(expected)) << prompt.lblTexte1->text().toStdString();
        EXPECT_EQ(prompt.modalResult(), tdv::ui::mrNone) << second;
    }
    prompt.reject(); // Escape does not end the prompt
    EXPECT_EQ(prompt.modalResult(), tdv::ui::mrNone);
    prompt.Timer1Timer(); // the 21st second
    EXPECT_EQ(prompt.modalResult(), tdv::ui::mrOk);
    // Running out the count-down counts as choosing the backup, and the timer is stopped.
    EXPECT_FALSE(prompt.SkipBackup());
    EXPECT_FALSE(prompt.Timer1->isActive());
}

TEST(AutomaticBackupPrompt, ContinueWithoutBackupAtAnyTime)
{
    // Skipping is checked before any tick and part way through the count-down, at seven seconds.
    for (int seconds : {0, 7}) {
        TfmWaitBackUp prompt(nullptr, QDate(), QString());
        for (int i = 0; i < seconds; ++i)
            prompt.Timer1Timer();
        prompt.cmdNoBackUp->click();
        EXPECT_TRUE(prompt.SkipBackup());
        EXPECT_FALSE(prompt.Timer1->isActive());
    }
    // The backup button ends the prompt at once with OK, without waiting for the count-down.
    TfmWaitBackUp prompt(nullptr, QDate(), QString());
    prompt.cmdBackup->click();
    EXPECT_FALSE(prompt.SkipBackup());
    EXPECT_EQ(prompt.modalResult(), tdv::ui::mrOk);
}

class BackupWindow : public tdv::test::ProgramFolderTest {
protected:
    // Texts of every message box raised during a test, in the order shown.
    QStringList boxes;
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        // Seeds one SysDb row and one Parametre row; its Denomination "A" is the value the restore
        // must bring back.
        folder->company().exec("INSERT INTO SysDb (UserId) VALUES (?)", {1});
        folder->company().exec("INSERT INTO Parametre (Denomination) VALUES (?)", {"A"});
        // Every box is answered Yes without being shown, so both restore confirmations go through.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &box) {
            boxes << box.text;
            return int(tdv::ui::mrYes);
        });
    }
    void TearDown() override
    {
        // Removes this fixture's interceptor so that it does not outlive the test.
        tdv::ui::setMessageInterceptor({});
        ProgramFolderTest::TearDown();
    }
};

TEST_F(BackupWindow, BackupThenRestoreThroughTheDialog)
{
    QTemporaryDir target;
    QString archive;
    {
        // Each dialog gets its own TDM1 opened on company Test, and the block scope destroys both
        // before the next step.
        TDM1 dm;
        dm.OpenCompany(QStringLiteral("Test"));
        TfmBackup window(nullptr, TfmBackup::Mode::Backup, dm, 1, QStringLiteral("admin"), QString());
        // A folder that does not exist must give exactly one error box and no backup.
        window.edDirectory->setText(target.path() + QStringLiteral("/missing"));
        window.cmdOkClick();
        EXPECT_FALSE(window.BackupMade());
        EXPECT_EQ(boxes.size(), 1);
        window.edDirectory->setText(target.path());
        window.cmdOkClick();
        EXPECT_TRUE(window.BackupMade()) << boxes.join(u'|').toStdString();
        EXPECT_EQ(window.modalResult(), tdv::ui::mrOk);
        // Exactly one .bkp archive must appear in the chosen folder.
        const QStringList made = QDir(target.path()).entryList({QStringLiteral("*.bkp")});
        ASSERT_EQ(made.size(), 1);
        archive = target.path() + QLatin1Char('/') + made.front();
    }
    // Changes the data after the backup so that the restore has something to undo.
    folder->company().exec("UPDATE Parametre SET Denomination = ?", {"changed after the backup"});
    {
        TDM1 dm;
        dm.OpenCompany(QStringLiteral("Test"));
        TfmBackup window(nullptr, TfmBackup::Mode::Restore, dm, 1, QStringLiteral("admin"), archive);
        // In restore mode the path field shows the archive passed to the constructor.
        EXPECT_EQ(window.edDirectory->text(), archive);
        window.cmdOkClick();
        EXPECT_TRUE(window.RestoreMade()) << boxes.join(u'|').toStdString();
    }
    // Reopening the connection makes the check read the restored database, which must hold the
    // backed-up value A again.
    folder->company().close();
    folder->company().open();
    EXPECT_EQ(folder->company().scalar("SELECT Denomination FROM Parametre").toString(), QStringLiteral("A"));
}

} // namespace
