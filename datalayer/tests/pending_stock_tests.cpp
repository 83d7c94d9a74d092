// The pending-stock screen's work: posting rows one unit each, stopping at
// the first failure, skipping rows gone meanwhile; moving, deleting and
// repricing rows.
#include "datalayer/stock/PendingStock.h"
#include "stock_fixture.h"

#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

using tdv::data::PendingPostResult;
using tdv::data::PendingRefusal;
using tdv::data::PendingStock;
using tdv::data::PendingStockRow;

namespace {

// Piece date given to every queued row; the posted-line check in the first test looks the line up
// by this date.
const QDate kPieceDay(2024, 6, 3);

// Each test starts with warehouses W1 Central and W2 Annexe and two articles, A2 holding 5 units
// in W1 and A1 none.
class PendingStockTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        aloneAtLevel5();
        addDepot(QStringLiteral("W1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("W2"), QStringLiteral("Annexe"));
        addArticle({1, QStringLiteral("A1"), 0, 0, 5, 4, 12, QStringLiteral("W1")});
        addArticle({2, QStringLiteral("A2"), 5, 3, 3, 3, 8, QStringLiteral("W1")});
        setDepotStock(1, QStringLiteral("W1"), QStringLiteral("A2"), 5);
    }

    // A document line and its pending row; returns the pending row's id.
    int queue(const char *kind, const char *table, int line, int articleId, const QString &code, double qty,
              double pu, const QString &depot = QStringLiteral("W1"))
    {
        // The document line is inserted first, with only its number and article, so posting has a
        // line to write the movement number and Pamp back into.
        sql(QStringLiteral("INSERT INTO %1 (num_ligne, Code_article) VALUES (?, ?)")
                .arg(QLatin1String(table)),
            {line, code});
        const QString k = QString::fromLatin1(kind);
        // BR, CF and FF rows are queued as entries (type_mvt E), every other kind as an exit (S).
        const bool purchase =
            k == QLatin1String("BR") || k == QLatin1String("CF") || k == QLatin1String("FF");
        // The next encours_id is the current maximum plus one, 1 on an empty table; the piece
        // number is the kind followed by 0001, e.g. BR0001.
        const int id =
            value(QStringLiteral("SELECT COALESCE(MAX(encours_id), 0) + 1 FROM encours_stock")).toInt();
        sql(QStringLiteral(
                "INSERT INTO encours_stock (encours_id, article_id, type_piece, ligne_id, date_piece, "
                "quantite, num_piece, code_depot, type_mvt, pu) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, articleId, k, line, kPieceDay, qty, k + QStringLiteral("0001"), depot,
             purchase ? QStringLiteral("E") : QStringLiteral("S"), pu});
        return id;
    }
    // Reads the rows fresh from the database through a new PendingStock on each call.
    QList<PendingStockRow> rows() { return PendingStock(*module).load(); }
    // Returns the line's num_mvt and Pamp, or an empty list when the line does not exist.
    QVariantList lineOf(const char *table, int line)
    {
        const auto r = db().rows(
            QStringLiteral("SELECT num_mvt, Pamp FROM %1 WHERE num_ligne = ?").arg(QLatin1String(table)),
            {line});
        return r.empty() ? QVariantList{} : r.front();
    }
    double depotValue(const char *depot, const char *article)
    {
        return depotStock(QString::fromLatin1(depot), QString::fromLatin1(article)).toDouble();
    }
};

} // namespace

TEST_F(PendingStockTest, AnEntryAndAnExitPostTogetherWithTheirLinesWrittenBack)
{
    queue("BR", "Detail_Reception", 11, 1, QStringLiteral("A1"), 10, 5);
    queue("BL", "Detail_Livraison", 21, 1, QStringLiteral("A1"), 4, 7);
    const QList<PendingStockRow> listed = rows();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].codeArticle, QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(listed[0].theorique, 6); // 0 + 10 coming - 4 going

    // post returns how many rows went and the error text; an empty error means no row failed.
    const PendingPostResult r = PendingStock(*module).post(listed);
    EXPECT_EQ(r.processed, 2);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();

    // Movement numbers are six-digit counters from 000001, given in row order: the entry first,
    // then the exit.
    const auto mvt = db().rows(QStringLiteral(
        "SELECT Num_Mvt, Type_Mvt, Libelle, Operation, Quantite, Pu_Ht, valider FROM Mvt_Stk ORDER BY "
        "Num_Mvt"));
    ASSERT_EQ(mvt.size(), 2u);
    EXPECT_EQ(mvt[0][0].toString(), QStringLiteral("000001"));
    EXPECT_EQ(mvt[1][0].toString(), QStringLiteral("000002"));
    EXPECT_EQ(mvt[0][1].toString(), QStringLiteral("E"));
    EXPECT_EQ(mvt[1][1].toString(), QStringLiteral("S"));
    EXPECT_EQ(mvt[0][2].toString(), QStringLiteral("Livraison fournisseur n°  BR0001"));
    EXPECT_EQ(mvt[1][2].toString(), QStringLiteral("Livraison client n°  BL0001"));
    EXPECT_EQ(mvt[0][3].toString(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(mvt[0][5].toDouble(), 5);
    EXPECT_DOUBLE_EQ(mvt[1][5].toDouble(), 7);
    EXPECT_TRUE(mvt[1][6].toBool());
    // Nothing was in stock: the entry takes the article's landed cost (5);
    // the exit keeps the average.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 6);
    EXPECT_DOUBLE_EQ(depotValue("W1", "A1"), 6);
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("A1")), 5);
    // Every posted row leaves encours_stock.
    EXPECT_EQ(count("encours_stock"), 0);
    // Both document lines get their own movement number and the average of 5 written back.
    EXPECT_EQ(lineOf("Detail_Reception", 11), (QVariantList{QStringLiteral("000001"), 5.0}));
    EXPECT_EQ(lineOf("Detail_Livraison", 21), (QVariantList{QStringLiteral("000002"), 5.0}));
    // The next entry is valued at the last row's price.
    EXPECT_DOUBLE_EQ(articleValue("PU_REVIENT", QStringLiteral("A1")), 7);
    EXPECT_DOUBLE_EQ(articleValue("Pu_achat_HT", QStringLiteral("A1")), 7);
    // The lines are known as posted: their document can no longer change them.
    EXPECT_TRUE(module->IsLinePostedToStock(nullptr, 21, QStringLiteral("BL0001"), QStringLiteral("A1"),
                                            kPieceDay, false));
    // Nothing was recorded in boxes during the run.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PendingStockTest, EachKindWritesBackItsOwnLineAndOnlySupplierInvoicesKeepThePrices)
{
    struct Case {
        const char *kind;
        const char *table;
        bool validated;    // the line's VALIDER is set
        double movementPu; // the price of the movement
        double articlePu;  // PU_REVIENT and PU_ACHAT_HT afterwards
    };
    // A2: 5 in stock at 3, PU_REVIENT 3; every row is priced 9.
    const Case cases[] = {{"FF", "facture_ligne_achat", true, 3, 3}, {"FC", "facture_ligne", true, 9, 9},
                          {"BL", "Detail_Livraison", false, 9, 9},   {"BR", "Detail_Reception", false, 9, 9},
                          {"CC", "Detail_Commande", false, 9, 9},    {"CF", "Detail_Cde_Four", false, 9, 9}};
    // Line numbers start at 101, one per case, so each case writes back into its own line.
    int line = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The prices are reset to 3 before each case, so one case's posting cannot feed the next.
        sql(QStringLiteral("UPDATE Article SET PU_REVIENT = 3, Pu_achat_HT = 3 WHERE Num_Ligne = 2"));
        queue(c.kind, c.table, ++line, 2, QStringLiteral("A2"), 1, 9);
        const PendingPostResult r = PendingStock(*module).post(rows());
        ASSERT_EQ(r.processed, 1) << r.error.toStdString();
        // The newest movement is the one just posted, since numbers grow with each post.
        const QString numMvt = value(QStringLiteral("SELECT MAX(Num_Mvt) FROM Mvt_Stk")).toString();
        EXPECT_DOUBLE_EQ(
            value(QStringLiteral("SELECT Pu_Ht FROM Mvt_Stk WHERE Num_Mvt = ?"), {numMvt}).toDouble(),
            c.movementPu);
        EXPECT_EQ(lineOf(c.table, line).value(0).toString(), numMvt);
        // Only FF and FC are expected to set their line's valider.
        if (c.validated)
            EXPECT_TRUE(
                value(
                    QStringLiteral("SELECT valider FROM %1 WHERE num_ligne = ?").arg(QLatin1String(c.table)),
                    {line})
                    .toBool());
        EXPECT_DOUBLE_EQ(articleValue("PU_REVIENT", QStringLiteral("A2")), c.articlePu);
        EXPECT_DOUBLE_EQ(articleValue("Pu_achat_HT", QStringLiteral("A2")), c.articlePu);
    }
}

TEST_F(PendingStockTest, AShortExitStopsTheRunWithEarlierRowsPostedAndTheFailingOneUntouched)
{
    queue("BL", "Detail_Livraison", 21, 2, QStringLiteral("A2"), 2, 3); // 5 -> 3
    queue("BL", "Detail_Livraison", 22, 2, QStringLiteral("A2"), 4, 3); // 3 - 4 < 0: stops
    queue("BL", "Detail_Livraison", 23, 2, QStringLiteral("A2"), 1, 3); // not run
    // Rows run in listed order; the second exit would take 3 to -1, so the run stops after one
    // posted row.
    const PendingPostResult r = PendingStock(*module).post(rows());
    EXPECT_EQ(r.processed, 1);
    // The error text names the failing row and the shortage.
    EXPECT_TRUE(
        r.error.contains(QStringLiteral("Impossible de valider la sortie de stock de la ligne : 002")))
        << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("Quantité insuffisante")));
    EXPECT_EQ(count("Mvt_Stk"), 1);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 3);
    EXPECT_DOUBLE_EQ(depotValue("W1", "A2"), 3);
    // The failing row and the one after it stay queued, and neither line gets a movement number.
    EXPECT_EQ(count("encours_stock"), 2);
    EXPECT_TRUE(lineOf("Detail_Livraison", 22).value(0).toString().isEmpty());
    EXPECT_TRUE(lineOf("Detail_Livraison", 23).value(0).toString().isEmpty());
    // The run let its locks go: another workstation can post now.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("encours_stock")));
    other.unlockTable(QStringLiteral("encours_stock"));

    // With negative stock allowed the same rows go through.
    StockNegatif = true;
    EXPECT_EQ(PendingStock(*module).post(rows()).processed, 2);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), -2);
    EXPECT_DOUBLE_EQ(depotValue("W1", "A2"), -2);
}

TEST_F(PendingStockTest, AFailingWriteRollsItsWholeRowBackAndStopsTheRun)
{
    queue("BR", "Detail_Reception", 11, 2, QStringLiteral("A2"), 4, 3);
    queue("BL", "Detail_Livraison", 21, 2, QStringLiteral("A2"), 2, 3);
    queue("BR", "Detail_Reception", 12, 2, QStringLiteral("A2"), 1, 3);
    // Updates of Detail_Livraison fail with "page locked", so the second row fails while writing
    // back its line; the refusal is dropped right after post so the rerun can pass.
    tdv::test::refuseStatements(db(), "refuse_delivery", "BEFORE UPDATE ON Detail_Livraison", "page locked");
    const PendingPostResult r = PendingStock(*module).post(rows());
    tdv::test::dropRefusal(db(), "refuse_delivery");
    EXPECT_EQ(r.processed, 1);
    EXPECT_TRUE(r.error.contains(QStringLiteral("page locked"))) << r.error.toStdString();
    // The first row is posted; nothing of the second, the third not run.
    EXPECT_EQ(count("Mvt_Stk"), 1);
    // 5 + 4 = 9: the exit's movement and stock change went back with its failed line write, so a
    // row posts whole or not at all.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 9);
    EXPECT_DOUBLE_EQ(depotValue("W1", "A2"), 9);
    EXPECT_EQ(count("encours_stock"), 2);
    EXPECT_TRUE(lineOf("Detail_Livraison", 21).value(0).toString().isEmpty());
    // The failure is also written to the error log.
    EXPECT_TRUE(errorLog().contains(QStringLiteral("page locked")));
    // Reloaded, the rest posts once.
    EXPECT_EQ(PendingStock(*module).post(rows()).processed, 2);
    EXPECT_EQ(count("Mvt_Stk"), 3);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 8);
}

TEST_F(PendingStockTest, ARowGoneSinceTheListWasReadIsSkippedNotPostedTwice)
{
    queue("BR", "Detail_Reception", 11, 2, QStringLiteral("A2"), 4, 3);
    queue("BR", "Detail_Reception", 12, 2, QStringLiteral("A2"), 1, 3);
    const QList<PendingStockRow> listed = rows();
    // Another workstation posted the first row meanwhile.
    ASSERT_EQ(PendingStock(*module).post({listed[0]}).processed, 1);
    // The stale list still holds the first row; post counts it as skipped rather than failing and
    // posts only the second: 5 + 4 + 1 = 10.
    const PendingPostResult r = PendingStock(*module).post(listed);
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(count("Mvt_Stk"), 2);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 10);
}

TEST_F(PendingStockTest, ARowWithoutWarehouseStopsTheRunOutsideTheCommercialEdition)
{
    queue("BR", "Detail_Reception", 11, 2, QStringLiteral("A2"), 4, 3);
    // The middle row has an empty warehouse code; the run posts the first row, stops on this one
    // and leaves two rows queued.
    queue("BR", "Detail_Reception", 12, 2, QStringLiteral("A2"), 1, 3, QString());
    queue("BR", "Detail_Reception", 13, 2, QStringLiteral("A2"), 2, 3);
    const PendingPostResult r = PendingStock(*module).post(rows());
    EXPECT_EQ(r.processed, 1);
    EXPECT_TRUE(r.error.contains(QStringLiteral("codes dépôts/magasin")));
    EXPECT_EQ(count("encours_stock"), 2);
}

TEST_F(PendingStockTest, AnEntryIntoAWarehouseWithoutARowMakesTheRowFirst)
{
    sql(QStringLiteral("UPDATE Article SET Stock_Min = 2, Stock_Max = 50 WHERE Num_Ligne = 2"));
    // W2 has no det_dep row for A2 before this entry; posting creates it with the 4 units and the
    // article's Stock_Min and Stock_Max, 2 and 50.
    queue("BR", "Detail_Reception", 11, 2, QStringLiteral("A2"), 4, 3, QStringLiteral("W2"));
    ASSERT_EQ(PendingStock(*module).post(rows()).processed, 1);
    const auto row = db().rows(QStringLiteral("SELECT Stock_actuel, Stock_Min, Stock_Max FROM det_dep WHERE "
                                              "Code_depot = 'W2' AND Code_article = 'A2'"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (QVariantList{4.0, 2.0, 50.0}));
    // Article stock 5 + 4 = 9 equals the sum over warehouses, 5 in W1 plus 4 in W2.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 9);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT SUM(Stock_actuel) FROM det_dep WHERE Code_article = 'A2'")).toDouble(),
        9);
}

TEST_F(PendingStockTest, PostingAndRepricingNeedTheUserAloneAndFailClosed)
{
    queue("BR", "Detail_Reception", 11, 2, QStringLiteral("A2"), 4, 3);
    PendingStock pending(*module);
    // With paul connected besides admin the user is not alone, so mayPost, post and
    // recomputePrices are all refused.
    commonDb().exec(QStringLiteral("INSERT INTO users (UserName, Level, Connected) VALUES ('paul', 3, ?)"),
                    {true});
    commonDb().exec(QStringLiteral("UPDATE users SET Connected = ? WHERE UserName = 'admin'"), {true});
    EXPECT_EQ(pending.mayPost(), PendingRefusal::NotAlone);
    EXPECT_FALSE(pending.post(rows()).error.isEmpty());
    EXPECT_EQ(pending.recomputePrices(rows()), PendingRefusal::NotAlone);
    commonDb().exec(QStringLiteral("DELETE FROM users WHERE UserName = 'paul'"));
    // With the users table renamed the check cannot read who is connected and still answers
    // NotAlone: nothing posts.
    commonDb().exec(QStringLiteral("ALTER TABLE users RENAME TO users_away"));
    EXPECT_EQ(pending.mayPost(), PendingRefusal::NotAlone);
    EXPECT_EQ(pending.post(rows()).processed, 0);
    commonDb().exec(QStringLiteral("ALTER TABLE users_away RENAME TO users"));
    // None of the refused attempts wrote a movement or removed the queued row.
    EXPECT_EQ(count("Mvt_Stk"), 0);
    EXPECT_EQ(count("encours_stock"), 1);
    // Below level 4 nothing is asked at all.
    UserLevel = 3;
    // At level 3 mayPost and deleteRows throw SilentAbort instead of returning a refusal, and the
    // row stays queued.
    EXPECT_THROW(pending.mayPost(), tdv::SilentAbort);
    EXPECT_THROW(pending.deleteRows({1}), tdv::SilentAbort);
    EXPECT_EQ(count("encours_stock"), 1);
}

TEST_F(PendingStockTest, MovingDeletingAndRepricingRows)
{
    const int exitRow = queue("BL", "Detail_Livraison", 21, 2, QStringLiteral("A2"), 2, 1);
    const int entryRow = queue("BR", "Detail_Reception", 11, 2, QStringLiteral("A2"), 4, 1);
    // The reception line's PU becomes 6, so repricing can be seen taking a purchase row's price
    // from its line.
    sql(QStringLiteral("UPDATE Detail_Reception SET PU = 6 WHERE num_ligne = 11"));
    PendingStock pending(*module);
    QList<PendingStockRow> listed = rows();
    ASSERT_EQ(listed.size(), 2);
    // listed[0] is the exit, already in W1; the bool asks to create the warehouse row, and the
    // exit is refused for W2 even with it.
    EXPECT_EQ(pending.moveRow(listed[0], QStringLiteral("W1"), false), PendingRefusal::AlreadyThere);
    // An exit needs the article in the warehouse already.
    EXPECT_EQ(pending.moveRow(listed[0], QStringLiteral("W2"), true), PendingRefusal::MustCreateRow);
    // The entry without creation is refused because A2 has no row in W2.
    EXPECT_EQ(pending.moveRow(listed[1], QStringLiteral("W2"), false), PendingRefusal::NoRowThere);
    EXPECT_FALSE(pending.articleInWarehouse(QStringLiteral("A2"), QStringLiteral("W2")));
    // With creation allowed the entry's move makes A2's row in W2 at stock 0 and sets the row's
    // nom_depot to Annexe.
    EXPECT_EQ(pending.moveRow(listed[1], QStringLiteral("W2"), true), PendingRefusal::None);
    EXPECT_TRUE(pending.articleInWarehouse(QStringLiteral("A2"), QStringLiteral("W2")));
    EXPECT_DOUBLE_EQ(depotValue("W2", "A2"), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT nom_depot FROM encours_stock WHERE encours_id = ?"), {entryRow})
                  .toString(),
              QStringLiteral("Annexe"));

    // Sales rows take the article's price the settings name, purchase rows their line's.
    ASSERT_EQ(pending.recomputePrices(rows()), PendingRefusal::None);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT pu FROM encours_stock WHERE encours_id = ?"), {exitRow}).toDouble(), 3);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT pu FROM encours_stock WHERE encours_id = ?"), {entryRow}).toDouble(), 6);

    // deleteRows returns how many rows it removed, ignoring the unknown id 999, and writes no
    // movement.
    EXPECT_EQ(pending.deleteRows({exitRow, entryRow, 999}), 2);
    EXPECT_EQ(count("encours_stock"), 0);
    EXPECT_EQ(count("Mvt_Stk"), 0);
    // Moving a row that was deleted returns RowGone.
    EXPECT_EQ(pending.moveRow(listed[1], QStringLiteral("W2"), true), PendingRefusal::RowGone);
}
