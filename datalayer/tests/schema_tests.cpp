// The created databases hold the definitions' tables, fields and indexes.
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/os/PasswordHash.h"
#include "testsupport/ProgramFolderFixture.h"

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// Walks every table the company schema defines and compares the created database with it. A table
// marked upgradeOnly must be absent, because only the upgrade creates it. Every other table must
// exist and carry exactly the defined fields and indexes.
TEST_F(ProgramFolderTest, CompanyDatabaseHasEveryTableWithItsFieldsAndIndexes)
{
    Database &db = folder->company();
    int checked = 0;
    for (const TableDef &t : tdv::data::companySchema().tables()) {
        if (t.upgradeOnly) {
            EXPECT_FALSE(db.tableExists(t.name)) << t.name << " is created by the upgrade only";
            continue;
        }
        // Existence is checked by file name, while fields and indexes are read by table name.
        // ASSERT stops this test here so the later reads never run on a missing table.
        ASSERT_TRUE(db.tableExists(t.fileName)) << t.fileName;
        EXPECT_EQ(db.fieldDefs(t.name), t.fields) << t.name;
        const QList<IndexDef> have = db.indexDefs(t.name);
        // The sizes must match before the loop, because index i is compared with definition i: the
        // indexes are compared by position, so their order matters as well as their content.
        ASSERT_EQ(have.size(), t.indexes.size()) << t.name;
        for (int i = 0; i < have.size(); ++i) {
            EXPECT_EQ(have[i].name, t.indexes[i].name) << t.name;
            EXPECT_EQ(have[i].primary, t.indexes[i].primary) << t.name;
            EXPECT_EQ(have[i].descending, t.indexes[i].descending) << t.name;
            EXPECT_EQ(have[i].caseInsensitive, t.indexes[i].caseInsensitive) << t.name;
            // The field lists are joined with ';' and lower-cased, so only the letter case of the
            // field names may differ; their order must still match.
            EXPECT_EQ(have[i].fields.join(';').toLower(), t.indexes[i].fields.join(';').toLower()) << t.name;
        }
        ++checked;
    }
    // checked counts only the tables that were created, so this equality means the database holds
    // no table beyond the non-upgrade definitions.
    EXPECT_EQ(checked, db.tableNames().size());
}

// Pins details that are easy to lose: Livraison's first index is the primary one, named
// IdLivraison; Facture has a descending index that is not case-insensitive; SysDb keeps its
// mixed-case field name as Alpha 30; COMMERCIAUX exists in upper case; facturefour_taxe is not
// created.
TEST_F(ProgramFolderTest, OddSchemaDetailsAreKeptExactly)
{
    Database &db = folder->company();
    const QList<IndexDef> liv = db.indexDefs(QStringLiteral("Livraison"));
    ASSERT_FALSE(liv.isEmpty());
    EXPECT_TRUE(liv[0].primary);
    EXPECT_EQ(liv[0].name, QStringLiteral("IdLivraison"));

    bool descending = false;
    // If no index has that name, descending stays false and the check fails.
    for (const IndexDef &i : db.indexDefs(QStringLiteral("Facture")))
        if (i.name == QLatin1String("DateFacture_desc"))
            descending = i.descending && !i.caseInsensitive;
    EXPECT_TRUE(descending);

    const QList<FieldDef> sys = db.fieldDefs(QStringLiteral("SysDb"));
    bool oddName = false;
    for (const FieldDef &f : sys)
        if (f.name == QLatin1String("FIle_BackEdUp"))
            oddName = f.type == FieldType::Alpha && f.size == 30;
    EXPECT_TRUE(oddName);
    EXPECT_TRUE(db.tableExists(QStringLiteral("COMMERCIAUX")));
    EXPECT_FALSE(db.tableExists(QStringLiteral("facturefour_taxe")));
}

// Every table file the central data module binds to is defined by one schema.
TEST(SchemaCatalogTest, DataModuleTablesAreAllDefined)
{
    // The names keep their mixed letter case and extensions, so table() must resolve each spelling
    // to a definition.
    const QStringList company =
        QStringLiteral(
            "Client.DB famille.DB article.db Unite_Mesure.db conditionnement.db detail_commande.DB "
            "proforma_client.DB "
            "facture.DB reglement_client.DB commande_client.DB detail_proforma.DB bp.DB parametre.DB "
            "SysDb.db "
            "detail_livraison.DB livraison.db Depot.db avoir.DB Trans.DB four.DB Commande_four.DB "
            "detail_cde_four.DB "
            "facture_achat.DB reglement_four.db reception.db detail_reception.db codification.DB Mvt_Stk.DB "
            "facture_annulee.DB detail_avoir.DB remboursement.DB sortie_stock.DB detail_sortie_Stock.DB "
            "Entree_Stock.DB detail_Entree_Stock.DB avoir_four.DB detail_avoir_four.DB Remboursement_Four.DB "
            "Compose.db production.db Lots.db Tarif.DB num_serie.DB Fab.DB det_dep.DB Marque.db Art_anx.DB "
            "Stocks.DB "
            "Inv.db facture_ligne.db emplacement.DB facture_ligne_achat.db encours_stock.DB compteur.db "
            "proforma_taxe.db")
            .split(' ');
    // The common database's files are looked up in the common schema, not in the company one.
    const QStringList common =
        QStringLiteral("status.db code_postaux.DB banque.DB taxe.db REGLEMENT.db users.DB config_db.DB "
                       "als_db.DB Etat.db "
                       "Report.db actif_report.DB mode_expedition.DB spl.DB res.db pays.DB")
            .split(' ');
    for (const QString &t : company)
        EXPECT_NE(tdv::data::companySchema().table(t), nullptr) << t.toStdString();
    for (const QString &t : common)
        EXPECT_NE(tdv::data::commonSchema().table(t), nullptr) << t.toStdString();
}

// Each text must make parse throw an EngineError whose message contains the fragment. ":2:" checks
// that the message names the second line, which holds the bad field type.
TEST(SchemaCatalogTest, MalformedDefinitionsAreRefusedWithTheLine)
{
    struct Case {
        const char *text;
        const char *fragment;
    } cases[] = {
        {"table A.db password\n  x Q\nend\n", ":2:"},
        {"table A.db password\n  x A\nend\n", "needs a size"},
        {"table A.db password\n  x I\n  index i y ci\nend\n", "unknown field y"},
        {"table A.db password\n  x I\n", "not ended"},
        {"  x I\n", "outside a table"},
        {"table A.db password\n  x I\n  x S\nend\n", "defined twice"},
    };
    for (const Case &c : cases) {
        try {
            SchemaSet::parse(QString::fromUtf8(c.text), QStringLiteral("t"));
            // Reached only when parse returned instead of throwing.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EngineError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fragment))) << e.message().toStdString();
        }
    }
}

} // namespace
