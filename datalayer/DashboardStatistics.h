#pragma once
// The statistics dashboard of the extensions library: its grid of sales,
// purchases or production by month, quarter or day, the year's payments by
// mode, the credit notes not refunded, the counts of the bottom panel, the
// article lists it opens and the spreadsheet export of the grid. The window
// only shows what these routines compute (no SQL in it).
//
//   using namespace tdv::data::dashboard;
//   StatRequest r{StatKind::Sales, StatScope::AllInvoices, StatPeriod::Monthly, 2026};
//   if (auto refusal = checkStatRequest(company, r, QStringLiteral("2026"), true)) ... // box, stop
//   const StatTable t = computeStatistics(company, r, [](int step, int steps, const QString &label) {});
//   t.value(3, 4);                     // March, net amount (nullopt: empty cell)
//   const QList<QStringList> cells = statisticsTexts(t);   // what the grid shows
//   exportStatisticsXlsx(cells, "/tmp/tableau.xlsx");      // sheet "Statistiques", A1:K14
//   const YearPayments p = yearPayments(company, 2026);   // p.clients.cheques: CHB + CHP
//
// Amounts are the invoices' own: VAT on the net amount of each line (after
// its discount), every VAT rate of an article counted, percentages of a
// total row computed from the totals.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tdv::db {
class Database;
}

namespace tdv::data::dashboard {

enum class StatKind { Sales, Purchases, Production };
enum class StatScope { AllInvoices, Article };
enum class StatPeriod { Monthly, Quarterly, Daily };

struct StatRequest {
    StatKind kind = StatKind::Sales;
    StatScope scope = StatScope::AllInvoices;
    StatPeriod period = StatPeriod::Monthly;
    int year = 0;
    QDate from; // daily period
    QDate to;
    QString article; // article scope
};

// How a cell is written: amounts and percentages with MoneyFormat,
// quantities with QuantityFormat.
enum class CellFormat { Money, Quantity };

struct StatCell {
    std::optional<double> value; // empty cell when none
    CellFormat format = CellFormat::Money;
};

// The grid: 11 columns; row 0 holds the headings, column 0 the period
// labels; the last row is "Totaux".
struct StatTable {
    static constexpr int Columns = 11;
    QStringList headings;        // 11 texts (column 0 "Période")
    QStringList labels;          // column 0 of rows 1.. (months, quarters, dates, "Totaux")
    QList<QList<StatCell>> rows; // rows 1.., 10 cells each (columns 1 to 10)
    bool computed = false;       // false: a combination that fills only the headings

    int rowCount() const { return int(rows.size()) + 1; }
    // The value of grid cell (row, column), row and column counted as the
    // grid counts them (1-based for data); nullopt when empty.
    std::optional<double> value(int row, int column) const;
};

// Step `step` of `steps` is done; `label` is what the wait window says.
using StatProgress = std::function<void(int step, int steps, const QString &label)>;

// The refusal of a generation, in the window's order: year (unless the daily
// period), period (daily), article code, article existence.
struct StatRefusal {
    enum class Field { Year, From, To, Article };
    QString title;
    QString text;
    Field field;
};
// `yearText` is the year editor's text; `checkYear` is false for the
// recalculation, which makes no year check.
std::optional<StatRefusal> checkStatRequest(tdv::db::Database &company, const StatRequest &request,
                                            const QString &yearText, bool checkYear = true);

// Fills the grid for the request (the dispatch of the dashboard: all
// invoices with the daily period and production of all invoices fill only
// the headings). Only validated documents count.
StatTable computeStatistics(tdv::db::Database &company, const StatRequest &request,
                            const StatProgress &progress = {});

// The grid's texts, rows by columns (headings included), each value written
// with MoneyFormat or QuantityFormat.
QList<QStringList> statisticsTexts(const StatTable &table);

// "A1:K14" for 11 columns and 14 rows (at most 26 columns).
QString statisticsRange(int columns, int rows);

// Writes the texts into a new workbook whose one sheet is "Statistiques",
// from A1 over statisticsRange. Throws tdv::report::ReportError when the file
// cannot be written (nothing is left under its name then).
void exportStatisticsXlsx(const QList<QStringList> &texts, const QString &fileName);

// ---- payments and credit notes ------------------------------------------------------------------

struct PaymentTotals {
    double cash = 0;        // ESP
    double cheques = 0;     // CHB + CHP
    double transfers = 0;   // VIB + VIP
    double creditNotes = 0; // AVR
};
struct YearPayments {
    PaymentTotals clients;   // Reglement_Client
    PaymentTotals suppliers; // Reglement_Four
};
// Settled payments (Regler) dated in `year`, by mode.
YearPayments yearPayments(tdv::db::Database &company, int year);

struct OpenCreditNotes {
    double clients = 0;   // Avoir
    double suppliers = 0; // Avoir_Four
};
// Credit notes not refunded, whatever their year.
OpenCreditNotes openCreditNotes(tdv::db::Database &company);

// ---- counts and article lists ------------------------------------------------------------------

struct DashboardCounts {
    int clients = 0, clientOrders = 0, invoices = 0;
    int suppliers = 0, supplierOrders = 0, supplierInvoices = 0;
    int articles = 0, managed = 0, notManaged = 0, composite = 0;
    int shortage = 0, surplus = 0; // articles flagged IsMin / IsMax
};
// Recomputes the stock flags (RecomputeStockFlags, Dashboard.h), then counts:
// the shortage and surplus counts are the lengths of the two lists.
DashboardCounts dashboardCounts(tdv::db::Database &company);

// "# #00": at least two digits, thousands grouped (7 gives "07").
QString countText(int n);

enum class ElementFilter { All, Shortage, Surplus, Composite };
enum class ElementOrder { Key, Code, Family, Name };
struct ElementArticle {
    QString code;
    QString family;
    QString name;
    QString reference;
    double purchasePrice = 0;
    double stock = 0;
    double minimum = 0;
    double maximum = 0;
    bool managed = false;
};
std::vector<ElementArticle> elementArticles(tdv::db::Database &company, ElementFilter filter,
                                            ElementOrder order = ElementOrder::Key);
// Name, separator and reference when both the separator and the reference
// are set; the name alone otherwise.
QString elementDesignation(const ElementArticle &a, const QString &separator);
// -1 below its minimum, 1 above its maximum, 0 otherwise: only a managed
// article with both limits set is coloured.
int elementStockState(const ElementArticle &a);

// An article of that code exists (letter case aside).
bool articleExists(tdv::db::Database &company, const QString &code);

} // namespace tdv::data::dashboard
