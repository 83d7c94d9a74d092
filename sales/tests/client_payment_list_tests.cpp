// The client payment list: ticked lines settled, cancelled and validated,
// with the totals in the footer and each column sorting by its own values.

#include "reference_fixture.h"
#include "sales/PaymentDialogs.h"
#include "sales/TfmListeReglement.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace {

class ClientPaymentList : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        // Saved's fields are filled in this order (stamp on, stamp mode, rate, postal table,
        // decimals), so the list must keep that order for TearDown to put each global back where
        // it came from.
        saved_ = {StampDutyOn, StampMode, TauxTimbre, TableCodePostaux, DecimalCurrency};
        // With stamp duty on and TauxTimbre 1, the test below expects a 10 stamp on a 1 000 cash
        // settlement, stored as 1 010 on the line and as 10 on the invoice.
        StampDutyOn = true;
        StampMode.clear();
        TauxTimbre = 1;
        TableCodePostaux = QStringLiteral("ag");
        // Two decimals give the footer texts such as "Total : 1320.00".
        DecimalCurrency = 2;
        // Only two payment modes are left, so cashCard can find "Espèce" by its exact label.
        common().exec("DELETE FROM REGLEMENT");
        common().exec(
            "INSERT INTO REGLEMENT (CODE_REG, LIBELLE, TYPE, Num_Code_Reg) VALUES ('ESP', 'Espèce', 'E', "
            "1), ('CHB', 'Chèque bancaire', 'C', 2)");
        tdv::db::Database &db = company();
        // The 'RC' prefix is what makes a settled line's Num_Reg read "RC000001".
        db.exec("INSERT INTO Codification (Code_facture_client, Code_reg_client) VALUES ('FC', 'RC')");
        db.exec("INSERT INTO Client (Code_client, nom) VALUES ('CL01', 'Dupont'), ('CL02', 'Alami')");
        db.exec(
            "INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, Valider) VALUES (1, 'FC0001', "
            "'2026-03-01', 'CL01', ?), (2, 'FC0002', '2026-03-02', 'CL02', ?)",
            {true, false});
        // Open lines of 1 000 and 20 on the first invoice, 300 on the second.
        db.exec(
            "INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, id_fact, Code_client, Montant_Reg, Timbre, "
            "Regler, Acompte, Valider, Code_Reg) VALUES (1, '000000', 1, 'CL01', 1000, 0, ?, ?, ?, 'ATT'), "
            "(2, '000000', 1, 'CL01', 20, 0, ?, ?, ?, 'ATT'), (3, '000000', 2, 'CL02', 300, 0, ?, ?, ?, "
            "'ATT')",
            {false, false, false, false, false, false, false, false, false});
    }
    // The globals go back before the base class tears down.
    void TearDown() override
    {
        StampDutyOn = saved_.stampOn;
        StampMode = saved_.stampMode;
        TauxTimbre = saved_.rate;
        TableCodePostaux = saved_.postal;
        DecimalCurrency = saved_.decimals;
        ReferenceWindowTest::TearDown();
    }
    // Installed as the list's onCard hook: it picks cash, shows the card, accepts it and returns
    // the card's result as the dialog code.
    static int cashCard(TfrmFicheReglement &card)
    {
        card.edMode->setCurrentIndex(card.edMode->findText(QStringLiteral("Espèce")));
        card.show();
        card.ok();
        return card.result();
    }
    // Reads the text of one column in display order, so after sortByColumn it gives the sorted
    // sequence.
    QStringList column(TfmListeReglement &list, int col)
    {
        QStringList out;
        for (int r = 0; r < list.dbgReglement->rowCount(); ++r)
            out << list.dbgReglement->item(r, col)->text();
        return out;
    }

private:
    struct Saved {
        bool stampOn;
        QString stampMode;
        double rate;
        QString postal;
        quint16 decimals;
    } saved_{};
};

} // namespace

// Open lines of 1 000, 20 and 300 give the first footer, 1 320, with nothing settled yet.
TEST_F(ClientPaymentList, SettlesCancelsAndValidatesTickedLinesWithFooters)
{
    TfmListeReglement list;
    list.onCard = cashCard;
    EXPECT_EQ(list.lblTotal->text(), QStringLiteral("Total : 1320.00"));
    EXPECT_EQ(list.lblRegle->text(), QStringLiteral("Total réglé : 0.00"));

    // Settling 1 000 in cash: 1 000 plus the stamp, the invoice's stamp total up.
    list.setCurrentLine(1);
    list.mnReglerClick();
    EXPECT_EQ(company().scalar("SELECT Montant_Reg FROM Reglement_Client WHERE Num_Ligne = 1").toDouble(),
              1010.0);
    EXPECT_EQ(company().scalar("SELECT Num_Reg FROM Reglement_Client WHERE Num_Ligne = 1").toString(),
              QStringLiteral("RC000001"));
    EXPECT_EQ(company().scalar("SELECT Montant_timbre FROM Facture WHERE Num_Ligne = 1").toDouble(), 10.0);
    // The total rises by the 10 stamp to 1 330 and the settled total is the 1 010 just stored.
    EXPECT_EQ(list.lblTotal->text(), QStringLiteral("Total : 1330.00"));
    EXPECT_EQ(list.lblRegle->text(), QStringLiteral("Total réglé : 1010.00"));
    list.setCurrentLine(3);
    list.mnReglerClick();

    // Validation: an unsettled ticked line stops it; then line 3's own
    // invoice is not validated, whatever the current line.
    list.tick(1, true);
    list.tick(2, true);
    list.mnValiderClick();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Reglement_Client WHERE Valider = ?", {true}).toInt(), 0);
    list.tick(2, false);
    list.tick(3, true);
    list.setCurrentLine(1);
    list.mnValiderClick();
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("La pièce concernée doit être validée")));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Reglement_Client WHERE Valider = ?", {true}).toInt(), 0);

    // Cancelling line 3's settlement gives back its open line of 300.
    list.tick(1, false);
    list.mnCancelReglementClick();
    EXPECT_EQ(company().scalar("SELECT Montant_Reg FROM Reglement_Client WHERE Num_Ligne = 3").toDouble(),
              300.0);
    EXPECT_FALSE(company().scalar("SELECT Regler FROM Reglement_Client WHERE Num_Ligne = 3").toBool());

    list.tick(3, false);
    list.tick(1, true);
    list.mnValiderClick();
    // The count of processed lines is shown as two digits.
    EXPECT_EQ(boxes.last().text, QStringLiteral("Ligne(s) traitée(s)  : 01"));
    EXPECT_TRUE(company().scalar("SELECT Valider FROM Reglement_Client WHERE Num_Ligne = 1").toBool());
    // A validated line is neither settled again nor cancelled.
    list.setCurrentLine(1);
    list.mnReglerClick();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Le montant est déjà réglé et validé."));
    list.mnCancelReglementClick();
    EXPECT_TRUE(company().scalar("SELECT Regler FROM Reglement_Client WHERE Num_Ligne = 1").toBool());
}

TEST_F(ClientPaymentList, EachColumnSortsByItsOwnValues)
{
    TfmListeReglement list;
    // Column 3 compares as numbers; compared as text, "1000.00" would sort before "20.00".
    list.dbgReglement->sortByColumn(3, Qt::AscendingOrder); // amounts as numbers: 20 before 300 before 1000
    EXPECT_EQ(column(list, 3),
              (QStringList{QStringLiteral("20.00"), QStringLiteral("300.00"), QStringLiteral("1000.00")}));
    list.dbgReglement->sortByColumn(9, Qt::AscendingOrder); // the client's name
    EXPECT_EQ(column(list, 9).first(), QStringLiteral("Alami"));
    list.dbgReglement->sortByColumn(0, Qt::DescendingOrder);
    // Column 0 holds the line numbers, here in descending order.
    EXPECT_EQ(column(list, 0), (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
}
