// The payment dialogs (payment card, down payment, instalment split) and the
// line warehouse dialog, driven as a user would.

#include "reference_fixture.h"
#include "sales/PaymentDialogs.h"
#include "sales/TfrmDepotRetrait.h"

#include "datalayer/documents/Invoices.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Predicate.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/kit/LookupField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using tdv::db::Currency;

namespace {

class PaymentDialogs : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the common database and the globals exist before they are
        // read and overwritten here.
        ReferenceWindowTest::SetUp();
        // Takes a snapshot of the globals before changing them, so TearDown can put them back.
        // ValidationStockVente is saved even though SetUp leaves it alone, because the warehouse
        // test sets it.
        saved_ = {StampDutyOn,          StampMode,   TauxTimbre, TableCodePostaux, TauxArrondi,
                  ValidationStockVente, StockNegatif};
        // With stamp duty on, an empty stamp mode and a rate of 1, the card tests expect a 1000
        // amount to carry a 10.00 stamp.
        StampDutyOn = true;
        StampMode.clear();
        TauxTimbre = 1;
        TableCodePostaux = QStringLiteral("ag");
        TauxArrondi = 100;
        StockNegatif = false;
        // The table is emptied first so the inserts cannot clash with codes already there. The
        // three modes give one row each of type 'E', 'C' and 'A'. The card must not offer the 'A'
        // row.
        common().exec("DELETE FROM REGLEMENT");
        common().exec(
            "INSERT INTO REGLEMENT (CODE_REG, LIBELLE, TYPE, Num_Code_Reg) VALUES ('ESP', 'Espèce', 'E', "
            "1), ('CHB', 'Chèque bancaire', 'C', 2), ('ATT', 'En attente', 'A', 9)");
        // There are two banks, so the card's bank list has entries to choose from and to clear.
        common().exec("DELETE FROM banque");
        common().exec(
            "INSERT INTO banque (Code_banque, Initial, Nom_banque) VALUES (1, 'BNA', 'Banque nationale'), "
            "(2, 'CPA', 'Crédit populaire')");
    }
    // Puts back every global saved in SetUp before the base TearDown runs, so later tests in the
    // same process start from their own values.
    void TearDown() override
    {
        StampDutyOn = saved_.stampOn;
        StampMode = saved_.stampMode;
        TauxTimbre = saved_.stampRate;
        TableCodePostaux = saved_.postal;
        TauxArrondi = saved_.step;
        ValidationStockVente = saved_.stage;
        StockNegatif = saved_.negative;
        ReferenceWindowTest::TearDown();
    }
    // Selects by visible text. findText returns -1 for an absent label, and setCurrentIndex(-1)
    // leaves the box with no choice. A wrong label therefore shows up as the dialog's own refusal.
    static void chooseMode(QComboBox *box, const QString &label)
    {
        box->setCurrentIndex(box->findText(label));
    }
    // Runs the dialog's OK; true when it closed accepted.
    static bool pressOk(tdv::ui::kit::CardWindow &w)
    {
        // The window is shown before OK runs. result() is then compared with mrOk, so a refusal
        // that keeps the window open reads as false.
        w.show();
        w.ok();
        return w.result() == tdv::ui::mrOk;
    }

private:
    // The fields follow the globals in the order SetUp lists them, and SetUp fills them by brace
    // initialisation. saved_{} holds zeros until then.
    struct Saved {
        bool stampOn;
        QString stampMode;
        double stampRate;
        QString postal;
        int step;
        QString stage;
        bool negative;
    } saved_{};
};

} // namespace

// The card is loaded with 1000. With rate 1 the stamp is 10.00 and the total 1010.00. After a
// cheque is chosen, OK is refused three times, once for each missing detail, in this order: bank,
// reference, date. Only then is it accepted.
TEST_F(PaymentDialogs, PaymentCardStampFollowsTheModeAndChequesNeedTheirDetails)
{
    TfrmFicheReglement card;
    card.loadAmount(Currency::fromUnits(1000));
    EXPECT_EQ(card.edTimbre->text(), QStringLiteral("10.00"));
    EXPECT_EQ(card.edTotal->text(), QStringLiteral("1010.00"));

    // No mode chosen: refused, the card stays open.
    EXPECT_FALSE(pressOk(card));
    // Exactly one message follows the first refusal. The later checks read only the newest one.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Mode de règlement incorrect."));

    chooseMode(card.edMode, QStringLiteral("Chèque bancaire"));
    // Choosing the cheque drops the 10.00 stamp, so the total falls back to the bare amount.
    EXPECT_EQ(card.edTotal->text(), QStringLiteral("1000.00")); // no stamp on a cheque
    EXPECT_TRUE(card.edBanque->isEnabled());
    EXPECT_FALSE(pressOk(card));
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Vous devez renseigner le nom de la banque pour le mode sélectionné."));
    // The list shows each bank as "initial - name", but the entry keeps only the initial ("BNA").
    card.edBanque->setCurrentIndex(card.edBanque->findText(QStringLiteral("BNA - Banque nationale")));
    EXPECT_FALSE(pressOk(card));
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Veuillez indiquer la référence de la pièce bancaire/postale"));
    card.edReference->setText(QStringLiteral("CH 0042"));
    EXPECT_FALSE(pressOk(card));
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Veuillez indiquer la date de la référence bancaire/postale"));
    // The date is the last missing detail, so OK now closes accepted.
    card.edDatePiece->setDate(QDate(2026, 3, 2));
    ASSERT_TRUE(pressOk(card));
    // The entry carries the seeded REGLEMENT row's code, type and number ('CHB', 'C', 2), the full
    // 1000 and a zero stamp.
    const tdv::data::PaymentEntry e = card.entry();
    EXPECT_EQ(e.codeReg, QStringLiteral("CHB"));
    EXPECT_EQ(e.typeReg, QStringLiteral("C"));
    EXPECT_EQ(e.numCodeReg, 2);
    EXPECT_EQ(e.banque, QStringLiteral("BNA"));
    EXPECT_EQ(e.reference, QStringLiteral("CH 0042"));
    EXPECT_EQ(e.dateCheque, QDate(2026, 3, 2));
    EXPECT_DOUBLE_EQ(e.amount.toDouble(), 1000);
    EXPECT_DOUBLE_EQ(e.stamp.toDouble(), 0);
    EXPECT_EQ(card.edMode->findText(QStringLiteral("En attente")),
              -1); // the open line's mode is never offered
}

// Switching from cheque to cash disables the bank, empties the reference and puts the 10.00 stamp
// back (1010.00). Checking chkTimbre then leaves the stamp out (1000.00). The amount stays 1000 in
// every case.
TEST_F(PaymentDialogs, CashClearsTheBankAndTheStampMayBeLeftOut)
{
    TfrmFicheReglement card;
    card.loadAmount(Currency::fromUnits(1000));
    chooseMode(card.edMode, QStringLiteral("Chèque bancaire"));
    // Any bank will do here; it only gives the cash switch something to clear.
    card.edBanque->setCurrentIndex(1);
    card.edReference->setText(QStringLiteral("X"));
    chooseMode(card.edMode, QStringLiteral("Espèce"));
    EXPECT_FALSE(card.edBanque->isEnabled());
    EXPECT_TRUE(card.edReference->text().isEmpty());
    EXPECT_EQ(card.edTotal->text(), QStringLiteral("1010.00"));
    card.chkTimbre->setChecked(true);
    EXPECT_EQ(card.edTotal->text(), QStringLiteral("1000.00"));
    ASSERT_TRUE(pressOk(card));
    // After cash, the entry carries an empty bank.
    EXPECT_EQ(card.entry().banque, QString());
    EXPECT_DOUBLE_EQ(card.entry().amount.toDouble(), 1000);

    // Stamp duty off for the company: its controls are hidden.
    StampDutyOn = false;
    // StampDutyOn is set to false before this card is built, and its stamp box is hidden. The
    // total equals the amount.
    TfrmFicheReglement plain;
    plain.loadAmount(Currency::fromUnits(1000));
    // The card is shown first. isVisible() is false for any widget whose window is not shown, so
    // without this the hidden-box check would pass for any card.
    plain.show();
    EXPECT_FALSE(plain.edTimbre->isVisible());
    EXPECT_EQ(plain.edTotal->text(), QStringLiteral("1000.00"));
}

// Each case builds a fresh dialog for a 1000 invoice. The checks run in this order: mode, non-zero
// amount, amount below the document. "999.996" becomes 1000.00 after rounding, which is not below
// 1000, so it is refused. "999.99" is accepted.
TEST_F(PaymentDialogs, DownPaymentIsRoundedThenKeptBelowTheDocument)
{
    struct Case {
        const char *typed;
        bool withMode;
        bool accepted;
        const char *box;
    };
    const Case cases[] = {
        {"300", false, false, "Mode de règlement obligatoire"},
        {"0", true, false, "Veuillez indiquer le montant de l'acompte"},
        {"1000", true, false, "L'acompte doit être inférieur au montant de la pièce."},
        {"999.996", true, false,
         "L'acompte doit être inférieur au montant de la pièce."}, // 1 000.00 once rounded
        {"999.99", true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared on every case, so size() == 1 counts only this case's message.
        boxes.clear();
        TfmAcompte dlg;
        // The document type and amount are set before typing. The down payment is checked against
        // the SetMontantPiece value.
        dlg.SetTypePiece(QStringLiteral("FC"));
        dlg.SetMontantPiece(Currency::fromUnits(1000));
        dlg.edNumReg->setText(QStringLiteral("RC000001"));
        if (c.withMode)
            chooseMode(dlg.cboMode, QStringLiteral("Espèce"));
        // The typed values are plain ASCII, so fromLatin1 is used. The expected messages hold
        // accented letters, so they are read with fromUtf8.
        dlg.edAcompte->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(pressOk(dlg), c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes.last().text, QString::fromUtf8(c.box));
        } else {
            // Only the last case gets here. The amount is kept as typed and the mode code is the
            // seeded 'ESP'.
            EXPECT_DOUBLE_EQ(dlg.entry().amount.toDouble(), 999.99);
            EXPECT_EQ(dlg.entry().codeReg, QStringLiteral("ESP"));
        }
    }
}

// With no value and the default choice (by number), OK is refused with the "Nombre" message. After
// rbMontant is checked, the refusal names "Montant" instead. A value of 300 is then accepted, and
// byNumber() turns false.
TEST_F(PaymentDialogs, SplitNeedsAPositiveValueAndNamesTheChoice)
{
    TfrmEcheance dlg;
    EXPECT_FALSE(pressOk(dlg));
    // The double space belongs to the dialog's text, which is compared as it stands.
    EXPECT_EQ(boxes.last().text, QStringLiteral("Incorrect  Nombre : "));
    dlg.rbMontant->setChecked(true);
    EXPECT_FALSE(pressOk(dlg));
    EXPECT_EQ(boxes.last().text, QStringLiteral("Incorrect  Montant : "));
    dlg.edValeur->setText(QStringLiteral("300"));
    ASSERT_TRUE(pressOk(dlg));
    EXPECT_FALSE(dlg.byNumber());
    EXPECT_DOUBLE_EQ(dlg.value(), 300);
}

// An invoice with two lines in D1, one for each article, saved with stock validated at the invoice
// stage. Moving every line to D2 is all or nothing: while A2 has 0 there, neither line moves. Once
// A2 has 2 there, both lines and their encours_stock rows move.
TEST_F(PaymentDialogs, LineWarehouseDialogMovesEveryLineWithItsPendingRow)
{
    // With validation at the invoice stage, the save leaves one encours_stock row per line, and
    // pendingDepots reads those rows.
    ValidationStockVente = QStringLiteral("FACTURE");
    tdv::db::Database &db = company();
    // A folder in use has been brought to the current layout when opened.
    for (const tdv::db::TableDef &t : tdv::data::companySchema().tables())
        for (const tdv::db::FieldDef &f : t.added)
            if (db.tableExists(t.name) && !db.fieldExists(t.name, f.name))
                tdv::db::TableAdmin::addField(db, t.name, f);
    // Stock per warehouse in det_dep: A1 has 9 in D1 and 5 in D2; A2 has 9 in D1 and 0 in D2.
    db.exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central'), ('D2', 'Annexe')");
    // Both articles have STOCK_GERE true, so the move checks what D2 holds.
    db.exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_article, STOCK_GERE) VALUES (1, 'A1', 'Vis', "
            "?), (2, "
            "'A2', 'Ecrou', ?)",
            {true, true});
    db.exec("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES (1, 'D1', 'A1', "
            "9), (2, "
            "'D1', 'A2', 9), (3, 'D2', 'A1', 5), (4, 'D2', 'A2', 0)");
    db.exec("INSERT INTO Client (Code_client, nom) VALUES ('CL01', 'Dupont')");
    // The invoice and payment prefixes and an invoice counter at 0 let the save number the
    // invoice.
    db.exec("INSERT INTO Codification (Code_facture_client, Code_reg_client) VALUES ('FC', 'RC')");
    db.exec("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', 0)");
    tdv::data::InvoiceEdit inv(*module);
    ASSERT_TRUE(inv.openNew().ok());
    inv.header().edit();
    inv.header().fieldByName(QStringLiteral("Code_client"))->setAsString(QStringLiteral("CL01"));
    inv.header().post();
    // Each line has quantity 1 at 10, taken from D1.
    for (const char *article : {"A1", "A2"}) {
        inv.lines().append();
        inv.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(QString::fromLatin1(article));
        inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1);
        inv.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(10);
        inv.lines().fieldByName(QStringLiteral("code_depot"))->setAsString(QStringLiteral("D1"));
        inv.lines().post();
    }
    // The save result's text is written out if the save fails.
    const tdv::data::InvoiceSave saved = inv.save();
    ASSERT_TRUE(saved.ok()) << saved.text().toStdString();

    // The table is filtered on id_fact, so the dialog walks only this invoice's lines.
    tdv::db::Table lines(&db, QStringLiteral("facture_ligne"));
    lines.setFilter(tdv::db::Predicate::eq(QStringLiteral("id_fact"), saved.id));
    lines.setFiltered(true);
    lines.open();
    // Returns the depots of the encours_stock rows joined in ligne_id order, so two lines read as
    // "D1,D1".
    const auto pendingDepots = [&] {
        return db
            .scalar(
                "SELECT GROUP_CONCAT(code_depot, ',') FROM (SELECT code_depot FROM encours_stock ORDER BY "
                "ligne_id)")
            .toString();
    };

    TfrmDepotRetrait dlg;
    // The lines and the document are given before show(). The labels then describe the first line:
    // its depot, and the article as "code - name".
    dlg.SetLignes(&lines);
    dlg.setDocument(*tdv::data::documentKind(u"FC"), saved.id);
    dlg.show();
    EXPECT_EQ(dlg.Label5->text(), QStringLiteral("D1"));
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("A1 - Vis"));
    // Nothing chosen yet.
    dlg.ok();
    // OK with no target depot changes nothing and is refused.
    EXPECT_NE(dlg.result(), tdv::ui::mrOk);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Aucun changement... cliquez sur Annuler"));

    // Every line to D2: A2 has nothing available there, so no line moves.
    dlg.cboDepot->codeEdit()->setText(QStringLiteral("D2"));
    // chkApply sends every line to the chosen depot, not only the shown one.
    dlg.chkApply->setChecked(true);
    dlg.ok();
    EXPECT_NE(dlg.result(), tdv::ui::mrOk);
    // A2 has 0 in D2, so the whole move is refused and both pending rows stay in D1.
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Impossible d'effectuer cette opération !")));
    EXPECT_EQ(pendingDepots(), QStringLiteral("D1,D1"));

    // The num_ligne 4 row is A2 in D2. Its 2 units cover the line's quantity of 1.
    db.exec("UPDATE det_dep SET Stock_actuel = 2 WHERE num_ligne = 4");
    // The same dialog is confirmed again, with its choices unchanged.
    dlg.ok();
    EXPECT_EQ(dlg.result(), tdv::ui::mrOk);
    // Both invoice lines and their pending rows now point to D2.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM facture_ligne WHERE CODE_DEPOT = 'D2'").toInt(), 2);
    EXPECT_EQ(pendingDepots(), QStringLiteral("D2,D2"));
}
