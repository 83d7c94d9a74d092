// The client invoice's save, numbering and deletion as units of work.

#include "invoice_fixture.h"

#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/documents/InvoiceList.h"
#include "datalayer/documents/LineWarehouse.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

#include <QProcess>
#include <QSet>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

using tdv::data::InvoiceEdit;
using tdv::data::InvoiceSave;

namespace {

// Adds two probes to the shared invoice fixture that the tests read after each step: whether a
// second connection could take a table's write lock, and the stored value of the 'FC' counter row.
// The tests take that counter to stand at 6 before any save, so the first saved invoice is FC0007.
class Invoices : public InvoiceTest {
protected:
    // Whether another workstation would find `table` write-locked.
    bool lockedElsewhere(const char *table)
    {
        // A second connection on the same session stands for another workstation, so a lock held
        // by the module's own connection shows up as busy here.
        tdv::db::Database other(&module->Session1, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        // The lock is released as soon as it is granted, so a probe that finds the table free
        // leaves it free for the next step.
        try {
            other.lockTable(QString::fromLatin1(table));
            other.unlockTable(QString::fromLatin1(table));
            return false;
        } catch (const tdv::db::EngineError &e) {
            EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
            return true;
        }
    }
    // The common database holds the tables the tests reach through it, such as taxe and
    // "eco-ligne", rather than the company's invoice tables.
    tdv::db::Database &common() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }
    int counter()
    {
        return value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'FC'")).toInt();
    }
};

} // namespace

// One new invoice is traced through the whole save. A1 is 2 x 100 with a 10 % discount (180 net at
// 19 %) and A2 is 1 x 50 at 7 %. The third, blank line must vanish. Net 230, VAT 37.7, a 2 % other
// tax of 4.6 and freight of 100 at 19 % give a TTC of 391.3.
TEST_F(Invoices, NewInvoiceStoresNumberLinesTotalsPendingStockAndOneOpenLine)
{
    InvoiceEdit inv(*module);
    ASSERT_TRUE(inv.openNew().ok());
    // The fifth member of the first line is the discount rate: 10 % of 200 is the remise of 20
    // expected below.
    fill(inv, QStringLiteral("CL01"),
         {{QStringLiteral("A1"), 2, 100, 19, 10}, {QStringLiteral("A2"), 1, 50, 7}, {QString(), 0, 0}});
    // An other tax of 2 % on the net amount.
    inv.taxes()->append();
    // An other tax needs its code, order, rate and whether it is by rate before it is posted; by
    // rate, its amount follows the net amount.
    inv.taxes()->fieldByName(QStringLiteral("code_taxe"))->setAsInteger(9);
    inv.taxes()->fieldByName(QStringLiteral("ordre"))->setAsInteger(1);
    inv.taxes()->fieldByName(QStringLiteral("taux_taxe"))->setAsFloat(2);
    inv.taxes()->fieldByName(QStringLiteral("IsTaxByRate"))->setAsBoolean(true);
    inv.taxes()->post();
    // Freight is given to the save itself rather than typed into the header; its 19 % gives the 19
    // of freight VAT checked below.
    const InvoiceSave s = inv.save({.freight = tdv::db::Currency::fromUnits(100), .freightRate = 19});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();

    // The number is the prefix plus the counter's next value on four digits: 6 + 1 gives FC0007,
    // and the counter is moved to 7 in the same save.
    EXPECT_EQ(s.number, QStringLiteral("FC0007"));
    EXPECT_EQ(counter(), 7);
    EXPECT_FALSE(inv.isOpen()); // saved: back to consultation, locks released
    // After a successful save another workstation can write-lock Facture again.
    EXPECT_FALSE(lockedElsewhere("Facture"));
    // The blank line was dropped; the others stored with the invoice.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {s.id}).toInt(),
              2);

    const tdv::data::InvoiceTotals t = tdv::data::invoiceTotals(db(), s.id);
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 250);
    EXPECT_DOUBLE_EQ(t.remise.toDouble(), 20);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 37.7); // 180 x 19 % + 50 x 7 %
    EXPECT_DOUBLE_EQ(t.autreTaxe.toDouble(), 4.6); // 2 % of 230
    EXPECT_DOUBLE_EQ(t.fraisPortTva.toDouble(), 19);
    EXPECT_DOUBLE_EQ(t.totauxTaxes.toDouble(), 37.7 + 4.6 + 19);
    EXPECT_DOUBLE_EQ(t.totalTtc.toDouble(), 230 + 37.7 + 4.6 + 119);
    // The other tax is stored as its own row with its computed amount, not only folded into the
    // header's totals.
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT montant FROM facturecli_taxe WHERE fact_id = ?"), {s.id}),
                     4.6);

    // Invoices are the stock stage: each line waits as a pending exit.
    const auto pending =
        db().rows(QStringLiteral("SELECT article_id, quantite, type_mvt FROM encours_stock WHERE "
                                 "type_piece = 'FC' AND num_piece = ? ORDER BY article_id"),
                  {s.number});
    // One pending row per stored line, ordered by article id, so A1's quantity of 2 comes first
    // and A2's 1 second; 'S' marks each as an exit.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].value(1).toDouble(), 2);
    EXPECT_EQ(pending[1].value(1).toDouble(), 1);
    EXPECT_EQ(pending[0].value(2).toString(), QStringLiteral("S"));

    // A fresh invoice gets a single unsettled payment line for the whole net to pay.
    const auto lines = payments(s.id);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines[0].amount, t.netAPayer.toDouble());
    EXPECT_FALSE(lines[0].settled);
    EXPECT_EQ(lines[0].number, QStringLiteral("000000"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT Code_Reg FROM Reglement_Client WHERE id_fact = ?"), {s.id}).toString(),
        QStringLiteral("ATT"));

    // The freight typed back to 0 on a modification is removed.
    ASSERT_TRUE(inv.open(s.id).ok());
    // A stored invoice is saved again with its prefix and number passed in; a default Currency is
    // a freight of zero, which removes the freight.
    const InvoiceSave again = inv.save(
        {.prefix = QStringLiteral("FC"), .number = QStringLiteral("0007"), .freight = tdv::db::Currency()});
    ASSERT_TRUE(again.ok()) << again.text().toStdString();
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT frais_port FROM Facture WHERE Num_Ligne = ?"), {s.id}), 0);
    // The TTC loses the freight's 119 (100 plus its 19 VAT) and keeps the rest: 230 + 37.7 + 4.6.
    EXPECT_DOUBLE_EQ(tdv::data::invoiceTotals(db(), s.id).totalTtc.toDouble(), 230 + 37.7 + 4.6);
}

// CL02 is exempt: the lines are given rates of 19 and 7 but are stored at 0, so the payment line
// asks for the bare 200 + 50.
TEST_F(Invoices, ExemptClientsLinesCarryNoVat)
{
    const int id = newInvoice(QStringLiteral("CL02"),
                              {{QStringLiteral("A1"), 2, 100, 19}, {QStringLiteral("A2"), 1, 50, 7}});
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ? AND taux_tva <> 0"), {id})
            .toInt(),
        0);
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Total_tva FROM Facture WHERE Num_Ligne = ?"), {id}), 0);
    EXPECT_DOUBLE_EQ(payments(id).value(0).amount, 250);
}

// A refused save writes nothing, keeps the invoice and its locks for the
// user to correct; cancelling releases every lock.
TEST_F(Invoices, RefusedSaveKeepsEverythingAndItsLocks)
{
    // Each case pairs one invalid input with the refusal key the save must return; typedAllowed
    // and the prefix and number are used only by the two number cases.
    struct Case {
        const char *name;
        QList<Line> lines;
        QDate date;
        bool typedAllowed;
        QString prefix, number;
        const char *refusal;
    };
    const QDate day(2026, 3, 10);
    // The first case's only line has no article code, so nothing is entered at all; the
    // negative-quantity case has one valid line, so a single bad line is enough to refuse the
    // whole save.
    const Case cases[] = {
        {"no line", {{QString(), 1, 5}}, day, false, {}, {}, "strmshAnyArticleEntered"},
        {"quantity 0", {{QStringLiteral("A1"), 0, 5}}, day, false, {}, {}, "strmsgMissingIDorQty"},
        {"negative quantity",
         {{QStringLiteral("A1"), 1, 5}, {QStringLiteral("A2"), -2, 5}},
         day,
         false,
         {},
         {},
         "strmsgMissingIDorQty"},
        {"no date", {{QStringLiteral("A1"), 1, 5}}, QDate(), false, {}, {}, "strmsgDateIncorrect"},
        {"number too long",
         {{QStringLiteral("A1"), 1, 5}},
         day,
         true,
         QStringLiteral("FC"),
         QStringLiteral("1234567"),
         "strmsgNumberTooLong"},
        {"letters in the number",
         {{QStringLiteral("A1"), 1, 5}},
         day,
         true,
         QStringLiteral("FC"),
         QStringLiteral("12' OR 1=1"),
         "strmsgNumberInvalid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The typed number is taken only when AllowInputCode is set; otherwise the save numbers
        // from the counter and the empty prefix and number are not looked at.
        AllowInputCode = c.typedAllowed;
        InvoiceEdit inv(*module);
        ASSERT_TRUE(inv.openNew().ok());
        fill(inv, QStringLiteral("CL01"), c.lines, day);
        // fill always sets a date, so the no-date case clears it afterwards in the header and
        // posts the change before saving.
        if (!c.date.isValid()) {
            inv.header().edit();
            inv.header().fieldByName(QStringLiteral("Date_fact"))->clear();
            inv.header().post();
        }
        const InvoiceSave s = inv.save({.prefix = c.prefix, .number = c.number});
        EXPECT_EQ(s.key, QLatin1String(c.refusal));
        EXPECT_FALSE(s.text().isEmpty());
        // A refused save writes no header, no pending stock, no payment line, and leaves the
        // counter at 6, so no number is consumed.
        EXPECT_EQ(count("Facture"), 0);
        EXPECT_EQ(count("encours_stock"), 0);
        EXPECT_EQ(count("Reglement_Client"), 0);
        EXPECT_EQ(counter(), 6);
        // The edit stays open with Facture still held, so the user can correct and save again
        // without losing the lock.
        EXPECT_TRUE(inv.isOpen());
        EXPECT_TRUE(lockedElsewhere("Facture"));
        // Cancelling must release both the header table and the lines table.
        inv.cancel();
        EXPECT_FALSE(lockedElsewhere("Facture"));
        EXPECT_FALSE(lockedElsewhere("facture_ligne"));
    }
}

// Level 2 is below what opening a new invoice needs: the refusal comes before any lock is taken,
// so nothing is held afterwards.
TEST_F(Invoices, AccessLevelIsCheckedBeforeAnyLock)
{
    UserLevel = 2;
    InvoiceEdit inv(*module);
    const auto out = inv.openNew();
    EXPECT_EQ(out.key, QStringLiteral("strmsgAccessLevel"));
    EXPECT_FALSE(inv.isOpen());
    EXPECT_FALSE(lockedElsewhere("Facture"));
    // Level 3 is enough to create an invoice but not to delete one; the refused deletion leaves
    // the invoice in place.
    UserLevel = 3;
    const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 1, 5}});
    EXPECT_EQ(tdv::data::deleteInvoice(*module, id).key, QStringLiteral("strmsgAccessLevel"));
    EXPECT_EQ(count("Facture"), 1);
}

// A number is unique within its fiscal year: typed on a new invoice or
// changed on a stored one.
TEST_F(Invoices, NumberAlreadyUsedInTheYearIsRefused)
{
    const int first = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 1, 5}}); // FC0007, 2026
    // From here on the typed number is used, and the counter must not move.
    AllowInputCode = true;
    struct Case {
        QDate date;
        QString number;
        bool accepted;
    };
    // The same number in the same year is refused, the same number in another year is accepted,
    // and a new number in the same year is accepted.
    const Case cases[] = {
        {QDate(2026, 7, 1), QStringLiteral("0007"), false},
        {QDate(2025, 7, 1), QStringLiteral("0007"), true},
        {QDate(2026, 7, 1), QStringLiteral("0050"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.year());
        InvoiceEdit inv(*module);
        ASSERT_TRUE(inv.openNew().ok());
        fill(inv, QStringLiteral("CL01"), {{QStringLiteral("A2"), 1, 5}}, c.date);
        // The prefix is typed in lower case, yet the stored number is expected as "FC" plus the
        // digits, so the prefix is upper-cased on save.
        const InvoiceSave s = inv.save({.prefix = QStringLiteral("fc"), .number = c.number});
        EXPECT_EQ(s.ok(), c.accepted) << s.text().toStdString();
        if (c.accepted)
            EXPECT_EQ(s.number, QStringLiteral("FC") + c.number);
    }
    EXPECT_EQ(counter(), 7); // typed numbers never move the counter

    // Renumbering a stored invoice: refused onto a number of its year,
    // accepted otherwise, its pending rows following.
    InvoiceEdit inv(*module);
    // The stored FC0007 is dated 2026, the year in which the third case has just taken 0050.
    ASSERT_TRUE(inv.open(first).ok());
    EXPECT_EQ(inv.save({.prefix = QStringLiteral("FC"), .number = QStringLiteral("0050")}).key,
              QStringLiteral("strmsgInvoiceNoAlreadyUsed"));
    // On a stored invoice an empty number is refused rather than replaced from the counter.
    EXPECT_EQ(inv.save({.prefix = QStringLiteral("FC"), .number = QString()}).key,
              QStringLiteral("strmsgFactureObligatoire"));
    ASSERT_TRUE(inv.save({.prefix = QStringLiteral("FC"), .number = QStringLiteral("0051")}).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?"), {first}).toString(),
              QStringLiteral("FC0051"));
    // The pending rows are found through the invoice's line ids, so they are checked to carry the
    // new number FC0051 and not the old one.
    const auto pending =
        db().rows(QStringLiteral("SELECT num_piece FROM encours_stock WHERE ligne_id IN (SELECT "
                                 "num_ligne FROM facture_ligne WHERE id_fact = ?)"),
                  {first});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].value(0).toString(), QStringLiteral("FC0051"));
}

// A four-letter prefix with the counter at 99999 gives a next number longer than the number field,
// and the save must refuse it rather than truncate it.
TEST_F(Invoices, CounterNumberLongerThanItsFieldIsRefusedNotCut)
{
    sql(QStringLiteral("UPDATE Codification SET Code_facture_client = 'FACT'"));
    sql(QStringLiteral("UPDATE compteur SET valeur = 99999 WHERE code_table = 'FC'"));
    InvoiceEdit inv(*module);
    ASSERT_TRUE(inv.openNew().ok());
    fill(inv, QStringLiteral("CL01"), {{QStringLiteral("A1"), 1, 5}});
    const InvoiceSave s = inv.save();
    EXPECT_EQ(s.key, QStringLiteral("strmsgNumberTooLong"));
    EXPECT_EQ(count("Facture"), 0);
    // The counter stays at 99999: a refused number is not consumed.
    EXPECT_EQ(counter(), 99999);
    EXPECT_TRUE(inv.isOpen());
}

// Lowering the down payment in the header moves the difference to the open
// line; a settled line keeps its amount.
TEST_F(Invoices, LoweringTheDownPaymentAdjustsTheOpenLineOnly)
{
    // With the open line deleted, a down payment of 300 is entered and a new open line takes the
    // remaining 700. That line is split into two of 350, and the first of them is settled. The
    // lines are then 300 paid down, 350 settled and 350 open.
    const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 10, 100, 0}}); // 1 000 to pay
    ASSERT_TRUE(tdv::data::deleteUnsettledLines(*module, {payments(id).value(0).id}).ok());
    tdv::data::PaymentEntry cash;
    cash.codeReg = QStringLiteral("ESP");
    cash.typeReg = QStringLiteral("E");
    cash.amount = tdv::db::Currency::fromUnits(300);
    ASSERT_TRUE(tdv::data::enterDownPayment(*module, id, cash).ok());
    ASSERT_TRUE(tdv::data::insertOpenLine(*module, id).ok());
    // Index 1 here is the open line inserted just before, the down payment being index 0.
    ASSERT_TRUE(tdv::data::splitLine(*module, payments(id).value(1).id, tdv::data::Split::ByNumber, 2).ok());
    cash.amount = tdv::db::Currency::fromUnits(350);
    // The settlement also carries a stamp of 3.5, which the settled line keeps apart from its
    // amount.
    cash.stamp = tdv::db::Currency::fromDouble(3.5);
    ASSERT_TRUE(tdv::data::settlePayment(*module, payments(id).value(1).id, cash).ok());

    InvoiceEdit inv(*module);
    ASSERT_TRUE(inv.open(id).ok());
    // Lowering the down payment from 300 to 100 frees 200, which goes to the one open line (350 +
    // 200 = 550) and not to the settled one.
    const InvoiceSave s = inv.save({.prefix = QStringLiteral("FC"),
                                    .number = QStringLiteral("0007"),
                                    .downPayment = tdv::db::Currency::fromUnits(100)});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    const auto lines = payments(id);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_DOUBLE_EQ(lines[0].amount, 100); // the down payment
    EXPECT_DOUBLE_EQ(lines[1].amount, 350); // settled: untouched
    EXPECT_TRUE(lines[1].settled);
    EXPECT_DOUBLE_EQ(lines[2].amount, 550); // the open instalment takes the 200 back
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Montant_acompte FROM Facture WHERE Num_Ligne = ?"), {id}),
                     100);

    // Raising it beyond what is open is refused, nothing changed.
    ASSERT_TRUE(inv.open(id).ok());
    // Raising the down payment from 100 to 700 would take 600 from an open line of 550, so the
    // save is refused and that line keeps its 550.
    EXPECT_EQ(inv.save({.prefix = QStringLiteral("FC"),
                        .number = QStringLiteral("0007"),
                        .downPayment = tdv::db::Currency::fromUnits(700)})
                  .key,
              QStringLiteral("strmsgDownPaymentTooHigh"));
    EXPECT_DOUBLE_EQ(payments(id).value(2).amount, 550);
    // The refused save leaves the edit open and locked, so it is cancelled.
    inv.cancel();
}

TEST_F(Invoices, DeletionRemovesEverythingOfTheInvoiceOrNothing)
{
    // A second invoice for another client, whose rows must survive the deletion untouched.
    const int keep = newInvoice(QStringLiteral("CL02"), {{QStringLiteral("A2"), 1, 5}});
    const int id =
        newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 2, 100}, {QStringLiteral("A2"), 1, 50}});
    const QString number =
        value(QStringLiteral("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?"), {id}).toString();
    // A tax row, a delivery linked through Id_Facture and the delivery's detail are added by hand,
    // so the deletion is shown to reach tables the save itself never wrote.
    sql(QStringLiteral(
            "INSERT INTO facturecli_taxe (Num_Ligne, code_taxe, fact_id, taux_taxe, montant) VALUES "
            "(1, 9, ?, 2, 5)"),
        {id});
    sql(QStringLiteral("INSERT INTO Livraison (Id_Livraison, Num_Livraison, Date_Livraison, Id_Facture, "
                       "Code_Client) VALUES ('00000001', 'BL0001', ?, ?, 'CL01')"),
        {QDate(2026, 3, 11), id});
    sql(QStringLiteral(
        "INSERT INTO Detail_Livraison (num_ligne, Id_Livraison, Code_article, Qte_livree) VALUES "
        "(1, '00000001', 'A1', 2)"));

    // A settled payment holds the invoice.
    tdv::data::PaymentEntry cash;
    cash.codeReg = QStringLiteral("ESP");
    cash.typeReg = QStringLiteral("E");
    cash.amount = tdv::db::Currency::fromUnits(50);
    // Splitting off 50 from the open line and settling that part leaves the invoice with one
    // settled payment, which must block its deletion.
    ASSERT_TRUE(tdv::data::splitLine(*module, payments(id).value(0).id, tdv::data::Split::ByAmount, 50).ok());
    const int settled = payments(id).value(0).id;
    ASSERT_TRUE(tdv::data::settlePayment(*module, settled, cash).ok());
    EXPECT_EQ(tdv::data::deleteInvoice(*module, id).key, QStringLiteral("strmsgInvoiceHasPayments"));
    // The refused deletion keeps both invoice lines.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {id}).toInt(), 2);

    // Once the settlement is cancelled, nothing settled holds the invoice and it can be deleted.
    ASSERT_TRUE(tdv::data::cancelSettlements(*module, {settled}).ok());
    const auto out = tdv::data::deleteInvoice(*module, id);
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    // Each table that refers to the invoice is checked by its own key column: header, lines,
    // payments, taxes and deliveries.
    for (const char *q : {"SELECT COUNT(*) FROM Facture WHERE Num_Ligne = ?",
                          "SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?",
                          "SELECT COUNT(*) FROM Reglement_Client WHERE id_fact = ?",
                          "SELECT COUNT(*) FROM facturecli_taxe WHERE fact_id = ?",
                          "SELECT COUNT(*) FROM Livraison WHERE Id_Facture = ?"}) {
        EXPECT_EQ(value(QString::fromLatin1(q), {id}).toInt(), 0) << q;
    }
    // Detail_Livraison is counted in full because its only rows belonged to the deleted delivery.
    EXPECT_EQ(count("Detail_Livraison"), 0);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = ?"), {number}).toInt(), 0);
    // The other invoice keeps all of its own.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {keep}).toInt(),
              1);
    // Only the kept invoice's single pending row and payment line remain.
    EXPECT_EQ(payments(keep).size(), 1);
    EXPECT_EQ(count("encours_stock"), 1);
}

TEST_F(Invoices, DeletingGivesTheDownPaymentBackToItsOrder)
{
    const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 10, 100, 0}});
    // The invoice is tied to order CC0003, and the order row and its detail are marked as invoiced
    // by FC0007.
    sql(QStringLiteral("UPDATE Facture SET Num_commande = 'CC0003' WHERE Num_Ligne = ?"), {id});
    // The order it was made from, marked invoiced.
    sql(QStringLiteral("INSERT INTO Commande_Client (Num_Commande, Code_Client, Num_Fact, Transferer, "
                       "Id_Fact) VALUES ('CC0003', 'CL01', 'FC0007', ?, ?)"),
        {true, id});
    sql(QStringLiteral("INSERT INTO Detail_Commande (Num_Ligne, Num_Commande, Code_article, Num_Fact) VALUES "
                       "(1, 'CC0003', 'A1', 'FC0007')"));
    // A down payment of 300 is entered with a fresh open line for the other 700, so the deletion
    // has one line to drop and one to keep.
    ASSERT_TRUE(tdv::data::deleteUnsettledLines(*module, {payments(id).value(0).id}).ok());
    tdv::data::PaymentEntry cash;
    cash.codeReg = QStringLiteral("ESP");
    cash.typeReg = QStringLiteral("E");
    cash.amount = tdv::db::Currency::fromUnits(300);
    ASSERT_TRUE(tdv::data::enterDownPayment(*module, id, cash).ok());
    ASSERT_TRUE(tdv::data::insertOpenLine(*module, id).ok());

    ASSERT_TRUE(tdv::data::deleteInvoice(*module, id).ok());
    const auto rows =
        db().rows(QStringLiteral("SELECT Montant_Reg, Num_Commande, id_fact FROM Reglement_Client"));
    ASSERT_EQ(rows.size(), 1u); // the open line went, the down payment stays
    EXPECT_DOUBLE_EQ(rows[0].value(0).toDouble(), 300);
    // The down payment stays attached to its order by number and is detached from the invoice, its
    // id_fact reset to 0.
    EXPECT_EQ(rows[0].value(1).toString(), QStringLiteral("CC0003"));
    EXPECT_EQ(rows[0].value(2).toInt(), 0);
    // The order can be invoiced again.
    const auto order = db().rows(QStringLiteral(
        "SELECT Num_Fact, Transferer, Id_Fact FROM Commande_Client WHERE Num_Commande = 'CC0003'"));
    ASSERT_EQ(order.size(), 1u);
    // The order loses its invoice number, its transferred mark and its invoice id, so it can be
    // invoiced again.
    EXPECT_TRUE(order[0].value(0).toString().isEmpty());
    EXPECT_FALSE(order[0].value(1).toBool());
    EXPECT_EQ(order[0].value(2).toInt(), 0);
    EXPECT_TRUE(value(QStringLiteral("SELECT Num_Fact FROM Detail_Commande WHERE Num_Commande = 'CC0003'"))
                    .toString()
                    .isEmpty());
}

// Eight workstations saving invoices and settling them at the same moment:
// every invoice and payment gets its own number, and the pending stock and
// payment lines are those of the invoices stored.
TEST_F(Invoices, EightProcessesSavingAtOnceKeepNumbersStockAndPaymentsConsistent)
{
    // Eight workers each save five invoices, so 40 invoices are numbered from the same counter at
    // once.
    constexpr int kProcesses = 8;
    constexpr int kEach = 5;
    // The go file is a start barrier: workers start and report ready, but wait for this file
    // before saving.
    const QString goFile = folder->root() + QStringLiteral("/go");
    QProcess workers[kProcesses];
    for (QProcess &p : workers) {
        p.setProgram(QStringLiteral(SAVE_WORKER_PATH));
        // Each worker is given the run mode, the program and company folders, how many invoices to
        // save and the barrier file's path.
        p.setArguments(
            {QStringLiteral("full"), folder->root(), folder->companyPath(), QString::number(kEach), goFile});
        p.start();
    }
    // Every worker must print "ready" before the barrier is raised, so no worker starts saving
    // while the others are still opening; each wait allows 60 seconds.
    for (QProcess &p : workers) {
        while (!p.canReadLine())
            ASSERT_TRUE(p.waitForReadyRead(60000)) << QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.readLine().trimmed(), QByteArray("ready"));
    }
    // Creating the empty file is the signal itself; nothing is written into it.
    QFile go(goFile);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();

    QSet<QString> numbers, paymentNumbers;
    for (QProcess &p : workers) {
        // A worker that hangs is killed and reaped before the test fails, so no process outlives
        // the test.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            FAIL() << "a worker did not finish in two minutes";
        }
        ASSERT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError());
        // Each output line is an invoice number and a payment number, "-" standing for an invoice
        // that was not settled.
        for (const QString &line :
             QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.trimmed().split(QLatin1Char(' '));
            ASSERT_EQ(parts.size(), 2) << line.toStdString();
            numbers.insert(parts[0]);
            if (parts[1] != QLatin1String("-"))
                paymentNumbers.insert(parts[1]);
        }
    }
    constexpr int kTotal = kProcesses * kEach;
    EXPECT_EQ(numbers.size(), kTotal);
    EXPECT_TRUE(numbers.contains(QStringLiteral("FC0007")));
    // With the counter starting at 6, the 40 saves must give FC0007 through FC0046 without gap or
    // repeat, and leave the counter at 46.
    EXPECT_TRUE(numbers.contains(QStringLiteral("FC%1").arg(6 + kTotal, 4, 10, QLatin1Char('0'))));
    EXPECT_EQ(counter(), 6 + kTotal);
    // The integer division (5 + 1) / 2 gives 3, so each worker is expected to settle three of its
    // five invoices: 24 distinct payment numbers.
    EXPECT_EQ(paymentNumbers.size(), kProcesses * ((kEach + 1) / 2));
    EXPECT_EQ(count("Facture"), kTotal);

    // Each invoice: its two lines, their two pending exits under its number,
    // one payment line of its amount to pay.
    for (const QVariantList &inv : db().rows(QStringLiteral("SELECT Num_Ligne, Num_Fact FROM Facture"))) {
        const int id = inv.value(0).toInt();
        SCOPED_TRACE(inv.value(1).toString().toStdString());
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {id}).toInt(),
                  2);
        // Each invoice's two lines hold 3 units in all, and their pending rows must carry this
        // invoice's number, not another worker's.
        EXPECT_EQ(value(QStringLiteral(
                            "SELECT SUM(quantite) FROM encours_stock WHERE num_piece = ? AND ligne_id IN "
                            "(SELECT num_ligne FROM facture_ligne WHERE id_fact = ?)"),
                        {inv.value(1), id})
                      .toDouble(),
                  3.0);
        const auto lines = payments(id);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_DOUBLE_EQ(lines[0].amount, tdv::data::invoiceTotals(db(), id).netAPayer.toDouble());
    }
    // Two pending rows per invoice, 80 in all; the article with id 2 accounts for 2 of each
    // invoice's 3 units.
    EXPECT_EQ(count("encours_stock"), 2 * kTotal);
    EXPECT_EQ(
        value(QStringLiteral("SELECT SUM(quantite) FROM encours_stock WHERE article_id = 2")).toDouble(),
        2.0 * kTotal);
    // Pending exits only: the stock itself has not moved.
    EXPECT_EQ(value(QStringLiteral("SELECT Stock_actuel FROM Article WHERE Code_article = 'A1'")).toDouble(),
              10.0);
    // Settled lines number exactly as many as the distinct payment numbers, so no two settlements
    // share a number.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Reglement_Client WHERE Regler = ?"), {true}).toInt(),
              paymentNumbers.size());
}

// The line warehouse dialog's change: the current line or every line, each
// with its pending row, or none when one line cannot move.
TEST_F(Invoices, ChangingTheWarehouseOfLinesMovesTheirPendingRows)
{
    // setDepotStock's first argument becomes the det_dep row's num_ligne: row 4, added further
    // down, is the one later raised to 3 by hand.
    addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
    addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    setDepotStock(2, QStringLiteral("D1"), QStringLiteral("A2"), 4);
    setDepotStock(3, QStringLiteral("D2"), QStringLiteral("A1"), 5);
    // The invoice's lines start in D1, as the first check of depots shows.
    const int id =
        newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 2, 100}, {QStringLiteral("A2"), 1, 50}});
    const auto lineIds =
        db().rows(QStringLiteral("SELECT num_ligne FROM facture_ligne WHERE id_fact = ? ORDER BY "
                                 "num_ligne"),
                  {id});
    // Each entry reads as line depot / pending row depot; the LEFT JOIN leaves the part after the
    // slash empty for a line without a pending row.
    const auto depots = [&] {
        QStringList out;
        for (const QVariantList &r :
             db().rows(QStringLiteral(
                           "SELECT l.CODE_DEPOT, e.code_depot FROM facture_ligne l LEFT JOIN encours_stock "
                           "e ON e.ligne_id = l.num_ligne AND e.type_piece = 'FC' WHERE l.id_fact = ? "
                           "ORDER BY l.num_ligne"),
                       {id}))
            out << r.value(0).toString() + QLatin1Char('/') + r.value(1).toString();
        return out;
    };
    // The current line is always the invoice's first line (A1); allLines widens the change to
    // every line.
    const auto change = [&](const QString &depot, bool all) {
        return tdv::data::changeLineWarehouse(
            *module, *tdv::data::documentKind(u"FC"),
            {.depot = depot, .documentKey = id, .lineId = lineIds[0].value(0).toInt(), .allLines = all});
    };
    // An empty depot is no change, and an unknown code is refused before any stock is looked at.
    EXPECT_EQ(change(QString(), false).key, QStringLiteral("strmsgNoChange"));
    EXPECT_EQ(change(QStringLiteral("D9"), false).key, QStringLiteral("strmsgIncorrectStore"));
    // A2 is not held in D2: no line moves.
    EXPECT_EQ(change(QStringLiteral("D2"), true).key, QStringLiteral("strmsgItemNotAffected"));
    // A2 is held in D2 but none is available there (D1 holds 4): refused.
    setDepotStock(4, QStringLiteral("D2"), QStringLiteral("A2"), 0);
    // A2 now has a D2 row, but with 0 available against the 1 needed: refused. A1 would fit (5
    // there against 2), yet neither line moves.
    EXPECT_EQ(change(QStringLiteral("D2"), true).key, QStringLiteral("strmsgStockNegatifNotAllowed"));
    EXPECT_EQ(depots(), (QStringList{QStringLiteral("D1/D1"), QStringLiteral("D1/D1")}));

    // Only the current line moves: A1's 2 fit in D2's 5, and its pending row moves with it.
    ASSERT_TRUE(change(QStringLiteral("D2"), false).ok());
    EXPECT_EQ(depots(), (QStringList{QStringLiteral("D2/D2"), QStringLiteral("D1/D1")}));
    // With 3 of A2 in D2, every line can move.
    sql(QStringLiteral("UPDATE det_dep SET Stock_actuel = 3 WHERE num_ligne = 4"));
    ASSERT_TRUE(change(QStringLiteral("D2"), true).ok());
    EXPECT_EQ(depots(), (QStringList{QStringLiteral("D2/D2"), QStringLiteral("D2/D2")}));

    // Level 3 may save and delete here, yet it cannot change a line's warehouse.
    UserLevel = 3;
    EXPECT_EQ(change(QStringLiteral("D1"), true).key, QStringLiteral("strmsgAccessLevel"));
}

TEST_F(Invoices, OtherTaxesAreAddedAndRemovedWithTheirTotals)
{
    // The common tax list is replaced by three taxes: code 1 is VAT, code 7 is 2 % by rate, and
    // code 8 is a fixed 15 that does not depend on the net.
    common().exec(QStringLiteral("DELETE FROM taxe"));
    common().exec(
        QStringLiteral("INSERT INTO taxe (Code_taxe, Libelle, Taux, ordre, IsTaxByRate, IsTva) VALUES "
                       "(1, 'TVA 19', 19, 0, ?, ?), (7, 'Taxe formation', 2, 1, ?, ?), "
                       "(8, 'Droit fixe', 15, 2, ?, ?)"),
        {true, true, true, false, false, false});
    // Net 230 (250 less a discount of 20); the other invoice must keep its taxes.
    const int id = newInvoice(QStringLiteral("CL01"),
                              {{QStringLiteral("A1"), 2, 100, 19, 10}, {QStringLiteral("A2"), 1, 50, 7}});
    // A second invoice gets tax 7 too, so removal can be shown not to cross from one invoice to
    // the other.
    const int other = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 1, 100}});
    const double ttcBefore = tdv::data::invoiceTotals(db(), id).totalTtc.toDouble();
    const auto taxRows = [&] {
        QStringList out;
        for (const tdv::data::InvoiceTaxRow &t : tdv::data::invoiceTaxes(*module, id))
            out << QStringLiteral("%1 %2 %3").arg(t.label).arg(t.rate).arg(t.amount.toDouble());
        return out;
    };

    // By rate, tax 7 is 2 % of the net of 230, which is 4.6; tax 8 is a fixed 15 whatever the net.
    ASSERT_TRUE(
        tdv::data::addInvoiceTax(*module, id, {.code = 7, .rate = 2, .ordre = 1, .byRate = true}).ok());
    ASSERT_TRUE(
        tdv::data::addInvoiceTax(*module, id, {.code = 8, .rate = 15, .ordre = 2, .byRate = false}).ok());
    ASSERT_TRUE(tdv::data::addInvoiceTax(*module, other, {.code = 7, .rate = 2, .ordre = 1}).ok());
    EXPECT_EQ(taxRows(),
              (QStringList{QStringLiteral("Taxe formation 2 4.6"), QStringLiteral("Droit fixe 15 15")}));
    tdv::data::InvoiceTotals t = tdv::data::invoiceTotals(db(), id);
    // The other taxes add 4.6 + 15 = 19.6 to the TTC; totauxTaxes adds them to the VAT of 37.7.
    EXPECT_DOUBLE_EQ(t.autreTaxe.toDouble(), 19.6);
    EXPECT_DOUBLE_EQ(t.totalTtc.toDouble(), ttcBefore + 19.6);
    EXPECT_DOUBLE_EQ(t.totauxTaxes.toDouble(), 37.7 + 19.6);

    // Refusals change nothing: the VAT, a tax already there, no tax, a
    // negative rate, a blocked or validated invoice, a low level.
    const auto refusedAdd = [&](const tdv::data::InvoiceTaxChoice &c, const char *key) {
        const tdv::data::Refusal out = tdv::data::addInvoiceTax(*module, id, c);
        EXPECT_EQ(out.key, QString::fromLatin1(key));
        EXPECT_EQ(taxRows().size(), 2);
    };
    refusedAdd({.code = 1, .rate = 19}, "strmsgCannotAddTVA");
    // A code already on the invoice is refused even with another rate.
    refusedAdd({.code = 7, .rate = 5}, "strmsgTaxAlreadyInserted");
    refusedAdd({.code = 0, .rate = 5}, "strmsgTaxRequired");
    // Code 9 is not in the tax list; this case is refused because its rate is negative.
    refusedAdd({.code = 9, .rate = -1}, "strmsgValeurIncorrect");
    // Blocked and validated are checked one at a time, each flag cleared before the next case; a
    // blocked invoice refuses removal as well as addition.
    sql(QStringLiteral("UPDATE Facture SET Bloque = ? WHERE Num_Ligne = ?"), {true, id});
    refusedAdd({.code = 9, .rate = 1}, "strmsgBlocked");
    EXPECT_EQ(tdv::data::removeInvoiceTax(*module, id, tdv::data::invoiceTaxes(*module, id).front().id).key,
              QStringLiteral("strmsgBlocked"));
    sql(QStringLiteral("UPDATE Facture SET Bloque = ?, Valider = ? WHERE Num_Ligne = ?"), {false, true, id});
    refusedAdd({.code = 9, .rate = 1}, "strmsgValidated");
    sql(QStringLiteral("UPDATE Facture SET Valider = ? WHERE Num_Ligne = ?"), {false, id});
    UserLevel = 2;
    refusedAdd({.code = 9, .rate = 1}, "strmsgAccessLevel");
    // The level is set back to 5 before the checks that follow, which need a tax row to be written
    // or removed.
    UserLevel = 5;
    EXPECT_DOUBLE_EQ(tdv::data::invoiceTotals(db(), id).autreTaxe.toDouble(), 19.6);

    // Another workstation editing an invoice holds the tax table: busy,
    // nothing written.
    {
        // A second connection holds the tax table the way another workstation editing an invoice
        // would.
        tdv::db::Database second(&module->Session1, QStringLiteral("second"));
        second.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        second.open();
        second.lockTable(QStringLiteral("facturecli_taxe"));
        try {
            // A busy table surfaces as a TableBusy engine error thrown by addInvoiceTax, not as a
            // refusal it returns; reaching the next line means it wrote.
            tdv::data::addInvoiceTax(*module, id, {.code = 9, .rate = 1});
            ADD_FAILURE() << "a busy tax table was written";
        } catch (const tdv::db::EngineError &e) {
            EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
        }
        // The lock is released before the count, which then shows that nothing was added.
        second.unlockTable(QStringLiteral("facturecli_taxe"));
        EXPECT_EQ(taxRows().size(), 2);
    }

    // A row of another invoice is never removed through this one.
    const int otherRow = tdv::data::invoiceTaxes(*module, other).front().id;
    // The row id belongs to the other invoice, so removing it through this invoice finds nothing
    // and the other invoice keeps its row.
    EXPECT_EQ(tdv::data::removeInvoiceTax(*module, id, otherRow).key, QStringLiteral("strmsgTaxGone"));
    EXPECT_EQ(tdv::data::invoiceTaxes(*module, other).size(), 1);

    // Removing the rate tax: the fixed one stays, the totals follow.
    ASSERT_TRUE(
        tdv::data::removeInvoiceTax(*module, id, tdv::data::invoiceTaxes(*module, id).front().id).ok());
    EXPECT_EQ(taxRows(), QStringList{QStringLiteral("Droit fixe 15 15")});
    t = tdv::data::invoiceTotals(db(), id);
    EXPECT_DOUBLE_EQ(t.autreTaxe.toDouble(), 15);
    EXPECT_DOUBLE_EQ(t.totalTtc.toDouble(), ttcBefore + 15);

    // A modification saved later keeps the tax and recomputes it.
    InvoiceEdit inv(*module);
    ASSERT_TRUE(inv.open(id).ok());
    // A full save of the invoice recomputes the remaining fixed tax and keeps it at 15.
    const InvoiceSave s = inv.save({.prefix = QStringLiteral("FC"), .number = QStringLiteral("0007")});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_EQ(taxRows(), QStringList{QStringLiteral("Droit fixe 15 15")});
    EXPECT_DOUBLE_EQ(tdv::data::invoiceTotals(db(), id).autreTaxe.toDouble(), 15);
}

TEST_F(Invoices, RecalculatingBringsTheStoredTotalsBackToTheLines)
{
    const int id = newInvoice(QStringLiteral("CL01"),
                              {{QStringLiteral("A1"), 2, 100, 19, 10}, {QStringLiteral("A2"), 1, 50, 7}});
    // A by-rate row at 10 % is stored with an amount of 0, and A2's VAT rate is changed straight
    // in the table, so the stored totals lag behind the lines.
    sql(QStringLiteral(
            "INSERT INTO facturecli_taxe (Num_Ligne, code_taxe, fact_id, ordre, IsTaxByRate, taux_taxe, "
            "montant) VALUES (40, 7, ?, 1, ?, 10, 0)"),
        {id, true});
    // The line's VAT rate updated in consultation; the stored totals lag.
    sql(QStringLiteral("UPDATE facture_ligne SET taux_tva = 9 WHERE id_fact = ? AND Code_article = 'A2'"),
        {id});
    sql(QStringLiteral("UPDATE Facture SET Montant_timbre = 3 WHERE Num_Ligne = ?"), {id});

    // A validated invoice is not recalculated, and its stored VAT stays at 37.7.
    sql(QStringLiteral("UPDATE Facture SET Valider = ? WHERE Num_Ligne = ?"), {true, id});
    EXPECT_EQ(tdv::data::recalculateInvoice(*module, id).key, QStringLiteral("strmsgValidated"));
    EXPECT_DOUBLE_EQ(tdv::data::invoiceTotals(db(), id).totalTva.toDouble(), 37.7);
    sql(QStringLiteral("UPDATE Facture SET Valider = ? WHERE Num_Ligne = ?"), {false, id});

    ASSERT_TRUE(tdv::data::recalculateInvoice(*module, id).ok());
    const tdv::data::InvoiceTotals t = tdv::data::invoiceTotals(db(), id);
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 250);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 38.7); // 180 x 19 % + 50 x 9 %
    // The stale tax row is recomputed from the net: 10 % of 230 is 23.
    EXPECT_DOUBLE_EQ(t.autreTaxe.toDouble(), 23);  // 10 % of 230
    EXPECT_DOUBLE_EQ(t.timbre.toDouble(), 3);      // the stamp is the payments', never recomputed
    // An invoice id with no header row is refused as not found.
    EXPECT_EQ(tdv::data::recalculateInvoice(*module, 999).key, QStringLiteral("strmsgNotFound"));
}

TEST_F(Invoices, EcoTaxOfTheLinesUnlessTheBoxIsTicked)
{
    common().exec(
        QStringLiteral("INSERT INTO \"eco-ligne\" (ECOTAXE_ID, CODE, CAT_ID, TAUX_TAXE, LIBELLE, PUHT) "
                       "VALUES (3, 'DEEE', 1, 19, 'Petit électroménager', 2)"));
    sql(QStringLiteral("UPDATE Article SET ECOTAXE_ID = 3 WHERE Code_article = 'A1'"));
    // A1 is given no VAT rate here, yet the expected TTC taxes it at 19 %: 95 on its 500, against
    // 3.5 on A2's 50.
    const int id = newInvoice(QStringLiteral("CL01"),
                              {{QStringLiteral("A1"), 5, 100}, {QStringLiteral("A2"), 1, 50, 7}});
    const auto eco = [&](const char *article) {
        const auto r =
            db().rows(QStringLiteral("SELECT ecotaxe_pu_ht, ecotaxe_mt_tva FROM facture_ligne WHERE "
                                     "id_fact = ? AND Code_article = ?"),
                      {id, QString::fromLatin1(article)});
        return QStringLiteral("%1 %2").arg(r.front().value(0).toDouble()).arg(r.front().value(1).toDouble());
    };
    EXPECT_EQ(eco("A1"), QStringLiteral("10 1.9")); // 5 x 2, and its 19 %
    EXPECT_EQ(eco("A2"), QStringLiteral("0 0"));
    tdv::data::InvoiceTotals t = tdv::data::invoiceTotals(db(), id);
    // The eco-tax total is the line's 10 plus its tax of 1.9, and it counts in both the TTC and
    // the open line's amount.
    EXPECT_DOUBLE_EQ(t.ecotaxe.toDouble(), 11.9);
    EXPECT_DOUBLE_EQ(t.totalTtc.toDouble(), 550 + 95 + 3.5 + 11.9);
    EXPECT_DOUBLE_EQ(payments(id).front().amount, t.netAPayer.toDouble());

    // Saved again with the box ticked: no eco-tax left.
    InvoiceEdit inv(*module);
    // Saving with noEcoTax clears the line's eco-tax amounts and the invoice's total.
    ASSERT_TRUE(inv.open(id).ok());
    ASSERT_TRUE(
        inv.save({.prefix = QStringLiteral("FC"), .number = QStringLiteral("0007"), .noEcoTax = true}).ok());
    EXPECT_EQ(eco("A1"), QStringLiteral("0 0"));
    EXPECT_DOUBLE_EQ(tdv::data::invoiceTotals(db(), id).ecotaxe.toDouble(), 0);
}

TEST_F(Invoices, BlockedInvoiceOpensToBeUnblockedAndKeepsItsLinesMeanwhile)
{
    // The invoice is blocked in the table; opening it for edit still succeeds, so that it can be
    // unblocked.
    const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 2, 100}});
    sql(QStringLiteral("UPDATE Facture SET Bloque = ? WHERE Num_Ligne = ?"), {true, id});
    const auto lineCount = [&] {
        return value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {id}).toInt();
    };
    InvoiceEdit inv(*module);
    ASSERT_TRUE(inv.open(id).ok());
    // While blocked: no line added, no changed line saved.
    EXPECT_EQ(tdv::data::addInvoiceArticle(*module, inv, QStringLiteral("A2")).key,
              QStringLiteral("strmsgBlocked"));
    // The quantity change is accepted in the edit buffer; only the save refuses it, so the stored
    // quantity stays 2.
    inv.lines().first();
    inv.lines().edit();
    inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(5);
    inv.lines().post();
    const InvoiceSave refused = inv.save({.prefix = QStringLiteral("FC"), .number = QStringLiteral("0007")});
    EXPECT_EQ(refused.key, QStringLiteral("strmsgBlocked"));
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Qte_commande FROM facture_ligne WHERE id_fact = ?"), {id}),
                     2);
    // Unblocked in the same edit: the lines follow.
    inv.header().edit();
    inv.header().fieldByName(QStringLiteral("Bloque"))->setAsBoolean(false);
    inv.header().post();
    ASSERT_TRUE(tdv::data::addInvoiceArticle(*module, inv, QStringLiteral("A2")).ok());
    const InvoiceSave saved = inv.save({.prefix = QStringLiteral("FC"), .number = QStringLiteral("0007")});
    ASSERT_TRUE(saved.ok()) << saved.text().toStdString();
    EXPECT_FALSE(value(QStringLiteral("SELECT Bloque FROM Facture WHERE Num_Ligne = ?"), {id}).toBool());
    EXPECT_EQ(lineCount(), 2);
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Qte_commande FROM facture_ligne WHERE id_fact = ? AND "
                                          "Code_article = 'A1'"),
                           {id}),
                     5);
    // A blocked invoice is still never deleted.
    sql(QStringLiteral("UPDATE Facture SET Bloque = ? WHERE Num_Ligne = ?"), {true, id});
    // A blocked invoice is refused at deletion even though it has no settled payment.
    EXPECT_EQ(tdv::data::deleteInvoice(*module, id).key, QStringLiteral("strmsgBlocked"));
}

// Amounts that each fit but whose sum does not: the save is refused with
// the out-of-range message and nothing of the invoice is stored.
TEST_F(Invoices, SumsBeyondTheCurrencysRangeAreRefusedAndStoreNothing)
{
    struct Case {
        const char *name;
        QList<Line> lines;
    };
    // Each amount is accepted when the lines are filled; only the sums fail, once before tax (two
    // of 5e14) and once with the VAT added (8e14 at 19 %).
    const Case cases[] = {
        {"two lines whose total before tax does not fit",
         {{QStringLiteral("A1"), 1, 5e14, 0}, {QStringLiteral("A2"), 1, 5e14, 0}}},
        {"a total with its VAT that does not fit", {{QStringLiteral("A1"), 1, 8e14, 19}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Message boxes from the previous case are cleared so that each case finds its own
        // message.
        boxes.clear();
        InvoiceEdit inv(*module);
        ASSERT_TRUE(inv.openNew().ok());
        fill(inv, QStringLiteral("CL01"), c.lines);
        const InvoiceSave s = inv.save();
        EXPECT_FALSE(s.ok());
        // The out-of-range message may come back in the refusal text or be shown in a box, so both
        // are joined before the check.
        QString shown = s.text();
        for (const auto &b : boxes)
            shown += b.text;
        EXPECT_TRUE(shown.contains(QStringLiteral("Montant hors limites"))) << shown.toStdString();
        EXPECT_TRUE(inv.isOpen()); // still there to be corrected
        inv.cancel();
        // The refused save leaves no row in any of the invoice's tables and consumes no number.
        for (const char *table : {"Facture", "facture_ligne", "encours_stock", "Reglement_Client"})
            EXPECT_EQ(count(table), 0) << table;
        EXPECT_EQ(counter(), 6);
    }
    // The out-of-range message is also written to the error log.
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Montant hors limites")));
}

// A line given another article, a new quantity or deleted: the invoice's
// pending rows follow at the save, so that posting them moves what the
// invoice sells now.
TEST_F(Invoices, PendingRowsFollowTheLinesAtEverySave)
{
    const int id =
        newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 2, 100}, {QStringLiteral("A2"), 1, 50}});
    // Each pending row reads as line id:article id x quantity, sorted by line then article, so a
    // row that should have gone away would show up in the list.
    const auto pending = [&] {
        QStringList out;
        for (const QVariantList &r : db().rows(
                 QStringLiteral("SELECT e.ligne_id, e.article_id, e.quantite FROM encours_stock e WHERE "
                                "e.type_piece = 'FC' ORDER BY e.ligne_id, e.article_id")))
            out << QStringLiteral("%1:%2x%3").arg(r[0].toInt()).arg(r[1].toInt()).arg(r[2].toDouble());
        return out;
    };
    const int first =
        value(QStringLiteral("SELECT MIN(num_ligne) FROM facture_ligne WHERE id_fact = ?"), {id}).toInt();
    // The first line's pending row has article 1 and quantity 2, and the next line's article 2 and
    // quantity 1.
    EXPECT_EQ(pending(),
              (QStringList{QStringLiteral("%1:1x2").arg(first), QStringLiteral("%1:2x1").arg(first + 1)}));

    InvoiceEdit inv(*module);
    ASSERT_TRUE(inv.open(id).ok());
    // The first line gets article A2 and quantity 3, and the second line is deleted in the same
    // edit.
    inv.lines().first();
    inv.lines().edit();
    inv.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A2"));
    inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(3);
    inv.lines().post();
    inv.lines().next();
    inv.lines().deleteRecord();
    const InvoiceSave s = inv.save({.prefix = QStringLiteral("FC"), .number = QStringLiteral("0007")});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    // After the save, the first line's row carries the new article and quantity, and the deleted
    // line's row is gone.
    EXPECT_EQ(pending(), QStringList{QStringLiteral("%1:2x3").arg(first)});
}

// The freight counts in the total with its VAT at any rate, 0 % included.
TEST_F(Invoices, FreightCountsInTheTotalAtEveryRate)
{
    struct Case {
        double rate;
        double vat, withVat;
    };
    // 0 % is a case of its own: the freight of 100 must still be counted at its full 100 when
    // there is no VAT on it.
    const Case cases[] = {{19, 19, 119}, {0, 0, 100}, {5.5, 5.5, 105.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        // newInvoice takes the save options as a third argument, so the freight is stored by the
        // same save that creates the invoice.
        const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 1, 200, 0}},
                                  {.freight = tdv::db::Currency::fromUnits(100), .freightRate = c.rate});
        const tdv::data::InvoiceTotals t = tdv::data::invoiceTotals(db(), id);
        EXPECT_DOUBLE_EQ(t.fraisPortTva.toDouble(), c.vat);
        EXPECT_DOUBLE_EQ(t.fraisPortTtc.toDouble(), c.withVat);
        EXPECT_DOUBLE_EQ(t.totalTtc.toDouble(), 200 + c.withVat);
        // Nothing has been paid yet, so the net to pay equals the TTC, and the open line asks for
        // the same amount.
        EXPECT_DOUBLE_EQ(t.netAPayer.toDouble(), 200 + c.withVat);
        // The open line asks for all of it.
        EXPECT_DOUBLE_EQ(payments(id).value(0).amount, 200 + c.withVat);
    }
}

// A client exempt from VAT pays none, whichever routine stores the totals:
// here the client became exempt after the invoice was saved with VAT.
TEST_F(Invoices, AnExemptClientsInvoiceNeverStoresVat)
{
    const auto storedVat = [&](int id) {
        return money(QStringLiteral("SELECT Total_tva FROM Facture WHERE Num_Ligne = ?"), {id});
    };
    struct Case {
        const char *name;
        std::function<int(int)> store; // the invoice whose totals were stored
    };
    const Case cases[] = {
        {"recalculation",
         [&](int id) {
             EXPECT_TRUE(tdv::data::recalculateInvoice(*module, id).ok());
             return id;
         }},
        {"a save",
         [&](int id) {
             InvoiceEdit inv(*module);
             EXPECT_TRUE(inv.open(id).ok());
             // The save takes the prefix and the digits apart, so the two-letter "FC" is cut from
             // the stored number.
             const QString number =
                 value(QStringLiteral("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?"), {id}).toString();
             EXPECT_TRUE(inv.save({.prefix = QStringLiteral("FC"), .number = number.mid(2)}).ok());
             return id;
         }},
        {"a duplicate",
         [&](int id) {
             int copy = 0;
             // The duplicate is checked as a new invoice in its own right: its id comes back
             // through the last argument, and its payment line asks for 200, without VAT.
             EXPECT_TRUE(tdv::data::duplicateInvoice(*module, id, nullptr, &copy).ok());
             EXPECT_DOUBLE_EQ(payments(copy).value(0).amount, 200);
             return copy;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Exemption is switched off before each case, because the previous case left it on.
        sql(QStringLiteral("UPDATE Client SET Exoneration = ? WHERE Code_client = 'CL01'"), {false});
        const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 2, 100, 19}});
        // Saved while not exempt, the invoice stores 19 % of 200; then the client becomes exempt,
        // and every path that stores the totals must bring the VAT down to 0.
        ASSERT_DOUBLE_EQ(storedVat(id), 38);
        sql(QStringLiteral("UPDATE Client SET Exoneration = ? WHERE Code_client = 'CL01'"), {true});
        const int stored = c.store(id);
        EXPECT_DOUBLE_EQ(storedVat(stored), 0);
        EXPECT_DOUBLE_EQ(tdv::data::invoiceTotals(db(), stored).totalTtc.toDouble(), 200);
    }
}

// A down payment may take up to what is left to pay, never more.
TEST_F(Invoices, ADownPaymentBeyondTheAmountDueIsRefused)
{
    struct Case {
        double amount;
        bool accepted;
    };
    // 1 000 is due, so 1 000.01 is refused by one hundredth, 5 000 is refused by far, and exactly
    // 1 000 is accepted.
    const Case cases[] = {{1000.01, false}, {5000, false}, {1000, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 10, 100, 0}}); // 1 000 due
        // The open line is removed first, so an accepted down payment is the only line, and a
        // refused one leaves no line at all.
        ASSERT_TRUE(tdv::data::deleteUnsettledLines(*module, {payments(id).value(0).id}).ok());
        tdv::data::PaymentEntry cash;
        cash.codeReg = QStringLiteral("ESP");
        cash.typeReg = QStringLiteral("E");
        cash.amount = tdv::db::Currency::fromDouble(c.amount);
        const tdv::data::Refusal out = tdv::data::enterDownPayment(*module, id, cash);
        EXPECT_EQ(out.ok(), c.accepted) << out.text().toStdString();
        if (!c.accepted)
            EXPECT_EQ(out.key, QStringLiteral("strmsgDownPaymentTooHigh"));
        EXPECT_EQ(payments(id).size(), c.accepted ? 1 : 0);
        EXPECT_DOUBLE_EQ(
            money(QStringLiteral("SELECT Montant_acompte FROM Facture WHERE Num_Ligne = ?"), {id}),
            c.accepted ? c.amount : 0);
    }
}

// The eco-tax and its tax are each rounded once, from the exact quantity x
// price (a quantity with decimals gives amounts of more than four).
TEST_F(Invoices, EcoTaxAndItsTaxAreRoundedOnceFromTheExactAmount)
{
    struct Case {
        double qty, puht, rate;
        double ht, tax;
    };
    // Rounding is to four decimals from the exact product. 2.5 x 1.0001 = 2.50025 gives 2.5003,
    // and its 19 %, 0.4750475, gives 0.475. Taxing the rounded 2.5003 instead would give 0.475057,
    // or 0.4751. Likewise 0.001845 gives 0.0018 where the rounded 0.0185 would give 0.0019.
    const Case cases[] = {
        {2.5, 1.0001, 19, 2.5003, 0.475},  // 2.50025 and 0.4750475
        {1.5, 0.0123, 10, 0.0185, 0.0018}, // 0.01845 and 0.001845
        {5, 2, 19, 10, 1.9},
    };
    // Each case inserts its own eco-tax row, with ids 11, 12 and 13, and relinks A1 to it.
    int ecoId = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qty);
        ++ecoId;
        common().exec(
            QStringLiteral("INSERT INTO \"eco-ligne\" (ECOTAXE_ID, CODE, CAT_ID, TAUX_TAXE, LIBELLE, PUHT) "
                           "VALUES (?, 'DEEE', 1, ?, 'Petit électroménager', ?)"),
            {ecoId, c.rate, c.puht});
        sql(QStringLiteral("UPDATE Article SET ECOTAXE_ID = ? WHERE Code_article = 'A1'"), {ecoId});
        const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), c.qty, 100}});
        const auto r = db().rows(
            QStringLiteral("SELECT ecotaxe_pu_ht, ecotaxe_mt_tva FROM facture_ligne WHERE id_fact = ?"),
            {id});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_DOUBLE_EQ(r[0].value(0).toDouble(), c.ht);
        EXPECT_DOUBLE_EQ(r[0].value(1).toDouble(), c.tax);
    }
}

TEST_F(Invoices, EditedLinesRunTheKindsQuantityRules)
{
    // An article at 1.90 whose grid sells 10 units and more at 1.70, and one
    // with 3 in stock.
    addArticle({3, QStringLiteral("G1"), 100, 0, 0, 0, 1.90});
    sql(QStringLiteral("UPDATE Article SET Enable_Tarif = ? WHERE Code_article = 'G1'"), {true});
    sql(QStringLiteral("INSERT INTO Tarif (Num_Ligne, Code_article, Qte_Min, Qte_Max, Valeur) VALUES (1, "
                       "'G1', 10, 999, 1.70)"));
    addArticle({4, QStringLiteral("S1"), 3, 0, 0, 0, 5});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("S1"), 3);
    // The destructor resets both static hooks when the test ends, even when an ASSERT returns
    // early.
    struct Hooks {
        ~Hooks()
        {
            TDataModule1::messageDlgCaptionsHook() = {};
            TDataModule1::reapproHook() = {};
        }
    } hooks;
    // Every message box is recorded and answered with the current value of answer, which the steps
    // below change.
    int answer = tdv::ui::mrYes;
    tdv::ui::setMessageInterceptor([&](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return answer;
    });

    InvoiceEdit inv(*module);
    ASSERT_TRUE(inv.openNew().ok());
    // The header is filled with no lines, and each line is then appended and edited field by
    // field, so the field rules run as they do on screen.
    fill(inv, QStringLiteral("CL01"), {});
    tdv::db::Table &l = inv.lines();
    const auto field = [&l](const char *name) { return l.fieldByName(QString::fromLatin1(name)); };
    l.append();
    // A new line's defaults.
    EXPECT_FALSE(field("Taux_remise")->isNull());
    EXPECT_DOUBLE_EQ(field("Qte_livre")->asFloat(), 0);
    EXPECT_FALSE(field("valider")->isNull());
    field("Code_article")->setAsString(QStringLiteral("G1"));
    const struct {
        double qty, pu;
    } prices[] = {{5, 1.90}, {10, 1.70}, {9, 1.90}, {12, 1.70}};
    for (const auto &c : prices) {
        field("Qte_commande")->setAsFloat(c.qty);
        EXPECT_DOUBLE_EQ(field("Pu")->asFloat(), c.pu) << c.qty;
    }
    l.post();

    // Too little stock with the stock alert on: the commercial edition asks,
    // the expert edition offers Continue / Replenish / Cancel.
    AlerteStock = true;
    Edition = QStringLiteral("commercial");
    l.append();
    field("Code_article")->setAsString(QStringLiteral("S1"));
    // 2 of the 3 in stock raises no box.
    field("Qte_commande")->setAsFloat(2);
    EXPECT_TRUE(boxes.isEmpty());
    // Answering No to the stock warning for 5 aborts silently, and the quantity goes back to 2;
    // Yes then keeps 5.
    answer = tdv::ui::mrNo;
    EXPECT_THROW(field("Qte_commande")->setAsFloat(5), tdv::SilentAbort);
    EXPECT_DOUBLE_EQ(field("Qte_commande")->asFloat(), 2);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Information"));
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("La quantité demandée excède la quantité")));
    answer = tdv::ui::mrYes;
    field("Qte_commande")->setAsFloat(5);
    EXPECT_DOUBLE_EQ(field("Qte_commande")->asFloat(), 5);

    Edition = QStringLiteral("expert");
    // In the expert edition the three-button dialog goes through the captions hook, which records
    // the captions and returns choice.
    int choice = tdv::ui::mrCancel;
    QStringList captions;
    TDataModule1::messageDlgCaptionsHook() = [&](const QString &, const QStringList &c) {
        captions = c;
        return choice;
    };
    double toMove = 0;
    // The replenishment hook records the quantity it is asked to bring.
    TDataModule1::reapproHook() = [&](const QString &, const QString &, const QString &, double q, double) {
        toMove = q;
    };
    // Cancel aborts, and the quantity stays at 5.
    EXPECT_THROW(field("Qte_commande")->setAsFloat(6), tdv::SilentAbort);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Continuer"), QStringLiteral("Réappro."),
                                     QStringLiteral("Annuler")}));
    EXPECT_DOUBLE_EQ(field("Qte_commande")->asFloat(), 5);
    choice = tdv::ui::mrNo; // "Réappro.": the missing quantity, then the line goes on
    field("Qte_commande")->setAsFloat(6);
    // Replenishment asks for what is missing: 6 wanted against 3 in stock is 3, and the line keeps
    // its 6.
    EXPECT_DOUBLE_EQ(toMove, 3);
    EXPECT_DOUBLE_EQ(field("Qte_commande")->asFloat(), 6);
    l.post();

    // What is saved bills the grid's price: 12 x 1.70 + 6 x 5.
    const InvoiceSave s = inv.save();
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Pu FROM facture_ligne WHERE id_fact = ? AND Code_article = "
                                          "'G1'"),
                           {s.id}),
                     1.70);
    // 12 x 1.70 is 20.40, and 6 x 5 is 30.
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Total_ht FROM Facture WHERE Num_Ligne = ?"), {s.id}),
                     50.40);
}

TEST_F(Invoices, OpenLineFollowsTheAmountToPayWhenATaxIsAddedOrRemoved)
{
    // Only tax 7, 2 % by rate, is left in the common list.
    common().exec(QStringLiteral("DELETE FROM taxe"));
    common().exec(
        QStringLiteral("INSERT INTO taxe (Code_taxe, Libelle, Taux, ordre, IsTaxByRate, IsTva) VALUES "
                       "(7, 'Taxe formation', 2, 1, ?, ?)"),
        {true, false});
    // 200 + 19 % VAT: 238 to pay, one open line.
    const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 2, 100, 19}});
    ASSERT_EQ(payments(id).size(), 1);
    EXPECT_DOUBLE_EQ(payments(id).front().amount, 238);

    // The tax adds 2 % of the 200 net, which is 4, and the single open line grows from 238 to 242
    // instead of a second line appearing.
    ASSERT_TRUE(
        tdv::data::addInvoiceTax(*module, id, {.code = 7, .rate = 2, .ordre = 1, .byRate = true}).ok());
    const double toPay = tdv::data::invoiceTotals(db(), id).netAPayer.toDouble();
    EXPECT_DOUBLE_EQ(toPay, 242);
    ASSERT_EQ(payments(id).size(), 1);
    EXPECT_DOUBLE_EQ(payments(id).front().amount, toPay);
    // With the open line at the new amount to pay, nothing is left to schedule.
    EXPECT_DOUBLE_EQ(tdv::data::amountLeftToSchedule(db(), id).toDouble(), 0);

    const int taxLine = tdv::data::invoiceTaxes(*module, id).front().id;
    // Removing the tax brings the open line back to 238.
    ASSERT_TRUE(tdv::data::removeInvoiceTax(*module, id, taxLine).ok());
    EXPECT_DOUBLE_EQ(payments(id).front().amount, 238);
}
