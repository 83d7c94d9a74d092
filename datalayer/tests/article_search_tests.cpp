// Finding articles: typed starts of designations, codes and references, the
// criteria of the picker's panel, the count in its caption and the refusal of
// an article whose stock is not managed.
#include "datalayer/articles/ArticleSearch.h"
#include "datamodule_fixture.h"

#include "platform/db/dataset/Table.h"

#include <QStringList>

using namespace tdv::data;

namespace {

// One row to insert into Article; managed becomes STOCK_GERE, so a false entry is an article whose
// stock is not managed.
struct Art {
    const char *code;
    const char *name;
    const char *reference;
    const char *family;
    bool managed;
};

// Designations that begin with "ab" in every letter case, near misses, and
// the characters a pattern would read as wildcards or quotes.
const Art kArticles[] = {
    {"AB0001", "ABRASIF", "R-10", "F01", true}, {"AB0002", "abat-jour", "R-11", "F01", false},
    {"AB0003", "Abeille", "", "F02", true},     {"AB0004", "XAB", "AB-1", "F01", true},
    {"AB0005", "A B", "", "F02", false},        {"AB0006", "L'AB", "", "F01", true},
    {"AB0007", "L''AB", "", "F01", true},       {"AB0008", "A%B", "", "F02", true},
    {"AB0009", "AxB", "", "F02", true},         {"AB0010", "A_B", "", "F01", false},
    {"AB0011", "A*B", "", "F01", true},         {"AB0012", "Écrou", "", "F02", true},
};

// SetUp stores kArticles with Num_Ligne counting down from 99, so the article listed first gets
// the highest line number, and "key order" in the cases below means codes from the last listed to
// the first. Every article at an even position is marked Compose.
class ArticleSearchTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        // n starts at 1 for AB0001, which gives Num_Ligne 99 and Compose false. AB0002 gets 98 and
        // Compose true. AB0012 gets 88 and Compose true.
        int n = 0;
        for (const Art &a : kArticles) {
            ++n;
            company().exec(
                QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Reference, "
                               "Code_famille, STOCK_GERE, Compose) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {100 - n, QString::fromUtf8(a.code), QString::fromUtf8(a.name),
                 QString::fromUtf8(a.reference), QString::fromUtf8(a.family), a.managed, n % 2 == 0});
        }
        // The session name is set while the table is still closed, since openArticleTable opens it
        // right after.
        articles.setSessionName(QStringLiteral("MaSession"));
        openArticleTable(*module, articles);
    }

    // The codes the dataset shows, in its order.
    QStringList shown()
    {
        // shown walks the dataset from first to eof, so it leaves the cursor past the last row. A
        // test that checks the current article must do so before calling it.
        QStringList codes;
        for (articles.first(); !articles.eof(); articles.next())
            codes << articles.fieldByName(QStringLiteral("Code_article"))->asString();
        return codes;
    }

    // The dataset that filterArticles, orderArticles and locateArticleCode act on. It is reopened
    // with every article for each test by SetUp.
    tdv::db::Table articles;
};

// Only the start of a designation counts: XAB and L'AB do not match "ab". Quotes, %, _ and * are
// matched as themselves, so "A%" finds A%B but not AxB. An accented first letter matches its plain
// form, so "ecr" finds Écrou.
TEST_F(ArticleSearchTest, TypedStartOfDesignationIsMatchedLiterallyLetterCaseAside)
{
    // A typed start paired with the codes the dataset must show, in Num_Ligne order.
    const struct {
        const char *typed;
        QStringList codes;
    } cases[] = {
        {"ab", {"AB0003", "AB0002", "AB0001"}}, // every one beginning with AB, in key order
        {"AB", {"AB0003", "AB0002", "AB0001"}},
        {"L'A", {"AB0006"}},
        {"L''", {"AB0007"}},
        {"A%", {"AB0008"}},
        {"A_", {"AB0010"}},
        {"A*", {"AB0011"}},
        {"A B", {"AB0005"}},
        {"ecr", {"AB0012"}},
        {"zz", {}},
    };
    // Each start is checked twice, through the dataset filter and through countArticles on the
    // company database, so the grid and the caption's count cannot disagree.
    for (const auto &c : cases) {
        filterArticles(articles, designationSearch(QString::fromUtf8(c.typed)));
        EXPECT_EQ(shown(), c.codes) << c.typed;
        EXPECT_EQ(countArticles(company(), designationSearch(QString::fromUtf8(c.typed))), c.codes.size())
            << c.typed;
    }
    // Emptied, the search shows every article again.
    filterArticles(articles, designationSearch({}));
    // An empty designation search filters nothing: all 12 articles come back.
    EXPECT_EQ(shown().size(), int(std::size(kArticles)));
    EXPECT_EQ(countArticles(company(), designationSearch({})), int(std::size(kArticles)));
}

TEST_F(ArticleSearchTest, CriteriaJoinFamilyAndStockKind)
{
    // The criteria are the family, an unused field, 0 and the stock kind. The family is compared
    // letter case aside ("f02" finds F02), and an empty family leaves that criterion out.
    const struct {
        ArticleCriteria criteria;
        QStringList codes;
    } cases[] = {
        {{QStringLiteral("F01"), {}, 0, StockKind::NotManaged}, {"AB0010", "AB0002"}},
        {{QStringLiteral("f02"), {}, 0, StockKind::Managed}, {"AB0012", "AB0009", "AB0008", "AB0003"}},
        {{QStringLiteral("F02"), {}, 0, StockKind::Any}, {"AB0012", "AB0009", "AB0008", "AB0005", "AB0003"}},
        {{{}, {}, 0, StockKind::NotManaged}, {"AB0010", "AB0005", "AB0002"}},
    };
    for (const auto &c : cases) {
        // The filtered codes and the count are checked against the same expected list, as in the
        // designation test.
        filterArticles(articles, criteriaFilter(c.criteria));
        EXPECT_EQ(shown(), c.codes) << c.criteria.family.toStdString();
        EXPECT_EQ(countArticles(company(), criteriaFilter(c.criteria)), c.codes.size());
    }
    // Composed articles only, with a typed start on top.
    filterArticles(articles, composedOnly() && designationSearch(QStringLiteral("a")));
    // Filters combine with &&. The composed articles are AB0002, AB0004, AB0006, AB0008, AB0010
    // and AB0012. Of these, abat-jour, A%B and A_B begin with "a", which leaves AB0010, AB0008 and
    // AB0002 in Num_Ligne order.
    EXPECT_EQ(shown(), (QStringList{"AB0010", "AB0008", "AB0002"}));
}

// choiceRefusal with true asks for an article whose stock is managed. With false, any located
// article is accepted; on an empty dataset the refusal is strmsgItemInexistant.
TEST_F(ArticleSearchTest, ChoiceOfAnArticleWhoseStockIsNotManaged)
{
    // The code is located letter case aside, and the cursor lands on the stored "AB0002".
    ASSERT_TRUE(locateArticleCode(articles, QStringLiteral("ab0002"))); // letter case aside
    EXPECT_EQ(articles.fieldByName(QStringLiteral("Code_article"))->asString(), QStringLiteral("AB0002"));
    // AB0002 was inserted with managed false, so demanding managed stock refuses it with
    // strmsgProductGerer.
    EXPECT_TRUE(choiceRefusal(articles, true).is("strmsgProductGerer"));
    EXPECT_TRUE(choiceRefusal(articles, false).ok());
    ASSERT_TRUE(locateArticleCode(articles, QStringLiteral("AB0001")));
    EXPECT_TRUE(choiceRefusal(articles, true).ok());
    // Only a whole code is located, not a start such as "AB00". A failed locate leaves the cursor
    // on AB0001.
    EXPECT_FALSE(locateArticleCode(articles, QStringLiteral("AB00")));
    EXPECT_EQ(articles.fieldByName(QStringLiteral("Code_article"))->asString(), QStringLiteral("AB0001"));

    // No designation starts with "nothing", so the dataset is empty when the choice is checked.
    filterArticles(articles, designationSearch(QStringLiteral("nothing")));
    EXPECT_TRUE(choiceRefusal(articles, false).is("strmsgItemInexistant"));
}

// Changing the order keeps the cursor on the current article, AB0005, and changes only the
// sequence shown.
TEST_F(ArticleSearchTest, OrderFollowsTheClickedTitleAndKeepsTheArticle)
{
    ASSERT_TRUE(locateArticleCode(articles, QStringLiteral("AB0005")));
    // By family, the seven F01 articles come first, by code within the family. Only those seven
    // are checked, so the F02 order is not pinned down.
    orderArticles(articles, ArticleOrder::Family);
    EXPECT_EQ(articles.fieldByName(QStringLiteral("Code_article"))->asString(), QStringLiteral("AB0005"));
    const QStringList byFamily = shown();
    EXPECT_EQ(byFamily.mid(0, 7),
              (QStringList{"AB0001", "AB0002", "AB0004", "AB0006", "AB0007", "AB0010", "AB0011"}));
    orderArticles(articles, ArticleOrder::Code);
    // By code, the order is plain code order, from AB0001 to AB0012, whatever the designation.
    EXPECT_EQ(shown().first(), QStringLiteral("AB0001"));
    EXPECT_EQ(shown().last(), QStringLiteral("AB0012"));
}

// findArticles matches the start of the chosen field, letter case aside. The fourth argument caps
// the number of matches, and a true fifth argument drops AB0002, whose stock is not managed. Bar
// codes are matched only whole and literally.
TEST_F(ArticleSearchTest, DirectSearchesByCodeReferenceAndBarcode)
{
    // Bar codes live in Art_anx. The second one is made of the quote and wildcard characters, to
    // show they are not read as a pattern.
    company().exec(
        QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre) VALUES (?, ?, ?)"),
        {1, QStringLiteral("AB0003"), QStringLiteral("3012345678901")});
    company().exec(
        QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre) VALUES (?, ?, ?)"),
        {2, QStringLiteral("AB0005"), QStringLiteral("'%")});

    // Keeps only the code of each match, in the order findArticles returned them.
    const auto codes = [](const QList<ArticleMatch> &matches) {
        QStringList out;
        for (const ArticleMatch &m : matches)
            out << m.code;
        return out;
    };
    // "r-1" matches R-10 and R-11. AB0004's reference "AB-1" does not start with it.
    EXPECT_EQ(codes(findArticles(company(), ArticleField::Reference, QStringLiteral("r-1"))),
              (QStringList{"AB0001", "AB0002"}));
    EXPECT_EQ(codes(findArticles(company(), ArticleField::Reference, QStringLiteral("r-1"), 20, true)),
              (QStringList{"AB0001"}));
    // Three codes start with "ab001" (AB0010, AB0011, AB0012). The limit of 2 keeps the first two.
    EXPECT_EQ(codes(findArticles(company(), ArticleField::Code, QStringLiteral("ab001"), 2)),
              (QStringList{"AB0010", "AB0011"}));
    EXPECT_EQ(codes(findArticles(company(), ArticleField::Designation, QStringLiteral("a%"))),
              (QStringList{"AB0008"}));
    EXPECT_EQ(articleCodeForBarcode(company(), QStringLiteral("3012345678901")), QStringLiteral("AB0003"));
    EXPECT_EQ(articleCodeForBarcode(company(), QStringLiteral("'%")), QStringLiteral("AB0005"));
    // "%" alone does not act as a wildcard over the stored "'%".
    EXPECT_EQ(articleCodeForBarcode(company(), QStringLiteral("%")), QString());
    // One digit short of a stored bar code finds nothing, because a bar code is not matched by its
    // start.
    EXPECT_EQ(articleCodeForBarcode(company(), QStringLiteral("301234567890")), QString());
}

} // namespace
