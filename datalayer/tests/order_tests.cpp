// Client orders as units of work: the save and its numbering, the down
// payment, and the list's commands (conversions, deletion, duplication,
// counter sales), each all or nothing.

#include "order_fixture.h"

#include "datalayer/documents/InvoiceList.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/documents/OrderPrint.h"
#include "platform/db/Errors.h"
#include "platform/os/PasswordHash.h"
#include "platform/os/SilentAbort.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using tdv::data::OrderEdit;
using tdv::data::OrderSave;
using tdv::db::Currency;

namespace {

// Adds to OrderTest a snapshot of every table an order command writes, a harness that fails each
// write in turn, and order helpers.
class Orders : public OrderTest {
protected:
    void TearDown() override
    {
        // documentStepHook() hands out an assignable hook shared through TDataModule1 itself. It
        // is emptied here so that a hook left behind by a failed assertion cannot throw in later
        // tests.
        TDataModule1::documentStepHook() = {};
        OrderTest::TearDown();
    }
    // Every row of the tables an order's commands write.
    QStringList snapshot()
    {
        // Only these tables are compared, so a write to any other table goes unnoticed by the
        // snapshot checks.
        static const char *tables[] = {"Commande_Client",  "Detail_Commande", "commandecli_taxe", "Facture",
                                       "facture_ligne",    "facturecli_taxe", "Reglement_Client", "Livraison",
                                       "Detail_Livraison", "encours_stock",   "compteur",         "BP",
                                       "Facture_annulee",  "Proforma_Client"};
        QStringList out;
        for (const char *t : tables)
            for (const QVariantList &row :
                 db().rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(t)))) {
                QStringList cells;
                for (const QVariant &v : row)
                    cells << v.toString();
                out << QLatin1String(t) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // Runs `run` failing at its first write, then at its second, and so on:
    // each failure must be answered and leave every row as it was; the run
    // that gets through must succeed, after at least one write. Whether all
    // held.
    bool failingAtEachWrite(const char *name, const std::function<tdv::data::Refusal()> &run)
    {
        // Each pass installs a hook that counts document steps and throws an EngineError at step
        // failAt. A pass that ends with fewer steps than failAt never hit the failure, so it is
        // the clean run: it must succeed, and failAt > 1 proves at least one step happened.
        // Example: a command with 3 steps is failed at steps 1, 2 and 3 and goes through at failAt
        // = 4. The loop has no upper bound; it ends at the clean run or at the first failed check.
        const QStringList before = snapshot();
        for (int failAt = 1;; ++failAt) {
            int steps = 0;
            TDataModule1::documentStepHook() = [&](const QString &) {
                // steps is captured by reference and incremented before the comparison, so the
                // first write is step 1.
                if (++steps == failAt)
                    throw tdv::db::EngineError(tdv::db::ErrorCode::General, QStringLiteral("disque plein"));
            };
            const tdv::data::Refusal out = run();
            // The hook is cleared before the checks, so the snapshot queries and the next pass
            // start from no hook.
            TDataModule1::documentStepHook() = {};
            if (steps < failAt) {
                EXPECT_TRUE(out.ok()) << name << ": " << out.text().toStdString();
                EXPECT_GT(failAt, 1) << name << " wrote without a step";
                return out.ok() && failAt > 1;
            }
            EXPECT_FALSE(out.ok()) << name << ", failing at write " << failAt;
            const QStringList after = snapshot();
            EXPECT_EQ(after, before) << name << ", failing at write " << failAt;
            // Stops at the first bad pass, because the database no longer holds the starting state
            // that later passes would be compared with.
            if (out.ok() || after != before)
                return false;
        }
    }
    // Counts the stock pending rows of the order, found by type_piece 'CC' and its number.
    int pendingRows(const QString &order)
    {
        return value(QStringLiteral(
                         "SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'CC' AND num_piece = ?"),
                     {order})
            .toInt();
    }
    // An order of two lines (A1 2 x 100, A2 1 x 50, 19 %): 250 HT, 297.50 TTC.
    QString twoLineOrder() { return newOrder(QStringLiteral("CL01"), {{"A1", 2, 100}, {"A2", 1, 50}}); }
};

// CC0001 and CC0002 are taken, so the three saves get CC0003 to CC0005 and the counter ends at 5.
// Only the "COMMANDE" stage queues both lines as pending rows; "FACTURE" and "LIVRAISON" queue
// none.
TEST_F(Orders, NewOrderTakesTheCounterSkippingNumbersOfTheYearAndQueuesOnlyAtTheOrderingStage)
{
    const QDate today = QDate::currentDate();
    // CC0001 is used this year (typed by hand), CC0002 last year: a number
    // is the order's key, so neither is given again.
    sql(QStringLiteral(
            "INSERT INTO Commande_Client (Num_Commande, Date_Commande, Code_client, COMMANDE_ID) VALUES "
            "('CC0001', ?, 'CL01', 7), ('CC0002', ?, 'CL01', 3)"),
        {today, today.addYears(-1)});
    // Each case sets the global ValidationStockVente, which TearDown restores.
    const struct {
        const char *stage;
        int pending;
    } cases[] = {{"COMMANDE", 2}, {"FACTURE", 0}, {"LIVRAISON", 0}};
    QStringList numbers;
    for (const auto &c : cases) {
        ValidationStockVente = QString::fromLatin1(c.stage);
        const QString number = twoLineOrder();
        numbers << number;
        EXPECT_EQ(pendingRows(number), c.pending) << c.stage;
    }
    // CC0002 is dated last year but is still skipped, because the number alone is the key.
    EXPECT_EQ(numbers, (QStringList{"CC0003", "CC0004", "CC0005"}));
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'CC'")).toInt(), 5);
    // The internal id goes on from the greatest one.
    EXPECT_EQ(orderField(QStringLiteral("CC0003"), "COMMANDE_ID").toInt(), 8);
    const tdv::data::OrderTotals t = tdv::data::orderTotals(db(), QStringLiteral("CC0003"));
    // 2 × 100 + 1 × 50 = 250 HT; 19 % of that is 47.50; the sum is 297.50 TTC.
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 250);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 47.5);
    EXPECT_DOUBLE_EQ(t.totalTtc.toDouble(), 297.5);
    EXPECT_EQ(t.lines, 2);
}

TEST_F(Orders, ARecordInsertedIntoTheModuleOrdersTakesTheCounterLikeTheSave)
{
    // CC0001 is free (the lowest free code) but the counter is past it, and
    // CC0003 is used this year: an order inserted into the data module's
    // dataset numbers from the counter, skipping it, never from the lowest
    // free code, and the next saved order follows it.
    const QDate today = QDate::currentDate();
    // With the counter at 2 the next candidate is CC0003, which is taken, so the dataset's new
    // record shows CC0004.
    sql(QStringLiteral("UPDATE compteur SET valeur = 2 WHERE code_table = 'CC'"));
    sql(QStringLiteral("INSERT INTO Commande_Client (Num_Commande, Date_Commande, Code_client, COMMANDE_ID) "
                       "VALUES ('CC0003', ?, 'CL01', 1)"),
        {today});
    module->Commande.open();
    module->Commande.append();
    EXPECT_EQ(module->Commande.fieldByName(QStringLiteral("Num_Commande"))->asString(),
              QStringLiteral("CC0004"));
    EXPECT_EQ(module->Commande.fieldByName(QStringLiteral("Date_Commande"))->asDate(), today);
    // Cancelling the new record does not give its number back: the counter stays at 4.
    module->Commande.cancel();
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'CC'")).toInt(), 4);
    EXPECT_EQ(twoLineOrder(), QStringLiteral("CC0005"));
    module->Commande.close();
}

// CL03 is the suspended, exempt client that SetUp inserts.
TEST_F(Orders, SuspendedVatClientNeedsThePurchaseOrderNumberAndDate)
{
    OrderEdit order(*module);
    ASSERT_TRUE(order.openNew().ok());
    // Neither Num_Bc nor Date_Bc is set yet: the client is refused and the code field stays empty.
    EXPECT_TRUE(order.chooseClient(QStringLiteral("CL03")).is("strmsgRegimeSuspensif"));
    EXPECT_TRUE(order.header().fieldByName(QStringLiteral("Code_client"))->asString().isEmpty());
    order.header().fieldByName(QStringLiteral("Num_Bc"))->setAsString(QStringLiteral("BC-77"));
    EXPECT_TRUE(order.chooseClient(QStringLiteral("CL03")).is("strmsgRegimeSuspensif")) << "no date yet";
    order.header().fieldByName(QStringLiteral("Date_Bc"))->setAsDate(QDate::currentDate());
    ASSERT_TRUE(order.chooseClient(QStringLiteral("CL03")).ok());
    ASSERT_TRUE(order.addArticle(QStringLiteral("A1")).ok());
    // Emptied again before the save: refused, nothing stored.
    order.header().edit();
    // The save checks again, so emptying Num_Bc after the client was accepted is refused there
    // with no row written.
    order.header().fieldByName(QStringLiteral("Num_Bc"))->setAsString(QString());
    order.header().post();
    EXPECT_TRUE(order.save().is("strmsgRegimeSuspensif"));
    EXPECT_EQ(count("Commande_Client"), 0);
    order.header().edit();
    order.header().fieldByName(QStringLiteral("Num_Bc"))->setAsString(QStringLiteral("BC-77"));
    order.header().post();
    const OrderSave s = order.save();
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    // An exempt client's lines carry no VAT.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT taux_tva FROM Detail_Commande")).toDouble(), 0);
}

// Adding an article before choosing a client is refused.
TEST_F(Orders, ReAddingAnArticleAddsALineAndNeverOverwritesTheFirst)
{
    OrderEdit order(*module);
    ASSERT_TRUE(order.openNew().ok());
    EXPECT_TRUE(order.addArticle(QStringLiteral("A1")).is("strmsgClientRequired"));
    ASSERT_TRUE(order.chooseClient(QStringLiteral("CL01")).ok());
    ASSERT_TRUE(order.addArticle(QStringLiteral("A1")).ok());
    order.lines().edit();
    order.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(5);
    order.lines().post();
    // The check matches "a1" with the line's "A1", ignoring case.
    EXPECT_TRUE(order.hasArticle(QStringLiteral("a1")));
    // Adding A1 again appends a second line with quantity 1 and leaves the first line's 5 alone.
    ASSERT_TRUE(order.addArticle(QStringLiteral("A1")).ok());
    sql(QStringLiteral("UPDATE Article SET Pu_Vente_HT = 0 WHERE Code_article = 'A2'"));
    // A2's price was set to 0, so it is refused and adds no line; the save stores two lines.
    EXPECT_TRUE(order.addArticle(QStringLiteral("A2")).is("strmsgPrixINdefini"));
    const OrderSave s = order.save();
    ASSERT_TRUE(s.ok());
    const auto rows = db().rows(
        QStringLiteral(
            "SELECT Code_article, Qte_commande FROM Detail_Commande WHERE Num_commande = ? ORDER BY "
            "num_ligne"),
        {s.number});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].value(1).toDouble(), 5);
    EXPECT_DOUBLE_EQ(rows[1].value(1).toDouble(), 1);
}

TEST_F(Orders, LoweringAnOrderBelowItsPaymentsIsRefusedAndTheDownPaymentBoxFollows)
{
    const QString number = twoLineOrder(); // 297.50
    QString numReg;
    // A 200 down payment on the 297.50 order; a second down payment on the same order is refused.
    ASSERT_TRUE(tdv::data::enterClientOrderDownPayment(*module, number, cash(200), &numReg).ok());
    EXPECT_TRUE(
        tdv::data::enterClientOrderDownPayment(*module, number, cash(10)).is("strmsgAdvanceAlreadyEntered"));
    const QStringList before = snapshot();

    OrderEdit order(*module);
    ASSERT_TRUE(order.open(number).ok());
    order.lines().first();
    order.lines().edit();
    order.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1); // 178.50 TTC < 200 paid
    order.lines().post();
    // 1 × 100 + 1 × 50 = 150 HT, or 178.50 TTC, is below the 200 already paid, so the save is
    // refused and the snapshot is unchanged.
    EXPECT_TRUE(order.save().is("strmsgPaymentHigherThanOrder"));
    EXPECT_EQ(snapshot(), before);
    // Still open: a smaller down payment makes it acceptable.
    OrderEdit::SaveInput in;
    // Lowering the down payment to 100 updates both the order's montant_acompte and its payment
    // row.
    in.downPayment = Currency::fromDouble(100);
    const OrderSave s = order.save(in);
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_DOUBLE_EQ(orderField(number, "montant_acompte").toDouble(), 100);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Montant_Reg FROM Reglement_Client WHERE Num_Reg = ?"), {numReg})
            .toDouble(),
        100);
    // 0 removes the down payment, exactly its row.
    ASSERT_TRUE(order.open(number).ok());
    // A zero Currency deletes the down payment's row and clears the order's Code_Reg.
    in.downPayment = Currency();
    ASSERT_TRUE(order.save(in).ok());
    EXPECT_EQ(count("Reglement_Client"), 0);
    EXPECT_TRUE(orderField(number, "Code_Reg").toString().isEmpty());
}

// Each case makes a fresh order, adds a fixed tax of 10 (code 9, not by rate) and transfers it. No
// down payment leaves one open line of 307.50, half leaves 153.75 open, and the full amount leaves
// none and marks the invoice Regle.
TEST_F(Orders, InvoiceMadeFromAnOrderIsSettledOnlyWhenNothingIsLeftToPay)
{
    // 297.50 TTC + a fixed other tax of 10: 307.50 to pay.
    const struct {
        double downPayment;
        double openLine; // 0: none
        bool settled;
    } cases[] = {{0, 307.5, false}, {153.75, 153.75, false}, {307.5, 0, true}};
    for (const auto &c : cases) {
        const QString number = twoLineOrder();
        addOrderTax(number, 9, 10, false);
        QString numReg;
        if (c.downPayment > 0)
            ASSERT_TRUE(
                tdv::data::enterClientOrderDownPayment(*module, number, cash(c.downPayment), &numReg).ok());
        QString numFact;
        int id = 0;
        const tdv::data::Refusal out = tdv::data::transferOrderToInvoice(*module, number, &numFact, &id);
        ASSERT_TRUE(out.ok()) << out.text().toStdString();
        EXPECT_EQ(orderField(number, "Num_Fact").toString(), numFact);
        EXPECT_EQ(orderField(number, "id_fact").toInt(), id);
        EXPECT_TRUE(orderField(number, "transferer").toBool());
        const tdv::data::InvoiceTotals t = tdv::data::invoiceTotals(db(), id);
        EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 250);
        EXPECT_DOUBLE_EQ(t.autreTaxe.toDouble(), 10);
        EXPECT_DOUBLE_EQ(t.acompte.toDouble(), c.downPayment);
        // Both order lines and the order's one tax are copied to the invoice.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {id}).toInt(),
                  2);
        EXPECT_EQ(
            value(QStringLiteral("SELECT COUNT(*) FROM facturecli_taxe WHERE fact_id = ?"), {id}).toInt(), 1);
        EXPECT_EQ(value(QStringLiteral("SELECT Regle FROM Facture WHERE Num_Ligne = ?"), {id}).toBool(),
                  c.settled)
            << c.downPayment;
        // Keeps the amounts of the invoice's payment lines that are not settled.
        const auto open = payments(id);
        QList<double> unsettled;
        for (const Payment &p : open)
            if (!p.settled)
                unsettled << p.amount;
        EXPECT_EQ(unsettled, c.openLine > 0 ? QList<double>{c.openLine} : QList<double>{}) << c.downPayment;
        // The down payment's row now points at the invoice through id_fact.
        if (c.downPayment > 0)
            EXPECT_EQ(
                value(QStringLiteral("SELECT id_fact FROM Reglement_Client WHERE Num_Reg = ?"), {numReg})
                    .toInt(),
                id);
        // Transferred once only.
        EXPECT_TRUE(tdv::data::transferOrderToInvoice(*module, number).is("strmsgAlreadyTransfered"));
    }
}

TEST_F(Orders, AutomaticCashPaymentPaysTheWholeNetAndClosesTheOpenLine)
{
    const QString number = twoLineOrder();
    addOrderTax(number, 9, 10, false);
    ASSERT_TRUE(tdv::data::enterClientOrderDownPayment(*module, number, cash(100)).ok());
    // Paying in cash needs the invoice, so it is refused before the transfer.
    EXPECT_TRUE(tdv::data::payOrderInCash(*module, number).is("strmsgMustTransferOrderBefore"));
    int id = 0;
    ASSERT_TRUE(tdv::data::transferOrderToInvoice(*module, number, nullptr, &id).ok());
    // Another invoice naming the same order must stay untouched.
    sql(QStringLiteral(
            "INSERT INTO Facture (Num_Ligne, Num_Fact, Num_commande, Code_client, Regle) VALUES (900, "
            "'FC0900', ?, 'CL01', ?)"),
        {number, false});
    // Invoice 900 names the same order but was not made by the transfer; it must keep Regle false.
    QString numReg;
    const tdv::data::Refusal out = tdv::data::payOrderInCash(*module, number, &numReg);
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    const auto lines = payments(id);
    ASSERT_EQ(lines.size(), 2); // the down payment and the cash payment; no open line left
    double cashAmount = 0, stamp = 0;
    for (const Payment &p : lines) {
        EXPECT_TRUE(p.settled);
        if (p.number == numReg) {
            cashAmount = p.amount;
            stamp = p.stamp;
        }
    }
    // 307.50 - 100 = 207.50, and the cash stamp (1 %) on top.
    EXPECT_DOUBLE_EQ(cashAmount - stamp, 207.5);
    EXPECT_GT(stamp, 0);
    EXPECT_TRUE(value(QStringLiteral("SELECT Regle FROM Facture WHERE Num_Ligne = ?"), {id}).toBool());
    EXPECT_FALSE(value(QStringLiteral("SELECT Regle FROM Facture WHERE Num_Ligne = 900")).toBool());
    EXPECT_TRUE(tdv::data::payOrderInCash(*module, number).is("strmsgInvoiceAlreadyPayed"));
}

TEST_F(Orders, DeletionTakesTheInvoiceOpenLineAndTaxesAndRefusesAnUncancelledDownPayment)
{
    const QString number = twoLineOrder();
    // A by-rate tax (code 8, rate 1) adds a commandecli_taxe row that the transfer copies to
    // facturecli_taxe.
    addOrderTax(number, 8, 1);
    ASSERT_TRUE(tdv::data::enterClientOrderDownPayment(*module, number, cash(50)).ok());
    QString numFact;
    int id = 0;
    ASSERT_TRUE(tdv::data::transferOrderToInvoice(*module, number, &numFact, &id).ok());
    const QStringList before = snapshot();
    // The 50 down payment blocks both the check and the deletion, and neither one writes.
    EXPECT_TRUE(tdv::data::checkDeleteOrder(*module, number).is("strmsgOrderHasDownPayment"));
    EXPECT_TRUE(tdv::data::deleteOrder(*module, number).is("strmsgOrderHasDownPayment"));
    EXPECT_EQ(snapshot(), before);
    tdv::data::OrderDeletion how;
    how.cancelDownPayment = true;
    ASSERT_TRUE(tdv::data::checkDeleteOrder(*module, number, how).ok());
    // With cancelDownPayment set, the order, its invoice, open line, taxes, payment and pending
    // rows all go, and the invoice number is recorded in Facture_annulee.
    ASSERT_TRUE(tdv::data::deleteOrder(*module, number, how).ok());
    for (const char *table : {"Commande_Client", "Detail_Commande", "commandecli_taxe", "Facture",
                              "facture_ligne", "facturecli_taxe", "Reglement_Client", "encours_stock"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Facture_annulee")).toString(), numFact);
}

TEST_F(Orders, ValidatedInvoiceBlockedOrderAndCounterOrderAreNotDeleted)
{
    // Three orders, each refused for a different reason: its invoice is validated, it is blocked,
    // or it went to the counter.
    const QString invoiced = twoLineOrder();
    int id = 0;
    ASSERT_TRUE(tdv::data::transferOrderToInvoice(*module, invoiced, nullptr, &id).ok());
    sql(QStringLiteral("UPDATE Facture SET Valider = ? WHERE Num_Ligne = ?"), {true, id});
    const QString blocked = twoLineOrder();
    sql(QStringLiteral("UPDATE Commande_Client SET Bloque = ? WHERE Num_Commande = ?"), {true, blocked});
    const QString counter = twoLineOrder();
    ASSERT_TRUE(tdv::data::transferOrderToCounter(*module, counter).ok());
    const QStringList before = snapshot();
    EXPECT_TRUE(tdv::data::deleteOrder(*module, invoiced).is("strmsgAlreadyValidated"));
    EXPECT_TRUE(tdv::data::deleteOrder(*module, blocked).is("strmsgCommandeBlocked"));
    EXPECT_TRUE(tdv::data::deleteOrder(*module, counter).is("strmsgCommandeCreatedFromCompteoir"));
    EXPECT_EQ(snapshot(), before);
    tdv::data::OrderDeletion unblock;
    unblock.unblock = true;
    // The unblock flag lets the blocked order be deleted.
    EXPECT_TRUE(tdv::data::deleteOrder(*module, blocked, unblock).ok());
    // At user level 2, duplicating the order and cancelling its down payment are both refused for
    // access level.
    UserLevel = 2;
    EXPECT_TRUE(tdv::data::duplicateOrder(*module, invoiced).is("strmsgAccessLevel"));
    EXPECT_TRUE(tdv::data::cancelClientOrderDownPayment(*module, invoiced).is("strmsgAccessLevel"));
}

TEST_F(Orders, CancellingTheOnlyArticleDeletesTheOrderWithTheSameRefusals)
{
    // Lines: A1 1 × 100, A2 1 × 50, A1 3 × 90.
    const QString number = newOrder(QStringLiteral("CL01"), {{"A1", 1, 100}, {"A2", 1, 50}, {"A1", 3, 90}});
    // Cancelling A1 removes both A1 lines and leaves only A2: total HT 50 and one pending row.
    ASSERT_TRUE(tdv::data::cancelOrderArticle(*module, number, QStringLiteral("A1")).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande")).toInt(), 1);
    EXPECT_DOUBLE_EQ(orderField(number, "total_ht").toDouble(), 50);
    EXPECT_EQ(pendingRows(number), 1);
    ASSERT_TRUE(tdv::data::enterClientOrderDownPayment(*module, number, cash(20)).ok());
    // Cancelling the last article would delete the order, so the down payment is refused just as
    // in deleteOrder.
    EXPECT_TRUE(
        tdv::data::cancelOrderArticle(*module, number, QStringLiteral("A2")).is("strmsgOrderHasDownPayment"));
    EXPECT_EQ(count("Commande_Client"), 1);
    tdv::data::OrderDeletion how;
    how.cancelDownPayment = true;
    // With cancelDownPayment set, the order goes along with its payment and pending row.
    ASSERT_TRUE(tdv::data::cancelOrderArticle(*module, number, QStringLiteral("A2"), how).ok());
    EXPECT_EQ(count("Commande_Client"), 0);
    EXPECT_EQ(count("Reglement_Client"), 0);
    EXPECT_EQ(count("encours_stock"), 0);
}

TEST_F(Orders, CounterVoucherHasItsOwnPrefixTheNetToPayAndCannotBeCancelledOncePaid)
{
    // Whatever prefix other numbering used last, vouchers are "BP".
    const QString number = twoLineOrder();
    // 297.50 - 97.50 down payment = 200 on the voucher.
    ASSERT_TRUE(tdv::data::enterClientOrderDownPayment(*module, number, cash(97.5)).ok());
    QString voucher;
    ASSERT_TRUE(tdv::data::transferOrderToCounter(*module, number, &voucher).ok());
    // SetUp resets the BP counter to 0, so the first voucher is BP0001.
    EXPECT_EQ(voucher, QStringLiteral("BP0001"));
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Montant_ttc FROM BP WHERE Code_bon_pour = ?"), {voucher}).toDouble(),
        200);
    EXPECT_TRUE(tdv::data::transferOrderToCounter(*module, number).is("strmsgAlreadyTransfered"));
    // Once the order is at the counter, the transfers to invoice and to delivery note are refused.
    EXPECT_TRUE(tdv::data::transferOrderToInvoice(*module, number).is("strmsgOpererComptoir"));
    EXPECT_TRUE(tdv::data::transferOrderToDelivery(*module, number).is("strmsgOpererComptoir"));
    QString numReg;
    ASSERT_TRUE(tdv::data::payCounterSale(*module, number, &numReg).ok());
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Montant_Reg FROM Reglement_Client WHERE Num_Reg = ?"), {numReg})
            .toDouble(),
        200);
    EXPECT_EQ(value(QStringLiteral("SELECT num_reg FROM BP")).toString(), numReg);
    const QStringList before = snapshot();
    // A paid voucher can be neither paid again nor cancelled, and neither refusal writes.
    EXPECT_TRUE(tdv::data::payCounterSale(*module, number).is("strmsgVenteComptoirRegler"));
    EXPECT_TRUE(tdv::data::cancelCounterTransfer(*module, number).is("strmsgVenteComptoirRegler"));
    EXPECT_EQ(snapshot(), before);

    // An unpaid voucher goes back; the note stays.
    const QString second = twoLineOrder();
    ASSERT_TRUE(tdv::data::transferOrderToCounter(*module, second, &voucher).ok());
    EXPECT_EQ(voucher, QStringLiteral("BP0002"));
    const QString note = orderField(second, "Note").toString();
    // Cancelling the unpaid voucher deletes its BP row and clears transferer, while the order's
    // Note keeps its value.
    ASSERT_TRUE(tdv::data::cancelCounterTransfer(*module, second).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM BP WHERE Code_bon_pour = ?"), {voucher}).toInt(), 0);
    EXPECT_FALSE(orderField(second, "transferer").toBool());
    EXPECT_EQ(orderField(second, "Note").toString(), note);
}

TEST_F(Orders, EditingTheVoucherTemplateAsksLevelFiveAndThePasswordAgain)
{
    tdv::db::Database &common = commonDb();
    const int admin =
        common.scalar(QStringLiteral("SELECT Number FROM users WHERE UserName = 'admin'")).toInt();
    // Sets the admin's password hash and level 5. A wrong password is refused at level 5; level 4
    // is refused even with the right password.
    common.exec(QStringLiteral("UPDATE users SET Pwd = ?, Level = 5 WHERE Number = ?"),
                {tdv::os::hashPassword(QStringLiteral("s3cret")), admin});
    EXPECT_TRUE(tdv::data::mayEditVoucherTemplate(common, admin, QStringLiteral("s3cret")).ok());
    EXPECT_TRUE(
        tdv::data::mayEditVoucherTemplate(common, admin, QStringLiteral("wrong")).is("strmsgWrongPassword"));
    common.exec(QStringLiteral("UPDATE users SET Level = 4 WHERE Number = ?"), {admin});
    EXPECT_TRUE(
        tdv::data::mayEditVoucherTemplate(common, admin, QStringLiteral("s3cret")).is("strmsgAccessLevel"));
}

TEST_F(Orders, ListFiltersBindTypedValuesAndExportOneRowPerOrder)
{
    // a belongs to CL01 and stays uninvoiced; b belongs to CL02 and is invoiced.
    const QString a = twoLineOrder();
    const QString b = newOrder(QStringLiteral("CL02"), {{"A2", 1, 50}});
    ASSERT_TRUE(tdv::data::transferOrderToInvoice(*module, b).ok());
    const struct {
        tdv::data::OrderListFilter filter;
        QStringList numbers;
        const char *refusal;
    } cases[] = {
        {{}, {a, b}, nullptr},
        {{.client = QStringLiteral("cl01")}, {a}, nullptr},
        {{.state = tdv::data::OrderState::Invoiced}, {b}, nullptr},
        {{.state = tdv::data::OrderState::NotInvoiced}, {a}, nullptr},
        {{.client = QStringLiteral("x' OR '1'='1")}, {}, "strmsgClientNotExists"},
        {{.from = QDate::currentDate()}, {}, "strmsgPeriodEnd"},
        {{.from = QDate::currentDate(), .to = QDate::currentDate().addDays(-1)}, {}, "strmsgIncorrectPeriod"},
        {{.from = QDate::currentDate(), .to = QDate::currentDate()}, {a, b}, nullptr},
        {{.from = QDate::currentDate().addDays(1), .to = QDate::currentDate().addDays(2)}, {}, nullptr},
    };
    for (const auto &c : cases) {
        const tdv::data::Refusal out = tdv::data::checkOrderFilter(*module, c.filter);
        // A null refusal is compared as an empty key, the key of an accepted filter.
        EXPECT_EQ(out.key, QString::fromLatin1(c.refusal ? c.refusal : ""));
        if (c.refusal) // a refused filter is not applied
            continue;
        QStringList got;
        for (const tdv::data::OrderListRow &r : tdv::data::orderList(db(), c.filter))
            got << r.number;
        EXPECT_EQ(got, c.numbers) << c.filter.client.toStdString();
    }
    // A typed code is a value, never part of the statement.
    EXPECT_TRUE(tdv::data::orderList(db(), {.client = QStringLiteral("x' OR '1'='1")}).isEmpty());
    // A lower-case number resolves to the stored spelling.
    EXPECT_EQ(tdv::data::orderNumberLike(db(), a.toLower()), a);
    const QString file = folder->root() + QStringLiteral("/commandes.xlsx");
    ASSERT_TRUE(tdv::data::exportOrderList(tdv::data::orderList(db()), file).ok());
    EXPECT_TRUE(QFile::exists(file));
}

// Each command leaves the database as it says, and an engine failure at any
// of its writes leaves it exactly as before.
TEST_F(Orders, EveryOperationIsAllOrNothing)
{
    // run performs the command on the order number; check inspects the state after the clean pass
    // of failingAtEachWrite.
    struct Operation {
        const char *name;
        std::function<tdv::data::Refusal(const QString &)> run;
        std::function<void(const QString &)> check;
    };
    const std::vector<Operation> operations = {
        {"to invoice", [&](const QString &o) { return tdv::data::transferOrderToInvoice(*module, o); },
         [&](const QString &o) {
             // The invoice gets both lines, and the down payment (Acompte true) is attached to it.
             const int id = orderField(o, "id_fact").toInt();
             EXPECT_EQ(
                 value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {id}).toInt(),
                 2);
             EXPECT_EQ(value(QStringLiteral("SELECT id_fact FROM Reglement_Client WHERE Acompte = ?"), {true})
                           .toInt(),
                       id);
         }},
        {"to delivery note", [&](const QString &o) { return tdv::data::transferOrderToDelivery(*module, o); },
         [&](const QString &o) {
             // Every line is fully delivered, the order is marked Livrer, and the delivery note
             // holds two lines.
             EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = ? AND "
                                            "Qte_livre = Qte_commande"),
                             {o})
                           .toInt(),
                       2);
             EXPECT_TRUE(orderField(o, "Livrer").toBool());
             EXPECT_EQ(count("Detail_Livraison"), 2);
         }},
        {"duplicate", [&](const QString &o) { return tdv::data::duplicateOrder(*module, o); },
         [&](const QString &o) {
             const QString copy =
                 value(QStringLiteral("SELECT Num_Commande FROM Commande_Client WHERE Num_Commande "
                                      "<> ?"),
                       {o})
                     .toString();
             // The counters are reset before each operation, so the original is CC0001 and the
             // copy is CC0002.
             EXPECT_EQ(copy, QStringLiteral("CC0002"));
             EXPECT_EQ(
                 value(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = ?"), {copy})
                     .toInt(),
                 2);
             // The copy keeps the totals and the two pending rows but carries no down payment.
             EXPECT_DOUBLE_EQ(orderField(copy, "total_ht").toDouble(), 250);
             EXPECT_DOUBLE_EQ(orderField(copy, "montant_acompte").toDouble(), 0);
             EXPECT_EQ(pendingRows(copy), 2);
         }},
        {"delete",
         [&](const QString &o) {
             tdv::data::OrderDeletion how;
             // The order carries a 50 down payment, so deletion needs cancelDownPayment.
             how.cancelDownPayment = true;
             return tdv::data::deleteOrder(*module, o, how);
         },
         [&](const QString &) {
             EXPECT_EQ(count("Commande_Client"), 0);
             EXPECT_EQ(count("Detail_Commande"), 0);
             EXPECT_EQ(count("commandecli_taxe"), 0);
             EXPECT_EQ(count("Reglement_Client"), 0);
             EXPECT_EQ(count("encours_stock"), 0);
         }},
        {"to the counter", [&](const QString &o) { return tdv::data::transferOrderToCounter(*module, o); },
         [&](const QString &o) {
             EXPECT_EQ(orderField(o, "Code_bon_pour").toString(), QStringLiteral("BP0001"));
             // The expected 250 means 297.50 TTC plus a 2.50 tax (1 % of 250) minus the 50 down
             // payment.
             EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Montant_ttc FROM BP")).toDouble(), 250.0);
         }},
    };
    for (const Operation &op : operations) {
        // A fresh order each time: two lines, an other tax, a down payment.
        for (const char *table : {"Commande_Client", "Detail_Commande", "commandecli_taxe", "Facture",
                                  "facture_ligne", "facturecli_taxe", "Reglement_Client", "Livraison",
                                  "Detail_Livraison", "encours_stock", "BP", "Facture_annulee"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Each operation starts from empty document tables and zeroed CC and BP counters, so every
        // order is CC0001.
        sql(QStringLiteral("UPDATE compteur SET valeur = 0 WHERE code_table IN ('CC', 'BP')"));
        const QString order = twoLineOrder();
        addOrderTax(order, 8, 1);
        ASSERT_TRUE(tdv::data::enterClientOrderDownPayment(*module, order, cash(50)).ok()) << op.name;
        // Fails each write of the command in turn, then lets it run through; op.check then
        // inspects that final state.
        ASSERT_TRUE(failingAtEachWrite(op.name, [&] { return op.run(order); }));
        op.check(order);
    }
}

// The order card's recalculation and VAT update: the order and the invoice
// made from it follow the lines; refused for an exempt client and a
// validated invoice; a failure after any write leaves everything as it was.
TEST_F(Orders, RecalculationAndVatUpdateBringTheOrderAndItsInvoiceInLine)
{
    // Gives "code:rate" per line in num_ligne order; QString::number prints 19.0 as "19".
    const auto rates = [&](const QString &table, const QString &key, const QVariant &id) {
        QStringList out;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT Code_article, taux_tva FROM %1 WHERE %2 = ? ORDER BY num_ligne")
                           .arg(table, key),
                       {id}))
            out << r.value(0).toString() + QLatin1Char(':') + QString::number(r.value(1).toDouble());
        return out;
    };
    const QString order = twoLineOrder(); // 250 HT, 47.50 VAT
    const QString other = twoLineOrder(); // another order: never touched
    QString numFact;
    int invoice = 0;
    ASSERT_TRUE(tdv::data::transferOrderToInvoice(*module, order, &numFact, &invoice).ok());
    // The article rates change only after the transfer: A1 drops to 9 and A2 stays at 19.
    sql(QStringLiteral("UPDATE Article SET Taux_Taxe = 9 WHERE Code_article = 'A1'"));
    sql(QStringLiteral("UPDATE Article SET Taux_Taxe = 19 WHERE Code_article = 'A2'"));
    const QStringList was{QStringLiteral("A1:19"), QStringLiteral("A2:19")};

    // Stored totals out of line: the recalculation brings both back.
    sql(QStringLiteral("UPDATE Commande_Client SET Total_ht = 1, Total_tva = 1 WHERE Num_Commande = ?"),
        {order});
    sql(QStringLiteral("UPDATE Facture SET Total_ht = 1, Total_tva = 1 WHERE Num_Ligne = ?"), {invoice});
    // The recalculation rebuilds the stored totals of the order and its invoice from the lines but
    // keeps the lines' rates.
    ASSERT_TRUE(tdv::data::recalculateOrder(*module, order).ok());
    EXPECT_DOUBLE_EQ(orderField(order, "Total_ht").toDouble(), 250);
    EXPECT_DOUBLE_EQ(orderField(order, "Total_tva").toDouble(), 47.5);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Total_ht FROM Facture WHERE Num_Ligne = ?"), {invoice}).toDouble(), 250);
    EXPECT_EQ(rates(QStringLiteral("Detail_Commande"), QStringLiteral("Num_commande"), order), was);

    // The check asks before the question and writes nothing.
    ASSERT_TRUE(tdv::data::checkUpdateOrderLineVat(*module, order).ok());
    EXPECT_EQ(rates(QStringLiteral("Detail_Commande"), QStringLiteral("Num_commande"), order), was);

    // A failure after any write of the update leaves every row as it was.
    ASSERT_TRUE(
        failingAtEachWrite("VAT update", [&] { return tdv::data::updateOrderLineVat(*module, order); }));
    // 200 x 9 % + 50 x 19 %: the order, its invoice's lines and totals and
    // the invoice's amount to pay follow; the other order keeps its rates.
    const QStringList now{QStringLiteral("A1:9"), QStringLiteral("A2:19")};
    EXPECT_EQ(rates(QStringLiteral("Detail_Commande"), QStringLiteral("Num_commande"), order), now);
    EXPECT_EQ(rates(QStringLiteral("facture_ligne"), QStringLiteral("id_fact"), invoice), now);
    EXPECT_EQ(rates(QStringLiteral("Detail_Commande"), QStringLiteral("Num_commande"), other), was);
    // 200 × 9 % = 18 and 50 × 19 % = 9.5, which makes 27.5.
    EXPECT_DOUBLE_EQ(orderField(order, "Total_tva").toDouble(), 27.5);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Total_tva FROM Facture WHERE Num_Ligne = ?"), {invoice}).toDouble(),
        27.5);
    // This order has no down payment or other tax, so the invoice's net to pay equals the order's
    // TTC.
    EXPECT_EQ(tdv::data::invoiceTotals(db(), invoice).netAPayer,
              tdv::data::orderTotals(db(), order).totalTtc);

    // Refusals, nothing written.
    const QString exempt = newOrder(QStringLiteral("CL02"), {{"A1", 1, 100}});
    // CL02 is exempt, so the VAT update is refused before any write.
    const QStringList keptExempt = snapshot();
    EXPECT_TRUE(tdv::data::updateOrderLineVat(*module, exempt).is("strmsgClientExemptTva"));
    EXPECT_EQ(snapshot(), keptExempt);
    // Validating the invoice turns every command below into a refusal.
    sql(QStringLiteral("UPDATE Facture SET Valider = ? WHERE Num_Ligne = ?"), {true, invoice});
    const QStringList validated = snapshot();
    const struct {
        const char *what;
        std::function<tdv::data::Refusal()> run;
        const char *key;
    } refusals[] = {
        {"VAT update", [&] { return tdv::data::checkUpdateOrderLineVat(*module, order); },
         "strmsgFactureGenereeValidee"},
        {"VAT update", [&] { return tdv::data::updateOrderLineVat(*module, order); },
         "strmsgFactureGenereeValidee"},
        {"recalculation", [&] { return tdv::data::recalculateOrder(*module, order); },
         "strmsgCommandeDejaValidee"},
        {"line warehouse", [&] { return tdv::data::checkOrderLineWarehouse(*module, order); },
         "strmsgCommandeDejaValidee"},
        {"order gone", [&] { return tdv::data::recalculateOrder(*module, QStringLiteral("CC9999")); },
         "strmsgOrderGone"},
    };
    for (const auto &r : refusals) {
        EXPECT_TRUE(r.run().is(r.key)) << r.what;
        // Each refusal is compared with the same snapshot, so no refused command may write.
        EXPECT_EQ(snapshot(), validated) << r.what;
    }
    // The order's invoice no longer validated: the warehouse may change.
    sql(QStringLiteral("UPDATE Facture SET Valider = ? WHERE Num_Ligne = ?"), {false, invoice});
    EXPECT_TRUE(tdv::data::checkOrderLineWarehouse(*module, order).ok());
}

// The counter voucher prints on the template of module "comptoir": its
// code, the order, the lines and the amount to pay.
TEST_F(Orders, CounterVoucherPrintsOnItsDeliveredTemplate)
{
    const QString order = twoLineOrder();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bon.pdf"));
    // Not at the counter: nothing to print, no file.
    EXPECT_EQ(tdv::data::voucherReportSources(*module, order), nullptr);
    EXPECT_THROW(tdv::data::exportVoucherPdf(*module, order, pdf), tdv::db::EngineError);
    EXPECT_FALSE(QFile::exists(pdf));

    QString voucher;
    ASSERT_TRUE(tdv::data::transferOrderToCounter(*module, order, &voucher).ok());
    const auto sources = tdv::data::voucherReportSources(*module, order);
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(sources->code, voucher);
    QStringList names;
    for (const tdv::report::ReportDataSource *s : sources->list())
        names << s->name();
    // The template's data sources, in the order the list returns them.
    EXPECT_EQ(names,
              (QStringList{"Caisse", "CommandeClient", "Ligne_commande", "Client", "ParametreSociete"}));
    EXPECT_EQ(sources->order->lines->rowCount(), 2);
    // The delivered template: one page with the voucher, its order, its
    // client and the amount to pay.
    const tdv::report::PreparedReport pages =
        tdv::data::prepareDocumentPages(*module, tdv::data::VoucherModule, sources->list());
    ASSERT_EQ(pages.pageCount(), 1);
    const QString text = pages.pageText(0);
    for (const QString &shown : {voucher, order, QStringLiteral("BON DE CAISSE"), QStringLiteral("Dupont"),
                                 QStringLiteral("À régler")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
    // The export returns 1, the same page count the prepared report gives.
    EXPECT_EQ(tdv::data::exportVoucherPdf(*module, order, pdf), 1);
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(Orders, EightProcessesTakingAndConvertingOrdersGetDistinctNumbersAndLeaveNoOrphans)
{
    // 8 × 4 = 32 orders in all, taken by separate processes against one company folder.
    constexpr int kWorkers = 8, kEach = 4;
    const QString goFile = folder->root() + QStringLiteral("/go");
    QProcess workers[kWorkers];
    for (QProcess &w : workers) {
        w.setProgram(QStringLiteral(ORDER_WORKER_PATH));
        w.setArguments({folder->root(), folder->companyPath(), QString::number(kEach), goFile});
        w.start();
    }
    for (QProcess &p : workers) {
        // Waits up to 120 s per read for each worker's "ready" line; stderr goes into the failure
        // message.
        while (!p.canReadLine())
            ASSERT_TRUE(p.waitForReadyRead(120000)) << QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.readLine().trimmed(), QByteArray("ready"));
    }
    // Creating the go file releases every waiting worker at about the same time.
    QFile go(goFile);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    QSet<QString> orders;
    for (QProcess &p : workers) {
        ASSERT_TRUE(p.waitForFinished(240000));
        ASSERT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError());
        for (const QString &line :
             QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            orders.insert(line.trimmed());
    }
    // 32 distinct numbers, 32 rows and 32 distinct COMMANDE_IDs show that no number or id was
    // given twice.
    EXPECT_EQ(orders.size(), kWorkers * kEach);
    EXPECT_EQ(count("Commande_Client"), kWorkers * kEach);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT COMMANDE_ID) FROM Commande_Client")).toInt(),
              kWorkers * kEach);
    // Half of them became invoices, each with its own number.
    EXPECT_EQ(count("Facture"), kWorkers * kEach / 2);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT Num_Fact) FROM Facture")).toInt(),
              kWorkers * kEach / 2);
    // No line, payment or pending row without its document.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande L WHERE NOT EXISTS (SELECT 1 FROM "
                                   "Commande_Client C WHERE C.Num_Commande = L.Num_commande)"))
                  .toInt(),
              0);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne L WHERE NOT EXISTS (SELECT 1 FROM Facture F "
                             "WHERE F.Num_Ligne = L.id_fact)"))
            .toInt(),
        0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Reglement_Client R WHERE NOT EXISTS (SELECT 1 FROM "
                                   "Commande_Client C WHERE C.Num_Commande = R.Num_Commande)"))
                  .toInt(),
              0);
    // Each pending row must match an order line on both num_piece and ligne_id.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock E WHERE NOT EXISTS (SELECT 1 FROM "
                                   "Detail_Commande L WHERE L.num_ligne = E.ligne_id AND L.Num_commande = "
                                   "E.num_piece)"))
                  .toInt(),
              0);
    // One pending row per order line, as the fixture's "COMMANDE" stage queues every line.
    EXPECT_EQ(count("encours_stock"), value(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande")).toInt());
}

} // namespace
