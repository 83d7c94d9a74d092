#pragma once
// The central data module: the one database session of the main program, the
// company and common databases, every table and query the windows bind to,
// their data sources, the translated message texts of the module, the
// password cipher and the master-data rules bound to the tables.
//
// One instance lives from the program start to its end; the global pointer
// DataModule1 designates it (null while none exists). Its constructor builds
// the components (nothing is opened); DataModuleCreate() then opens the
// session, upgrades the common tables, copies the global configuration into
// the globals of Uroutine and loads the translations. The program start calls
// both; tests set AppDir, InstallType and Language first.
//
// Datasets are plain members named as the windows know them (Article,
// client, Facture, detail_commande...). Company tables are bound by database
// name "database" and common tables by the alias "quelsor", both in session
// "MaSession"; a company dataset that opens also makes sure the company
// database has the common tables attached as schema quelsor, so that one
// statement can join them (QryAdresse).
//
// Handlers the module installs on its datasets: every event it binds is
// chained (chainEvent) so that rule files written later add to them instead
// of replacing them. Install further handlers with chainEvent too.

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportModel.h"
#include "platform/ui/DataSource.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <unordered_map>
#include <vector>

class QWidget;
namespace tdv::report {
class ReportDataSource;
class ReportEngine;
} // namespace tdv::report

class TDataModule1 : public QObject {
    Q_OBJECT
public:
    // Builds the components without opening anything and makes this the
    // instance DataModule1 designates.
    explicit TDataModule1(QObject *parent = nullptr);
    ~TDataModule1() override;

    // ========================================================================
    // Session and databases
    // ========================================================================

    // Session "MaSession" (names are case-insensitive: "masession" finds it).
    tdv::db::Session Session1;
    // The company database "database": alias "Societe" until a folder is
    // opened, then the open folder's alias.
    tdv::db::Database mydb;

    // ========================================================================
    // Tables (file names in brackets; "common": on the alias quelsor)
    // ========================================================================

    tdv::db::Table client;           // Client.DB
    tdv::db::Table status;           // status.db, common
    tdv::db::Table wilaya;           // code_postaux.DB, common
    tdv::db::Table banque;           // banque.DB, common
    tdv::db::Table famille;          // famille.DB
    tdv::db::Table taxe;             // taxe.db, common
    tdv::db::Table Article;          // article.db
    tdv::db::Table UniteMesure;      // Unite_Mesure.db
    tdv::db::Table Conditionnement;  // conditionnement.db
    tdv::db::Table detail_commande;  // detail_commande.DB
    tdv::db::Table Proforma_client;  // proforma_client.DB
    tdv::db::Table Facture;          // facture.DB
    tdv::db::Table Reglement;        // REGLEMENT.db, common
    tdv::db::Table Reglement_client; // reglement_client.DB
    tdv::db::Table Commande;         // commande_client.DB
    tdv::db::Table detail_proforma;  // detail_proforma.DB
    tdv::db::Table Bon_Pour;         // bp.DB
    tdv::db::Table parametre;        // parametre.DB
    tdv::db::Table SysDb;            // SysDb.db
    tdv::db::Table Users;            // users.DB, common
    tdv::db::Table detail_livraison; // detail_livraison.DB
    tdv::db::Table livraison;        // livraison.db
    tdv::db::Table depot;            // Depot.db
    tdv::db::Table avoir;            // avoir.DB
    tdv::db::Table trans;            // Trans.DB
    tdv::db::Table Four;             // four.DB
    tdv::db::Table CommandeFour;     // Commande_four.DB
    tdv::db::Table Detail_Cde_Four;  // detail_cde_four.DB
    tdv::db::Table facture_achat;    // facture_achat.DB
    tdv::db::Table Reglement_Four;   // reglement_four.db
    tdv::db::Table reception;        // reception.db
    tdv::db::Table detail_reception; // detail_reception.db
    tdv::db::Table codification;     // codification.DB
    tdv::db::Table mvt_stk;          // Mvt_Stk.DB
    tdv::db::Table ConfigApp;        // config_db.DB, common
    tdv::db::Table facture_annulee;  // facture_annulee.DB
    tdv::db::Table detail_avoir;     // detail_avoir.DB
    tdv::db::Table table_alias;      // als_db.DB, common
    // Backup.db (common) has no definition in the common schema: the member
    // exists for the windows that name it but is bound to no table.
    tdv::db::Table BackUp;
    tdv::db::Table remboursement;       // remboursement.DB
    tdv::db::Table SortieStock;         // sortie_stock.DB
    tdv::db::Table Detail_Sortie_Stock; // detail_sortie_Stock.DB
    tdv::db::Table EntreeStock;         // Entree_Stock.DB
    tdv::db::Table Detail_Entree_Stock; // detail_Entree_Stock.DB
    tdv::db::Table AvoirFour;           // avoir_four.DB
    tdv::db::Table Detail_Avoir_Four;   // detail_avoir_four.DB
    tdv::db::Table Remboursement_Four;  // Remboursement_Four.DB
    tdv::db::Table Compose;             // Compose.db
    tdv::db::Table production;          // production.db
    tdv::db::Table Lots;                // Lots.db
    tdv::db::Table Tarif;               // Tarif.DB
    tdv::db::Table Num_serie;           // num_serie.DB
    tdv::db::Table Fabricant;           // Fab.DB
    tdv::db::Table Detail_Depot;        // det_dep.DB
    tdv::db::Table Marque;              // Marque.db
    tdv::db::Table Art_Anx;             // Art_anx.DB
    tdv::db::Table Stocks;              // Stocks.DB
    // Fix.db (common) has no definition in the common schema: unbound, as
    // BackUp.
    tdv::db::Table Fix;
    tdv::db::Table Inventaire;        // Inv.db
    tdv::db::Table Etat;              // Etat.db, common
    tdv::db::Table Report;            // Report.db, common
    tdv::db::Table Actif_Report;      // actif_report.DB, common
    tdv::db::Table LigneFacture;      // facture_ligne.db
    tdv::db::Table Emplacement;       // emplacement.DB
    tdv::db::Table LigneFactureAchat; // facture_ligne_achat.db
    tdv::db::Table encours_stock;     // encours_stock.DB
    tdv::db::Table ModeExpedition;    // mode_expedition.DB, common
    tdv::db::Table Compteur;          // compteur.db
    tdv::db::Table Spooler;           // spl.DB, common
    tdv::db::Table Ressource;         // res.db, common
    tdv::db::Table proforma_taxe;     // proforma_taxe.db

    // ========================================================================
    // Queries
    // ========================================================================

    tdv::db::Query QryLastItem;    // company; statement set by GetNextNumber
    tdv::db::Query QryAdresse;     // company; a client's addresses (:param1 client code)
    tdv::db::Query QryCodePostaux; // common; provinces of a country (:param1)
    tdv::db::Query QryCalculLigne; // company; amounts of an invoice's lines (:param1 id)
    tdv::db::Query QryCompose;     // company; elements of composed articles
    tdv::db::Query QryCompteur1;   // company; a counter's value (:param1 code)

    // ========================================================================
    // Data sources (named after their dataset)
    // ========================================================================

    tdv::ui::DataSource dsClient, dsStatus, dsWilaya, dsBanque, dsFamille, dsTaxe, dsArticle, dsUniteMesure,
        dsConditionnement, dsDetailCommande, dsProformaClient, dsFacture, dsReglement, dsReglementClient,
        dsCommande, dsDetailProforma, dsBonPour, dsParametre, dsSysDb, dsUsers, dsDetailLivraison,
        dsLivraison, dsDepot, dsAvoir, dsTrans, dsFour, dsCommandeFour, dsDetailCdeFour, dsFactureAchat,
        dsReglementFour, dsReception, dsDetailReception, dsCodification, dsMvtStk, dsConfigApp,
        dsFactureAnnulee, dsDetailAvoir, dsTableAlias, dsBackUp, dsRemboursement, dsSortieStock,
        dsDetailSortieStock, dsEntreeStock, dsDetailEntreeStock, dsAvoirFour, dsDetailAvoirFour, dsCompose,
        dsProduction, dsLots, dsTarif, dsNumSerie, dsFabricant, dsDetailDepot, dsMarque, dsArtAnx, dsStocks,
        dsEtat, dsLigneFacture, dsLigneFactureAchat;
    tdv::ui::DataSource dsAdresse;           // QryAdresse
    tdv::ui::DataSource dsRemboursementFour; // also Reglement_Four
    tdv::ui::DataSource dsCode;              // bound to no dataset
    tdv::ui::DataSource dsCheckCredit;       // bound to no dataset

    // ========================================================================
    // Working fields shared by the document rules
    // ========================================================================

    QString PrefixCode;   // code prefix being generated by a transfer
    QString NewPieceId;   // "00000000" id of the header just inserted or converted
    int NextNumLigne = 0; // number of the next new line of the current document
    double TotalHT = 0;   // totals left by the order and pro-forma recomputations
    double TotalTVA = 0;
    double QteAvantEdit = 0; // quantity of a delivery or reception line entering edit

    // ========================================================================
    // Message texts (UpdateStrings sets them in the active language)
    // ========================================================================

    QString strstrPartially, strstrTraitementArticle, strstrFixerByMontant, strstrFixerByTaux,
        strmsgTaxAlreadyInserted, strmsgCannotAddTVA, strmsgReportIsQueued, strmsgCannotDeleteLine,
        strmsgCounterNumPiece, strmsgCounter, strmsgContinueAnyWay, strmsgNumFactureUsed, strmsgDocNotLinked,
        strmsgPuAchatNotZero, strstrIncorrectValue, strmsgStockMaxMustBeHigher, strmsgStockMinMustBeLower,
        strmsgPrixIncorrect, strmsgPriceLower, strstrIncorrect, strstrPrixUnitaiare, strmsgQtyPreviousItem,
        strmsgExcedeStockMax, strmsgIncorrectCompanyInterval, strmsgIncorrectPrice, strmsgQtyExcedeLivrer,
        strmsgWouldLikeContinue, strmsgOrderMoreThan, strstrSurplusStock, strmsgMissingQtyOrId,
        strstrQtySaisieExcedeReste, strmsgStockReeelInsuffisant, strstrQtyObligatoire, strstrCancel,
        strstrReappro, strstrContinuer, strmsgQtyExcedeStockWhatYouDecide, strmsgQtyExcedeStock,
        strstrQuantite, strmsgCodeArticleObligatoire, strmsgEscape, strmsgIncorrectValue,
        strmsgUpdateLineNotAllowed, strmsgErrorsLog, strmsgCannotPiece, strmsgCannotLoadReport,
        strmsgPleaseCorrectSystemDate, strmsgDateSystemIncorrect, strmsgWellProcessed, strstrFabricant,
        strstrTransaction, strstrEntity, strstrFournisseurs, strstrClient, strstrProformaClient,
        strstrCommandeFournisseurs, strstrFamille, strstrLivraisonClient, strstrCommandeClient,
        strstrFactureFour, strstrFactureClient, strstrArticle, strstrError, strstrInformation,
        strstrImpossible, strstrConfirmation, strstrWarning, strstrNo, strstrYes;

    // The section of the translation store that holds the texts above.
    static constexpr const char *TranslationModule = "TDataModule1";

    // ========================================================================
    // Creation, texts, cipher, journal, record copy
    // ========================================================================

    // The creation sequence: language, session and table password, upgrade of
    // the common tables (not on a client installation), ConfigApp into the
    // globals (ConfigApp stays open), translation store, numbered texts,
    // right to left for Arabic, defaults, migration of the postal-code
    // setting. Errors opening ConfigApp or loading the store reach the caller.
    void DataModuleCreate();
    // Every message text from the store in the active language; the French
    // default when the store lacks the key. Runs again on a language change.
    void UpdateStrings();
    // The older stored form of users.Pwd: Blowfish (zero key) in electronic
    // codebook mode, as Base64. Only used to verify rows still holding it.
    void EncryptPassword(const QString &plain, QString &cipher);
    // True when `stored` is the older form of `plain`.
    bool MatchesOldPassword(const QString &plain, const QString &stored);
    // Appends a copy of the current record (every field but auto-increment
    // ones); the caller posts.
    void DuplicateRecord(tdv::db::DataSet &dataSet);
    // Journal hook called after each user operation: appends a Trans row
    // (Numero = greatest + 1 taken under the table's write lock, user, date,
    // time, text). A busy or failing journal is logged and never stops the
    // caller.
    void LogTransaction(const QString &text);

    // The ID of the top family above `familleId` (the family whose PARENT is
    // 0 or empty; the family itself when it is top-level). The chain is
    // followed at most once through each family: a chain that loops or
    // reaches a missing family gives 0. GetIdFamille(code, true) uses it.
    int RootFamilleId(int familleId);

    // The 71 tables in component order (BackUp and Fix included, unbound).
    QList<tdv::db::Table *> tables() const { return tables_; }

    // Composes `handler` after the handler already bound to `event`.
    static void chainEvent(tdv::db::DataSet::Event &event, tdv::db::DataSet::Event handler);

    // ========================================================================
    // Master-data rules (bound to the tables by the constructor)
    // ========================================================================

    void ArticleNewRecord(tdv::db::DataSet &ds);
    void ArticleCalcFields(tdv::db::DataSet &ds);
    void familleNewRecord(tdv::db::DataSet &ds);
    void familleAfterDelete(tdv::db::DataSet &ds);
    void depotNewRecord(tdv::db::DataSet &ds);
    void productionNewRecord(tdv::db::DataSet &ds);
    void productionCalcFields(tdv::db::DataSet &ds);
    void transNewRecord(tdv::db::DataSet &ds);
    void TarifNewRecord(tdv::db::DataSet &ds);
    void TarifCalcFields(tdv::db::DataSet &ds);
    void Num_serieNewRecord(tdv::db::DataSet &ds);
    void banqueNewRecord(tdv::db::DataSet &ds);
    void ComposeBeforeInsert(tdv::db::DataSet &ds);
    void ComposeQuantiteValidate(tdv::db::Field &field);
    void Detail_DepotStock_MinValidate(tdv::db::Field &field);
    void Detail_DepotStock_MaxValidate(tdv::db::Field &field);
    // QryCompose follows the article of the current invoice or pro-forma line.
    void FilterComposeOnLine(tdv::db::DataSet &lines);
    // The caption of the open list window of `kind` after its table scrolled.
    void UpdateListCaption(tdv::db::DataSet &ds, const QString &kind, const QString &title);

    // ========================================================================
    // Lookups (TDataModule1_lookups.cpp)
    // ========================================================================
    // Each lookup reads through a statement or a table of its own: no dataset
    // of the module moves. A key that does not exist gives an empty text, 0
    // or false (out texts are always written). Engine errors reach the
    // caller, except in FactureExists, which answers false.

    // Generic statements with one parameter (the first ":name" of the text,
    // bound by position); a statement without one raises EngineError.
    bool RecordExists(const QString &databaseName, const QString &sql, const QString &value);
    bool RecordExistsInt(const QString &databaseName, const QString &sql, int value);
    bool HasRecords(const QString &databaseName, const QString &sql, const QString &value);
    int CountRecords(const QString &databaseName, const QString &sql, const QString &value);
    int TableRecordCount(const QString &tableFileName);

    // Existence tests.
    bool ArticleExists(const QString &codeArticle);
    bool DepotExists(const QString &codeDepot);
    bool ArticleExistsInDepot(const QString &codeArticle, const QString &codeDepot);
    bool FactureExists(const QString &numFact, const QDate &dateFact);
    bool FamilleExists(const QString &codeFamille);
    bool ArticleNameExists(const QString &nomArticle);
    bool ArticleNameRefExists(const QString &nomArticle, const QString &reference);
    bool ClientExists(const QString &codeClient);
    bool CommandeExists(const QString &numCommande);
    bool FournisseurExists(const QString &codeFour);
    bool MarqueExists(const QString &nomMarque);
    bool EmplacementExists(const QString &emplCode);
    bool WilayaExists(const QString &codeWil);
    bool TypeEmplacementExists(const QString &typeEmplacement);

    // Getters.
    bool IsStockManaged(const QString &codeArticle);
    double GetArticlePuAchat(const QString &codeArticle);
    void GetArticleDepot(const QString &codeArticle, QString &codeDepot);
    double GetArticlePamp(const QString &codeArticle);
    double GetArticleTaxRate(const QString &codeArticle);
    int GetCodeTaxeArticle(const QString &codeArticle);
    int GetTypeCalcul(const QString &codeArticle);
    double GetMontantTvaArticle(const QString &codeArticle);
    int GetArticleId(const QString &codeArticle);
    void GetCodeArticleById(int articleId, QString &codeArticle);
    void GetCodeArticleByBarcode(const QString &barcode, QString &codeArticle);
    double GetPuRevient(int articleId, const QString &codeArticle);
    int GetIdFamille(const QString &codeFamille, bool root);
    void GetFournisseurNom(const QString &codeFour, QString &nom);
    void GetClientNom(const QString &codeClient, QString &nom);
    bool IsClientExonere(const QString &codeClient);
    bool IsCommandeBloquee(const QString &numCommande);
    bool IsCommandeFourBloquee(const QString &numCommande);
    bool IsAvoirValide(const QString &numAvoir);
    bool IsFactureAchatValideeByNum(const QString &numFact);
    bool IsFactureValidee(int idFacture);
    bool IsFactureAchatValideeById(const QString &idFacture);
    bool IsFactureAchatValidee(const QString &idFacture);
    int GetMarqueCode(const QString &nomMarque);
    void GetNumSerieCommande(const QString &numCommande, const QString &codeArticle, QString &numSerie);
    void GetNomPays(const QString &codePays, QString &nomPays);
    double GetTauxTaxe(int codeTaxe);
    bool IsTaxeTva(int codeTaxe);

    // Checks.
    void CheckFiscalYearDate(const QDate &date);
    void BeforeCreateProduction();

    // ========================================================================
    // Numbering (TDataModule1_numbering.cpp)
    // ========================================================================
    // Counters are read, checked against the year and written back in one
    // transaction under the database's write lock, so two workstations never
    // get the same value; codes and greatest-plus-one identifiers are read
    // under the same lock (call them inside your own transaction, with the
    // insert that stores them, to keep them unique). Table and field names
    // must be those of the company schema (EngineError NotFound otherwise).
    // Refusals show their box after the lock is released, then SilentAbort.
    //
    // GetNextYearNumber's statement may use :NumYear (the year) and
    // :YearStart / :NextYearStart (1 January of the year and of the next one,
    // to compare dates as a range). IsNumPieceUsedInYear's statement has one
    // parameter :Param1 and returns dates in its first column.

    void GetNextNumPiece(const QString &table, const QString &numField, const QString &dateField,
                         const QString &typedNumber, const QString &prefix, const QString &codeTable,
                         const QDate &date, QString &number);
    int GetNextCompteur(const QString &codeTable, const QString &prefix, const QString &table,
                        const QString &numField, const QString &dateField, const QDate &date);
    bool NumPieceExistsInYear(const QString &table, const QString &numField, const QString &dateField,
                              const QString &number, const QDate &date);
    void GetLastNumPiece(const QString &table, const QString &numField, const QString &dateField,
                         QString &number);
    void GetNextCode(const QString &databaseName, const QString &table, const QString &field,
                     const QString &prefix, QString &code);
    void GetNextYearNumber(const QString &databaseName, const QString &sql, const QString &field,
                           const QString &prefix, QString &number);
    void GetNextNumFacture(QString &number);
    void NextKeyNumber(const QString &databaseName, const QString &table, const QString &field,
                       const QString &prefix, QString &key);
    int GetNextNumber(const QString &sql);
    int GetNextId(const QString &databaseName, const QString &sql);
    int GetNextIdPiece(const QString &sql);
    void GetNextCommandeFourId(QString &id);
    bool IsNumPieceUsedInYear(const QString &databaseName, const QString &sql, const QDate &date,
                              const QString &value);

    // ========================================================================
    // Report store and print queue (TDataModule1_reports.cpp)
    // ========================================================================
    // Templates live in the common table Report (our own XML, stored as it
    // is: no password); actif_report names the active template of each module
    // (module keys compared exactly, letter case included). Prepared
    // documents wait in spl as serialized prepared pages, for any folder.
    // Every operation opens what it needs and closes it before returning.

    // A report as the windows hand it over: the template (replaced by the
    // module's active one on each load), the data sources the caller has
    // prepared (not owned) and an optional setup of the engine (variables,
    // functions). `prepared` holds the pages last prepared or loaded.
    struct ReportComponent {
        tdv::report::Report report;
        std::vector<tdv::report::ReportDataSource *> sources;
        std::function<void(tdv::report::ReportEngine &)> setup;
        tdv::report::PreparedReport prepared;
    };
    // What shows, prints and designs. The data layer draws no window: the
    // program start installs the preview window, the designer and the
    // document-model window; tests record instead. An empty `print` prints
    // on the default printer; an empty preview, design or model hook does
    // nothing.
    struct ReportHooks {
        std::function<void(ReportComponent &)> preview;
        std::function<void(ReportComponent &)> print;
        // Runs the designer modally on component.report; its save command
        // calls SaveReport(component, module).
        std::function<void(ReportComponent &, const QString &module)> design;
        std::function<void(const QString &module)> modeleDocument;
    };
    static ReportHooks &reportHooks();

    // Always true: documents print from the stored templates.
    bool UseReportTemplates() const { return true; }
    // Loads Module's active template into report.report and previews (Mode
    // 1) or prints (Mode 2) it over the caller's sources. A module without
    // an active template (or linked to a template that no longer exists)
    // shows the "not linked" box and returns. Engine errors: boxes, error
    // log, SilentAbort.
    void LoadReport(ReportComponent &report, int Mode, const QString &Module);
    // Loads the active template and runs the designer hook on it.
    void DesignReport(ReportComponent &report, const QString &Module);
    // Writes report.report into STORED_REPORT of Module's active template
    // (the whole content replaced). Nothing is written when the module has
    // no active template.
    void SaveReport(const ReportComponent &report, const QString &Module);
    // Prepares Module's active template and queues the pages in spl under
    // the open folder's alias, the workstation's date and time, and the
    // number, date and client or supplier of the current document of
    // TypePiece ("FC", "BL", "PC", "AC", "BC", "BP"). A document already
    // queued asks before it is replaced (No: SilentAbort, nothing changes).
    // The new ID is the greatest plus one, taken in the insert's own
    // transaction. AliasName, Date and Time are not used.
    void SaveReportToSpooler(ReportComponent &report, const QString &TypePiece, const QString &Module,
                             const QString &Title, const QString &AliasName, const QDateTime &Date,
                             const QDateTime &Time, int UserId, int PieceId);
    // Loads the prepared pages of queue row SpoolId into report.prepared and
    // previews (Mode 1) or prints (other modes) them. Any error: box and
    // SilentAbort.
    void LoadReportFromSpooler(ReportComponent &report, int Mode, const QString &Ignored, int SpoolId);
    // Deletes one queue row, or every row of every folder when All is true.
    void DeleteDocFromSpooler(int SpoolId, bool All);
    // The document-model window for Module, modally (through the hook).
    void ShowModeleDocument(const QString &Module);

    // Runs `setUp` once, right after the first open of `ds` (data fields,
    // with their get-text and validation handlers, exist from then on).
    void whenFieldsExist(tdv::db::DataSet &ds, std::function<void()> setUp);

private:
    void setUpComponents();
    void setUpRules();
    void setUpCaptions();
    void upgradeCommonTables();
    void copyConfigToGlobals();
    void migratePostalCodeSetting();
    // The prefix field of the single Codification row, first 8 characters.
    QString codificationPrefix(const char *field);
    // Before a company dataset opens: the company database is open and has
    // the common tables attached as schema quelsor.
    void ensureCommonAttached(tdv::db::DataSet &ds);
    bool skipsFormatting(const tdv::db::DataSet &ds) const;
    void formatOnOpen(tdv::db::DataSet &ds);
    void runFieldSetUps(tdv::db::DataSet &ds);

    bool commonAttached_ = false;
    QList<tdv::db::Table *> tables_;
    QSet<const tdv::db::DataSet *> formatted_;   // formatted when they open
    QSet<const tdv::db::DataSet *> fieldsReady_; // opened at least once
    std::unordered_map<const tdv::db::DataSet *, std::vector<std::function<void()>>> fieldSetUps_;
};

// The single instance; null while none exists.
extern TDataModule1 *DataModule1;

// ============================================================================
// Open list windows
// ============================================================================
// A list window registers itself while it is open under its kind (its class
// name: "TfmListeArticle", "TfmListeClient"...), so that the data module can
// keep its caption in step with the current record. A window that is
// destroyed drops out by itself.

void registerListWindow(const QString &kind, QWidget *window);
// Drops the registration of `kind` (only when it designates `window`, unless
// window is null).
void unregisterListWindow(const QString &kind, QWidget *window = nullptr);
// The open window of that kind, or null.
QWidget *currentListWindow(const QString &kind);

// Registers a window for its lifetime: a member of the list window.
class ListWindowRegistration {
public:
    ListWindowRegistration(const QString &kind, QWidget *window);
    ~ListWindowRegistration();
    ListWindowRegistration(const ListWindowRegistration &) = delete;
    ListWindowRegistration &operator=(const ListWindowRegistration &) = delete;

private:
    QString kind_;
    QPointer<QWidget> window_;
};
