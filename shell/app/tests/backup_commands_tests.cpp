// The automatic backup at the closing of a folder and its prompt.

#include "MainFormFixture.h"

#include "libs/backup/archive/BackupArchive.h"
#include "libs/backup/ops/CompanyBackup.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Test fixture whose archives are written to a temporary folder, so each test starts with no
// `.bkp` file and leaves none behind.
class AutomaticBackup : public MainFormTest {
protected:
    // Backup destination. `QTemporaryDir` removes the folder and every archive in it when the
    // fixture is destroyed.
    QTemporaryDir target;

    // Opens "Test" with the automatic backup on.
    void openWithBackupOn(bool everyTime)
    {
        // The backup settings are assigned after the folder has opened, so they are the values in
        // force when the next `closeFolder` runs.
        AliasName = QStringLiteral("Test");
        ASSERT_TRUE(form->OpenChosenDossier());
        NbDayForBackup = 1;
        BackupPath = target.path();
        EveryTimeBackup = everyTime;
    }
    // Lists the archives in the Quelsor/Sauvegarde subfolder of the target, sorted by name, so a
    // comparison with a list of expected names does not depend on directory order.
    QStringList archives() const
    {
        return QDir(target.path() + QStringLiteral("/Quelsor/Sauvegarde"))
            .entryList({QStringLiteral("*.bkp")}, QDir::Files, QDir::Name);
    }
    // Closes the folder, then logs admin back in so that a later `openWithBackupOn` can open
    // "Test" again.
    void closeFolder()
    {
        form->ResetShellToClosed();
        form->CloseDossier(false);
        logInDirectly(QStringLiteral("admin"));
    }
};

TEST_F(AutomaticBackup, ClosingWritesOneArchiveADayUnlessEveryClose)
{
    // Today's date is read once, before any close, so every expected archive name is built from
    // the same date.
    const QDate today = QDate::currentDate();
    openWithBackupOn(false);
    closeFolder();
    // The first close writes exactly one archive, with sequence number 1.
    ASSERT_EQ(archives(), QStringList{tdv::backup::backupArchiveName("Test", today, 1)});
    const QString archive = target.path() + QStringLiteral("/Quelsor/Sauvegarde/") + archives().front();
    // The archive must be readable: `verifyArchive` on it has to return at least three items.
    EXPECT_GE(tdv::backup::verifyArchive(archive).size(), 3);
    // `LastBackupDate` is set to today, which is what makes the second close below write nothing.
    EXPECT_EQ(LastBackupDate, today);

    // Already backed up today: the next close writes nothing...
    openWithBackupOn(false);
    closeFolder();
    EXPECT_EQ(archives().size(), 1);
    // ...unless every close backs up.
    openWithBackupOn(true);
    closeFolder();
    EXPECT_EQ(archives(), (QStringList{tdv::backup::backupArchiveName("Test", today, 1),
                                       tdv::backup::backupArchiveName("Test", today, 2)}));
    // `mydb` is opened again because the queries below read the company database after the folder
    // was closed.
    module->mydb.open();
    // `NUM_BACKUP` has reached 2, the same sequence number as the second archive's name.
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT NUM_BACKUP FROM Parametre")).toInt(), 2);
    // The current user's `SysDb` row records "Test" as the folder that was backed up.
    EXPECT_EQ(company()
                  .scalar(QStringLiteral("SELECT FIle_BackEdUp FROM SysDb WHERE UserId = ?"), {UserId})
                  .toString(),
              QStringLiteral("Test"));
    // Across all three closes, no message box had the error icon. The streamed text names the box
    // that did.
    for (const auto &box : boxes)
        EXPECT_NE(box.icon, tdv::ui::Icon::Error) << box.text.toStdString();
}

// With the backup library loaded, its waiting window decides whether a close writes an archive.
TEST_F(AutomaticBackup, ThePromptOfTheBackupLibraryDecides)
{
    // The library finds the program folder and its engine configuration
    // from the environment of the process, as an installed library does.
    qputenv("TRADIVO_HOME", QFile::encodeName(folder->root()));
    qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(folder->engineConfigPath()));
    // Its destructor clears both variables when the test's scope ends, including on an early
    // return from a failed `ASSERT`.
    struct Unset {
        ~Unset()
        {
            qunsetenv("TRADIVO_HOME");
            qunsetenv("TRADIVO_ENGINE_CONFIG");
        }
    } unset;
    // `ForgetLibraryEntries` is called after the folder changes, so the entry check below runs
    // against the library in that folder.
    SetLibraryFolder(QStringLiteral(TRADIVO_BACKUP_LIBRARY_DIR));
    CommandDispatch::ForgetLibraryEntries();
    // `ASSERT` stops the test here if the entry is absent, instead of failing later with a prompt
    // that never appears.
    ASSERT_TRUE(LibraryHasEntry(TradivoLibrary::Sauvegra, "ShowFormAutomaticBackUp"));

    // Builds a script step: it accepts only the `TfmWaitBackUp` window, returning false for any
    // other window or a missing button, and clicks the named button.
    auto press = [](const char *button) {
        return [button](QWidget *w) {
            if (w->objectName() != QLatin1String("TfmWaitBackUp"))
                return false;
            auto *b = w->findChild<QPushButton *>(QString::fromLatin1(button));
            if (!b)
                return false;
            b->click();
            return true;
        };
    };
    // `everyTime` is true, so a backup is due at each close even after today's archive. Only the
    // button pressed decides.
    openWithBackupOn(true);
    {
        ModalScript script;
        script.then(press("cmdNoBackUp"));
        closeFolder();
        // `done()` shows that the prompt really appeared and its step ran.
        EXPECT_TRUE(script.done());
    }
    // Refusing in the prompt writes no archive at all.
    EXPECT_TRUE(archives().isEmpty());

    openWithBackupOn(true);
    {
        ModalScript script;
        script.then(press("cmdBackup"));
        closeFolder();
        EXPECT_TRUE(script.done());
    }
    // Accepting writes exactly one archive.
    EXPECT_EQ(archives().size(), 1);
}

// The `mnSave` command runs the library's backup dialog into the chosen folder, then its
// confirmation box, then the open command that follows.
TEST_F(AutomaticBackup, TheBackupCommandRunsTheLibrarysDialog)
{
    qputenv("TRADIVO_HOME", QFile::encodeName(folder->root()));
    qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(folder->engineConfigPath()));
    struct Unset {
        ~Unset()
        {
            qunsetenv("TRADIVO_HOME");
            qunsetenv("TRADIVO_ENGINE_CONFIG");
        }
    } unset;
    SetLibraryFolder(QStringLiteral(TRADIVO_BACKUP_LIBRARY_DIR));
    CommandDispatch::ForgetLibraryEntries();
    // Both backup commands must be wired once the library folder is set. Otherwise `Run` below
    // would do nothing.
    ASSERT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnSave")));
    ASSERT_TRUE(CommandDispatch::IsWired(QStringLiteral("mnRestaurer")));

    // The archive goes to the folder typed into the dialog, not to `BackupPath`.
    const QString chosen = target.path();
    bool boxSeen = false;
    ModalScript script;
    script.login(QStringLiteral("admin"), QStringLiteral("admin1"))
        .folder(QStringLiteral("Test"))
        .then([chosen](QWidget *w) {
            if (w->objectName() != QLatin1String("TfmBackup"))
                return false;
            w->findChild<QLineEdit *>(QStringLiteral("edDirectory"))->setText(chosen);
            // The click is queued, so this step returns before the dialog processes it and the box
            // that follows is taken by the next step.
            QMetaObject::invokeMethod(w->findChild<QPushButton *>(QStringLiteral("cmdOk")), "click",
                                      Qt::QueuedConnection);
            return true;
        })
        .then([&boxSeen](QWidget *w) {
            // The library's own box: "backup made".
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                return false;
            // Any icon other than critical counts as the success box.
            boxSeen = box->icon() != QMessageBox::Critical;
            w->close();
            return true;
        })
        .login(QString(), QString()); // the open command that follows: cancelled
    CommandDispatch::Run(*form, QStringLiteral("mnSave"));
    // Waits for the event loop until every step has run, since the queued click finishes after
    // `Run` may have returned.
    waitUntil([&] { return script.done(); });
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(boxSeen);
    // Any box recorded outside the script is a failure, and its text is reported.
    for (const auto &box : boxes)
        ADD_FAILURE() << box.text.toStdString();
    EXPECT_EQ(script.unexpected(), 0);
    // Exactly one archive named for "Test", today and sequence 1 is in the chosen folder.
    const QStringList made = QDir(chosen).entryList({QStringLiteral("Test.*.bkp")}, QDir::Files);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.front(), tdv::backup::backupArchiveName("Test", QDate::currentDate(), 1));
}

} // namespace
