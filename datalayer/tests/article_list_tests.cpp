// The article list's filters and sort orders, and deleting an article.

#include "datalayer/articles/ArticleDeletion.h"
#include "datalayer/articles/ArticleList.h"
#include "datamodule_fixture.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

using namespace tdv::data;

namespace {

// Each test creates the module, sets UserLevel to 5, and stores two families, one supplier and
// four articles. A3's family is the lower-case "fa01", which the family filter must still match.
class ArticleListTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        // Level 5 is above the level 4 that deletion needs, as the level test shows, so the
        // deletion tests start out allowed.
        UserLevel = 5;
        sql("INSERT INTO Famille (Code_famille, Libelle, Code_Taxe, parent, id) VALUES ('FA01', "
            "'Quincaillerie', 1, 0, 1)");
        sql("INSERT INTO Famille (Code_famille, Libelle, Code_Taxe, parent, id) VALUES ('FA02', 'Bois', 1, "
            "0, 2)");
        sql("INSERT INTO Four (Code_four, Nom) VALUES ('F1', 'Martin')");
        // code, family, brand, supplier, managed, stock, name, reference
        article(1, "A1", "FA01", 1, "F1", true, 5, "Clou acier", "R-200");
        article(2, "A2", "FA02", 2, "", false, 0, "Vis bois", "R-100");
        article(3, "A3", "fa01", 2, "F1", true, 0, "clé 10", "X1");
        // A4 has negative stock, a quote and a percent sign in its name, and an underscore in its
        // reference. These drive the non-zero stock and escaping cases.
        article(4, "A4", "FA01", 1, "", false, -2, "O'Brien 50%", "R-1_");
    }
    void sql(const char *text, const QVariantList &params = {})
    {
        company().exec(QString::fromUtf8(text), params);
    }
    // An empty supplier or family is stored as an empty string, not NULL.
    void article(int id, const char *code, const char *family, int brand, const char *supplier, bool managed,
                 double stock, const char *name, const char *reference)
    {
        sql("INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Code_Marque, Code_Four, STOCK_GERE, "
            "Stock_actuel, Nom_Article, Reference) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, QString::fromUtf8(code), QString::fromUtf8(family), brand, QString::fromUtf8(supplier),
             managed, stock, QString::fromUtf8(name), QString::fromUtf8(reference)});
    }
    // Opens Article on `index` with the predicate from articleListFilter and returns the codes in
    // index order. Filtering is switched on only when the predicate is not the always-true one.
    QStringList shown(const ArticleListCriteria &c, const QString &index = QStringLiteral("CodeArticle"))
    {
        tdv::db::Table t(&company(), QStringLiteral("Article"));
        t.setIndexName(index);
        const tdv::db::Predicate p = articleListFilter(c);
        t.setFilter(p);
        t.setFiltered(!p.isAlways());
        t.open();
        QStringList codes;
        for (t.first(); !t.eof(); t.next())
            codes << t.fieldByName(QStringLiteral("Code_article"))->asString();
        return codes;
    }
    // The table and field names are pasted into the SQL, and only the code is bound.
    int rowsOf(const char *table, const char *field, const char *code)
    {
        return company()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                        .arg(QLatin1String(table), QLatin1String(field)),
                    {QString::fromLatin1(code)})
            .toInt();
    }
};

// Criteria with only a mode and a stock-management choice; every other field keeps
// ArticleListCriteria's default.
ArticleListCriteria crit(ArticleListCriteria::Mode mode, StockManagement managed = StockManagement::Both)
{
    ArticleListCriteria c;
    c.mode = mode;
    c.managed = managed;
    return c;
}

TEST_F(ArticleListTest, FiltersByFamilyBrandSupplierTextAndStockState)
{
    using M = ArticleListCriteria;
    struct Case {
        const char *what;
        ArticleListCriteria c;
        QStringList expected;
    };
    // Takes the criteria by value, changes the copy and returns it, so each case starts from
    // crit() and sets one or two fields.
    auto with = [](ArticleListCriteria c, auto change) {
        change(c);
        return c;
    };
    // Non-zero stock keeps A4 at -2 as well as A1 at 5. In Designation and Reference modes the
    // text is a prefix: "CL" finds "Clou acier" and "clé 10" whatever their case, and '%' and '_'
    // match only themselves.
    const std::vector<Case> cases = {
        {"everything", crit(M::All), {"A1", "A2", "A3", "A4"}},
        {"managed", crit(M::All, StockManagement::Managed), {"A1", "A3"}},
        {"not managed", crit(M::All, StockManagement::NotManaged), {"A2", "A4"}},
        {"non-zero stock whatever the management",
         with(crit(M::All), [](M &c) { c.nonZeroStock = true; }),
         {"A1", "A4"}},
        {"family, letter case aside",
         with(crit(M::Criteria), [](M &c) { c.family = "FA01"; }),
         {"A1", "A3", "A4"}},
        {"family and non-zero stock",
         with(crit(M::Criteria),
              [](M &c) {
                  c.family = "FA01";
                  c.nonZeroStock = true;
              }),
         {"A1", "A4"}},
        {"brand, not managed",
         with(crit(M::Criteria, StockManagement::NotManaged), [](M &c) { c.brand = 1; }),
         {"A4"}},
        {"supplier and brand",
         with(crit(M::Criteria),
              [](M &c) {
                  // A1 also has supplier F1 but has brand 1, so only A3 meets both.
                  c.supplier = "F1";
                  c.brand = 2;
              }),
         {"A3"}},
        {"designation begins with, letter case aside",
         with(crit(M::Designation), [](M &c) { c.text = "CL"; }),
         {"A1", "A3"}},
        {"designation with a quote and a percent sign",
         with(crit(M::Designation), [](M &c) { c.text = "O'Brien 50%"; }),
         {"A4"}},
        {"designation: a wildcard is a plain character",
         with(crit(M::Designation), [](M &c) { c.text = "%"; }),
         {}},
        {"reference: underscore literal", with(crit(M::Reference), [](M &c) { c.text = "R-1_"; }), {"A4"}},
        {"reference prefix", with(crit(M::Reference), [](M &c) { c.text = "R-"; }), {"A1", "A2", "A4"}},
        {"empty search text shows all", crit(M::Designation), {"A1", "A2", "A3", "A4"}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(shown(k.c), k.expected) << k.what;
}

TEST_F(ArticleListTest, ColumnTitlesSortByTheirIndex)
{
    // The expected order A3, A1, A4, A2 puts the lower-case "clé 10" ahead of "Clou acier", so
    // this index does not sort capitals first.
    EXPECT_EQ(
        shown(crit(ArticleListCriteria::All), articleListIndex(QStringLiteral("VnomArticleReferencer"))),
        (QStringList{"A3", "A1", "A4", "A2"}));
    const QStringList byFamily =
        shown(crit(ArticleListCriteria::All), articleListIndex(QStringLiteral("VnomFamille")));
    // A2 is the only FA02 article and is expected last.
    EXPECT_EQ(byFamily.last(), QStringLiteral("A2"));
    EXPECT_EQ(articleListIndex(QStringLiteral("Code_article")), QStringLiteral("CodeArticle"));
    // A column without a sort index gets an empty index name.
    EXPECT_TRUE(articleListIndex(QStringLiteral("STOCK_ACTUEL")).isEmpty());
}

// Refusals come back as message keys. Criteria mode with nothing set, an unknown family and an
// unknown supplier are each refused. The family lookup ignores letter case, since "fa02" finds
// FA02.
TEST_F(ArticleListTest, CriteriaThatCannotRunAreRefused)
{
    ArticleListCriteria c = crit(ArticleListCriteria::Criteria);
    EXPECT_EQ(articleListRefusal(*module, c), QStringLiteral("strmsgNoCriteria"));
    c.family = QStringLiteral("ZZ99");
    EXPECT_EQ(articleListRefusal(*module, c), QStringLiteral("strmsgFamilleNotFound"));
    c.family = QStringLiteral("fa02");
    EXPECT_TRUE(articleListRefusal(*module, c).isEmpty());
    c.supplier = QStringLiteral("NOPE");
    EXPECT_EQ(articleListRefusal(*module, c), QStringLiteral("strmsgFournisseurNotFound"));
}

// A1 is used only by its movements, stock rows, prices and its own bill of materials, where A1 is
// the composed article and A2 the element. All of these rows go with it.
TEST_F(ArticleListTest, AnArticleWithOnlyItsMovementsIsDeletedWithThemAndItsOwnRows)
{
    sql("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Code_Article, Quantite) VALUES (1, '1', 'A1', 5)");
    sql("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Code_Article, Quantite) VALUES (2, '2', 'A2', 3)");
    sql("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES (1, 'D1', 'A1', 5)");
    sql("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES (2, 'D2', 'A1', 0)");
    sql("INSERT INTO Tarif (Num_Ligne, Code_article) VALUES (1, 'A1')");
    sql("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES (1, 'A1', 'A2', 2)");

    const ArticleDeletion out = deleteArticle(*module, QStringLiteral("A1"));

    EXPECT_EQ(out.status, ArticleDeletion::Deleted);
    for (auto [table, field] : {std::pair{"Article", "Code_article"},
                                {"Mvt_Stk", "Code_Article"},
                                {"det_dep", "Code_article"},
                                {"Tarif", "Code_article"},
                                {"Compose", "Code_Article"}})
        EXPECT_EQ(rowsOf(table, field, "A1"), 0) << table;
    // The other article keeps everything.
    EXPECT_EQ(rowsOf("Article", "Code_article", "A2"), 1);
    EXPECT_EQ(rowsOf("Mvt_Stk", "Code_Article", "A2"), 1);
}

TEST_F(ArticleListTest, AnArticleInUseIsKeptAndTheRefusalNamesTheTables)
{
    struct Case {
        const char *what;
        const char *insert;
        QStringList named;
    };
    // The "a2" case shows that the usage check ignores letter case. Every case names the movements
    // first, then the table of the row it added.
    const std::vector<Case> cases = {
        {"client order line (with movements)",
         "INSERT INTO Detail_Commande (Num_Ligne, Code_article) VALUES (1, 'A2')",
         {"Mouvements des stocks", "Commandes clients"}},
        {"client order line with the code in other letters",
         "INSERT INTO Detail_Commande (Num_Ligne, Code_article) VALUES (1, 'a2')",
         {"Mouvements des stocks", "Commandes clients"}},
        {"client invoice line",
         "INSERT INTO facture_ligne (Num_Ligne, Code_article) VALUES (1, 'A2')",
         {"Mouvements des stocks", "Factures clients"}},
        {"element of another article's bill of materials",
         "INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES (1, 'A1', 'A2', 1)",
         {"Mouvements des stocks", "Nomenclatures (élément d'un article composé)"}},
        {"pending stock row",
         "INSERT INTO encours_stock (encours_id, article_id, quantite) VALUES (1, 2, 4)",
         {"Mouvements des stocks", "Stock en cours (pièces non validées)"}},
    };
    // The five tables are emptied before each case, so no row left from the previous case is
    // counted.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        company().exec(QStringLiteral("DELETE FROM Detail_Commande"));
        company().exec(QStringLiteral("DELETE FROM facture_ligne"));
        company().exec(QStringLiteral("DELETE FROM Compose"));
        company().exec(QStringLiteral("DELETE FROM encours_stock"));
        company().exec(QStringLiteral("DELETE FROM Mvt_Stk"));
        sql("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Code_Article, Quantite) VALUES (1, '1', 'A2', 5)");
        sql(k.insert);

        // articleUsage must report the same tables that deleteArticle refuses with, and the
        // refusal leaves the article and its movement in place.
        const ArticleUsage before = articleUsage(company(), QStringLiteral("A2"));
        EXPECT_TRUE(before.refused());
        EXPECT_EQ(before.tables, k.named);
        const ArticleDeletion out = deleteArticle(*module, QStringLiteral("A2"));
        EXPECT_EQ(out.status, ArticleDeletion::Used);
        EXPECT_EQ(out.usage.tables, k.named);
        EXPECT_EQ(rowsOf("Article", "Code_article", "A2"), 1);
        EXPECT_EQ(rowsOf("Mvt_Stk", "Code_Article", "A2"), 1);
    }
}

// Below level 4 the deletion aborts silently and nothing is deleted. At level 4 the user must also
// be the only one connected.
TEST_F(ArticleListTest, DeletingNeedsLevelFourAndTheUserAlone)
{
    UserLevel = 3;
    EXPECT_THROW(deleteArticle(*module, QStringLiteral("A1")), tdv::SilentAbort);
    EXPECT_EQ(rowsOf("Article", "Code_article", "A1"), 1);

    UserLevel = 4;
    // All existing users are marked disconnected first, so the count is exactly the users added
    // below.
    common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
    common().exec(
        QStringLiteral("INSERT INTO users (Number, UserName, Level, Connected) VALUES (901, 'u1', 5, ?)"),
        {true});
    common().exec(
        QStringLiteral("INSERT INTO users (Number, UserName, Level, Connected) VALUES (902, 'u2', 5, ?)"),
        {true});
    // Two connected users give NotAlone with a count of 2, and the article stays.
    ArticleDeletion out = deleteArticle(*module, QStringLiteral("A1"));
    EXPECT_EQ(out.status, ArticleDeletion::NotAlone);
    EXPECT_EQ(out.connectedUsers, 2);
    EXPECT_EQ(rowsOf("Article", "Code_article", "A1"), 1);

    // A count that cannot be read is not "alone".
    common().exec(QStringLiteral("ALTER TABLE users RENAME TO users_gone"));
    out = deleteArticle(*module, QStringLiteral("A1"));
    EXPECT_EQ(out.status, ArticleDeletion::NotAlone);
    EXPECT_EQ(out.connectedUsers, -1);
    EXPECT_EQ(rowsOf("Article", "Code_article", "A1"), 1);
    // Renamed back so the remaining steps can count users again.
    common().exec(QStringLiteral("ALTER TABLE users_gone RENAME TO users"));

    common().exec(QStringLiteral("DELETE FROM users WHERE Number = 902"));
    // With only u1 still connected the article is deleted. A second call on the same code reports
    // Missing.
    EXPECT_EQ(deleteArticle(*module, QStringLiteral("A1")).status, ArticleDeletion::Deleted);
    EXPECT_EQ(deleteArticle(*module, QStringLiteral("A1")).status, ArticleDeletion::Missing);
}

} // namespace
