// The central data module: components, creation sequence, message texts,
// password cipher, journal and record copy. The master-data rules and the
// registry of open list windows are in TDataModule1_rules.cpp.

#include "datalayer/TDataModule1.h"
#include "platform/db/EngineConfig.h"

#include "datalayer/routines/Blowfish.h"
#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/LockGuard.h"
#include "platform/i18n/TextLibrary.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"

#include <QGuiApplication>
#include <QTime>

using namespace tdv::db;

// Global handle to the live module: set at the end of the constructor and cleared by the
// destructor only while it still points to this instance. Code that runs before construction or
// after destruction sees null here.
TDataModule1 *DataModule1 = nullptr;

namespace {

// Every dataset of the module is bound by name: to this session, and to one of the two database
// names below. The company database is the one given to mydb.
const QString kSession = QStringLiteral("MaSession");
const QString kCompany = QStringLiteral("database");
// Name of the common database. Company datasets also reach it as an attached alias of this name,
// which the QryAdresse join relies on (quelsor.pays).
const QString kCommon = QStringLiteral("quelsor");

// The table password every session of the installation holds: an installation
// setting laid out with the program folder (engine configuration, kept
// protected). SQLite keeps no per-table password, so it protects nothing.
QString tablePasswordSetting()
{
    // The value is handed to the session in step 3 of DataModuleCreate, after the session has been
    // reactivated.
    return EngineConfig::instance().tablePassword();
}

// Windows-1252, the byte form the older password values were computed on.
// Characters outside it become '?', as the old conversion did.
QByteArray toWindows1252(const QString &text)
{
    // Stands for bytes 0x80 to 0x9F, one entry per byte in order. A zero entry is a byte with no
    // character, so the search below never matches it.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // One output byte per UTF-16 code unit, so reserving text.size() covers the whole result.
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII and U+00A0..U+00FF keep their own value as the byte; for example 'é' (U+00E9)
        // becomes 0xE9. U+0080..U+009F are not passed through and go to the table search.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        // Default for a character with no byte in the table; it stays '?' when the loop finds
        // nothing.
        char byte = '?';
        // Linear search of the 32 entries: a match at index i gives byte 0x80 + i, so index 3
        // gives 0x83.
        for (int i = 0; i < 32; ++i)
            if (high[i] != 0 && high[i] == u) {
                byte = char(0x80 + i);
                break;
            }
        out.append(byte);
    }
    return out;
}

} // namespace

// ============================================================================
// Construction
// ============================================================================

TDataModule1::TDataModule1(QObject *parent) : QObject(parent), Session1(kSession), mydb(&Session1, kCompany)
{
    // Component names and the company alias are set before setUpComponents, which binds the tables
    // to this session and database by name.
    setObjectName(QStringLiteral("DataModule1"));
    mydb.setAliasName(QStringLiteral("Societe"));
    // Order matters: tables and queries must be named and bound first, because the rule set-ups
    // after it attach events to them. UpdateStrings then fills the message texts at once, before
    // any translation store is loaded.
    setUpComponents();
    setUpRules();
    setUpDocumentRules();
    setUpCaptions();
    UpdateStrings();
    // Each language or store change refills every message text, so the texts always follow the
    // current translation.
    QObject::connect(&tdv::i18n::Translator::instance(), &tdv::i18n::Translator::languageChanged, this,
                     [this] { UpdateStrings(); });
    QObject::connect(&tdv::i18n::Translator::instance(), &tdv::i18n::Translator::storeChanged, this,
                     [this] { UpdateStrings(); });
    // The global pointer is published before the first-open hook is installed.
    DataModule1 = this;
    // A window's or routine's own dataset on a master table keeps the same
    // rules as the module's (codes of new records, calculated fields).
    tdv::db::DataSet::setFirstOpenHook([this](tdv::db::DataSet &ds) {
        // Only Table objects that have a table name get the master rules. Queries, and the BackUp
        // and Fix tables (left without a file in setUpComponents), are skipped.
        if (auto *t = dynamic_cast<tdv::db::Table *>(&ds); t && !t->tableName().isEmpty())
            AttachMasterRules(*t, t->tableName());
    });
}

// Only the registered module clears the global and the first-open hook. Destroying some other
// instance leaves the live module's hook in place.
TDataModule1::~TDataModule1()
{
    if (DataModule1 == this) {
        DataModule1 = nullptr;
        tdv::db::DataSet::setFirstOpenHook({});
    }
    // Data sources go before their datasets (members die in reverse order);
    // close everything first so that no handler runs on a half-destroyed
    // module.
    Session1.closeAllDataSets();
}

// Event chaining: an empty slot just takes the handler; otherwise the old event is wrapped so it
// runs first and the new handler second. For client, beforeOpen ends up running
// ensureCommonAttached and then formatOnOpen, in the order setUpComponents chains them.
void TDataModule1::chainEvent(DataSet::Event &event, DataSet::Event handler)
{
    if (!event) {
        event = std::move(handler);
        return;
    }
    // Both callables are moved into the lambda, so the chain owns them. Chaining a third handler
    // nests this lambda as the new "first".
    event = [first = std::move(event), second = std::move(handler)](DataSet &ds) {
        first(ds);
        second(ds);
    };
}

// Set-ups are kept per dataset address and run once, by runFieldSetUps, after that dataset's first
// open. One registered after the dataset's first open has already run is not called by
// runFieldSetUps.
void TDataModule1::whenFieldsExist(DataSet &ds, std::function<void()> setUp)
{
    fieldSetUps_[&ds].push_back(std::move(setUp));
}

// Builds every table, query and data source of the module from the tables below, using pointers to
// members, so each component is described on one line.
void TDataModule1::setUpComponents()
{
    // One row per table member: its object name, the schema file used as table name, and whether
    // it lives in the common database.
    struct TableEntry {
        Table TDataModule1::*member;
        const char *name;
        const char *file; // null: no definition in the schema, left unbound
        bool common;
    };
    static const TableEntry entries[] = {
        {&TDataModule1::client, "client", "Client.DB", false},
        {&TDataModule1::status, "status", "status.db", true},
        {&TDataModule1::wilaya, "wilaya", "code_postaux.DB", true},
        {&TDataModule1::banque, "banque", "banque.DB", true},
        {&TDataModule1::famille, "famille", "famille.DB", false},
        {&TDataModule1::taxe, "taxe", "taxe.db", true},
        {&TDataModule1::Article, "Article", "article.db", false},
        {&TDataModule1::UniteMesure, "UniteMesure", "Unite_Mesure.db", false},
        {&TDataModule1::Conditionnement, "Conditionnement", "conditionnement.db", false},
        {&TDataModule1::detail_commande, "detail_commande", "detail_commande.DB", false},
        {&TDataModule1::Proforma_client, "Proforma_client", "proforma_client.DB", false},
        {&TDataModule1::Facture, "Facture", "facture.DB", false},
        {&TDataModule1::Reglement, "Reglement", "REGLEMENT.db", true},
        {&TDataModule1::Reglement_client, "Reglement_client", "reglement_client.DB", false},
        {&TDataModule1::Commande, "Commande", "commande_client.DB", false},
        {&TDataModule1::detail_proforma, "detail_proforma", "detail_proforma.DB", false},
        {&TDataModule1::Bon_Pour, "Bon_Pour", "bp.DB", false},
        {&TDataModule1::parametre, "parametre", "parametre.DB", false},
        {&TDataModule1::SysDb, "SysDb", "SysDb.db", false},
        {&TDataModule1::Users, "Users", "users.DB", true},
        {&TDataModule1::detail_livraison, "detail_livraison", "detail_livraison.DB", false},
        {&TDataModule1::livraison, "livraison", "livraison.db", false},
        {&TDataModule1::depot, "depot", "Depot.db", false},
        {&TDataModule1::avoir, "avoir", "avoir.DB", false},
        {&TDataModule1::trans, "trans", "Trans.DB", false},
        {&TDataModule1::Four, "Four", "four.DB", false},
        {&TDataModule1::CommandeFour, "CommandeFour", "Commande_four.DB", false},
        {&TDataModule1::Detail_Cde_Four, "Detail_Cde_Four", "detail_cde_four.DB", false},
        {&TDataModule1::facture_achat, "facture_achat", "facture_achat.DB", false},
        {&TDataModule1::Reglement_Four, "Reglement_Four", "reglement_four.db", false},
        {&TDataModule1::reception, "reception", "reception.db", false},
        {&TDataModule1::detail_reception, "detail_reception", "detail_reception.db", false},
        {&TDataModule1::codification, "codification", "codification.DB", false},
        {&TDataModule1::mvt_stk, "mvt_stk", "Mvt_Stk.DB", false},
        {&TDataModule1::ConfigApp, "ConfigApp", "config_db.DB", true},
        {&TDataModule1::facture_annulee, "facture_annulee", "facture_annulee.DB", false},
        {&TDataModule1::detail_avoir, "detail_avoir", "detail_avoir.DB", false},
        {&TDataModule1::table_alias, "table_alias", "als_db.DB", true},
        {&TDataModule1::BackUp, "BackUp", nullptr, true},
        {&TDataModule1::remboursement, "remboursement", "remboursement.DB", false},
        {&TDataModule1::SortieStock, "SortieStock", "sortie_stock.DB", false},
        {&TDataModule1::Detail_Sortie_Stock, "Detail_Sortie_Stock", "detail_sortie_Stock.DB", false},
        {&TDataModule1::EntreeStock, "EntreeStock", "Entree_Stock.DB", false},
        {&TDataModule1::Detail_Entree_Stock, "Detail_Entree_Stock", "detail_Entree_Stock.DB", false},
        {&TDataModule1::AvoirFour, "AvoirFour", "avoir_four.DB", false},
        {&TDataModule1::Detail_Avoir_Four, "Detail_Avoir_Four", "detail_avoir_four.DB", false},
        {&TDataModule1::Remboursement_Four, "Remboursement_Four", "Remboursement_Four.DB", false},
        {&TDataModule1::Compose, "Compose", "Compose.db", false},
        {&TDataModule1::production, "production", "production.db", false},
        {&TDataModule1::Lots, "Lots", "Lots.db", false},
        {&TDataModule1::Tarif, "Tarif", "Tarif.DB", false},
        {&TDataModule1::Num_serie, "Num_serie", "num_serie.DB", false},
        {&TDataModule1::Fabricant, "Fabricant", "Fab.DB", false},
        {&TDataModule1::Detail_Depot, "Detail_Depot", "det_dep.DB", false},
        {&TDataModule1::Marque, "Marque", "Marque.db", false},
        {&TDataModule1::Art_Anx, "Art_Anx", "Art_anx.DB", false},
        {&TDataModule1::Stocks, "Stocks", "Stocks.DB", false},
        {&TDataModule1::Fix, "Fix", nullptr, true},
        {&TDataModule1::Inventaire, "Inventaire", "Inv.db", false},
        {&TDataModule1::Etat, "Etat", "Etat.db", true},
        {&TDataModule1::Report, "Report", "Report.db", true},
        {&TDataModule1::Actif_Report, "Actif_Report", "actif_report.DB", true},
        {&TDataModule1::LigneFacture, "LigneFacture", "facture_ligne.db", false},
        {&TDataModule1::Emplacement, "Emplacement", "emplacement.DB", false},
        {&TDataModule1::LigneFactureAchat, "LigneFactureAchat", "facture_ligne_achat.db", false},
        {&TDataModule1::encours_stock, "encours_stock", "encours_stock.DB", false},
        {&TDataModule1::ModeExpedition, "ModeExpedition", "mode_expedition.DB", true},
        {&TDataModule1::Compteur, "Compteur", "compteur.db", false},
        {&TDataModule1::Spooler, "Spooler", "spl.DB", true},
        {&TDataModule1::Ressource, "Ressource", "res.db", true},
        {&TDataModule1::proforma_taxe, "proforma_taxe", "proforma_taxe.db", false},
    };
    // Ties the list to the header's table members: adding or removing a row fails to compile until
    // the count is changed too.
    static_assert(std::size(entries) == 71, "the module holds 71 tables");

    // Each table is put in tables_, named, and bound by name to the session and the right
    // database; the file becomes its table name.
    for (const TableEntry &s : entries) {
        Table &t = this->*(s.member);
        tables_.append(&t);
        t.setObjectName(QString::fromLatin1(s.name));
        t.setSessionName(kSession);
        t.setDatabaseName(s.common ? kCommon : kCompany);
        // BackUp and Fix keep an empty table name, so the first-open hook attaches no master rules
        // to them.
        if (s.file)
            t.setTableName(QString::fromLatin1(s.file));
        // Only company tables need the common database attached before opening. Common tables are
        // already in it.
        if (!s.common)
            chainEvent(t.beforeOpen, [this](DataSet &ds) { ensureCommonAttached(ds); });
        // Every table, common or not, gets the one-time field set-up after its first open.
        chainEvent(t.afterOpen, [this](DataSet &ds) { runFieldSetUps(ds); });
    }

    // ---- queries --------------------------------------------------------------
    struct QueryEntry {
        // Query rows are like table rows, with the SQL text in place of a file; an empty text
        // leaves the query without SQL.
        Query TDataModule1::*member;
        const char *name;
        bool common;
        QString sql;
    };
    // QryAdresse joins quelsor.pays, which only resolves once the common database is attached
    // under that alias. That is why company queries also get ensureCommonAttached before opening.
    const QueryEntry queries[] = {
        {&TDataModule1::QryLastItem, "QryLastItem", false, QString()},
        {&TDataModule1::QryAdresse, "QryAdresse", false,
         QStringLiteral("SELECT Adresse_cli.Id_adr, Adresse_cli.Code_client, Adresse_cli.adr_line1, "
                        "Adresse_cli.adr_line2, Adresse_cli.adr_line3, Adresse_cli.adr_type, "
                        "Adresse_cli.ville, Adresse_cli.code_post, Adresse_cli.code_wil, "
                        "Adresse_cli.code_pays, Pays.nom_pays "
                        "FROM Adresse_cli Adresse_cli "
                        "LEFT OUTER JOIN quelsor.pays Pays ON (Adresse_cli.code_pays = Pays.code) "
                        "WHERE Adresse_cli.Code_client = :param1")},
        {&TDataModule1::QryCodePostaux, "QryCodePostaux", true,
         QStringLiteral("SELECT * FROM code_postaux Code_postaux WHERE CODE_PAYS = :param1")},
        {&TDataModule1::QryCalculLigne, "QryCalculLigne", false,
         QStringLiteral("SELECT (pu * qte_commande) AS montant, "
                        "(qte_commande * (pu * (1 - (taux_remise / 100.0)))) AS TotalLigneNet, "
                        "((qte_commande * pu) * (taux_remise / 100.0)) AS MontantRemise, "
                        "((taux_tva / 100.0) * (qte_commande * (pu * (1 - (taux_remise / 100.0))))) "
                        "AS MontantTva, (ecotaxe_mt_tva + ecotaxe_pu_ht) AS ecotaxettc "
                        "FROM facture_ligne WHERE id_fact = :param1")},
        {&TDataModule1::QryCompose, "QryCompose", false,
         QStringLiteral("SELECT compose.num_ligne, compose.Code_Article, compose.Code_Element, "
                        "compose.Quantite, Article.Nom_Article, Article.Reference "
                        "FROM compose INNER JOIN Article Article "
                        "ON (compose.Code_Element = Article.Code_article)")},
        {&TDataModule1::QryCompteur1, "QryCompteur1", false,
         QStringLiteral("SELECT valeur FROM compteur WHERE code_table = :param1")},
    };
    // Same binding as for tables: name, session and database. The SQL is set only when one is
    // given, so QryLastItem stays without SQL.
    for (const QueryEntry &s : queries) {
        Query &q = this->*(s.member);
        q.setObjectName(QString::fromLatin1(s.name));
        q.setSessionName(kSession);
        q.setDatabaseName(s.common ? kCommon : kCompany);
        if (!s.sql.isEmpty())
            q.setSql(s.sql);
        // Company queries attach the common database before opening; all queries get the one-time
        // field set-up.
        if (!s.common)
            chainEvent(q.beforeOpen, [this](DataSet &ds) { ensureCommonAttached(ds); });
        chainEvent(q.afterOpen, [this](DataSet &ds) { runFieldSetUps(ds); });
    }

    // ---- cached updates --------------------------------------------------------
    for (Table *t :
         {&client, &famille, &Commande, &detail_commande, &Proforma_client, &detail_proforma, &livraison,
          &detail_livraison, &Four, &CommandeFour, &Detail_Cde_Four, &reception, &detail_reception,
          &SortieStock, &Detail_Sortie_Stock, &EntreeStock, &Detail_Entree_Stock, &Compose})
        t->setCachedUpdates(true);

    // ---- master-detail links ------------------------------------------------------
    struct Link {
        // A detail table, the index it is read by, its master dataset and the master field its
        // rows are filtered on.
        Table *detail;
        const char *index;
        DataSet *master;
        const char *masterField;
    };
    const Link links[] = {
        {&detail_commande, "NumeroCommande", &Commande, "NUM_COMMANDE"},
        {&detail_proforma, "IdProforma", &Proforma_client, "ID_Proforma"},
        {&detail_livraison, "IdLivraison", &livraison, "Id_Livraison"},
        {&Detail_Cde_Four, "IdCommande", &CommandeFour, "ID_Commande"},
        {&detail_reception, "IdReception", &reception, "ID_Reception"},
        {&detail_avoir, "IdAvoir", &avoir, "Num_Ligne"},
        {&Detail_Sortie_Stock, "IdSortieStock", &SortieStock, "Id_SortieStock"},
        {&Detail_Entree_Stock, "IdEntreeStock", &EntreeStock, "Id_EntreeStock"},
        {&Detail_Avoir_Four, "NumeroAvoir", &AvoirFour, "Num_Avoir"},
        {&Compose, "CodeCompose", &Article, "Code_article"},
        {&Lots, "CodeArticle", &Article, "Code_article"},
        {&LigneFacture, "IdFacture", &Facture, "Num_Ligne"},
        {&LigneFactureAchat, "IdFacture", &facture_achat, "Id_Facture"},
    };
    // Each detail follows the current row of its master through the index and master field.
    // Changing a master's position changes which detail rows are visible.
    for (const Link &l : links) {
        l.detail->setIndexName(QString::fromLatin1(l.index));
        l.detail->setMasterSource(l.master);
        l.detail->setMasterFields(QString::fromLatin1(l.masterField));
    }

    // ---- order of the other tables ----------------------------------------------
    const std::pair<Table *, const char *> orders[] = {
        {&client, "Code_client"},
        {&famille, "Code_famille"},
        {&banque, "Code_banque"},
        {&Article, "Num_Ligne"},
        {&Facture, "Num_Ligne"},
        {&Reglement_client, "Num_Ligne"},
        {&Commande, "Num_Commande"},
        {&SysDb, "UserId"},
        {&livraison, "Id_Livraison"},
        {&depot, "Code_depot"},
        {&avoir, "Num_Avoir"},
        {&trans, "Numero"},
        {&Four, "Code_four"},
        {&CommandeFour, "ID_Commande"},
        {&facture_achat, "Id_Facture"},
        {&Reglement_Four, "Num_Ligne"},
        {&reception, "Id_Reception"},
        {&mvt_stk, "Row_No"},
        {&facture_annulee, "Numero"},
        {&SortieStock, "Id_SortieStock"},
        {&EntreeStock, "Id_EntreeStock"},
        {&AvoirFour, "Num_Ligne"},
        {&production, "Num_Ligne"},
        {&Num_serie, "num_ligne"},
        {&Fabricant, "Code_Fab"},
        {&Detail_Depot, "num_ligne"},
        {&Marque, "Code_Marque"},
        {&Inventaire, "Num_Ligne"},
        {&Proforma_client, "Code_client"},
    };
    // Default order of each listed table, by field names. Stocks below uses a named index instead.
    for (const auto &[table, fields] : orders)
        table->setIndexFieldNames(QString::fromLatin1(fields));
    Stocks.setIndexName(QStringLiteral("CodeArticle"));

    // ---- before-open formatting ----------------------------------------------------
    for (DataSet *ds : std::initializer_list<DataSet *>{&client,
                                                        &famille,
                                                        &taxe,
                                                        &Article,
                                                        &detail_commande,
                                                        &Proforma_client,
                                                        &Facture,
                                                        &Reglement,
                                                        &Reglement_client,
                                                        &Commande,
                                                        &detail_proforma,
                                                        &Bon_Pour,
                                                        &parametre,
                                                        &detail_livraison,
                                                        &livraison,
                                                        &depot,
                                                        &avoir,
                                                        &Four,
                                                        &CommandeFour,
                                                        &Detail_Cde_Four,
                                                        &facture_achat,
                                                        &Reglement_Four,
                                                        &reception,
                                                        &detail_reception,
                                                        &mvt_stk,
                                                        &detail_avoir,
                                                        &remboursement,
                                                        &SortieStock,
                                                        &Detail_Sortie_Stock,
                                                        &EntreeStock,
                                                        &Detail_Entree_Stock,
                                                        &AvoirFour,
                                                        &Detail_Avoir_Four,
                                                        &Remboursement_Four,
                                                        &Compose,
                                                        &production,
                                                        &Lots,
                                                        &Tarif,
                                                        &Num_serie,
                                                        &Detail_Depot,
                                                        &Art_Anx,
                                                        &Stocks,
                                                        &Inventaire,
                                                        &LigneFactureAchat,
                                                        &QryCalculLigne,
                                                        &LigneFacture}) {
        // Remembered in formatted_ so that runFieldSetUps formats again right after the first
        // open. Before that first open the data fields may not exist yet for the beforeOpen
        // handler to format.
        formatted_.insert(ds);
        // Formatting runs on every open of these datasets, after ensureCommonAttached for the
        // company tables, because it is chained later.
        chainEvent(ds->beforeOpen, [this](DataSet &d) { formatOnOpen(d); });
    }

    // ---- data sources ---------------------------------------------------------------
    struct Source {
        // A data source, the dataset it shows and its object name.
        tdv::ui::DataSource *source;
        DataSet *dataSet; // null: bound to no dataset
        const char *name;
    };
    // dsCode and dsCheckCredit are named but bound to no dataset. dsRemboursementFour shows
    // Reglement_Four, as listed.
    const Source sources[] = {
        {&dsClient, &client, "dsClient"},
        {&dsStatus, &status, "dsStatus"},
        {&dsWilaya, &wilaya, "dsWilaya"},
        {&dsBanque, &banque, "dsBanque"},
        {&dsFamille, &famille, "dsFamille"},
        {&dsTaxe, &taxe, "dsTaxe"},
        {&dsArticle, &Article, "dsArticle"},
        {&dsUniteMesure, &UniteMesure, "dsUniteMesure"},
        {&dsConditionnement, &Conditionnement, "dsConditionnement"},
        {&dsDetailCommande, &detail_commande, "dsDetailCommande"},
        {&dsProformaClient, &Proforma_client, "dsProformaClient"},
        {&dsFacture, &Facture, "dsFacture"},
        {&dsReglement, &Reglement, "dsReglement"},
        {&dsReglementClient, &Reglement_client, "dsReglementClient"},
        {&dsCommande, &Commande, "dsCommande"},
        {&dsDetailProforma, &detail_proforma, "dsDetailProforma"},
        {&dsBonPour, &Bon_Pour, "dsBonPour"},
        {&dsParametre, &parametre, "dsParametre"},
        {&dsSysDb, &SysDb, "dsSysDb"},
        {&dsUsers, &Users, "dsUsers"},
        {&dsDetailLivraison, &detail_livraison, "dsDetailLivraison"},
        {&dsLivraison, &livraison, "dsLivraison"},
        {&dsDepot, &depot, "dsDepot"},
        {&dsAvoir, &avoir, "dsAvoir"},
        {&dsTrans, &trans, "dsTrans"},
        {&dsFour, &Four, "dsFour"},
        {&dsCommandeFour, &CommandeFour, "dsCommandeFour"},
        {&dsDetailCdeFour, &Detail_Cde_Four, "dsDetailCdeFour"},
        {&dsFactureAchat, &facture_achat, "dsFactureAchat"},
        {&dsReglementFour, &Reglement_Four, "dsReglementFour"},
        {&dsReception, &reception, "dsReception"},
        {&dsDetailReception, &detail_reception, "dsDetailReception"},
        {&dsCodification, &codification, "dsCodification"},
        {&dsMvtStk, &mvt_stk, "dsMvtStk"},
        {&dsConfigApp, &ConfigApp, "dsConfigApp"},
        {&dsFactureAnnulee, &facture_annulee, "dsFactureAnnulee"},
        {&dsDetailAvoir, &detail_avoir, "dsDetailAvoir"},
        {&dsTableAlias, &table_alias, "dsTableAlias"},
        {&dsBackUp, &BackUp, "dsBackUp"},
        {&dsRemboursement, &remboursement, "dsRemboursement"},
        {&dsSortieStock, &SortieStock, "dsSortieStock"},
        {&dsDetailSortieStock, &Detail_Sortie_Stock, "dsDetailSortieStock"},
        {&dsEntreeStock, &EntreeStock, "dsEntreeStock"},
        {&dsDetailEntreeStock, &Detail_Entree_Stock, "dsDetailEntreeStock"},
        {&dsAvoirFour, &AvoirFour, "dsAvoirFour"},
        {&dsDetailAvoirFour, &Detail_Avoir_Four, "dsDetailAvoirFour"},
        {&dsCompose, &Compose, "dsCompose"},
        {&dsProduction, &production, "dsProduction"},
        {&dsLots, &Lots, "dsLots"},
        {&dsTarif, &Tarif, "dsTarif"},
        {&dsNumSerie, &Num_serie, "dsNumSerie"},
        {&dsFabricant, &Fabricant, "dsFabricant"},
        {&dsDetailDepot, &Detail_Depot, "dsDetailDepot"},
        {&dsMarque, &Marque, "dsMarque"},
        {&dsArtAnx, &Art_Anx, "dsArtAnx"},
        {&dsStocks, &Stocks, "dsStocks"},
        {&dsEtat, &Etat, "dsEtat"},
        {&dsLigneFacture, &LigneFacture, "dsLigneFacture"},
        {&dsLigneFactureAchat, &LigneFactureAchat, "dsLigneFactureAchat"},
        {&dsAdresse, &QryAdresse, "dsAdresse"},
        {&dsRemboursementFour, &Reglement_Four, "dsRemboursementFour"},
        {&dsCode, nullptr, "dsCode"},
        {&dsCheckCredit, nullptr, "dsCheckCredit"},
    };
    // Ties the list to the header's data source members, like the table count above.
    static_assert(std::size(sources) == 63, "the module holds 63 data sources");
    // Names every source and binds only those with a dataset.
    for (const Source &s : sources) {
        s.source->setObjectName(QString::fromLatin1(s.name));
        if (s.dataSet)
            s.source->setDataSet(s.dataSet);
    }
}

// ============================================================================
// Opening datasets
// ============================================================================

void TDataModule1::ensureCommonAttached(DataSet &ds)
{
    // Only for datasets bound by name to this module's company database: a
    // window may have pointed one at another database.
    if (ds.database() || ds.databaseName().compare(kCompany, Qt::CaseInsensitive) != 0 ||
        ds.sessionName().compare(kSession, Qt::CaseInsensitive) != 0)
        return;
    // The company database is opened on demand, so that the alias can be attached to it.
    if (!mydb.isOpen())
        mydb.open();
    // Once attached, nothing is done again on later opens of any company dataset.
    if (commonAttached_)
        return; // the database attaches it again by itself on every reopen
    // The flag is set only after a successful attach. After a failure the next company open tries
    // again, and the error is logged each time instead of being thrown.
    try {
        mydb.attachAlias(kCommon, kCommon);
        commonAttached_ = true;
    } catch (const EngineError &e) {
        // Only the statements that join common tables need it; they report
        // the missing schema themselves.
        WriteErrorLog(e.message(), QStringLiteral("TDataModule1.AttachCommonDatabase"));
    }
}

// BulkLineCopy is a global flag set by the caller around a bulk copy. Only LigneFacture is
// affected by it.
bool TDataModule1::skipsFormatting(const DataSet &ds) const
{
    // A bulk copy reopens the invoice lines without formatting them.
    return &ds == &LigneFacture && BulkLineCopy;
}

// Called before every open of the datasets listed in formatted_.
void TDataModule1::formatOnOpen(DataSet &ds)
{
    if (!skipsFormatting(ds))
        FormatDataSetFields(ds);
}

// Data fields exist only after a dataset's first open, so everything that needs them is deferred
// to here.
void TDataModule1::runFieldSetUps(DataSet &ds)
{
    // Data fields exist from the first open on and keep their settings
    // afterwards: what needs them is done once, right after that open.
    if (!fieldsReady_.contains(&ds)) {
        // Marked before the set-ups run, so a set-up that reopens the same dataset finds it marked
        // and is not run twice.
        fieldsReady_.insert(&ds);
        // The second formatting pass, now that the data fields exist; a bulk line copy still skips
        // it.
        if (formatted_.contains(&ds) && !skipsFormatting(ds))
            FormatDataSetFields(ds);
        // Runs the set-ups registered by whenFieldsExist, in the order they were registered.
        const auto it = fieldSetUps_.find(&ds);
        if (it != fieldSetUps_.end())
            for (const auto &setUp : it->second)
                setUp();
    }
}

// ============================================================================
// Creation
// ============================================================================

void TDataModule1::DataModuleCreate()
{
    // 1. The interface language again; an invalid value has shown its box and
    //    asked the application to end, and the creation goes on.
    ReadWriteLanguage(Language, QStringLiteral("r"));

    // 2. The session's network directory.
    Session1.setActive(false);
    // The session is made inactive before the network directory is changed, then active again.
    // Install type "M" keeps the session's current directory.
    if (InstallType != QLatin1String("M"))
        Session1.setNetFileDir(NetFileDir);
    // Reactivated before the password is added and before any common table is touched.
    Session1.setActive(true);

    // 3. The table password.
    Session1.addPassword(tablePasswordSetting());

    // 4. Common tables of older installations; clients never restructure the
    //    server's tables.
    if (InstallType != QLatin1String("C"))
        upgradeCommonTables();

    // 5. Global settings.
    copyConfigToGlobals();

    // 6. Translations.
    auto &translator = tdv::i18n::Translator::instance();
    // The store is loaded before the language is chosen. An invalid language number leaves the
    // translator's language as it was.
    translator.loadStore(AppDir + QStringLiteral("base/lang.sib"));
    if (tdv::i18n::isValidLanguage(Language))
        translator.setLanguage(Language);
    // Refills the texts from the loaded store, whether or not the connected signals fired.
    UpdateStrings();

    // 7. The numbered texts.
    StringModule = tdv::i18n::loadStringModule(AppDir + QStringLiteral("base/textorin.txt"));

    // 8. Arabic reads right to left.
    if (Language == 3)
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            app->setLayoutDirection(Qt::RightToLeft);

    // 9. Defaults (an empty word and edition got theirs from the loader).
    if (Language == 2)
        EntityWord = QStringLiteral("Store");

    // 10. Older postal-code settings named the table.
    migratePostalCodeSetting();
}

// Adds to the common tables the fields that older installations lack, each step on its own.
void TDataModule1::upgradeCommonTables()
{
    // A field to add to a common table, and the value every existing row receives.
    struct Upgrade {
        const char *table;
        const char *field;
        QVariant fill;
    };
    // A field is added only when it is missing and the common schema defines it. For example,
    // users gains account_locked and every existing account gets false.
    const Upgrade upgrades[] = {
        {"config_db", "TAUX_ARRONDI", 0},
        {"users", "account_locked", false},
        {"taxe", "ordre", 0},
        {"taxe", "IsTva", true},
        {"taxe", "IsTaxByRate", true},
        {"users", "builtin_admin", false},
        {"users", "failed_logins", 0},
        {"charge", "Formule", QString()},
    };
    for (const Upgrade &u : upgrades) {
        // Each step on its own: a table another workstation holds must not
        // keep the next step from running.
        try {
            // Already present fields are skipped first, so running the upgrade again changes
            // nothing.
            const QString table = QString::fromLatin1(u.table);
            const QString field = QString::fromLatin1(u.field);
            if (FieldExistsOnAlias(kCommon, table, field))
                continue;
            // No schema table or no field definition: the step is skipped without writing.
            const TableDef *def = tdv::data::commonSchema().table(table);
            const FieldDef *fieldDef = def ? def->field(field) : nullptr;
            if (!fieldDef)
                continue;
            // The common database is opened, or reused, in this session for the table change.
            Database *common = Session1.openDatabase(kCommon);
            TableAdmin::addField(*common, table, *fieldDef);
            // A freshly added column is empty for existing rows; this gives each of them the fill
            // value, so the new field has a defined value.
            ExecSqlOnAlias(kCommon,
                           QStringLiteral("UPDATE %1 SET %2 = ?")
                               .arg(Database::quote(table), Database::quote(fieldDef->name)),
                           {u.fill});
            // The built-in administrator has always been the account named
            // "admin" (the first one when older rows hold it twice).
            if (field == QLatin1String("builtin_admin"))
                ExecSqlOnAlias(kCommon,
                               QStringLiteral("UPDATE users SET builtin_admin = ? WHERE Number = "
                                              "(SELECT MIN(Number) FROM users WHERE UserName = ?)"),
                               {true, QStringLiteral("admin")});
        } catch (...) {
        }
    }
}

// Must run after the session is active, since it opens ConfigApp and the common database.
void TDataModule1::copyConfigToGlobals()
{
    // The table stays open for the steps after it (the postal-code migration).
    ConfigApp.open();
    // The configuration rows of the common database are copied into the program's global settings.
    tdv::data::loadCommonConfigGlobals(*Session1.openDatabase(kCommon));
}

// Rewrites the TableCodePostaux setting and its stored value when it still holds an old table
// name.
void TDataModule1::migratePostalCodeSetting()
{
    // Only the first letter counts, and its case: "Wilaya" and "Departement"
    // were the old table names; the country codes "ag", "fr"... stay.
    auto store = [this](const QString &code) {
        // The row is written and flushed before the global changes, so the stored value and the
        // one in memory agree.
        ConfigApp.edit();
        ConfigApp.fieldByName(QStringLiteral("Table_code_postaux"))->setValue(code);
        ConfigApp.post();
        ConfigApp.flushBuffers();
        TableCodePostaux = code;
    };
    // Example: "Wilaya" becomes "ag" and "Departement" becomes "fr", while "fr" itself matches
    // neither test and stays. The two tests look at the same first letter, so at most one applies.
    if (TableCodePostaux.startsWith(QLatin1Char('W')))
        store(QStringLiteral("ag"));
    if (TableCodePostaux.startsWith(QLatin1Char('D')))
        store(QStringLiteral("fr"));
}

// ============================================================================
// Message texts
// ============================================================================

void TDataModule1::UpdateStrings()
{
    // A text member, its translation key, and the French wording handed along with the key.
    struct Text {
        QString TDataModule1::*member;
        const char *key;
        const char *french;
    };
    // In the order the texts have always been set.
    static const Text texts[] = {
        {&TDataModule1::strstrPartially, "strstrPartially", "Partiellement"},
        {&TDataModule1::strstrTraitementArticle, "strstrTraitementArticle", "Traitement article"},
        {&TDataModule1::strstrFixerByMontant, "strstrFixerByMontant", "Fixer par montant"},
        {&TDataModule1::strstrFixerByTaux, "strstrFixerByTaux", "Fixer par taux"},
        {&TDataModule1::strmsgTaxAlreadyInserted, "strmsgTaxAlreadyInserted", "La taxe est déjà insérer !"},
        {&TDataModule1::strmsgCannotAddTVA, "strmsgCannotAddTVA",
         "Vous ne pouvez pas insérer la TVA, celle-ci est pris en compte dans le calcul."},
        {&TDataModule1::strmsgReportIsQueued, "strmsgReportIsQueued",
         "Le document existe déjà en file d'attente.\rVoulez-vous le remplacer par celui-ci ?"},
        {&TDataModule1::strmsgCannotDeleteLine, "strmsgCannotDeleteLine",
         "La ligne que vous tentez de supprimer est utiliser dans les pièces comptabilisée\r"
         "Traitement annuler...."},
        {&TDataModule1::strmsgCounterNumPiece, "strmsgCounterNumPiece",
         "Le numéro de pièce est déjà utiliser pour l'exercice courant.\rVous avez probablement "
         "modifier le compteur avec une valeur incorrecte.\rVoici le n° attibuer par le compteur"},
        {&TDataModule1::strmsgCounter, "strmsgCounter",
         "L'ordre de la numérotation de pièces n'est pas respecter. Causes probables : \r\r-Vous avez "
         "modifier le compteur sans tenir compte du n° de la derniere pièce.\r-Le numéro que vous avez "
         "saisie est inférieur à celui qui le précède\r"},
        {&TDataModule1::strmsgContinueAnyWay, "strmsgContinueAnyWay", "Voulez-vous quand même continuer ?"},
        {&TDataModule1::strmsgNumFactureUsed, "strmsgNumFactureUsed",
         "Le numéro de facture est déjà utiliser pour l'exercice courant."},
        {&TDataModule1::strmsgDocNotLinked, "strmsgDocNotLinked",
         "Le document  n'est pas encore lier au module"},
        {&TDataModule1::strmsgPuAchatNotZero, "strmsgPuAchatNotZero",
         "Le PU d'Achat doit-être supérieur à zéro!!"},
        {&TDataModule1::strstrIncorrectValue, "strstrIncorrectValue", "Valeur incorrecte"},
        {&TDataModule1::strmsgStockMaxMustBeHigher, "strmsgStockMaxMustBeHigher",
         "Le stock Maxi. doit-être supérieur au stock Mini."},
        {&TDataModule1::strmsgStockMinMustBeLower, "strmsgStockMinMustBeLower",
         "Le stock Min. doit-être inferieur au Max."},
        {&TDataModule1::strmsgPrixIncorrect, "strmsgPrixIncorrect", "Prix unitaire incorrect."},
        {&TDataModule1::strmsgPriceLower, "strmsgPriceLower", "le PU vente est inferieur au PU achat "},
        {&TDataModule1::strstrIncorrect, "strstrIncorrect", "incorrect."},
        {&TDataModule1::strstrPrixUnitaiare, "strstrPrixUnitaiare", "Prix unitaire"},
        {&TDataModule1::strmsgQtyPreviousItem, "strmsgQtyPreviousItem",
         "Vous n'avez pas indiquer la quantité pour l'article précédent.\rVoulez-vous inserer un autre "
         "elément ?"},
        {&TDataModule1::strmsgExcedeStockMax, "strmsgExcedeStockMax",
         "Quantité saisie excède le stock Max... Continuez ?"},
        {&TDataModule1::strmsgIncorrectCompanyInterval, "strmsgIncorrectCompanyInterval",
         "L'intervalle de l'exercice du dossier est incorrect."},
        {&TDataModule1::strmsgIncorrectPrice, "strmsgIncorrectPrice", "Impossible...! PU incorrect."},
        {&TDataModule1::strmsgQtyExcedeLivrer, "strmsgQtyExcedeLivrer",
         "La quantité saisie excède le reste à livrer"},
        {&TDataModule1::strmsgWouldLikeContinue, "strmsgWouldLikeContinue", "Aimeriez-vous continuer ?"},
        {&TDataModule1::strmsgOrderMoreThan, "strmsgOrderMoreThan", "Vous ne pouvez commander plus de"},
        {&TDataModule1::strstrSurplusStock, "strstrSurplusStock", "Surplus de stocks"},
        {&TDataModule1::strmsgMissingQtyOrId, "strmsgMissingQtyOrId",
         "Code article et/ou qté manquant.\rVerifiez les lignes de détails."},
        {&TDataModule1::strstrQtySaisieExcedeReste, "strstrQtySaisieExcedeReste",
         "Quantité saisie excède le reste"},
        {&TDataModule1::strmsgStockReeelInsuffisant, "strmsgStockReeelInsuffisant",
         "Stock réel insuffisant à la quantité à livrée. Continuez ?"},
        {&TDataModule1::strstrQtyObligatoire, "strstrQtyObligatoire", "Quantité obligatoire !"},
        {&TDataModule1::strstrCancel, "strstrCancel", "Annuler"},
        {&TDataModule1::strmsgNothingToDeliver, "strmsgNothingToDeliver",
         "Il ne reste rien à livrer sur cette pièce."},
        {&TDataModule1::strmsgNomClientObligatoire, "strmsgNomClientObligatoire",
         "Nom du client obligatoire !"},
        {&TDataModule1::strmsgCommandeIntrouvable, "strmsgCommandeIntrouvable", "Commande %1 introuvable."},
        {&TDataModule1::strmsgFactureIntrouvable, "strmsgFactureIntrouvable", "Facture %1 introuvable."},
        {&TDataModule1::strmsgCommandeFourIntrouvable, "strmsgCommandeFourIntrouvable",
         "Commande fournisseur %1 introuvable."},
        {&TDataModule1::strmsgFactureFourIntrouvable, "strmsgFactureFourIntrouvable",
         "Facture fournisseur %1 introuvable."},
        {&TDataModule1::strstrReappro, "strstrReappro", "Réappro."},
        {&TDataModule1::strstrContinuer, "strstrContinuer", "Continuer"},
        {&TDataModule1::strmsgQtyExcedeStockWhatYouDecide, "strmsgQtyExcedeStockWhatYouDecide",
         "La quantité demandée excède la quantité en stock. Que décidez-vous ?"},
        {&TDataModule1::strmsgQtyExcedeStock, "strmsgQtyExcedeStock",
         "La quantité demandée excède la quantité en stock. Continuez ?"},
        {&TDataModule1::strstrQuantite, "strstrQuantite", "Quantité"},
        {&TDataModule1::strmsgCodeArticleObligatoire, "strmsgCodeArticleObligatoire",
         "Code article obligatoire"},
        {&TDataModule1::strmsgEscape, "strmsgEscape", "<ECHAPE> pour sortir de la zone."},
        {&TDataModule1::strmsgIncorrectValue, "strmsgIncorrectValue", "Valeur incorrecte !"},
        {&TDataModule1::strmsgUpdateLineNotAllowed, "strmsgUpdateLineNotAllowed",
         "La mise à jour sur cette ligne n'est pas autorisée. Motif :\rLe stock est déjà mouvementer."},
        {&TDataModule1::strmsgErrorsLog, "strmsgErrorsLog",
         "Si le problème persiste, veuillez contacter l'auteur/editeur."},
        {&TDataModule1::strmsgCannotPiece, "strmsgCannotPiece",
         "Impossible de supprimer la pièce.\rLe stocks d'une de ces lignes à déjà été mouvementer\r"
         "Assurez-vous qu'elle ne contient pas d'articles composés."},
        {&TDataModule1::strmsgCannotLoadReport, "strmsgCannotLoadReport",
         "Impossible de charger le document !"},
        {&TDataModule1::strmsgPleaseCorrectSystemDate, "strmsgPleaseCorrectSystemDate",
         "Veuillez mettre à jour la date système, les paramètres de l'exercice sinon."},
        {&TDataModule1::strmsgDateSystemIncorrect, "strmsgDateSystemIncorrect",
         "La date système de votre ordinateur n'est plus adaptée\raux dates de l'exercice paramétrer dans "
         "le dossier courant "},
        {&TDataModule1::strmsgWellProcessed, "strmsgWellProcessed", "Traitement bien effectué..."},
        {&TDataModule1::strstrFabricant, "strstrFabricant", "Fabricants"},
        {&TDataModule1::strstrTransaction, "strstrTransaction", "Transaction"},
        {&TDataModule1::strstrEntity, "strstrEntity", "Entités"},
        {&TDataModule1::strstrFournisseurs, "strstrFournisseurs", "Fournisseurs"},
        {&TDataModule1::strstrClient, "strstrClient", "Clients"},
        {&TDataModule1::strstrProformaClient, "strstrProformaClient", "Devis proforma clients"},
        {&TDataModule1::strstrCommandeFournisseurs, "strstrCommandeFournisseurs", "Commandes fournisseurs"},
        {&TDataModule1::strstrFamille, "strstrFamille", "Familles d'articles"},
        {&TDataModule1::strstrLivraisonClient, "strstrLivraisonClient", "Livraisons clients"},
        {&TDataModule1::strstrCommandeClient, "strstrCommandeClient", "Commandes clients"},
        {&TDataModule1::strstrFactureFour, "strstrFactureFour", "Factures fournisseurs"},
        {&TDataModule1::strstrFactureClient, "strstrFactureClient", "Factures clients"},
        {&TDataModule1::strstrArticle, "strstrArticle", "Articles"},
        {&TDataModule1::strstrError, "strstrError", "Erreur"},
        {&TDataModule1::strstrInformation, "strstrInformation", "Information"},
        {&TDataModule1::strstrImpossible, "strstrImpossible", "Impossible"},
        {&TDataModule1::strstrConfirmation, "strstrConfirmation", "Confirmation"},
        {&TDataModule1::strstrWarning, "strstrWarning", "Attention"},
        {&TDataModule1::strstrNo, "strstrNo", "Non"},
        {&TDataModule1::strstrYes, "strstrYes", "Oui"},
    };
    // Ties the list to the header's text members.
    static_assert(std::size(texts) == 75, "the module has 75 message texts");
    // Every key is looked up in the section named by TranslationModule.
    const QString module = QString::fromLatin1(TranslationModule);
    // Overwrites every text on each call, so it can run again on any language or store change.
    for (const Text &t : texts)
        this->*(t.member) =
            tdv::i18n::message(module, QString::fromLatin1(t.key), QString::fromUtf8(t.french));
}

// ============================================================================
// Password cipher, journal, record copy
// ============================================================================

QString TDataModule1::EncryptPassword(const QString &plain)
{
    // The key was never set: the cipher works with its initial key of
    // sixteen zero bytes, with which the stored values were made.
    static const tdv::data::Blowfish blowfish(QByteArray(16, '\0'));
    // The password is converted to Windows-1252 bytes, encrypted with a length block, and
    // Base64-encoded. Base64 is ASCII, so the Latin-1 conversion loses nothing. The cipher object
    // is built once and shared by all calls.
    return QString::fromLatin1(blowfish.encryptWithLengthBlock(toWindows1252(plain)).toBase64());
}

bool TDataModule1::MatchesOldPassword(const QString &plain, const QString &stored)
{
    // An empty stored value never matches, whatever is typed, even an empty entry.
    return !stored.isEmpty() && EncryptPassword(plain) == stored;
}

void TDataModule1::DuplicateRecord(DataSet &dataSet)
{
    // Values are collected before append, because append moves the dataset to a new empty record.
    std::vector<std::pair<Field *, QVariant>> values;
    // Only data fields are copied. Calculated and lookup fields, and auto-increment fields, are
    // left for the new record to get on its own.
    for (Field *f : dataSet.fields())
        if (f->fieldKind() == FieldKind::Data && f->type() != FieldType::AutoInc)
            values.emplace_back(f, f->value());
    // The new record is left in insert state with the copied values; posting it is up to the
    // caller.
    dataSet.append();
    for (const auto &[field, value] : values)
        field->setValue(value);
}

// Writes one journal line (user, date, time, text) into the company's Trans table.
void TDataModule1::LogTransaction(const QString &text)
{
    // The journal never stops the operation it records: a folder that is not
    // open writes nothing. Several workstations write at once: each waits
    // its turn for the table (bounded), and an entry that still cannot be
    // written is logged and shown to the user.
    try {
        // A closed database with no directory means no folder is open: nothing is written and
        // nothing is shown.
        if (!mydb.isOpen()) {
            if (mydb.directory().isEmpty())
                return;
            mydb.open();
        }
        // An empty name means the folder has no Trans table; the entry is dropped.
        const QString table = mydb.canonicalTableName(QStringLiteral("Trans"));
        if (table.isEmpty())
            return;
        // Waits at most JournalWaitMs for the table. A timeout raises EngineError, which the
        // handler below reports.
        mydb.lockTable(table, JournalWaitMs);
        // The guard is declared before the transaction, so the transaction is ended before the
        // lock is released, including when an exception leaves the block.
        tdv::db::DataSetLockGuard unlock(mydb, table, tdv::db::adoptLock);
        Transaction tx(mydb);
        // Numbering under the table lock keeps two workstations from taking the same number. An
        // empty table gives 1; with MAX(Numero) 41 the entry gets 42.
        const QVariant last = mydb.scalar(QStringLiteral("SELECT MAX(Numero) FROM Trans"));
        const int numero = last.isNull() ? 1 : last.toInt() + 1;
        // User name and text are cut to 25 and 50 characters.
        mydb.exec(QStringLiteral("INSERT INTO Trans (Numero, Utilisateur, Date_trans, Heure, "
                                 "Transaction_type) VALUES (?, ?, ?, ?, ?)"),
                  {numero, UserName.left(25), QDate::currentDate(), QTime::currentTime(), text.left(50)});
        // Committed while the table lock is still held.
        tx.commit();
    } catch (const EngineError &e) {
        // The operation being recorded stays done. Only its journal line is missing; it is logged
        // and then shown with the text and the engine's message.
        WriteErrorLog(e.message(), QStringLiteral("TDataModule1.LogTransaction"));
        tdv::ui::messageBox(
            tdv::i18n::message(QStringLiteral("TDataModule1"), QStringLiteral("strstrWarning"),
                               QStringLiteral("Attention")),
            tdv::i18n::message(QStringLiteral("TDataModule1"), QStringLiteral("strmsgJournalNotWritten"),
                               QStringLiteral("L'opération a été faite, mais elle n'a pas pu être inscrite "
                                              "au journal du dossier :")) +
                QStringLiteral("\r") + text + QStringLiteral("\r\r") + e.message(),
            tdv::ui::Icon::Warning);
    }
}

// Follows PARENT links up from familleId to the family whose parent is empty or 0. Example: 7 → 3,
// then 3 has parent 0, so the result is 3.
int TDataModule1::RootFamilleId(int familleId)
{
    if (!mydb.isOpen())
        mydb.open();
    // Every visited id is remembered, so a loop such as 5 → 8 → 5 ends with 0 instead of running
    // forever.
    QSet<int> seen;
    int current = familleId;
    for (;;) {
        if (seen.contains(current))
            return 0; // the chain loops: no top family
        seen.insert(current);
        const auto rows = mydb.rows(QStringLiteral("SELECT ID, PARENT FROM Famille WHERE ID = ?"), {current});
        // An id with no row, including a parent that points to a deleted family, gives 0.
        if (rows.empty())
            return 0;
        const QVariant parent = rows.front().value(1);
        // A null or 0 parent marks the top; a familleId that is already a top family is returned
        // as it is.
        if (parent.isNull() || parent.toInt() == 0)
            return current;
        current = parent.toInt();
    }
}
