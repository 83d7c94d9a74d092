#pragma once
// The statements of the reports library as data: each statement names the
// report-store module of its layout, the query its options build (the SQL
// text is fixed here; every value the user typed is a bound parameter) and
// the datasets it hands to the template under the names and field aliases
// the delivered templates use. Nothing here shows a window.
//
//   using namespace tdv::data::statements;
//   OrdersOptions o;                              // all clients, all orders
//   o.state = OrdersOptions::State::Unsettled;
//   Statement s = ordersStatement(company, o);    // query run, datasets filled
//   addCompanyDatasets(s, company, common);       // "ParametreSociete", "ParametreGlobaux"
//   tdv::report::PreparedReport pages = prepareStatement(common, s);   // NotLinked when no template
//   int id = queueStatement(common, s, AliasName, UserId);
//
// Titles: every statement carries its four title texts (TITLE, SUB_TITLE1,
// SUB_TITLE2, TITLE_PERIOD); a statement without titles hands empty ones,
// never those of the statement printed before it.

#include "platform/report/DataSource.h"
#include "platform/report/PreparedReport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tdv::db {
class Database;
}
namespace tdv::report {
class Report;
class ReportEngine;
} // namespace tdv::report

namespace tdv::data::statements {

struct Titles {
    QString title, subTitle1, subTitle2, period;
};

// A SELECT with its conditions: the fixed text, then each condition asked
// for, the first after " WHERE " (or after the fixed conditions) and the
// others after " AND ", then the order.
class QueryBuilder {
public:
    // `headParams` are the values of the placeholders of `selectFrom` (a
    // join's fixed condition), bound before those of the conditions.
    QueryBuilder(QString selectFrom, QString orderBy, QString fixedWhere = {}, QVariantList headParams = {});
    // Adds `condition` with its parameters when `wanted`.
    QueryBuilder &where(bool wanted, const QString &condition, const QVariantList &params = {});
    // Adds "field >= ? AND field <= ?" (both bounds included) when `wanted`.
    QueryBuilder &between(bool wanted, const QString &field, const QDate &from, const QDate &to);
    // Replaces the order (a fixed text the statement chooses, never typed).
    QueryBuilder &orderBy(const QString &order);
    QString sql() const;
    QVariantList params() const { return headParams_ + params_; }

private:
    QString selectFrom_, orderBy_, fixedWhere_;
    QStringList conditions_;
    QVariantList headParams_, params_;
};

// One column handed to the template: what the query selects, and the name
// the template reads it by.
struct Column {
    QString expression;
    QString alias;
};

// The SELECT list of `columns` ("expr AS c0, expr AS c1, ...": aliases made
// of letters only, portable) and the template's field names in the same
// order.
QString selectList(const std::vector<Column> &columns);
QStringList fieldNames(const std::vector<Column> &columns);
// "SELECT <selectList(columns)> FROM <from>", the other arguments as
// QueryBuilder's.
QueryBuilder selectQuery(const std::vector<Column> &columns, const QString &from, const QString &orderBy,
                         const QString &fixedWhere = {}, const QVariantList &headParams = {});

struct Statement {
    QString module;     // the report-store module key of its layout
    QString queueTitle; // the title of its print-queue entry
    Titles titles;
    std::vector<std::unique_ptr<tdv::report::MemoryDataSource>> datasets;
    // Pages of the template left out this time (by name).
    QStringList hiddenPages;

    std::vector<tdv::report::ReportDataSource *> sources() const;
    // The dataset named `name`; null when there is none.
    tdv::report::MemoryDataSource *dataset(const QString &name) const;
};

// Runs `query` on `db` into a new dataset `name` whose fields are
// fieldNames(columns) (the query selects selectList(columns)).
// `fix`, when given, completes each row before it is kept (values
// computed from others, in the order of `columns`).
using RowFix = std::function<void(QVariantList &row)>;
std::unique_ptr<tdv::report::MemoryDataSource> runDataset(tdv::db::Database &db, const QString &name,
                                                          const std::vector<Column> &columns,
                                                          const QueryBuilder &query, const RowFix &fix = {});

// "ParametreSociete" (the company's Parametre row) and "ParametreGlobaux"
// (the global configuration, only the fields templates may show).
void addCompanyDatasets(Statement &statement, tdv::db::Database &company, tdv::db::Database &common);

// The module has no active template (or its template is gone).
class NotLinked : public std::runtime_error {
public:
    explicit NotLinked(const QString &module);
    QString module;
};

// The module's active template with the statement's titles and the number
// formats applied (throws NotLinked).
tdv::report::Report loadStatementTemplate(tdv::db::Database &common, const Statement &statement);
// The template's pages over the statement's datasets. `prepare` runs the
// engine (a window shows progress there); empty: engine.prepare().
tdv::report::PreparedReport
prepareStatement(tdv::db::Database &common, const Statement &statement,
                 const std::function<tdv::report::PreparedReport(tdv::report::ReportEngine &)> &prepare = {});
// Prepares the statement and adds its pages to the print queue (empty
// document kind, piece 0, the statement's queue title); returns the ID.
int queueStatement(tdv::db::Database &common, const Statement &statement, const QString &alias, int userId);
// Prepares the statement and writes it as a PDF; the number of pages.
int exportStatementPdf(tdv::db::Database &common, const Statement &statement, const QString &fileName);

// Opening the designer on a statement's layout: the user's level in `users`
// must be 5 and `typedPassword` must be the user's own password.
enum class DesignRight { Allowed, LevelTooLow, WrongPassword };
DesignRight designRight(tdv::db::Database &common, int userId, const QString &typedPassword);

// The party options most statements offer, in the order of their buttons.
enum class Party { AllClients, AllSuppliers, OneClient, OneSupplier };
inline bool suppliersOf(Party p)
{
    return p == Party::AllSuppliers || p == Party::OneSupplier;
}
inline bool oneParty(Party p)
{
    return p == Party::OneClient || p == Party::OneSupplier;
}

// "Période du  01/03/2026  au  31/03/2026" (`from` and `to` texts are the
// translated "Période du" / "au" of the statement).
QString periodTitle(const QString &from, const QDate &start, const QString &to, const QDate &end);
// "Période du  …  au  …" when `period`, else empty (never an earlier one).
QString periodTitle(bool period, const QDate &start, const QDate &end);

// ---- orders -------------------------------------------------------------

struct OrdersOptions {
    using Party = statements::Party;
    enum class State { All, Settled, Unsettled };
    Party party = Party::AllClients;
    State state = State::All;
    QString partyCode;   // OneClient / OneSupplier
    QString articleCode; // empty: every article
    bool period = false;
    QDate from, to;

    bool suppliers() const { return suppliersOf(party); }
};
inline const QString OrdersClientModule = QStringLiteral("EtatCommandeClient");
inline const QString OrdersSupplierModule = QStringLiteral("EtatCommandeFour");

// The query the options build (exposed for tests of its conditions).
QueryBuilder ordersQuery(const OrdersOptions &options);
// Dataset "CommandeClient" or "CommandeFournisseur": one row per order line.
Statement ordersStatement(tdv::db::Database &company, const OrdersOptions &options);

// ---- stock follow-up and inventory -------------------------------------------

struct StockOptions {
    enum class Kind { Reorder, Overstock };
    // Reorder: stock below its minimum / stock at or below zero. Overstock:
    // real stock / theoretical stock above the maximum.
    enum class Criterion { First, Second };
    enum class Articles { All, Family, Warehouse };
    Kind kind = Kind::Reorder;
    Criterion criterion = Criterion::First;
    Articles articles = Articles::All;
    QString code; // the family, or the article's own warehouse
};
inline const QString StockReorderModule = QStringLiteral("EtatReaprovionnement");
inline const QString StockOverModule = QStringLiteral("EtatSurStock");

QueryBuilder stockQuery(const StockOptions &options);
// Refreshes the theoretical stock of every article first (one unit of
// work), then dataset "SuiviStock": every warehouse row of each stock-managed
// article whose total stock meets the criterion, titled by the criterion.
Statement stockStatement(tdv::db::Database &company, const StockOptions &options);

struct InventoryOptions {
    enum class Articles { All, Family, Warehouse, Place };
    Articles articles = Articles::All;
    QString code; // the family or the warehouse
    int placeId = 0;
};
QueryBuilder inventoryQuery(const InventoryOptions &options);
// Dataset "Inventaire": the warehouse rows with a positive stock of the
// stock-managed articles of a known family.
Statement inventoryStatement(tdv::db::Database &company, const InventoryOptions &options);

// ---- client and supplier lists ----------------------------------------------

enum class PartyList { Clients, Suppliers };
// Dataset "Client" (one row per client and address: a client with two
// addresses is listed twice, one without any once) and "AdresseClient"
// (the billing addresses), or "Fournisseur"; in name order. The company
// database must have the common tables attached as quelsor (TDM1 does).
Statement partyListStatement(tdv::db::Database &company, PartyList list);

// ---- production -------------------------------------------------------------

// How many whole assemblies the element stocks allow: the smallest of
// stock / quantity per unit over the bill's lines, rounded down; a line with
// no quantity (0 or less) is left out. Nothing when no line counts.
struct BillLine {
    double stock = 0;
    double perUnit = 0;
};
std::optional<double> assemblableQuantity(const std::vector<BillLine> &lines);

// Dataset "ArticleCompose" (the composed articles of a known family, of
// `family` when given) and "Element" (CODE_ARTICLE,
// QUANTITE_ASSEMBLABLE), linked to the current composed article.
Statement capacityStatement(tdv::db::Database &company, const std::optional<QString> &family = std::nullopt);

struct ProductionOptions {
    enum class Kind { Assembly, Dismantling };
    enum class Articles { All, Family, Article };
    Kind kind = Kind::Assembly;
    Articles articles = Articles::All;
    QString code;
    bool period = false;
    QDate from, to;
};
QueryBuilder productionQuery(const ProductionOptions &options);
// Refreshes the theoretical stock, then "Production" (the validated orders
// of the kind) and "LigneProduction" (every order), with the titles.
Statement productionStatement(tdv::db::Database &company, const ProductionOptions &options);

// ---- bill of materials and serial numbers ------------------------------------

struct BillOptions {
    // Each composed article with its bill, or each element with the composed
    // articles that use it.
    enum class Mode { Composed, Elements };
    enum class Articles { All, Family, Article };
    Mode mode = Mode::Composed;
    Articles articles = Articles::All;
    QString code; // the family, or the composed article / the element
};
QueryBuilder billQuery(const BillOptions &options);
// Composed: "Compose" (stock-managed composed articles) and "Element" (their
// bill lines, linked to the current composed article), module
// EtatNomenclature. Elements: "Element" (each element and quantity) and
// "LigneCompose" (the composed articles using the current element in its
// quantity), module EtatNomenclature2.
Statement billStatement(tdv::db::Database &company, const BillOptions &options);

struct SerialOptions {
    // The order of the dialog's buttons: left the stock, in stock, all.
    enum class State { Out, In, All };
    enum class Articles { All, Article, Place, Family, Manufacturer };
    // The sort keys, always applied in this order whatever the order of
    // the ticks; the direction applies to the last key.
    enum SortKey {
        ByArticle = 1,
        ByFamily = 2,
        ByPlace = 4,
        ByManufacturer = 8,
        ByNumber = 16,
        ByMadeOn = 32,
        ByExpiry = 64,
        ByState = 128
    };
    State state = State::All;
    Articles articles = Articles::All;
    QString code; // the article, family or manufacturer
    int placeId = 0;
    int sortKeys = 0;
    bool descending = false;
};
QueryBuilder serialQuery(const SerialOptions &options);
// "NumeroSerie", module EtatNumSerieArticleGrouper.
Statement serialStatement(tdv::db::Database &company, const SerialOptions &options);

// ---- stock movements ----------------------------------------------------------

struct MovementOptions {
    enum class Type { All, Entries, Exits };
    enum class Selection { AllArticles, OneArticle, AllWarehouses, OneWarehouse };
    enum SortKey { ByDate = 1, ByArticle = 2, ByType = 4, ByWarehouse = 8 };
    Type type = Type::All;
    Selection selection = Selection::AllArticles;
    QString code; // the article or the warehouse
    bool groupedByArticle = false;
    bool period = false;
    QDate from, to;
    int sortKeys = 0;
};
QueryBuilder movementQuery(const MovementOptions &options);
// The layout the options choose: MouvementTousArticles,
// MouvementParArticle, MouvementParDepot.
QString movementModule(const MovementOptions &options);
// "MouvementStock": the movements of known articles.
Statement movementStatement(tdv::db::Database &company, const MovementOptions &options);

// ---- invoicing --------------------------------------------------------------------

struct InvoicingOptions {
    enum class Kind { Invoices, CreditNotes };
    enum class State { Validated, NotValidated, Both };
    Party party = Party::AllClients;
    Kind kind = Kind::Invoices;
    State state = State::Validated;
    bool subTotals = false; // invoices: the layout with sub-totals by date
    QString partyCode;
    bool period = false;
    QDate from, to;
};
QueryBuilder invoicingQuery(const InvoicingOptions &options);
QString invoicingModule(const InvoicingOptions &options);
// "FactureClient", "FactureFournisseur", "AvoirClient" or
// "AvoirFournisseur": one row per document of a known party, in number
// order; MontantTvaFraisPort is the freight's VAT (empty at 0 %).
Statement invoicingStatement(tdv::db::Database &company, const InvoicingOptions &options);

// ---- receipts ---------------------------------------------------------------------

struct ReceiptsOptions {
    enum class Kind { All, Cash, Cheques, Transfers };
    Kind kind = Kind::All;
    bool oneClient = false;
    QString clientCode;
    bool period = false;
    QDate from, to;
};
QueryBuilder receiptsQuery(const ReceiptsOptions &options);
// "Recette": the settled client payments of a known client and payment mode
// (cheques: both cheque modes; transfers: both transfer modes), by date;
// module EtatEncaissement, with its titles.
Statement receiptsStatement(tdv::db::Database &company, const ReceiptsOptions &options);

// ---- sales statistics ---------------------------------------------------------------

struct SalesStatisticsOptions {
    enum class Layout { ByArticle, ByClient };
    enum class Articles { All, Article, Family };
    Layout layout = Layout::ByArticle;
    Articles articles = Articles::All;
    QString code;
    bool period = false;
    QDate from, to;
};
QueryBuilder salesStatisticsQuery(const SalesStatisticsOptions &options);
// "StatistiqueArticle": every line of the validated client invoices with
// its net amount (quantity × price less the discount) and its cost at the
// weighted average cost; module StatistiqueArticle or StatistiqueClient.
Statement salesStatisticsStatement(tdv::db::Database &company, const SalesStatisticsOptions &options);

// ---- receivables and remainders --------------------------------------------------

struct ReceivablesOptions {
    Party party = Party::AllClients;
    QString partyCode;
    bool letter = false; // the debt-collection letter, for one client
    bool period = false;
    QDate from, to;
};
QueryBuilder receivablesQuery(const ReceivablesOptions &options);
// "CreanceClient" (with "Client") or "CreanceFournisseur": one row per
// validated invoice not turned into a credit note and each of its settled
// payments (one row with no payment when none), with the invoice's settled
// total (0 when none). The letter page ("Page2") prints only for one client
// with `letter`.
Statement receivablesStatement(tdv::db::Database &company, const ReceivablesOptions &options);

struct RemaindersOptions {
    Party party = Party::AllClients;
    QString partyCode;
    bool byArticle = true; // else detailed by party
};
QueryBuilder remaindersQuery(const RemaindersOptions &options);
// "ReliquatClient" or "ReliquatFournisseur": the order lines not wholly
// delivered or received.
Statement remaindersStatement(tdv::db::Database &company, const RemaindersOptions &options);

// ---- payments and cheque remittance ---------------------------------------------

struct PaymentsOptions {
    Party party = Party::AllClients;
    QString partyCode;
    bool period = false;
    QDate from, to;
};
QueryBuilder paymentsQuery(const PaymentsOptions &options);
// "ReglementClient" or "ReglementFournisseur": the payments with a known
// payment mode, in payment-date order, with their invoice's figures. The
// company database must have the common tables attached as quelsor.
Statement paymentsStatement(tdv::db::Database &company, const PaymentsOptions &options);

struct RemittanceOptions {
    bool oneClient = false;
    QString clientCode;
    bool period = false; // on the date of deposit at the bank
    QDate from, to;
};
QueryBuilder remittanceQuery(const RemittanceOptions &options);
// "Bordereau": the client cheque payments with their bank, in client order.
Statement remittanceStatement(tdv::db::Database &company, const RemittanceOptions &options);

} // namespace tdv::data::statements
