// Creating an article in one step: the code proposed under the company's
// prefix, the prices worked out from one typed price, the three rows written
// together, and every refusal leaving the tables as they were.
#include "datalayer/articles/QuickArticle.h"
#include "datamodule_fixture.h"

#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

#include <cmath>

using namespace tdv::data;

namespace {

// Builds a company with an AR code prefix, a 19 % tax, two families, two depots and four articles,
// then drives the quick creation through its code proposal, its price arithmetic, its refusals and
// its table locks. Each test starts from the rows SetUp writes, so at the start of every test
// there are four articles and no annex or stock rows. createQuickArticle either answers with a
// refusal or writes the article together with its annex, stock and transaction rows; a busy table
// comes back as an exception instead. quickArticlePrices is checked on its own, without the
// database.
class QuickArticleTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        // Level 3 is enough to create; the refusal test drops to 2 to get strmsgAccessLevel.
        UserLevel = 3;
        // The prefix proposeArticleCode returns comes from this row: the first test expects AR.
        company().exec(QStringLiteral("INSERT INTO Codification (numero, Code_article) VALUES (1, 'AR')"));
        // The tax row lives in the common database while the family naming it lives in the
        // company; F19 links them and gives the article its stored rate of 19.
        common().exec(
            QStringLiteral("INSERT INTO taxe (Code_taxe, Libelle, Taux) VALUES (19, 'TVA 19', 19)"));
        company().exec(QStringLiteral(
            "INSERT INTO Famille (Code_famille, Libelle, Code_Taxe) VALUES ('F19', 'Outils', 19)"));
        // No taxe row has code 3, so this family names a tax that does not exist.
        company().exec(QStringLiteral(
            "INSERT INTO Famille (Code_famille, Libelle, Code_Taxe) VALUES ('F55', 'Livres', 3)"));
        // DP02 goes in before DP01, yet the new article is expected in DP01, so the depot is not
        // picked by insertion order.
        company().exec(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('DP02', 'Annexe')"));
        company().exec(
            QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('DP01', 'Principal')"));
        for (int i = 1; i <= 4; ++i)
            addArticle(i, QStringLiteral("AR000%1").arg(i), QStringLiteral("Article %1").arg(i),
                       i == 2 ? QStringLiteral("REF2") : QString());
    }

    void addArticle(int line, const QString &code, const QString &name, const QString &reference = {})
    {
        company().exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Reference) "
                                      "VALUES (?, ?, ?, ?)"),
                       {line, code, name, reference});
    }

    // An empty result gives an empty list, so the size assertions after each query fail instead of
    // reading past the end.
    QVariantList firstRow(const QString &sql)
    {
        const auto all = company().rows(sql);
        return all.empty() ? QVariantList() : all.front();
    }

    int rows(const QString &table)
    {
        return company().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // The defaults carry the worked example: 119 TTC at 19 % is 100 HT, and 100 against a purchase
    // of 80 is a margin of 20, which is 25 % of 80.
    QuickArticle article(SalePriceMode mode = SalePriceMode::Ttc, double price = 119, double purchase = 80)
    {
        return {QStringLiteral("AR"),
                QStringLiteral("0005"),
                QStringLiteral("F19"),
                QStringLiteral("Marteau"),
                {},
                mode,
                price,
                purchase};
    }
};

TEST_F(QuickArticleTest, ProposesTheNextCodeAndWritesItsThreeRows)
{
    // With AR0001 to AR0004 stored, the proposal is the AR prefix and the number after 0004, kept
    // at four digits.
    ArticleCodeProposal next = proposeArticleCode(*module);
    EXPECT_EQ(next.prefix, QStringLiteral("AR"));
    EXPECT_EQ(next.number, QStringLiteral("0005"));

    QuickArticle a = article();
    a.prefix = next.prefix;
    a.number = next.number;
    a.reference = QStringLiteral("M-300");
    // The code is the prefix and the number joined: AR plus 0005 gives AR0005.
    const QuickArticleCreated out = createQuickArticle(*module, a);
    ASSERT_TRUE(out.refusal.ok()) << out.refusal.text().toStdString();
    EXPECT_EQ(out.code, QStringLiteral("AR0005"));

    const QVariantList art = firstRow(QStringLiteral(
        "SELECT Num_Ligne, Code_famille, Taux_Taxe, code_taxe, Type_Calcul, Nom_Article, Reference, "
        "Pu_achat_HT, PU_REVIENT, PAMP, Pu_Vente_HT, PU_VENTE_TTC, montant_tva, Marge, Code_depot, "
        "STOCK_GERE, Stock_actuel, BLOQUE, Compose FROM Article WHERE Code_article = 'AR0005'"));
    ASSERT_EQ(art.size(), 19);
    EXPECT_EQ(art[0].toInt(), 5);
    EXPECT_EQ(art[1].toString(), QStringLiteral("F19"));
    EXPECT_DOUBLE_EQ(art[2].toDouble(), 19);
    EXPECT_EQ(art[3].toInt(), 19);
    EXPECT_EQ(art[4].toInt(), 3);
    EXPECT_EQ(art[5].toString(), QStringLiteral("Marteau"));
    EXPECT_EQ(art[6].toString(), QStringLiteral("M-300"));
    // The purchase price, the cost price and the average price all start at the typed purchase of
    // 80.
    for (int i : {7, 8, 9})
        EXPECT_DOUBLE_EQ(art[i].toDouble(), 80) << i;
    EXPECT_DOUBLE_EQ(art[10].toDouble(), 100);
    EXPECT_DOUBLE_EQ(art[11].toDouble(), 119);
    EXPECT_DOUBLE_EQ(art[12].toDouble(), 19);
    EXPECT_DOUBLE_EQ(art[13].toDouble(), 25); // margin on the purchase price, in percent
    // DP01, although DP02 was inserted first.
    EXPECT_EQ(art[14].toString(), QStringLiteral("DP01"));
    // A new article is stock-managed, holds nothing in stock, and is neither blocked nor composed.
    EXPECT_TRUE(art[15].toBool());
    EXPECT_DOUBLE_EQ(art[16].toDouble(), 0);
    EXPECT_FALSE(art[17].toBool());
    EXPECT_FALSE(art[18].toBool());

    // The annex and stock rows carry the same line number 5 as the article.
    const QVariantList annex =
        firstRow(QStringLiteral("SELECT Num_Ligne, Publier_Web FROM Art_anx WHERE Code_article = 'AR0005'"));
    ASSERT_EQ(annex.size(), 2);
    EXPECT_EQ(annex[0].toInt(), 5);
    EXPECT_FALSE(annex[1].toBool());
    const QVariantList stock =
        firstRow(QStringLiteral("SELECT Num_Ligne, STOCK_GERE FROM Stocks WHERE Code_article = 'AR0005'"));
    ASSERT_EQ(stock.size(), 2);
    EXPECT_EQ(stock[0].toInt(), 5);
    EXPECT_TRUE(stock[1].toBool()); // the article's own flag
    // Exactly one transaction row is written, and its type ends with the new code.
    EXPECT_EQ(company()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE Transaction_type LIKE '%AR0005'"))
                  .toInt(),
              1);

    // Once AR0005 exists, the proposal moves on to AR0006.
    next = proposeArticleCode(*module);
    EXPECT_EQ(next.code(), QStringLiteral("AR0006"));
}

TEST_F(QuickArticleTest, PricesFromOneTypedPrice)
{
    // Each row holds a mode, the typed value, the purchase, the rate, then the expected HT, TTC,
    // tax, margin amount and margin percent. In TTC mode, 10 at 19 % gives 10 / 1.19 = 8.403,
    // rounded to 8.40, and the tax is 10 - 8.40 = 1.60. With no purchase price the margin is the
    // whole HT and the percent is 0, not a division by zero.
    const struct {
        SalePriceMode mode;
        double typed, purchase, rate;
        double ht, ttc, tax, marginAmount, marginPercent;
    } cases[] = {
        {SalePriceMode::Ttc, 119, 80, 19, 100, 119, 19, 20, 25},
        {SalePriceMode::Ttc, 10, 0, 19, 8.40, 10, 1.60, 8.40, 0},
        // The tax is the rounded amount: a rate rounded first (5.5 % to 6 %)
        // would give 6 and 0.60.
        {SalePriceMode::Ht, 100, 50, 5.5, 100, 105.5, 5.5, 50, 100},
        {SalePriceMode::Ht, 10, 0, 5.5, 10, 10.55, 0.55, 10, 0},
        {SalePriceMode::Margin, 25, 80, 19, 100, 119, 19, 20, 25},
        {SalePriceMode::Margin, 10, 3.33, 5.5, 3.66, 3.86, 0.20, 0.33, 10},
    };
    // In margin mode, 10 % on 3.33 gives 3.663, rounded to 3.66; the tax is 3.66 x 5.5 % = 0.2013,
    // rounded to 0.20; TTC is 3.86 and the margin is 0.33. The percent stays the typed 10, not
    // 0.33 / 3.33.
    for (const auto &c : cases) {
        QuickArticle a = article(c.mode, c.typed, c.purchase);
        const QuickPrices p = quickArticlePrices(a, c.rate);
        // The tolerance is far below a cent, so each result must already be rounded to cents:
        // 8.403 would fail where 8.40 is expected.
        const auto near = [](double x, double y) { return std::fabs(x - y) < 1e-9; };
        EXPECT_TRUE(near(p.priceHt, c.ht)) << c.typed << " ht " << p.priceHt;
        EXPECT_TRUE(near(p.priceTtc, c.ttc)) << c.typed << " ttc " << p.priceTtc;
        EXPECT_TRUE(near(p.taxAmount, c.tax)) << c.typed << " tax " << p.taxAmount;
        EXPECT_TRUE(near(p.marginAmount, c.marginAmount)) << c.typed << " margin " << p.marginAmount;
        EXPECT_TRUE(near(p.marginPercent, c.marginPercent)) << c.typed << " % " << p.marginPercent;
    }
}

TEST_F(QuickArticleTest, RefusalsWriteNothing)
{
    // Each case changes one field of the default article and names the refusal key it must
    // produce.
    const struct {
        const char *what;
        std::function<void(QuickArticle &)> change;
        const char *refusal;
    } cases[] = {
        {"no number", [](QuickArticle &a) { a.number.clear(); }, "strmsgCodeObligatoire"},
        {"no designation", [](QuickArticle &a) { a.designation = QStringLiteral("  "); },
         "strmsgDesObligatoire"},
        {"no family", [](QuickArticle &a) { a.family.clear(); }, "strmsgFamilleObligatoire"},
        {"code used", [](QuickArticle &a) { a.number = QStringLiteral("0003"); }, "strmsgItemIdAlreadyUsed"},
        {"code used in another case",
         [](QuickArticle &a) {
             // A lowercase prefix still collides with AR0001, and ARTICLE 1 below collides with
             // Article 1: both checks ignore case.
             a.prefix = QStringLiteral("ar");
             a.number = QStringLiteral("0001");
         },
         "strmsgItemIdAlreadyUsed"},
        {"designation used", [](QuickArticle &a) { a.designation = QStringLiteral("ARTICLE 1"); },
         "strmsgItemNameAlreadyUsed"},
        {"designation and reference used",
         [](QuickArticle &a) {
             // Article 2 already carries REF2, so matching designation and reference together
             // gives a different key than the designation alone.
             a.designation = QStringLiteral("Article 2");
             a.reference = QStringLiteral("REF2");
         },
         "strmsgWithSameRef"},
        {"unknown family", [](QuickArticle &a) { a.family = QStringLiteral("F99"); },
         "strmsgCatItemNotExists"},
        {"HT not above 0",
         [](QuickArticle &a) {
             // In HT mode a price of exactly 0 is refused, not only a negative one.
             a.mode = SalePriceMode::Ht;
             a.typedPrice = 0;
         },
         "strmsgUndefinedPriceHt"},
        {"TTC not above 0", [](QuickArticle &a) { a.typedPrice = -1; }, "strmsgUndefinedPriceTTC"},
    };
    // Each case starts from a fresh default article, so exactly one field differs from a creation
    // that would pass.
    for (const auto &c : cases) {
        QuickArticle a = article();
        c.change(a);
        const Refusal out = createQuickArticle(*module, a).refusal;
        EXPECT_TRUE(out.is(c.refusal)) << c.what << ": " << out.key.toStdString();
    }
    // Below level 3, even a complete article is refused.
    UserLevel = 2;
    EXPECT_EQ(createQuickArticle(*module, article()).refusal.key, QStringLiteral("strmsgAccessLevel"));
    // After eleven refusals nothing was written: still four articles, and no annex or stock rows,
    // since the fixture's articles have none.
    EXPECT_EQ(rows(QStringLiteral("Article")), 4);
    EXPECT_EQ(rows(QStringLiteral("Art_anx")) + rows(QStringLiteral("Stocks")), 0);

    // The same designation with a new reference is another article; the margin
    // mode asks no sale price.
    UserLevel = 3;
    // A typed value and purchase of 0 pass in margin mode, so the positive-price checks belong to
    // the HT and TTC modes.
    QuickArticle a = article(SalePriceMode::Margin, 0, 0);
    a.designation = QStringLiteral("Article 2");
    a.reference = QStringLiteral("REF3");
    EXPECT_EQ(createQuickArticle(*module, a).refusal.key, QString());
}

TEST_F(QuickArticleTest, BusyTableWritesNoRow)
{
    // A second connection on the same session stands for another workstation holding the stock
    // table.
    tdv::db::Database other(&module->Session1, QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    other.lockTable(QStringLiteral("Stocks"));
    try {
        // The busy table comes back as an engine exception, not as a refusal.
        createQuickArticle(*module, article());
        ADD_FAILURE() << "created while the stock table was held";
    } catch (const tdv::db::EngineError &e) {
        EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
    }
    // The article row is not kept either: the rows go in together or not at all.
    EXPECT_EQ(rows(QStringLiteral("Article")), 4);
    other.unlockTable(QStringLiteral("Stocks"));
    // Once the lock is released, the same article goes through and writes its single stock row.
    EXPECT_EQ(createQuickArticle(*module, article()).refusal.key, QString());
    EXPECT_EQ(rows(QStringLiteral("Stocks")), 1);
}

TEST_F(QuickArticleTest, TheQuickCreationOpensOnlyWhileNobodyHoldsTheArticles)
{
    // Cleared so that the count below sees only the box this check shows.
    boxes.clear();
    tdv::db::Table articles(&company(), QStringLiteral("Article"));
    articles.open();
    // With the table free, the check returns without a box.
    EXPECT_NO_THROW(checkArticlesFreeForQuickCreation(articles));
    // The lock was only a look: the other workstation takes it at once.
    tdv::db::Database other(&folder->session(), QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("Article")));
    // With the table held elsewhere, the check shows its box and throws SilentAbort rather than an
    // engine error.
    EXPECT_THROW(checkArticlesFreeForQuickCreation(articles), tdv::SilentAbort);
    other.unlockTable(QStringLiteral("Article"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("Table : ( Articles)")));
    // Either way, the check keeps no write lock of its own on Article.
    EXPECT_FALSE(company().holdsWriteLock(QStringLiteral("Article")));
}

} // namespace
