#pragma once
// Stock moved from one warehouse to another: the article's total stock and
// its PAMP stay, each warehouse row moves, and the move is written as an
// entry movement at the destination and an exit movement at the source
// (StockPosting::WarehouseOnly legs through postStockGroup).
//
// Every move is one unit of work: the write locks of Article, Mvt_Stk, Depot
// and det_dep, then one transaction for both legs (and the source row
// emptied by the move). A warehouse without a row for the article gets one
// (stock 0, the article's limits) before its leg. A table held by another
// workstation: EngineError TableBusy with nothing written; any other engine
// error is rolled back, logged, shown, SilentAbort. Refusals the user can
// act on come back as a TransferRefusal, nothing written.
//
//   tdv::data::WarehouseTransfer transfer(*DataModule1);
//   transfer.restock("A1", "W2", 3);                 // 3 missing in A1's main warehouse, taken from W2
//   TransferRequest r{"A1", "W1", "W2", 5, "Transfert entre  dépôts"};
//   if (transfer.transfer(r) == TransferRefusal::NoDestinationRow) { ask; r.createDestination = true; … }

#include <QList>
#include <QString>

#include <optional>

class TDataModule1;

namespace tdv::data {

enum class TransferRefusal {
    None,
    NotAlone,         // another user is connected, or the users cannot be counted
    NoLabel,          // the transfer's label is empty
    NoSource,         // no source warehouse
    NoDestination,    // no destination warehouse
    SameWarehouse,    // source and destination are the same
    MainWarehouse,    // restock: the warehouse picked is the article's main one
    BadQuantity,      // not above 0
    SourceShort,      // more than the source warehouse holds
    NoSourceRow,      // the article has no row in the source warehouse
    NoDestinationRow, // no row in the destination: ask, then createDestination
    UnknownArticle,
    NegativeRows, // all-articles transfer: the source holds rows below 0
};

// The article's row in a warehouse, as the transfer dialogs show it.
struct WarehouseRow {
    double stock = 0;
    double minimum = 0;
    double maximum = 0;
};
// Nothing when the article has no row there.
std::optional<WarehouseRow> warehouseRow(TDataModule1 &module, const QString &codeArticle,
                                         const QString &codeDepot);

struct TransferRequest {
    QString codeArticle;
    QString source;
    QString destination;
    double quantity = 0;
    QString label;
    bool createDestination = false; // the user agreed to create the missing row
};

struct TransferAllResult {
    TransferRefusal refusal = TransferRefusal::None;
    int moved = 0;        // articles whose stock moved
    QStringList negative; // NegativeRows: the articles below 0 in the source
};

class WarehouseTransfer {
public:
    explicit WarehouseTransfer(TDataModule1 &module);

    // The quantity missing in the article's main warehouse, taken from
    // `source`: an entry ("A") at the main warehouse, then an exit ("M") at
    // the source, consecutive numbers, both labelled with the restock text.
    // Refused: the main warehouse itself, no warehouse, a quantity not
    // above 0 or above what the source holds now. Journalled once committed.
    TransferRefusal restock(const QString &codeArticle, const QString &source, double quantity);

    // The article card's transfer: level 4, alone, the checks of
    // TransferRefusal in the order they are listed. The source row emptied
    // by the move is deleted. Journalled with the label once committed.
    TransferRefusal transfer(const TransferRequest &request);

    // Every row of `source` into `destination` (level 4, alone): refused
    // with NegativeRows, nothing moved, while the source holds a row below
    // 0; rows above 0 move as movements; then every source row (all at 0)
    // is deleted, a destination row made for each article that had none.
    TransferAllResult transferAll(const QString &source, const QString &destination, const QString &label);

    // The label of a restock's movements (a numbered text of the string
    // library).
    static QString restockLabel();

private:
    TDataModule1 &module_;
};

} // namespace tdv::data
