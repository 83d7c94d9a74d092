#pragma once
// Stock regulation after a physical count. The user types the counted
// quantity of each row ("Physique", Raz_stock: a positive count, -1 for a
// count of zero, 0 for not counted); a count that differs from the stock
// flags the row (Valid_raz_stock). The regulation then sets each flagged
// row's stock to its count N and writes one validated movement
// "Régulation sur inventaire physique" of |N - B| (entry when N >= B, exit
// otherwise; B the stock before), the difference Ecart = N - B, the article's
// PAMP on both sides. In the editions that keep stock per warehouse the rows
// are the warehouse rows (det_dep) and each article's stock becomes the sum
// of its warehouse rows; in "commercial" the rows are the articles.
//
// The regulation is one unit of work: the user alone in the folder, the
// write locks of Article, Mvt_Stk and det_dep, one transaction; the
// movement numbers come from the movement counter.
//
//   tdv::data::StockRegulation regulation(*DataModule1);
//   regulation.setCount("D1", "A1", 12);            // flags the row (stock 10)
//   RegulationResult r = regulation.regulate();     // r.regulated == 1, entry of 2
//   auto printed = regulation.reportRows();         // the flagged rows, "before" from the movement

#include "datalayer/routines/Refusal.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TDataModule1;

namespace tdv::data {

// One row of the regulation grid (a warehouse row, or an article in
// "commercial", where codeDepot is the article's default warehouse).
struct RegulationRow {
    QString codeDepot;
    QString codeArticle;
    QString nomArticle;
    QString reference;
    double stockArticle = 0; // the article's total
    double stock = 0;        // the row's stock (the warehouse's, or the article's)
    double count = 0;        // Raz_stock
    bool flagged = false;    // Valid_raz_stock
    double ecart = 0;        // Ecart as stored by the regulation
    double theorique = 0;
    double minimum = 0;
    double maximum = 0;
    double before = 0; // the report: the stock before (from the regulation's movement once regulated)
};

// What typing `typed` as the count of a row holding `stock` does.
enum class CountEffect { Flag, Unflag, Unchanged, Refused };
CountEffect countEffect(double typed, double stock);

// The difference the grid shows before the regulation: 0 without a count,
// count - stock (a count of zero: -stock); the movement moves its absolute value.
double countDifference(double count, double stock);

struct RegulationResult {
    Refusal refusal;
    int regulated = 0;   // rows whose stock was set to their count
    QStringList numbers; // the movements written
};

class StockRegulation {
public:
    explicit StockRegulation(TDataModule1 &module);

    // Rows of the edition in key order (warehouse, article); only the flagged
    // ones when asked.
    std::vector<RegulationRow> rows(bool flaggedOnly = false) const;
    // Stores a typed count by countEffect; Refused: "strmsgInfo1", nothing
    // written. In "commercial" the warehouse is ignored.
    Refusal setCount(const QString &codeDepot, const QString &codeArticle, double typed);
    // "Raz stock": every count 0 and every flag off.
    Refusal resetCounts();
    // "Rafraîchir la liste": every count and difference 0, flags kept.
    Refusal clearCounts();
    // The regulation (see above). Refused: level below 4, another user
    // connected, a busy table. `progress` hears (rows done, rows to move)
    // as each row is written, so a wait window can follow a long count.
    RegulationResult regulate(const std::function<void(int done, int total)> &progress = {});
    // The flagged rows as the regulation report prints them; none flagged:
    // every row. "before" is the stock before the regulation, read from its
    // movement for a row already regulated.
    std::vector<RegulationRow> reportRows() const;
    // The label of the regulation movements.
    static QString movementLabel();

private:
    TDataModule1 &module_;
};

} // namespace tdv::data
