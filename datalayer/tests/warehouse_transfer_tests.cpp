// Stock moved between warehouses: the restock of a main warehouse, the
// article card's transfer and the all-articles transfer, each one unit; and a
// long random mix of postings and transfers that must leave every article's
// stock equal to its warehouse rows and to the replay of its movements.
#include "datalayer/stock/PendingStock.h"
#include "datalayer/stock/StockPostings.h"
#include "datalayer/stock/WarehouseTransfer.h"
#include "stock_fixture.h"

#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using tdv::data::TransferRefusal;
using tdv::data::TransferRequest;
using tdv::data::WarehouseTransfer;

namespace {

// Drives WarehouseTransfer's restock, card transfer and all-articles transfer, along with stock
// postings and pending-stock posting, against a stock database with warehouses W1, W2 and W3 and
// articles A1 and A2 whose main warehouse is W1. A1 starts at 7 units, 2 in W1 and 5 in W2, with a
// PAMP of 4, and the tests' worked numbers start from there. Each test runs one operation, then
// reads the det_dep rows, the article card and the Mvt_Stk movements, checking both what a success
// writes and that each refusal or failure writes nothing. aloneAtLevel5 leaves the fixture's user
// alone; one test adds a connected user and lowers UserLevel to see transfers refuse.
class TransferTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        aloneAtLevel5();
        addDepot(QStringLiteral("W1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("W2"), QStringLiteral("Annexe"));
        addDepot(QStringLiteral("W3"), QStringLiteral("Quai"));
        addArticle({1, QStringLiteral("A1"), 7, 4, 5, 6, 12, QStringLiteral("W1")});
        addArticle({2, QStringLiteral("A2"), 0, 0, 2, 2, 5, QStringLiteral("W1")});
        setDepotStock(1, QStringLiteral("W1"), QStringLiteral("A1"), 2);
        setDepotStock(2, QStringLiteral("W2"), QStringLiteral("A1"), 5);
    }
    // A missing row reads as 0, since an invalid value converts to 0.0.
    double stockIn(const char *depot, const char *article = "A1")
    {
        return depotStock(QString::fromLatin1(depot), QString::fromLatin1(article)).toDouble();
    }
    // Tells an absent row from one holding 0, which stockIn cannot.
    bool hasRow(const char *depot, const char *article = "A1")
    {
        return depotStock(QString::fromLatin1(depot), QString::fromLatin1(article)).isValid();
    }
    // The tests index the columns by position: 1 type, 2 operation, 3 warehouse, 5 label, 6 and 7
    // quantity before and after, 8 and 9 PAMP before and after. Reordering the select list breaks
    // them.
    std::vector<QVariantList> movements()
    {
        return db().rows(QStringLiteral(
            "SELECT Num_Mvt, Type_Mvt, Operation, Code_Depot, Quantite, Libelle, Quantite_Avant_Mvt, "
            "Quantite_Stock, Pamp_Avant_Mvt, Pamp_Apres_Mvt, Pu_Ht FROM Mvt_Stk ORDER BY Num_Mvt"));
    }
    // A transfer of A1, from W1 to W2 by default; the label, with its two spaces, is the one the
    // card test compares movements against.
    TransferRequest request(double quantity, const char *from = "W1", const char *to = "W2")
    {
        return {QStringLiteral("A1"), QString::fromLatin1(from), QString::fromLatin1(to), quantity,
                QStringLiteral("Transfert entre  dépôts")};
    }
};

} // namespace

TEST_F(TransferTest, ARestockMovesTheMissingQuantityIntoTheMainWarehouse)
{
    WarehouseTransfer transfer(*module);
    // Restocking 3 from W2 fills the main warehouse W1: W1 goes from 2 to 5 and W2 from 5 to 2, so
    // the article's total of 7 and its PAMP of 4 stay as they were.
    ASSERT_EQ(transfer.restock(QStringLiteral("A1"), QStringLiteral("W2"), 3), TransferRefusal::None);
    EXPECT_DOUBLE_EQ(stockIn("W1"), 5);
    EXPECT_DOUBLE_EQ(stockIn("W2"), 2);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 7);
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("A1")), 4);
    const auto m = movements();
    ASSERT_EQ(m.size(), 2u);
    const QString label = WarehouseTransfer::restockLabel();
    // Entry first, at the main warehouse; the same label, quantity, price and cost.
    EXPECT_EQ(m[0], (QVariantList{QStringLiteral("000001"), QStringLiteral("E"), QStringLiteral("A"),
                                  QStringLiteral("W1"), 3.0, label, 2.0, 5.0, 4.0, 4.0, 6.0}));
    // The exit at W2 follows as number 000002, its stock going from 5 to 2; the PAMP stays 4 on
    // both legs.
    EXPECT_EQ(m[1], (QVariantList{QStringLiteral("000002"), QStringLiteral("S"), QStringLiteral("M"),
                                  QStringLiteral("W2"), 3.0, label, 5.0, 2.0, 4.0, 4.0, 6.0}));
    // One journal row whose type starts with Réappro. for the whole restock, although it writes
    // two movements.
    EXPECT_TRUE(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE Transaction_type LIKE 'Réappro.%'"))
            .toInt() == 1);

    // The main warehouse itself, more than the source holds, nothing at all: refused, nothing written.
    EXPECT_EQ(transfer.restock(QStringLiteral("A1"), QStringLiteral("W1"), 1),
              TransferRefusal::MainWarehouse);
    // W2 now holds 2, less than 3; W3 has no A1 row at all and is also refused as short rather
    // than as missing.
    EXPECT_EQ(transfer.restock(QStringLiteral("A1"), QStringLiteral("W2"), 3), TransferRefusal::SourceShort);
    EXPECT_EQ(transfer.restock(QStringLiteral("A1"), QStringLiteral("W3"), 1), TransferRefusal::SourceShort);
    EXPECT_EQ(transfer.restock(QStringLiteral("A1"), QString(), 1), TransferRefusal::NoSource);
    EXPECT_EQ(transfer.restock(QStringLiteral("A1"), QStringLiteral("W2"), 0), TransferRefusal::BadQuantity);
    // Still only the two movements of the successful restock, with W2 at 2: no refused call wrote
    // anything.
    EXPECT_EQ(movements().size(), 2u);
    EXPECT_DOUBLE_EQ(stockIn("W2"), 2);
}

TEST_F(TransferTest, ARestockIntoAMainWarehouseWithoutARowMakesTheRow)
{
    // Makes W3, where A1 has no row, the main warehouse, with its own minimum and maximum.
    sql(QStringLiteral(
        "UPDATE Article SET Code_depot = 'W3', Stock_Min = 1, Stock_Max = 30 WHERE Num_Ligne = 1"));
    ASSERT_EQ(WarehouseTransfer(*module).restock(QStringLiteral("A1"), QStringLiteral("W2"), 5),
              TransferRefusal::None);
    const auto row = db().rows(QStringLiteral("SELECT Stock_actuel, Stock_Min, Stock_Max FROM det_dep WHERE "
                                              "Code_depot = 'W3' AND Code_article = 'A1'"));
    ASSERT_EQ(row.size(), 1u);
    // The new row takes the 5 moved units and the article's limits of 1 and 30.
    EXPECT_EQ(row[0], (QVariantList{5.0, 1.0, 30.0}));
    EXPECT_DOUBLE_EQ(stockIn("W2"), 0);
    // Only the location of the stock changes; the card's total stays 7.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 7);
}

TEST_F(TransferTest, TheArticleCardTransferMovesPartOrAllOfARow)
{
    WarehouseTransfer transfer(*module);
    // 1 unit from W2 into W1: W1 goes from 2 to 3, W2 from 5 to 4.
    ASSERT_EQ(transfer.transfer(request(1, "W2", "W1")), TransferRefusal::None);
    EXPECT_DOUBLE_EQ(stockIn("W1"), 3);
    EXPECT_DOUBLE_EQ(stockIn("W2"), 4);
    // The whole of W1 goes: its row goes with it.
    ASSERT_EQ(transfer.transfer(request(3)), TransferRefusal::None);
    EXPECT_FALSE(hasRow("W1"));
    EXPECT_DOUBLE_EQ(stockIn("W2"), 7);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 7);
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("A1")), 4);
    const auto m = movements();
    // Two legs per transfer, so four movements, each with operation M, the request's label and the
    // PAMP left at 4.
    ASSERT_EQ(m.size(), 4u);
    for (const QVariantList &mv : m) {
        EXPECT_EQ(mv[2].toString(), QStringLiteral("M"));
        EXPECT_EQ(mv[5].toString(), QStringLiteral("Transfert entre  dépôts"));
        EXPECT_DOUBLE_EQ(mv[8].toDouble(), 4);
        EXPECT_DOUBLE_EQ(mv[9].toDouble(), 4);
    }
    // Within the second transfer the entry at W2 is written before the exit at W1, in the same
    // order as the restock.
    EXPECT_EQ(m[2][1].toString(), QStringLiteral("E"));
    EXPECT_EQ(m[2][3].toString(), QStringLiteral("W2"));
    EXPECT_EQ(m[3][1].toString(), QStringLiteral("S"));
    EXPECT_EQ(m[3][3].toString(), QStringLiteral("W1"));
}

TEST_F(TransferTest, TheArticleCardTransferRefusesWithNothingWritten)
{
    WarehouseTransfer transfer(*module);
    struct Case {
        TransferRequest request;
        TransferRefusal expected;
    };
    TransferRequest noLabel = request(1);
    // A label of blanks only is refused like a missing label.
    noLabel.label = QStringLiteral("  ");
    // Each case breaks one rule. 2.5 exceeds W1's 2; W3 has no A1 row, so as a source it is short,
    // and as a destination without createDestination it is refused with NoDestinationRow.
    const Case cases[] = {
        {noLabel, TransferRefusal::NoLabel},
        {request(1, "", "W2"), TransferRefusal::NoSource},
        {request(1, "W1", ""), TransferRefusal::NoDestination},
        {request(1, "W2", "W2"), TransferRefusal::SameWarehouse},
        {request(0), TransferRefusal::BadQuantity},
        {request(-2), TransferRefusal::BadQuantity},
        {request(2.5), TransferRefusal::SourceShort},
        {request(1, "W3", "W1"), TransferRefusal::SourceShort},
        {request(1, "W2", "W3"), TransferRefusal::NoDestinationRow},
        {{QStringLiteral("ZZ"), QStringLiteral("W1"), QStringLiteral("W2"), 1, QStringLiteral("x")},
         TransferRefusal::UnknownArticle},
    };
    for (const Case &c : cases) {
        // Each case is traced by its refusal's numeric value.
        SCOPED_TRACE(int(c.expected));
        EXPECT_EQ(transfer.transfer(c.request), c.expected);
    }
    EXPECT_TRUE(movements().empty());
    // No refused call made the W3 row either.
    EXPECT_FALSE(hasRow("W3"));

    // Agreed, the destination row is made with the article's limits.
    TransferRequest agreed = request(2, "W2", "W3");
    agreed.createDestination = true;
    ASSERT_EQ(transfer.transfer(agreed), TransferRefusal::None);
    EXPECT_DOUBLE_EQ(stockIn("W3"), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Stock_Max FROM det_dep WHERE Code_depot = 'W3'")).toDouble(),
              50);
}

TEST_F(TransferTest, TransfersNeedTheUserAloneAndFailClosed)
{
    WarehouseTransfer transfer(*module);
    // Every existing user is connected, and paul is added, also connected, so the fixture's user
    // is no longer alone.
    commonDb().exec(QStringLiteral("UPDATE users SET Connected = ?"), {true});
    commonDb().exec(QStringLiteral("INSERT INTO users (UserName, Level, Connected) VALUES ('paul', 3, ?)"),
                    {true});
    EXPECT_EQ(transfer.transfer(request(1)), TransferRefusal::NotAlone);
    EXPECT_EQ(
        transfer.transferAll(QStringLiteral("W2"), QStringLiteral("W1"), QStringLiteral("Tout")).refusal,
        TransferRefusal::NotAlone);
    commonDb().exec(QStringLiteral("DELETE FROM users WHERE UserName = 'paul'"));
    // With the users table renamed away the count cannot be read, and the transfer still refuses.
    commonDb().exec(QStringLiteral("ALTER TABLE users RENAME TO users_away"));
    EXPECT_EQ(transfer.transfer(request(1)), TransferRefusal::NotAlone);
    commonDb().exec(QStringLiteral("ALTER TABLE users_away RENAME TO users"));
    EXPECT_TRUE(movements().empty());
    // Alone again but at level 3: the transfer throws tdv::SilentAbort instead of returning a
    // refusal, and writes nothing.
    UserLevel = 3;
    EXPECT_THROW(transfer.transfer(request(1)), tdv::SilentAbort);
    EXPECT_TRUE(movements().empty());
}

TEST_F(TransferTest, AFailureInsideATransferUndoesBothLegs)
{
    // A trigger makes every delete from det_dep fail with the message disk trouble; moving both
    // units out of W1 has to delete W1's row, so the failure comes inside the transfer.
    tdv::test::refuseStatements(db(), "refuse_delete", "BEFORE DELETE ON det_dep", "disk trouble");
    EXPECT_THROW(WarehouseTransfer(*module).transfer(request(2)), tdv::SilentAbort);
    // Dropped before the checks, so later statements and the other connection meet no refusal.
    tdv::test::dropRefusal(db(), "refuse_delete");
    // No movement, and the rows still at 2 and 5: neither leg survived.
    EXPECT_TRUE(movements().empty());
    EXPECT_DOUBLE_EQ(stockIn("W1"), 2);
    EXPECT_DOUBLE_EQ(stockIn("W2"), 5);
    // The database's message reaches the error log.
    EXPECT_TRUE(errorLog().contains(QStringLiteral("disk trouble")));
    // Another workstation may work on the tables afterwards.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    // A lock on det_dep can be taken, so the failed transfer left none held.
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("det_dep")));
    other.unlockTable(QStringLiteral("det_dep"));
}

TEST_F(TransferTest, TheAllArticlesTransferMovesEveryRowAndRefusesStockBelowZero)
{
    // A2 gets an empty row in W2, which is then set to -1.
    setDepotStock(3, QStringLiteral("W2"), QStringLiteral("A2"), 0);
    WarehouseTransfer transfer(*module);
    sql(QStringLiteral("UPDATE det_dep SET Stock_actuel = -1 WHERE num_ligne = 3"));
    const tdv::data::TransferAllResult refused =
        transfer.transferAll(QStringLiteral("W2"), QStringLiteral("W1"), QStringLiteral("Tout vers Central"));
    // One negative row refuses the whole transfer and names its article; nothing moves and A2
    // stays at -1.
    EXPECT_EQ(refused.refusal, TransferRefusal::NegativeRows);
    EXPECT_EQ(refused.negative, QStringList{QStringLiteral("A2")});
    EXPECT_TRUE(movements().empty());
    EXPECT_DOUBLE_EQ(stockIn("W2", "A2"), -1);

    sql(QStringLiteral("UPDATE det_dep SET Stock_actuel = 0 WHERE num_ligne = 3"));
    const tdv::data::TransferAllResult done =
        transfer.transferAll(QStringLiteral("W2"), QStringLiteral("W1"), QStringLiteral("Tout vers Central"));
    ASSERT_EQ(done.refusal, TransferRefusal::None);
    // Only A1's 5 units count as moved; A2's empty row goes without a movement, hence only two
    // movements.
    EXPECT_EQ(done.moved, 1);
    EXPECT_DOUBLE_EQ(stockIn("W1"), 7);
    // Both W2 rows are gone once emptied.
    EXPECT_FALSE(hasRow("W2"));
    EXPECT_FALSE(hasRow("W2", "A2"));
    // The empty row's article still belongs to the destination.
    EXPECT_TRUE(hasRow("W1", "A2"));
    const auto m = movements();
    ASSERT_EQ(m.size(), 2u);
    // Into a warehouse that held the article: its quantity before is the previous stock.
    EXPECT_EQ(m[0][6].toDouble(), 2);
    EXPECT_EQ(m[0][7].toDouble(), 7);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 7);
}

// A fixed-seed random mix of postings (manual, from pending rows),
// transfers, restocks and whole-warehouse transfers over three articles in
// three warehouses: afterwards each article's stock is the sum of its
// warehouse rows, and each row and each article equal the replay of their
// movements.
TEST_F(TransferTest, AnySequenceKeepsStockEqualToTheRowsAndToTheReplay)
{
    // Starts with no rows and no articles, so only this test's operations make the stock.
    sql(QStringLiteral("DELETE FROM det_dep"));
    sql(QStringLiteral("DELETE FROM Article"));
    const QStringList articles{QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")};
    const QStringList depots{QStringLiteral("W1"), QStringLiteral("W2"), QStringLiteral("W3")};
    // R1, R2 and R3 start empty, with W1, W2 and W3 as their main warehouse in turn.
    for (int i = 0; i < 3; ++i)
        addArticle({i + 1, articles[i], 0, 0, 4.0 + i, 4.0 + i, 10, depots[i]});
    // A fixed seed makes the run repeatable; adding or reordering any rng() call changes the whole
    // sequence of operations.
    std::mt19937 rng(20261215u);
    // Picks one of the three entries by rng() % 3.
    const auto pick = [&](const QStringList &from) { return from[int(rng() % 3)]; };
    // Quarters from 0.25 up to most: quantity(4) is (1 + r % 16) / 4. Quarters are exact in
    // binary, so the sums compared with EXPECT_DOUBLE_EQ below carry no rounding.
    const auto quantity = [&](int most) { return double(1 + rng() % unsigned(most * 4)) / 4; };
    WarehouseTransfer transfer(*module);
    tdv::data::PendingStock pending(*module);
    int refusals = 0;
    int nextLine = 1;
    for (int op = 0; op < 1000; ++op) {
        const QString article = pick(articles);
        const QString depot = pick(depots);
        try {
            // Out of six draws: manual postings two, pending rows one, transfer one, restock one,
            // and the last an all-articles transfer only one time in 20.
            switch (rng() % 6) {
            case 0:
            case 1: { // a manual entry or exit; an exit the warehouse cannot cover is refused
                TDataModule1::StockPosting p;
                p.CodeArticle = article;
                p.CodeDepot = depot;
                // An entry two times in three and an exit otherwise, at a price in quarters from
                // 0.25 to 10.
                p.TypeMvt = rng() % 3 ? QStringLiteral("E") : QStringLiteral("S");
                p.Quantite = quantity(8);
                p.Pu = double(1 + rng() % 40) / 4;
                p.Operation = QStringLiteral("M");
                tdv::data::postStockGroup(*module, {{p, QString(), true}});
                break;
            }
            case 2: { // pending rows of documents, posted as the screen does
                // One to three pending rows, each with a new id from nextLine, which keeps rising
                // even though the table is emptied after each round.
                for (int n = 1 + int(rng() % 3); n > 0; --n) {
                    const bool entry = rng() % 2;
                    sql(QStringLiteral(
                            "INSERT INTO encours_stock (encours_id, article_id, type_piece, ligne_id, "
                            "quantite, num_piece, code_depot, type_mvt, pu) VALUES (?, ?, ?, ?, ?, ?, "
                            "?, ?, ?)"),
                        {nextLine, articles.indexOf(pick(articles)) + 1,
                         entry ? QStringLiteral("BR") : QStringLiteral("BL"), nextLine, quantity(6),
                         QStringLiteral("P%1").arg(nextLine), pick(depots),
                         entry ? QStringLiteral("E") : QStringLiteral("S"), 5.0});
                    ++nextLine;
                }
                // A post that reports an error counts as a refusal.
                const tdv::data::PendingPostResult r = pending.post(pending.load());
                refusals += r.error.isEmpty() ? 0 : 1;
                // Empties the pending rows so the next round posts only its own.
                sql(QStringLiteral("DELETE FROM encours_stock"));
                break;
            }
            case 3: {
                // The destination may equal the source, which is refused; createDestination has a
                // missing destination row made instead of refused.
                TransferRequest r{article, depot, pick(depots), quantity(4), QStringLiteral("T")};
                r.createDestination = true;
                refusals += transfer.transfer(r) == TransferRefusal::None ? 0 : 1;
                break;
            }
            case 4:
                // A restock into the article's own main warehouse, or from a warehouse short of
                // the quantity, is refused.
                refusals += transfer.restock(article, depot, quantity(4)) == TransferRefusal::None ? 0 : 1;
                break;
            default:
                if (rng() % 20 == 0)
                    refusals += transfer.transferAll(depot, pick(depots), QStringLiteral("Tout")).refusal ==
                                        TransferRefusal::None
                                    ? 0
                                    : 1;
                break;
            }
        } catch (const tdv::SilentAbort &) {
            ++refusals; // a refused exit: its box was shown, nothing written
        }
    }
    // Both refusals and writes were exercised.
    EXPECT_GT(refusals, 0);
    EXPECT_GT(count("Mvt_Stk"), 500);
    // Movement numbers are unique and follow one another.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT Num_Mvt) FROM Mvt_Stk")).toInt(), count("Mvt_Stk"));
    // Every number distinct and the largest equal to the count means the numbers run exactly from
    // 1 to N; Num_Mvt is read as text and converted.
    EXPECT_EQ(value(QStringLiteral("SELECT MAX(Num_Mvt) FROM Mvt_Stk")).toString().toInt(), count("Mvt_Stk"));

    // Replays the movements, an entry adding its quantity and an exit subtracting it, per article
    // and warehouse and per article.
    std::map<std::pair<QString, QString>, double> replay;
    std::map<QString, double> articleReplay;
    for (const QVariantList &m :
         db().rows(QStringLiteral("SELECT Code_Article, Code_Depot, Type_Mvt, Quantite FROM Mvt_Stk"))) {
        const double q = m[2].toString() == QLatin1String("E") ? m[3].toDouble() : -m[3].toDouble();
        replay[{m[0].toString(), m[1].toString()}] += q;
        articleReplay[m[0].toString()] += q;
    }
    for (const QString &a : articles) {
        SCOPED_TRACE(a.toStdString());
        const double stock = articleValue("Stock_actuel", a);
        EXPECT_DOUBLE_EQ(stock, articleReplay[a]);
        // The article's stock also equals the sum of its rows; COALESCE gives 0 for an article
        // with no row.
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT COALESCE(SUM(Stock_actuel), 0) FROM det_dep WHERE "
                                              "Code_article = ?"),
                               {a})
                             .toDouble(),
                         stock);
        for (const QString &d : depots) {
            SCOPED_TRACE(d.toStdString());
            // A pair with no movement reads 0 from the map, as a missing row reads 0 from
            // depotStock.
            EXPECT_DOUBLE_EQ(depotStock(d, a).toDouble(), (replay[{a, d}]));
            // No row ended below zero.
            EXPECT_GE(depotStock(d, a).toDouble(), 0);
        }
    }
}
