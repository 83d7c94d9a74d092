// The wait window and the small question boxes.

#include "DialogTestSupport.h"

#include "shell/TfmDlgChoice.h"
#include "shell/TfmTransfert.h"
#include "shell/TfmWait.h"
#include "shell/TfrmBoiteMessage.h"
#include "shell/TfrmInputBoxNumeric.h"
#include "shell/TfrmShowMessage.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/NumericEdit.h"
#include "testsupport/ProgramFolderFixture.h"
#include "testsupport/SavedGlobals.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace dialogtest;

namespace {

// Each test starts from the delivered language 1 texts that the French captions below are compared
// against.
class SmallDialogs : public ::testing::Test {
protected:
    void SetUp() override { useDeliveredTexts(1); }
    // Both the translation layer and the Language global are put back to 1, so a test that
    // switches language cannot change the captions the next test sees.
    void TearDown() override
    {
        tdv::i18n::setLanguage(1);
        Language = 1;
    }
    tdv::test::SavedGlobals globals; // the wait and mail flags the dialogs set
};

} // namespace

// Checks that constructing TfmWait clears both cancel flags and starts non-modal with an empty
// title and with its bars and Cancel button hidden, and then that Cancel only raises
// WaitCancelled.
TEST_F(SmallDialogs, WaitWindowClearsTheFlagsAndItsCancelButtonSetsWaitCancelled)
{
    // Both flags are raised first; otherwise the checks below would pass even if the constructor
    // cleared nothing.
    WaitCancelled = true;
    MailCancelled = true;
    TfmWait wait;
    EXPECT_FALSE(WaitCancelled);
    EXPECT_FALSE(MailCancelled);
    EXPECT_EQ(wait.Label1->text(), QStringLiteral("Traitement en cours... Veuillez patienter."));
    EXPECT_TRUE(wait.windowTitle().isEmpty());
    EXPECT_TRUE(wait.PbProgress->isHidden());
    EXPECT_TRUE(wait.PbProgress1->isHidden());
    EXPECT_TRUE(wait.cmdCancel->isHidden());
    EXPECT_FALSE(wait.isModal());

    // A loop that offers cancelling: the click reaches the flag through
    // SetProgress, and the window stays open for the loop to end it.
    wait.PbProgress->setMaximum(10);
    // Bar and button are shown by hand because the window starts with them hidden.
    wait.PbProgress->show();
    wait.cmdCancel->show();
    wait.show();
    int done = 0;
    // Trace: passes i=0..3 set values 1 to 4; during the pass with i=3, SetProgress(4) lets the
    // queued click run, so the test next sees WaitCancelled, the loop stops and done is 4.
    for (int i = 0; i < 10 && !WaitCancelled; ++i) {
        // The zero-delay timer queues the click instead of running it now, so it lands only when
        // events are next processed.
        if (i == 3)
            QTimer::singleShot(0, wait.cmdCancel, [&] { click(wait.cmdCancel); });
        wait.SetProgress(i + 1);
        ++done;
    }
    EXPECT_TRUE(WaitCancelled);
    EXPECT_EQ(done, 4);
    // Both bars read 4, so SetProgress also moves PbProgress1 even though it stays hidden.
    EXPECT_EQ(wait.PbProgress->value(), 4);
    EXPECT_EQ(wait.PbProgress1->value(), 4);
    EXPECT_TRUE(wait.isVisible());

    // The next wait window starts afresh.
    TfmWait next;
    // Constructing another window clears the flag the click raised.
    EXPECT_FALSE(WaitCancelled);
}

TEST_F(SmallDialogs, NumericInputBoxShowsTheAmountWithTheCurrencyDecimalsAndReadsWhatIsTyped)
{
    // Quantity and currency decimals differ (2 and 3), so the checks can tell which one the box
    // uses.
    DecimalQuantity = 2;
    DecimalCurrency = 3;
    BuildDisplayFormats();
    TfrmInputBoxNumeric box;
    box.setWindowTitle(QStringLiteral("Montant"));
    box.Label1->setText(QStringLiteral("Montant du versement :"));
    box.edNumeric->setValue(1234.5);

    const int result = runModal(box, [&] {
        EXPECT_EQ(box.edNumeric->displayFormat(), MoneyFormat);
        EXPECT_EQ(box.edNumeric->decimals(), 3);
        // Moving focus away shows the formatted text; 1234.5 at 3 decimals ends in "234.500", and
        // only that tail is checked.
        box.cmdOk->setFocus();
        EXPECT_TRUE(box.edNumeric->text().endsWith(QStringLiteral("234.500")))
            << box.edNumeric->text().toStdString();
        box.edNumeric->setFocus();
        // A comma-separated entry with four decimals: 12,3456 is read and rounded to the 3
        // currency decimals, giving 12.346.
        box.edNumeric->setText(QStringLiteral("12,3456"));
        click(box.cmdOk);
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    EXPECT_DOUBLE_EQ(box.edNumeric->value(), 12.346);
}

// An entry that is not a number keeps the box open and leaves the earlier value 5 in place.
TEST_F(SmallDialogs, NumericInputBoxStaysOpenOnTextThatIsNotANumber)
{
    TfrmInputBoxNumeric box;
    box.edNumeric->setValue(5);
    const int result = runModal(box, [&] {
        box.edNumeric->setFocus();
        box.edNumeric->setText(QStringLiteral("douze"));
        click(box.cmdOk);
    });
    EXPECT_EQ(result, StillOpen);
    EXPECT_DOUBLE_EQ(box.edNumeric->value(), 5);

    TfrmInputBoxNumeric cancelled;
    // Cancel closes with mrCancel without any check of the entry.
    EXPECT_EQ(runModal(cancelled, [&] { click(cancelled.cmdCancel); }), tdv::ui::mrCancel);
}

TEST_F(SmallDialogs, ChoiceDialogChecksThePeriodOnlyWhenThePeriodIsChosen)
{
    // A fixed day lets the "end before start" case use the day before it.
    const QDate day(2024, 3, 15);
    struct Case {
        const char *name;
        bool period;
        QDate from, to;
        int result;
        const char *box; // text of the period box, null when none
    } cases[] = {
        {"selection ignores empty dates", false, {}, {}, tdv::ui::mrOk, nullptr},
        {"empty start", true, {}, day, StillOpen, "Veuillez renseigner la date début de l'interval."},
        {"empty end", true, day, {}, StillOpen, "Veuillez renseigner la date fin de l'interval."},
        {"end before start", true, day, day.addDays(-1), StillOpen,
         "La période est incorrecte, veuillez corriger."},
        {"same day", true, day, day, tdv::ui::mrOk, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder per case, made before the dialog, so each case counts only its own
        // message boxes.
        BoxRecorder boxes;
        TfmDlgChoice dialog;
        EXPECT_TRUE(dialog.rbSelection->isChecked());
        EXPECT_FALSE(dialog.edFrom->isEnabled());
        // With the selection radio left on, the dates stay disabled and empty dates pass; clicking
        // the period radio enables both before the dates are set.
        const int result = runModal(dialog, [&] {
            if (c.period) {
                click(dialog.rbPeriode);
                EXPECT_TRUE(dialog.edFrom->isEnabled());
                EXPECT_TRUE(dialog.edTo->isEnabled());
            }
            dialog.edFrom->setDate(c.from);
            dialog.edTo->setDate(c.to);
            click(dialog.cmdOk);
        });
        EXPECT_EQ(result, c.result);
        if (c.box) {
            // ASSERT ends the whole test on failure, so the remaining cases are then skipped.
            ASSERT_EQ(boxes.boxes.size(), 1);
            EXPECT_EQ(boxes.boxes.first().caption, QStringLiteral("Erreur"));
            EXPECT_EQ(boxes.boxes.first().text, QString::fromUtf8(c.box));
        } else {
            EXPECT_TRUE(boxes.boxes.isEmpty());
        }
    }

    TfmDlgChoice dialog;
    // Cancel on this dialog answers mrNo, not mrCancel.
    EXPECT_EQ(runModal(dialog, [&] { click(dialog.cmdCancel); }), tdv::ui::mrNo);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Faite un choix"));
}

// setChecked emits no click, so the dates here follow the radio state itself, not only a click
// handler.
TEST_F(SmallDialogs, ChoiceDialogDisablesTheDatesAgainWhenTheSelectionIsChosen)
{
    TfmDlgChoice dialog;
    dialog.rbPeriode->setChecked(true);
    EXPECT_TRUE(dialog.edTo->isEnabled());
    dialog.rbSelection->setChecked(true);
    EXPECT_FALSE(dialog.edFrom->isEnabled());
    EXPECT_FALSE(dialog.edTo->isEnabled());
}

// The transfer dialog has no close button, takes focus on Yes and blinks its title with a 600 ms
// timer that stops once the dialog closes.
TEST_F(SmallDialogs, TransferConfirmationAnswersYesOrNoWithItsTitleBlinking)
{
    TfmTransfert dialog;
    dialog.setWindowTitle(QStringLiteral("Transfert"));
    dialog.lblTitle->setText(QStringLiteral("Facturer la commande 0012 ?"));
    // The cancelled-invoice box is hidden by default (see the second dialog below), so it is shown
    // here to be clicked.
    dialog.chkFactureAnnulee->show();
    dialog.chkFactureAnnulee->setChecked(false);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    const int yes = runModal(dialog, [&] {
        EXPECT_EQ(dialog.focusWidget(), dialog.cmdYes);
        EXPECT_TRUE(dialog.tmBlink->isActive());
        EXPECT_TRUE(dialog.lblTitle->isVisible());
        EXPECT_EQ(dialog.tmBlink->interval(), 600);
        // Waiting up to 5 s for the label to hide and then reappear proves the timer toggles it
        // both ways.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.lblTitle->isVisible(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.lblTitle->isVisible(); }, 5000));
        // The click turns the box from unchecked to checked, as read after closing.
        click(dialog.chkFactureAnnulee);
        click(dialog.cmdYes);
    });
    EXPECT_EQ(yes, tdv::ui::mrOk);
    EXPECT_TRUE(dialog.chkFactureAnnulee->isChecked());
    EXPECT_FALSE(dialog.tmBlink->isActive());

    TfmTransfert other;
    EXPECT_TRUE(other.chkFactureAnnulee->isHidden());
    EXPECT_EQ(runModal(other, [&] { click(other.cmdNo); }), tdv::ui::mrNo);
}

// Escape on this box answers mrNo, the same as the second button, while only its Cancel button
// gives mrCancel.
TEST_F(SmallDialogs, ThreeButtonBoxGivesYesNoOrCancelAndEscapeMeansTheSecondButton)
{
    struct Case {
        const char *name;
        std::function<void(TfrmBoiteMessage &)> act;
        int result;
    } cases[] = {
        {"first button", [](TfrmBoiteMessage &b) { click(b.cmdButtonYes); }, tdv::ui::mrYes},
        {"second button", [](TfrmBoiteMessage &b) { click(b.cmdButtonNo); }, tdv::ui::mrNo},
        {"cancel", [](TfrmBoiteMessage &b) { click(b.cmdCancel); }, tdv::ui::mrCancel},
        {"escape", [](TfrmBoiteMessage &b) { press(&b, Qt::Key_Escape); }, tdv::ui::mrNo},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box per case, since each run closes the box it used.
        TfrmBoiteMessage box;
        box.setWindowTitle(QStringLiteral("Règlements à échéance"));
        box.lblMessage->setText(QStringLiteral("Voulez-vous afficher les règlements ?"));
        box.cmdButtonYes->setText(QStringLiteral("Clients ?"));
        box.cmdButtonNo->setText(QStringLiteral("Fournisseurs ?"));
        EXPECT_EQ(runModal(box, [&] { c.act(box); }), c.result);
    }
}

// The help-page confirmation writes to the global settings.
class ShowMessageBox : public tdv::test::ProgramFolderTest {
protected:
    // Each test runs in a program folder session with ShowMessageUrl raised, so the box starts out
    // asking.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        useDeliveredTexts(1);
        folder->session(QStringLiteral("MaSession"));
        ShowMessageUrl = true;
    }
    // Reads the setting stored in config_db of the common database, to compare with the
    // ShowMessageUrl global.
    bool storedShowMessageUrl()
    {
        return folder->common().scalar(QStringLiteral("SELECT SHOW_MESSAGE_URL FROM config_db")).toBool();
    }
};

TEST_F(ShowMessageBox, StoresTheChoiceOnlyOnOkWithTheBoxTicked)
{
    // Cases run in order and only the last clears the stored value, so the earlier ones can expect
    // it still true.
    ASSERT_TRUE(storedShowMessageUrl());
    struct Case {
        const char *name;
        bool ticked;
        bool ok;
        int result;
        bool stillAsking;
    } cases[] = {
        {"ticked, cancel", true, false, tdv::ui::mrCancel, true},
        {"not ticked, OK", false, true, tdv::ui::mrOk, true},
        {"ticked, OK", true, true, tdv::ui::mrOk, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmShowMessage box;
        box.Label1->setText(QStringLiteral("Accès au manuel en ligne.\nVoulez-vous continuer ?"));
        const int result = runModal(box, [&] {
            box.chkNoMoreMessage->setChecked(c.ticked);
            click(c.ok ? box.cmdOk : box.cmdCancel);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(storedShowMessageUrl(), c.stillAsking);
        EXPECT_EQ(ShowMessageUrl, c.stillAsking);
    }
}

TEST_F(ShowMessageBox, ASettingThatCannotBeSavedIsReportedAndTheAnswerStands)
{
    // Dropping config_db makes saving the setting fail: one "Erreur" box appears, the answer stays
    // mrOk and ShowMessageUrl keeps its true value.
    folder->common().exec(QStringLiteral("DROP TABLE config_db"));
    BoxRecorder boxes;
    TfrmShowMessage box;
    const int result = runModal(box, [&] {
        box.chkNoMoreMessage->setChecked(true);
        click(box.cmdOk);
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes.first().caption, QStringLiteral("Erreur"));
    EXPECT_TRUE(ShowMessageUrl);
}
