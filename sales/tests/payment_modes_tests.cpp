// Payment modes: common to every company folder, kept while a payment line
// of any folder uses them, one mode per code.

#include "reference_fixture.h"
#include "sales/PaymentModes.h"

#include "platform/db/dataset/DataSet.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>

namespace {

class PaymentModes : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        common().exec("DELETE FROM REGLEMENT");
        common().exec("INSERT INTO REGLEMENT (CODE_REG, LIBELLE, Num_Code_Reg) VALUES ('ESP', 'Espèce', 1),"
                      " ('CHB', 'Chèque', 2)");
        module->Reglement.open();
    }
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
    list.onCard = choose(3, QStringLiteral("Virement")); // "VIB"
    press(list, "cmdCreate");
    EXPECT_EQ(count(common(), "SELECT Num_Code_Reg FROM REGLEMENT WHERE CODE_REG = 'VIB'"), 3);

    list.onCard = choose(0, QStringLiteral("Encore")); // "ESP" exists
    press(list, "cmdCreate");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Code règlement déjà utilisé"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 3);

    // Editing keeps its own code.
    ASSERT_TRUE(module->Reglement.locate("CODE_REG", "CHB"));
    list.onCard = [](TfmFicheModeReglement &card) {
        card.edLibelle->setText(QStringLiteral("Chèque bancaire"));
        card.show();
        card.ok();
        return card.result();
    };
    press(list, "cmdView");
    EXPECT_EQ(common().scalar("SELECT LIBELLE FROM REGLEMENT WHERE CODE_REG = 'CHB'").toString(),
              QStringLiteral("Chèque bancaire"));

    TfmFicheModeReglement card;
    card.load(true);
    card.edCode->setText(QStringLiteral("a1b"));
    EXPECT_FALSE(card.edCode->hasAcceptableInput() && card.edCode->text() == QStringLiteral("a1b"));
}

TEST_F(PaymentModes, ModeUsedByAPaymentLineOfAnyFolderIsKept)
{
    folder->addCompany(QStringLiteral("Second"));
    common().exec("INSERT INTO als_db (Nom_alias) VALUES ('Test'), ('Second')");
    {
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
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 2);

    ASSERT_TRUE(module->Reglement.locate("CODE_REG", "ESP"));
    press(list, "cmdDelete");
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 1);
}

TEST_F(PaymentModes, LevelFourIsRefusedEveryWrite)
{
    UserLevel = 4;
    TfmReglement list;
    int cards = 0;
    list.onCard = [&](TfmFicheModeReglement &) { return ++cards, int(tdv::ui::mrOk); };
    for (const char *command : {"cmdCreate", "cmdView", "cmdDelete"})
        press(list, command);
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_EQ(cards, 0);
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM REGLEMENT"), 2);
}

} // namespace
