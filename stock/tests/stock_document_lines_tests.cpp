// The data layer behind the stock document windows: what the entry and exit
// cards ask of an article becoming a line (refusals and proposed values), the
// exit's request fields read back, and the vouchers' sources.
#include "datalayer/stock/StockDocumentLines.h"
#include "datalayer/stock/StockVoucherPrint.h"
#include "stock_fixture.h"

#include <gtest/gtest.h>

namespace {

// UserLevel and ArticleBloque are globals that the tests change, so SetUp saves them and TearDown
// puts them back. A1 is kept in D1, while A2 is kept in D2 and is blocked in the article table.
class StockDocumentLinesTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        savedLevel_ = UserLevel;
        savedBlocked_ = ArticleBloque;
        UserLevel = 5;
        addDepot(QStringLiteral("D1"), QStringLiteral("Magasin"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
        addArticle({1, QStringLiteral("A1"), 10, 4, 4.5, 4, 9, QStringLiteral("D1")});
        addArticle({2, QStringLiteral("A2"), 6, 2, 2, 2.5, 5, QStringLiteral("D2")});
        sql(QStringLiteral("UPDATE Article SET BLOQUE = ? WHERE Code_article = 'A2'"), {true});
        sql(QStringLiteral(
            "INSERT INTO Four (Code_four, nom, Montant_credit) VALUES ('F1', 'Grossiste', 0)"));
    }
    void TearDown() override
    {
        UserLevel = savedLevel_;
        ArticleBloque = savedBlocked_;
        StockTest::TearDown();
    }

private:
    int savedLevel_ = 0;
    bool savedBlocked_ = false;
};

} // namespace

TEST_F(StockDocumentLinesTest, AnArticleBecomesALineWithItsOwnValuesUnlessRefused)
{
    using tdv::data::StockEntry;
    using tdv::data::StockEntryLine;
    using tdv::data::StockExit;
    using tdv::data::StockExitLine;
    // Both checks are true because the company now has articles, a supplier and warehouses.
    EXPECT_TRUE(tdv::data::hasArticlesAndSuppliers(*module));
    EXPECT_TRUE(tdv::data::hasArticlesAndWarehouses(*module));

    StockEntry entry;
    StockEntryLine line;
    // A new entry line proposes quantity 1, the article's price and the article's own warehouse
    // D1.
    ASSERT_TRUE(tdv::data::entryArticleLine(*module, entry, QStringLiteral("A1"), &line).ok());
    EXPECT_DOUBLE_EQ(line.quantite, 1);
    EXPECT_DOUBLE_EQ(line.pu.toDouble(), 4);
    EXPECT_EQ(line.codeDepot, QStringLiteral("D1"));
    entry.lines << line;
    // Once the line is in entry.lines, the same article is refused by its message key. An unknown
    // code is refused by its own key.
    EXPECT_TRUE(tdv::data::entryArticleLine(*module, entry, QStringLiteral("A1"), &line)
                    .is("strstrItemAlreadyInserted"));
    EXPECT_TRUE(
        tdv::data::entryArticleLine(*module, entry, QStringLiteral("ZZ"), &line).is("strmsgUnknownArticle"));
    // A blocked article: refused only while the user's setting refuses them.
    EXPECT_TRUE(tdv::data::entryArticleLine(*module, entry, QStringLiteral("A2"), &line).ok());
    ArticleBloque = true;
    EXPECT_TRUE(
        tdv::data::entryArticleLine(*module, entry, QStringLiteral("A2"), &line).is("strstrArticleBloquer"));

    // The exit's warehouse D2 is the destination. A1 is accepted with 4.5 as its price.
    StockExit exit;
    exit.codeDepot = QStringLiteral("D2");
    StockExitLine out;
    ASSERT_TRUE(tdv::data::exitArticleLine(*module, exit, QStringLiteral("A1"), &out).ok());
    EXPECT_DOUBLE_EQ(out.pu.toDouble(), 4.5); // the cost price
    // ArticleBloque is still true at this point, so A2 is refused as blocked before its warehouse
    // is checked. Once blocking is off, A2 is refused because D2 is its own main warehouse.
    EXPECT_TRUE(
        tdv::data::exitArticleLine(*module, exit, QStringLiteral("A2"), &out).is("strstrArticleBloquer"));
    ArticleBloque = false;
    EXPECT_TRUE(tdv::data::exitArticleLine(*module, exit, QStringLiteral("A2"), &out).is("strmsgMainStore"));
}

TEST_F(StockDocumentLinesTest, TheVouchersSourcesCarryTheDocumentItsLinesAndTheirTotal)
{
    sql(QStringLiteral("INSERT INTO Sortie_Stock (Id_SortieStock, Num_BS, Date_BS, Code_depot, Num_Requete, "
                       "valider) VALUES ('00000001', 'BS0001', ?, 'D2', 'RQ12', ?)"),
        {QDate(2026, 3, 5), false});
    sql(QStringLiteral(
        "INSERT INTO Detail_Sortie_Stock (num_ligne, Id_SortieStock, Code_article, Qte_Sortie, Pu) "
        "VALUES (1, '00000001', 'A1', 3, 4.5)"));
    // The stored exit reads back with its request number.
    const std::optional<tdv::data::StockExit> read =
        tdv::data::stockExit(*module, QStringLiteral("00000001"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->numRequete, QStringLiteral("RQ12"));
    auto sources = tdv::data::stockExitReportSources(*module, QStringLiteral("00000001"));
    ASSERT_TRUE(sources);
    // The header source names the destination D2 by its label, and TOTAL is 3 × 4.5 = 13.5 from
    // the single line.
    sources->header->first();
    EXPECT_EQ(sources->header->value(sources->header->fieldIndex(QStringLiteral("VnomDepot"))).toString(),
              QStringLiteral("Annexe"));
    EXPECT_DOUBLE_EQ(sources->header->value(sources->header->fieldIndex(QStringLiteral("TOTAL")))
                         .value<tdv::db::Currency>()
                         .toDouble(),
                     13.5);
    EXPECT_EQ(sources->lines->rowCount(), 1);
    // An unknown document id gives an empty result for both vouchers rather than empty sources.
    EXPECT_FALSE(tdv::data::stockExitReportSources(*module, QStringLiteral("00000009")));
    EXPECT_FALSE(tdv::data::stockEntryReportSources(*module, QStringLiteral("00000009")));
}
