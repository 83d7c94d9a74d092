// The purge wizard: its pages and the period check, the backup asked for
// before anything is deleted, and a run that purges only the period's
// invoices, writes the journal and leaves the wizard finished.

#include "MainFormFixture.h"

#include "datalayer/folders/Purge.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DateEdit.h"
#include "shell/app/TfmInitialiser.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <deque>

namespace {

// The fixture seeds two invoices, each with one line. The first is dated inside 2025 and the
// second in early 2026, so a purge of 2025 should remove exactly one invoice together with its
// line.
class PurgeWindow : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // Invoice 1 is dated 2025-06-01 and invoice 2 is dated 2026-02-01. Their lines get
        // num_ligne 11 and 12 and point back through id_fact, so the period 2025-01-01 to
        // 2025-12-31 covers invoice 1 only.
        for (const auto &[id, day] : {std::pair{1, QDate(2025, 6, 1)}, std::pair{2, QDate(2026, 2, 1)}}) {
            company().exec(
                QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (?, ?, ?)"),
                {id, QStringLiteral("FC%1").arg(id), day});
            company().exec(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact) VALUES (?, ?)"),
                           {10 + id, id});
        }
        // The run test looks for the journal entry "Purge des fichiers : Test", which ends with
        // this alias.
        AliasName = QStringLiteral("Test");
    }
    // Answers the boxes in turn (then OK), recording them.
    void answerInTurn(std::deque<int> answers)
    {
        // The deque is captured by value in a mutable lambda, so each box pops the next answer in
        // order. Once the answers run out, every further box gets mrOk. Every box is appended to
        // boxes before it is answered, so the tests also count the boxes that got the default
        // answer.
        tdv::ui::setMessageInterceptor([this, answers](const tdv::ui::MessageRecord &m) mutable {
            boxes.append(m);
            if (answers.empty())
                return int(tdv::ui::mrOk);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    // While the wizard is below page 5, Next is clicked until page 5 is reached. If it already
    // stands on 5 or 6, no click happens there. The final Next either passes the period check to
    // page 6 or stays on page 5 and shows a box.
    void toLastPage(TfmInitialiser &w, QDate from, QDate to)
    {
        while (w.page() < 5)
            w.cmdNextClick();
        w.chkPeriode->setChecked(true);
        w.edDateFrom->setDate(from);
        w.edDateTo->setDate(to);
        w.cmdNextClick();
    }
    // This should stay 2 whenever a run is refused.
    int invoices() { return company().scalar(QStringLiteral("SELECT COUNT(*) FROM Facture")).toInt(); }
};

TEST_F(PurgeWindow, PagesStepThroughAndABadPeriodKeepsPageFive)
{
    TfmInitialiser w;
    QStringList names;
    // QStringList equality depends on order, so the family boxes must appear in the same order as
    // purgeFamilies().
    for (QCheckBox *b : w.familyBoxes())
        names << b->objectName();
    EXPECT_EQ(names, tdv::data::purgeFamilies());
    EXPECT_EQ(w.page(), 1);
    EXPECT_FALSE(w.cmdPrevious->isEnabled());
    EXPECT_FALSE(w.cmdValider->isEnabled());
    // The window title carries the step counter "(Etape n/6)".
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("(Etape 1/6)"))) << w.windowTitle().toStdString();

    struct Case {
        const char *name;
        QDate from, to;
        const char *message; // null: page 6 reached
    };
    // All cases share one wizard and run in this order. Each bad period leaves it on page 5, so
    // the next case starts there. The one-day case, where start equals end, must come last: once
    // on page 6, another toLastPage would press Next on page 6.
    const Case cases[] = {
        {"no start", {}, QDate(2025, 12, 31), "date de début"},
        {"no end", QDate(2025, 1, 1), {}, "date de fin"},
        {"end before start", QDate(2025, 12, 31), QDate(2025, 1, 1), "période n'est pas correcte"},
        {"one day", QDate(2025, 6, 1), QDate(2025, 6, 1), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared per case, so the single expected box belongs to this case's period.
        boxes.clear();
        toLastPage(w, c.from, c.to);
        if (c.message) {
            EXPECT_EQ(w.page(), 5);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes.front().text.contains(QString::fromUtf8(c.message)))
                << boxes.front().text.toStdString();
            EXPECT_FALSE(w.cmdValider->isEnabled());
        } else {
            EXPECT_EQ(w.page(), 6);
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_TRUE(w.cmdValider->isEnabled());
            EXPECT_FALSE(w.cmdNext->isEnabled());
            EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("(Etape 6/6)")));
        }
    }
    // Going back from page 6 disables Valider again.
    w.cmdPreviousClick();
    EXPECT_EQ(w.page(), 5);
    EXPECT_FALSE(w.cmdValider->isEnabled());
}

TEST_F(PurgeWindow, NothingIsDeletedWithoutABackupOrAChoice)
{
    struct Case {
        const char *name;
        bool chooseInvoices;
        std::deque<int> answers; // backed up?, sure?
        bool backupMade;         // what the backup dialog does
        // This is how many times the backup callback should run in the case.
        int backupCalls;
        const char *lastBox;
    };
    // In the first case nothing is ticked, so the run stops at "aucune pièce" before any question.
    // In the second, No to "backed up?" opens the backup, which fails. In the third, the backup
    // succeeds, then No to "continuer". In the fourth, Yes skips the backup (0 calls), then No
    // stops the run.
    const Case cases[] = {
        {"nothing chosen", false, {}, false, 0, "aucune pièce"},
        {"not backed up, backup dialog cancelled", true, {tdv::ui::mrNo}, false, 1, "sauvegarde du dossier"},
        {"backed up now, then not sure", true, {tdv::ui::mrNo, tdv::ui::mrNo}, true, 1, "continuer"},
        {"backed up, not sure", true, {tdv::ui::mrYes, tdv::ui::mrNo}, true, 0, "continuer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The second constructor argument is the backup action. It counts its calls and reports
        // c.backupMade as whether a backup was made.
        TfmInitialiser w(nullptr, [&] {
            ++calls;
            return c.backupMade;
        });
        w.box(QStringLiteral("chkFactureClient"))->setChecked(c.chooseInvoices);
        toLastPage(w, QDate(2025, 1, 1), QDate(2025, 12, 31));
        // Boxes from the navigation are dropped, so boxes.back() is the last box raised by
        // Valider.
        boxes.clear();
        answerInTurn(c.answers);
        // cmdValiderClick returns false on every refused path. The last expectation of the loop
        // then checks that both invoices survive.
        EXPECT_FALSE(w.cmdValiderClick());
        EXPECT_EQ(calls, c.backupCalls);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.back().text.contains(QString::fromUtf8(c.lastBox)))
            << boxes.back().text.toStdString();
        EXPECT_EQ(invoices(), 2);
    }
}

TEST_F(PurgeWindow, ARunPurgesThePeriodAndFinishes)
{
    int calls = 0;
    // The comma expression increments calls and then returns true, so any backup attempt would
    // succeed.
    TfmInitialiser w(nullptr, [&] { return ++calls, true; });
    w.box(QStringLiteral("chkFactureClient"))->setChecked(true);
    w.box(QStringLiteral("chkTrans"))->setChecked(true);
    toLastPage(w, QDate(2025, 1, 1), QDate(2025, 12, 31));
    // Yes to "backed up?" means the backup never runs (calls stays 0). Yes to "continuer" lets the
    // purge go ahead.
    answerInTurn({tdv::ui::mrYes, tdv::ui::mrYes});
    boxes.clear();
    EXPECT_TRUE(w.cmdValiderClick());
    EXPECT_EQ(boxes.size(), 2); // the two questions, nothing else
    EXPECT_EQ(calls, 0);
    // Only the 2026 invoice FC2 is left. The line of invoice 1 (num_ligne 11) went with it, and
    // the line of invoice 2 stays.
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT Num_Fact FROM Facture")).toString(),
              QStringLiteral("FC2"));
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT id_fact FROM facture_ligne")).toInt(), 2);
    // With chkTrans ticked, the run writes a Trans row whose type ends with the folder alias.
    EXPECT_TRUE(company()
                    .scalar(QStringLiteral("SELECT 1 FROM Trans WHERE Transaction_type = ?"),
                            {QStringLiteral("Purge des fichiers : Test")})
                    .isValid());
    // A finished run turns Cancel into "&Terminer", disables Valider, hides the progress bar and
    // unticks every family.
    EXPECT_EQ(w.cmdCancel->text(), QStringLiteral("&Terminer"));
    EXPECT_FALSE(w.cmdValider->isEnabled());
    EXPECT_FALSE(w.ProgressBar1->isVisible());
    for (QCheckBox *b : w.familyBoxes())
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
}

} // namespace

namespace {

// The wizard's pages as the program shows them, saved into the folder
// TRADIVO_SCREENS_DIR names (skipped without it).
TEST_F(PurgeWindow, Screens)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to save the pictures";
    // In French, then in Arabic (right to left).
    for (const auto &[language, prefix] : {std::pair{1, ""}, std::pair{3, "ar-"}}) {
        tdv::i18n::setLanguage(language);
        TfmInitialiser w;
        w.box(QStringLiteral("chkFactureClient"))->setChecked(true);
        w.box(QStringLiteral("chkREglementClient"))->setChecked(true);
        w.show();
        for (int page = 1; page <= TfmInitialiser::kPageCount; ++page) {
            // The period is filled in before Next is clicked on page 5, so the check passes and
            // page 6 is captured too.
            if (page == 5) {
                w.chkPeriode->setChecked(true);
                w.edDateFrom->setDate(QDate(2025, 1, 1));
                w.edDateTo->setDate(QDate(2025, 12, 31));
            }
            // Both labels are forced visible so each picture shows them.
            w.lblWarning->show();
            w.lblBackup->show();
            // Pending layout and paint events are processed before grab() so the picture matches
            // the screen.
            QCoreApplication::processEvents();
            EXPECT_TRUE(w.grab().save(
                target +
                QStringLiteral("/purge-wizard-%1%2.png").arg(QString::fromLatin1(prefix)).arg(page)));
            w.cmdNextClick();
        }
    }
    // French is restored so later tests see their French texts.
    tdv::i18n::setLanguage(1);
}

} // namespace

namespace {

// From the folder menu: a login, the reminder about the server, then the
// wizard; a user below level 5 never reaches it, and a "No" to the reminder
// stops there.
TEST_F(PurgeWindow, TheFolderCommandOpensTheWizardForLevelFive)
{
    // This adds a level-3 user who must be refused before the wizard.
    addUser(QStringLiteral("marie"), 3, {}, QStringLiteral("marie01"));
    {
        // The folder is opened as admin first. The scope ends this script before the cases run.
        ModalScript open;
        open.login(QStringLiteral("admin"), QStringLiteral("admin1")).folder(QStringLiteral("Test"));
        form->mnOpenDossierClick();
        ASSERT_TRUE(open.done());
        ASSERT_TRUE(DossierOpen);
    }
    struct Case {
        const char *name;
        const char *user;
        const char *password;
        int answer;
        bool wizard;
    };
    // The cases run on the same open folder. Only admin answering Yes reaches the wizard.
    const Case cases[] = {
        {"level 3", "marie", "marie01", tdv::ui::mrYes, false},
        {"not on the server", "admin", "admin1", tdv::ui::mrNo, false},
        {"level 5", "admin", "admin1", tdv::ui::mrYes, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        bool opened = false;
        ModalScript script;
        // After the login, the next window is handled only if it is the wizard. The handler
        // records that it opened and closes it, and any other window is left unhandled.
        script.login(QString::fromLatin1(c.user), QString::fromLatin1(c.password)).then([&](QWidget *w) {
            if (w->objectName() != QLatin1String("TfmInitialiser"))
                return false;
            opened = true;
            w->close();
            return true;
        });
        // Refusals show their box and then throw SilentAbort, which the menu would swallow.
        try {
            CommandDispatch::Run(*form, QStringLiteral("mnInitialiser"));
        } catch (const tdv::SilentAbort &) {
            // a refusal already shown, as the menu takes it
        }
        EXPECT_EQ(opened, c.wizard);
        // No window appeared beyond those the script expected.
        EXPECT_EQ(script.unexpected(), 0);
    }
    // Opening and closing the wizard deletes nothing.
    EXPECT_EQ(invoices(), 2);
}

} // namespace

namespace {

// In Arabic the wizard reads from the right: its caption and texts are
// Arabic, the buttons run from the right (Previous right of Next), the
// first column of families is the right one, the warning picture stands on
// the right of the text.
TEST_F(PurgeWindow, ArabicLaysTheWizardOutRightToLeft)
{
    // The Restore destructor puts French back even when an ASSERT below leaves the test early.
    tdv::i18n::setLanguage(3);
    struct Restore {
        ~Restore() { tdv::i18n::setLanguage(1); }
    } restore;
    TfmInitialiser w;
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("المرحلة 1/6"))) << w.windowTitle().toStdString();
    EXPECT_EQ(w.cmdNext->text(), QStringLiteral("&التالي"));
    // This gives the x position of a child in the wizard's own coordinates, so widgets in
    // different layouts compare directly.
    auto left = [&w](const QWidget *child) { return child->mapTo(&w, QPoint(0, 0)).x(); };
    EXPECT_GT(left(w.cmdPrevious), left(w.cmdNext));
    EXPECT_GT(left(w.cmdHelp), left(w.cmdCancel));
    auto *picture = w.findChild<QLabel *>(QStringLiteral("Image1"));
    auto *intro = w.findChild<QLabel *>(QStringLiteral("lblTexte1"));
    ASSERT_TRUE(picture && intro);
    EXPECT_GT(left(picture), left(intro));
    // Page 2 holds the family boxes. In right-to-left mode, the first column (orders) lies right
    // of the column holding credit notes.
    w.cmdNextClick();
    QCoreApplication::processEvents();
    EXPECT_GT(left(w.box(QStringLiteral("chkCommandeClient"))),
              left(w.box(QStringLiteral("chkAvoirClient"))));
    EXPECT_EQ(w.box(QStringLiteral("chkFactureClient"))->text(), QStringLiteral("&الفواتير"));
}

} // namespace
