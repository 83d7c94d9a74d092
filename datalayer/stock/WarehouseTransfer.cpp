/*
 * Moves an article's stock between warehouses in three ways: a restock into the article's main
 * warehouse, a single-article transfer, and a whole-warehouse transfer. Each command runs its
 * plain argument checks first. It then works inside unitOfWork, which keeps the work only when the
 * lambda returns None. There it reads det_dep rows through rowIn, builds pairs of WarehouseOnly
 * legs with leg, and posts them together with postStockGroup. A committed move is journalled
 * through LogTransaction only after the unit of work has returned None.
 */
#include "datalayer/stock/WarehouseTransfer.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockPostings.h"
#include "datalayer/stock/StockWork_p.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"

#include <QDate>

#include <vector>

namespace tdv::data {

namespace {

using db::Database;
using dm::asDouble;
using dm::sameCode;

// The movement label of a restock (numbered text of the string library).
constexpr int kTextRestockLabel = 2648;

// sameCode("Code_article") is appended as a fragment that callers fill with the article code
// twice, so the bind order is warehouse, article, article.
const QString kRow =
    QStringLiteral("SELECT Stock_actuel, Stock_Min, Stock_Max FROM det_dep WHERE Code_depot = ? "
                   "AND ") +
    sameCode("Code_article");
// Deletes the row only when its stock is exactly 0, with the same bind order as kRow.
const QString kDeleteEmptied =
    QStringLiteral("DELETE FROM det_dep WHERE Code_depot = ? AND Stock_actuel = 0 AND ") +
    sameCode("Code_article");

// Looks up the message under the WarehouseTransfer context by key, passing the French text along
// with it.
QString text(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("WarehouseTransfer"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// Takes only the first matching row and converts its three columns with asDouble, in the order
// stock, minimum, maximum.
std::optional<WarehouseRow> rowIn(Database &db, const QString &codeArticle, const QString &codeDepot)
{
    const auto rows = db.rows(kRow, {codeDepot, codeArticle, codeArticle});
    if (rows.empty())
        return std::nullopt;
    return WarehouseRow{asDouble(rows.front().value(0)), asDouble(rows.front().value(1)),
                        asDouble(rows.front().value(2))};
}

// One leg of a transfer: only the warehouse row moves.
RunPosting leg(const QString &codeArticle, const QString &codeDepot, const char *typeMvt,
               const char *operation, double quantity, const QString &label)
{
    // DatePiece is copied from DateMvt rather than read from the clock again, so both dates stay
    // equal even at midnight.
    RunPosting line;
    TDataModule1::StockPosting &p = line.posting;
    p.CodeArticle = codeArticle;
    p.CodeDepot = codeDepot;
    p.TypeMvt = QString::fromLatin1(typeMvt);
    p.Operation = QString::fromLatin1(operation);
    p.Quantite = quantity;
    p.Libelle = label;
    p.Valider = true;
    p.DateMvt = QDate::currentDate();
    p.DatePiece = p.DateMvt;
    p.WarehouseOnly = true;
    return line;
}

// Under the locks of the stock tables, kept when it refuses nothing.
template <class Work> TransferRefusal unitOfWork(TDataModule1 &module, const QString &label, Work &&work)
{
    // Any result other than None tells lockedUnitOfWork not to keep the work, so a refusal found
    // under the locks writes nothing.
    return dm::lockedUnitOfWork(module, label,
                                {QStringLiteral("Article"), QStringLiteral("Mvt_Stk"),
                                 QStringLiteral("Depot"), QStringLiteral("det_dep")},
                                std::forward<Work>(work),
                                [](TransferRefusal out) { return out == TransferRefusal::None; });
}

} // namespace

std::optional<WarehouseRow> warehouseRow(TDataModule1 &module, const QString &codeArticle,
                                         const QString &codeDepot)
{
    // Reads through the session's company database directly, without taking the stock-table locks.
    return rowIn(dm::companyDb(module.Session1), codeArticle, codeDepot);
}

WarehouseTransfer::WarehouseTransfer(TDataModule1 &module) : module_(module) {}

QString WarehouseTransfer::restockLabel()
{
    // An empty numbered text falls back to the translated message.
    const QString label = LoadLangString(kTextRestockLabel);
    return label.isEmpty() ? text("strstrRestockLabel", "Réapprovisionnement du dépôt principal") : label;
}

TransferRefusal WarehouseTransfer::restock(const QString &codeArticle, const QString &source, double quantity)
{
    // Written as !(quantity > 0) so that NaN is refused along with 0 and negative quantities.
    if (source.trimmed().isEmpty())
        return TransferRefusal::NoSource;
    if (!(quantity > 0))
        return TransferRefusal::BadQuantity;
    const TransferRefusal out =
        unitOfWork(module_, QStringLiteral("TfmReappro.cmdOkClick"), [&](Database &db) {
            // The main warehouse is the Code_depot of the article's first Article row by
            // Num_Ligne.
            const auto article = db.rows(QStringLiteral("SELECT Code_depot FROM Article WHERE ") +
                                             sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne"),
                                         {codeArticle, codeArticle});
            if (article.empty())
                return TransferRefusal::UnknownArticle;
            const QString main = article.front().value(0).toString();
            if (main.trimmed().isEmpty())
                return TransferRefusal::NoDestination;
            // The comparison is exact and case-sensitive.
            if (main == source)
                return TransferRefusal::MainWarehouse;
            const std::optional<WarehouseRow> from = rowIn(db, codeArticle, source);
            // A missing source row counts as short. For example, a source holding 2 with quantity
            // 3 gives SourceShort.
            if (!from || quantity > from->stock)
                return TransferRefusal::SourceShort;
            // The main warehouse's row is made by its leg when missing.
            const QString label = restockLabel();
            // The entry ("E", "A") at the main warehouse is listed before the exit ("S", "M") at
            // the source, and both carry the same label.
            postStockGroup(module_, {leg(codeArticle, main, "E", "A", quantity, label),
                                     leg(codeArticle, source, "S", "M", quantity, label)});
            return TransferRefusal::None;
        });
    // The journal line names the source warehouse after two spaces, and is written only once the
    // work was kept.
    if (out == TransferRefusal::None)
        module_.LogTransaction(text("strstrReapro", "Réappro. dépôt sur quantité manquante") +
                               QStringLiteral("  ") + source);
    return out;
}

TransferRefusal WarehouseTransfer::transfer(const TransferRequest &r)
{
    CheckAccessLevel(4);
    // The single-user check runs before the field checks, so NotAlone wins over any empty field.
    if (!dm::userAlone(module_, QStringLiteral("TfmTransfertDepot.cmdOkClick")))
        return TransferRefusal::NotAlone;
    if (r.label.trimmed().isEmpty())
        return TransferRefusal::NoLabel;
    if (r.source.trimmed().isEmpty())
        return TransferRefusal::NoSource;
    if (r.destination.trimmed().isEmpty())
        return TransferRefusal::NoDestination;
    // The comparison is exact, so "W1" and "w1" count as different warehouses here.
    if (r.source == r.destination)
        return TransferRefusal::SameWarehouse;
    if (!(r.quantity > 0))
        return TransferRefusal::BadQuantity;
    const TransferRefusal out =
        unitOfWork(module_, QStringLiteral("TfmTransfertDepot.cmdOkClick"), [&](Database &db) {
            if (module_.GetArticleId(r.codeArticle) == 0)
                return TransferRefusal::UnknownArticle;
            const std::optional<WarehouseRow> from = rowIn(db, r.codeArticle, r.source);
            // A missing source row is read as stock 0. For example, with no row and quantity 5
            // this gives SourceShort.
            if (r.quantity > (from ? from->stock : 0.0))
                return TransferRefusal::SourceShort;
            if (!from)
                return TransferRefusal::NoSourceRow;
            // With createDestination set, a missing destination row is left for the entry leg to
            // create.
            if (!r.createDestination && !rowIn(db, r.codeArticle, r.destination))
                return TransferRefusal::NoDestinationRow;
            postStockGroup(module_, {leg(r.codeArticle, r.destination, "E", "M", r.quantity, r.label),
                                     leg(r.codeArticle, r.source, "S", "M", r.quantity, r.label)});
            // Emptied, the source row goes; a row still holding stock stays.
            db.exec(kDeleteEmptied, {r.source, r.codeArticle, r.codeArticle});
            return TransferRefusal::None;
        });
    if (out == TransferRefusal::None)
        module_.LogTransaction(r.label);
    return out;
}

TransferAllResult WarehouseTransfer::transferAll(const QString &source, const QString &destination,
                                                 const QString &label)
{
    CheckAccessLevel(4);
    TransferAllResult result;
    // Returns a copy of result with the refusal set, so each early exit reports moved = 0 and an
    // empty negative list.
    const auto refused = [&](TransferRefusal refusal) {
        result.refusal = refusal;
        return result;
    };
    if (!dm::userAlone(module_, QStringLiteral("TfmTransfertAllDepot.cmdOkClick")))
        return refused(TransferRefusal::NotAlone);
    if (label.trimmed().isEmpty())
        return refused(TransferRefusal::NoLabel);
    if (source.trimmed().isEmpty())
        return refused(TransferRefusal::NoSource);
    if (destination.trimmed().isEmpty())
        return refused(TransferRefusal::NoDestination);
    if (source == destination)
        return refused(TransferRefusal::SameWarehouse);
    result.refusal =
        unitOfWork(module_, QStringLiteral("TfmTransfertAllDepot.TransferAllArticles"), [&](Database &db) {
            // Rows are read in num_ligne order, which is also the order in which their legs are
            // posted.
            const auto rows = db.rows(
                QStringLiteral(
                    "SELECT Code_article, Stock_actuel FROM det_dep WHERE Code_depot = ? ORDER BY num_ligne"),
                {source});
            // Stock below 0 is owed to the warehouse: it is settled there, never
            // carried off or dropped with the row.
            for (const QVariantList &row : rows)
                if (asDouble(row.value(1)) < 0)
                    result.negative << row.value(0).toString();
            if (!result.negative.isEmpty())
                return TransferRefusal::NegativeRows;
            std::vector<RunPosting> legs;
            // A row above 0 moves all of its stock as an entry and exit pair. For example, stock 4
            // gives an entry of 4 at the destination and an exit of 4 at the source, and moved
            // rises by 1.
            for (const QVariantList &row : rows) {
                const QString code = row.value(0).toString();
                const double stock = asDouble(row.value(1));
                if (stock > 0) {
                    legs.push_back(leg(code, destination, "E", "M", stock, label));
                    legs.push_back(leg(code, source, "S", "M", stock, label));
                    ++result.moved;
                } else if (!rowIn(db, code, destination)) {
                    // An empty row still says the article belongs there.
                    module_.InsertIntoDetailDepot(destination, code, 0);
                }
            }
            // All pairs go into one postStockGroup call, inside the same transaction.
            if (!legs.empty())
                postStockGroup(module_, legs);
            // With no negative rows, the exits bring each moved row to 0, so this delete clears
            // the source's rows.
            db.exec(QStringLiteral("DELETE FROM det_dep WHERE Code_depot = ? AND Stock_actuel = 0"),
                    {source});
            return TransferRefusal::None;
        });
    // A refused or discarded unit of work reports no articles moved, even if the loop had counted
    // some.
    if (result.refusal == TransferRefusal::None)
        module_.LogTransaction(label);
    else
        result.moved = 0;
    return result;
}

} // namespace tdv::data
