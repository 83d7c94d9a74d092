// The supplier invoice's units of work: stored totals, the save's checks,
// line numbers, pending stock, the open line and the net to pay, its
// payments (stamp duty, split, levels, numbers between workstations), the
// states that refuse changes, and its other taxes.

#include "purchase_fixture.h"

#include "datalayer/purchasing/PurchasePrint.h"
#include "datalayer/purchasing/SupplierInvoices.h"
#include "datalayer/purchasing/SupplierPayments.h"
#include "datalayer/schema/SchemaCatalog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tdv::data::Refusal;
using tdv::data::SupplierInvoiceEdit;
using tdv::data::SupplierInvoiceSave;

namespace {

// Fixture for the supplier invoice tests. SetUp saves three globals and forces known values, so
// every test starts from 2 decimals, no stamp duty, up to 4 instalments and stock validated at
// invoicing. TearDown puts the saved values back. Tests that change TauxArrondi,
// ValidationStockAchat or UserLevel set those themselves.
class SupplierInvoices : public PurchaseTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so db() and module exist before the tax table check below
        // uses them.
        PurchaseTest::SetUp();
        // Values are kept as the base setup left them, so TearDown can restore them after a test
        // changes the globals.
        savedDecimals_ = DecimalCurrency;
        savedStamp_ = StampDutyOn;
        savedMax_ = MaxEcheanceAllowed;
        MaxEcheanceAllowed = 4;
        DecimalCurrency = 2;
        StampDutyOn = false;
        // At the FACTURE stage a saved invoice writes pending stock rows. The pending-entries test
        // switches to COMMANDE to show that nothing is written then.
        ValidationStockAchat = QStringLiteral("FACTURE");
        // The folder upgrade makes the supplier invoices' tax table.
        if (!db().tableExists(QStringLiteral("facturefour_taxe")))
            tdv::data::createCompanyTable(db(), QStringLiteral("facturefour_taxe.db"));
    }
    void TearDown() override
    {
        // Restored before the base teardown, the reverse of SetUp's order.
        DecimalCurrency = savedDecimals_;
        StampDutyOn = savedStamp_;
        MaxEcheanceAllowed = savedMax_;
        PurchaseTest::TearDown();
    }

    // Only article and quantity are needed. The defaults give a price of 100 with no discount at
    // 19 % VAT, so {"A1", 2} is 200 net with 38 VAT.
    struct InvLine {
        QString article;
        double qty;
        double pu = 100;
        double discount = 0;
        double vat = 19;
    };
    // The supplier goes on the header and is posted before any line is appended. Each line is then
    // appended, filled and posted in depot D1. Lines with an empty article are appended too; the
    // save drops them.
    void fillInvoice(SupplierInvoiceEdit &inv, const QString &supplier, const QList<InvLine> &lines)
    {
        inv.header().edit();
        inv.header().fieldByName(QStringLiteral("Code_four"))->setAsString(supplier);
        inv.header().post();
        for (const InvLine &l : lines) {
            inv.lines().append();
            inv.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(l.article);
            inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(l.qty);
            inv.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(l.pu);
            inv.lines().fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(l.discount);
            inv.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(l.vat);
            inv.lines().fieldByName(QStringLiteral("code_depot"))->setAsString(QStringLiteral("D1"));
            inv.lines().post();
        }
    }
    // The result is returned unchecked, so callers can test refusals. The number and date always
    // overwrite any given in the input. The edit is dropped on return, so a refused invoice leaves
    // nothing open.
    SupplierInvoiceSave saveNew(const QString &supplier, const QList<InvLine> &lines, const QString &numFact,
                                const QDate &date = QDate::currentDate(),
                                SupplierInvoiceEdit::SaveInput in = {})
    {
        SupplierInvoiceEdit inv(*module);
        EXPECT_TRUE(inv.openNew().ok());
        fillInvoice(inv, supplier, lines);
        // The input is taken by value, so setting the number here leaves the caller's copy
        // unchanged.
        in.numFact = numFact;
        in.dateFact = date;
        return inv.save(in);
    }
    // A failed save is reported with its message text. Its id is still returned, so the test
    // carries on against that id.
    QString newInvoice(const QString &supplier, const QList<InvLine> &lines, const QString &numFact,
                       const SupplierInvoiceEdit::SaveInput &in = {})
    {
        const SupplierInvoiceSave s = saveNew(supplier, lines, numFact, QDate::currentDate(), in);
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.id;
    }
    // The column name is spliced into the SQL text and only the id is bound, so callers pass
    // literal column names.
    double header(const QString &id, const char *field)
    {
        return value(QStringLiteral("SELECT %1 FROM Facture_Achat WHERE Id_Facture = ?")
                         .arg(QLatin1String(field)),
                     {id})
            .toDouble();
    }
    // Returns the invoice's payment rows: the open line, instalments and down payments. Most tests
    // read the open line as the first row.
    QList<tdv::data::ClientPaymentRow> lines(const QString &id)
    {
        return tdv::data::supplierPaymentList(*module, id);
    }
    // A cash entry (code ESP, type E), with amount and stamp converted to Currency. Its stamp is 0
    // unless one is given.
    tdv::data::PaymentEntry cash(double amount, double stamp = 0)
    {
        tdv::data::PaymentEntry e;
        e.codeReg = QStringLiteral("ESP");
        e.typeReg = QStringLiteral("E");
        e.numCodeReg = 1;
        e.amount = tdv::db::Currency::fromDouble(amount);
        e.stamp = tdv::db::Currency::fromDouble(stamp);
        return e;
    }
    // Sets the flag directly in SQL, without going through any validation step, to put an invoice
    // in the state that refuses changes.
    void validate(const QString &id)
    {
        sql(QStringLiteral("UPDATE Facture_Achat SET Valider = ? WHERE Id_Facture = ?"), {true, id});
    }

    quint16 savedDecimals_ = 0;
    bool savedStamp_ = false;
    int savedMax_ = 0;
};

TEST_F(SupplierInvoices, StoredTotalsAreTheSumsOfTheRoundedLineAmountsAtEachNumberOfDecimals)
{
    // 5.5 % on 100: the line shows 6.00 (the rate at the amount decimals)
    // while the stored discount keeps the exact rate.
    const tdv::data::SupplierInvoiceLineView shown =
        tdv::data::supplierInvoiceLineView(1, tdv::db::Currency::fromDouble(100), 5.5, 19);
    // The stored discount in the first case below is 5.50 + 3.10 = 8.60. This shows the save uses
    // the exact 5.5 % rate, not the 6.00 shown here.
    EXPECT_DOUBLE_EQ(shown.remise.toDouble(), 6.0);

    // step is written to TauxArrondi for its case. ht, remise and tva are the stored header totals
    // expected at that number of decimals.
    struct Case {
        quint16 decimals;
        int step;
        QList<InvLine> lines;
        double ht, remise, tva;
    };
    const QList<Case> cases{
        // 100 less 5.5 % = 94.50, VAT 17.955 -> 17.96; 3 x 10.333 = 30.999 -> 31.00, less 10 % 3.0999
        // -> 3.10,
        // VAT 7 % of 27.8991 = 1.952937 -> 1.95.
        {2,
         100,
         {{QStringLiteral("A1"), 1, 100, 5.5, 19}, {QStringLiteral("A2"), 3, 10.333, 10, 7}},
         131.00,
         8.60,
         19.91},
        // Three decimals keep the third one: 30.999, 3.100 (3.0999 -> 3.100), 1.953; 17.955.
        {3,
         0,
         {{QStringLiteral("A1"), 1, 100, 5.5, 19}, {QStringLiteral("A2"), 3, 10.333, 10, 7}},
         130.999,
         8.6,
         19.908},
        // No decimals, a step of 1: 100 + 21, discount 5.5 -> 6, VAT 17.955 + 1.47 -> 19.
        {0, 1, {{QStringLiteral("A1"), 1, 100, 5.5, 19}, {QStringLiteral("A2"), 3, 7, 0, 7}}, 121, 6, 19},
    };
    // Each invoice gets its own number (T-1, T-2, T-3). This is needed because the save refuses a
    // number already used by the same supplier in the year.
    int n = 0;
    // The cases share one database, so each reads back its own invoice by id instead of summing
    // tables.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decimals);
        DecimalCurrency = c.decimals;
        TauxArrondi = c.step;
        const QString id = newInvoice(QStringLiteral("F1"), c.lines, QStringLiteral("T-%1").arg(++n));
        // With two decimals, 131.00 = 100 + 31.00. That is the amount before discount, which the
        // discount column then takes separately.
        EXPECT_NEAR(header(id, "Total_ht"), c.ht, 1e-9);
        EXPECT_NEAR(header(id, "Montant_remise"), c.remise, 1e-9);
        EXPECT_NEAR(header(id, "Total_tva"), c.tva, 1e-9);
    }
}

TEST_F(SupplierInvoices, TheFiguresOfAnInvoiceBeingEditedAreTheOnesItsSaveStores)
{
    using tdv::data::SupplierInvoiceTotals;
    // Each total is compared exactly as Currency, so a draft that rounds differently from the save
    // fails here.
    const auto same = [](const SupplierInvoiceTotals &a, const SupplierInvoiceTotals &b) {
        EXPECT_EQ(a.totalHt, b.totalHt);
        EXPECT_EQ(a.remise, b.remise);
        EXPECT_EQ(a.totalTva, b.totalTva);
        EXPECT_EQ(a.autreFrais, b.autreFrais);
        EXPECT_EQ(a.totalTtc, b.totalTtc);
        EXPECT_EQ(a.acompte, b.acompte);
        EXPECT_EQ(a.netAPayer, b.netAPayer);
        EXPECT_EQ(a.lines, b.lines);
    };
    const QList<InvLine> lines{{QStringLiteral("A1"), 1, 100, 5.5, 19},
                               {QStringLiteral("A2"), 3, 10.333, 10, 7}};
    int n = 0;
    for (const quint16 decimals : {quint16(0), quint16(2), quint16(3)}) {
        SCOPED_TRACE(decimals);
        DecimalCurrency = decimals;
        SupplierInvoiceEdit inv(*module);
        ASSERT_TRUE(inv.openNew().ok());
        // A freshly opened invoice with no lines has a zero net to pay.
        EXPECT_EQ(inv.draftTotals().netAPayer, tdv::db::Currency());
        fillInvoice(inv, QStringLiteral("F1"), lines);
        // A line left without article counts for nothing (the save drops it),
        // even while it is being typed.
        inv.lines().append();
        // If counted, this line would add 50 × 1000 = 50000 net, which would make the draft differ
        // from the stored totals.
        inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(50);
        inv.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(1000);
        SupplierInvoiceEdit::SaveInput in;
        in.numFact = QStringLiteral("D-%1").arg(++n);
        in.dateFact = QDate::currentDate();
        in.autreFrais = tdv::db::Currency::fromDouble(12.5);
        in.tvaAutreFrais = tdv::db::Currency::fromDouble(2.38);
        const SupplierInvoiceTotals draft = inv.draftTotals(in);
        // Only the two filled lines count; the line without an article is ignored.
        EXPECT_EQ(draft.lines, 2);
        EXPECT_TRUE(inv.lines().isEditing()); // the line being typed stays as it is
        // The line being typed is cancelled before the save, so the save sees the same two lines
        // as the draft.
        inv.lines().cancel();
        const SupplierInvoiceSave s = inv.save(in);
        ASSERT_TRUE(s.ok()) << s.text().toStdString();
        // The draft must match what supplierInvoiceTotals reads back from the database after the
        // save.
        same(draft, tdv::data::supplierInvoiceTotals(db(), s.id));

        // Modified: a changed quantity shows before the save (nothing
        // written), and the save stores what was shown.
        const SupplierInvoiceTotals before = tdv::data::supplierInvoiceTotals(db(), s.id);
        // The same edit object reopens the saved invoice by id.
        ASSERT_TRUE(inv.open(s.id).ok());
        ASSERT_TRUE(inv.lines().locate(QStringLiteral("Code_article"), QStringLiteral("A1")));
        inv.lines().edit();
        inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(4);
        const SupplierInvoiceTotals edited = inv.draftTotals(in);
        // Raising A1 from 1 to 4 adds 3 × 100 = 300. Total_ht is counted before discount, so the
        // 5.5 % does not reduce the difference.
        EXPECT_EQ(edited.totalHt - before.totalHt, tdv::db::Currency::fromDouble(300));
        // The draft figure changed but the stored total did not, so draftTotals writes nothing.
        EXPECT_EQ(tdv::data::supplierInvoiceTotals(db(), s.id).totalHt, before.totalHt);
        const SupplierInvoiceSave again = inv.save(in);
        ASSERT_TRUE(again.ok()) << again.text().toStdString();
        same(edited, tdv::data::supplierInvoiceTotals(db(), s.id));
    }
}

TEST_F(SupplierInvoices, EachRefusedSaveWritesNothingAndTheBadQuantityNamesItsLine)
{
    // One edit serves every refused save and then the corrected one. This shows a refusal leaves
    // its lines in place.
    SupplierInvoiceEdit inv(*module);
    ASSERT_TRUE(inv.openNew().ok());
    // An empty line between two good ones, then a line of quantity 0.
    fillInvoice(
        inv, QStringLiteral("F1"),
        {{QStringLiteral("A1"), 2}, {QString(), 0}, {QStringLiteral("A2"), 1}, {QStringLiteral("A1"), 0}});
    struct Case {
        QString number;
        QDate date;
        const char *key;
    };
    // The header checks: a missing number, a number that is too long, and a null date. Each of
    // these is refused before the lines are looked at.
    for (const Case &c :
         QList<Case>{{QString(), QDate::currentDate(), "strmsgNumFactureObligatoire"},
                     {QStringLiteral("FA-123456"), QDate::currentDate(), "strmsgNumberTooLong"},
                     {QStringLiteral("F-9"), QDate(), "strmsgDateFactureObligatoire"}}) {
        const SupplierInvoiceSave s = inv.save({.numFact = c.number, .dateFact = c.date});
        EXPECT_EQ(s.key, QLatin1String(c.key));
    }
    const SupplierInvoiceSave bad =
        inv.save({.numFact = QStringLiteral("F-9"), .dateFact = QDate::currentDate()});
    EXPECT_EQ(bad.key, QStringLiteral("strmsgMissingIDorQty"));
    // badLine counts from zero among the kept lines: A1, A2 and then the A1 of quantity 0 at index
    // 2.
    EXPECT_EQ(bad.badLine, 2); // the fourth line, once the empty one is dropped
    // After four refused saves, no invoice, line or payment row exists.
    EXPECT_EQ(count("Facture_Achat"), 0);
    EXPECT_EQ(count("facture_ligne_achat"), 0);
    EXPECT_EQ(count("Reglement_Four"), 0);
    ASSERT_TRUE(inv.isOpen());

    // Corrected in the same edit: saved with its three lines.
    inv.lines().setRecNo(3);
    inv.lines().edit();
    inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(4);
    inv.lines().post();
    const SupplierInvoiceSave s =
        inv.save({.numFact = QStringLiteral("F-9"), .dateFact = QDate::currentDate()});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne_achat WHERE Id_Facture = ?"), {s.id})
                  .toInt(),
              3);

    // Only empty lines: no article.
    SupplierInvoiceEdit none(*module);
    ASSERT_TRUE(none.openNew().ok());
    fillInvoice(none, QStringLiteral("F1"), {{QString(), 1}});
    // With only an empty line, nothing is left once it is dropped. The refusal then names the
    // missing article instead of a bad line.
    EXPECT_EQ(none.save({.numFact = QStringLiteral("F-10"), .dateFact = QDate::currentDate()}).key,
              QStringLiteral("strmsgAnyArticleEntered"));
}

TEST_F(SupplierInvoices, TheSuppliersNumberIsRefusedOnlyWhenTheSameSupplierUsedItInTheYear)
{
    const QDate today = QDate::currentDate();
    newInvoice(QStringLiteral("F1"), {{QStringLiteral("A1"), 1}}, QStringLiteral("FA-1"));
    struct Case {
        QString supplier, number;
        QDate date;
        bool refused;
    };
    // The first two cases are refused: "fa-1" shows the check ignores case, and 1 January shows
    // the whole current year counts. The next two are accepted: another supplier, or the same
    // number dated last year.
    const QList<Case> cases{
        {QStringLiteral("F1"), QStringLiteral("fa-1"), today, true},
        {QStringLiteral("F1"), QStringLiteral("FA-1"), QDate(today.year(), 1, 1), true},
        {QStringLiteral("F2"), QStringLiteral("FA-1"), today, false},
        {QStringLiteral("F1"), QStringLiteral("FA-1"), today.addYears(-1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.supplier + c.number + c.date.toString()).toStdString());
        // A refused save must add no header; an accepted one adds exactly one.
        const int before = count("Facture_Achat");
        const SupplierInvoiceSave s = saveNew(c.supplier, {{QStringLiteral("A1"), 1}}, c.number, c.date);
        EXPECT_EQ(s.is("strmsginvoiceNumbreAlreadyUsed"), c.refused) << s.text().toStdString();
        EXPECT_EQ(count("Facture_Achat"), before + (c.refused ? 0 : 1));
    }
}

TEST_F(SupplierInvoices, LinesAddedToAModifiedInvoiceTakeNumbersNoLineBears)
{
    const QString first = newInvoice(
        QStringLiteral("F1"), {{QStringLiteral("A1"), 1}, {QStringLiteral("A2"), 1}}, QStringLiteral("L-1"));
    // The second invoice's line bears a number too. The lines added below must also avoid that
    // number, not only the first invoice's own numbers.
    newInvoice(QStringLiteral("F2"), {{QStringLiteral("A1"), 2}}, QStringLiteral("L-2"));
    SupplierInvoiceEdit inv(*module);
    ASSERT_TRUE(inv.open(first).ok());
    ASSERT_TRUE(inv.addArticle(QStringLiteral("A2")).ok());
    ASSERT_TRUE(inv.addArticle(QStringLiteral("A1")).ok());
    ASSERT_TRUE(inv.save({.numFact = QStringLiteral("L-1"), .dateFact = QDate::currentDate()}).ok());
    EXPECT_EQ(count("facture_ligne_achat"), 5);
    // Five distinct num_ligne values across the whole table show that line numbers are unique
    // table-wide, not per invoice.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT num_ligne) FROM facture_ligne_achat")).toInt(), 5);
}

TEST_F(SupplierInvoices, PendingEntriesOnlyAtTheInvoicingStageAndTheyFollowTheNumber)
{
    // Counts the incoming (E) pending stock rows of type FF recorded under a given invoice number.
    const auto pending = [&](const QString &number) {
        return value(QStringLiteral(
                         "SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'FF' AND type_mvt = 'E' "
                         "AND num_piece = ?"),
                     {number})
            .toInt();
    };
    ValidationStockAchat = QStringLiteral("COMMANDE");
    newInvoice(QStringLiteral("F1"), {{QStringLiteral("A1"), 1}}, QStringLiteral("P-0"));
    // At the COMMANDE stage the invoice writes no pending row at all.
    EXPECT_EQ(count("encours_stock"), 0);

    ValidationStockAchat = QStringLiteral("FACTURE");
    const QString id = newInvoice(
        QStringLiteral("F1"), {{QStringLiteral("A1"), 1}, {QStringLiteral("A2"), 3}}, QStringLiteral("P-1"));
    // One pending row is written per line, so 2 here.
    EXPECT_EQ(pending(QStringLiteral("P-1")), 2);
    SupplierInvoiceEdit inv(*module);
    ASSERT_TRUE(inv.open(id).ok());
    // Saving under a new number moves the pending rows: none stay under P-1 and both appear under
    // P-2, with no duplicates.
    ASSERT_TRUE(inv.save({.numFact = QStringLiteral("P-2"), .dateFact = QDate::currentDate()}).ok());
    EXPECT_EQ(pending(QStringLiteral("P-1")), 0);
    EXPECT_EQ(pending(QStringLiteral("P-2")), 2);
}

TEST_F(SupplierInvoices, OneNetToPayForTheCardTheOpenLineAndTheDownPaymentCountedOnce)
{
    // Lines 200 + VAT 38, other costs 10 + VAT 1.90, freight 20 at 10 %.
    SupplierInvoiceEdit inv(*module);
    ASSERT_TRUE(inv.openNew().ok());
    fillInvoice(inv, QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    inv.header().edit();
    inv.header().fieldByName(QStringLiteral("frais_port"))->setAsFloat(20);
    inv.header().fieldByName(QStringLiteral("tva_frais_port"))->setAsFloat(10);
    inv.header().post();
    const SupplierInvoiceSave s = inv.save({.numFact = QStringLiteral("N-1"),
                                            .dateFact = QDate::currentDate(),
                                            .autreFrais = tdv::db::Currency::fromDouble(10),
                                            .tvaAutreFrais = tdv::db::Currency::fromDouble(1.9)});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    // The freight of 20 at 10 % becomes 22. The net is 200 + 38 + 10 + 1.90 + 22 = 271.90.
    const double net = 200 + 38 + 10 + 1.9 + 22;
    EXPECT_DOUBLE_EQ(tdv::data::supplierInvoiceTotals(db(), s.id).netAPayer.toDouble(), net);
    ASSERT_EQ(lines(s.id).size(), 1);
    EXPECT_DOUBLE_EQ(lines(s.id)[0].amount.toDouble(), net);
    // The save writes a single open line of code ATT carrying the whole net.
    EXPECT_TRUE(lines(s.id)[0].codeReg == QStringLiteral("ATT"));
    // Regenerating covers nothing more.
    ASSERT_TRUE(tdv::data::insertSupplierOpenLine(*module, s.id).ok());
    EXPECT_EQ(lines(s.id).size(), 1);

    // A down payment before any line: the open line is the net less it, once.
    const QString other =
        newInvoice(QStringLiteral("F2"), {{QStringLiteral("A1"), 1}}, QStringLiteral("N-2"));
    // The open line written by the save is removed, so the down payment is entered on an invoice
    // with no payment rows.
    sql(QStringLiteral("DELETE FROM Reglement_Four WHERE Id_Facture = ?"), {other});
    QString number;
    ASSERT_TRUE(tdv::data::enterSupplierDownPayment(*module, other, cash(50), &number).ok());
    // This is the first payment number issued in this test's database.
    EXPECT_EQ(number, QStringLiteral("RF000001"));
    // The whole number is kept where the save finds it.
    EXPECT_EQ(
        value(QStringLiteral("SELECT Num_Reg FROM Facture_Achat WHERE Id_Facture = ?"), {other}).toString(),
        number);
    ASSERT_TRUE(tdv::data::insertSupplierOpenLine(*module, other).ok());
    const double ttc = 100 + 19;
    // The net is 119 − 50 = 69. The rows that are not down payments must sum to the same 69, so
    // the down payment is not taken twice.
    EXPECT_DOUBLE_EQ(tdv::data::supplierInvoiceTotals(db(), other).netAPayer.toDouble(), ttc - 50);
    double open = 0;
    for (const auto &l : lines(other))
        if (!l.down)
            open += l.amount.toDouble();
    EXPECT_DOUBLE_EQ(open, ttc - 50);

    // The card's down-payment box changes that row only, found by its invoice.
    SupplierInvoiceEdit edit(*module);
    ASSERT_TRUE(edit.open(other).ok());
    // Saving the card with a down payment of 30 changes the existing down-payment row instead of
    // adding a second one.
    ASSERT_TRUE(edit.save({.numFact = QStringLiteral("N-2"),
                           .dateFact = QDate::currentDate(),
                           .downPayment = tdv::db::Currency::fromDouble(30)})
                    .ok());
    EXPECT_DOUBLE_EQ(header(other, "Montant_acompte"), 30);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Montant_Reg FROM Reglement_Four WHERE Id_Facture = ? AND Acompte = ?"),
              {other, true})
            .toDouble(),
        30);
    // The open line follows: the down payment still counted once.
    open = 0;
    for (const auto &l : lines(other))
        if (!l.down)
            open += l.amount.toDouble();
    // The open line is rebuilt as 119 − 30 = 89.
    EXPECT_DOUBLE_EQ(open, ttc - 30);
    // The first invoice's open line is still 271.90, so the change touched only the rows of its
    // own invoice.
    EXPECT_DOUBLE_EQ(lines(s.id)[0].amount.toDouble(), net);
}

TEST_F(SupplierInvoices, CashWithStampIsAddedToTheLineAndTheInvoiceAndCancellingTakesBothBack)
{
    // 10 × 100 plus 19 % VAT gives an open line of 1190.
    const QString id =
        newInvoice(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}}, QStringLiteral("S-1"), {});
    const int line = lines(id)[0].id;
    QString number;
    ASSERT_TRUE(tdv::data::settleSupplierPayment(*module, line, cash(1200, 10), &number).ok());
    EXPECT_EQ(number, QStringLiteral("RF000001"));
    // The settled line becomes 1200, which is 1190 plus the stamp of 10. The same 10 lands in the
    // invoice's Montant_timbre.
    EXPECT_DOUBLE_EQ(lines(id)[0].amount.toDouble(), 1200);
    EXPECT_DOUBLE_EQ(header(id, "Montant_timbre"), 10);
    // A line already settled refuses a second settlement.
    EXPECT_EQ(tdv::data::settleSupplierPayment(*module, line, cash(1200, 10)).key,
              QStringLiteral("strmsgLinePayed"));

    // Cancelling restores the line to 1190, resets its number to RF000000, clears its settled flag
    // and removes the stamp from the invoice.
    ASSERT_TRUE(tdv::data::cancelSupplierSettlements(*module, {line}).ok());
    const auto back = lines(id)[0];
    EXPECT_DOUBLE_EQ(back.amount.toDouble(), 1190);
    EXPECT_EQ(back.numReg, QStringLiteral("RF000000"));
    EXPECT_FALSE(back.settled);
    EXPECT_DOUBLE_EQ(header(id, "Montant_timbre"), 0);
    // No client payment or client invoice was touched.
    EXPECT_EQ(count("Reglement_Client"), 0);
}

TEST_F(SupplierInvoices, TwoHundredSplitInThreeGivesTheRoundingToTheFirstInstalment)
{
    const QString id =
        newInvoice(QStringLiteral("F1"), {{QStringLiteral("A1"), 2, 100, 0, 0}}, QStringLiteral("E-1"));
    // The open line of 200 (no discount, no VAT) is split into 3 instalments by count.
    ASSERT_TRUE(tdv::data::splitSupplierLine(*module, lines(id)[0].id, tdv::data::Split::ByNumber, 3).ok());
    QStringList parts;
    for (const auto &l : lines(id))
        parts << QString::number(l.amount.toDouble(), 'f', 2);
    // 200 / 3 = 66.666…, and two instalments of 66.67 make 133.34. The first takes the remainder,
    // 200 − 133.34 = 66.66, so the parts sum to 200.00.
    EXPECT_EQ(parts,
              (QStringList{QStringLiteral("66.66"), QStringLiteral("66.67"), QStringLiteral("66.67")}));
}

TEST_F(SupplierInvoices, SettleAndCancelAskLevelThreeValidationLevelFourAndEveryLinesOwnInvoice)
{
    const QString a =
        newInvoice(QStringLiteral("F1"), {{QStringLiteral("A1"), 1, 100, 0, 0}}, QStringLiteral("V-1"));
    const QString b =
        newInvoice(QStringLiteral("F2"), {{QStringLiteral("A1"), 1, 100, 0, 0}}, QStringLiteral("V-2"));
    const int la = lines(a)[0].id, lb = lines(b)[0].id;
    // Level 2 is refused settling; level 3 may settle but not validate; level 4 validates.
    UserLevel = 2;
    EXPECT_EQ(tdv::data::settleSupplierPayment(*module, la, cash(100)).key,
              QStringLiteral("strmsgAccessLevel"));
    UserLevel = 3;
    ASSERT_TRUE(tdv::data::settleSupplierPayment(*module, la, cash(100)).ok());
    ASSERT_TRUE(tdv::data::settleSupplierPayment(*module, lb, cash(100)).ok());
    validate(a);
    EXPECT_EQ(tdv::data::validateSupplierPayments(*module, {la}).key, QStringLiteral("strmsgAccessLevel"));
    UserLevel = 4;
    // The second ticked line's invoice is not validated: none is validated.
    EXPECT_EQ(tdv::data::validateSupplierPayments(*module, {la, lb}).key,
              QStringLiteral("strmsgInvoiceMustBeValidated"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Reglement_Four WHERE Valider = ?"), {true}).toInt(),
              0);
    int done = 0;
    // done reports how many payments were validated, one here.
    ASSERT_TRUE(tdv::data::validateSupplierPayments(*module, {la}, &done).ok());
    EXPECT_EQ(done, 1);
    // a's payment is now validated, which refuses cancelling the pair. b keeps its settlement, so
    // nothing was cancelled.
    EXPECT_EQ(tdv::data::cancelSupplierSettlements(*module, {la, lb}).key,
              QStringLiteral("strmsgReglementValider"));
    EXPECT_TRUE(lines(b)[0].settled);
}

TEST_F(SupplierInvoices, AValidatedInvoiceRefusesChangesABlockedOneNewLinesAndReceivedOrPostedLinesStay)
{
    const QString id = newInvoice(
        QStringLiteral("F1"), {{QStringLiteral("A1"), 1}, {QStringLiteral("A2"), 2}}, QStringLiteral("B-1"));
    // Reads the line number of an article on this invoice. The UPDATE below filters on num_ligne
    // alone, relying on line numbers being unique across the table.
    const auto lineOf = [&](const char *article) {
        return value(QStringLiteral("SELECT num_ligne FROM facture_ligne_achat WHERE Id_Facture = ? AND "
                                    "Code_article = ?"),
                     {id, QString::fromLatin1(article)})
            .toInt();
    };
    validate(id);
    SupplierInvoiceEdit inv(*module);
    // Once validated, the invoice refuses opening, cancelling a line, updating VAT and
    // recalculating, each with the same message.
    EXPECT_EQ(inv.open(id).key, QStringLiteral("strmsgPieceValider"));
    EXPECT_EQ(tdv::data::cancelSupplierInvoiceLine(*module, id, lineOf("A1")).key,
              QStringLiteral("strmsgPieceValider"));
    EXPECT_EQ(tdv::data::updateSupplierInvoiceVat(*module, id).key, QStringLiteral("strmsgPieceValider"));
    EXPECT_EQ(tdv::data::recalculateSupplierInvoice(*module, id).key, QStringLiteral("strmsgPieceValider"));
    // The validation is cleared and the block is set, to test the blocked state on its own.
    sql(QStringLiteral("UPDATE Facture_Achat SET Valider = ?, Bloque = ? WHERE Id_Facture = ?"),
        {false, true, id});
    // A blocked invoice still opens, but it refuses new articles and line cancellation.
    ASSERT_TRUE(inv.open(id).ok());
    EXPECT_EQ(inv.addArticle(QStringLiteral("A1")).key, QStringLiteral("strmsgDebloquerPiece"));
    inv.cancel();
    EXPECT_EQ(tdv::data::cancelSupplierInvoiceLine(*module, id, lineOf("A1")).key,
              QStringLiteral("strmsgDebloquerPiece"));
    sql(QStringLiteral("UPDATE Facture_Achat SET Bloque = ? WHERE Id_Facture = ?"), {false, id});
    // Marking A1 as received makes its cancellation refused, and both lines stay.
    sql(QStringLiteral("UPDATE facture_ligne_achat SET Qte_livre = 1 WHERE num_ligne = ?"), {lineOf("A1")});
    EXPECT_EQ(tdv::data::cancelSupplierInvoiceLine(*module, id, lineOf("A1")).key,
              QStringLiteral("strmsgCannotDeleteItem"));
    EXPECT_EQ(count("facture_ligne_achat"), 2);
    // A line free of both goes with its pending row; the totals follow.
    ASSERT_TRUE(tdv::data::cancelSupplierInvoiceLine(*module, id, lineOf("A2")).ok());
    EXPECT_EQ(count("facture_ligne_achat"), 1);
    EXPECT_DOUBLE_EQ(header(id, "Total_ht"), 100);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = 'B-1'")).toInt(), 1);
    EXPECT_DOUBLE_EQ(lines(id)[0].amount.toDouble(), 119);
}

TEST_F(SupplierInvoices, OtherTaxesRefuseTheVatAndDuplicatesAndGiveRateAndFixedAmounts)
{
    commonDb().exec(QStringLiteral("DELETE FROM taxe"));
    // The binds go in pairs of (IsTaxByRate, IsTva). Code 1 is a VAT by rate, code 7 is a 2 % tax
    // by rate that is not a VAT, and code 8 is a fixed 15.
    commonDb().exec(
        QStringLiteral("INSERT INTO taxe (Code_taxe, Libelle, Taux, ordre, IsTaxByRate, IsTva) VALUES "
                       "(1, 'TVA 19', 19, 0, ?, ?), (7, 'Taxe formation', 2, 1, ?, ?), "
                       "(8, 'Droit fixe', 15, 2, ?, ?)"),
        {true, true, true, false, false, false});
    // Net 180 (200 less 10 %), VAT 34.20.
    const QString id =
        newInvoice(QStringLiteral("F1"), {{QStringLiteral("A1"), 2, 100, 10, 19}}, QStringLiteral("X-1"));
    const QString other =
        newInvoice(QStringLiteral("F2"), {{QStringLiteral("A1"), 1}}, QStringLiteral("X-2"));
    // The second invoice has a net of 100, so 2 % gives 2. The end of the test checks that this is
    // kept apart from the first invoice.
    ASSERT_TRUE(tdv::data::addSupplierInvoiceTax(*module, other, {.code = 7, .rate = 2, .ordre = 1}).ok());
    // A tax flagged as VAT is refused as an other tax.
    EXPECT_EQ(tdv::data::addSupplierInvoiceTax(*module, id, {.code = 1, .rate = 19, .ordre = 0}).key,
              QStringLiteral("strmsgCannotAddTVA"));
    ASSERT_TRUE(tdv::data::addSupplierInvoiceTax(*module, id, {.code = 7, .rate = 2, .ordre = 1}).ok());
    // The same code added twice to one invoice is refused.
    EXPECT_EQ(tdv::data::addSupplierInvoiceTax(*module, id, {.code = 7, .rate = 2, .ordre = 1}).key,
              QStringLiteral("strmsgTaxAlreadyInserted"));
    ASSERT_TRUE(
        tdv::data::addSupplierInvoiceTax(*module, id, {.code = 8, .rate = 15, .ordre = 2, .byRate = false})
            .ok());
    QStringList rows;
    for (const tdv::data::InvoiceTaxRow &t : tdv::data::supplierInvoiceTaxes(*module, id))
        rows << QStringLiteral("%1 %2").arg(t.label).arg(t.amount.toDouble());
    // The rate tax is 2 % of the 180 net, which is 3.6. The fixed duty stays 15, so the total is
    // 18.6.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Taxe formation 3.6"), QStringLiteral("Droit fixe 15")}));
    EXPECT_DOUBLE_EQ(header(id, "montant_autre_taxe"), 18.6);
    // The open line follows the net to pay.
    EXPECT_DOUBLE_EQ(lines(id)[0].amount.toDouble(), 180 + 34.2 + 18.6);

    // The first row is the rate tax, which comes first here in ordre order. Removing it leaves
    // only the fixed 15.
    const int rate = tdv::data::supplierInvoiceTaxes(*module, id)[0].id;
    ASSERT_TRUE(tdv::data::removeSupplierInvoiceTax(*module, id, rate).ok());
    EXPECT_DOUBLE_EQ(header(id, "montant_autre_taxe"), 15);
    EXPECT_DOUBLE_EQ(lines(id)[0].amount.toDouble(), 180 + 34.2 + 15);
    // The other invoice's tax is untouched.
    EXPECT_DOUBLE_EQ(header(other, "montant_autre_taxe"), 2);
    validate(id);
    // Once the invoice is validated, adding a tax is refused like any other change.
    EXPECT_EQ(tdv::data::addSupplierInvoiceTax(*module, id, {.code = 7, .rate = 2, .ordre = 1}).key,
              QStringLiteral("strmsgPieceValider"));
}

TEST_F(SupplierInvoices, TwoWorkstationsSettlingAtOnceGetDistinctNumbers)
{
    // Each of the two workers is given kEach in its arguments. Twelve invoices of 10 net are made,
    // one per payment number expected below.
    constexpr int kEach = 6;
    QStringList ids;
    for (int i = 0; i < 2 * kEach; ++i)
        ids << newInvoice(QStringLiteral("F1"), {{QStringLiteral("A1"), 1, 10, 0, 0}},
                          QStringLiteral("M-%1").arg(i));
    const int first = lines(ids[0])[0].id;
    const QString goFile = folder->root() + QStringLiteral("/go-supplier");
    QProcess workers[2];
    for (int w = 0; w < 2; ++w) {
        workers[w].setProgram(QStringLiteral(SAVE_WORKER_PATH));
        workers[w].setArguments({QStringLiteral("supplier"), folder->root(), folder->companyPath(),
                                 QString::number(kEach), goFile, QString::number(first + w)});
        workers[w].start();
    }
    for (QProcess &p : workers) {
        while (!p.canReadLine())
            ASSERT_TRUE(p.waitForReadyRead(60000)) << QString::fromUtf8(p.readAllStandardError());
        // Each worker must print "ready" before the go file is created, so both start their
        // settlements at the same moment.
        ASSERT_EQ(p.readLine().trimmed(), QByteArray("ready"));
    }
    // Creating the empty file is the go signal the workers wait for.
    QFile go(goFile);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    QSet<QString> numbers;
    for (QProcess &p : workers) {
        // A worker still running after two minutes is killed and waited for before the test fails,
        // so no process is left behind.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            FAIL() << "a worker did not finish in two minutes";
        }
        ASSERT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError());
        for (const QString &line :
             QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            numbers.insert(line.trimmed());
    }
    // Twelve distinct numbers from RF000001 to RF000012 mean that no number was issued twice and
    // none was skipped at the ends.
    EXPECT_EQ(numbers.size(), 2 * kEach);
    EXPECT_TRUE(numbers.contains(QStringLiteral("RF000001")));
    EXPECT_TRUE(numbers.contains(QStringLiteral("RF%1").arg(2 * kEach, 6, 10, QLatin1Char('0'))));
    // The database agrees: the settled rows carry twelve distinct payment numbers.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(DISTINCT Num_Reg) FROM Reglement_Four WHERE Regler = ?"), {true})
            .toInt(),
        2 * kEach);
}

TEST_F(SupplierInvoices, PrintsOnItsDocumentModelWithItsNetToPay)
{
    // The PDF is checked through pdftotext's text output, so the test is skipped where that tool
    // is missing.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // A distinctive article name is set so its presence in the PDF text can be checked.
    sql(QStringLiteral("UPDATE Article SET Nom_Article = 'Vis inox 6 mm' WHERE Code_article = 'A1'"));
    const QString id =
        newInvoice(QStringLiteral("F1"), {{QStringLiteral("A1"), 4, 25, 0, 19}}, QStringLiteral("FA-778"),
                   {.autreFrais = tdv::db::Currency::fromDouble(10)});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("supplier-invoice.pdf"));
    // The export is expected to return 1 for this invoice.
    ASSERT_EQ(tdv::data::exportSupplierInvoicePdf(*module, id, pdf), 1);
    QProcess p;
    // "-layout" keeps the columns on their lines, and "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // 100 + VAT 19 + other costs 10.
    for (const char *expected :
         {"FACTURE D'ACHAT", "FA-778", "Grossiste", "Vis inox 6 mm", "100.00", "129.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // When the variable names a folder, the PDF is copied there for inspection. Otherwise it is
    // lost with the temporary folder.
    if (const QString keep = qEnvironmentVariable("TRADIVO_SCREENS_DIR"); !keep.isEmpty())
        QFile::copy(pdf, QDir(keep).filePath(QStringLiteral("supplier-invoice.pdf")));
}

} // namespace
