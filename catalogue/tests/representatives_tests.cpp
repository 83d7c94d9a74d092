// Sales representatives: numbering, and the orders tab with the commission
// each order earns at its own rate and the totals.

#include "catalogue/Representatives.h"
#include "reference_fixture.h"

#include "datalayer/ReferenceTables.h"
#include "platform/db/dataset/Query.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>

namespace {

using Representatives = ReferenceWindowTest;

TEST_F(Representatives, OrdersTabSumsTotalsAndCommissionAtEachOrdersRate)
{
    // Orders get their own representative and rate columns, which the orders tab and the totals
    // read.
    company().exec("ALTER TABLE Commande_Client ADD COLUMN com_id INTEGER");
    company().exec("ALTER TABLE Commande_Client ADD COLUMN com_taux DOUBLE");
    company().exec(
        "INSERT INTO COMMERCIAUX (com_id, com_nom, com_prenoms, com_taux) VALUES (1, 'Martin', 'Paul', 5),"
        " (2, 'Durand', 'Anne', 3)");
    company().exec(
        "INSERT INTO Commande_Client (Num_Commande, Code_client, total_ht, com_id, com_taux) VALUES"
        " ('C1', 'CL1', 1000, 1, 5), ('C2', 'CL1', 200, 1, 10), ('C3', 'CL2', 500, 2, 3)");
    // Representative 1 has 1000 at 5 % (50) plus 200 at the order's own 10 % (20): 1200 before tax
    // and 70 of commission, even though the representative's rate is 5.
    const tdv::data::CommissionTotals first = tdv::data::representativeTotals(company(), 1);
    EXPECT_DOUBLE_EQ(first.totalHt, 1200);
    EXPECT_DOUBLE_EQ(first.commission, 70);

    // MoneyFormat is global, so it is set before the window shows amounts and cleared at the end.
    MoneyFormat = QStringLiteral("# ##0.00");
    TfmListeCommerciaux window;
    window.tabs->setCurrentIndex(1);
    EXPECT_EQ(window.QryCommande.recordCount(), 2);
    EXPECT_EQ(window.lblTotalHt->text(), QStringLiteral("1 200.00"));
    EXPECT_EQ(window.lblTotalCommission->text(), QStringLiteral("70.00"));
    // Moving to representative 2 refreshes the orders: one order of 500 at 3 % gives 15.
    window.QryCommerciaux.next();
    EXPECT_EQ(window.QryCommande.recordCount(), 1);
    EXPECT_EQ(window.lblTotalCommission->text(), QStringLiteral("15.00"));

    // A new representative takes the next number; a changed rate leaves the
    // orders' commission as it was.
    window.onEntry = [](TfrmCommerciaux &entry) {
        entry.edNom->setText(QStringLiteral("Petit"));
        entry.edPrenom->setText(QStringLiteral("Luc"));
        entry.show();
        entry.ok();
        return entry.result();
    };
    press(window, "cmdCreate");
    // The greatest code is 2, so the new representative gets 3.
    EXPECT_EQ(count(company(), "SELECT com_id FROM COMMERCIAUX WHERE com_nom = 'Petit'"), 3);
    window.onEntry = [](TfrmCommerciaux &entry) {
        entry.edComission->setValue(20);
        entry.show();
        entry.ok();
        return entry.result();
    };
    press(window, "cmdModify"); // the first representative
    EXPECT_EQ(count(company(), "SELECT com_taux FROM COMMERCIAUX WHERE com_id = 1"), 20);
    // Rate 20 on the representative leaves the 70 unchanged, because each order keeps its own
    // com_taux.
    EXPECT_DOUBLE_EQ(tdv::data::representativeTotals(company(), 1).commission, 70);
    MoneyFormat.clear();
}

TEST_F(Representatives, ListShowsTheCountryNameAndTheDialogStoresThePickedCode)
{
    common().exec("INSERT INTO pays (CODE, NOM_PAYS) VALUES ('ZQ1', 'Arnor'), ('ZQ2', 'Bréhon')");
    company().exec("INSERT INTO COMMERCIAUX (com_id, com_nom, com_prenoms, com_pays) VALUES"
                   " (1, 'Martin', 'Paul', 'ZQ2'), (2, 'Durand', 'Anne', 'ZQ9'), (3, 'Petit', 'Luc', 'ZQ1')");
    TfmListeCommerciaux window;
    QStringList countries;
    for (window.QryCommerciaux.first(); !window.QryCommerciaux.eof(); window.QryCommerciaux.next())
        countries << window.QryCommerciaux.fieldByName("nom_pays")->asString();
    // ZQ9 has no pays row: that representative is still listed, with an empty country name.
    EXPECT_EQ(countries, QStringList({"Bréhon", "", "Arnor"}));

    window.QryCommerciaux.first();
    window.onEntry = [](TfrmCommerciaux &entry) {
        EXPECT_EQ(entry.edCboPays->text(), QStringLiteral("Bréhon"));
        // The country picker is replaced, so cmdPays takes ZQ1/Arnor without showing a list.
        entry.pickCountry = [] { return std::make_pair(QStringLiteral("ZQ1"), QStringLiteral("Arnor")); };
        entry.cmdPays->click();
        entry.show();
        entry.ok();
        return entry.result();
    };
    press(window, "cmdModify");
    EXPECT_EQ(company().scalar("SELECT com_pays FROM COMMERCIAUX WHERE com_id = 1").toString(),
              QStringLiteral("ZQ1"));
    ASSERT_TRUE(window.QryCommerciaux.locate("com_id", 1));
    // After the save the list shows the new country's name, read again through pays.
    EXPECT_EQ(window.QryCommerciaux.fieldByName("nom_pays")->asString(), QStringLiteral("Arnor"));
}

TEST_F(Representatives, NamesAreRequiredAndLevelTwoCannotWrite)
{
    TfrmCommerciaux entry;
    entry.show();
    entry.ok();
    // The last name is checked first, then the first name, and the dialog stays open after each
    // box.
    EXPECT_EQ(boxes.last().text, QStringLiteral("Nom du commercial obligatoire !"));
    entry.edNom->setText(QStringLiteral("Petit"));
    entry.ok();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Prénom du commercial obligatoire !"));
    EXPECT_TRUE(entry.isVisible());

    UserLevel = 2;
    boxes.clear();
    TfmListeCommerciaux window; // an older folder: no representative on its orders yet
    // No com_id column has been added to Commande_Client here, and the orders query returns no
    // rows instead of failing.
    EXPECT_EQ(window.QryCommande.recordCount(), 0);
    int entries = 0;
    window.onEntry = [&](TfrmCommerciaux &) { return ++entries, int(tdv::ui::mrOk); };
    press(window, "cmdCreate");
    press(window, "cmdModify");
    EXPECT_EQ(entries, 0);
    // One refusal per command, and no entry dialog opened.
    EXPECT_EQ(boxes.size(), 2);
}

} // namespace
