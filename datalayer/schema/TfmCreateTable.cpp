/*
 * Creates a new company folder. It refuses a folder that already holds tables, binds the session's
 * company database to the alias, then creates every planned table and writes the first rows inside
 * one transaction. Those rows are the user's settings, the document counters, the code prefixes,
 * the first warehouse and the company parameters. An optional wait window shows progress, and its
 * texts come from the translation store with French and English fallbacks. SetDossierAlias must
 * come before CreateDossierTables. ForgetIncompleteFolder removes the alias of a folder that holds
 * no tables.
 */
#include "datalayer/schema/TfmCreateTable.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/DocumentKind.h"
#include "datalayer/schema/Numbering.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>

using namespace tdv::db;

namespace tdv::data {

namespace {
CreationProgressFactory &progressFactory()
{
    // The factory starts empty until setCreationProgressFactory sets it. While it is empty, no
    // wait window is made.
    static CreationProgressFactory factory;
    return factory;
}
} // namespace

void setCreationProgressFactory(CreationProgressFactory factory)
{
    // The new factory applies to later creations. An empty factory turns the window off.
    progressFactory() = std::move(factory);
}

} // namespace tdv::data

namespace {

const QString kModule = QStringLiteral("TfmCreateTable");

// Each entry pairs a translation key with its French and English fallback texts.
struct TextDef {
    const char *key;
    const char *french;
    const char *english;
};

// The texts of the wait window, with the texts shown when the translation
// store lacks them.
const TextDef kTexts[] = {
    {"strstrCreatingFiles", "Création des fichiers...", "Creating tables ...."},
    {"strstrCreatingTables", "Création des tables....", "Creating tables ...."},
    {"strstrSetupTables", "Paramétrage des tables....", "Settings tables...."},
    {"strstrInitializing", "Initialisation des tables....", "Initialiazing tables...."},
    {"strstrWritingData", "Ecriture des données....", "Writing data...."},
    {"strmsgDossierNotEmpty",
     "Le dossier %1 contient déjà des tables : création refusée, rien n'a été remplacé.",
     "The company folder %1 already holds tables: creation refused, nothing was replaced."},
    {"strstrArticle", "Article", "Product"},
    {"strstrAvoirClient", "Avoir client", "Customer credit"},
    {"strstrAvoirFour", "Avoir fournisseur", "Supplier credit"},
    {"strstrBP", "BP", "Sales counter"},
    {"strstrClient", "Client", "Customers"},
    {"strstrCodification", "Codification", "Codification"},
    {"strstrCustOrder", "Commande client", "Customers orders"},
    {"strstrSuppOrder", "Commande fournisseur", "Suppliers orders"},
    {"strstrCond", "Conditionnemment", "Packaging"},
    {"strstrDepot", "Dépot/structure", "Store/warehouse"},
    {"strstrCustCreditItem", "Detail avoir client", "Customers credit items"},
    {"strstrSuppCreditItem", "Detail avoir four", "Suppliers credit items"},
    {"strstrSuppOrderItem", "Detail commande four", "Suppliers orders items"},
    {"strstrCustOrderItem", "Détail commande client", "Customers orders items"},
    {"strstrStockInItem", "Detail entrée stock", "Goods receipts    items table"},
    {"strstrCustDeliveryItem", "Detail livraison", "Customers deliveries items"},
    {"strstrProformaItem", "Detail proforma", "Proforma items"},
    {"strstrRecpetionItem", "Detail réception", "Suppliers deliveries items"},
    {"strstrStockOutItem", "Detail sortie stocks", "Goods issue items table"},
    {"strstrStockIn", "Entrée stocks", "Goods receipts  table"},
    {"strstrCustInvoice", "Factures client", "Customers invoices"},
    {"strstrSuppInvoice", "Factures fournisseur", "Suppliers invoices"},
    {"strstrItemCat", "Familles d'articles", "Products categories"},
    {"strstrSuppliers", "Fournisseurs", "Suppliers"},
    {"strstrCustDelivery", "Livraison", "Customers deliveries"},
    {"strstrMvtStk", "Mouvements stocks", "movement of merchandise table"},
    {"strstrCompanySettings", "Paramètres société", "Company settings"},
    {"strstrProforma", "Proforma client", "Customers proforma"},
    {"strstrReception", "Réception", "Suppliers deliveries"},
    {"strstrCustPayment", "Réglement client", "Customers payments"},
    {"strstrSuppPayment", "Réglement fournisseur", "Suppliers payments"},
    {"strstrCustRefund", "Remboursement client", "Customer pay back table"},
    {"strstrSuppRefund", "Remboursement fournisseur", "Supplier pay back table"},
    {"strstrStockOut", "Sortie stocks", "Goods issues tables"},
    {"strstrSysdB", "Sysdb", "Sysdb"},
    {"strstrUm", "Unité de mesure", "Measurement unit"},
    {"strstrTrans", "Transaction", "Transaction log"},
    {"strstrNomen", "Nomenclature", "BOM components"},
    {"strstrLot", "Lots d'articles", "products lots"},
    {"strstrTarif", "Tarifs", "Prices rates"},
    {"strstrSerialNo", "Numero de serie", "Products serial no"},
    {"strstrFab", "Fabricant", "Manufacturers"},
    {"strstrStoreItem", "Det_dep.", "Stores items"},
    {"strstrMark", "Marque", "Mark"},
    {"strstrEncours", "Encours de stocks", "Stock wait state"},
    {"strstrArtAnx", "Art_anx", "Art_anx"},
    {"strstrStocks", "Stocks", "Stocks"},
    {"strstrInv", "Inventaire", "Inventories"},
    {"strstrCustAdr", "Adresses clients", "Customers adresses"},
    {"strstrArticleFour", "Article four", "Suppliers products"},
    {"strstrInvoiceItems", "Lignes factures", "Customers invoces items"},
    {"strstrEmplacement", "Emplacement de stockages", "Stocks locations"},
    {"strstrPartsCounters", "Compteur de pièces", "Parts counters"},
    {"strstrCharges", "Charges de pièces", "Parts charges"},
    {"strstrArticlesCharges", "Articles charges", "Products charges"},
    {"strstrFamilleCharge", "Famille charges", "Categories charges"},
    {"strstrDocLier", "Documents liés", "Associate documents"},
    {"strstrArchive", "Archive pièces", "Parts archives"},
    {"strstrProformaTaxes", "Proforma taxes", "Taxes proforma table"},
    {"strstrOrderTax", "Commande client taxes", "Taxes customers orders"},
    {"strstrCustInvoiceTax", "Facture client taxes", "Taxes customers invoices"},
    {"strstrCommerciaux", "Commerciaux", "Sales representatives"},
};

struct CreationStep {
    const char *table;
    const char *key;    // text shown once the table exists; none: the line of dots alone
    const char *suffix; // what follows the text
};

// The order in which a new folder gets its tables, with the line the wait
// window shows after each. The table of cancelled invoices has no text of its
// own. Tables of the schema missing here (none today) follow, by name.
const CreationStep kOrder[] = {
    {"Article.db", "strstrArticle", "... [OK]"},
    {"Avoir.db", "strstrAvoirClient", "... [OK]"},
    {"Avoir_Four.db", "strstrAvoirFour", "... [OK]"},
    {"BP.db", "strstrBP", "... [OK]"},
    {"Client.db", "strstrClient", "... [OK]"},
    {"Codification.db", "strstrCodification", "... [OK]"},
    {"Commande_Client.db", "strstrCustOrder", "... [OK]"},
    {"Commande_Four.db", "strstrSuppOrder", "... [OK]"},
    {"Conditionnement.db", "strstrCond", "... [OK]"},
    {"Depot.db", "strstrDepot", "... [OK]"},
    {"Detail_avoir.db", "strstrCustCreditItem", "... [OK]"},
    {"Detail_avoir_four.db", "strstrSuppCreditItem", ".... [OK]"},
    {"Detail_Cde_Four.db", "strstrSuppOrderItem", "... [OK]"},
    {"Detail_Commande.db", "strstrCustOrderItem", "... [OK]"},
    {"Detail_Entree_Stock.db", "strstrStockInItem", "... [OK]"},
    {"Detail_Livraison.db", "strstrCustDeliveryItem", "... [OK]"},
    {"Detail_Proforma.db", "strstrProformaItem", "... [OK]"},
    {"Detail_Reception.db", "strstrRecpetionItem", "... [OK]"},
    {"Detail_Sortie_Stock.db", "strstrStockOutItem", "... [OK]"},
    {"Entree_Stock.db", "strstrStockIn", "... [OK]"},
    {"Facture.db", "strstrCustInvoice", "... [OK]"},
    {"Facture_Achat.db", "strstrSuppInvoice", "... [OK]"},
    {"Facture_annulee.db", nullptr, ".............. [OK]"},
    {"Famille.db", "strstrItemCat", "... [OK]"},
    {"Four.db", "strstrSuppliers", "... [OK]"},
    {"Livraison.db", "strstrCustDelivery", "... [OK]"},
    {"Mvt_Stk.db", "strstrMvtStk", "... [OK]"},
    {"Parametre.db", "strstrCompanySettings", "... [OK]"},
    {"Proforma_Client.db", "strstrProforma", "... [OK]"},
    {"Reception.db", "strstrReception", "... [OK]"},
    {"Reglement_Client.db", "strstrCustPayment", "... [OK]"},
    {"Reglement_Four.db", "strstrSuppPayment", "... [OK]"},
    {"Remboursement.db", "strstrCustRefund", "... [OK]"},
    {"Remboursement_Four.db", "strstrSuppRefund", "... [OK]"},
    {"Sortie_Stock.db", "strstrStockOut", "... [OK]"},
    {"SysDb.db", "strstrSysdB", "... [OK]"},
    {"Unite_Mesure.db", "strstrUm", "... [OK]"},
    {"Trans.db", "strstrTrans", "... [OK]"},
    {"Compose.db", "strstrNomen", "... [OK]"},
    {"Production.db", "strstrNomen", "... [OK]"},
    {"Lots.db", "strstrLot", "... [OK]"},
    {"Tarif.db", "strstrTarif", "... [OK]"},
    {"num_serie.db", "strstrSerialNo", "... [OK]"},
    {"Fab.db", "strstrFab", "... [OK]"},
    {"det_dep.db", "strstrStoreItem", "... [OK]"},
    {"Marque.db", "strstrMark", "... [OK]"},
    {"encours_stock.db", "strstrEncours", "... [OK]"},
    {"Art_anx.db", "strstrArtAnx", "... [OK]"},
    {"Stocks.db", "strstrStocks", "... [OK]"},
    {"Inv.db", "strstrInv", "... [OK]"},
    {"Adresse_cli.db", "strstrCustAdr", "... [OK]"},
    {"Art_Four.db", "strstrArticleFour", ".... [OK]"},
    {"facture_ligne.db", "strstrInvoiceItems", "... [OK]"},
    {"facture_ligne_achat.db", "strstrInvoiceItems", "... [OK]"},
    {"emplacement.db", "strstrEmplacement", "... [OK]"},
    {"compteur.db", "strstrPartsCounters", "... [OK]"},
    {"charge_piece.db", "strstrCharges", "... [OK]"},
    {"article_charge.db", "strstrArticlesCharges", "... [OK]"},
    {"famille_charge.db", "strstrFamilleCharge", "... [OK]"},
    {"docs_lier.db", "strstrDocLier", "... [OK]"},
    {"archive_piece.db", "strstrArchive", "... [OK]"},
    {"proforma_taxe.db", "strstrProformaTaxes", "... [OK]"},
    {"commandecli_taxe.db", "strstrOrderTax", "... [OK]"},
    {"facturecli_taxe.db", "strstrCustInvoiceTax", "... [OK]"},
    {"COMMERCIAUX.db", "strstrCommerciaux", "... [OK]"},
};

// One planned table: its file name, its text key (empty when the line shows dots only), and the
// suffix shown after the text.
struct PlannedTable {
    QString table;
    QString key;
    QString suffix;
};

// Every table a new folder gets: the fixed order, then any other table of the
// schema that is not left to the upgrade.
QList<PlannedTable> creationPlan()
{
    QList<PlannedTable> plan;
    // Planned names are stored lowercase with the extension removed by stripTableExtension, so
    // that "Article.db" and a schema name "ARTICLE" both compare as "article".
    QSet<QString> planned;
    for (const CreationStep &s : kOrder) {
        plan.append({QString::fromLatin1(s.table), s.key ? QString::fromLatin1(s.key) : QString(),
                     QString::fromLatin1(s.suffix)});
        planned.insert(stripTableExtension(QString::fromLatin1(s.table)).toLower());
    }
    for (const TableDef &t : tdv::data::companySchema().tables())
        if (!t.upgradeOnly && !planned.contains(t.name.toLower()))
            plan.append({t.fileName, QString(), QStringLiteral("... [OK]")});
    return plan;
}

using Values = QList<QPair<const char *, QVariant>>;

// Appends one row through a dataset, so that autoincrement fields are given
// as for any other insert.
void appendRow(Database &db, const QString &table, const Values &values)
{
    // The dataset opens on the database it is given, so the row goes through the same connection
    // as the creation's transaction.
    Table t(&db, table);
    t.open();
    t.append();
    for (const auto &[field, value] : values)
        t.fieldByName(QString::fromLatin1(field))->setValue(value);
    // post writes the row, including any autoincrement value. close then releases the dataset
    // before the next table is used.
    t.post();
    t.close();
}

void letWindowsPaint()
{
    // Creation runs synchronously, so pending events are processed here to let the wait window
    // repaint between steps.
    QCoreApplication::processEvents();
}

} // namespace

TfmCreateTable::TfmCreateTable(QWidget *owner) : Form(owner, kModule)
{
    // The lambda re-runs UpdateStrings when the translations change. The direct call fills texts_
    // now, before the first Text lookup.
    translate(kModule, [this] { UpdateStrings(); });
    UpdateStrings();
}

TfmCreateTable::~TfmCreateTable() = default;

void TfmCreateTable::SetDossierAlias(const QString &alias)
{
    // This alias is read by folderDatabase, refuseFolderWithTables and CreateDossierTables. An
    // empty alias makes each of them throw NotFound.
    alias_ = alias;
}

void TfmCreateTable::UpdateStrings()
{
    for (const TextDef &t : kTexts) {
        const QString key = QString::fromLatin1(t.key);
        // Interface language 2 selects the English fallback. Every other value selects the French
        // one.
        const QString fallback =
            tdv::i18n::language() == 2 ? QString::fromUtf8(t.english) : QString::fromUtf8(t.french);
        texts_.insert(key, tdv::i18n::message(kModule, key, fallback));
    }
}

QString TfmCreateTable::Text(const QString &key) const
{
    // A key that is missing from texts_ gives an empty string.
    return texts_.value(key);
}

Database &TfmCreateTable::folderDatabase()
{
    if (alias_.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("No company folder alias given"));
    return tdv::data::sessionDatabase(alias_);
}

void TfmCreateTable::AddTablePassword(Table &table, const QString &password)
{
    Q_UNUSED(password); // the session keeps the setting; the file itself is not encrypted
    // The caller must already hold the table open and exclusive. The password is unused, and the
    // only effect on success is that the table is closed.
    if (!table.isActive() || !table.isExclusive())
        throw EngineError(ErrorCode::NotExclusive,
                          QStringLiteral("Table must be opened in exclusive mode to add passwords"),
                          table.tableName());
    table.close();
}

void TfmCreateTable::createTableOn(Database &db, const QString &table)
{
    // A refusal from createCompanyTable propagates before any password step runs.
    tdv::data::createCompanyTable(db, table);
    const TableDef *def = tdv::data::companySchema().table(table);
    // Only tables whose definition sets the password flag get the exclusive open.
    if (def && def->password) {
        // A table that cannot be had alone simply stays without the password.
        try {
            // An exclusive open that fails, or the refusal from AddTablePassword, is caught below.
            // The table is created either way.
            Table t(&db, def->name);
            t.setExclusive(true);
            t.open();
            AddTablePassword(t, tablePassword_);
        } catch (const std::exception &) {
        }
    }
}

void TfmCreateTable::CreateDossierTable(const QString &table)
{
    // This call works on the alias's session database, not inside the creation's transaction.
    createTableOn(folderDatabase(), table);
}

void TfmCreateTable::refuseFolderWithTables() const
{
    const QString folder = EngineConfig::instance().aliasPath(alias_);
    if (folder.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Unknown alias: %1").arg(alias_), alias_);
    QStringList tables;
    {
        // A separate probe database opens the folder's directory, so the check leaves the
        // session's connections untouched.
        Database probe(nullptr, QStringLiteral("TfmCreateTable.probe"));
        probe.setDirectory(folder);
        try {
            probe.openExisting(); // no database there yet: nothing to refuse
        } catch (const EngineError &e) {
            // NotFound means there is no database in the folder yet. The folder counts as empty,
            // and creation may go on.
            if (e.code() == ErrorCode::NotFound)
                return;
            throw;
        }
        tables = probe.tableNames();
        probe.close();
    }
    // Any table at all refuses the creation, whatever its name. Nothing is created, and nothing is
    // replaced.
    if (!tables.isEmpty())
        throw EngineError(ErrorCode::InvalidState, Text(QStringLiteral("strmsgDossierNotEmpty")).arg(alias_),
                          alias_);
}

bool TfmCreateTable::ForgetIncompleteFolder(const QString &alias)
{
    EngineConfig &config = EngineConfig::instance();
    // An empty or unknown alias gives false, and the configuration is unchanged.
    if (alias.isEmpty() || !config.hasAlias(alias))
        return false;
    const QString folder = config.aliasPath(alias);
    // When the alias has no path, the probe is skipped and the alias is removed.
    if (!folder.isEmpty()) {
        // The creation is one transaction: its tables are all there or none.
        Database probe(nullptr, QStringLiteral("TfmCreateTable.probe"));
        probe.setDirectory(folder);
        bool holdsTables = false;
        try {
            probe.openExisting();
            holdsTables = !probe.tableNames().isEmpty();
        } catch (const EngineError &e) {
            // NotFound (no database file) leaves holdsTables false, so the alias is removed.
            if (e.code() != ErrorCode::NotFound)
                throw;
        }
        probe.close();
        // A folder that holds tables keeps its alias, and the function returns false.
        if (holdsTables)
            return false;
    }
    config.removeAlias(alias);
    return true;
}

void TfmCreateTable::pause() const
{
    // A StepPauseMs of 0 or less turns the pause off. At 500, the loop runs for about 500 ms.
    if (StepPauseMs <= 0)
        return;
    // The window stays painted while the text is read.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < StepPauseMs) {
        // Each pass processes events for at most 20 ms, then sleeps 10 ms, so the loop does not
        // spin the processor.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void TfmCreateTable::CreateDossierTables()
{
    if (alias_.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("No company folder alias given"));
    // The session is required because it carries the table password. The company database is also
    // looked up through it.
    Session *session = Session::find(QStringLiteral("MaSession"));
    if (!session)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Session MaSession does not exist"));
    // The table password is the setting the data module gave its session.
    tablePassword_ = session->passwords().value(0);
    // The refusal comes before any database is rebound and before anything is written.
    refuseFolderWithTables();

    const QList<PlannedTable> plan = creationPlan();
    // The wait range is tableCount + 3. Positions 0 to tableCount - 1 follow the tables, and the
    // settings, initialisation and data steps come after them.
    const int tableCount = int(plan.size());
    std::unique_ptr<tdv::data::CreationProgress> wait;
    // With no factory, wait stays null, and show only lets the windows repaint.
    if (const auto &factory = tdv::data::progressFactory())
        wait = factory(this);
    auto show = [&](int position, const QString &text) {
        if (wait) {
            wait->setPosition(position);
            wait->setText(text);
        }
        letWindowsPaint();
    };
    if (wait) {
        wait->begin(Text(QStringLiteral("strstrCreatingFiles")), tableCount + 3);
        wait->setText(Text(QStringLiteral("strstrCreatingTables")));
    }
    letWindowsPaint();

    // The data module's company database is bound to the new folder first:
    // tables and first rows then go through one connection, in one
    // transaction, so a failure leaves the folder empty for a new attempt.
    session->setActive(true);
    Database *company = session->findDatabase(QStringLiteral("database"));
    // The data module's "database" is rebound to the new folder by closing it, setting the alias
    // and opening it again. Later work of the data module then reads the new folder. Without that
    // database, the alias's session database is used instead.
    if (company) {
        company->close();
        company->setAliasName(alias_);
        company->open();
    } else {
        company = &tdv::data::sessionDatabase(alias_);
    }

    // Every createTableOn and appendRow below runs on *company under tx. The only commit is at the
    // end of this method.
    Transaction tx(*company);
    for (int k = 0; k < tableCount; ++k) {
        const PlannedTable &p = plan[k];
        // createTableOn swallows password failures only. A refused table propagates, and tx is
        // never committed.
        createTableOn(*company, p.table);
        // For example, "Article" plus "... [OK]" shows "Article... [OK]". Facture_annulee has no
        // key, so only its dots are shown.
        show(k, p.key.isEmpty() ? p.suffix : Text(p.key) + p.suffix);
    }
    show(tableCount, Text(QStringLiteral("strstrSetupTables")));
    pause();
    pause();

    // The creating user's settings.
    appendRow(*company, QStringLiteral("SysDb"),
              {{"UserId", UserId},
               {"Timbre", 1},
               {"Type_Document", 1},
               {"Nb_Copy", 1},
               {"App_Terminate", true},
               {"Article_Bloque", true},
               {"Client_Bloque", true},
               {"Alerte_Stock", true},
               {"Pamp_Egal_Zero", true},
               {"Mode_gestion_Nomen", QStringLiteral("v")},
               {"Taille_Fichier_Trans", 2000000},
               {"Entete_Preimprime", false},
               {"Nb_Day_For_Backup", 0},
               {"Last_BackUp", QDate(1899, 12, 30)},
               {"Last_Restore", QDate(1899, 12, 30)},
               {"Display_Remise", false},
               {"Alerte_Tarif", true},
               {"HideNumSerie", true},
               {"Gestion_Timbre", true},
               {"Format_Quantite", 2},
               {"Enable_NumericToString", true},
               {"Alerte_Stock_DialogBox", true},
               {"Row_Height", 25},
               {"Font_Size", 9},
               {"Concat_Article", QStringLiteral("   Réf : ")},
               {"HintFontName", QStringLiteral("Arial")},
               {"HintColor", QStringLiteral("FFFF1")},
               {"HintFontStyle", QStringLiteral("N")},
               {"HintPause", 500},
               {"HintHidePause", 3500},
               {"HintFontSize", 8},
               {"ShowHint", true},
               {"AutoReindex", false},
               {"Stock_Negatif", true}});
    // The initialisation step shows at position tableCount + 2.
    show(tableCount + 2, Text(QStringLiteral("strstrInitializing")));
    pause();

    // The counters of the numbered document kinds, all at 0.
    for (const tdv::data::DocumentCounter &c : tdv::data::documentCounters())
        appendRow(*company, QStringLiteral("compteur"),
                  {{"table_name", c.tableName}, {"code_table", c.code}, {"valeur", 0}});

    // The code prefixes.
    const QString depotPrefix = QStringLiteral("DP");
    // Code_reg_client "RC" and Code_reg_four "RF" are the prefixes used when RenumberReglements
    // rewrites payment numbers. Code_Depot comes from depotPrefix, so the warehouse code below
    // matches it.
    appendRow(*company, QStringLiteral("Codification"),
              {{"Code_facture_client", QStringLiteral("FA")},
               {"Code_bl", QStringLiteral("BL")},
               {"Code_proforma", QStringLiteral("PC")},
               {"Code_commande", QStringLiteral("CD")},
               {"Code_reg_client", QStringLiteral("RC")},
               {"Code_reg_four", QStringLiteral("RF")},
               {"Code_famille", QStringLiteral("FA")},
               {"Code_article", QStringLiteral("AR")},
               {"Code_client", QStringLiteral("CL")},
               {"Code_four", QStringLiteral("FR")},
               {"Code_bon_rec", QStringLiteral("BR")},
               {"Code_avoir_four", QStringLiteral("AV")},
               {"Code_avoir_client", QStringLiteral("AV")},
               {"Code_Depot", depotPrefix},
               {"Code_Bon_Sortie", QStringLiteral("BS")}});
    // This is the last position of the wait range, tableCount + 3.
    show(tableCount + 3, Text(QStringLiteral("strstrWritingData")));
    pause();

    // The first warehouse takes the lowest free code of the warehouse table,
    // read on the same connection, inside this transaction: prefix + "0001".
    const QString depotCode =
        tdv::data::nextFreeCode(*company, QStringLiteral("DEPOT"), QStringLiteral("CODE_DEPOT"), depotPrefix);
    // The code is cut to 8 characters. "DP0001" has 6 characters and is unaffected, and even
    // "DP10000" fits.
    appendRow(*company, QStringLiteral("Depot"),
              {{"Code_depot", depotCode.left(8)},
               {"nom_depot", QStringLiteral("Central")},
               {"localisation_depot", QStringLiteral("Local n° 1")}});

    // The company parameters. The company name is the row's key, which is
    // never empty: it starts as the folder's name, for the user to change.
    // The fiscal year starts as the current calendar year.
    const int year = QDate::currentDate().year();
    // Denomination is the row's key, and the alias is never empty here, so the key is set. For
    // year Y, the fiscal year runs from 1 January to 31 December of Y. Both stock stages start as
    // "FACTURE", the same value as kDefaultStockStage.
    appendRow(*company, QStringLiteral("Parametre"),
              {{"Denomination", alias_},
               {"Debut_exercice", QDate(year, 1, 1)},
               {"Fin_exercice", QDate(year, 12, 31)},
               {"label_art", QStringLiteral("Article d'imposition")},
               {"label_nis", QStringLiteral("NIS")},
               {"label_mf", QStringLiteral("Code Fiscal")},
               {"label_rc", QStringLiteral("Registre du commerce")},
               {"MAX_ECHEANCE_ALLOWED", 4},
               {"DELAI_ECHEANCE", 30},
               {"CHECK_SPOOLER", true},
               {"CHECK_ENCOURS_STOCK", true},
               {"CHECK_ECHEANCE", true},
               {"ALERT_JOUR_ECHEANCE", 0},
               {"TYPEPU_CALCUL_PAMP", QStringLiteral("REVIENT")},
               {"VALIDATION_STOCK_VENTE", QStringLiteral("FACTURE")},
               {"VALIDATION_STOCK_ACHAT", QStringLiteral("FACTURE")}});
    // Only this commit makes the tables and their first rows permanent together.
    tx.commit();
}
