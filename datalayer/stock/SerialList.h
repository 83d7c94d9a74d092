#pragma once
// The stock library's serial-number list (num_serie, company database): the
// rows for one article or for all, the filter panel's eight combinations,
// the sorts of its column titles, the text export, and the entry dialog's
// checks and writes. The document lines' own serial numbers use the same
// table (the columns read and written here: num_ligne, Num_Serie,
// Code_article, code_fab, empl_id, Date_Fab, Date_Exp, livrer, Num_Commande,
// Date_Piece, Reparation; Code_Depot is read by the filter only).
//
// Writes are units of work: the level first (3 to create or change, 4 to
// delete: box and SilentAbort), then the write lock of num_serie (held
// elsewhere: the refusal "strmsgTableBusy", nothing written), one
// transaction, a journal line.
//
//   tdv::data::SerialList serials(module);
//   auto all = serials.rows({});                        // every article
//   SerialEntry e{.number = "SN-1", .article = "A1", .manufacturer = "F1", .placeId = 3};
//   if (Refusal r = serials.checkEntry(e, SerialMode::Insert); !r.ok()) refuse(r.text());
//   if (serials.asksConfirmation(e, SerialMode::Insert) && !askYesNo(...)) return;
//   int id = 0;
//   serials.add(e, &id);
//   serials.exportText(path, title, all);              // five header lines, then the rows

#include "datalayer/routines/Refusal.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class TDataModule1;

namespace tdv::data {

struct SerialRow {
    int id = 0; // num_ligne
    QString number;
    QString article;
    QDate made;    // Date_Fab; null when none
    QDate expires; // Date_Exp
    QString manufacturer;
    QString manufacturerName;
    bool inStock = false; // livrer
    bool underRepair = false;
    QString piece; // Num_Commande
    QDate pieceDate;
    int placeId = 0;
    QString placeLabel;
};

enum class StockChoice { Both, InStock, Out };

// The filter panel's criteria, within the article shown (empty: all).
struct SerialFilter {
    QString article;
    bool byManufacturer = false;
    QString manufacturer;
    bool byPlace = false;
    int placeId = 0;
    StockChoice stock = StockChoice::Both;
};

// The column titles that sort.
enum class SerialSort { Number, Article, Manufacturer, InStock, Repair, Place, Made, Piece, PieceDate };

enum class SerialMode { Insert, Edit };

// What the entry dialog holds. A date left empty is nullopt; a date typed
// that is no date is an invalid QDate.
struct SerialEntry {
    int id = 0; // the row edited
    QString number;
    QString storedNumber; // the number as stored (edit)
    QString article;
    QString manufacturer;
    int placeId = 0;
    std::optional<QDate> made;
    std::optional<QDate> pieceDate;
    QString piece;
    bool inStock = true;
    bool underRepair = false;
};

class SerialList {
public:
    explicit SerialList(TDataModule1 &module);

    // The numbers of `article` by manufacturer, or of every article (empty)
    // by manufacturer then article.
    std::vector<SerialRow> rows(const QString &article) const;
    // The filter's checks: with both criteria the manufacturer must exist.
    Refusal checkFilter(const SerialFilter &filter) const;
    std::vector<SerialRow> filtered(const SerialFilter &filter) const;
    // The list of `article` (empty: all) ordered by a column title.
    std::vector<SerialRow> sorted(const QString &article, SerialSort by, bool descending) const;
    // The first row whose number is `number`, letter case aside; -1 none.
    static int find(const std::vector<SerialRow> &rows, const QString &number);
    // The row `id` as the dialog loads it for an edit.
    std::optional<SerialEntry> entry(int id) const;

    // The dialog's checks in their order: number, article, manufacturer,
    // storage place, the article exists, (insert) the article has a stock
    // row, the dates.
    Refusal checkEntry(const SerialEntry &e, SerialMode mode) const;
    // Whether saving asks "Confirmez le traitement ?": insert, the number
    // exists for the article (letter case aside); edit, the number typed
    // differs exactly from the stored one and exists for the article.
    bool asksConfirmation(const SerialEntry &e, SerialMode mode) const;

    Refusal add(const SerialEntry &e, int *id = nullptr); // level 3
    Refusal change(const SerialEntry &e);                 // level 3; the row e.id
    Refusal remove(int id);                               // level 4

    // Writes the list to `path` (rewritten): five header lines, then one line
    // per row. A file that cannot be created: the refusal
    // "strmsgFileCreation" with the file name and the system's message.
    static Refusal exportText(const QString &path, const QString &title, const std::vector<SerialRow> &rows,
                              const QDate &today = QDate::currentDate());

private:
    std::vector<SerialRow> query(const QString &where, const QVariantList &params,
                                 const QString &order) const;
    TDataModule1 &module_;
};

} // namespace tdv::data
