#pragma once
// What the stock windows need of the postings beyond TDataModule1's
// PostStockMovement / PostStockMovements, written by the same ledger
// (datalayer/stock/TDataModule1_stock.cpp): the same locks, numbering,
// stock and PAMP, in the same transactions.
//
//   // a transfer's two legs, all or none
//   tdv::data::postStockGroup(dm, {entryLeg, exitLeg});
//   // the pending-stock screen's run, stopping at the first failure
//   auto outcomes = tdv::data::postStockRun(dm, lines, {}, tdv::data::RunStop::AtFirstFailure);

#include "datalayer/TDataModule1.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace tdv::data {

// A posting and what goes with it.
struct RunPosting {
    TDataModule1::StockPosting posting;
    // The kind of document line the pending row came from ("CC", "BL",
    // "FC", "CF", "BR", "FF"); empty: none. After the movement, that line
    // (NUM_LIGNE = LigneId, same article) gets the movement number and the
    // PAMP after it (and VALIDER on invoice lines); except for "FF", the
    // article's PU_REVIENT and PU_ACHAT_HT take the movement's price. A
    // supplier-invoice row moves at the article's PU_REVIENT.
    QString writeBackKind;
    // An exit that would take the stock of its warehouse (the article's own
    // stock in "commercial") below 0 is refused while the user's
    // Stock_Negatif is off, with the stock as it stands at the posting.
    bool refuseShortage = false;
    // An unvalidated manual row of the journal (Operation "M") that this
    // movement validates: the movement is written under its number in its
    // place. Gone or validated meanwhile: refused, nothing written.
    QString draftNumber;
};

// What became of one line of a run.
struct RunOutcome {
    QString numMvt; // the movement written; empty when the line did not post
    double pamp = 0;
    QString error;       // the translated reason (engine and range errors also logged)
    bool gone = false;   // its pending row no longer exists (posted or deleted elsewhere)
    bool notRun = false; // the run stopped before this line
    bool posted() const { return error.isEmpty() && !notRun; }
};

// Whether a run goes on after a line that fails.
enum class RunStop { Never, AtFirstFailure };

// PostStockMovements with the write-back and shortage options of each line.
// With RunStop::AtFirstFailure the run ends at the first line that fails
// for another reason than its pending row being gone: the lines before it
// are committed, it is rolled back whole, the next ones are notRun. A busy
// table: EngineError TableBusy before anything is written. Shows no box.
std::vector<RunOutcome> postStockRun(TDataModule1 &module, const std::vector<RunPosting> &lines,
                                     const std::function<void(size_t)> &progress, RunStop stop);

// Several postings as one unit of work (a transfer's two legs), with
// PostStockMovement's locks, refusals and reports: every posting written in
// one transaction, or none. Inside a caller's transaction it nests. Returns
// the movement numbers in order; *pamps (when given) the PAMP after each.
QStringList postStockGroup(TDataModule1 &module, const std::vector<RunPosting> &postings,
                           std::vector<double> *pamps = nullptr);

// `count` consecutive movement numbers from the folder's counter, never
// given before and not in the journal: the rows that carry them are written
// by the caller (unvalidated manual rows, regulation rows). Under the write
// lock of Mvt_Stk; inside a caller's transaction it nests. A busy table:
// EngineError TableBusy.
QStringList takeMovementNumbers(TDataModule1 &module, int count);

} // namespace tdv::data
