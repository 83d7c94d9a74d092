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
#include <optional>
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
    // The origin the delivery window's option names for the lines typed on
    // livraison: FromHeader takes the header's order, else its invoice;
    // Direct checks stock instead of what remains of an origin line. The
    // windows set it; a line whose stock has moved stays refused whatever it.
    enum class DeliverySource { FromHeader, FromOrder, FromInvoice, Direct };
    DeliverySource LivraisonSource = DeliverySource::FromHeader;
    // The reception window's direct-reception option: reception lines are
    // not held to a supplier order's remaining quantity.
    bool ReceptionDirecte = false;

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
        strstrImpossible, strstrConfirmation, strstrWarning, strstrNo, strstrYes, strmsgNothingToDeliver,
        strmsgNomClientObligatoire, strmsgCommandeIntrouvable, strmsgFactureIntrouvable,
        strmsgCommandeFourIntrouvable, strmsgFactureFourIntrouvable;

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
    QString EncryptPassword(const QString &plain);
    // True when `stored` is the older form of `plain`.
    bool MatchesOldPassword(const QString &plain, const QString &stored);
    // Appends a copy of the current record (every field but auto-increment
    // ones); the caller posts.
    void DuplicateRecord(tdv::db::DataSet &dataSet);
    // Journal hook called after each user operation: appends a Trans row
    // (Numero = greatest + 1 taken under the table's write lock, user, date,
    // time, text). Workstations writing at once wait their turn for the
    // table, at most JournalWaitMs; an entry that still cannot be written is
    // logged and shown to the user in a warning box, and never stops the
    // caller.
    void LogTransaction(const QString &text);
    int JournalWaitMs = 15000;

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
    // Attaches the master-data rules of `table` (codes of new records,
    // calculated fields, refused values of Article, famille, Depot,
    // production, Trans, Tarif, num_serie, banque, Compose, det_dep) to any
    // dataset showing it, before it is opened; the module's own tables have
    // them from the start. False for a table without rules. The dataset must
    // not outlive the module.
    bool AttachMasterRules(tdv::db::DataSet &ds, const QString &table);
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
    // or false. Engine errors reach the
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
    QString GetArticleDepot(const QString &codeArticle);
    double GetArticlePamp(const QString &codeArticle);
    double GetArticleTaxRate(const QString &codeArticle);
    int GetCodeTaxeArticle(const QString &codeArticle);
    int GetTypeCalcul(const QString &codeArticle);
    double GetMontantTvaArticle(const QString &codeArticle);
    int GetArticleId(const QString &codeArticle);
    QString GetCodeArticleById(int articleId);
    QString GetCodeArticleByBarcode(const QString &barcode);
    double GetPuRevient(int articleId, const QString &codeArticle);
    int GetIdFamille(const QString &codeFamille, bool root);
    QString GetFournisseurNom(const QString &codeFour);
    QString GetClientNom(const QString &codeClient);
    bool IsClientExonere(const QString &codeClient);
    bool IsCommandeBloquee(const QString &numCommande);
    bool IsCommandeFourBloquee(const QString &numCommande);
    bool IsAvoirValide(const QString &numAvoir);
    bool IsFactureAchatValideeByNum(const QString &numFact);
    bool IsFactureValidee(int idFacture);
    bool IsFactureAchatValideeById(const QString &idFacture);
    bool IsFactureAchatValidee(const QString &idFacture);
    int GetMarqueCode(const QString &nomMarque);
    QString GetNumSerieCommande(const QString &numCommande, const QString &codeArticle);
    QString GetNomPays(const QString &codePays);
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
    // A document's number is taken inside the transaction that stores the
    // document (GetNextNumPiece / GetNextCompteur / GetNextNumFacture called
    // with the caller's Transaction open): the counter moves only with the
    // document. There they show no box: a refusal is an EngineError
    // (KeyViolation: number used in the year; InvalidValue: out of order)
    // for the caller to report after its rollback.
    //
    // GetNextYearNumber's statement may use :NumYear (the year) and
    // :YearStart / :NextYearStart (1 January of the year and of the next one,
    // to compare dates as a range). IsNumPieceUsedInYear's statement has one
    // parameter :Param1 and returns dates in its first column.

    QString GetNextNumPiece(const QString &table, const QString &numField, const QString &dateField,
                            const QString &typedNumber, const QString &prefix, const QString &codeTable,
                            const QDate &date);
    int GetNextCompteur(const QString &codeTable, const QString &prefix, const QString &table,
                        const QString &numField, const QString &dateField, const QDate &date);
    bool NumPieceExistsInYear(const QString &table, const QString &numField, const QString &dateField,
                              const QString &number, const QDate &date);
    QString GetLastNumPiece(const QString &table, const QString &numField, const QString &dateField);
    QString GetNextCode(const QString &databaseName, const QString &table, const QString &field,
                        const QString &prefix);
    QString GetNextYearNumber(const QString &databaseName, const QString &sql, const QString &field,
                              const QString &prefix);
    QString GetNextNumFacture();
    QString NextKeyNumber(const QString &databaseName, const QString &table, const QString &field,
                          const QString &prefix);
    int GetNextNumber(const QString &sql);
    int GetNextId(const QString &databaseName, const QString &sql);
    int GetNextIdPiece(const QString &sql);
    QString GetNextCommandeFourId();
    bool IsNumPieceUsedInYear(const QString &databaseName, const QString &sql, const QDate &date,
                              const QString &value);

    // ========================================================================
    // Stock movements and pending stock (TDataModule1_stock.cpp, TDataModule1_encours.cpp)
    // ========================================================================
    // Every change of stock writes one row of the movement journal Mvt_Stk,
    // then moves the article's stock and weighted average cost (PAMP) and,
    // in the "stock" and "expert" editions, the warehouse row det_dep (the
    // article's stock is then the sum of its warehouse rows). What one
    // routine writes commits together or not at all: it runs in a transaction
    // of its own, or inside the caller's when one is open (it then never
    // commits on its own). Stock moves only through PostStockMovement and
    // PostStockMovements: the journal row, the stock and PAMP and the
    // movement number are never written apart from the locks and the
    // transaction that keep them consistent. Costs are four-decimal
    // currency: the stock value, the entry value, the PAMP and the margin
    // are each rounded once from their exact value, halves to the even
    // neighbour; quantities are not rounded.
    //
    // Engine errors: the writers roll back, log the error under their label,
    // show the error box and raise SilentAbort; the readers and the
    // pending-stock writers let EngineError reach the caller.

    // One posting, as the posting screens and manual movements make it.
    struct StockPosting {
        QString CodeArticle;
        QString CodeDepot; // empty: the article's default warehouse
        QString TypeMvt;   // "E" entry, "S" exit
        double Quantite = 0;
        double Pu = 0; // price of the movement; the PAMP uses the article's PU_REVIENT
        QString Libelle;
        QString Operation; // "M" stock documents and transfers, "A" generated postings
        QDate DateMvt;     // invalid: today
        bool Valider = false;
        int LigneId = 0; // the document line posted, with its document's number and date
        QString NumPiece;
        QDate DatePiece;
        // Pending row that goes with the posting; 0: none. The row is read and
        // deleted inside the posting: its quantity, warehouse and document line
        // as they stand then replace those given here.
        int EncoursId = 0;
        // A warehouse transfer leg (transfers, the shortage dialog's restock):
        // only the movement's warehouse row moves; the article's stock and PAMP
        // stay. The journal row carries the warehouse stock before and after,
        // the PAMP (else the purchase price) on both sides and the purchase
        // price as its price; a warehouse row left negative becomes 0.
        bool WarehouseOnly = false;
    };
    // The usual posting sequence as one unit of work, under the write locks
    // of Article, Mvt_Stk and det_dep (and encours_stock when a pending row
    // is given): the warehouse row made when missing (not in "commercial"),
    // the next movement number, the journal row, stock and PAMP, the pending
    // row deleted. Returns the movement number; *pamp gets the PAMP after the
    // movement. A table held by another workstation: EngineError TableBusy
    // with nothing written (the caller retries or lets it be shown). Bad
    // input (type other than "E"/"S", quantity not a positive number,
    // unknown article, no warehouse in the per-warehouse editions): box and
    // SilentAbort. Any other engine error: everything rolled back, logged and
    // shown once, SilentAbort.
    // An amount beyond the currency's range (price, stock value, average):
    // translated message, error log, nothing written, SilentAbort.
    QString PostStockMovement(const StockPosting &posting, double *pamp = nullptr);
    // What became of one line of a run.
    struct PostingOutcome {
        QString NumMvt; // the movement written; empty when the line failed
        double Pamp = 0;
        QString Error; // the translated reason (engine and range errors also logged)
        bool posted() const { return Error.isEmpty(); }
    };
    // The posting screen's run: the same posting for each line, in order,
    // under the write locks of Article, Mvt_Stk, det_dep and encours_stock
    // held for the whole run (a busy table: EngineError TableBusy before
    // anything is written), committed in transactions of up to 100 lines
    // with one savepoint per line: a failing line is rolled back alone and
    // reported in its outcome; the others are kept. A batch that does not
    // commit (or that the engine rolls back as a whole) reports every one of
    // its lines as not posted: an outcome says posted only for a line whose
    // movement is committed. Shows no box. `progress` gets the index of
    // each line once its batch has committed or been given up.
    std::vector<PostingOutcome> PostStockMovements(const std::vector<StockPosting> &postings,
                                                   const std::function<void(size_t)> &progress = {});
    // The movement counter of a folder that has none yet: the greatest number
    // of the journal (the folder upgrade; a posting does it when needed).
    static void SeedMovementCounter(tdv::db::Database &db);
    // While one lives, PostStockMovement keeps its statements prepared from
    // one posting to the next: a screen that posts many lines makes one
    // around its loop (and lets it go before the company database closes).
    // Only the outermost of nested runs keeps statements.
    class PostingRun {
    public:
        explicit PostingRun(TDataModule1 &module);
        ~PostingRun();
        PostingRun(const PostingRun &) = delete;
        PostingRun &operator=(const PostingRun &) = delete;
        struct Statements;

    private:
        TDataModule1 &module_;
        Statements *statements_ = nullptr;
    };

    // Stock of the article in the warehouse (the article's own stock in
    // "commercial") less the pending exits of that warehouse and article.
    double GetAvailableStock(const QString &CodeDepot, const QString &CodeArticle);
    // Stock of the article in the warehouse (its own stock in "commercial");
    // 0 without a row.
    double GetStockArticleDepot(const QString &CodeDepot, const QString &CodeArticle);
    // Inserts the article's warehouse row (num_ligne greatest + 1, minimum
    // and maximum stock from the article). Engine error: logged, shown,
    // SilentAbort.
    void InsertIntoDetailDepot(const QString &CodeDepot, const QString &CodeArticle, double Quantite);
    // Sets the stock and the managed flag of the article's warehouse row,
    // inserting it when missing. Engine error: logged, shown, SilentAbort.
    void UpdateQuantityDetailDepot(const QString &CodeDepot, const QString &CodeArticle, double Quantite,
                                   bool StockGere);

    // A message box whose push buttons carry captions of the caller's.
    enum MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
    enum MsgDlgButton { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4, mbCancel = 0x8 };
    // Shows Msg with the buttons of the set `Buttons` (MsgDlgButton values
    // or-ed), created in the order Yes, No, OK, Cancel; the first buttons get
    // the captions of `Captions` in order, the others keep theirs. Returns the
    // modal result of the button pressed (mrYes, mrNo, mrOk, mrCancel).
    int MessageDlgCaptions(const QString &Msg, MsgDlgType DlgType, const QStringList &Captions, int Buttons);
    // Tests and unattended runs: when set, MessageDlgCaptions shows nothing
    // and returns what the hook answers for (Msg, captions of the buttons in
    // order).
    using MessageDlgCaptionsHook = std::function<int(const QString &msg, const QStringList &buttonCaptions)>;
    static MessageDlgCaptionsHook &messageDlgCaptionsHook();

    // Pending stock (encours_stock): the lines of the document kind that the
    // company settings name as the stock-moving stage wait there until the
    // pending-stock screen posts them. TypePiece: "CC", "BL", "FC" (sales,
    // TypeMvt "S") and "CF", "BR", "FF" (purchases, "E").
    //
    // Writes the pending rows of a document's lines when TypePiece is the
    // configured stage (nothing otherwise): one row per stock-managed
    // article, and in bill-of-materials mode "v" one per stock-managed
    // element of a composed article sold. The document's rows follow its
    // lines: a row no line asks for any more (its line deleted from Lines,
    // given another article, or an article no longer stock-managed) is
    // deleted, the others take the line's quantity and warehouse. Lines must
    // hold every line of the document. Lines already posted are left as
    // they are. All rows of the call commit together; an engine error rolls
    // them back and reaches the caller. Mode is not used. Returns 0. Like
    // every writer of pending rows below, it meets a posting run on another
    // workstation (which holds the table's write lock) as EngineError
    // TableBusy, with nothing written.
    int UpdateEncoursStock(tdv::db::DataSet &Lines, const QString &TypePiece, const QString &CodeTiers,
                           const QString &NumPiece, const QString &TypeMvt, const QString &Mode,
                           const QDate &DatePiece);
    // Inserts or rewrites the pending row (LigneId, TypePiece, NumPiece,
    // DatePiece, ArticleId); a line already posted is skipped.
    void WriteEncoursStockLigne(int LigneId, int ArticleId, const QString &TypePiece,
                                const QString &CodeTiers, const QString &NumPiece, const QString &Utilisateur,
                                const QString &Mode, const QString &TypeMvt, const QString &Note,
                                const QDate &DatePiece, const QDateTime &Modified, double Quantite);
    // Deletes every pending row of a document line under the table's write
    // lock; returns the rows deleted, 0 when the table is busy (its box
    // shown).
    int DeleteEncoursStockLigne(int LigneId, const QString &TypePiece, const QString &NumPiece,
                                const QString &CodeArticle, const QDate &DatePiece);
    // Whether stock has moved for the line (with a lines dataset: for any
    // line of the document, the dataset left on that line).
    bool IsLinePostedToStock(tdv::db::DataSet *Lines, int LigneId, const QString &NumPiece,
                             const QString &CodeArticle, const QDate &DatePiece, bool CheckElements);
    // For a composed article: whether any of its elements moved for the line.
    bool IsComposantPostedToStock(int LigneId, const QString &NumPiece, const QString &CodeArticle,
                                  const QDate &DatePiece);
    // Gives the pending rows of a line a new warehouse; true when a row
    // changed. CodeArticle is not used.
    bool UpdateDepotEncoursStock(int LigneId, const QString &TypePiece, const QString &CodeArticle,
                                 const QString &NumPiece, const QString &CodeDepot, const QDate &DatePiece);
    // Renumbers the pending rows of the document of kind TypePiece, party
    // CodeTiers and date DatePiece from PrevNumPiece to NewNumPiece.
    void UpdateNumPieceEncoursStock(const QString &PrevNumPiece, const QString &NewNumPiece,
                                    const QString &CodeTiers, const QDate &DatePiece,
                                    const QString &TypePiece);
    // Recomputes En_Cde_Client, En_Cde_Four and Theorique of every article
    // from the pending rows; `step` runs after each of the six statements
    // (the wait window's progress). Engine error: logged under
    // "TDataModule1.UpdateStockTheorique" + statement, shown, SilentAbort.
    void UpdateStockTheorique(const std::function<void()> &step = {});
    // Unit price of a pending line: the article's cost by TypePuCalculPamp
    // for sales kinds, the document line's price for purchase kinds. 0 when
    // nothing is found or on any error. NumPiece and DatePiece are not used.
    double GetPuEncoursStock(const QString &TypePiece, const QString &NumPiece, const QDate &DatePiece,
                             int ArticleId, int LigneId);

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
        // Prepares the pages of a document about to be shown, printed or
        // queued; the program shows progress with a cancel button there. A
        // cancel (ReportError Cancelled) ends the command with no box.
        std::function<tdv::report::PreparedReport(tdv::report::ReportEngine &)> prepare;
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
    // Deletes these queue rows (all or none), or every row of every folder
    // when All is true. An engine error: logged, box and SilentAbort.
    void DeleteDocsFromSpooler(const QList<int> &SpoolIds, bool All = false);
    // The document-model window for Module, modally (through the hook).
    void ShowModeleDocument(const QString &Module);

    // ========================================================================
    // Document totals, taxes and stamp duty (TDataModule1_totals.cpp)
    // ========================================================================
    // Money is computed in tdv::db::Currency (four decimals, each product
    // rounded once, halves away from zero); rates stay percentages as stored
    // and are never rounded (a discount of 12.5 % is 12.5 %). RoundToStep and
    // RoundCurrency apply only where a routine says so. Every value reaches
    // SQL bound. Unless a routine says otherwise, engine errors reach the
    // caller (the action boundary shows them); nothing reports success after
    // a failed write.

    // Recomputes the order's totals from its saved lines and stores them in
    // Commande_Client: total_ht (before discount), montant_remise,
    // total_tva (0 for an exempt client CodeClient) and montant_autre_taxe
    // (the order's commandecli_taxe rows of CommandeId), each step-rounded.
    // Per line: Pu step-rounded, gross = step(Pu x quantity), discount and
    // VAT at the line's rates (an article of type_calcul 3 pays its fixed
    // montant_tva per unit). Leaves TotalHT / TotalTVA holding the gross and
    // VAT totals. Reports each line through the line-progress hook.
    void RecalculerCommande(const QString &NumCommande, const QString &CodeClient, int CommandeId);
    // Recomputes and stores a pro-forma's totals and stamp duty. The payment
    // mode and client come from the current record of Proforma_client when
    // it stands on IdProforma, else from the stored row. A cash payment
    // ("ESP") carries ComputeStampDuty of the amount after discount plus VAT;
    // an exempt client pays neither VAT nor stamp. TotalHT / TotalTVA are left
    // step-rounded. An error while storing is logged, shown, then SilentAbort
    // (the stored totals keep their previous values).
    void RecalculerProforma(const QString &IdProforma);
    // Recomputes the totals of the current record of Facture from its lines
    // (QryCalculLigne; VAT on each line's net at its rate, whatever the
    // article's price mode) and other-tax rows, posts the record (also when it
    // already carries a stamp, which is left as it is) and returns its
    // Num_Ligne.
    int UpdateTotalFacture();
    // The sums UpdateTotalFacture stores, from invoice IdFacture's stored
    // lines and other-tax rows, not yet step-rounded: gross, discount, VAT
    // (whatever the client), eco-tax and other taxes.
    struct FactureLineSums {
        tdv::db::Currency ht, remise, vat, eco, otherTaxes;
    };
    FactureLineSums SumFactureLines(int IdFacture);
    // Recomputes total_ht and total_tva of credit note AvoirId (avoir
    // dataset) from its lines, each line amount rounded with RoundCurrency,
    // and posts. A credit note that does not exist raises EngineError
    // NotFound and changes nothing.
    void UpdateTotalAvoir(int AvoirId);
    // Copies the order's totals and down payment to invoice IdFacture,
    // montant_autre_taxe from the invoice's own tax rows, and records the
    // invoice in the order (id_fact); both are posted and, when cached,
    // applied. A missing order or invoice raises EngineError NotFound before
    // anything is written.
    void CopyCommandeTotalsToFacture(const QString &NumCommande, int IdFacture);
    // Computes and stores the amount of every other-tax row of a document:
    // TypePiece "PC" (proforma_taxe), "CC" (commandecli_taxe), "FC"
    // (facturecli_taxe) or "FF" (facturefour_taxe); IdPiece the document's
    // identifier (an integer for "CC" and "FC"). Base is the amount after
    // discount before tax. A fixed-amount row keeps its amount; a row by
    // rate takes Base x rate / 100 when its ordre is 0 or the first row's
    // ordre, otherwise (Base + the amounts of the rows of lower ordre) x
    // rate / 100. TotalTva is not part of any base. All rows are written in
    // one transaction; an error is handled as in UpdateTaxePiece and leaves
    // every row as it was. An unknown TypePiece or IdPiece raises EngineError
    // InvalidValue.
    void CalculTaxesPiece(const QString &TypePiece, const QString &IdPiece, tdv::db::Currency Base,
                          tdv::db::Currency TotalTva);
    // Stores RoundToStep(Amount) as MONTANT of row NumLigne of Table (a
    // company table with MONTANT and NUM_LIGNE). An engine error (an unknown
    // table among them) is logged, shown, then SilentAbort. True otherwise.
    bool UpdateTaxePiece(int NumLigne, const QString &Table, tdv::db::Currency Amount);
    // True, after its box, when tax CodeTaxe must not be added to the
    // document whose tax rows `Taxes` holds: it is a VAT, or it is already
    // there. False when it may be added. Leaves Taxes on its first row.
    bool RefuseTaxeInsertion(tdv::db::DataSet &Taxes, int CodeTaxe);
    // Stamp duty of a cash payment of Amount: 0 when StampDutyOn is off or
    // StampMode is "N"; Rate itself (a fixed stamp) when TableCodePostaux is
    // "ts"; otherwise RoundToStep of Fiscora's GetMontantTimbre.
    tdv::db::Currency ComputeStampDuty(tdv::db::Currency Amount, tdv::db::Currency Rate);
    // Adds (Sens "+") or subtracts (Sens "-") RoundToStep(Amount) to
    // MONTANT_TIMBRE of client invoice NumLigne / supplier invoice
    // IdFacture (an empty stamp counts as 0). An engine error is logged and
    // shown. False on error, for another Sens, or when no invoice has that
    // key; the stamp is then unchanged.
    bool UpdateTimbreFacture(int NumLigne, const QString &Sens, tdv::db::Currency Amount);
    bool UpdateTimbreFactureAchat(const QString &IdFacture, const QString &Sens, tdv::db::Currency Amount);
    // Sum of the settled payments (REGLER true) of an invoice (IdFacture
    // above 0 / not empty) or else of an order (NumCommande not empty); 0
    // when neither is given or nothing is settled.
    tdv::db::Currency GetTotalReglementClient(const QString &NumCommande, int IdFacture);
    tdv::db::Currency GetTotalReglementFour(const QString &NumCommande, const QString &IdFacture);
    // Outstanding amount of the client's open invoices (not validated, not
    // cancelled by a validated credit note; an unset flag counts as not
    // set): total_ht + total_tva + montant_timbre - montant_remise -
    // montant_acompte, an empty amount counting as 0.
    tdv::db::Currency GetSoldeClient(const QString &CodeClient);

    // Progress of RecalculerCommande, one call per line with the text
    // "Traitement article : <code>" (translated). The shell installs one that
    // shows it in the wait window when one is up, advances its bar by one
    // and lets the window process messages. Empty: nothing is shown.
    // Returns the hook it replaces.
    using LineProgressHook = std::function<void(const QString &text)>;
    static LineProgressHook setLineProgressHook(LineProgressHook hook);

    // ========================================================================
    // Sales and purchase document rules (TDataModule1_salesrules.cpp,
    // TDataModule1_purchaserules.cpp)
    // ========================================================================
    // The checks every document window stands on, as routines usable without
    // a window; the datasets' field events call them. A refusal is a warning
    // beep, a box and SilentAbort (the field keeps its value). A line whose
    // stock has already moved is refused whatever the stock-alert setting;
    // only the stock warnings follow it. Discounts are taken at their exact
    // rate; only amounts are rounded.

    // The article's sale price for Quantity: the first row of its price grid
    // (Tarif, table order) with Qte_Min <= Quantity <= Qte_Max when the
    // article's Enable_Tarif is set, else (and when no row holds it) its
    // Pu_Vente_HT. 0 for an unknown article.
    tdv::db::Currency GetArticlePuVente(const QString &CodeArticle, double Quantity);

    // A sales line whose quantity is being changed.
    struct SalesLineQuantity {
        QString TypePiece; // "CC" order, "FC" invoice
        int NumLigne = 0;  // 0: a line never saved
        QString NumPiece;  // the document's number and date (stock movements name them)
        QDate DatePiece;
        QString CodeArticle;
        double Quantite = 0;
    };
    // Quantity rules of an order or invoice line. Returns the unit price the
    // line takes from the price grid, or nothing when the price stays (the
    // document kind does not move stock, or stock alerts are off). Refused: a
    // posted line (always), a quantity not above 0, an empty article, a
    // quantity below 1. A shortage asks (commercial edition: Yes/No; other
    // editions: "Continuer" / "Réappro." / "Annuler", the restock dialog
    // through reapproHook()).
    std::optional<tdv::db::Currency> CheckSalesLineQuantity(const SalesLineQuantity &line);
    // The insufficient-stock dialog (mode "commande"): quantity to move and
    // the stock available in the warehouse. The stock windows install it.
    using ReapproHook =
        std::function<void(const QString &mode, const QString &codeArticle, const QString &codeDepot,
                           double quantityToMove, double stockAvailable)>;
    static ReapproHook &reapproHook();

    // A delivery (or reception) line whose delivered quantity is being
    // changed, with the origin it comes from.
    struct DeliveredQuantity {
        int NumLigne = 0; // the delivery line; 0 when never saved
        QString NumPiece;
        QDate DatePiece;
        QString CodeArticle;
        double Quantite = 0;
        double QuantiteAvant = 0; // the line's quantity when its edit began (0 for a new line)
        QString NumCommande;      // origin: a client order, or
        int IdFacture = 0;        // a client invoice; neither: a direct delivery
    };
    // Rules of a delivery-note line: a posted line is refused; a quantity not
    // above 0 is refused; from an order or invoice, more than what remains
    // to deliver of the origin line with the same article is refused
    // ("La quantité saisie excède le reste à livrer"); a direct delivery
    // warns on a shortage (stock alerts on) and returns the grid price.
    std::optional<tdv::db::Currency> CheckDeliveredQuantity(const DeliveredQuantity &line);
    // The same for a reception line of supplier order NumCommande
    // (IdFacture unused): more than what remains to receive is refused.
    void CheckReceivedQuantity(const DeliveredQuantity &line);

    // Amounts of one document line, each rounded once from the exact value.
    struct LineAmounts {
        tdv::db::Currency gross, discount, net, tax, total;
    };
    // Sales lines: gross = Pu x quantity, discount at its exact rate, tax 0
    // for an exempt client. With fixedVatPerUnit (an article whose VAT is a
    // fixed amount per unit) the tax is that amount x quantity, as the
    // order's stored totals count it, whatever the line's rate.
    static LineAmounts SalesLineAmounts(double quantity, tdv::db::Currency pu, double discountRate,
                                        double taxRate, bool exempt,
                                        std::optional<tdv::db::Currency> fixedVatPerUnit = std::nullopt);
    // The fixed VAT per unit of an article of Type_Calcul 3 (its
    // montant_tva); nothing for any other or an unknown article.
    std::optional<tdv::db::Currency> FixedVatPerUnit(const QString &CodeArticle);
    // What a document line shows for an article: its name, then
    // ConcatArticle and its reference when both are not empty. Simple (the
    // stock entry and exit lines): the reference follows whenever it is not
    // empty, the separator empty or not. Empty for an unknown article.
    QString ArticleDesignation(const QString &CodeArticle, bool Simple = false);
    static QString Designation(const QString &name, const QString &reference, bool simple);
    // A client address on several lines: adr_line1, then each of adr_line2,
    // adr_line3 and ville that is not empty on a line of its own ("\r"),
    // then three spaces and the postal code when there is one.
    static QString FullAddress(const QString &line1, const QString &line2, const QString &line3,
                               const QString &ville, const QString &codePost);

    // The header of a client invoice as its totals need it.
    struct InvoiceFigures {
        tdv::db::Currency totalHt, remise, totalTva, fraisPort, ecotaxeTtc, autreTaxe, timbre, acompte;
        double tvaFraisPort = 0;
        // Results.
        tdv::db::Currency fraisPortTtc, fraisPortTva, totalHtApresRemise, totalTtc, netAPayer;
    };
    // Freight counts in the total with its tax, whatever the rate (0 %
    // included).
    static void ComputeInvoiceFigures(InvoiceFigures &f);
    // "Oui" when Paid covers NetAPayer, "Partiellement" (English
    // "Partially") when part of it, "Non" when nothing.
    QString StatusReglement(tdv::db::Currency paid, tdv::db::Currency netAPayer) const;
    // The status of client invoice IdFacture from its settled payments.
    QString StatusReglementFacture(int IdFacture);

    // Supplier-order line: gross = quantity x Pu, discount at its exact rate,
    // net step-rounded, tax at the line's rate.
    static LineAmounts SupplierOrderLineAmounts(double quantity, tdv::db::Currency pu, double discountRate,
                                                double taxRate);
    // Recomputes and stores total_ht (gross), Montant_Remise and total_tva
    // of supplier order IdCommande from its lines, each step-rounded, in one
    // transaction. Engine error: rolled back, logged, shown, SilentAbort.
    void RecalculerCommandeFour(const QString &IdCommande);
    // Mode "facture": recomputes total_ht (gross), montant_remise and
    // total_tva of supplier invoice IdFacture from its lines (each line
    // amount rounded, the sums step-rounded), autre_frais step-rounded and
    // montant_autre_taxe from its other-tax rows. Mode "commande": copies the
    // totals of the supplier order made for that invoice (else the latest
    // order numbered NumCommande) and sets its supplier to CodeFour. One
    // transaction; writes the table (windows refresh their record). Engine
    // error: rolled back, logged, shown, SilentAbort.
    void RecalculerFactureAchat(const QString &NumCommande, const QString &IdFacture, const QString &CodeFour,
                                const QString &Mode);
    // Sets num_fact and date_fact of supplier invoice IdFacture; nothing for
    // a missing invoice.
    void UpdateNumFactureAchat(const QString &IdFacture, const QString &NumFact, const QDate &DateFact);
    // Supplier invoice totals: other costs and freight (with its tax, at any
    // rate) count in the total.
    struct SupplierInvoiceFigures {
        tdv::db::Currency totalHt, remise, totalTva, autreFrais, tvaAutreFrais, fraisPort, autreTaxe, timbre,
            acompte;
        double tvaFraisPort = 0;
        tdv::db::Currency fraisPortTtc, totalHtApresRemise, totalTtc, netAPayer;
    };
    static void ComputeSupplierInvoiceFigures(SupplierInvoiceFigures &f);

    // ========================================================================
    // Conversions and deletions (TDataModule1_conversions.cpp)
    // ========================================================================
    // Each one is one unit of work: under the write locks of the tables it
    // writes and in one transaction it takes its numbers, writes every row
    // and commits, or leaves every table as it was. A busy table: EngineError
    // TableBusy before anything is written. Any other engine error: rolled
    // back, logged under the routine's name, shown, SilentAbort (the caller
    // shows no success). Nothing reads the data module's current records:
    // documents are named by their keys.

    // Delivers what remains of client order NumCommande (ordered less
    // already delivered, lines with nothing left skipped; order lines' Qte_livre
    // grow by what is delivered): a delivery note numbered from counter "BL"
    // with prefix Code_bl, the discount folded into the unit price. The order
    // gets Livrer and Num_Livraison. Nothing left to deliver: box and
    // SilentAbort. Returns the new delivery number in NumLivraison.
    QString TransfertCommandeVersLivraison(const QString &NumCommande);
    // A delivery note of what remains to deliver of client invoice IdFacture;
    // the invoice records its number.
    QString TransfertFactureVersLivraison(int IdFacture);
    // Deletes client order NumCommande and its lines, frees the pro-forma it
    // came from and deletes the lines of invoice IdFacture made from it.
    // Refused when one of its lines has moved stock.
    void DeleteCommandeClient(const QString &NumCommande, int IdFacture);
    // Deletes client invoice IdFacture and its lines; refused (box,
    // SilentAbort, nothing deleted) when one of its lines has moved stock.
    void DeleteFacture(const QString &NumCommande, int IdFacture);
    // Deletes client credit note AvoirId and its lines and frees invoice
    // IdFacture (Num_Avoir empty, Transf_avoir false).
    void DeleteAvoir(int AvoirId, int IdFacture, const QString &NumAvoir);
    // Inverts Bloque of client order NumCommande / clears it on invoice
    // NumLigne; nothing for a missing document.
    void ToggleCommandeBloquee(const QString &NumCommande);
    void UnblockFacture(int NumLigne);

    // Receives what remains of supplier order IdCommande (ordered less
    // already received; order lines' Qte_recu grow): a reception coded by
    // GetNextReceptionCode with prefix Code_bon_rec; the order gets Livrer.
    QString TransfertCommandeVersReception(const QString &IdCommande);
    // A reception of every line of supplier invoice IdFacture.
    QString TransfertFactureAchatVersReception(const QString &IdFacture);
    // The next reception code of Year: the greatest code of the year with
    // its leading letters (at most two) removed, plus one, after Prefix in
    // "0000" form ("000000" without a prefix). Call inside the transaction
    // that stores the reception.
    QString GetNextReceptionCode(int Year, const QString &Prefix);
    // Deletes supplier invoice IdFacture, its lines, and the supplier order
    // it came from with that order's own lines (by its identifier). Refused
    // when one of the invoice's lines has moved stock. NumCommande unused.
    void DeleteFactureAchat(const QString &NumCommande, const QString &IdFacture);
    // Inverts Bloque of supplier order NumCommande.
    void ToggleBloqueCommandeFour(const QString &NumCommande);

    // Landed-cost charges.
    bool ChargePieceExists(int ChargeId, int ArticleId, const QString &PieceId, const QString &CodePiece,
                           const QString &TypeCharge);
    QString GetTypeRepartitionCharge(int ChargeId);
    double GetTauxTvaCharge(int ChargeId);
    bool IsChargeHasTva(int ChargeId);
    // Refused (box, SilentAbort) when a document uses the article's charge.
    void DeleteChargeFromTableArticle(int ChargeId, int ArticleId, int Spare);

    // The prefix field of the single Codification row, first 8 characters.
    QString codificationPrefix(const char *field);

    // Tests: runs after each write of a conversion or deletion with the
    // routine's name; throwing from it stops the routine there.
    using DocumentStepHook = std::function<void(const QString &routine)>;
    static DocumentStepHook &documentStepHook();

    // Runs `setUp` once, right after the first open of `ds` (data fields,
    // with their get-text and validation handlers, exist from then on).
    void whenFieldsExist(tdv::db::DataSet &ds, std::function<void()> setUp);

private:
    void setUpComponents();
    void setUpRules();
    void setUpDocumentRules();
    void setUpPurchaseRules();
    void setUpCaptions();
    void upgradeCommonTables();
    void copyConfigToGlobals();
    void migratePostalCodeSetting();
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
