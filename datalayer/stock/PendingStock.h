#pragma once
// The pending-stock screen's work: the document lines waiting in
// encours_stock, turned into stock movements row by row, moved to another
// warehouse, deleted without posting, or given their unit price again.
//
// Each posted row is one unit (StockPosting with its pending row, its
// document line written back and the article's prices) through
// TDataModule1::PostStockMovements, which holds the write locks of Article,
// Mvt_Stk, det_dep and encours_stock for the whole run. The run stops at the
// first row that fails: that row is rolled back whole, the rows before it
// stay posted, and the caller reloads the list so that nothing is posted
// twice. A row whose pending line has gone meanwhile (posted or deleted on
// another workstation) is skipped.
//
//   tdv::data::PendingStock pending(*DataModule1);
//   QList<PendingStockRow> rows = pending.load();          // theoretical stock recomputed first
//   if (pending.mayPost() == PendingRefusal::NotAlone) …    // level 4, then the user count
//   PendingPostResult r = pending.post(ticked);             // r.error: the run stopped there
//
// Levels are checked here (CheckAccessLevel: box and SilentAbort). A table
// held by another workstation: EngineError TableBusy with nothing written.
// Other engine errors of the moves, deletions and prices: rolled back,
// logged, shown, SilentAbort.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TDataModule1;

namespace tdv::data {

// A pending row as the screen lists it: the row and its article's figures.
struct PendingStockRow {
    int encoursId = 0;
    QString typePiece; // "CC", "BL", "FC", "CF", "BR", "FF"
    QString typeMvt;   // "E" or "S"
    QString numPiece;
    QDate datePiece;
    int ligneId = 0;
    int articleId = 0;
    QString codeArticle;
    QString nomArticle;
    double quantite = 0;
    double pu = 0;
    QString codeDepot;
    QString nomDepot;
    QString codeTiers;
    QString nomTiers;
    QString nomenclature;
    QString utilisateur;
    QDateTime modified;
    double stockActuel = 0;
    double theorique = 0;
    double stockMin = 0;
    double stockMax = 0;
    double enCdeClient = 0;
    double enCdeFour = 0;
};

// The document kind as the list names it ("Commande client"...); empty for
// another code.
QString pendingKindName(const QString &typePiece);
// The label of the movement a row posts: the kind's label, two blanks and
// the document number.
QString pendingMovementLabel(const QString &typePiece, const QString &numPiece);
// The statement of the filter's picker: the distinct articles (code, name)
// or the distinct documents (number, date, party) of the pending rows.
QString pendingFilterSql(bool byArticle, bool english);

enum class PendingRefusal {
    None,
    NotAlone,      // another user is connected, or the users cannot be counted
    AlreadyThere,  // move: the row is in that warehouse already
    MustCreateRow, // move: an exit row, and the article has no row in that warehouse
    NoRowThere,    // move: an entry row and no row there (ask before creating it)
    RowGone,       // the pending row no longer exists
};

struct PendingPostResult {
    int processed = 0; // rows posted
    int skipped = 0;   // rows whose pending line had gone
    // Empty: every row went through. Otherwise the run stopped at a row
    // (rolled back whole) and this is why.
    QString error;
};

class PendingStock {
public:
    explicit PendingStock(TDataModule1 &module);

    // The articles' theoretical stock recomputed (`step` after each
    // statement), then every pending row whose article exists.
    QList<PendingStockRow> load(const std::function<void()> &step = {});

    // Posting and price recomputation: level 4, then nobody else connected
    // (a count that cannot be read is not alone).
    PendingRefusal mayPost();
    // Posts the rows in order (see the top of this file). A row without a
    // warehouse outside "commercial", or an exit the warehouse cannot cover
    // while negative stock is off, stops the run there.
    PendingPostResult post(const QList<PendingStockRow> &rows, const std::function<void(int)> &progress = {});

    // Deletes the pending rows (level 5) in one transaction under the
    // table's lock; returns how many were deleted.
    int deleteRows(const QList<int> &encoursIds);

    // The row's warehouse becomes `codeDepot` (level 4). An exit row is
    // refused when the article has no row there; an entry row then needs
    // `createRow` (the row is made with stock 0, the article's limits).
    PendingRefusal moveRow(const PendingStockRow &row, const QString &codeDepot, bool createRow);
    // Whether the article has a row in the warehouse.
    bool articleInWarehouse(const QString &codeArticle, const QString &codeDepot);

    // Every row's unit price again (GetPuEncoursStock), in one transaction
    // under the table's lock. Level 4 and alone, as mayPost.
    PendingRefusal recomputePrices(const QList<PendingStockRow> &rows);

private:
    TDataModule1 &module_;
};

} // namespace tdv::data
