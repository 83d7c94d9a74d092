// The supplier order's units of work: numbering, pending stock, the save's
// refusals, renumbering, the down payment and the deletion.

#include "purchase_fixture.h"

#include <gtest/gtest.h>

using tdv::data::PurchaseOutcome;
using tdv::data::SupplierOrderEdit;
using tdv::data::SupplierOrderSave;

namespace {

class SupplierOrders : public PurchaseTest {
protected:
    int orders() { return count("Commande_Four"); }
    int pending(const QString &number)
    {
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
    tdv::data::PaymentEntry cash(double amount)
    {
        tdv::data::PaymentEntry e;
        e.codeReg = QStringLiteral("ESP");
        e.typeReg = QStringLiteral("E");
        e.numCodeReg = 1;
        e.amount = tdv::db::Currency::fromDouble(amount);
        return e;
    }
    QStringList paymentNumbers()
    {
        QStringList out;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT Num_Reg FROM Reglement_Four ORDER BY Num_Ligne")))
            out << r.value(0).toString();
        return out;
    }
};

TEST_F(SupplierOrders, EmptyNumberBoxesTakeThePrefixAndTheNextCounterNumberSkippingNumbersOfTheYear)
{
    // An order of this year already bears CF0008 (typed elsewhere); one of
    // last year bears CF0007, which stays free this year.
    const QDate today = QDate::currentDate();
    sql(QStringLiteral(
            "INSERT INTO Commande_Four (Id_Commande, Num_Commande, Date_Commande, Code_Four) VALUES "
            "('00000050', 'CF0008', ?, 'F1'), ('00000051', 'CF0007', ?, 'F1')"),
        {today, today.addYears(-1)});
    const QString first = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    EXPECT_EQ(number(first), QStringLiteral("CF0007"));
    const QString second = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    EXPECT_EQ(number(second), QStringLiteral("CF0009")); // CF0008 is used this year: skipped
    EXPECT_EQ(counterValue("CF"), 9);
    // The lines carry the number.
    EXPECT_EQ(
        value(QStringLiteral("SELECT Num_commande FROM Detail_Cde_Four WHERE Id_Commande = ?"), {second})
            .toString(),
        QStringLiteral("CF0009"));
    // Stored totals: 2 x 10 at 19 %.
    const auto t = tdv::data::supplierOrderTotals(db(), second);
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 20);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 3.8);
}

TEST_F(SupplierOrders, PendingEntriesOnlyWhenOrdersAreThePurchaseStockStage)
{
    const struct {
        const char *stage;
        int rows;
    } cases[] = {{"COMMANDE", 2}, {"LIVRAISON", 0}, {"FACTURE", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stage);
        ValidationStockAchat = QString::fromLatin1(c.stage);
        const QString id =
            newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}, {QStringLiteral("A2"), 3}});
        EXPECT_EQ(pending(number(id)), c.rows);
    }
}

TEST_F(SupplierOrders, EachRefusedSaveWritesNothingAndKeepsTheOrderInEdit)
{
    const QDate today = QDate::currentDate();
    sql(QStringLiteral(
            "INSERT INTO Commande_Four (Id_Commande, Num_Commande, Date_Commande, Code_Four) VALUES "
            "('00000050', 'CF0050', ?, 'F2')"),
        {today});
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = orders();
        const int counter = counterValue("CF");
        const int pendingRows = count("encours_stock");
        SupplierOrderEdit order(*module);
        SupplierOrderSave s;
        if (c.modify) {
            ASSERT_TRUE(order.open(stored).ok());
            s = order.save({.prefix = QStringLiteral("CF"), .number = QStringLiteral("0050")});
        } else {
            ASSERT_TRUE(order.openNew().ok());
            fill(order, QStringLiteral("F1"), c.lines);
            s = order.save({});
        }
        EXPECT_EQ(s.refusal, QString::fromLatin1(c.refusal));
        EXPECT_TRUE(order.isOpen()); // still in edit, its locks kept
        EXPECT_EQ(orders(), before);
        EXPECT_EQ(counterValue("CF"), counter);
        EXPECT_EQ(count("encours_stock"), pendingRows);
        EXPECT_EQ(number(stored), QStringLiteral("CF0007"));
    }
}

TEST_F(SupplierOrders, RenumberingIsRefusedOnlyForANumberUsedInTheSameYear)
{
    const QDate today = QDate::currentDate();
    sql(QStringLiteral(
            "INSERT INTO Commande_Four (Id_Commande, Num_Commande, Date_Commande, Code_Four) VALUES "
            "('00000050', 'CF0050', ?, 'F2'), ('00000051', 'CF0060', ?, 'F2')"),
        {today, today.addYears(-1)});
    const QString id = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    SupplierOrderEdit order(*module);
    ASSERT_TRUE(order.open(id).ok());
    EXPECT_EQ(order.save({.prefix = QStringLiteral("CF"), .number = QStringLiteral("0050")}).refusal,
              QStringLiteral("strmsgOrderNumberAlreadyUsed"));
    const SupplierOrderSave s =
        order.save({.prefix = QStringLiteral("CF"), .number = QStringLiteral("0060")});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_EQ(number(id), QStringLiteral("CF0060"));
    // Lines and pending rows follow the new number.
    EXPECT_EQ(value(QStringLiteral("SELECT Num_commande FROM Detail_Cde_Four WHERE Id_Commande = ?"), {id})
                  .toString(),
              QStringLiteral("CF0060"));
    EXPECT_EQ(pending(QStringLiteral("CF0007")), 0);
    EXPECT_EQ(pending(QStringLiteral("CF0060")), 1);
    // A modified order without number is refused.
    ASSERT_TRUE(order.open(id).ok());
    EXPECT_EQ(order.save({.prefix = QStringLiteral("CF")}).refusal, QStringLiteral("strstrNumeroCommande"));
}

TEST_F(SupplierOrders, DownPaymentIsEditedOnlyWhereItsRowExistsAndZeroRemovesIt)
{
    // Total TTC: 10 x 10 at 19 % = 119.
    const QString id = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}});
    const QString num = number(id);
    // No down payment yet: the header box cannot make one.
    {
        SupplierOrderEdit order(*module);
        ASSERT_TRUE(order.open(id).ok());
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
    QString paymentNumber;
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, id, cash(30), &paymentNumber).ok());
    EXPECT_EQ(paymentNumber, QStringLiteral("RF000001"));
    EXPECT_EQ(tdv::data::enterOrderDownPayment(*module, id, cash(10)).refusal,
              QStringLiteral("strmsgAcompteAlreadyEntered"));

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
    const QString old = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}}, today.addYears(-1));
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, old, cash(20)).ok());
    sql(QStringLiteral("UPDATE compteur SET valeur = 6 WHERE code_table = 'CF'"));
    const QString current = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}});
    ASSERT_EQ(number(current), number(old));
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, current, cash(30)).ok());
    ASSERT_EQ(paymentNumbers(), (QStringList{QStringLiteral("RF000001"), QStringLiteral("RF000002")}));

    ASSERT_TRUE(tdv::data::cancelOrderDownPayment(*module, current).ok());
    EXPECT_EQ(paymentNumbers(), QStringList{QStringLiteral("RF000001")});
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT acompte FROM Commande_Four WHERE Id_Commande = ?"), {old}).toDouble(),
        20);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT acompte FROM Commande_Four WHERE Id_Commande = ?"), {current})
            .toDouble(),
        0);
    EXPECT_EQ(tdv::data::cancelOrderDownPayment(*module, current).refusal, QStringLiteral("strmsgNoPayment"));
}

TEST_F(SupplierOrders, DeletingAnOrderTakesItsPendingRowsAndDownPaymentAndChecksPostedLinesInEveryCase)
{
    const QString id =
        newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}, {QStringLiteral("A2"), 4}});
    const QString num = number(id);
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, id, cash(10)).ok());
    const QString otherOrder = newOrder(QStringLiteral("F2"), {{QStringLiteral("A1"), 1}});
    ASSERT_EQ(pending(num), 2);

    // A line whose stock moved refuses the deletion, for an ordinary order
    // and for one made by grouping stock entries alike.
    const int line = orderLines(id).first();
    sql(QStringLiteral("INSERT INTO Mvt_Stk (Num_Mvt, Type_Mvt, Date_Mvt, Code_Article, Quantite, LIGNE_ID, "
                       "NUM_PIECE, DATE_PIECE, Valider) VALUES ('00000001', 'E', ?, 'A1', 10, ?, ?, ?, ?)"),
        {QDate::currentDate(), line, num, QDate::currentDate(), true});
    for (bool fromEntries : {false, true}) {
        SCOPED_TRACE(fromEntries);
        sql(QStringLiteral("UPDATE Commande_Four SET valider = ? WHERE Id_Commande = ?"), {fromEntries, id});
        EXPECT_EQ(tdv::data::checkDeleteSupplierOrder(*module, id).refusal,
                  QStringLiteral("strmsgCannotDeletePiece"));
        EXPECT_EQ(tdv::data::deleteSupplierOrder(*module, id, true).refusal,
                  QStringLiteral("strmsgCannotDeletePiece"));
        EXPECT_EQ(orderLines(id).size(), 2);
    }
    sql(QStringLiteral("DELETE FROM Mvt_Stk"));
    sql(QStringLiteral("UPDATE Commande_Four SET valider = ? WHERE Id_Commande = ?"), {false, id});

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
    sql(QStringLiteral("UPDATE Commande_Four SET Bloque = ? WHERE Id_Commande = ?"), {true, id});
    EXPECT_EQ(tdv::data::deleteSupplierOrder(*module, id, true).refusal, QStringLiteral("strmsgOrderLocked"));
    sql(QStringLiteral(
            "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Code_four, Valider) VALUES ('00000001', "
            "'FA1', 'F1', ?)"),
        {true});
    sql(QStringLiteral(
            "UPDATE Commande_Four SET Bloque = ?, transferer = ?, Id_Facture = '00000001', Num_Fact = "
            "'FA1' WHERE Id_Commande = ?"),
        {false, true, id});
    EXPECT_EQ(tdv::data::deleteSupplierOrder(*module, id, true).refusal,
              QStringLiteral("strmsgAlreadyValidated"));
    sql(QStringLiteral("UPDATE Facture_Achat SET Valider = ?"), {false});
    const PurchaseOutcome out = tdv::data::deleteSupplierOrder(*module, id, true);
    EXPECT_EQ(out.refusal, QStringLiteral("strmsgMustDeleteInvoice"));
    EXPECT_EQ(out.detail, QStringLiteral("FA1"));
    // And a transferred order is not opened for modification.
    SupplierOrderEdit order(*module);
    EXPECT_EQ(order.open(id).refusal, QStringLiteral("strmsgOrderTransferedInvoice"));
    EXPECT_EQ(orders(), 1);
}

TEST_F(SupplierOrders, TheSupplierInvoiceNumberIsUniquePerSupplierAndFollowsToTheReceptions)
{
    newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 1}}, QDate::currentDate(),
             {.numFact = QStringLiteral("FA-9")});
    // Another supplier may use it; the same supplier may not.
    newOrder(QStringLiteral("F2"), {{QStringLiteral("A1"), 1}}, QDate::currentDate(),
             {.numFact = QStringLiteral("FA-9")});
    SupplierOrderEdit order(*module);
    ASSERT_TRUE(order.openNew().ok());
    fill(order, QStringLiteral("F1"), {{QStringLiteral("A2"), 1}});
    EXPECT_EQ(order.save({.numFact = QStringLiteral("FA-9")}).refusal,
              QStringLiteral("strmsgInvoiceNumberAlreadyUsed"));
    const SupplierOrderSave s = order.save({.numFact = QStringLiteral("FA-10")});
    ASSERT_TRUE(s.ok());
    const QString reception = receive(s.id, orderLines(s.id).first(), 1);
    SupplierOrderEdit again(*module);
    ASSERT_TRUE(again.open(s.id).ok());
    ASSERT_TRUE(again
                    .save({.prefix = QStringLiteral("CF"),
                           .number = s.number.mid(2),
                           .numFact = QStringLiteral("FA-11")})
                    .ok());
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Reception WHERE Id_Reception = ?"), {reception})
                  .toString(),
              QStringLiteral("FA-11"));
}

} // namespace
