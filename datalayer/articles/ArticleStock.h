#pragma once
// The stock side of an article: its rows in the warehouses (det_dep), the
// quantities waiting on client and supplier documents, and the commands of
// the article card that change them: placing the article in a warehouse,
// removing it from one, choosing its main warehouse, giving its rows a
// storage place, and resetting its weighted average cost (PAMP) to its
// purchase price.
//
// Each command is one unit of work: the user's level is checked first (box
// and SilentAbort), then the write locks of the tables it writes are taken
// (a table held elsewhere: EngineError TableBusy, nothing written), then one
// transaction writes every row. Any other engine error rolls everything
// back, goes to the error log under the command's label and is shown, then
// SilentAbort: nothing is journalled as done. A refusal the user can act on
// is returned as a StockRefusal for the window to word.
//
//   tdv::data::ArticleStock stock(*DataModule1);
//   StockFigures f = tdv::data::articleStockFigures(db, articleId);    // f.theoretical may be < 0
//   if (stock.placeInWarehouse("A1", "DP02") == StockRefusal::AlreadyPlaced) …
//   stock.assignStoragePlace("DP02", {row.numLigne}, placeId);
//   stock.correctPamp("A1");                                         // alone, level 5

#include <QList>
#include <QString>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

// What the stock panel shows for one article.
struct StockFigures {
    bool managed = false;
    double real = 0;            // Stock_actuel of the article
    double pendingClient = 0;   // pending exits (client documents)
    double pendingSupplier = 0; // pending entries (supplier documents)
    // What will be in stock once every pending line has moved: real +
    // pendingSupplier - pendingClient, signed (a shortage shows below 0).
    double theoretical = 0;
};

// The figures of the article whose Num_Ligne is `articleId`. An article
// whose stock is not managed has no pending quantities and a theoretical
// stock of 0; an unknown article gives all zeros.
StockFigures articleStockFigures(db::Database &company, int articleId);

// One warehouse row of an article as the "Stocks" grid shows it.
struct ArticleWarehouse {
    int numLigne = 0;
    QString codeDepot;
    QString nomDepot; // empty when the warehouse no longer exists
    QString codeArticle;
    int emplacementId = 0;
    QString emplacement; // the storage place's label; empty when none
    double stock = 0;
    double minimum = 0;
    double maximum = 0;
};

// The article's warehouse rows, by warehouse code.
QList<ArticleWarehouse> articleWarehouses(db::Database &company, const QString &codeArticle);

// The statement of the storage-place lookup (id, label, code, capacity,
// volume, surface), by label. With `restrictToDepot` it keeps the places of
// the warehouse bound to :param1 and those belonging to no warehouse.
QString storagePlaceLookupSql(bool restrictToDepot);

// Why a command wrote nothing.
enum class StockRefusal {
    None,             // done
    UnknownArticle,   // no article of that code
    UnknownWarehouse, // no warehouse of that code
    AlreadyPlaced,    // the article already has a row in that warehouse
    RowGone,          // the warehouse row no longer exists (another workstation)
    HoldsStock,       // the row holds stock (above or below 0): transfer it first
    NotInWarehouse,   // main warehouse: the article has no row there
    UnknownPlace,     // storage place: none of that number
    PlaceElsewhere,   // storage place: it lies in another warehouse
    NotAlone,         // other users are connected (or their number cannot be read)
};

class ArticleStock {
public:
    explicit ArticleStock(TDataModule1 &module);

    // Adds the article's row in `codeDepot` (stock 0, not managed, no
    // storage place). Level 4; locks Article, Depot, det_dep. Journalled
    // once the row is stored.
    StockRefusal placeInWarehouse(const QString &codeArticle, const QString &codeDepot);

    // Deletes the article's row `numLigne`, unless it holds stock. Level 4;
    // locks Depot, det_dep. Journalled once the row is gone.
    StockRefusal removeFromWarehouse(const QString &codeArticle, int numLigne);

    // Makes `codeDepot` the article's main warehouse (Article and its stock
    // summary Stocks). Outside the edition "commercial" the article must
    // have a row there. Level 4; locks Article, Stocks.
    StockRefusal setMainWarehouse(const QString &codeArticle, const QString &codeDepot);

    // Gives the rows `numLignes` of warehouse `codeDepot` the storage place
    // `placeId` (0 takes their place away), all of them or none. A place
    // that does not exist, or lies in another warehouse, is refused. Locks
    // Depot, det_dep.
    StockRefusal assignStoragePlace(const QString &codeDepot, const QList<int> &numLignes, int placeId);

    // Resets the article's PAMP to its purchase price everywhere: its stock
    // movements (unit price and PAMP before and after), its client invoice
    // lines and the article itself (PAMP and cost price), in one
    // transaction. Level 5; refused with NotAlone while another user is
    // connected or when the connected users cannot be counted (the engine's
    // error then logged and shown). Locks Article, Mvt_Stk, facture_ligne.
    StockRefusal correctPamp(const QString &codeArticle);

    // The journal text of a row placed in or removed from a warehouse.
    static QString placedJournalText(const QString &codeArticle, const QString &codeDepot);
    static QString removedJournalText(const QString &codeArticle, const QString &codeDepot);

private:
    TDataModule1 &module_;
};

} // namespace tdv::data
