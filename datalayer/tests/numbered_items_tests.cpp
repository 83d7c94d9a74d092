// The register of numbered items: a new row dated today, the old number
// taken from the new one, the save's checks, names typed by hand, the
// filter, the printed title and the access levels.
#include "datalayer/stock/NumberedItems.h"
#include "platform/os/SilentAbort.h"
#include "stock_fixture.h"

#include <gtest/gtest.h>

using tdv::data::ItemFilter;
using tdv::data::ItemOrder;
using tdv::data::NumberedItem;
using tdv::data::NumberedItems;

namespace {

// Each test starts at user level 5 with two depots (D1, D2), two articles (A1, A2) and two brands,
// Bosch with id 1 and Makita with id 2, so every code the helpers use resolves.
class NumberedItemsTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // Level 5 is above the levels 3 and 4 that the last test checks, so adding, changing and
        // deleting are all allowed unless a test lowers it.
        UserLevel = 5;
        addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
        addArticle({1, QStringLiteral("A1")});
        addArticle({2, QStringLiteral("A2")});
        sql(QStringLiteral(
            "INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (1, 'Bosch'), (2, 'Makita')"));
    }
    // Dates every row 1 Dec 2026 so that date checks do not depend on today's date; the condition
    // defaults to 0 and the brand is left as blank() gives it.
    NumberedItem item(const char *tag, const char *article, const char *depot, int condition = 0)
    {
        NumberedItem i = NumberedItems::blank(QDate(2026, 12, 1));
        i.newNum = QString::fromLatin1(tag);
        i.article = QString::fromLatin1(article);
        i.depot = QString::fromLatin1(depot);
        i.condition = condition;
        return i;
    }
    // Keeps the rows in the order they were returned, so order and filter checks can compare plain
    // lists of tags.
    static std::vector<QString> tags(const std::vector<NumberedItem> &rows)
    {
        std::vector<QString> out;
        for (const NumberedItem &r : rows)
            out.push_back(r.newNum);
        return out;
    }
};

TEST_F(NumberedItemsTest, ANewRowIsDatedTodayAndTakesTheNewNumberAsItsOld)
{
    // Without an argument, blank() dates the new row with the current date.
    EXPECT_EQ(NumberedItems::blank().dateInv, QDate::currentDate());
    NumberedItems items(*module);
    int first = 0, second = 0;
    NumberedItem i = item("T-1", "A1", "D1", 2);
    // idOf turns a typed name into its id: "Makita" gives 2.
    i.brand = NumberedItems::idOf(items.brands(), QStringLiteral("Makita"));
    i.price = 125.5;
    ASSERT_TRUE(items.add(i, &first).ok());
    // Two rows may carry the same tag number.
    ASSERT_TRUE(items.add(item("T-1", "A2", "D2"), &second).ok());
    // Each add hands back its own id through the pointer, even when the tag repeats.
    EXPECT_NE(first, second);
    const auto rows = items.rows();
    ASSERT_EQ(rows.size(), 2u);
    // The helper never sets prevNum; add copies the new number into it.
    EXPECT_EQ(rows[0].prevNum, QStringLiteral("T-1"));
    EXPECT_EQ(rows[0].dateInv, QDate(2026, 12, 1));
    EXPECT_EQ(rows[0].brandName, QStringLiteral("Makita"));
    // The condition name is read back from the id: condition 2 shows "Bon état".
    EXPECT_EQ(rows[0].conditionName, QStringLiteral("Bon état"));
    EXPECT_DOUBLE_EQ(rows[0].price, 125.5);
    // A row saved with no invoice date reads back as an empty optional, not as an invalid date.
    EXPECT_FALSE(rows[1].invoiceDate.has_value());
}

TEST_F(NumberedItemsTest, ANameTypedByHandThatMatchesNothingIsStoredAsZeroAndShowsEmpty)
{
    NumberedItems items(*module);
    // The lookup is exact: lower-case "makita" matches nothing and gives 0.
    EXPECT_EQ(NumberedItems::idOf(items.brands(), QStringLiteral("makita")), 0); // case counts
    EXPECT_EQ(NumberedItems::idOf(items.conditions(), QStringLiteral("Neuf")), 1);
    NumberedItem i = item("T-2", "A1", "D1");
    // "Hilti" is not a known brand, so idOf gives 0 and that 0 is saved.
    i.brand = NumberedItems::idOf(items.brands(), QStringLiteral("Hilti"));
    ASSERT_TRUE(items.add(i).ok());
    const auto rows = items.rows();
    EXPECT_EQ(rows.front().brand, 0);
    EXPECT_TRUE(rows.front().brandName.isEmpty());
    // Condition 0 from the helper matches no condition either, so its name is empty too.
    EXPECT_TRUE(rows.front().conditionName.isEmpty());
}

TEST_F(NumberedItemsTest, SavingChecksTheNumbersTheArticleTheWarehouseAndTheDates)
{
    // Each case spoils one field of an otherwise valid row and names the message key the refusal
    // must carry.
    struct Case {
        const char *name;
        void (*change)(NumberedItem &);
        const char *key;
    } cases[] = {
        {"no new number", [](NumberedItem &i) { i.newNum.clear(); }, "strmsgNumbersRequired"},
        {"unknown article", [](NumberedItem &i) { i.article = QStringLiteral("A9"); }, "strmsgNoArticle"},
        {"unknown warehouse", [](NumberedItem &i) { i.depot = QStringLiteral("D9"); }, "strmsgNoDepot"},
        {"no date", [](NumberedItem &i) { i.invoiceDate = QDate(); }, "strmsgBadDate"},
    };
    NumberedItems items(*module);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NumberedItem i = item("T-3", "A1", "D1");
        c.change(i);
        EXPECT_TRUE(items.add(i).is(c.key));
    }
    // None of the refused saves wrote a row.
    EXPECT_EQ(count("Inv"), 0);
}

TEST_F(NumberedItemsTest, TheFilterAndThePrintedTitle)
{
    NumberedItems items(*module);
    // The rows go in as B, A, C, so the default order and the NewNum order can be told apart.
    ASSERT_TRUE(items.add(item("T-B", "A1", "D1", 1)).ok());
    ASSERT_TRUE(items.add(item("T-A", "A2", "D1", 4)).ok());
    ASSERT_TRUE(items.add(item("T-C", "A1", "D2", 4)).ok());

    ItemFilter f;
    // By default rows come back in the order they were saved; ItemOrder::NewNum sorts them by tag.
    EXPECT_EQ(tags(items.rows(f)), (std::vector<QString>{"T-B", "T-A", "T-C"}));
    EXPECT_EQ(tags(items.rows(f, ItemOrder::NewNum)), (std::vector<QString>{"T-A", "T-B", "T-C"}));
    // With `all` set, the title still has three lines (article, warehouse, condition), each ending
    // " : Tous".
    const QStringList allTitle = NumberedItems::printTitle(f);
    ASSERT_EQ(allTitle.size(), 3);
    for (const QString &line : allTitle)
        EXPECT_TRUE(line.endsWith(QStringLiteral(" : Tous"))) << qPrintable(line);

    f.all = false;
    // Clearing `all` without turning on any criterion is refused.
    EXPECT_TRUE(items.checkFilter(f).is("strmsgNoCriterion"));
    f.byArticle = true;
    f.article = QStringLiteral("A9");
    // checkFilter checks that the article code exists, then the depot code.
    EXPECT_TRUE(items.checkFilter(f).is("strmsgNoArticle"));
    f.article = QStringLiteral("A1");
    f.byDepot = true;
    f.depot = QStringLiteral("D9");
    EXPECT_TRUE(items.checkFilter(f).is("strmsgNoDepot"));
    f.depot = QStringLiteral("D2");
    ASSERT_TRUE(items.checkFilter(f).ok());
    // Article A1 in depot D2 leaves only T-C.
    EXPECT_EQ(tags(items.rows(f)), (std::vector<QString>{"T-C"}));
    f.byDepot = false;
    f.oneCondition = true;
    f.condition = 1;
    f.conditionName = QStringLiteral("Neuf");
    // Article A1 with condition 1 leaves only T-B.
    EXPECT_EQ(tags(items.rows(f)), (std::vector<QString>{"T-B"}));
    // The warehouse line says "Tous" because byDepot is off; the condition line uses the filter's
    // conditionName as given.
    EXPECT_EQ(NumberedItems::printTitle(f),
              (QStringList{"Article : A1", "Emplacement : Tous", "Etat du materiel : Neuf"}));
    // "tous les inventaires" with one condition: the criteria are left out.
    f.all = true;
    // With `all` back on, the article criterion is ignored and only the condition counts:
    // condition 4 gives T-A and T-C from both articles.
    f.condition = 4;
    EXPECT_EQ(tags(items.rows(f)), (std::vector<QString>{"T-A", "T-C"}));
    EXPECT_TRUE(NumberedItems::printTitle(f).at(0).endsWith(QStringLiteral("Tous")));
}

TEST_F(NumberedItemsTest, Level3AddsAndChangesLevel4Deletes)
{
    NumberedItems items(*module);
    int id = 0;
    ASSERT_TRUE(items.add(item("T-1", "A1", "D1"), &id).ok());
    NumberedItem changed = items.rows().front();
    changed.newNum = QStringLiteral("T-9");
    UserLevel = 2;
    // Below level 3, add and change both throw SilentAbort instead of returning a result.
    EXPECT_THROW(items.add(item("T-2", "A1", "D1")), tdv::SilentAbort);
    EXPECT_THROW(items.change(changed), tdv::SilentAbort);
    UserLevel = 3;
    // Level 3 is not enough to delete, and the row stays.
    EXPECT_THROW(items.remove(id), tdv::SilentAbort);
    EXPECT_EQ(tags(items.rows()), (std::vector<QString>{"T-1"}));
    ASSERT_TRUE(items.change(changed).ok());
    EXPECT_EQ(tags(items.rows()), (std::vector<QString>{"T-9"}));
    EXPECT_EQ(items.rows().front().prevNum, QStringLiteral("T-1")); // the old number stays
    UserLevel = 4;
    // Level 4 may delete, and the table ends up empty.
    ASSERT_TRUE(items.remove(id).ok());
    EXPECT_EQ(count("Inv"), 0);
}

} // namespace
