// Creating and changing articles as one unit of work: the initial stock,
// code changes, the price grid, bar codes and the card's locks.

#include "datalayer/articles/Articles.h"
#include "stock_fixture.h"

#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

using tdv::data::ArticleEdit;
using tdv::data::ArticleEntry;
using tdv::data::PriceRangeCheck;
using tdv::data::PriceRow;
using tdv::data::Refusal;

namespace {

// Runs each test at level 5 with family F1, two warehouses and two stored articles AR0001 and
// AR0002. Each article has an Art_anx bar code (3210001, 3210002) and a Stocks row. Every common
// user is disconnected, and the Article dataset is open.
class ArticlesTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // The level is saved so TearDown can restore it for tests outside this fixture.
        savedLevel_ = UserLevel;
        UserLevel = 5;
        sql(QStringLiteral(
            "INSERT INTO famille (ID, Code_famille, Libelle, PARENT) VALUES (1, 'F1', 'Visserie', 0)"));
        // Two warehouses; the first in order is the main one of a new article.
        addDepot(QStringLiteral("DEPOT01"), QStringLiteral("Central"));
        // DEPOT01 is added first, and it is the warehouse a new article gets by default.
        addDepot(QStringLiteral("DEPOT02"), QStringLiteral("Annexe"));
        // Two articles already stored, with their annex and summary rows.
        addArticle({1, QStringLiteral("AR0001"), 0, 0, 0, 8, 10, QStringLiteral("DEPOT01")});
        addArticle({2, QStringLiteral("AR0002"), 0, 0, 0, 3, 5, QStringLiteral("DEPOT01")});
        for (int id : {1, 2}) {
            // id 1 gives code "AR0001" and bar code "3210001". The second article's bar code
            // 3210002 is the one the refusal test types again.
            const QString code = QStringLiteral("AR000%1").arg(id);
            sql(QStringLiteral("UPDATE Article SET Nom_Article = ?, Code_famille = 'F1', Type_Calcul = 1, "
                               "Stock_Initial = 0 WHERE Num_Ligne = ?"),
                {QStringLiteral("Article %1").arg(id), id});
            sql(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre) VALUES (?, ?, ?)"),
                {id, code, QStringLiteral("321000%1").arg(id)});
            sql(QStringLiteral("INSERT INTO Stocks (Num_Ligne, Code_article) VALUES (?, ?)"), {id, code});
        }
        // No user counts as connected until a test changes it. The code-change tests rely on this.
        common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
        module->Article.open();
    }
    // The cascade hook is reset so a throwing hook installed by one test does not fire in later
    // ones.
    void TearDown() override
    {
        tdv::data::articleCascadeStepHook() = {};
        UserLevel = savedLevel_;
        StockTest::TearDown();
    }

    tdv::db::Database &common() { return folder->common(); }

public:
    // Public so the plain lambdas in the refusal cases, which receive an ArticlesTest&, can reach
    // the card's fields.
    tdv::db::Field *article(const char *name)
    {
        return module->Article.fieldByName(QString::fromLatin1(name));
    }

protected:
    // A second workstation on the same folder tries the card's tables.
    bool anotherSessionCanLock(const QStringList &tables)
    {
        tdv::db::Database other(nullptr, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        // The check passes only if each table can be locked and unlocked in turn. A single
        // EngineError makes it fail, while the remaining tables are still tried.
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

    // The least a new article needs to pass the checks: a designation, family F1, price mode 1,
    // purchase price 8 and sale price 12.
    void fillNewArticle(const QString &name)
    {
        article("Nom_Article")->setAsString(name);
        article("Code_famille")->setAsString(QStringLiteral("F1"));
        article("Type_Calcul")->setValue(1);
        article("Pu_achat_HT")->setValue(8.0);
        article("Pu_Vente_HT")->setValue(12.0);
    }
    // The code is formed from the prefix and number, so entry("0007") stands for AR0007.
    static ArticleEntry entry(const QString &number, const QString &prefix = QStringLiteral("AR"))
    {
        ArticleEntry e;
        e.prefix = prefix;
        e.number = number;
        return e;
    }
    // A confirmation callback that answers yes to every question.
    static bool yes(const QString &, const QString &) { return true; }

    // The table name is spliced into the SQL, and the code is bound as a parameter.
    int countWhere(const QString &table, const QString &code)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Code_article = ?").arg(table), {code})
            .toInt();
    }

private:
    quint16 savedLevel_ = 0;
};

// A managed article with an initial stock of 5 posts a single entry movement at the purchase price
// into its main warehouse. It also sets the article, warehouse row and Stocks figures to 5 and
// marks the initial stock as posted (Valider).
TEST_F(ArticlesTest, StockManagedArticleWithInitialStockPostsOneEntryIntoItsMainWarehouse)
{
    ArticleEdit edit(*module);
    edit.common = &common();
    edit.beginCreate();
    // beginCreate fills the main warehouse with DEPOT01, the first warehouse.
    EXPECT_EQ(article("Code_depot")->asString(), QStringLiteral("DEPOT01"));
    fillNewArticle(QStringLiteral("Vis 4x40"));
    article("STOCK_GERE")->setValue(true);
    article("Stock_Initial")->setValue(5.0);
    article("Stock_Min")->setValue(1.0);
    article("Stock_Max")->setValue(20.0);

    ASSERT_TRUE(edit.save(entry(QStringLiteral("0007")), yes).ok());

    const QString code = QStringLiteral("AR0007");
    const auto moves =
        db().rows(QStringLiteral("SELECT Type_Mvt, Quantite, Libelle, Code_depot, Operation, PU_Ht "
                                 "FROM Mvt_Stk WHERE Code_Article = ?"),
                  {code});
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0][0].toString(), QStringLiteral("E"));
    EXPECT_DOUBLE_EQ(moves[0][1].toDouble(), 5);
    EXPECT_EQ(moves[0][2].toString(), QStringLiteral("Entrée du stock initial"));
    EXPECT_EQ(moves[0][3].toString(), QStringLiteral("DEPOT01")); // the whole code, not six characters
    EXPECT_EQ(moves[0][4].toString(), QStringLiteral("A"));
    // The movement's unit price is the purchase price typed in fillNewArticle.
    EXPECT_DOUBLE_EQ(moves[0][5].toDouble(), 8);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", code), 5);
    EXPECT_TRUE(value(QStringLiteral("SELECT Valider FROM Article WHERE Code_article = ?"), {code}).toBool());
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("DEPOT01"), code).toDouble(), 5);
    EXPECT_TRUE(value(QStringLiteral("SELECT STOCK_GERE FROM det_dep WHERE Code_depot = 'DEPOT01' AND "
                                     "Code_article = ?"),
                      {code})
                    .toBool());
    // Only the main warehouse gets a row. DEPOT02 has none, so its read is not a valid value.
    EXPECT_FALSE(depotStock(QStringLiteral("DEPOT02"), code).isValid());
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Stock_actuel FROM Stocks WHERE Code_article = ?"), {code}).toDouble(),
        5);
    EXPECT_EQ(countWhere(QStringLiteral("Art_anx"), code), 1);
    // The card shows the stored article, and the locks are free at once.
    EXPECT_EQ(module->Article.state(), tdv::db::DataSetState::Browse);
    EXPECT_EQ(article("Code_article")->asString(), code);
    // A successful save gives up the card's locks, and another session can take all of them.
    EXPECT_FALSE(edit.holdsLocks());
    EXPECT_TRUE(anotherSessionCanLock(ArticleEdit::lockedTables()));
}

// Stock_Initial is typed, but STOCK_GERE is never set. The save stores 0 as both initial and
// current stock and posts no movement.
TEST_F(ArticlesTest, ArticleWithoutManagedStockStoresNoStockWhateverWasTyped)
{
    ArticleEdit edit(*module);
    edit.beginCreate();
    fillNewArticle(QStringLiteral("Prestation"));
    article("Stock_Initial")->setValue(9.0);
    ASSERT_TRUE(edit.save(entry(QStringLiteral("0008")), yes).ok());
    EXPECT_DOUBLE_EQ(articleValue("Stock_Initial", QStringLiteral("AR0008")), 0);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("AR0008")), 0);
    EXPECT_EQ(count("Mvt_Stk"), 0);
}

// For each check, a new entry with one fault is saved and refused. The test then reads the
// refusal's key, its box caption and a word of its text, and checks that the entry is still in
// Insert with no table changed.
TEST_F(ArticlesTest, EachRefusalNamesItsCauseAndWritesNothing)
{
    struct Case {
        const char *what;
        // Left empty for cases whose fault lies in the number or bar code. The loop then skips it.
        std::function<void(ArticlesTest &)> change;
        QString number;
        QString barcode;
        const char *key;     // the refusal
        const char *caption; // its box's caption
        QString text;
    };
    // The number "0002" makes AR0002, which already exists. The bar code "3210002" is AR0002's, so
    // that refusal's text names the article that holds it.
    const QList<Case> cases{
        {"empty number",
         {},
         QString(),
         QString(),
         "strmsgCodeArticleNumberMissing",
         "Code article",
         QStringLiteral("numéro")},
        {"code of another article",
         {},
         QStringLiteral("0002"),
         QString(),
         "strmsgProductIdAlreadyUsed",
         "Code article",
         QStringLiteral("déjà")},
        {"no family", [](ArticlesTest &t) { t.article("Code_famille")->setAsString(QString()); },
         QStringLiteral("0009"), QString(), "strstrMustLinkProductToCategory", "Famille",
         QStringLiteral("famille")},
        {"designation of another article",
         [](ArticlesTest &t) { t.article("Nom_Article")->setAsString(QStringLiteral("Article 1")); },
         QStringLiteral("0009"), QString(), "strmsgProductNameAlreadyUsed", "Désignation",
         QStringLiteral("désignation")},
        {"bar code of another article",
         {},
         QStringLiteral("0009"),
         QStringLiteral("3210002"),
         "strmsgBarCodeAlreadyAffected",
         "Erreur",
         QStringLiteral("AR0002")},
        {"minimum above maximum",
         [](ArticlesTest &t) {
             t.article("STOCK_GERE")->setValue(true);
             t.article("Stock_Min")->setValue(9.0);
             t.article("Stock_Max")->setValue(3.0);
         },
         QStringLiteral("0009"), QString(), "strmsgStockMinMustBeUnderMax", "Erreur", QStringLiteral("Min")},
        {"alert date without expiry date",
         [](ArticlesTest &t) {
             t.article("Date_fabrication")->setAsDate(QDate(2026, 1, 1));
             t.article("Date_Alerte")->setAsDate(QDate(2026, 6, 1));
         },
         QStringLiteral("0009"), QString(), "strstrMustEnterDatePeremption", "Péremption",
         QStringLiteral("péremption")},
        {"initial stock without a warehouse",
         [](ArticlesTest &t) {
             t.article("STOCK_GERE")->setValue(true);
             t.article("Stock_Initial")->setValue(5.0);
             t.article("Code_depot")->setAsString(QString());
         },
         QStringLiteral("0009"), QString(), "strmsgInitialStockNeedsDepot", "Stocks",
         QStringLiteral("dépôt")},
        {"sale price missing", [](ArticlesTest &t) { t.article("Pu_Vente_HT")->setValue(0.0); },
         QStringLiteral("0009"), QString(), "strmsgPriceMissing", "Prix unitaire",
         QStringLiteral("Vente manquant")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ArticleEdit edit(*module);
        edit.beginCreate();
        fillNewArticle(QStringLiteral("Nouvel article"));
        if (c.change)
            c.change(*this);
        // Each case uses its own number and bar code. An empty number is the fault of the first
        // case.
        ArticleEntry e = entry(c.number);
        e.barcode = c.barcode;
        const Refusal refused = edit.save(e, yes);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.key, QString::fromLatin1(c.key));
        EXPECT_EQ(tdv::data::articleRefusalCaption(refused), QString::fromUtf8(c.caption));
        // The text is matched letter case aside, and the full text is printed on failure.
        EXPECT_TRUE(refused.text().contains(c.text, Qt::CaseInsensitive)) << refused.text().toStdString();
        // The entry stays for correction; nothing reached the tables.
        EXPECT_EQ(module->Article.state(), tdv::db::DataSetState::Insert);
        // Two rows in Article, Art_anx and Stocks are the ones SetUp made, so the refused save
        // wrote nothing.
        EXPECT_EQ(count("Article"), 2);
        EXPECT_EQ(count("Art_anx"), 2);
        EXPECT_EQ(count("Stocks"), 2);
        EXPECT_EQ(count("Mvt_Stk"), 0);
        // cancel ends the insert and frees the locks, so the next case can begin its own edit.
        edit.cancel();
        EXPECT_TRUE(anotherSessionCanLock(ArticleEdit::lockedTables()));
    }
}

TEST_F(ArticlesTest, SaveDerivesThePricesOfThePriceMode)
{
    DecimalCurrency = 2;
    struct Case {
        int mode;
        double achat, marge, ht, ttc;
        double expectHt, expectMarge, expectPamp;
    };
    const QList<Case> cases{
        {1, 80, 0, 100, 0, 100, 25, 80}, // margin from the two prices
        {2, 80, 25, 0, 0, 100, 25, 80},  // sale price from the margin
        {3, 80, 0, 100, 119, 100, 25, 80},
    };
    // The numbers start at 0020 and go up by one per case, so each save creates a new code.
    int n = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ArticleEdit edit(*module);
        edit.beginCreate();
        fillNewArticle(QStringLiteral("Article au prix %1").arg(c.mode));
        article("Type_Calcul")->setValue(c.mode);
        article("Pu_achat_HT")->setValue(c.achat);
        article("Marge")->setValue(c.marge);
        article("Pu_Vente_HT")->setValue(c.ht);
        // In mode 3 a tax-included price of 119 is typed as well, and the stored price without tax
        // stays 100.
        article("PU_VENTE_TTC")->setValue(c.ttc);
        const QString number = QStringLiteral("00%1").arg(n++);
        ASSERT_TRUE(edit.save(entry(number), yes).ok());
        const QString code = QStringLiteral("AR") + number;
        EXPECT_DOUBLE_EQ(articleValue("Pu_Vente_HT", code), c.expectHt);
        EXPECT_DOUBLE_EQ(articleValue("Marge", code), c.expectMarge);
        EXPECT_DOUBLE_EQ(articleValue("PAMP", code), c.expectPamp);
        EXPECT_DOUBLE_EQ(articleValue("PU_REVIENT", code), c.achat);
    }
    DecimalCurrency = 0;
}

// Once the initial stock is posted (Valider), a different initial stock is refused. Stopping stock
// management needs the user's yes, and when saved it clears STOCK_GERE on the warehouse row and on
// Stocks. The stock of 4 stays, and no movement is posted.
TEST_F(ArticlesTest, ModificationKeepsThePostedInitialStockAndGivesTheWarehouseRowTheCurrentFlag)
{
    setDepotStock(1, QStringLiteral("DEPOT01"), QStringLiteral("AR0001"), 4);
    // Every warehouse row is first marked managed, so clearing the flag shows on the article's
    // row.
    sql(QStringLiteral("UPDATE det_dep SET STOCK_GERE = ?"), {true});
    module->Article.refresh();
    module->Article.locate(QStringLiteral("Num_Ligne"), 1);

    // A posted initial stock cannot be typed again.
    sql(QStringLiteral("UPDATE Article SET Valider = ?, Stock_Initial = 4 WHERE Num_Ligne = 1"), {true});
    module->Article.refresh();
    {
        ArticleEdit edit(*module);
        edit.beginModify();
        article("Stock_Initial")->setValue(9.0);
        // 9 differs from the posted 4, which gives the refusal.
        const Refusal refused = edit.save(entry(QStringLiteral("0001")), yes);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.key, QStringLiteral("strmsgInitialStockAlreadyValided"));
        // Stopping the stock management is asked, and No keeps it.
        article("Stock_Initial")->setValue(4.0);
        article("STOCK_GERE")->setValue(false);
        // A callback answering No turns the save into kArticleDeclined instead of an error.
        EXPECT_TRUE(edit.save(entry(QStringLiteral("0001")), [](auto &, auto &) { return false; })
                        .is(tdv::data::kArticleDeclined));
        ASSERT_TRUE(edit.save(entry(QStringLiteral("0001")), yes).ok());
    }
    EXPECT_FALSE(
        value(QStringLiteral("SELECT STOCK_GERE FROM det_dep WHERE Code_article = 'AR0001'")).toBool());
    // The warehouse stock of 4 is kept when management stops.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("DEPOT01"), QStringLiteral("AR0001")).toDouble(), 4);
    EXPECT_EQ(count("Mvt_Stk"), 0);
    EXPECT_FALSE(value(QStringLiteral("SELECT STOCK_GERE FROM Stocks WHERE Num_Ligne = 1")).toBool());
}

// Puts AR0001 into each table and column listed by articleCodeColumns. Art_anx and Stocks are
// skipped because SetUp already gave them a row of AR0001. The card is left on article 1.
class ArticleCodeChangeTest : public ArticlesTest {
protected:
    void SetUp() override
    {
        ArticlesTest::SetUp();
        // AR0001 is named by a line of every kind of table.
        for (const auto &[table, column] : tdv::data::articleCodeColumns()) {
            // Art_anx and Stocks would get a second AR0001 row, and the counts would then differ
            // from the rest.
            if (table == QLatin1String("Art_anx") || table == QLatin1String("Stocks"))
                continue;
            db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, column),
                      {QStringLiteral("AR0001")});
        }
        sql(QStringLiteral("UPDATE det_dep SET Code_depot = 'DEPOT01', num_ligne = 1"));
        module->Article.refresh();
        ASSERT_TRUE(module->Article.locate(QStringLiteral("Num_Ligne"), 1));
    }
    // Sums the rows that name the code over every listed column, so a rename must move this whole
    // count to the new code.
    int referencesTo(const QString &code)
    {
        int n = 0;
        for (const auto &[table, column] : tdv::data::articleCodeColumns())
            n += value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {code})
                     .toInt();
        return n;
    }
    // common is given first so the save can count the connected users before changing the code.
    Refusal renameTo(ArticleEdit &edit, const QString &number)
    {
        edit.common = &common();
        edit.beginModify();
        return edit.save(entry(number), yes);
    }
};

// While another user is connected, a code change is refused before any row is written. An
// unreadable count, from a common database that was never opened, is refused the same way.
TEST_F(ArticleCodeChangeTest, IsRefusedBeforeAnyWriteWhileAnotherUserIsConnectedOrTheCountIsUnreadable)
{
    common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {true});
    common().exec(QStringLiteral("INSERT INTO users (UserName, Level, Connected) VALUES ('caisse', 2, ?)"),
                  {true});
    // The total before the attempt, compared afterwards to show nothing moved.
    const int before = referencesTo(QStringLiteral("AR0001"));
    {
        ArticleEdit edit(*module);
        const Refusal refused = renameTo(edit, QStringLiteral("0100"));
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.is("strmsgMustDisconnectUsers"));
    }
    EXPECT_EQ(referencesTo(QStringLiteral("AR0001")), before);
    EXPECT_EQ(countWhere(QStringLiteral("Article"), QStringLiteral("AR0001")), 1);

    // A count that cannot be read does not mean "alone".
    common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
    // The database is given a name but never opened, so any count read through it fails.
    tdv::db::Database broken(nullptr, QStringLiteral("broken"));
    ArticleEdit edit(*module);
    edit.beginModify();
    edit.common = &broken; // never opened
    const Refusal refused = edit.save(entry(QStringLiteral("0100")), yes);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.is("strmsgMustDisconnectUsers"));
    EXPECT_EQ(referencesTo(QStringLiteral("AR0001")), before);
}

// With admin as the only connected user, the code change rewrites every listed column. AR0001 then
// has no rows left, AR0100 has as many as AR0001 had, and AR0002 is untouched.
TEST_F(ArticleCodeChangeTest, AloneRewritesEveryTableThatNamesTheArticle)
{
    common().exec(QStringLiteral("UPDATE users SET Connected = ? WHERE UserName = 'admin'"), {true});
    const int before = referencesTo(QStringLiteral("AR0001"));
    ArticleEdit edit(*module);
    ASSERT_TRUE(renameTo(edit, QStringLiteral("0100")).ok());
    EXPECT_EQ(referencesTo(QStringLiteral("AR0001")), 0);
    EXPECT_EQ(referencesTo(QStringLiteral("AR0100")), before);
    EXPECT_EQ(countWhere(QStringLiteral("Article"), QStringLiteral("AR0100")), 1);
    // The other article is untouched.
    EXPECT_EQ(countWhere(QStringLiteral("Article"), QStringLiteral("AR0002")), 1);
    EXPECT_TRUE(anotherSessionCanLock(ArticleEdit::lockedTables()));
}

// The hook throws when the cascade reaches Detail_Livraison. The EngineError reaches the caller,
// and every table, the designation included, is back as before. The card stays in Edit with the
// typed values and keeps Article locked until cancel.
TEST_F(ArticleCodeChangeTest, AFailureInTheCascadeLeavesEverythingAsBefore)
{
    const int before = referencesTo(QStringLiteral("AR0001"));
    // The hook is called with each table name as the cascade reaches it. Throwing from it stands
    // for an engine failure in the middle of the cascade.
    tdv::data::articleCascadeStepHook() = [](const QString &table) {
        if (table == QLatin1String("Detail_Livraison"))
            throw tdv::db::EngineError(tdv::db::ErrorCode::General, QStringLiteral("disk gone"));
    };
    ArticleEdit edit(*module);
    edit.common = &common();
    edit.beginModify();
    article("Nom_Article")->setAsString(QStringLiteral("Renamed"));
    // Every user is disconnected by the fixture, so the count reads as alone and the save reaches
    // the cascade.
    EXPECT_THROW(edit.save(entry(QStringLiteral("0100")), yes), tdv::db::EngineError);
    EXPECT_EQ(referencesTo(QStringLiteral("AR0001")), before);
    EXPECT_EQ(referencesTo(QStringLiteral("AR0100")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT Nom_Article FROM Article WHERE Num_Ligne = 1")).toString(),
              QStringLiteral("Article 1"));
    // The entries wait for another try; cancel frees the tables.
    EXPECT_EQ(module->Article.state(), tdv::db::DataSetState::Edit);
    EXPECT_EQ(article("Nom_Article")->asString(), QStringLiteral("Renamed"));
    // The failed save still holds the card's lock on Article.
    EXPECT_FALSE(anotherSessionCanLock({QStringLiteral("Article")}));
    edit.cancel();
    EXPECT_TRUE(anotherSessionCanLock(ArticleEdit::lockedTables()));
}

// Charge 901 is spread by weight and applies to article 1. Saving without a gross weight is
// refused, and the refusal points at the Poids brut field. Once POID_BRUT is set to 2.5 the same
// save is accepted.
TEST_F(ArticlesTest, ModificationCheckedAgainstTheChargesDistribution)
{
    common().exec(QStringLiteral("INSERT INTO charge (Charge_id, Repartir_charge) VALUES (901, 'poids')"));
    sql(QStringLiteral(
        "INSERT INTO article_charge (ligne_id, charge_id, article_id, taux) VALUES (1, 901, 1, 5)"));
    module->Article.locate(QStringLiteral("Num_Ligne"), 1);
    ArticleEdit edit(*module);
    edit.beginModify();
    const Refusal refused = edit.save(entry(QStringLiteral("0001")), yes);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.key, QStringLiteral("strstrErreurChargePoid"));
    EXPECT_EQ(tdv::data::articleRefusalCaption(refused), QStringLiteral("Poids brut"));
    article("POID_BRUT")->setValue(2.5);
    EXPECT_TRUE(edit.save(entry(QStringLiteral("0001")), yes).ok());
}

// F2 is a child of F1, and each family has one charge. The new F2 article receives only F1's
// charge 7, the top family's. Importing again for the same article adds 0 rows.
TEST_F(ArticlesTest, SavingImportsTheChargesOfTheTopFamilyOnce)
{
    sql(QStringLiteral("INSERT INTO famille (ID, Code_famille, Libelle, PARENT) VALUES (2, 'F2', 'Vis', 1)"));
    sql(QStringLiteral(
        "INSERT INTO famille_charge (ligne_id, charge_id, famille_id, taux) VALUES (1, 7, 1, 2.5)"));
    sql(QStringLiteral(
        "INSERT INTO famille_charge (ligne_id, charge_id, famille_id, taux) VALUES (2, 8, 2, 9)"));
    ArticleEdit edit(*module);
    edit.beginCreate();
    fillNewArticle(QStringLiteral("Vis inox"));
    article("Code_famille")->setAsString(QStringLiteral("F2"));
    ASSERT_TRUE(edit.save(entry(QStringLiteral("0010")), yes).ok());
    const int id =
        value(QStringLiteral("SELECT Num_Ligne FROM Article WHERE Code_article = 'AR0010'")).toInt();
    const auto rows =
        db().rows(QStringLiteral("SELECT charge_id, taux FROM article_charge WHERE article_id = ?"), {id});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 7);
    EXPECT_EQ(tdv::data::importChargeFromFamille(*module, id, QStringLiteral("F2")), 0);
}

// Rows are added one at a time. Each new row gets the next indice and a minimum quantity one above
// the previous row's saved maximum: 1, 11, 21, …, 51. A seventh row is refused without being
// created.
TEST_F(ArticlesTest, PriceGridTakesSixRowsInOrderAndRefusesTheSeventh)
{
    const QString code = QStringLiteral("AR0001");
    for (int i = 1; i <= 6; ++i) {
        Refusal refused;
        // addPriceRow returns the new row's id and reports a refusal through the pointer.
        const int id = tdv::data::addPriceRow(*module, code, &refused);
        ASSERT_TRUE(refused.ok()) << i;
        const auto rows = tdv::data::priceRows(db(), code);
        EXPECT_EQ(rows.last().indice, i);
        // Row i = 3 follows a saved maximum of 20, so its minimum is 21.
        EXPECT_DOUBLE_EQ(rows.last().qteMin, i == 1 ? 1 : (i - 1) * 10 + 1);
        // The row's values are the id, the indice, a price of 10 − 0.5 × i, the minimum quantity
        // and a maximum of 10 × i. A 0 purchase price leaves nothing to compare the price against.
        ASSERT_TRUE(
            tdv::data::savePriceRow(*module, {id, i, 10.0 - i * 0.5, rows.last().qteMin, i * 10.0}, 0, {})
                .ok());
    }
    EXPECT_TRUE(
        value(QStringLiteral("SELECT Enable_Tarif FROM Article WHERE Code_article = ?"), {code}).toBool());
    Refusal refused;
    // A refused seventh row returns id 0.
    EXPECT_EQ(tdv::data::addPriceRow(*module, code, &refused), 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.text(), QStringLiteral("Six indices tarifaires maximum"));
    EXPECT_EQ(tdv::data::articleRefusalCaption(refused), QStringLiteral("Tarifs"));
    EXPECT_EQ(tdv::data::priceRows(db(), code).size(), 6);
    // The rows belong to AR0001 alone.
    EXPECT_EQ(tdv::data::priceRows(db(), QStringLiteral("AR0002")).size(), 0);

    // Deleting every row switches the grid off.
    for (const PriceRow &r : tdv::data::priceRows(db(), code))
        tdv::data::deletePriceRow(*module, code, r.numLigne);
    // Once every row is deleted, Enable_Tarif is cleared.
    EXPECT_FALSE(
        value(QStringLiteral("SELECT Enable_Tarif FROM Article WHERE Code_article = ?"), {code}).toBool());
}

// savePriceRow checks one row: a zero price and a minimum above the maximum are refused. A price
// of 7 under the purchase price of 8 is asked about, and No declines the save. checkPriceRanges
// then checks all rows together.
TEST_F(ArticlesTest, PriceRowsAreCheckedOneByOneAndAsRanges)
{
    // A row: price 0 and an inverted range are refused, a price under the
    // purchase price only when the user says No.
    EXPECT_EQ(tdv::data::savePriceRow(*module, {1, 1, 0, 1, 5}, 8, {}).key,
              QStringLiteral("strmsgInputValeurHT"));
    EXPECT_EQ(tdv::data::savePriceRow(*module, {1, 1, 9, 6, 5}, 8, {}).key,
              QStringLiteral("strmsgMinQtyMustUnderMax"));
    EXPECT_TRUE(tdv::data::savePriceRow(*module, {1, 1, 7, 1, 5}, 8, [](auto &, auto &) {
                    return false;
                }).is(tdv::data::kArticleDeclined));

    using R = PriceRangeCheck::Result;
    // The result, the indice of the first faulty row (0 when there is none) and the text always
    // given with it.
    struct Case {
        QList<PriceRow> rows;
        R result;
        int indice;
    };
    // Ranges are inclusive, so 1–10 followed by 10–20 overlaps at 10. 11–10 is inverted in row 2.
    // In the last case, row 3's 15–30 falls inside row 2's 11–20, so indice 3 is reported.
    const QList<Case> cases{
        {{}, R::NoRows, 0},
        {{{1, 1, 9, 1, 10}, {2, 2, 8, 11, 20}}, R::Correct, 0},
        {{{1, 1, 9, 5, 5}, {2, 2, 8, 6, 9}}, R::Correct, 0}, // a single quantity is a range
        {{{1, 1, 9, 1, 10}, {2, 2, 8, 11, 10}}, R::Inverted, 2},
        {{{1, 1, 9, 1, 10}, {2, 2, 8, 5, 8}}, R::Overlapping, 2},
        {{{1, 1, 9, 1, 10}, {2, 2, 8, 10, 20}}, R::Overlapping, 2}, // shares quantity 10
        {{{1, 1, 9, 1, 10}, {2, 2, 8, 11, 20}, {3, 3, 7, 15, 30}}, R::Overlapping, 3},
    };
    for (const Case &c : cases) {
        const PriceRangeCheck check = tdv::data::checkPriceRanges(c.rows);
        EXPECT_EQ(check.result, c.result) << check.text.toStdString();
        EXPECT_EQ(check.indice, c.indice);
        // A text is given for every result, the correct ones included.
        EXPECT_FALSE(check.text.isEmpty());
    }
}

// Leading capital letters form the prefix and the digits form the number. A code starting with a
// lowercase letter, "a12", gives no prefix and "12" as its number.
TEST_F(ArticlesTest, CodesSplitIntoPrefixAndNumber)
{
    const QList<std::array<QString, 3>> cases{
        {QStringLiteral("AR0001"), QStringLiteral("AR"), QStringLiteral("0001")},
        {QStringLiteral("A1234"), QStringLiteral("A"), QStringLiteral("1234")},
        {QStringLiteral("123"), QString(), QStringLiteral("123")},
        {QStringLiteral("a12"), QString(), QStringLiteral("12")},
    };
    for (const auto &c : cases) {
        const auto parts = tdv::data::splitArticleCode(c[0]);
        EXPECT_EQ(parts.prefix, c[1]) << c[0].toStdString();
        EXPECT_EQ(parts.number, c[2]) << c[0].toStdString();
    }
}

// det_dep is locked by another session, so beginCreate fails with TableBusy. The edit holds no
// lock, the card stays in Browse, and once the other session lets go all the card's tables can be
// locked.
TEST_F(ArticlesTest, ABusyTableRefusesTheEditAndLeavesNoLockBehind)
{
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    // Only det_dep is held, so any lock the edit took on other tables before reaching it must also
    // be released for the last check to pass.
    other.lockTable(QStringLiteral("det_dep"));
    ArticleEdit edit(*module);
    try {
        edit.beginCreate();
        ADD_FAILURE() << "the edit began";
    } catch (const tdv::db::EngineError &e) {
        EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
    }
    EXPECT_FALSE(edit.holdsLocks());
    EXPECT_EQ(module->Article.state(), tdv::db::DataSetState::Browse);
    other.unlockTable(QStringLiteral("det_dep"));
    other.close();
    EXPECT_TRUE(anotherSessionCanLock(ArticleEdit::lockedTables()));
}

TEST_F(ArticlesTest, AccessLevelIsAskedBeforeAnyLock)
{
    // Level 2 is below what the card's edits ask for.
    UserLevel = 2;
    ArticleEdit edit(*module);
    // Each entry point is refused by the level check with SilentAbort, and none leaves a lock
    // behind.
    EXPECT_THROW(edit.beginCreate(), tdv::SilentAbort);
    EXPECT_FALSE(edit.holdsLocks());
    EXPECT_THROW(edit.beginModify(), tdv::SilentAbort);
    // A null refusal pointer is accepted, since the level check rejects the call before a refusal
    // is written.
    EXPECT_THROW(tdv::data::addPriceRow(*module, QStringLiteral("AR0001"), nullptr), tdv::SilentAbort);
    EXPECT_EQ(module->Article.state(), tdv::db::DataSetState::Browse);
    EXPECT_TRUE(anotherSessionCanLock(ArticleEdit::lockedTables()));
}

} // namespace

namespace {

// A tax-included price is split into an amount without tax, rounded to two decimals, and the tax
// as the rest. 10 at 19% gives 10 / 1.19 ≈ 8.403, so 8.40 and 1.60. 0.99 at 7% gives ≈ 0.925, so
// 0.93 and 0.06.
TEST(ArticlePrices, IncludingTaxPriceSplitsIntoRoundedAmounts)
{
    // The currency decimals are saved so the rounding setting does not leak into later tests.
    const int saved = DecimalCurrency;
    DecimalCurrency = 2;
    struct Case {
        double ttc, rate, ht, tax;
    };
    for (const Case &c : {Case{119, 19, 100, 19}, Case{119, 0, 119, 0}, Case{10, 19, 8.40, 1.60},
                          Case{0.99, 7, 0.93, 0.06}}) {
        const auto split = tdv::data::splitIncludingTax(c.ttc, c.rate);
        EXPECT_DOUBLE_EQ(split.ht, c.ht) << c.ttc << " at " << c.rate;
        EXPECT_DOUBLE_EQ(split.tax, c.tax) << c.ttc << " at " << c.rate;
    }
    // The margin is taken on cost: (100 − 80) / 80 = 25%.
    EXPECT_DOUBLE_EQ(tdv::data::marginOnCost(100, 80), 25);
    // A cost of 0 gives a margin of 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(tdv::data::marginOnCost(100, 0), 0);
    DecimalCurrency = saved;
}

} // namespace
