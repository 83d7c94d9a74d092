// The purchase road after the order: an order turned into a supplier
// invoice or a reception, the supplier invoice list's commands (filter and
// sort, validation, posting, deletion, credit-note transfer and its undo)
// and the supplier credit notes' validation and refund.

#include "purchase_fixture.h"

#include "datalayer/purchasing/SupplierCreditNotes.h"
#include "datalayer/purchasing/SupplierInvoiceList.h"
#include "datalayer/purchasing/SupplierInvoices.h"
#include "datalayer/purchasing/SupplierOrderConversions.h"
#include "datalayer/purchasing/SupplierOrders.h"
#include "datalayer/schema/SchemaCatalog.h"

#include <gtest/gtest.h>

using tdv::data::Refusal;

namespace {

// Runs with 2 currency decimals, stamp duty off, purchase stock validated on the invoice, and the
// credit-note prefix AF; the two globals it changes are saved first and restored in TearDown.
class SupplierInvoiceRoad : public PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // These are process-wide values, so without the saved copies the settings of this fixture
        // would leak into later tests.
        savedDecimals_ = DecimalCurrency;
        savedStamp_ = StampDutyOn;
        DecimalCurrency = 2;
        StampDutyOn = false;
        ValidationStockAchat = QStringLiteral("FACTURE");
        // The invoice tax table is created only if absent, so both the code under test and
        // snapshot can read it.
        if (!db().tableExists(QStringLiteral("facturefour_taxe")))
            tdv::data::createCompanyTable(db(), QStringLiteral("facturefour_taxe.db"));
        // With the prefix AF, the first supplier credit note is numbered AF0001.
        sql(QStringLiteral("UPDATE Codification SET Code_avoir_four = 'AF'"));
    }
    void TearDown() override
    {
        DecimalCurrency = savedDecimals_;
        StampDutyOn = savedStamp_;
        PurchaseTest::TearDown();
    }

    tdv::data::PaymentEntry cash(double amount)
    {
        tdv::data::PaymentEntry e;
        e.codeReg = QStringLiteral("ESP");
        e.typeReg = QStringLiteral("E");
        e.numCodeReg = 1;
        // The amount goes through Currency::fromDouble, so 100 becomes the stored currency value
        // used in the balance checks.
        e.amount = tdv::db::Currency::fromDouble(amount);
        return e;
    }
    // An order of A1 (10 at 100, 12.5 % off) and A2 (4 at 50), the
    // supplier's invoice "FA-9" dated `dateFact`.
    QString twoLineOrder(const QDate &dateFact = QDate::currentDate(), const QString &numFact = "FA-9")
    {
        // The fourth value of each line is the tax rate, 19 %, which gives the 1.19 factor in the
        // totals check.
        const QString id = newOrder(QStringLiteral("F1"),
                                    {{QStringLiteral("A1"), 10, 100, 19}, {QStringLiteral("A2"), 4, 50, 19}},
                                    QDate::currentDate(), {.numFact = numFact, .dateFact = dateFact});
        sql(QStringLiteral("UPDATE Detail_Cde_Four SET Taux_remise = 12.5 WHERE Code_article = 'A1'"));
        // Only 3 of the 10 ordered A1 are received, which tells the delivered quantity on the
        // invoice apart from the ordered one.
        sql(QStringLiteral("UPDATE Detail_Cde_Four SET Qte_recu = 3 WHERE Code_article = 'A1'"));
        return id;
    }
    // The column name is spliced into the SQL text and only the order identifier is bound.
    QVariant orderField(const QString &id, const char *field)
    {
        return value(
            QStringLiteral("SELECT %1 FROM Commande_Four WHERE Id_Commande = ?").arg(QLatin1String(field)),
            {id});
    }
    // Returns the first column of the first result row as an integer; rows builds a COUNT(*) query
    // on it.
    int count(const QString &sqlText, const QVariantList &params = {})
    {
        return value(sqlText, params).toInt();
    }
    int rows(const char *table)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    }
    QString invoiceFromOrder(const QString &order)
    {
        // A refusal is recorded as a test failure, but the identifier is still returned, so the
        // calling test carries on.
        const tdv::data::OrderToInvoice out = tdv::data::transferOrderToInvoice(*module, order);
        EXPECT_TRUE(out.ok()) << out.text().toStdString();
        return out.invoiceId;
    }
    // Every row of the listed tables becomes one string, table name then cells joined by a bar,
    // ordered by the first two columns; two equal snapshots mean no row in those tables changed,
    // which is how refusals and failed deletions are shown to write nothing.
    QStringList snapshot()
    {
        static const char *tables[] = {
            "Facture_Achat",    "facture_ligne_achat", "facturefour_taxe", "Reglement_Four",  "Reception",
            "Detail_Reception", "encours_stock",       "Commande_Four",    "Detail_Cde_Four", "charge_piece",
            "archive_piece",    "docs_lier",           "compteur"};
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
    // Opens a second connection on the company alias and locks and unlocks each table in turn; any
    // EngineError counts as a lock still held. The result is true only if every table could be
    // locked.
    bool anotherWorkstationCanLock(const QStringList &tables)
    {
        tdv::db::Database other(&folder->session(), QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        bool all = true;
        for (const QString &t : tables) {
            try {
                other.lockTable(t);
                other.unlockTable(t);
            } catch (const tdv::db::EngineError &) {
                all = false;
            }
        }
        other.close();
        return all;
    }

private:
    int savedDecimals_ = 2;
    bool savedStamp_ = false;
};

// ---- order to invoice -----------------------------------------------------------------------

TEST_F(SupplierInvoiceRoad, AnOrderIsNotInvoicedWithoutPricesItsSuppliersNumberAndDateOrBeforeItsDate)
{
    // Each case breaks one precondition of an otherwise valid order and names the refusal key
    // expected.
    struct Case {
        const char *name;
        const char *update;
        const char *key;
    };
    const Case cases[] = {
        {"a line at price 0", "UPDATE Detail_Cde_Four SET Pu = 0 WHERE Code_article = 'A2'",
         "strmsgMissingUnitPrice"},
        {"no supplier's number", "UPDATE Commande_Four SET Num_Fact = ''", "strmsgNumFactureFourObligatoire"},
        {"no supplier's date", "UPDATE Commande_Four SET Date_Fact = NULL",
         "strmsgDateFactureFourObligatoire"},
        {"invoice before the order", "UPDATE Commande_Four SET Date_Fact = Date_Commande - 1",
         "strmsgInvoiceDateMustBeLower"},
    };
    for (const Case &c : cases) {
        // Both order tables are emptied so each case starts from a single fresh order.
        sql(QStringLiteral("DELETE FROM Commande_Four"));
        sql(QStringLiteral("DELETE FROM Detail_Cde_Four"));
        const QString order = twoLineOrder();
        // This case binds yesterday's date instead of running its own update text: the order is
        // dated today, so the supplier's date falls before it.
        if (QLatin1String(c.name) == QLatin1String("invoice before the order"))
            sql(QStringLiteral("UPDATE Commande_Four SET Date_Fact = ?"), {QDate::currentDate().addDays(-1)});
        else
            sql(QString::fromLatin1(c.update));
        const QStringList before = snapshot();
        // The check and the transfer must give the same key, and the equal snapshot shows the
        // refused transfer wrote nothing.
        EXPECT_TRUE(tdv::data::checkOrderToInvoice(*module, order).is(c.key)) << c.name;
        const Refusal out = tdv::data::transferOrderToInvoice(*module, order);
        EXPECT_TRUE(out.is(c.key)) << c.name << ": " << out.text().toStdString();
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(SupplierInvoiceRoad, TheInvoiceOfAnOrderCarriesReceivedQuantitiesNetCostsAndTheBalanceDue)
{
    const QString order = twoLineOrder();
    QString downPayment;
    // A down payment of 100 is entered on the order first, and its number is kept to follow it
    // onto the invoice.
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, order, cash(100), &downPayment).ok());
    const QString invoice = invoiceFromOrder(order);
    // The first invoice identifier is the counter's first value written on eight digits.
    EXPECT_EQ(invoice, QStringLiteral("00000001"));

    EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Facture_Achat WHERE Id_Facture = ?"), {invoice})
                  .toString(),
              QStringLiteral("FA-9"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT Num_Reg FROM Facture_Achat WHERE Id_Facture = ?"), {invoice}).toString(),
        downPayment);
    // 100 at 12.5 % costs 87.5; the received quantity is the delivered one.
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT pu_revient FROM facture_ligne_achat WHERE Code_article = 'A1'"))
            .toDouble(),
        87.5);
    EXPECT_DOUBLE_EQ(tdv::data::netUnitCost(100, 12.5), 87.5);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Qte_livre FROM facture_ligne_achat WHERE Code_article = 'A1'"))
            .toDouble(),
        3);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM facture_ligne_achat WHERE Id_Facture = ?"), {invoice}), 2);

    // (10 × 87.5 + 4 × 50) × 1.19 = 1 279.25; less the down payment of 100.
    const tdv::data::SupplierInvoiceTotals t = tdv::data::supplierInvoiceTotals(db(), invoice);
    EXPECT_DOUBLE_EQ(t.totalTtc.toDouble(), 1279.25);
    EXPECT_EQ(value(QStringLiteral("SELECT Id_Facture FROM Reglement_Four WHERE Num_Reg = ?"), {downPayment})
                  .toString(),
              invoice);
    // Open rows are unsettled payments that are not down payments; the single one holds the
    // balance, 1 279.25 − 100 = 1 179.25.
    const auto open =
        db().rows(QStringLiteral("SELECT Montant_Reg FROM Reglement_Four WHERE Id_Facture = ? AND "
                                 "Regler = ? AND Acompte = ?"),
                  {invoice, false, false});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_DOUBLE_EQ(open.front().value(0).toDouble(), 1179.25);
    EXPECT_FALSE(
        value(QStringLiteral("SELECT Regle FROM Facture_Achat WHERE Id_Facture = ?"), {invoice}).toBool());

    // The order is marked transferred and linked to the invoice, as are both of its lines; a
    // second transfer is refused.
    EXPECT_TRUE(orderField(order, "transferer").toBool());
    EXPECT_EQ(orderField(order, "Id_Facture").toString(), invoice);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Facture = ?"), {invoice}),
              2);
    EXPECT_TRUE(tdv::data::transferOrderToInvoice(*module, order).is("strmsgAlreadyTransfered"));
}

TEST_F(SupplierInvoiceRoad, ABlockedOrderIsInvoicedOnlyWhenTheUserUnblocksIt)
{
    const QString order = twoLineOrder();
    sql(QStringLiteral("UPDATE Commande_Four SET Bloque = ?"), {true});
    EXPECT_TRUE(tdv::data::transferOrderToInvoice(*module, order).is("strmsgCommandeBlocked"));
    EXPECT_EQ(rows("Facture_Achat"), 0);
    EXPECT_TRUE(orderField(order, "Bloque").toBool());
    // Passing true as the third argument transfers the blocked order and clears its Bloque flag.
    const tdv::data::OrderToInvoice out = tdv::data::transferOrderToInvoice(*module, order, true);
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    EXPECT_FALSE(orderField(order, "Bloque").toBool());
}

// ---- order to reception ---------------------------------------------------------------------

TEST_F(SupplierInvoiceRoad, AnOrderIsReceivedWholeOncePerYear)
{
    const QString order = twoLineOrder();
    const QString number = orderField(order, "Num_Commande").toString();
    QDate date;
    // On success the check returns the reception date, today.
    ASSERT_TRUE(tdv::data::checkOrderToReception(*module, order, &date).ok());
    EXPECT_EQ(date, QDate::currentDate());
    const tdv::data::OrderToReception out = tdv::data::transferOrderToReception(*module, order);
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    EXPECT_FALSE(out.code.isEmpty());
    EXPECT_TRUE(orderField(order, "Livrer").toBool());
    // Every line's received quantity is raised to the ordered one, so A1 goes from 3 to 10.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ? AND "
                                   "Qte_recu <> Qte_commande"),
                    {order}),
              0);
    // The reception note starts with the order's number followed by " du ".
    EXPECT_TRUE(value(QStringLiteral("SELECT Note FROM Reception WHERE Code_Reception = ?"), {out.code})
                    .toString()
                    .startsWith(QStringLiteral("Commande four. n° ") + number + QStringLiteral(" du ")));
    EXPECT_TRUE(tdv::data::transferOrderToReception(*module, order).is("strmsgAlreadyTransfered"));

    // Received again the same year: refused; its reception dated last year: accepted.
    sql(QStringLiteral("UPDATE Commande_Four SET Livrer = ?"), {false});
    EXPECT_TRUE(tdv::data::transferOrderToReception(*module, order).is("strmsgHasBr"));
    sql(QStringLiteral("UPDATE Reception SET Date_Reception = ?"), {QDate::currentDate().addYears(-1)});
    EXPECT_TRUE(tdv::data::checkOrderToReception(*module, order).ok());

    // With the year check passed, a line at price 0 is still refused.
    sql(QStringLiteral("UPDATE Detail_Cde_Four SET Pu = 0 WHERE Code_article = 'A2'"));
    EXPECT_TRUE(tdv::data::transferOrderToReception(*module, order).is("strmsgMissingUnitPrice"));
}

// ---- deletion -------------------------------------------------------------------------------

TEST_F(SupplierInvoiceRoad, DeletingAnInvoiceRemovesEveryRowOfItsOwnAndDetachesItsOrder)
{
    const QString order = twoLineOrder();
    QString downPayment;
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, order, cash(100), &downPayment).ok());
    const QString invoice = invoiceFromOrder(order);
    // Another invoice's rows stay.
    const QString other = invoiceFromOrder(twoLineOrder(QDate::currentDate(), QStringLiteral("FB-1")));
    const QString numFact = QStringLiteral("FA-9");
    // Two receptions made from the invoice, a pending row of each, charges, scans and links.
    for (const char *r : {"00000091", "00000092"}) {
        sql(QStringLiteral("INSERT INTO Reception (Id_Reception, Code_Reception, Date_Reception, Id_Facture) "
                           "VALUES (?, ?, ?, ?)"),
            {QString::fromLatin1(r), QStringLiteral("BR") + QString::fromLatin1(r).right(2),
             QDate::currentDate(), invoice});
        sql(QStringLiteral(
                "INSERT INTO Detail_Reception (num_ligne, Id_Reception, Code_article, Qte_recu) VALUES "
                "((SELECT COALESCE(MAX(num_ligne), 0) + 1 FROM Detail_Reception), ?, 'A1', 1)"),
            {QString::fromLatin1(r)});
        sql(QStringLiteral(
                "INSERT INTO encours_stock (type_piece, num_piece, date_piece, ligne_id, article_id, "
                "quantite) VALUES ('BR', ?, ?, 1, 1, 1)"),
            {QStringLiteral("BR") + QString::fromLatin1(r).right(2), QDate::currentDate()});
    }
    // Each invoice gets one charge, one scan and one link row of type FF, keyed by piece_id.
    for (const QString &id : {invoice, other}) {
        sql(QStringLiteral("INSERT INTO charge_piece (ligne_id, piece_id, code_piece) VALUES ((SELECT "
                           "COALESCE(MAX(ligne_id), 0) + 1 FROM charge_piece), ?, 'FF')"),
            {id});
        sql(QStringLiteral("INSERT INTO archive_piece (Num_Ligne, piece_id, type_piece) VALUES ((SELECT "
                           "COALESCE(MAX(Num_Ligne), 0) + 1 FROM archive_piece), ?, 'FF')"),
            {id});
        sql(QStringLiteral("INSERT INTO docs_lier (Num_Ligne, piece_id, type_piece) VALUES ((SELECT "
                           "COALESCE(MAX(Num_Ligne), 0) + 1 FROM docs_lier), ?, 'FF')"),
            {id});
    }
    // The invoice's pending stock rows are keyed by the supplier's number FA-9 and not by the
    // invoice identifier.
    ASSERT_GT(
        count(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'FF' AND num_piece = ?"),
              {numFact}),
        0);

    const Refusal out = tdv::data::deleteSupplierInvoice(*module, invoice);
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    // Tables whose name starts with f are keyed by Id_Facture, the others by piece_id.
    for (const char *t : {"facture_ligne_achat", "charge_piece", "archive_piece", "docs_lier"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                            .arg(QLatin1String(t), QLatin1String(t[0] == 'f' ? "Id_Facture" : "piece_id")),
                        {invoice}),
                  0)
            << t;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Facture_Achat WHERE Id_Facture = ?"), {invoice}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Reception WHERE Id_Facture = ?"), {invoice}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Detail_Reception WHERE Id_Reception IN ('00000091', "
                                   "'00000092')")),
              0);
    // Both receptions' pending rows must go; they are the only rows of type BR, so the condition
    // matches them and nothing else.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE (type_piece = 'FF' AND num_piece = ?) "
                             "OR type_piece = 'BR'"),
              {numFact}),
        0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Reglement_Four WHERE Id_Facture = ?"), {invoice}),
              0);
    // The down payment goes back to its order, which may be invoiced again.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Reglement_Four WHERE Num_Reg = ?"), {downPayment}),
              1);
    EXPECT_FALSE(orderField(order, "transferer").toBool());
    EXPECT_EQ(orderField(order, "Id_Facture").toString(), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Facture = ?"), {invoice}),
              0);
    // The other invoice keeps everything.
    for (const char *t : {"charge_piece", "archive_piece", "docs_lier"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE piece_id = ?").arg(QLatin1String(t)),
                        {other}),
                  1)
            << t;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM facture_ligne_achat WHERE Id_Facture = ?"), {other}),
              2);

    // The deleted identifier is never given again, even to the highest one.
    ASSERT_TRUE(tdv::data::deleteSupplierInvoice(*module, other).ok());
    const QString again = invoiceFromOrder(order);
    EXPECT_GT(again.toLongLong(), other.toLongLong());
}

TEST_F(SupplierInvoiceRoad, AnInvoiceWithPostedReceptionLinesOrSettledPaymentsIsNotDeleted)
{
    const QString invoice = invoiceFromOrder(twoLineOrder());
    sql(QStringLiteral(
            "INSERT INTO Reception (Id_Reception, Code_Reception, Date_Reception, Id_Facture) VALUES "
            "('00000091', 'BR91', ?, ?)"),
        {QDate::currentDate(), invoice});
    // A detail line with a stock movement number counts as posted and blocks the deletion.
    sql(QStringLiteral(
        "INSERT INTO Detail_Reception (num_ligne, Id_Reception, Code_article, Qte_recu, num_mvt) "
        "VALUES (1, '00000091', 'A1', 1, '000007')"));
    const QStringList before = snapshot();
    EXPECT_TRUE(tdv::data::checkDeleteSupplierInvoice(*module, invoice).is("strmsgCannotDeleteLine"));
    EXPECT_TRUE(tdv::data::deleteSupplierInvoice(*module, invoice).is("strmsgCannotDeleteLine"));
    EXPECT_EQ(snapshot(), before);

    // With posting cleared and settled payments added, strmsgSettledPayments is returned; once the
    // invoice is also validated, strmsgPieceValiderEnAvoir comes back, so validation is checked
    // before settled payments.
    sql(QStringLiteral("UPDATE Detail_Reception SET num_mvt = ''"));
    sql(QStringLiteral("UPDATE Reglement_Four SET Regler = ? WHERE Id_Facture = ?"), {true, invoice});
    EXPECT_TRUE(tdv::data::deleteSupplierInvoice(*module, invoice).is("strmsgSettledPayments"));
    sql(QStringLiteral("UPDATE Facture_Achat SET Valider = ?"), {true});
    EXPECT_TRUE(tdv::data::deleteSupplierInvoice(*module, invoice).is("strmsgPieceValiderEnAvoir"));
}

TEST_F(SupplierInvoiceRoad, AnEngineErrorAtAnyStepOfTheDeletionLeavesNoPartialRowsAndNoLocks)
{
    const QString order = twoLineOrder();
    ASSERT_TRUE(tdv::data::enterOrderDownPayment(*module, order, cash(100)).ok());
    const QString invoice = invoiceFromOrder(order);
    sql(QStringLiteral(
            "INSERT INTO Reception (Id_Reception, Code_Reception, Date_Reception, Id_Facture) VALUES "
            "('00000091', 'BR91', ?, ?)"),
        {QDate::currentDate(), invoice});
    sql(QStringLiteral(
        "INSERT INTO Detail_Reception (num_ligne, Id_Reception, Code_article, Qte_recu) VALUES "
        "(1, '00000091', 'A1', 1)"));
    const QStringList before = snapshot();
    // The tables the deletion works on; after any failure another workstation must be able to lock
    // every one of them.
    const QStringList locked{QStringLiteral("Facture_Achat"),  QStringLiteral("facture_ligne_achat"),
                             QStringLiteral("Reglement_Four"), QStringLiteral("Reception"),
                             QStringLiteral("Commande_Four"),  QStringLiteral("encours_stock")};
    // The write at position failAt fails by throwing from the step hook, for failAt = 1, 2, and so
    // on; once the deletion completes in fewer steps than failAt, every step has been made to fail
    // once and the loop ends, after more than five steps.
    for (int failAt = 1;; ++failAt) {
        int steps = 0;
        TDataModule1::documentStepHook() = [&](const QString &) {
            if (++steps == failAt)
                throw tdv::db::EngineError(tdv::db::ErrorCode::General, QStringLiteral("disque plein"));
        };
        const Refusal out = tdv::data::deleteSupplierInvoice(*module, invoice);
        // The hook is cleared before the assertions, so an ASSERT that leaves the test early
        // cannot leave it installed.
        TDataModule1::documentStepHook() = {};
        if (steps < failAt) {
            ASSERT_TRUE(out.ok()) << out.text().toStdString();
            EXPECT_GT(failAt, 5);
            break;
        }
        EXPECT_TRUE(out.is("strmsgEngineError")) << "failing at write " << failAt;
        // ASSERT stops at the first step whose failure leaves partial rows, since every later step
        // would start from changed data.
        ASSERT_EQ(snapshot(), before) << "failing at write " << failAt;
        EXPECT_TRUE(anotherWorkstationCanLock(locked)) << "failing at write " << failAt;
    }
}

// ---- list, validation, posting --------------------------------------------------------------

TEST_F(SupplierInvoiceRoad, TheListFiltersAndSortsEachColumnByItsOwnValue)
{
    // Invoice a, from F1, has the number ZZ-1, today's date and a total of 1 279.25; invoice b,
    // from F2, is one line of 10, dated two days back and validated. Worked orders: number AA-2
    // before ZZ-1 gives b, a; supplier F1 before F2 gives a, b; not validated first gives a, b.
    const QString a = invoiceFromOrder(twoLineOrder(QDate::currentDate(), QStringLiteral("ZZ-1")));
    const QString b = invoiceFromOrder(
        newOrder(QStringLiteral("F2"), {{QStringLiteral("A2"), 1, 10, 19}}, QDate::currentDate().addDays(-3),
                 {.numFact = QStringLiteral("AA-2"), .dateFact = QDate::currentDate().addDays(-2)}));
    ASSERT_TRUE(tdv::data::validateSupplierInvoice(*module, b).ok());
    // A second validation of the same invoice is refused.
    EXPECT_TRUE(tdv::data::validateSupplierInvoice(*module, b).is("strmsgAlreadyValidated"));
    using C = tdv::data::SupplierInvoiceColumn;
    const auto ids = [&](C c, bool asc, const tdv::data::SupplierInvoiceListFilter &f = {}) {
        QStringList out;
        for (const auto &r : tdv::data::supplierInvoiceList(db(), f, c, asc))
            out << r.id;
        return out;
    };
    struct Case {
        C column;
        QStringList ascending;
    };
    for (const Case &c : {Case{C::Number, {b, a}}, Case{C::Date, {b, a}}, Case{C::Supplier, {a, b}},
                          Case{C::TotalTtc, {b, a}}, Case{C::Validated, {a, b}}, Case{C::NetToPay, {b, a}}}) {
        EXPECT_EQ(ids(c.column, true), c.ascending) << int(c.column);
        // With two invoices, the descending order is the ascending one swapped.
        EXPECT_EQ(ids(c.column, false), QStringList({c.ascending[1], c.ascending[0]})) << int(c.column);
    }
    // The supplier filter matches whatever the case, so f2 finds F2; state and period filters each
    // leave only a.
    EXPECT_EQ(ids(C::Id, true, {.supplier = QStringLiteral("f2")}), QStringList{b});
    EXPECT_EQ(ids(C::Id, true, {.state = tdv::data::InvoiceState::NotValidated}), QStringList{a});
    EXPECT_EQ(ids(C::Id, true, {.from = QDate::currentDate(), .to = QDate::currentDate()}), QStringList{a});
    // An unknown supplier and a period ending before it starts are refused by the filter check.
    EXPECT_TRUE(tdv::data::checkSupplierInvoiceFilter(*module, {.supplier = QStringLiteral("F9")})
                    .is("strmsgFourInexistant"));
    EXPECT_TRUE(tdv::data::checkSupplierInvoiceFilter(
                    *module, {.from = QDate::currentDate(), .to = QDate::currentDate().addDays(-1)})
                    .is("strmsgIncorrectPeriod"));
    // The lookup by supplier number also ignores case.
    EXPECT_EQ(tdv::data::supplierInvoiceIdByNumber(db(), QStringLiteral("aa-2")), b);
}

TEST_F(SupplierInvoiceRoad, PostingToAccountingAsksLevelFourAndReportsEngineErrors)
{
    const QString a = invoiceFromOrder(twoLineOrder());
    // At level 3, posting one invoice and posting a date range are both refused; at level 4 the
    // range of today marks the one invoice.
    UserLevel = 3;
    EXPECT_TRUE(tdv::data::markSupplierInvoicePosted(*module, a).is("strmsgAccessLevel"));
    int marked = -1;
    EXPECT_TRUE(
        tdv::data::markSupplierInvoicesPosted(*module, QDate::currentDate(), QDate::currentDate(), &marked)
            .is("strmsgAccessLevel"));
    UserLevel = 4;
    ASSERT_TRUE(
        tdv::data::markSupplierInvoicesPosted(*module, QDate::currentDate(), QDate::currentDate(), &marked)
            .ok());
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(
        value(QStringLiteral("SELECT Comptabilisee FROM Facture_Achat WHERE Id_Facture = ?"), {a}).toBool());
    // The trigger uses SQLite syntax and makes any update of Facture_Achat fail, so the engine
    // error must come back as strmsgEngineError; it is skipped on PostgreSQL and dropped
    // afterwards.
    if (db().engine() != tdv::db::Engine::PostgreSQL) {
        sql(QStringLiteral(
            "CREATE TRIGGER refuse_post BEFORE UPDATE ON Facture_Achat BEGIN SELECT RAISE(ABORT, "
            "'refused'); END"));
        const Refusal out = tdv::data::markSupplierInvoicePosted(*module, a);
        EXPECT_TRUE(out.is("strmsgEngineError")) << out.text().toStdString();
        sql(QStringLiteral("DROP TRIGGER refuse_post"));
    }
}

// ---- credit notes ---------------------------------------------------------------------------

TEST_F(SupplierInvoiceRoad, ACreditNoteIsWorthTheSettledPaymentsAndIsUndoneUntilValidated)
{
    const QString invoice = invoiceFromOrder(twoLineOrder());
    // The refusals come in order: the invoice must first be validated, then have at least one
    // settled payment.
    EXPECT_TRUE(tdv::data::transferSupplierInvoiceToCreditNote(*module, invoice).is("strmsgMustBeValidated"));
    ASSERT_TRUE(tdv::data::validateSupplierInvoice(*module, invoice).ok());
    EXPECT_TRUE(tdv::data::transferSupplierInvoiceToCreditNote(*module, invoice).is("strmsgHasNotPayment"));
    // The credit note is worth the settled payments, here 250, and gets no detail lines until it
    // is validated.
    sql(QStringLiteral("UPDATE Reglement_Four SET Regler = ?, Montant_Reg = 250 WHERE Id_Facture = ?"),
        {true, invoice});
    QString number;
    ASSERT_TRUE(tdv::data::transferSupplierInvoiceToCreditNote(*module, invoice, &number).ok());
    EXPECT_EQ(number, QStringLiteral("AF0001"));
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Montant_avoir FROM Avoir_Four WHERE Num_Avoir = ?"), {number})
            .toDouble(),
        250);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Detail_avoir_four")), 0);
    EXPECT_TRUE(tdv::data::transferSupplierInvoiceToCreditNote(*module, invoice).is("strmsgTransferedAvoir"));

    // Cancelling deletes the credit note and clears the invoice's transfer flag; a second cancel
    // is refused.
    ASSERT_TRUE(tdv::data::cancelSupplierCreditNoteTransfer(*module, invoice).ok());
    EXPECT_EQ(rows("Avoir_Four"), 0);
    EXPECT_FALSE(
        value(QStringLiteral("SELECT Transf_avoir FROM Facture_Achat WHERE Id_Facture = ?"), {invoice})
            .toBool());
    EXPECT_TRUE(
        tdv::data::cancelSupplierCreditNoteTransfer(*module, invoice).is("strmsgIsnOtTransferedAvoir"));

    ASSERT_TRUE(tdv::data::transferSupplierInvoiceToCreditNote(*module, invoice, &number).ok());
    const int note = value(QStringLiteral("SELECT Num_Ligne FROM Avoir_Four")).toInt();
    // Once the credit note is validated, its transfer can no longer be undone.
    ASSERT_TRUE(tdv::data::validateSupplierCreditNote(*module, note, false).ok());
    EXPECT_TRUE(tdv::data::cancelSupplierCreditNoteTransfer(*module, invoice).is("strmsgAlreadyValidated"));
}

TEST_F(SupplierInvoiceRoad, ACreditNoteNumberTooLongForItsFieldIsRefusedNotCut)
{
    const QString invoice = invoiceFromOrder(twoLineOrder());
    ASSERT_TRUE(tdv::data::validateSupplierInvoice(*module, invoice).ok());
    sql(QStringLiteral("UPDATE Reglement_Four SET Regler = ? WHERE Id_Facture = ?"), {true, invoice});
    sql(QStringLiteral("UPDATE Codification SET Code_avoir_four = 'AVFR'"));
    // AVFR0001 to AVFR9999 taken: the next, AVFR10000, needs 9 characters.
    sql(QStringLiteral(
        "INSERT INTO Avoir_Four (Num_Ligne, Num_Avoir) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
        "SELECT i + 1 FROM n WHERE i < 9999) SELECT i, 'AVFR' || CASE WHEN i < 10 THEN '000' WHEN "
        "i < 100 THEN '00' WHEN i < 1000 THEN '0' ELSE '' END || CAST(i AS VARCHAR(5)) FROM n"));
    const QStringList before = snapshot();
    const Refusal out = tdv::data::transferSupplierInvoiceToCreditNote(*module, invoice);
    // The number is refused rather than cut, and the snapshot shows that nothing was written.
    EXPECT_TRUE(out.is("strmsgNumberTooLong")) << out.text().toStdString();
    EXPECT_EQ(rows("Avoir_Four"), 9999);
    EXPECT_EQ(snapshot(), before);
    // With a shorter prefix the number fits and is stored whole.
    sql(QStringLiteral("UPDATE Codification SET Code_avoir_four = 'AV'"));
    QString number;
    ASSERT_TRUE(tdv::data::transferSupplierInvoiceToCreditNote(*module, invoice, &number).ok());
    EXPECT_EQ(number, QStringLiteral("AV0001"));
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Avoir FROM Facture_Achat WHERE Id_Facture = ?"), {invoice})
                  .toString(),
              number);
}

TEST_F(SupplierInvoiceRoad, ValidationCopiesTheLinesFlagsThatInvoicesPaymentsAndReturnsStockConsecutively)
{
    // The SRV line is the third line of the order; its credit-note line below gets no stock
    // movement number.
    addArticle({3, QStringLiteral("SRV"), 0, 0, 0, 5, 0, QStringLiteral("D1"), false});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 20);
    setDepotStock(2, QStringLiteral("D1"), QStringLiteral("A2"), 20);
    sql(QStringLiteral("UPDATE Article SET Stock_actuel = 20 WHERE Code_article IN ('A1', 'A2')"));
    const QString order =
        newOrder(QStringLiteral("F1"),
                 {{QStringLiteral("A1"), 2, 100, 19},
                  {QStringLiteral("A2"), 3, 50, 19},
                  {QStringLiteral("SRV"), 1, 30, 19}},
                 QDate::currentDate(), {.numFact = QStringLiteral("FA-7"), .dateFact = QDate::currentDate()});
    const QString invoice = invoiceFromOrder(order);
    // Another invoice of the same order number (another year's order): its payments stay.
    sql(QStringLiteral(
            "INSERT INTO Reglement_Four (Num_Reg, Id_Facture, Num_Commande, Code_four, Montant_Reg, "
            "Regler, Avoir, Valider) VALUES ('RF000077', '00000077', ?, 'F1', 40, ?, ?, ?)"),
        {orderField(order, "Num_Commande"), true, false, false});
    ASSERT_TRUE(tdv::data::validateSupplierInvoice(*module, invoice).ok());
    sql(QStringLiteral("UPDATE Reglement_Four SET Regler = ? WHERE Id_Facture = ?"), {true, invoice});
    QString number;
    ASSERT_TRUE(tdv::data::transferSupplierInvoiceToCreditNote(*module, invoice, &number).ok());
    const int note = value(QStringLiteral("SELECT Num_Ligne FROM Avoir_Four")).toInt();

    UserLevel = 3;
    // Level 3 is refused for credit-note validation, while level 5 passes.
    EXPECT_TRUE(tdv::data::validateSupplierCreditNote(*module, note, true).is("strmsgAccessLevel"));
    UserLevel = 5;
    ASSERT_TRUE(tdv::data::validateSupplierCreditNote(*module, note, true).ok());
    // One credit-note line is copied from each of the three invoice lines.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Detail_avoir_four WHERE ID_AVOIR = ?"), {note}), 3);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM Reglement_Four WHERE Id_Facture = ? AND (Avoir <> ? OR "
                             "Valider <> ?)"),
              {invoice, true, true}),
        0);
    EXPECT_FALSE(
        value(QStringLiteral("SELECT Avoir FROM Reglement_Four WHERE Num_Reg = 'RF000077'")).toBool());
    EXPECT_TRUE(
        value(QStringLiteral("SELECT Avoir_Valider FROM Facture_Achat WHERE Id_Facture = ?"), {invoice})
            .toBool());
    // The movement of each line is joined by its number: A1's is an S movement of operation A,
    // A2's takes the next number, and SRV has none.
    const auto moves =
        db().rows(QStringLiteral("SELECT d.Code_article, d.Num_Mvt, m.Type_Mvt, m.Operation FROM "
                                 "Detail_avoir_four d LEFT JOIN Mvt_Stk m ON m.Num_Mvt = d.Num_Mvt "
                                 "ORDER BY d.Num_Ligne"));
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].value(2).toString(), QStringLiteral("S"));
    EXPECT_EQ(moves[0].value(3).toString(), QStringLiteral("A"));
    EXPECT_EQ(moves[1].value(1).toInt(), moves[0].value(1).toInt() + 1);
    EXPECT_TRUE(moves[2].value(1).toString().isEmpty());
    const auto stock = [&](const char *a) {
        return value(QStringLiteral("SELECT Stock_actuel FROM Article WHERE Code_article = ?"),
                     {QString::fromLatin1(a)})
            .toDouble();
    };
    // Stock is given back: A1 goes 20 − 2 = 18 and A2 goes 20 − 3 = 17.
    EXPECT_DOUBLE_EQ(stock("A1"), 18);
    EXPECT_DOUBLE_EQ(stock("A2"), 17);
    // A credit note already validated is refused a second time.
    EXPECT_TRUE(tdv::data::validateSupplierCreditNote(*module, note, true).is("strmsgAvoirValidated"));
}

TEST_F(SupplierInvoiceRoad, ARefundNeedsAValidatedUnrefundedUnusedCreditNoteAndRecordsItsTotal)
{
    // Worked total: 1 000 before tax + 190 tax + 10 stamp − 0 discount = 1 200, the amount the
    // refund must record.
    sql(QStringLiteral(
            "INSERT INTO Avoir_Four (Num_Ligne, Num_Avoir, Code_Four, Valider, Rembourser, timbre, "
            "Total_HT, Total_TVA, Montant_Remise) VALUES (1, 'AF0001', 'F1', ?, ?, 10, 1000, 190, 0)"),
        {false, false});
    EXPECT_TRUE(tdv::data::refundSupplierCreditNote(*module, 1).is("strmsgAvoirNotValidated"));
    sql(QStringLiteral("UPDATE Avoir_Four SET Valider = ?"), {true});
    // A payment of supplier F1 using AF0001 blocks the refund; moving it to F2 lifts the block, so
    // both the number and the supplier must match.
    sql(QStringLiteral(
        "INSERT INTO Reglement_Four (Num_Reg, Code_four, Num_Avoir, Montant_Reg) VALUES ('RF1', "
        "'F1', 'AF0001', 5)"));
    EXPECT_TRUE(tdv::data::refundSupplierCreditNote(*module, 1).is("strmsgAvoirIsInPayment"));
    EXPECT_EQ(rows("Remboursement_Four"), 0);
    sql(QStringLiteral("UPDATE Reglement_Four SET Code_four = 'F2'"));
    ASSERT_TRUE(tdv::data::refundSupplierCreditNote(*module, 1).ok());
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Montant_Remboursement FROM Remboursement_Four")).toDouble(),
                     1200);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Montant_rembourser FROM Avoir_Four")).toDouble(), 1200);
    // A second refund is refused and adds no row.
    EXPECT_TRUE(tdv::data::refundSupplierCreditNote(*module, 1).is("strmsgAlreadyRembourser"));
    EXPECT_EQ(rows("Remboursement_Four"), 1);
}

} // namespace
