// Payment modes: common to every company folder, kept while a payment line
// of any folder uses them, one mode per code.

#include "reference_fixture.h"
#include "sales/PaymentModes.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/ui/DBNavigator.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Resets the shared REGLEMENT table to two modes (ESP 1, CHB 2) for each test.
class PaymentModes : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        common().exec("DELETE FROM REGLEMENT");
        common().exec("INSERT INTO REGLEMENT (CODE_REG, LIBELLE, Num_Code_Reg) VALUES ('ESP', 'Espèce', 1),"
                      " ('CHB', 'Chèque', 2)");
        // Opened after the inserts, so the list and locate() see the seeded rows.
        module->Reglement.open();
    }
    // Builds a card handler for TfmReglement::onCard. It clicks the type button with the given id,
    // sets the label and presses OK. It returns the card's result, as the list expects from
    // onCard.
    static std::function<int(TfmFicheModeReglement &)> choose(int type, const QString &name)
    {
        return [=](TfmFicheModeReglement &card) {
            card.types->button(type)->click();
            card.edLibelle->setText(name);
            card.show();
            card.ok();
            return card.result();
        };
    }
};

TEST_F(PaymentModes, TypeSetsTheCodeAndACodeHeldByAnotherModeIsRefused)
{
    TfmReglement list;
    // Creating with type 3 stores 'VIB' with Num_Code_Reg 3, since 1 and 2 are taken.
    list.onCard = choose(3, QStringLiteral("Virement")); // "VIB"
    press(list, "cmdCreate");
    EXPECT_EQ(count(common(), "SELECT Num_Code_Reg FROM REGLEMENT WHERE CODE_REG = 'VIB'"), 3);

    // Type 0 gives 'ESP', which already exists. The creation is refused with one message and the
    // table keeps its three rows.
    list.onCard = choose(0, QStringLiteral("Encore")); // "ESP" exists
    press(list, "cmdCreate");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Code règlement déjà utilisé"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 3);

    // Editing keeps its own code.
    ASSERT_TRUE(module->Reglement.locate("CODE_REG", "CHB"));
    // This handler only changes the label, so the mode keeps 'CHB'. The uniqueness check does not
    // refuse a mode's own code.
    list.onCard = [](TfmFicheModeReglement &card) {
        card.edLibelle->setText(QStringLiteral("Chèque bancaire"));
        card.show();
        card.ok();
        return card.result();
    };
    press(list, "cmdView");
    EXPECT_EQ(common().scalar("SELECT LIBELLE FROM REGLEMENT WHERE CODE_REG = 'CHB'").toString(),
              QStringLiteral("Chèque bancaire"));

    // A card loaded on its own. After "a1b" is typed, the code is either changed or flagged as not
    // acceptable.
    TfmFicheModeReglement card;
    card.load(true);
    card.edCode->setText(QStringLiteral("a1b"));
    EXPECT_FALSE(card.edCode->hasAcceptableInput() && card.edCode->text() == QStringLiteral("a1b"));
}

// The second folder is registered in als_db, and its supplier payment line uses number 2 (CHB).
// Deleting CHB is refused even though the current folder has no such line. Deleting ESP, which no
// line uses, asks for confirmation and goes through.
TEST_F(PaymentModes, ModeUsedByAPaymentLineOfAnyFolderIsKept)
{
    folder->addCompany(QStringLiteral("Second"));
    common().exec("INSERT INTO als_db (Nom_alias) VALUES ('Test'), ('Second')");
    {
        // The scoped block closes the second folder's database before the list opens.
        tdv::db::Database second(&module->Session1, QStringLiteral("second"));
        second.setAliasName(QStringLiteral("Second"));
        second.open();
        second.exec("INSERT INTO Reglement_Four (Num_Code_Reg) VALUES (2)");
        second.close();
    }
    TfmReglement list;
    ASSERT_TRUE(module->Reglement.locate("CODE_REG", "CHB"));
    press(list, "cmdDelete");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Le mode de règlement est utilisé dans les tables factures :"));
    // After the refusal, both modes remain.
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 2);

    ASSERT_TRUE(module->Reglement.locate("CODE_REG", "ESP"));
    press(list, "cmdDelete");
    // The box is now a question rather than a refusal. The count falling to 1 shows the deletion
    // went through.
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 1);
}

// Adds VIB and marks CHB as used by a customer payment line. Inside the card: from CHB, Next shows
// ESP, First returns to CHB, and deleting CHB is refused. Last then reaches VIB and deleting it
// goes through. An edit locks the navigator until Cancel.
TEST_F(PaymentModes, CardMovesThroughTheModesAndCreatesAndDeletesInPlace)
{
    common().exec("INSERT INTO REGLEMENT (CODE_REG, LIBELLE, Num_Code_Reg) VALUES ('VIB', 'Virement', 3)");
    company().exec("INSERT INTO Reglement_Client (Num_Code_Reg) VALUES (2)"); // CHB is used
    TfmReglement list;
    ASSERT_TRUE(module->Reglement.locate("CODE_REG", "CHB"));
    QStringList seen;
    list.onCard = [&](TfmFicheModeReglement &card) {
        seen << card.edLibelle->text();
        // The navigator shows each mode it reaches, with its type.
        card.navigator->button(tdv::ui::NavigateButton::Next)->click();
        seen << card.edLibelle->text() + QLatin1Char('/') + card.edCode->text();
        // ESP's type button is id 0, the same id that creates 'ESP' in the first test.
        EXPECT_EQ(card.types->checkedId(), 0); // "ESP"
        // A used mode is refused from the card, and the card stays on it.
        card.navigator->button(tdv::ui::NavigateButton::First)->click();
        // CHB is used, so the deletion is refused and the card still shows CHB.
        card.cmdDelete->click();
        seen << card.edCode->text();
        // An unused one goes; the card shows the mode current afterwards.
        card.navigator->button(tdv::ui::NavigateButton::Last)->click();
        // VIB is unused and deleted. The card then shows ESP.
        card.cmdDelete->click();
        seen << card.edCode->text();
        // Once a field is edited the navigator waits for OK or Cancel.
        card.edLibelle->setText(QStringLiteral("Espèces"));
        // setText() never emits textEdited, which Qt emits only for user edits. It is emitted by
        // hand so the card enters its edit state.
        Q_EMIT card.edLibelle->textEdited(card.edLibelle->text());
        EXPECT_FALSE(card.navigator->isEnabled());
        EXPECT_FALSE(card.cmdCreate->isEnabled());
        // Cancel drops the label edit, so ESP keeps its label and the table holds two rows.
        card.cancel();
        return card.result();
    };
    press(list, "cmdView");
    EXPECT_EQ(seen, QStringList({"Chèque", "Espèce/ESP", "CHB", "ESP"}));
    EXPECT_EQ(boxes.first().text,
              QStringLiteral("Le mode de règlement est utilisé dans les tables factures :"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT WHERE CODE_REG = 'VIB'"), 0);
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 2);

    // A creation from the card stores a new mode; below level 5 none starts.
    list.onCard = [](TfmFicheModeReglement &card) {
        UserLevel = 2;
        card.cmdCreate->click();
        EXPECT_FALSE(card.edLibelle->text().isEmpty());
        UserLevel = 5;
        card.cmdCreate->click();
        EXPECT_TRUE(card.edLibelle->text().isEmpty());
        card.types->button(5)->click();
        card.edLibelle->setText(QStringLiteral("Avoir"));
        card.show();
        card.ok();
        return card.result();
    };
    press(list, "cmdView");
    EXPECT_EQ(count(common(), "SELECT Num_Code_Reg FROM REGLEMENT WHERE CODE_REG = 'AVR'"), 3);
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 3);
}

// At level 4, each of the three commands is refused with one message, no card opens and the table
// is untouched.
TEST_F(PaymentModes, LevelFourIsRefusedEveryWrite)
{
    UserLevel = 4;
    TfmReglement list;
    int cards = 0;
    // The handler counts calls and, through the comma operator, returns mrOk, so any card that did
    // open would count.
    list.onCard = [&](TfmFicheModeReglement &) { return ++cards, int(tdv::ui::mrOk); };
    for (const char *command : {"cmdCreate", "cmdView", "cmdDelete"})
        press(list, command);
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_EQ(cards, 0);
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 2);
}

} // namespace
