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
    QueryBuilder(QString selectFrom, QString orderBy, QString fixedWhere = {});
    // Adds `condition` with its parameters when `wanted`.
    QueryBuilder &where(bool wanted, const QString &condition, const QVariantList &params = {});
    QString sql() const;
    const QVariantList &params() const { return params_; }

private:
    QString selectFrom_, orderBy_, fixedWhere_;
    QStringList conditions_;
    QVariantList params_;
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

struct Statement {
    QString module;     // the report-store module key of its layout
    QString queueTitle; // the title of its print-queue entry
    Titles titles;
    std::vector<std::unique_ptr<tdv::report::MemoryDataSource>> datasets;

    std::vector<tdv::report::ReportDataSource *> sources() const;
    // The dataset named `name`; null when there is none.
    tdv::report::MemoryDataSource *dataset(const QString &name) const;
};

// Runs `query` on `db` into a new dataset `name` whose fields are
// fieldNames(columns) (the query selects selectList(columns)).
std::unique_ptr<tdv::report::MemoryDataSource> runDataset(tdv::db::Database &db, const QString &name,
                                                          const std::vector<Column> &columns,
                                                          const QueryBuilder &query);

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

// ---- orders -------------------------------------------------------------

struct OrdersOptions {
    enum class Party { AllClients, AllSuppliers, OneClient, OneSupplier };
    enum class State { All, Settled, Unsettled };
    Party party = Party::AllClients;
    State state = State::All;
    QString partyCode;   // OneClient / OneSupplier
    QString articleCode; // empty: every article
    bool period = false;
    QDate from, to;

    bool suppliers() const { return party == Party::AllSuppliers || party == Party::OneSupplier; }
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

} // namespace tdv::data::statements
