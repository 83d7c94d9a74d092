// Lookups of the data module: found keys give their row's value, missing keys
// give empty, 0 or false, and no dataset of the module moves.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <functional>
#include <memory>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// Each test gets a data module opened on the company alias, with every message box captured, and
// with two rows already in each table the lookups read. The tests then check answers, cursor
// positions and the `boxes` list.
class Lookups : public ProgramFolderTest {
protected:
    // The steps run in this order for a reason. The base fixture runs first so the company alias
    // exists before `mydb.open()`. The interceptor is installed before `fill()` and before any
    // lookup, so a box raised anywhere is recorded and answered with OK instead of waiting for a
    // click.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        module = std::make_unique<TDataModule1>();
        module->mydb.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        module->mydb.open();
        // Each box is appended to `boxes` and answered `mrOk`, so a lookup that reports a failure
        // to the user shows up as a non-empty list rather than as a hang.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return int(tdv::ui::mrOk);
        });
        fill();
    }
    void TearDown() override
    {
        // The interceptor captures `this`, so it is cleared before anything else is torn down.
        // After that, no box can reach a lambda whose fixture is gone.
        tdv::ui::setMessageInterceptor({});
        // The module is destroyed before the base TearDown, so its database closes while the
        // program folder still exists.
        module.reset();
        ProgramFolderTest::TearDown();
    }
    Database &db() { return module->mydb; }
    // Runs raw text, with optional bound values, on the module's own database. It goes around the
    // datasets, so rows appear without any of the module's cursors moving.
    void sql(const char *text, const QVariantList &params = {})
    {
        db().exec(QString::fromUtf8(text), params);
    }

    // Two rows in every table looked up: the first row is the one a getter
    // that ignored a failed search would answer with.
    void fill()
    {
        // Row 1, `A1`, has a distinct non-zero value in every column a getter reads, and row 2,
        // `B2`, has different ones. A getter that answers from the wrong row, or from whichever
        // row the cursor is on, gives a value the cases reject.
        sql("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Reference, STOCK_GERE, Pu_achat_HT, "
            "Code_depot, PAMP, Taux_Taxe, code_taxe, Type_Calcul, montant_tva, PU_REVIENT) VALUES "
            "(1, 'A1', 'Vis', 'R-1', 1, 10.5, 'DP0001', 5.25, 19, 2, 3, 1.5, 7.75), "
            "(2, 'B2', 'Écrou', 'R-2', 0, 20, 'DP0002', 6, 9, 1, 1, 0, 8.5)");
        sql("INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre) VALUES (1, 'A1', '6130000000011'), "
            "(2, 'B2', '6130000000028')");
        sql("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('DP0001', 'Central'), ('DP0002', 'Annexe')");
        // Only `A1` is stocked, and only in `DP0001`. This is why `ArticleExistsInDepot` is true
        // for `A1` and false for the key `999`.
        sql("INSERT INTO det_dep (num_ligne, Code_article, Code_depot) VALUES (1, 'A1', 'DP0001')");
        sql("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL0001', 'Dupont', 1), "
            "('CL0002', 'Martin', 0)");
        sql("INSERT INTO Four (Code_four, nom) VALUES ('FR0001', 'Fournil'), ('FR0002', 'Grossiste')");
        sql("INSERT INTO Commande_Client (Num_Commande, Bloque) VALUES ('CD0001', 1), ('CD0002', 0)");
        sql("INSERT INTO Commande_four (Id_Commande, Num_Commande, Bloque) VALUES ('00000001', 'CF0001', 1), "
            "('00000002', 'CF0002', 0)");
        sql("INSERT INTO Avoir (Num_Ligne, Num_Avoir, Valider) VALUES (1, 'AV0001', 1), (2, 'AV0002', 0)");
        // Dates are written as ISO texts. `FactureExists("FC0002", 2024-03-02)` matches row 2
        // only, and the later test relies on `FC0001` being tied to 2024-03-01.
        sql("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Valider) VALUES "
            "(1, 'FC0001', '2024-03-01', 1), (2, 'FC0002', '2024-03-02', 0)");
        sql("INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Valider) VALUES ('00000001', 'FF0001', 1), "
            "('00000002', 'FF0002', 0)");
        // Famille.id is given by the engine to records inserted through a
        // dataset; statements give it themselves.
        sql("INSERT INTO Famille (id, Code_famille, parent) VALUES (11, 'FAM1', 0), (12, 'FAM2', 0), "
            "(13, 'FAM11', 11), (14, 'FAM111', 13)");
        sql("INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (4, 'Acmé'), (5, 'Bosch')");
        sql("INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, Num_Commande) VALUES "
            "(1, 'SN-1', 'A1', 'CD0001'), (2, 'SN-2', 'B2', 'CD0002')");
        sql("INSERT INTO emplacement (EMPL_ID, EMPL_CODE) VALUES (1, 'RAYON-A'), (2, 'RAYON-B')");
        // `wilaya` lives in the common database, reached through the session by the alias
        // `quelsor`. It is emptied first so that exactly these two rows exist, which makes
        // `CountRecords` of `Oran` give 1.
        Database &common = *module->Session1.openDatabase(QStringLiteral("quelsor"));
        common.exec(QStringLiteral("DELETE FROM wilaya"));
        common.exec(
            QStringLiteral("INSERT INTO wilaya (code_Wil, WILAYA) VALUES ('16A', 'Alger'), ('31B', 'Oran')"));
    }
    // The module is held through a pointer so SetUp can build it after the base fixture and
    // TearDown can destroy it before the base fixture.
    std::unique_ptr<TDataModule1> module;
    // Every message box any lookup raised during the test, in order.
    QList<tdv::ui::MessageRecord> boxes;
};

// A getter asked for a key that exists and for one that does not.
struct GetterCase {
    const char *name;
    // Adapts each getter to a call taking a text key. Getters keyed by an integer convert it with
    // `toInt()`, so the missing key `999` becomes the id 999.
    std::function<QVariant(TDataModule1 &, const QString &)> get;
    QString key;
    // `found` is the answer expected for `key`, which is present in the data. `missing` is the
    // answer expected for the key `999`, which no table holds.
    QVariant found;
    QVariant missing;
};

} // namespace

TEST_F(Lookups, FoundKeysGiveTheirRowAndMissingKeysEmptyZeroOrFalse)
{
    using M = TDataModule1;
    // Several cases ask for the second row on purpose. For example, `GetArticleId("B2")` must give
    // 2, and `GetCodeArticleById(2)` must give `B2`. A getter that ignored a failed search and
    // answered from the first row would fail. `GetMarqueCode("ACME")` matching `Acmé` shows that
    // this lookup folds both case and accents.
    const GetterCase cases[] = {
        {"IsStockManaged", [](M &m, const QString &k) { return QVariant(m.IsStockManaged(k)); }, "A1", true,
         false},
        {"GetArticlePuAchat", [](M &m, const QString &k) { return QVariant(m.GetArticlePuAchat(k)); }, "A1",
         10.5, 0.0},
        {"GetArticleDepot", [](M &m, const QString &k) { return QVariant(m.GetArticleDepot(k)); }, "A1",
         QStringLiteral("DP0001"), QString()},
        {"GetArticlePamp", [](M &m, const QString &k) { return QVariant(m.GetArticlePamp(k)); }, "A1", 5.25,
         0.0},
        {"GetArticleTaxRate", [](M &m, const QString &k) { return QVariant(m.GetArticleTaxRate(k)); }, "A1",
         19.0, 0.0},
        {"GetCodeTaxeArticle", [](M &m, const QString &k) { return QVariant(m.GetCodeTaxeArticle(k)); }, "A1",
         2, 0},
        {"GetTypeCalcul", [](M &m, const QString &k) { return QVariant(m.GetTypeCalcul(k)); }, "A1", 3, 0},
        {"GetMontantTvaArticle", [](M &m, const QString &k) { return QVariant(m.GetMontantTvaArticle(k)); },
         "A1", 1.5, 0.0},
        {"GetArticleId", [](M &m, const QString &k) { return QVariant(m.GetArticleId(k)); }, "B2", 2, 0},
        {"GetCodeArticleById",
         [](M &m, const QString &k) { return QVariant(m.GetCodeArticleById(k.toInt())); }, "2",
         QStringLiteral("B2"), QString()},
        {"GetCodeArticleByBarcode",
         [](M &m, const QString &k) { return QVariant(m.GetCodeArticleByBarcode(k)); }, "6130000000028",
         QStringLiteral("B2"), QString()},
        {"GetPuRevient by code", [](M &m, const QString &k) { return QVariant(m.GetPuRevient(0, k)); }, "A1",
         7.75, 0.0},
        {"GetPuRevient by id", [](M &m, const QString &k) { return QVariant(m.GetPuRevient(k.toInt(), {})); },
         "2", 8.5, 0.0},
        {"GetIdFamille", [](M &m, const QString &k) { return QVariant(m.GetIdFamille(k, false)); }, "FAM2",
         12, 0},
        {"GetFournisseurNom", [](M &m, const QString &k) { return QVariant(m.GetFournisseurNom(k)); },
         "FR0002", QStringLiteral("Grossiste"), QString()},
        {"GetClientNom", [](M &m, const QString &k) { return QVariant(m.GetClientNom(k)); }, "CL0002",
         QStringLiteral("Martin"), QString()},
        {"IsClientExonere", [](M &m, const QString &k) { return QVariant(m.IsClientExonere(k)); }, "CL0001",
         true, false},
        {"IsCommandeBloquee", [](M &m, const QString &k) { return QVariant(m.IsCommandeBloquee(k)); },
         "CD0001", true, false},
        {"IsCommandeFourBloquee", [](M &m, const QString &k) { return QVariant(m.IsCommandeFourBloquee(k)); },
         "CF0001", true, false},
        {"IsAvoirValide", [](M &m, const QString &k) { return QVariant(m.IsAvoirValide(k)); }, "AV0001", true,
         false},
        {"IsFactureAchatValideeByNum",
         [](M &m, const QString &k) { return QVariant(m.IsFactureAchatValideeByNum(k)); }, "FF0001", true,
         false},
        {"IsFactureValidee", [](M &m, const QString &k) { return QVariant(m.IsFactureValidee(k.toInt())); },
         "1", true, false},
        {"IsFactureAchatValidee", [](M &m, const QString &k) { return QVariant(m.IsFactureAchatValidee(k)); },
         "00000001", true, false},
        {"GetMarqueCode ignores case and accents",
         [](M &m, const QString &k) { return QVariant(m.GetMarqueCode(k)); }, "ACME", 4, 0},
        {"GetNumSerieCommande",
         [](M &m, const QString &k) { return QVariant(m.GetNumSerieCommande(k, QStringLiteral("B2"))); },
         "CD0002", QStringLiteral("SN-2"), QString()},
        {"ArticleExistsInDepot",
         [](M &m, const QString &k) { return QVariant(m.ArticleExistsInDepot(k, QStringLiteral("DP0001"))); },
         "A1", true, false},
        {"FactureExists",
         [](M &m, const QString &k) { return QVariant(m.FactureExists(k, QDate(2024, 3, 2))); }, "FC0002",
         true, false},
    };
    // Each getter is called twice: once with its present key and once with `999`.
    for (const GetterCase &c : cases) {
        // Names the getter in any failure message, since all cases share one pair of expectations.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.get(*module, c.key), c.found);
        // "999" is no id either: every key below is missing.
        EXPECT_EQ(c.get(*module, QStringLiteral("999")), c.missing);
    }
    // None of the lookups, whether the key was found or missing, may show a message box.
    EXPECT_TRUE(boxes.isEmpty());
}

// These cases check which tests compare case. `ArticleExists` and `DepotExists` compare codes
// exactly, so `a1` and `dp0002` are not found. The client, family, order, brand, location and
// wilaya tests accept another case. `ArticleNameExists("ECROU")` also matches `Écrou`, so it folds
// accents.
TEST_F(Lookups, ExactTestsKeepLetterCaseAndNameTestsIgnoreIt)
{
    struct Case {
        const char *name;
        std::function<bool(TDataModule1 &)> test;
        bool expected;
    };
    // `ArticleNameRefExists("Vis", "R-2")` pairs the name of row 1 with the reference of row 2.
    // The expected false shows that both values must match on the same row.
    const Case cases[] = {
        {"ArticleExists exact", [](TDataModule1 &m) { return m.ArticleExists(QStringLiteral("A1")); }, true},
        {"ArticleExists other case", [](TDataModule1 &m) { return m.ArticleExists(QStringLiteral("a1")); },
         false},
        {"DepotExists", [](TDataModule1 &m) { return m.DepotExists(QStringLiteral("DP0002")); }, true},
        {"DepotExists other case", [](TDataModule1 &m) { return m.DepotExists(QStringLiteral("dp0002")); },
         false},
        {"ClientExists other case", [](TDataModule1 &m) { return m.ClientExists(QStringLiteral("cl0002")); },
         true},
        {"ClientExists missing", [](TDataModule1 &m) { return m.ClientExists(QStringLiteral("CL0009")); },
         false},
        {"FamilleExists", [](TDataModule1 &m) { return m.FamilleExists(QStringLiteral("fam11")); }, true},
        {"ArticleNameExists folds accents",
         [](TDataModule1 &m) { return m.ArticleNameExists(QStringLiteral("ECROU")); }, true},
        {"ArticleNameRefExists both match",
         [](TDataModule1 &m) { return m.ArticleNameRefExists(QStringLiteral("vis"), QStringLiteral("r-1")); },
         true},
        {"ArticleNameRefExists of two rows",
         [](TDataModule1 &m) { return m.ArticleNameRefExists(QStringLiteral("Vis"), QStringLiteral("R-2")); },
         false},
        {"CommandeExists", [](TDataModule1 &m) { return m.CommandeExists(QStringLiteral("cd0001")); }, true},
        {"FournisseurExists", [](TDataModule1 &m) { return m.FournisseurExists(QStringLiteral("FR0003")); },
         false},
        {"MarqueExists", [](TDataModule1 &m) { return m.MarqueExists(QStringLiteral("bosch")); }, true},
        {"EmplacementExists", [](TDataModule1 &m) { return m.EmplacementExists(QStringLiteral("rayon-b")); },
         true},
        {"WilayaExists in the common database",
         [](TDataModule1 &m) { return m.WilayaExists(QStringLiteral("31b")); }, true},
        {"WilayaExists missing", [](TDataModule1 &m) { return m.WilayaExists(QStringLiteral("99")); }, false},
    };
    // Each case result is compared with `expected`, and the case name is printed on failure.
    for (const Case &c : cases)
        EXPECT_EQ(c.test(*module), c.expected) << c.name;
}

// This test stands for a window whose table sits on its second record while a lookup for a missing
// key runs. The position must survive the lookup.
TEST_F(Lookups, MissingKeysLeaveTheModuleCursorsWhereTheyStood)
{
    // The module's own tables, each on its second record as a window shows it.
    struct Cursor {
        tdv::db::Table *table;
        // Looks up the key `ZZ`, which is in no table, and returns the getter's empty answer.
        std::function<QVariant(TDataModule1 &)> missingLookup;
        QVariant expected;
    };
    const Cursor cursors[] = {
        {&module->Article, [](TDataModule1 &m) { return QVariant(m.GetArticleDepot(QStringLiteral("ZZ"))); },
         QString()},
        {&module->Article, [](TDataModule1 &m) { return QVariant(m.GetArticlePamp(QStringLiteral("ZZ"))); },
         0.0},
        {&module->CommandeFour,
         [](TDataModule1 &m) { return QVariant(m.IsCommandeFourBloquee(QStringLiteral("ZZ"))); }, false},
        {&module->avoir, [](TDataModule1 &m) { return QVariant(m.IsAvoirValide(QStringLiteral("ZZ"))); },
         false},
        {&module->facture_achat,
         [](TDataModule1 &m) { return QVariant(m.IsFactureAchatValideeByNum(QStringLiteral("ZZ"))); }, false},
        {&module->client, [](TDataModule1 &m) { return QVariant(m.ClientExists(QStringLiteral("ZZ"))); },
         false},
    };
    for (const Cursor &c : cursors) {
        SCOPED_TRACE(c.table->tableName().toStdString());
        // A table may already be open from an earlier entry (`Article` appears twice), so it is
        // opened only when inactive.
        if (!c.table->isActive())
            c.table->open();
        // `first()` followed by `next()` puts the cursor on record 2, a position that a lookup
        // leaving the cursor at the first row or at the end would not keep.
        c.table->first();
        c.table->next();
        const Bookmark before = c.table->bookmark();
        const int recNo = c.table->recNo();
        // Confirms that the table really has two rows. Without them, record 1 would also be the
        // last record, and a cursor move would go unseen.
        ASSERT_EQ(recNo, 2);
        EXPECT_EQ(c.missingLookup(*module), c.expected);
        // Both the record number and the bookmark must be unchanged. The bookmark catches a lookup
        // that moves away and lands on a different row with the same number.
        EXPECT_EQ(c.table->recNo(), recNo);
        EXPECT_TRUE(c.table->bookmark() == before);
    }
    // A lookup that finds its key does not move them either.
    EXPECT_EQ(module->GetArticlePamp(QStringLiteral("A1")), 5.25);
    // The earlier entries left `Article` on record 2, so a found lookup must not move it either.
    EXPECT_EQ(module->Article.recNo(), 2);
}

TEST_F(Lookups, FamilyRootFollowsTheParentChain)
{
    // `FAM1` has parent 0, so asking for the root gives its own id, 11.
    EXPECT_EQ(module->GetIdFamille(QStringLiteral("FAM1"), true), 11);   // top level: itself
    // The chain is followed parent by parent: `FAM111` (14) → 13 → 11, whose parent is 0, so the
    // root is 11. With `false` the family's own id, 14, is given.
    EXPECT_EQ(module->GetIdFamille(QStringLiteral("FAM111"), true), 11); // two levels deep: its grandparent
    EXPECT_EQ(module->GetIdFamille(QStringLiteral("FAM111"), false), 14);
    EXPECT_EQ(module->GetIdFamille(QStringLiteral("NONE"), true), 0);
    // A chain that loops ends (with no root to give).
    sql("INSERT INTO Famille (id, Code_famille, parent) VALUES (15, 'LOOP1', 16), (16, 'LOOP2', 15)");
    // 15 and 16 name each other as parents, so no family with parent 0 is ever reached. The test
    // expects the walk to stop and give 0 rather than loop forever.
    EXPECT_EQ(module->GetIdFamille(QStringLiteral("LOOP1"), true), 0);
    // The code wins over the id when both are given.
    EXPECT_EQ(module->GetPuRevient(2, QStringLiteral("A1")), 7.75);
}

// The generic helpers take a database alias, a statement and exactly one value, and bind that
// value to the statement's only parameter whatever it is named.
TEST_F(Lookups, GenericStatementsBindTheirOneParameter)
{
    const QString byCode = QStringLiteral("SELECT Code_article FROM Article WHERE Code_article = :Param1");
    // `database` is the alias passed for the module's company database. `quelsor` names the common
    // database further down.
    const QString db = QStringLiteral("database");
    EXPECT_TRUE(module->RecordExists(db, byCode, QStringLiteral("B2")));
    // The quoted text is bound as a value and compared as a code. No article has that code, so the
    // answer is false.
    EXPECT_FALSE(module->RecordExists(db, byCode, QStringLiteral("' OR '1'='1")));
    EXPECT_TRUE(
        module->RecordExistsInt(db, QStringLiteral("SELECT 1 FROM Article WHERE Num_Ligne = :id"), 1));
    EXPECT_FALSE(module->HasRecords(db, byCode, QStringLiteral("ZZ")));
    // Both clients have a name other than `x`, so the count is 2.
    EXPECT_EQ(
        module->CountRecords(db, QStringLiteral("SELECT * FROM Client WHERE nom <> :p"), QStringLiteral("x")),
        2);
    EXPECT_EQ(module->CountRecords(QStringLiteral("quelsor"),
                                   QStringLiteral("SELECT * FROM wilaya WHERE WILAYA = :p"),
                                   QStringLiteral("Oran")),
              1);
    // The name `article.db`, in lower case and with an extension, still counts the `Article`
    // table's two rows.
    EXPECT_EQ(module->TableRecordCount(QStringLiteral("article.db")), 2);

    // A statement without a parameter, or an unknown table, is an engine error.
    EXPECT_THROW(module->RecordExists(db, QStringLiteral("SELECT * FROM Article"), QStringLiteral("A1")),
                 EngineError);
    try {
        // The whole text is taken as a table name. No such table exists, so the call fails with
        // `NotFound`.
        module->TableRecordCount(QStringLiteral("Article; DROP TABLE Article"));
        ADD_FAILURE() << "an unknown table was counted";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound);
    }
    // The count is still 2 after the failed call, so the table survived it.
    EXPECT_EQ(module->TableRecordCount(QStringLiteral("Article")), 2);
}

TEST_F(Lookups, FactureExistsAnswersFalseWhenTheTableCannotBeRead)
{
    ASSERT_TRUE(module->FactureExists(QStringLiteral("FC0001"), QDate(2024, 3, 1)));
    // The number exists, but not on this date, so the invoice must match on both.
    EXPECT_FALSE(module->FactureExists(QStringLiteral("FC0001"), QDate(2024, 3, 2)));
    sql("DROP TABLE Facture");
    // With the table gone, this lookup answers false, and the check that follows requires that it
    // shows no box either.
    EXPECT_FALSE(module->FactureExists(QStringLiteral("FC0001"), QDate(2024, 3, 1)));
    EXPECT_TRUE(boxes.isEmpty());
    // Other lookups let the engine's error reach the caller.
    sql("DROP TABLE Avoir");
    // `IsAvoirValide` does not catch the engine's error, so the caller receives `EngineError`.
    EXPECT_THROW(module->IsAvoirValide(QStringLiteral("AV0001")), EngineError);
}
