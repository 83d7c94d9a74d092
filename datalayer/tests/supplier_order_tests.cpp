// The supplier order's units of work: numbering, pending stock, the save's
// refusals, renumbering, the down payment and the deletion.

#include "purchase_fixture.h"

#include <gtest/gtest.h>

using tdv::data::PurchaseOutcome;
using tdv::data::SupplierOrderEdit;
using tdv::data::SupplierOrderSave;

namespace {

// Fixture helpers that read back what the saves wrote, either by order id or by order number;
// tests compare their values before and after a call to prove what it changed.
class SupplierOrders : public PurchaseTest {
protected:
    // Row count of Commande_Four; a refused call must leave it unchanged.
    int orders() { return count("Commande_Four"); }
    int pending(const QString &number)
    {
        // Pending stock entries are keyed by the order's number, not its id. A renumbered order
        // must move them, and an order of another year with the same number could share the key.
        return value(QStringLiteral(
                         "SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'CF' AND type_mvt = 'E' "
                         "AND num_piece = ?"),
                     {number})
            .toInt();
    }
    QString number(const QString &id)
    {
        return value(QStringLiteral("SELECT Num_Commande FROM Commande_Four WHERE Id_Commande = ?"), {id})
            .toString();
    }
    // Builds a cash payment line (code ESP, type E, numCodeReg 1) for the down-payment calls; the
    // amount goes through Currency::fromDouble.
    tdv::data::PaymentEntry cash(double amount)
    {
        tdv::data::PaymentEntry e;
        e.codeReg = QStringLiteral("ESP");
        e.typeReg = QStringLiteral("E");
        e.numCodeReg = 1;
        e.amount = tdv::db::Currency::fromDouble(amount);
        return e;
    }
    // Payment numbers come back in Num_Ligne order, so a test can see exactly which row a
    // cancellation took away.
    QStringList paymentNumbers()
    {
        QStringList out;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT Num_Reg FROM Reglement_Four ORDER BY Num_Ligne")))
            out << r.value(0).toString();
        return out;
    }
};

// Only numbers used in the current year are skipped. The first order takes CF0007 although last
// year's order bears it; the second would take CF0008, finds it used this year and moves on to
// CF0009.
TEST_F(SupplierOrders, EmptyNumberBoxesTakeThePrefixAndTheNextCounterNumberSkippingNumbersOfTheYear)
{
    // An order of this year already bears CF0008 (typed elsewhere); one of
    // last year bears CF0007, which stays free this year.
    const QDate today = QDate::currentDate();
    // Written straight into the table, so these two orders never advance the CF counter.
    sql(QStringLiteral(
            "INSERT INTO Commande_Four (Id_Commande, Num_Commande, Date_Commande, Code_Four) VALUES "
            "('00000050', 'CF0008', ?, 'F1'), ('00000051', 'CF0007', ?, 'F1')"),
        {today, today.addYears(-1)});
    const QString first = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    EXPECT_EQ(number(first), QStringLiteral("CF0007"));
    const QString second = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    EXPECT_EQ(number(second), QStringLiteral("CF0009")); // CF0008 is used this year: skipped
    // The counter ends at the number last given out (9), not at the skipped 8.
    EXPECT_EQ(counterValue("CF"), 9);
    // The lines carry the number.
    EXPECT_EQ(
        value(QStringLiteral("SELECT Num_commande FROM Detail_Cde_Four WHERE Id_Commande = ?"), {second})
            .toString(),
        QStringLiteral("CF0009"));
    // Stored totals: 2 x 10 at 19 %.
    const auto t = tdv::data::supplierOrderTotals(db(), second);
    // 2 × 10 = 20 before tax; 20 × 0.19 = 3.8 of VAT.
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 20);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 3.8);
}

// Pending entries exist only when the purchase stock stage is COMMANDE: one per line, so this
// two-line order gives 2. At the LIVRAISON and FACTURE stages the order writes none.
TEST_F(SupplierOrders, PendingEntriesOnlyWhenOrdersAreThePurchaseStockStage)
{
    const struct {
        const char *stage;
        int rows;
    } cases[] = {{"COMMANDE", 2}, {"LIVRAISON", 0}, {"FACTURE", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stage);
        // The stage is set before each order is made, so that order's save runs under it.
        ValidationStockAchat = QString::fromLatin1(c.stage);
        const QString id =
            newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}, {QStringLiteral("A2"), 3}});
        // Each case gets its own order number, so rows left by earlier cases of the loop are not
        // counted.
        EXPECT_EQ(pending(number(id)), c.rows);
    }
}

TEST_F(SupplierOrders, EachRefusedSaveWritesNothingAndKeepsTheOrderInEdit)
{
    const QDate today = QDate::currentDate();
    // CF0050 belongs to supplier F2 this year, so renumbering an F1 order to it must still
    // collide: the check covers the year, not the supplier.
    sql(QStringLiteral(
            "INSERT INTO Commande_Four (Id_Commande, Num_Commande, Date_Commande, Code_Four) VALUES "
            "('00000050', 'CF0050', ?, 'F2')"),
        {today});
    // The stored order is numbered CF0007 here, the value every case checks at the end.
    const QString stored = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    const struct {
        const char *what;
        QList<Line> lines;
        bool modify; // renumber the stored order to CF0050
        const char *refusal;
    } cases[] = {
        {"no line", {}, false, "strmsgAucunArticleSaisie"},
        {"a line without article",
         {{QStringLiteral("A1"), 1}, {QString(), 2}},
         false,
         "strmsgMissingIDorQty"},
        {"a quantity of 0", {{QStringLiteral("A1"), 0}}, false, "strmsgMissingIDorQty"},
        {"a number used in the year", {}, true, "strmsgOrderNumberAlreadyUsed"},
    };
    // Order count, counter and total pending rows are taken before each case, so any write by a
    // refused save shows up.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = orders();
        const int counter = counterValue("CF");
        const int pendingRows = count("encours_stock");
        // A fresh edit per case; the one from the previous iteration is destroyed when that
        // iteration ends.
        SupplierOrderEdit order(*module);
        SupplierOrderSave s;
        // The renumbering case passes prefix CF and number 0050, which together ask for CF0050.
        if (c.modify) {
            ASSERT_TRUE(order.open(stored).ok());
            s = order.save({.prefix = QStringLiteral("CF"), .number = QStringLiteral("0050")});
        } else {
            ASSERT_TRUE(order.openNew().ok());
            fill(order, QStringLiteral("F1"), c.lines);
            // Empty save options leave the number box empty, which for a new order means the next
            // counter number.
            s = order.save({});
        }
        EXPECT_EQ(s.refusal, QString::fromLatin1(c.refusal));
        EXPECT_TRUE(order.isOpen()); // still in edit, its locks kept
        EXPECT_EQ(orders(), before);
        // A refused save must not use up a number.
        EXPECT_EQ(counterValue("CF"), counter);
        EXPECT_EQ(count("encours_stock"), pendingRows);
        // Even the refused renumbering leaves the stored number as it was.
        EXPECT_EQ(number(stored), QStringLiteral("CF0007"));
    }
}

TEST_F(SupplierOrders, RenumberingIsRefusedOnlyForANumberUsedInTheSameYear)
{
    const QDate today = QDate::currentDate();
    // CF0050 is used this year and CF0060 last year, so only the first is refused.
    sql(QStringLiteral(
            "INSERT INTO Commande_Four (Id_Commande, Num_Commande, Date_Commande, Code_Four) VALUES "
            "('00000050', 'CF0050', ?, 'F2'), ('00000051', 'CF0060', ?, 'F2')"),
        {today, today.addYears(-1)});
    const QString id = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    SupplierOrderEdit order(*module);
    ASSERT_TRUE(order.open(id).ok());
    EXPECT_EQ(order.save({.prefix = QStringLiteral("CF"), .number = QStringLiteral("0050")}).refusal,
              QStringLiteral("strmsgOrderNumberAlreadyUsed"));
    // The refusal left the edit open, so the same object can be saved again with another number.
    const SupplierOrderSave s =
        order.save({.prefix = QStringLiteral("CF"), .number = QStringLiteral("0060")});
    // On failure, the refusal text is printed to show why.
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_EQ(number(id), QStringLiteral("CF0060"));
    // Lines and pending rows follow the new number.
    EXPECT_EQ(value(QStringLiteral("SELECT Num_commande FROM Detail_Cde_Four WHERE Id_Commande = ?"), {id})
                  .toString(),
              QStringLiteral("CF0060"));
    // The single line's pending row moves from CF0007 to CF0060.
    EXPECT_EQ(pending(QStringLiteral("CF0007")), 0);
    EXPECT_EQ(pending(QStringLiteral("CF0060")), 1);
    // A modified order without number is refused.
    ASSERT_TRUE(order.open(id).ok());
    // A prefix with no number is refused for a stored order; only a new order's empty box draws
    // from the counter.
    EXPECT_EQ(order.save({.prefix = QStringLiteral("CF")}).refusal, QStringLiteral("strstrNumeroCommande"));
}

TEST_F(SupplierOrders, DownPaymentIsEditedOnlyWhereItsRowExistsAndZeroRemovesIt)
{
    // Total TTC: 10 x 10 at 19 % = 119.
    const QString id = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}});
    // num.mid(2) drops the two-letter prefix (CF0007 gives 0007), so passing it back keeps the
    // order's number.
    const QString num = number(id);
    // No down payment yet: the header box cannot make one.
    {
        SupplierOrderEdit order(*module);
        ASSERT_TRUE(order.open(id).ok());
        // With no payment row yet, a down payment typed in the header is refused and nothing is
        // created.
        EXPECT_EQ(order
                      .save({.prefix = QStringLiteral("CF"),
                             .number = num.mid(2),
                             .downPayment = tdv::db::Currency::fromDouble(20)})
                      .refusal,
                  QStringLiteral("strmsgNoAdvanceToEdit"));
    }
    EXPECT_EQ(count("Reglement_Four"), 0);
    // At or above the order's total: refused.
    for (double amount : {119.0, 150.0})
        EXPECT_EQ(tdv::data::enterOrderDownPayment(*module, id, cash(amount)).refusal,
                  QStringLiteral("strmsgAdvanceTooHigh"));
    // The out-parameter receives the new payment row's number; the first one is RF000001.
    QString paymentNumber;
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, id, cash(30), &paymentNumber).ok());
    EXPECT_EQ(paymentNumber, QStringLiteral("RF000001"));
    // Only one down payment per order; a second entry is refused.
    EXPECT_EQ(tdv::data::enterOrderDownPayment(*module, id, cash(10)).refusal,
              QStringLiteral("strmsgAcompteAlreadyEntered"));

    // The cases run in order on the same order and build on each other. 119 equals the 119 total
    // with tax, so it is refused and 30 stays. 45 replaces 30 in the single row. 0 removes the row
    // and stores 0.
    const struct {
        double amount;
        const char *refusal;
        int rows;
        double stored;
    } cases[] = {{119, "strmsgAdvanceTooHigh", 1, 30}, {45, "", 1, 45}, {0, "", 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        SupplierOrderEdit order(*module);
        if (!order.open(id).ok())
            continue;
        const SupplierOrderSave s = order.save({.prefix = QStringLiteral("CF"),
                                                .number = num.mid(2),
                                                .downPayment = tdv::db::Currency::fromDouble(c.amount)});
        EXPECT_EQ(s.refusal, QString::fromLatin1(c.refusal));
        EXPECT_EQ(count("Reglement_Four"), c.rows);
        EXPECT_DOUBLE_EQ(
            value(QStringLiteral("SELECT acompte FROM Commande_Four WHERE Id_Commande = ?"), {id}).toDouble(),
            c.stored);
        // Montant_Reg is read without a filter, which works because at most one payment row exists
        // here.
        if (c.rows == 1 && s.ok())
            EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Montant_Reg FROM Reglement_Four")).toDouble(),
                             c.amount);
    }
    // Set to 0: the reference goes with the row.
    EXPECT_EQ(
        value(QStringLiteral("SELECT Code_Reg FROM Commande_Four WHERE Id_Commande = ?"), {id}).toString(),
        QString());
}

TEST_F(SupplierOrders, CancellingADownPaymentRemovesThatRowOnlyNeverAnotherYearsOrders)
{
    // Last year's order bore the same number and has its own down payment.
    const QDate today = QDate::currentDate();
    // Last year's order takes a number and, with it, payment RF000001.
    const QString old = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}}, today.addYears(-1));
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, old, cash(20)).ok());
    // Putting the counter back to 6 makes this year's order draw the same number as last year's,
    // which the year-scoped check allows.
    sql(QStringLiteral("UPDATE compteur SET valeur = 6 WHERE code_table = 'CF'"));
    const QString current = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}});
    ASSERT_EQ(number(current), number(old));
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, current, cash(30)).ok());
    // Both orders now hold a down payment under one order number, in rows RF000001 and RF000002.
    ASSERT_EQ(paymentNumbers(), (QStringList{QStringLiteral("RF000001"), QStringLiteral("RF000002")}));

    // Cancelling must pick out the current order's row, not every row under its number.
    ASSERT_TRUE(tdv::data::cancelOrderDownPayment(*module, current).ok());
    EXPECT_EQ(paymentNumbers(), QStringList{QStringLiteral("RF000001")});
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT acompte FROM Commande_Four WHERE Id_Commande = ?"), {old}).toDouble(),
        20);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT acompte FROM Commande_Four WHERE Id_Commande = ?"), {current})
            .toDouble(),
        0);
    // A second cancellation finds nothing and is refused.
    EXPECT_EQ(tdv::data::cancelOrderDownPayment(*module, current).refusal, QStringLiteral("strmsgNoPayment"));
}

TEST_F(SupplierOrders, DeletingAnOrderTakesItsPendingRowsAndDownPaymentAndChecksPostedLinesInEveryCase)
{
    const QString id =
        newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}, {QStringLiteral("A2"), 4}});
    const QString num = number(id);
    // The down payment gives the deletion a payment row to remove as well.
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, id, cash(10)).ok());
    // A second order serves as a control: its line and pending row must survive.
    const QString otherOrder = newOrder(QStringLiteral("F2"), {{QStringLiteral("A1"), 1}});
    ASSERT_EQ(pending(num), 2);

    // A line whose stock moved refuses the deletion, for an ordinary order
    // and for one made by grouping stock entries alike.
    const int line = orderLines(id).first();
    // A validated stock movement pointing at the first line (LIGNE_ID) and the order number; it is
    // what makes that line count as posted.
    sql(QStringLiteral("INSERT INTO Mvt_Stk (Num_Mvt, Type_Mvt, Date_Mvt, Code_Article, Quantite, LIGNE_ID, "
                       "NUM_PIECE, DATE_PIECE, Valider) VALUES ('00000001', 'E', ?, 'A1', 10, ?, ?, ?, ?)"),
        {QDate::currentDate(), line, num, QDate::currentDate(), true});
    // The valider flag marks an order built from grouped stock entries; the posted-line refusal
    // must hold with it off and on.
    for (bool fromEntries : {false, true}) {
        SCOPED_TRACE(fromEntries);
        sql(QStringLiteral("UPDATE Commande_Four SET valider = ? WHERE Id_Commande = ?"), {fromEntries, id});
        EXPECT_EQ(tdv::data::checkDeleteSupplierOrder(*module, id).refusal,
                  QStringLiteral("strmsgCannotDeletePiece"));
        // The deletion itself gives the same refusal as the check and keeps both lines.
        EXPECT_EQ(tdv::data::deleteSupplierOrder(*module, id, true).refusal,
                  QStringLiteral("strmsgCannotDeletePiece"));
        EXPECT_EQ(orderLines(id).size(), 2);
    }
    // The movement is removed and the flag reset, so the deletion below meets no refusal.
    sql(QStringLiteral("DELETE FROM Mvt_Stk"));
    sql(QStringLiteral("UPDATE Commande_Four SET valider = ? WHERE Id_Commande = ?"), {false, id});

    // A single deletion takes the header, its lines, its pending rows and its down payment.
    ASSERT_TRUE(tdv::data::deleteSupplierOrder(*module, id, false).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Commande_Four WHERE Id_Commande = ?"), {id}).toInt(),
              0);
    EXPECT_TRUE(orderLines(id).isEmpty());
    EXPECT_EQ(pending(num), 0);
    EXPECT_EQ(count("Reglement_Four"), 0);
    // The other order keeps everything.
    EXPECT_EQ(orderLines(otherOrder).size(), 1);
    EXPECT_EQ(pending(number(otherOrder)), 1);
}

TEST_F(SupplierOrders, ABlockedOrTransferredOrderIsNotDeleted)
{
    const QString id = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 1}});
    // A blocked order is refused before anything else is looked at.
    sql(QStringLiteral("UPDATE Commande_Four SET Bloque = ? WHERE Id_Commande = ?"), {true, id});
    EXPECT_EQ(tdv::data::deleteSupplierOrder(*module, id, true).refusal, QStringLiteral("strmsgOrderLocked"));
    // A validated purchase invoice that the order will point to.
    sql(QStringLiteral(
            "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Code_four, Valider) VALUES ('00000001', "
            "'FA1', 'F1', ?)"),
        {true});
    sql(QStringLiteral(
            "UPDATE Commande_Four SET Bloque = ?, transferer = ?, Id_Facture = '00000001', Num_Fact = "
            "'FA1' WHERE Id_Commande = ?"),
        {false, true, id});
    // Unblocked but transferred to a validated invoice: refused as already validated.
    EXPECT_EQ(tdv::data::deleteSupplierOrder(*module, id, true).refusal,
              QStringLiteral("strmsgAlreadyValidated"));
    // Once the invoice is no longer validated, the refusal changes, and detail carries the invoice
    // number (FA1) that has to go first.
    sql(QStringLiteral("UPDATE Facture_Achat SET Valider = ?"), {false});
    const PurchaseOutcome out = tdv::data::deleteSupplierOrder(*module, id, true);
    EXPECT_EQ(out.refusal, QStringLiteral("strmsgMustDeleteInvoice"));
    EXPECT_EQ(out.detail, QStringLiteral("FA1"));
    // And a transferred order is not opened for modification.
    SupplierOrderEdit order(*module);
    EXPECT_EQ(order.open(id).refusal, QStringLiteral("strmsgOrderTransferedInvoice"));
    // The order survived every attempt.
    EXPECT_EQ(orders(), 1);
}

TEST_F(SupplierOrders, TheSupplierInvoiceNumberIsUniquePerSupplierAndFollowsToTheReceptions)
{
    // Supplier invoice numbers are checked per supplier: FA-9 may appear once for F1 and once for
    // F2.
    newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 1}}, QDate::currentDate(),
             {.numFact = QStringLiteral("FA-9")});
    // Another supplier may use it; the same supplier may not.
    newOrder(QStringLiteral("F2"), {{QStringLiteral("A1"), 1}}, QDate::currentDate(),
             {.numFact = QStringLiteral("FA-9")});
    SupplierOrderEdit order(*module);
    ASSERT_TRUE(order.openNew().ok());
    fill(order, QStringLiteral("F1"), {{QStringLiteral("A2"), 1}});
    // A second FA-9 for F1 is refused.
    EXPECT_EQ(order.save({.numFact = QStringLiteral("FA-9")}).refusal,
              QStringLiteral("strmsgInvoiceNumberAlreadyUsed"));
    // The same edit is saved again with a free number after the refusal.
    const SupplierOrderSave s = order.save({.numFact = QStringLiteral("FA-10")});
    ASSERT_TRUE(s.ok());
    // Receiving one unit of the first line creates a reception row that carries the invoice
    // number.
    const QString reception = receive(s.id, orderLines(s.id).first(), 1);
    SupplierOrderEdit again(*module);
    ASSERT_TRUE(again.open(s.id).ok());
    // The number is passed back unchanged (mid(2) strips CF) while only the invoice number
    // changes.
    ASSERT_TRUE(again
                    .save({.prefix = QStringLiteral("CF"),
                           .number = s.number.mid(2),
                           .numFact = QStringLiteral("FA-11")})
                    .ok());
    // The new invoice number is copied onto the order's existing receptions.
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Reception WHERE Id_Reception = ?"), {reception})
                  .toString(),
              QStringLiteral("FA-11"));
}

} // namespace

// A duplicate is a new order of today under the next free "CF" number, with
// the source's lines but nothing received, no invoice and no down payment,
// its totals computed and its own pending rows; the source is untouched.
TEST_F(SupplierOrders, ADuplicateIsANewOrderOfTodayWithTheLinesNothingReceivedAndItsOwnPendingRows)
{
    const QDate lastMonth = QDate::currentDate().addDays(-40);
    // A1 is 10 at 8 with 19 % VAT and A2 is 4 at 5 with 0 %. The date, 40 days back, shows the
    // copy does not keep the source's date.
    const QString source =
        newOrder(QStringLiteral("F2"), {{QStringLiteral("A1"), 10, 8, 19}, {QStringLiteral("A2"), 4, 5, 0}},
                 lastMonth, {.numFact = QStringLiteral("FA-12")});
    // A 10 % discount on both lines: 8 off A1's 80 and 2 off A2's 20.
    sql(QStringLiteral("UPDATE Detail_Cde_Four SET Taux_remise = 10 WHERE Id_Commande = ?"), {source});
    const int firstLine = orderLines(source).first();
    // The source gets a reception, a down payment, a block flag and a note, none of which the copy
    // may inherit.
    receive(source, firstLine, 3);
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, source, cash(20)).ok());
    sql(QStringLiteral("UPDATE Commande_Four SET Bloque = ?, note = 'urgent' WHERE Id_Commande = ?"),
        {true, source});
    const int paymentsBefore = count("Reglement_Four");

    const SupplierOrderSave copy = tdv::data::duplicateSupplierOrder(*module, source);
    ASSERT_TRUE(copy.ok()) << copy.text().toStdString();
    ASSERT_NE(copy.id, source);
    EXPECT_EQ(copy.number, QStringLiteral("CF0008")); // the counter stood at 6, the source took 7
    EXPECT_EQ(counterValue("CF"), 8);
    // Columns are read by position: 0 supplier, 1 date, 2 and 3 invoice, 4 and 5 down payment, 6
    // blocked, 7 transferred, 8 note.
    const auto head = db().rows(
        QStringLiteral("SELECT Code_Four, Date_Commande, Num_Fact, Id_Facture, acompte, Code_Reg, Bloque, "
                       "transferer, note FROM Commande_Four WHERE Id_Commande = ?"),
        {copy.id});
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head.front().value(0).toString(), QStringLiteral("F2"));
    EXPECT_EQ(head.front().value(1).toDate(), QDate::currentDate());
    EXPECT_TRUE(head.front().value(2).toString().isEmpty());
    EXPECT_TRUE(head.front().value(3).toString().isEmpty());
    EXPECT_DOUBLE_EQ(head.front().value(4).toDouble(), 0);
    EXPECT_TRUE(head.front().value(5).toString().isEmpty());
    EXPECT_FALSE(head.front().value(6).toBool());
    EXPECT_FALSE(head.front().value(7).toBool());
    EXPECT_TRUE(head.front().value(8).toString().isEmpty());
    const auto lines =
        db().rows(QStringLiteral("SELECT Code_article, Qte_commande, Qte_recu, Pu, Taux_remise, "
                                 "taux_tva, CODE_DEPOT, Num_commande FROM Detail_Cde_Four "
                                 "WHERE Id_Commande = ? ORDER BY num_ligne"),
                  {copy.id});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value(0).toString(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 10);
    // The quantity ordered is copied, but the received 3 starts over at 0.
    EXPECT_DOUBLE_EQ(lines[0].value(2).toDouble(), 0);
    EXPECT_DOUBLE_EQ(lines[0].value(3).toDouble(), 8);
    EXPECT_DOUBLE_EQ(lines[0].value(4).toDouble(), 10);
    EXPECT_DOUBLE_EQ(lines[0].value(5).toDouble(), 19);
    EXPECT_EQ(lines[0].value(6).toString(), QStringLiteral("D1"));
    // Every line carries the copy's own number, CF0008.
    EXPECT_EQ(lines[1].value(7).toString(), QStringLiteral("CF0008"));
    // Totals of the copy's own lines: 80 - 8 + 20, VAT 19 % of 72.
    const auto t = tdv::data::supplierOrderTotals(db(), copy.id);
    // 100 is the total before discount (80 + 20), the discount is 8 + 2 = 10, and VAT is 0.19 × 72
    // = 13.68, since only A1 is taxed.
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 100);
    EXPECT_DOUBLE_EQ(t.remise.toDouble(), 10);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 13.68);
    // The copy's two lines give two pending rows under its own number.
    EXPECT_EQ(pending(QStringLiteral("CF0008")), 2);
    // The source keeps its reception, down payment and lines.
    EXPECT_DOUBLE_EQ(received(firstLine), 3);
    EXPECT_EQ(orderLines(source).size(), 2);
    EXPECT_EQ(count("Reglement_Four"), paymentsBefore);

    // A missing order, or a user below level 3, writes nothing.
    const int ordersBefore = orders();
    EXPECT_EQ(tdv::data::duplicateSupplierOrder(*module, QStringLiteral("99999999")).refusal,
              QStringLiteral("strmsgOrderGone"));
    // At user level 2 the duplicate fails; only its failure is checked, not the refusal text.
    UserLevel = 2;
    EXPECT_FALSE(tdv::data::duplicateSupplierOrder(*module, source).ok());
    EXPECT_EQ(orders(), ordersBefore);
    // Neither failed duplicate used up a number.
    EXPECT_EQ(counterValue("CF"), 8);
}

// "Annuler ligne" of a stored order: the line and its pending rows go at
// once and the totals follow; a blocked order, a received line or an order
// of grouped stock entries keep their lines; the last line takes the order.
TEST_F(SupplierOrders, CancellingOneLineInConsultationRecomputesTheOrderAndTheLastLineDeletesIt)
{
    // Two lines give two pending rows; every price is 10, as in the numbering test.
    const QString id =
        newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}, {QStringLiteral("A2"), 3}});
    const QString num = number(id);
    const QList<int> keys = orderLines(id);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(pending(num), 2);

    // Refusals, in their order; nothing written by any.
    const struct {
        const char *update;
        const char *refusal;
    } refusals[] = {{"UPDATE Commande_Four SET valider = 1", "strmsgOrderFromStockEntries"},
                    {"UPDATE Commande_Four SET Bloque = 1", "strmsgOrderBlocked"}};
    // Each case sets one flag, expects the same refusal from the check and from the action, and
    // then clears both flags so the next case meets only its own.
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.refusal);
        sql(QString::fromLatin1(c.update));
        EXPECT_EQ(tdv::data::checkCancelSupplierOrderLine(*module, id, keys[1]).refusal,
                  QString::fromLatin1(c.refusal));
        EXPECT_EQ(tdv::data::cancelSupplierOrderLine(*module, id, keys[1]).refusal,
                  QString::fromLatin1(c.refusal));
        EXPECT_EQ(orderLines(id).size(), 2);
        sql(QStringLiteral("UPDATE Commande_Four SET valider = 0, Bloque = 0"));
    }
    // A line reception lines name stays (they would name nothing).
    const QString reception = receive(id, keys[0], 4);
    EXPECT_EQ(tdv::data::cancelSupplierOrderLine(*module, id, keys[0]).refusal,
              QStringLiteral("strmsgOrderLineReceived"));
    EXPECT_DOUBLE_EQ(received(keys[0]), 4);

    // gone starts true, so the test sees the call actively report false.
    bool gone = true;
    // Cancelling the second line keeps the order, removes that line's pending row and recomputes
    // the totals.
    ASSERT_TRUE(tdv::data::cancelSupplierOrderLine(*module, id, keys[1], &gone).ok());
    EXPECT_FALSE(gone);
    EXPECT_EQ(orderLines(id), QList<int>{keys[0]});
    EXPECT_EQ(pending(num), 1);
    const auto t = tdv::data::supplierOrderTotals(db(), id);
    // What remains is A1 alone: 10 × 10 = 100 before tax, 19 of VAT.
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 100);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 19);

    // The last line: the whole order goes with its pending rows.
    ASSERT_TRUE(tdv::data::cancelReception(*module, reception).ok());
    // With its reception cancelled, the first line can go; as the last line, it takes the order
    // with it.
    ASSERT_TRUE(tdv::data::cancelSupplierOrderLine(*module, id, keys[0], &gone).ok());
    EXPECT_TRUE(gone);
    // The order, its lines and its pending rows are all gone.
    EXPECT_EQ(orders(), 0);
    EXPECT_EQ(count("Detail_Cde_Four"), 0);
    EXPECT_EQ(pending(num), 0);
}
