// Creation of a new company folder: its tables, its first rows, the wait
// window's texts, and the refusal of a folder that already holds tables.
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "datalayer/schema/TfmCreateTable.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/TableAdmin.h"
#include "platform/i18n/Translator.h"
#include "testsupport/ProgramFolderFixture.h"

#include "datamodule_fixture.h"

#include <QDir>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// What the creation showed of its progress.
struct Shown {
    // Filled by RecordingProgress: caption and maximum come from begin(), so a maximum of -1 means
    // begin() was never called; texts and positions keep every call in order, duplicates included.
    QString caption;
    int maximum = -1;
    QStringList texts;
    QList<int> positions;
};

// Progress window that draws nothing and only records. The factory hands each one out as a
// unique_ptr, so it writes through a reference into the fixture's Shown, and what it recorded
// stays readable after the creation has destroyed it.
class RecordingProgress : public tdv::data::CreationProgress {
public:
    explicit RecordingProgress(Shown &shown) : shown_(shown) {}
    void begin(const QString &caption, int maximum) override
    {
        shown_.caption = caption;
        shown_.maximum = maximum;
    }
    void setText(const QString &text) override
    {
        shown_.texts << text;
        // With failAfter at 10, the first ten texts pass and the eleventh throws a "disk full"
        // EngineError, which stands for an engine failure in the middle of the creation; at -1 it
        // never throws.
        if (failAfter >= 0 && shown_.texts.size() > failAfter)
            throw EngineError(ErrorCode::General, QStringLiteral("disk full"));
    }
    void setPosition(int position) override { shown_.positions << position; }
    // Copied from the fixture's own failAfter each time the factory builds a window, so a test
    // sets the fixture's value before calling create().
    int failAfter = -1;

private:
    Shown &shown_;
};

class CreationTest : public ProgramFolderTest {
protected:
    // Language 1 and UserId 7 are read by the creation: the SysDb row it writes is checked for
    // UserId 7. The data folder and its alias "Neuf" must exist before any creation, since
    // create() names the folder only by its alias.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Language = 1;
        UserId = 7;
        folder->session(QStringLiteral("MaSession"));
        folder->company();
        dataPath = folder->root() + QStringLiteral("/Dossiers/Neuf/data");
        QDir().mkpath(dataPath);
        EngineConfig::instance().setAlias(QStringLiteral("Neuf"), dataPath);
        // The factory captures this, so every creation in a test records into the same shown;
        // tests reset shown between two creations to read only the second one's calls.
        tdv::data::setCreationProgressFactory([this](QWidget *) {
            auto p = std::make_unique<RecordingProgress>(shown);
            p->failAfter = failAfter;
            return p;
        });
    }
    void TearDown() override
    {
        // The factory is cleared because it captures this and would outlive the fixture; the
        // language goes back to 1 because one test switches it to 2.
        tdv::data::setCreationProgressFactory({});
        tdv::i18n::setLanguage(1);
        ProgramFolderTest::TearDown();
    }
    // StepPauseMs at 0 drops the pause between steps so a whole schema is created quickly; the
    // alias defaults to the folder made in SetUp.
    void create(const QString &alias = QStringLiteral("Neuf"))
    {
        TfmCreateTable creator;
        creator.StepPauseMs = 0;
        creator.SetDossierAlias(alias);
        creator.CreateDossierTables();
    }
    // Dereferenced without a check: every test here relies on the session holding a database named
    // "database".
    Database &company() { return *folder->session().findDatabase(QStringLiteral("database")); }
    QVariant one(const QString &sql, const QVariantList &params = {})
    {
        return company().scalar(sql, params);
    }

    QString dataPath;
    Shown shown;
    int failAfter = -1;
};

// Tables marked upgradeOnly must be missing from a new folder; every other table is compared
// column by column with the schema's layout.
TEST_F(CreationTest, NewFolderHoldsEveryTableOfTheSchemaInItsFirstLayoutButTheUpgradeOnlyOne)
{
    create();
    Database &db = company();
    EXPECT_EQ(db.aliasName(), QStringLiteral("Neuf")); // the company database follows the new folder
    for (const TableDef &t : tdv::data::companySchema().tables()) {
        SCOPED_TRACE(t.name.toStdString());
        if (t.upgradeOnly) {
            EXPECT_FALSE(db.tableExists(t.name));
            continue;
        }
        // A copy with its added columns cleared describes the table as first created, so
        // verifyTable checks the new folder against that first layout and not against the layout
        // later upgrades reach.
        TableDef first = t;
        first.added.clear();
        const TableAdmin::VerifyResult check = TableAdmin::verifyTable(db, t.name, &first);
        EXPECT_TRUE(check.ok) << check.problems.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(db.tableExists(QStringLiteral("COMMERCIAUX")));
    EXPECT_FALSE(db.tableExists(QStringLiteral("facturefour_taxe")));
}

TEST_F(CreationTest, NewFolderHoldsItsFirstRows)
{
    create();
    // Goods leave and enter the stock with the invoices.
    EXPECT_EQ(
        company()
            .rows(QStringLiteral("SELECT VALIDATION_STOCK_VENTE, VALIDATION_STOCK_ACHAT FROM parametre"))
            .front(),
        (QVariantList{QStringLiteral("FACTURE"), QStringLiteral("FACTURE")}));
    // One warehouse, "DP0001" "Central".
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM Depot")).toInt(), 1);
    const auto depot =
        company().rows(QStringLiteral("SELECT Code_depot, nom_depot, localisation_depot FROM Depot"));
    EXPECT_EQ(depot[0][0].toString(), QStringLiteral("DP0001"));
    EXPECT_EQ(depot[0][1].toString(), QStringLiteral("Central"));
    EXPECT_EQ(depot[0][2].toString(), QStringLiteral("Local n° 1"));

    // The eight counters at 0.
    const auto counters = company().rows(
        QStringLiteral("SELECT code_table, table_name, valeur FROM compteur ORDER BY table_name"));
    QStringList codes;
    for (const QVariantList &row : counters) {
        codes << row[0].toString();
        EXPECT_EQ(row[2].toInt(), 0) << row[0].toString().toStdString();
        // Needed beside the line above: a null value also gives 0 through toInt(), so only
        // isNull() shows that a 0 was actually stored.
        EXPECT_FALSE(row[2].isNull());
    }
    // Sorted before comparing, so the check does not depend on the ORDER BY table_name order of
    // the rows.
    codes.sort();
    EXPECT_EQ(codes, QStringList({"AC", "AV", "BL", "BP", "BR", "CC", "CF", "FC", "PC"}));

    // The prefixes, in one row numbered by the engine.
    const auto prefixes = company().rows(QStringLiteral(
        "SELECT numero, Code_facture_client, Code_reg_client, Code_reg_four, Code_Depot, Code_article, "
        "Code_Bon_Sortie, Code_bon_commande FROM Codification"));
    ASSERT_EQ(prefixes.size(), 1u);
    EXPECT_EQ(prefixes[0][0].toInt(), 1);
    EXPECT_EQ(prefixes[0][1].toString(), QStringLiteral("FA"));
    EXPECT_EQ(prefixes[0][2].toString(), QStringLiteral("RC"));
    EXPECT_EQ(prefixes[0][3].toString(), QStringLiteral("RF"));
    EXPECT_EQ(prefixes[0][4].toString(), QStringLiteral("DP"));
    EXPECT_EQ(prefixes[0][5].toString(), QStringLiteral("AR"));
    EXPECT_EQ(prefixes[0][6].toString(), QStringLiteral("BS"));
    // The order-form prefix is the only one of the checked columns left null.
    EXPECT_TRUE(prefixes[0][7].isNull());

    // The creating user's settings, and no one else's.
    const auto settings =
        company().rows(QStringLiteral("SELECT UserId, Concat_Article, Last_BackUp, Taille_Fichier_Trans, "
                                      "Mode_gestion_Nomen, Stock_Negatif, "
                                      "AutoReindex, HintColor FROM SysDb"));
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0][0].toInt(), 7);
    EXPECT_EQ(settings[0][1].toString(), QStringLiteral("   Réf : "));
    EXPECT_EQ(settings[0][2].toString(), QStringLiteral("1899-12-30"));
    EXPECT_EQ(settings[0][3].toInt(), 2000000);
    EXPECT_EQ(settings[0][4].toString(), QStringLiteral("v"));
    EXPECT_EQ(settings[0][5].toInt(), 1);
    EXPECT_EQ(settings[0][6].toInt(), 0);
    EXPECT_EQ(settings[0][7].toString(), QStringLiteral("FFFF1"));

    // One company-parameters row named after the folder (its key is never empty).
    const auto params =
        company().rows(QStringLiteral("SELECT Denomination, TYPEPU_CALCUL_PAMP, MAX_ECHEANCE_ALLOWED, "
                                      "DELAI_ECHEANCE, CHECK_ECHEANCE, label_mf "
                                      "FROM Parametre"));
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0][0].toString(), QStringLiteral("Neuf"));
    EXPECT_EQ(params[0][1].toString(), QStringLiteral("REVIENT"));
    EXPECT_EQ(params[0][2].toInt(), 4);
    EXPECT_EQ(params[0][3].toInt(), 30);
    EXPECT_EQ(params[0][4].toInt(), 1);
    EXPECT_EQ(params[0][5].toString(), QStringLiteral("Code Fiscal"));

    // Its fiscal year is the current calendar year.
    const auto year = company().rows(QStringLiteral("SELECT Debut_exercice, Fin_exercice FROM Parametre"));
    // Both bounds are computed from the clock at test time, so the expected fiscal year moves with
    // the current year.
    const int now = QDate::currentDate().year();
    EXPECT_EQ(year[0][0].toString(), QDate(now, 1, 1).toString(Qt::ISODate));
    EXPECT_EQ(year[0][1].toString(), QDate(now, 12, 31).toString(Qt::ISODate));
}

TEST_F(CreationTest, WaitWindowShowsEachTableInTheInterfaceLanguage)
{
    auto &translator = tdv::i18n::Translator::instance();
    translator.loadStore(folder->basePath() + QStringLiteral("/lang.sib"));
    translator.setLanguage(2);
    create();
    // Example: a schema of N tables gives N - 1 created tables and a window maximum of N + 2; the
    // positions then run from 0 up to exactly that maximum.
    const int tables = int(tdv::data::companySchema().tables().size()) - 1; // all but the upgrade's own
    EXPECT_EQ(shown.caption, QStringLiteral("Creating tables ...."));
    EXPECT_EQ(shown.maximum, tables + 3);
    ASSERT_GE(shown.texts.size(), 3);
    EXPECT_EQ(shown.texts[0], QStringLiteral("Creating tables ...."));
    EXPECT_EQ(shown.texts[1], QStringLiteral("Product... [OK]"));
    // This step's translated text has no name before its dots, so the test looks it up by the dots
    // alone.
    EXPECT_TRUE(shown.texts.contains(QStringLiteral(".............. [OK]"))); // cancelled invoices
    EXPECT_TRUE(shown.texts.contains(QStringLiteral("Suppliers products.... [OK]")));
    EXPECT_TRUE(shown.texts.contains(QStringLiteral("Sales representatives... [OK]")));
    EXPECT_EQ(shown.positions.first(), 0);
    EXPECT_EQ(shown.positions.last(), tables + 3);

    translator.setLanguage(1);
    // A second folder, "Autre", is used because "Neuf" now holds tables and would be refused;
    // shown is emptied so the French texts are not mixed with the English ones.
    shown = {};
    const QString other = folder->root() + QStringLiteral("/Dossiers/Autre/data");
    QDir().mkpath(other);
    EngineConfig::instance().setAlias(QStringLiteral("Autre"), other);
    create(QStringLiteral("Autre"));
    EXPECT_EQ(shown.caption, QStringLiteral("Création des fichiers..."));
    EXPECT_EQ(shown.texts[1], QStringLiteral("Article... [OK]"));
}

// Rows written after the first creation (one client, a renamed warehouse) must survive the refused
// second one, and the counter table must still hold its nine rows.
TEST_F(CreationTest, SecondCreationOnTheSameFolderIsRefusedAndTouchesNothing)
{
    create();
    company().exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
                   {QStringLiteral("CL0001"), QStringLiteral("Dupont")});
    company().exec(QStringLiteral("UPDATE Depot SET nom_depot = ?"), {QStringLiteral("Principal")});

    try {
        create();
        FAIL() << "a folder that holds tables was created again";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidState);
        EXPECT_TRUE(e.message().contains(QStringLiteral("Neuf"))) << e.message().toStdString();
    }
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 1);
    EXPECT_EQ(one(QStringLiteral("SELECT nom_depot FROM Depot")).toString(), QStringLiteral("Principal"));
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM compteur")).toInt(), 9);
}

// The eleventh text throws, which stops the creation part-way. The folder must then hold no table
// at all, so a second creation with no failure goes through on the same alias.
TEST_F(CreationTest, FailureHalfwayLeavesTheFolderEmptyForANewAttempt)
{
    failAfter = 10;
    EXPECT_THROW(create(), EngineError);
    EXPECT_TRUE(company().tableNames().isEmpty());

    failAfter = -1;
    shown = {};
    create();
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM Depot")).toInt(), 1);
}

// Single tables are named with a ".db" suffix. An existing table is refused and keeps its row, and
// an unknown name is refused. The upgrade-only facturefour_taxe, which a full creation leaves out,
// can be created on its own.
TEST_F(CreationTest, SingleTableCreationRefusesATableThatExists)
{
    create();
    company().exec(QStringLiteral("INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (?, ?)"),
                   {1, QStringLiteral("Acme")});
    TfmCreateTable creator;
    creator.SetDossierAlias(QStringLiteral("Neuf"));
    EXPECT_THROW(creator.CreateDossierTable(QStringLiteral("Marque.db")), EngineError);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM Marque")).toInt(), 1);
    EXPECT_THROW(creator.CreateDossierTable(QStringLiteral("Inconnue.db")), EngineError);

    creator.CreateDossierTable(QStringLiteral("facturefour_taxe.db"));
    EXPECT_TRUE(company().tableExists(QStringLiteral("facturefour_taxe")));
}

// The program creates folders through its data module: the module's company
// database follows the new folder and its tables open on it.
class CreationByTheDataModuleTest : public DataModuleTest {};

// UserId is set to 3 before this creation and must reach the new SysDb row. The module's own
// tables must then open on the new folder, and the fixture's boxes list must stay empty.
TEST_F(CreationByTheDataModuleTest, ModuleIsBoundToTheNewFolderAndNumbersItsFirstWarehouse)
{
    create();
    UserId = 3;
    const QString path = folder->root() + QStringLiteral("/Dossiers/Neuf/data");
    QDir().mkpath(path);
    EngineConfig::instance().setAlias(QStringLiteral("Neuf"), path);
    TfmCreateTable creator;
    creator.StepPauseMs = 0;
    creator.SetDossierAlias(QStringLiteral("Neuf"));
    creator.CreateDossierTables();

    EXPECT_EQ(module->mydb.aliasName(), QStringLiteral("Neuf"));
    module->depot.open();
    ASSERT_EQ(module->depot.recordCount(), 1);
    EXPECT_EQ(module->depot.fieldByName(QStringLiteral("Code_depot"))->asString(), QStringLiteral("DP0001"));
    module->Compteur.open();
    EXPECT_EQ(module->Compteur.recordCount(), 9);
    module->SysDb.open();
    EXPECT_EQ(module->SysDb.fieldByName(QStringLiteral("UserId"))->asInteger(), 3);
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace

// Declared after the anonymous namespace closes, but it still uses its CreationTest fixture.
TEST_F(CreationTest, AnInterruptedCreationLeavesANameThatCanBeCreatedAgain)
{
    // The program stopped after the alias was written: its folder holds an
    // empty database (or none). The name is free again.
    {
        // Opening a database on the empty data folder leaves the empty file an interrupted
        // creation would leave; the scope closes it before the folder is examined.
        Database probe(nullptr, QStringLiteral("probe"));
        probe.setDirectory(dataPath);
        probe.open(); // an empty file, as an interrupted creation leaves it
    }
    // True only when the folder is incomplete, and in that case the alias is removed. The alias is
    // then set again so create() can use the name.
    EXPECT_TRUE(TfmCreateTable::ForgetIncompleteFolder(QStringLiteral("Neuf")));
    EXPECT_FALSE(EngineConfig::instance().hasAlias(QStringLiteral("Neuf")));
    EngineConfig::instance().setAlias(QStringLiteral("Neuf"), dataPath);
    create();
    // A complete folder, and the common database, keep their aliases.
    EXPECT_FALSE(TfmCreateTable::ForgetIncompleteFolder(QStringLiteral("Neuf")));
    // The common database's alias "quelsor" is also kept: the call returns false and the alias is
    // still there.
    EXPECT_FALSE(TfmCreateTable::ForgetIncompleteFolder(QStringLiteral("quelsor")));
    EXPECT_TRUE(EngineConfig::instance().hasAlias(QStringLiteral("Neuf")));
    EXPECT_TRUE(EngineConfig::instance().hasAlias(QStringLiteral("quelsor")));
}
