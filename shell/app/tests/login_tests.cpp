// The login dialog: attempts, refusals that do not count, the row written at
// a success, and the stored password forms.
#include "datalayer/tests/datamodule_fixture.h"
#include "shell/app/TfmPassWord.h"
#include "shell/tests/DialogTestSupport.h"

#include "datalayer/folders/UserAccounts.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/PasswordHash.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace dialogtest;

namespace {

class LoginTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        // The identity values live outside the fixture and outlast each test, so they are cleared
        // both before the dialog is built and after it is gone.
        resetIdentity();
        // fmPassWord is pointed at the dialog under test; AskPassword answers false once it is
        // null, as the last test shows.
        dialog = std::make_unique<TfmPassWord>();
        fmPassWord = dialog.get();
    }
    void TearDown() override
    {
        // The dialog goes before the base teardown, while the fixture's data is still in place.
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
    // Adds a row as the next Number; with MAX(Number) at 3 the new row gets 4, and on an empty
    // table the NULL maximum reads as 0, giving 1. The account starts unconnected, and storedPwd
    // is written as given, so callers pass a hashed form or an older cipher.
    void addUser(const QString &name, const QString &storedPwd, int level, bool locked = false)
    {
        const int number = common().scalar(QStringLiteral("SELECT MAX(Number) FROM users")).toInt() + 1;
        common().exec(
            QStringLiteral("INSERT INTO users (Number, UserName, Pwd, Level, Connected, account_locked) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {number, name, storedPwd, level, false, locked});
    }
    // Returns Connected, ComputerName, ConnectionTime and Pwd in that order (tests read them by
    // index 0 to 3), or an empty list when no row has that name.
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
        // keyClicks appends to what is there, so the box is emptied first or a kept password would
        // join the new one.
        dialog->edPassWord->clear();
        // Real key events rather than setText, so the dialog reacts to each key as it does for a
        // user, which is what turns OK on.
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

    // Owns the dialog; fmPassWord only points at it and is repointed whenever a new one is made.
    std::unique_ptr<TfmPassWord> dialog;
};

TEST_F(LoginTest, ThreeWrongPasswordsCloseWithNoAfterOneMessage)
{
    // The third failure ends the showing with mrNo.
    EXPECT_EQ(login(QStringLiteral("admin"), {"bad1", "bad2", "bad3"}), tdv::ui::mrNo);
    // Only one box appears, at the close: the earlier failures are told in lblEchec, not in boxes.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Accès refusé"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Accès interdit. Votre compte est erroné ! "));
    EXPECT_TRUE(UserName.isEmpty());
    EXPECT_EQ(UserLevel, 0);
    // Connected stays false, so a refused login marks nobody as present.
    EXPECT_FALSE(userRow(QStringLiteral("admin")).at(0).toBool());
}

TEST_F(LoginTest, EachWrongAttemptSaysSoAndCountsDownAndIsLogged)
{
    QStringList headings, failures;
    const int result = runModal(*dialog, [&] {
        // Recorded before any attempt, so the first heading is the full count of three.
        headings << dialog->lblTitre->text();
        EXPECT_TRUE(dialog->lblEchec->isHidden());
        for (const char *wrong : {"bad1", "bad2"}) {
            attempt(QStringLiteral("admin"), QString::fromLatin1(wrong));
            headings << dialog->lblTitre->text();
            // An empty string stands for a hidden label, so the list still has one entry per
            // attempt.
            failures << (dialog->lblEchec->isVisible() ? dialog->lblEchec->text() : QString());
        }
        // Closed by hand after two failures, so no third failure ends the showing.
        dialog->done(tdv::ui::mrNo);
    });
    EXPECT_EQ(result, tdv::ui::mrNo);
    // The heading counts down 03, 02, 01 and the label names the tries left, with its last form at
    // one try.
    EXPECT_EQ(headings, (QStringList{"Identifiez-vous  (03 essais)", "Identifiez-vous  (02 essais)",
                                     "Identifiez-vous  (01 essais)"}));
    EXPECT_EQ(failures, (QStringList{"Utilisateur ou mot de passe incorrect. Encore 2 essais.",
                                     "Utilisateur ou mot de passe incorrect. Dernier essai."}));
    // The next showing starts again at three.
    runModal(*dialog, [&] {
        // A new showing counts from three again, whatever the last showing used.
        headings << dialog->lblTitre->text();
        dialog->done(tdv::ui::mrNo);
    });
    EXPECT_EQ(headings.last(), QStringLiteral("Identifiez-vous  (03 essais)"));

    // Each failure is in the error log with the name, never the password.
    QFile log(AppDir + QStringLiteral("ErrorLog.txt"));
    // The log is read from AppDir.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Exactly two matches, one per wrong password of this test.
    EXPECT_EQ(text.count(QStringLiteral("Message : Échec d'identification : admin")), 2)
        << text.toStdString();
    // Checked with the first password typed: the log holds the name only.
    EXPECT_FALSE(text.contains(QStringLiteral("bad1")));
}

TEST_F(LoginTest, AfterThreeFailuresEveryAttemptWaitsLongerUntilALogin)
{
    // A short base keeps the test fast while the doubling is still measurable.
    dialog->setBaseFailureDelayMs(40);
    EXPECT_EQ(login(QStringLiteral("admin"), {"bad1", "bad2", "bad3"}), tdv::ui::mrNo);
    // After three failures the count is 3 and the delay equals the base, 40 ms.
    EXPECT_EQ(dialog->failuresInARow(), 3);
    EXPECT_EQ(dialog->failureDelayMs(), 40);

    // The next showing does not start afresh: its attempts wait, longer
    // after each failure.
    QList<qint64> waits;
    // This showing allows three new attempts, yet each waits before being checked.
    const int result = runModal(*dialog, [&] {
        for (const char *typed : {"bad4", "bad5", "admin1"}) {
            QElapsedTimer clock;
            clock.start();
            attempt(QStringLiteral("admin"), QString::fromLatin1(typed));
            // Elapsed time covers the whole attempt, wait included.
            waits << clock.elapsed();
        }
    });
    // Even the right password of the third attempt is held back before it logs in.
    EXPECT_EQ(result, tdv::ui::mrOk);
    ASSERT_EQ(waits.size(), 3);
    // Lower bounds only, as the wait may run longer: the fourth failure waits 40 ms, the fifth 80,
    // and the login after five failures 160, the delay doubling with each failure.
    EXPECT_GE(waits[0], 40);
    EXPECT_GE(waits[1], 80);
    EXPECT_GE(waits[2], 160);
    EXPECT_EQ(UserName, QStringLiteral("admin"));
    // A login clears the count.
    EXPECT_EQ(dialog->failuresInARow(), 0);
    EXPECT_EQ(dialog->failureDelayMs(), 0);
}

// The failures of an account are kept with the account: a new dialog (as
// after a restart of the program) and another account's login leave them,
// only the account's own login clears them.
TEST_F(LoginTest, AnAccountsFailuresSurviveARestartAndAnotherAccountsLogin)
{
    // A second account with its own hashed password and level 2.
    addUser(QStringLiteral("caisse"), tdv::os::hashPassword(QStringLiteral("pass1")), 2);
    // 1 ms keeps the waits after three failures short in this test.
    dialog->setBaseFailureDelayMs(1);
    EXPECT_EQ(login(QStringLiteral("admin"), {"bad1", "bad2", "bad3"}), tdv::ui::mrNo);
    // failedLogins reads the count kept with the account's row: three after the three failures.
    EXPECT_EQ(tdv::data::failedLogins(common(), QStringLiteral("admin")), 3);

    // Another account logs in on a fresh dialog: admin's count stays.
    const auto restart = [&] {
        // A new dialog stands for a new start of the program; fmPassWord must follow it, since the
        // old dialog is destroyed here.
        dialog = std::make_unique<TfmPassWord>();
        fmPassWord = dialog.get();
        dialog->setBaseFailureDelayMs(1);
    };
    restart();
    // caisse logs in on the fresh dialog, leaving admin's count at 3.
    EXPECT_EQ(login(QStringLiteral("caisse"), {"pass1"}), tdv::ui::mrOk);
    EXPECT_EQ(tdv::data::failedLogins(common(), QStringLiteral("admin")), 3);
    EXPECT_EQ(tdv::data::failedLogins(common(), QStringLiteral("caisse")), 0);
    // A name with no row gives -1, apart from the 0 of an account with no failures.
    EXPECT_EQ(tdv::data::failedLogins(common(), QStringLiteral("personne")), -1);
    // Every row is marked unconnected, so the logins that follow are not refused as already
    // connected.
    common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});

    // After a restart the next failure of admin is its fourth, and waits.
    restart();
    // -1 is not a count the dialog gives, so a failure to record would show.
    int afterFailure = -1;
    const int result = runModal(*dialog, [&] {
        attempt(QStringLiteral("admin"), QStringLiteral("bad4"));
        // The count goes on from the stored 3 rather than from 0, so this failure is the fourth
        // and the next attempt waits.
        afterFailure = dialog->failuresInARow();
        attempt(QStringLiteral("admin"), QStringLiteral("admin1"));
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    EXPECT_EQ(afterFailure, 4);
    // Only the account's own success resets its stored count.
    EXPECT_EQ(tdv::data::failedLogins(common(), QStringLiteral("admin")), 0);
}

// The events the wait lets through may take longer than what was left of
// the wait: the attempt still goes on at once.
TEST_F(LoginTest, AWaitOverrunByItsOwnEventsStillEnds)
{
    dialog->setBaseFailureDelayMs(40);
    EXPECT_EQ(login(QStringLiteral("admin"), {"bad1", "bad2", "bad3"}), tdv::ui::mrNo);
    // The delay after three failures is the 40 ms base.
    ASSERT_EQ(dialog->failureDelayMs(), 40);

    // A program event handled inside the wait (the button is off while the
    // password is typed) holds the window past the end of the wait: it moves
    // the wait's clock beyond the delay, as a slow handler would.
    qint64 clockMs = 0;
    // The wait reads time from this function only; clockMs stays at 0 unless the slow event moves
    // it, so without that event the wait could never end.
    dialog->setClock([&] { return clockMs; });
    bool overran = false;
    QTimer slowEvent;
    // A zero interval makes the timer fire on every pass of the event loop, so it fires during the
    // wait if the wait lets events through.
    slowEvent.setInterval(0);
    QObject::connect(&slowEvent, &QTimer::timeout, [&] {
        // Acts only during the wait: OK is off and the password is typed. Before typing, the box
        // is empty, so earlier ticks do nothing.
        if (overran || dialog->cmdOk->isEnabled() || dialog->edPassWord->text().isEmpty())
            return;
        overran = true;
        // A single jump of 200 ms, well past the 40 ms delay, stands for a handler that ran long.
        clockMs += 200;
    });
    // Were the wait to sleep for ever, this ends the run with the reason.
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    // A watchdog: abort ends the whole process if the runModal below never returns.
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(m);
        // wait_for with a predicate returns false only when the two minutes pass with finished
        // still false.
        if (!cv.wait_for(lock, std::chrono::minutes(2), [&] { return finished; })) {
            std::fprintf(stderr, "the login wait never ended\n");
            std::abort();
        }
    });
    const int result = runModal(*dialog, [&] {
        // Started just before the attempt, so its ticks fall inside the attempt's wait and not
        // earlier.
        slowEvent.start();
        attempt(QStringLiteral("admin"), QStringLiteral("admin1"));
        slowEvent.stop();
    });
    {
        // finished is set under the mutex and then notified, so the watchdog cannot miss the
        // change between its check and its sleep.
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    cv.notify_one();
    // The thread refers to locals of this test, so it is joined before they go out of scope.
    guard.join();
    // Without this check, a wait that never let the event through would also pass.
    EXPECT_TRUE(overran) << "the slow event did not fall inside the wait";
    EXPECT_EQ(result, tdv::ui::mrOk);
    EXPECT_EQ(UserName, QStringLiteral("admin"));
}

TEST_F(LoginTest, TwoWrongPasswordsAndARightOneLogIn)
{
    // The third attempt succeeds before the count runs out.
    EXPECT_EQ(login(QStringLiteral("admin"), {"bad1", "bad2", "admin1"}), tdv::ui::mrOk);
    // Failures before a success show no box.
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(UserName, QStringLiteral("admin"));
    // The fixture's admin row has id 1 and level 5.
    EXPECT_EQ(UserId, 1);
    EXPECT_EQ(UserLevel, 5);
    const QVariantList row = userRow(QStringLiteral("admin"));
    EXPECT_TRUE(row.at(0).toBool());
    const QString station = GetLocalComputerName();
    // ComputerName records the station the login came from.
    EXPECT_EQ(row.at(1).toString(), station);
    // ConnectionTime is filled at the success.
    EXPECT_FALSE(row.at(2).toString().isEmpty());
}

TEST_F(LoginTest, AnUnknownNameIsAFailedAttempt)
{
    // The right password under a name with no row fails like a wrong one: three attempts close the
    // dialog with its one box.
    EXPECT_EQ(login(QStringLiteral("nobody"), {"admin1", "admin1", "admin1"}), tdv::ui::mrNo);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(UserName.isEmpty());
}

TEST_F(LoginTest, LockedAccountIsRefusedWithoutCountingTheAttempt)
{
    // Locked account with a valid password, so only the lock can refuse it.
    addUser(QStringLiteral("bloque"), tdv::os::hashPassword(QStringLiteral("pass1")), 3, true);
    const int result = runModal(*dialog, [&] {
        // Four refusals, more than the three tries, yet the dialog stays open.
        for (int i = 0; i < 4; ++i)
            attempt(QStringLiteral("bloque"), QStringLiteral("pass1"));
        EXPECT_TRUE(dialog->isVisible());
        // The attempt number is still 1: a locked account uses up none of the tries.
        EXPECT_EQ(dialog->attempt(), 1);
        EXPECT_EQ(dialog->edPassWord->text(), QStringLiteral("pass1")); // kept for another try
        // Two failures and a success still fit in the three attempts.
        attempt(QStringLiteral("admin"), QStringLiteral("x"));
        attempt(QStringLiteral("admin"), QStringLiteral("y"));
        attempt(QStringLiteral("admin"), QStringLiteral("admin1"));
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    // One box per locked refusal, four in all; the two wrong admin passwords add none.
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Le compte de l'utilisateur est désactiver ! : bloque"));
    EXPECT_EQ(UserName, QStringLiteral("admin"));
    // The refused account is not marked connected.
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
        // The older cipher is made from this text, not from what is typed.
        const char *stored; // the password the older form was made of
        const char *typed;
    };
    // The first two cases differ from the stored text only in case and still log in; the third
    // matches exactly.
    const Case cases[] = {{"secret", "SECRET"}, {"SECRET", "secret"}, {"Mixed1", "Mixed1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The row is removed so each case starts from one fresh row.
        common().exec(QStringLiteral("DELETE FROM users WHERE UserName = ?"), {QStringLiteral("ancien")});
        // The data module's EncryptPassword gives the older stored form.
        const QString cipher = module->EncryptPassword(QString::fromLatin1(c.stored));
        addUser(QStringLiteral("ancien"), cipher, 4);
        resetIdentity();

        EXPECT_EQ(login(QStringLiteral("ancien"), {QString::fromLatin1(c.typed)}), tdv::ui::mrOk);
        EXPECT_EQ(UserName, QStringLiteral("ancien"));
        // Index 3 is Pwd in userRow's column order.
        const QString stored = userRow(QStringLiteral("ancien")).at(3).toString();
        // A successful login replaces the older form with a hashed one.
        EXPECT_TRUE(tdv::os::isHashedForm(stored));
        // The hashed form is of the password as typed, so the next login
        // with the same text succeeds.
        EXPECT_TRUE(tdv::os::verifyPassword(QString::fromLatin1(c.typed), stored));
        // Clears Connected so the second login of the same name is not refused as already
        // connected.
        common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
        resetIdentity();
        EXPECT_EQ(login(QStringLiteral("ancien"), {QString::fromLatin1(c.typed)}), tdv::ui::mrOk);
        EXPECT_EQ(UserName, QStringLiteral("ancien"));
    }
}

TEST_F(LoginTest, OkFollowsThePasswordBoxAndLongPassPhrasesLogIn)
{
    // A long pass phrase is kept whole and logs in.
    const QString phrase = QStringLiteral("le chat de la voisine dort sur le toit depuis 7h ce matin ! %1")
                               .arg(QString(20, QLatin1Char('z')));
    // At least 64 characters, since the phrase ends with 20 'z'.
    ASSERT_GE(phrase.size(), 64);
    addUser(QStringLiteral("longue"), tdv::os::hashPassword(phrase), 2);
    EXPECT_EQ(login(QStringLiteral("longue"), {phrase}), tdv::ui::mrOk);
    EXPECT_EQ(UserName, QStringLiteral("longue"));
    // The stored form fits the field whatever the password's length.
    EXPECT_LE(userRow(QStringLiteral("longue")).at(3).toString().size(), 150);

    // Cleared so the last check can only pass through the Enter login below.
    UserName.clear();
    runModal(*dialog, [&] {
        // With the password box empty, OK is off.
        EXPECT_FALSE(dialog->cmdOk->isEnabled());
        QTest::keyClicks(dialog->edPassWord, QStringLiteral("a"));
        EXPECT_TRUE(dialog->cmdOk->isEnabled());
        // Deleting the only character turns OK off again.
        QTest::keyClick(dialog->edPassWord, Qt::Key_Backspace);
        EXPECT_FALSE(dialog->cmdOk->isEnabled());
        QTest::keyClicks(dialog->edPassWord, QStringLiteral("1234567"));
        EXPECT_EQ(dialog->edPassWord->text(), QStringLiteral("1234567"));
        // What is typed is kept but shown masked.
        EXPECT_EQ(dialog->edPassWord->echoMode(), QLineEdit::Password);
        // Enter acts as OK.
        dialog->cboUserName->setCurrentText(QStringLiteral("admin"));
        dialog->edPassWord->setText(QStringLiteral("admin1"));
        // Return in the password box triggers the login as a click on OK would.
        QTest::keyClick(dialog->edPassWord, Qt::Key_Return);
    });
    EXPECT_EQ(UserName, QStringLiteral("admin"));
}

TEST_F(LoginTest, ABusyUsersTableLeavesTheLoggedInUserUnchanged)
{
    // An identity already in place, to show that an attempt which cannot read the table leaves it
    // untouched.
    UserName = QStringLiteral("ancien");
    UserId = 9;
    UserLevel = 2;
    // The folder's common connection plays another station holding the users table.
    tdv::db::Database &otherStation = folder->common();
    otherStation.lockTable(QStringLiteral("users"));
    const int result = runModal(*dialog, [&] {
        attempt(QStringLiteral("admin"), QStringLiteral("admin1"));
        // The dialog stays open and the identity is the earlier one.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(UserName, QStringLiteral("ancien"));
        EXPECT_EQ(UserId, 9);
        EXPECT_EQ(UserLevel, 2);
        // A busy table uses no try.
        EXPECT_EQ(dialog->attempt(), 1);
        // Once the table is free, the same credentials log in.
        otherStation.unlockTable(QStringLiteral("users"));
        attempt(QStringLiteral("admin"), QStringLiteral("admin1"));
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    ASSERT_EQ(boxes.size(), 1);
    // The one box is the busy table's; the successful retry adds none.
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Table occupée"))) << boxes[0].text.toStdString();
    EXPECT_EQ(UserName, QStringLiteral("admin"));
    EXPECT_EQ(UserLevel, 5);
}

TEST_F(LoginTest, AConnectedUserIsRefusedOnlyOutsideAnOpenFolderOfASharedInstallation)
{
    // admin is marked connected before every case.
    common().exec(QStringLiteral("UPDATE users SET Connected = ? WHERE UserName = ?"),
                  {true, QStringLiteral("admin")});
    struct Case {
        const char *install;
        bool folderOpen;
        bool refused;
    };
    // Only C and S with no folder open refuse; C with a folder open and M with none let admin in.
    const Case cases[] = {{"C", false, true}, {"S", false, true}, {"C", true, false}, {"M", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.install) + (c.folderOpen ? " open" : " closed"));
        // InstallType and DossierOpen are read as globals, so each case sets them first.
        InstallType = QString::fromLatin1(c.install);
        DossierOpen = c.folderOpen;
        UserName.clear();
        // Emptied each case so the count of one box concerns this case only.
        boxes.clear();
        const int result = login(QStringLiteral("admin"), {"admin1"});
        // A refusal leaves the dialog open, so the run ends as StillOpen rather than with a
        // result.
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
    // A zero timer with the dialog as its context fires once AskPassword has shown the dialog and
    // entered its loop.
    QTimer::singleShot(0, dialog.get(), [&] {
        shownCaption = dialog->windowTitle();
        dialog->cboUserName->setCurrentText(QStringLiteral("admin"));
        dialog->edPassWord->setText(QStringLiteral("admin1"));
        click(dialog->cmdOk);
    });
    // OK makes AskPassword answer true, and the dialog carried the caller's caption.
    EXPECT_TRUE(AskPassword(QStringLiteral("Ouverture dossiers")));
    EXPECT_EQ(shownCaption, QStringLiteral("Ouverture dossiers"));

    QTimer::singleShot(0, dialog.get(), [&] { click(dialog->cmdCancel); });
    EXPECT_FALSE(AskPassword(QStringLiteral("Paramètres")));
    // admin is still the identity set by the earlier OK: Cancel leaves it as it was.
    EXPECT_EQ(UserName, QStringLiteral("admin")); // a refusal changes no identity

    fmPassWord = nullptr;
    // With no dialog to show, AskPassword answers false.
    EXPECT_FALSE(AskPassword(QStringLiteral("x")));
}

} // namespace
