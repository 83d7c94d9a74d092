// Stock regulation after a physical count: each flagged row takes its count,
// one validated movement of |count - stock| per row, the difference stored,
// article totals equal to their warehouse rows, under the locks and alone.
#include "datalayer/stock/RegulationReport.h"
#include "datalayer/stock/StockRegulation.h"
#include "stock_fixture.h"

#include "platform/db/Database.h"

#include <gtest/gtest.h>

using tdv::data::CountEffect;
using tdv::data::StockRegulation;

namespace {

class RegulationTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // Each regulation test runs as a level-5 user with nobody else connected, over warehouses
        // D1 and D2.
        aloneAtLevel5();
        addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
    }
    std::vector<QVariantList> movements()
    {
        // Columns: 0 type, 1 quantity, 2 stock before, 3 stock after, 4 warehouse, 5 validated, 6
        // operation, 7 PAMP before, 8 PAMP after, 9 article. Rows are ordered by number, so row i
        // pairs with the i-th count set.
        return db().rows(
            QStringLiteral("SELECT Type_Mvt, Quantite, Quantite_Avant_Mvt, Quantite_Stock, Code_Depot, "
                           "valider, Operation, Pamp_Avant_Mvt, Pamp_Apres_Mvt, Code_Article FROM "
                           "Mvt_Stk ORDER BY Num_Mvt"));
    }
};

TEST(RegulationCount, TypingACountFlagsTheRowAsTheTableSays)
{
    struct Case {
        double typed, stock;
        CountEffect effect;
    } cases[] = {{12, 10, CountEffect::Flag},    {10, 10, CountEffect::Unchanged},
                 {0, 10, CountEffect::Unflag},   {-1, 10, CountEffect::Flag},
                 {-2, 10, CountEffect::Refused}, {-0.5, 10, CountEffect::Refused},
                 {-1, -1, CountEffect::Flag},    {3, -4, CountEffect::Flag}};
    for (const Case &c : cases)
        EXPECT_EQ(tdv::data::countEffect(c.typed, c.stock), c.effect) << c.typed << " on " << c.stock;
    EXPECT_DOUBLE_EQ(tdv::data::countDifference(5, -4), 9);
    EXPECT_DOUBLE_EQ(tdv::data::countDifference(-1, 10), -10);
    EXPECT_DOUBLE_EQ(tdv::data::countDifference(0, 10), 0);
}

// Count N on stock B: the stock becomes N, one movement of |N - B| (entry
// when N >= B), difference N - B, before B and after N.
TEST_F(RegulationTest, EachCountMovesTheDifferenceBetweenCountAndStock)
{
    struct Case {
        double stock, typed;
        const char *type;
        // -1 is regulated as a count of zero: stock 10 counted -1 goes out by 10 to 0, stock -1
        // counted -1 comes in by 1 to 0, and stock -4 counted 5 comes in by 9.
        double quantity, after;
    } cases[] = {
        {10, 12, "E", 2, 12}, {10, 7, "S", 3, 7}, {10, -1, "S", 10, 0},
        {-1, -1, "E", 1, 0},  {-4, 5, "E", 9, 5},
    };
    // Both editions run the same cases from emptied tables; the Ecart check reads det_dep in
    // expert and Article in commercial.
    for (const char *edition : {"expert", "commercial"}) {
        Edition = QString::fromLatin1(edition);
        int id = 1;
        sql(QStringLiteral("DELETE FROM Article"));
        sql(QStringLiteral("DELETE FROM det_dep"));
        sql(QStringLiteral("DELETE FROM Mvt_Stk"));
        for (const Case &c : cases) {
            const QString code = QStringLiteral("R%1").arg(id);
            // PAMP 4 with purchase price 3: both PAMP columns of every movement stay 4, so the
            // regulation leaves the cost unchanged.
            addArticle({id, code, c.stock, 4, 4, 3, 9});
            setDepotStock(id, QStringLiteral("D1"), code, c.stock);
            ++id;
        }
        StockRegulation regulation(*module);
        id = 1;
        for (const Case &c : cases)
            ASSERT_TRUE(
                regulation.setCount(QStringLiteral("D1"), QStringLiteral("R%1").arg(id++), c.typed).ok());
        const tdv::data::RegulationResult result = regulation.regulate();
        ASSERT_TRUE(result.refusal.ok()) << qPrintable(result.refusal.text());
        EXPECT_EQ(result.regulated, 5);
        const auto moves = movements();
        ASSERT_EQ(moves.size(), 5u);
        for (size_t i = 0; i < moves.size(); ++i) {
            const Case &c = cases[i];
            SCOPED_TRACE(std::string(edition) + " " + std::to_string(c.typed) + " on " +
                         std::to_string(c.stock));
            const QString code = QStringLiteral("R%1").arg(i + 1);
            EXPECT_EQ(moves[i].at(9).toString(), code);
            EXPECT_EQ(moves[i].at(0).toString(), QLatin1String(c.type));
            EXPECT_DOUBLE_EQ(moves[i].at(1).toDouble(), c.quantity);
            EXPECT_DOUBLE_EQ(moves[i].at(2).toDouble(), c.stock);
            EXPECT_DOUBLE_EQ(moves[i].at(3).toDouble(), c.after);
            EXPECT_TRUE(moves[i].at(5).toBool());
            EXPECT_EQ(moves[i].at(6).toString(), QStringLiteral("M"));
            EXPECT_DOUBLE_EQ(moves[i].at(7).toDouble(), 4);
            EXPECT_DOUBLE_EQ(moves[i].at(8).toDouble(), 4);
            EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", code), c.after);
            EXPECT_DOUBLE_EQ(articleValue("PAMP", code), 4);
            // The edition decides which table holds the stored difference.
            const QString table =
                Edition == QLatin1String("expert") ? QStringLiteral("det_dep") : QStringLiteral("Article");
            EXPECT_DOUBLE_EQ(
                value(QStringLiteral("SELECT Ecart FROM %1 WHERE Code_article = ?").arg(table), {code})
                    .toDouble(),
                c.after - c.stock);
        }
        // Run again: every row is at its count, nothing moves.
        EXPECT_EQ(regulation.regulate().regulated, 0);
        EXPECT_EQ(movements().size(), 5u);
    }
}

TEST_F(RegulationTest, ArticleTotalsAreTheSumOfTheirWarehouseRows)
{
    // A1's article total, 14, equals its D1 and D2 rows, 10 + 4.
    addArticle({1, QStringLiteral("A1"), 14, 2, 2, 2, 5});
    addArticle({2, QStringLiteral("A2"), 3, 2, 2, 2, 5});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A1"), 4);
    setDepotStock(3, QStringLiteral("D1"), QStringLiteral("A2"), 3);
    StockRegulation regulation(*module);
    ASSERT_TRUE(regulation.setCount(QStringLiteral("D1"), QStringLiteral("A1"), 12).ok());
    // A count equal to the stock flags nothing and writes nothing.
    ASSERT_TRUE(regulation.setCount(QStringLiteral("D1"), QStringLiteral("A2"), 3).ok());
    // -3 is refused with strmsgInfo1 and leaves D2 unflagged, so only D1/A1 is flagged.
    EXPECT_TRUE(regulation.setCount(QStringLiteral("D2"), QStringLiteral("A1"), -3).is("strmsgInfo1"));
    EXPECT_EQ(regulation.rows(true).size(), 1u);

    // The report previews the flagged row, its stock before the regulation.
    auto printed = regulation.reportRows();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_DOUBLE_EQ(printed.front().before, 10);

    // The wait window hears each row written.
    QList<QPair<int, int>> heard;
    // The callback receives (done, total) for each written row; one flagged row gives just (1, 1).
    ASSERT_EQ(regulation.regulate([&](int done, int total) { heard.append({done, total}); }).regulated, 1);
    EXPECT_EQ(heard, (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 12);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).toDouble(), 4);
    // A1's total follows its warehouse rows: 12 + 4 = 16.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 16);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 3);
    // After the regulation the report's "before" is the movement's.
    printed = regulation.reportRows();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_DOUBLE_EQ(printed.front().stock, 12);
    EXPECT_DOUBLE_EQ(printed.front().before, 10);
    // The printed report: the flagged row alone, its stock before and its count.
    const tdv::report::PreparedReport pages = tdv::data::regulationReport(*module);
    ASSERT_GE(pages.pageCount(), 1);
    const QString page = pages.pageText(0);
    EXPECT_TRUE(page.contains(QStringLiteral("Régulation de stocks")));
    EXPECT_TRUE(page.contains(QStringLiteral("A1")));
    EXPECT_FALSE(page.contains(QStringLiteral("A2")));
    // Amounts may print with a comma or a point, so either one passes.
    EXPECT_TRUE(page.contains(QStringLiteral("10,00")) || page.contains(QStringLiteral("10.00")))
        << qPrintable(page);
    EXPECT_TRUE(page.contains(QStringLiteral("12,00")) || page.contains(QStringLiteral("12.00")))
        << qPrintable(page);

    // Raz stock clears counts and flags; with nothing flagged the report has every row.
    ASSERT_TRUE(regulation.resetCounts().ok());
    EXPECT_TRUE(regulation.rows(true).empty());
    // Three warehouse rows exist in all: D1/A1, D2/A1 and D1/A2.
    EXPECT_EQ(regulation.reportRows().size(), 3u);
}

TEST_F(RegulationTest, RegulationRunsAloneAtLevelFourAndNotBesideABusyTable)
{
    addArticle({1, QStringLiteral("A1"), 10, 2, 2, 2, 5});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    StockRegulation regulation(*module);
    ASSERT_TRUE(regulation.setCount(QStringLiteral("D1"), QStringLiteral("A1"), 12).ok());

    UserLevel = 3;
    EXPECT_TRUE(regulation.regulate().refusal.is("strmsgAccessLevel"));
    UserLevel = 5;
    // Two users connected: the regulation waits until the user is alone.
    commonDb().exec(
        QStringLiteral("INSERT INTO users (Number, UserName, Level, Connected) VALUES (?, ?, 5, ?)"),
        {41, QStringLiteral("anne"), true});
    commonDb().exec(
        QStringLiteral("INSERT INTO users (Number, UserName, Level, Connected) VALUES (?, ?, 5, ?)"),
        {42, QStringLiteral("paul"), true});
    EXPECT_TRUE(regulation.regulate().refusal.is("strmsgNotAlone"));
    commonDb().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
    // The refused attempt wrote no movement and left D1 at 10.
    EXPECT_TRUE(movements().empty());
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 10);

    // With the others disconnected, the same flagged row now goes through.
    ASSERT_EQ(regulation.regulate().regulated, 1);
}

} // namespace
