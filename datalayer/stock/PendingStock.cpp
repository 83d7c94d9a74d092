/*
 * Turns the document lines waiting in encours_stock into stock postings, and also moves, deletes
 * or reprices those lines. load first recomputes the theoretical stock, then reads every pending
 * row joined to its article. post builds one RunPosting per row and hands the whole list to
 * postStockRun, which stops at the first failure. moveRow, deleteRows and recomputePrices each run
 * their statements in one locked unit of work. The kKinds table maps each two-letter document code
 * to the translated names used by the list and by the movement label. post and recomputePrices go
 * through mayPost first, so the access level and the lone-user check come before any write.
 */
#include "datalayer/stock/PendingStock.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockPostings.h"
#include "datalayer/stock/StockWork_p.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"

#include <optional>

namespace tdv::data {

namespace {

using db::Database;
using dm::asDouble;

// Looks the key up under the screen's translation context TfrmEncoursStocks, passing the French
// text along with the key.
QString text(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfrmEncoursStocks"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// Each text comes as a translation key paired with its French default, and both are handed to
// text() together.
struct Kind {
    const char *code;
    const char *nameKey;
    const char *name;
    const char *labelKey;
    const char *label;
};
// The six kinds whose lines wait in the pending stock, with the list's name
// and the movement's label of each.
constexpr Kind kKinds[] = {
    {"CC", "strstrCustomerOrder", "Commande client", "strstrCustomerOrderNum", "Commande client n°"},
    {"CF", "strstrSupplierOrderName", "Commande fournisseur", "strstrSupplierOrder", "Commande fournisseur"},
    {"BL", "strstrCustomerDeliveries", "Livraison client", "strstrCustomerDeliveryNum",
     "Livraison client n°"},
    {"BR", "strstrSupplierDeliveries", "Livraison fournisseur", "strstrSupplierDelivery",
     "Livraison fournisseur n°"},
    {"FC", "strstrCustomerInvoice", "Facture client", "strstrCutomerInvoice", "Facture client n°"},
    {"FF", "strstrSupplierInvoiceName", "Facture fournisseur", "strstrSupplierInvoice",
     "Facture fournisseur"},
};

// Does a linear search of kKinds by exact code and returns null for any other code. load trims
// typePiece, so padded codes from storage still match.
const Kind *kindOf(const QString &code)
{
    for (const Kind &k : kKinds)
        if (code == QLatin1String(k.code))
            return &k;
    return nullptr;
}

// The inner join drops any pending row whose article no longer exists. The column order here is
// the index order that load reads, so adding a column means shifting every r.at() after it.
const QString kList = QStringLiteral(
    "SELECT e.encours_id, e.type_piece, e.type_mvt, e.num_piece, e.date_piece, e.ligne_id, e.article_id, "
    "a.Code_article, a.Nom_article, e.quantite, e.pu, e.code_depot, e.nom_depot, e.code_tiers, e.nom_tiers, "
    "e.nomenclature, e.utilisateur, e.modified, a.Stock_actuel, a.THEORIQUE, a.Stock_Min, a.Stock_Max, "
    "a.EN_CDE_CLIENT, a.EN_CDE_FOUR FROM encours_stock e INNER JOIN Article a ON e.article_id = a.Num_Ligne "
    "ORDER BY e.encours_id");

// Kept whatever it gives: the refusals are found before anything is written.
template <class Work>
auto unitOfWork(TDataModule1 &module, const QString &label, const QStringList &tables, Work &&work)
{
    // The return type is whatever the work returns: int for deleteRows, PendingRefusal for moveRow
    // and recomputePrices.
    return dm::lockedUnitOfWork(module, label, tables, std::forward<Work>(work),
                                [](const auto &) { return true; });
}

} // namespace

// Gives an empty string for a code outside kKinds.
QString pendingKindName(const QString &typePiece)
{
    const Kind *k = kindOf(typePiece);
    return k ? text(k->nameKey, k->name) : QString();
}

// Example: ("BL", "42") gives the translated "Livraison client n°", two blanks, then 42. An
// unknown code such as "XX" with "42" gives "XX  42".
QString pendingMovementLabel(const QString &typePiece, const QString &numPiece)
{
    const Kind *k = kindOf(typePiece);
    return (k ? text(k->labelKey, k->label) : typePiece) + QStringLiteral("  ") + numPiece;
}

// The english flag only changes the column aliases the picker shows. Both variants select the same
// columns in the same order.
QString pendingFilterSql(bool byArticle, bool english)
{
    if (byArticle)
        return english
                   ? QStringLiteral("SELECT DISTINCT a.Code_article AS ID, a.Nom_article AS Product FROM "
                                    "encours_stock e INNER JOIN Article a ON e.article_id = a.Num_Ligne "
                                    "ORDER BY a.Code_article")
                   : QStringLiteral("SELECT DISTINCT a.Code_article AS Code, a.Nom_article AS Designation "
                                    "FROM encours_stock e INNER JOIN Article a ON e.article_id = "
                                    "a.Num_Ligne ORDER BY a.Code_article");
    return english
               ? QStringLiteral("SELECT DISTINCT num_piece AS Part, date_piece AS Part_date, code_tiers AS "
                                "Third_ID FROM encours_stock ORDER BY num_piece")
               : QStringLiteral("SELECT DISTINCT num_piece, date_piece, code_tiers FROM encours_stock ORDER "
                                "BY num_piece");
}

PendingStock::PendingStock(TDataModule1 &module) : module_(module) {}

// UpdateStockTheorique runs before the read so that the THEORIQUE figure returned by the join is
// current; `step` is passed straight through to it. The wait cursor covers only the read that
// follows.
QList<PendingStockRow> PendingStock::load(const std::function<void()> &step)
{
    module_.UpdateStockTheorique(step);
    tdv::ui::WaitCursor wait;
    QList<PendingStockRow> rows;
    for (const QVariantList &r : dm::companyDb(module_.Session1).rows(kList)) {
        PendingStockRow p;
        p.encoursId = r.at(0).toInt();
        // Trimmed so that kindOf matches exactly and the posting receives a bare movement type.
        p.typePiece = r.at(1).toString().trimmed();
        p.typeMvt = r.at(2).toString().trimmed();
        p.numPiece = r.at(3).toString();
        p.datePiece = db::dateFromStorage(r.at(4));
        p.ligneId = r.at(5).toInt();
        p.articleId = r.at(6).toInt();
        p.codeArticle = r.at(7).toString();
        p.nomArticle = r.at(8).toString();
        p.quantite = asDouble(r.at(9));
        p.pu = asDouble(r.at(10));
        p.codeDepot = r.at(11).toString();
        p.nomDepot = r.at(12).toString();
        p.codeTiers = r.at(13).toString();
        p.nomTiers = r.at(14).toString();
        p.nomenclature = r.at(15).toString();
        p.utilisateur = r.at(16).toString();
        p.modified = db::timestampFromStorage(r.at(17));
        p.stockActuel = asDouble(r.at(18));
        p.theorique = asDouble(r.at(19));
        p.stockMin = asDouble(r.at(20));
        p.stockMax = asDouble(r.at(21));
        p.enCdeClient = asDouble(r.at(22));
        p.enCdeFour = asDouble(r.at(23));
        rows.append(p);
    }
    return rows;
}

PendingRefusal PendingStock::mayPost()
{
    // The access level is checked before the user count, so a level that is too low never reaches
    // the count.
    CheckAccessLevel(4);
    return dm::userAlone(module_, QStringLiteral("uRoutine.HowManyUsersConnected : "))
               ? PendingRefusal::None
               : PendingRefusal::NotAlone;
}

PendingPostResult PendingStock::post(const QList<PendingStockRow> &rows,
                                     const std::function<void(int)> &progress)
{
    PendingPostResult result;
    // post reports this as a message rather than throwing, and leaves processed and skipped at 0.
    if (mayPost() == PendingRefusal::NotAlone) {
        result.error =
            text("strmsgOnlyUser", "Pour pourvoir effectuer cette opération,\rtous les utilisateurs "
                                   "doivent-être déconnectés de la base de données.");
        return result;
    }
    // Outside "commercial" a row without a warehouse stops the run there.
    qsizetype count = rows.size();
    // count becomes the index of the first row without a warehouse, so only the rows before it are
    // built. For example, with five rows where row 2 is blank, only rows 0 and 1 are posted. In
    // the "commercial" edition the loop never breaks and count stays at rows.size().
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (Edition != QLatin1String("commercial") && rows.at(i).codeDepot.trimmed().isEmpty()) {
            count = i;
            break;
        }
    std::vector<RunPosting> lines;
    // Reserves count entries, not rows.size(), because only the rows before the stop are built.
    lines.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const PendingStockRow &r = rows.at(i);
        RunPosting line;
        TDataModule1::StockPosting &p = line.posting;
        p.CodeArticle = r.codeArticle;
        p.CodeDepot = r.codeDepot;
        p.TypeMvt = r.typeMvt;
        p.Quantite = r.quantite;
        p.Pu = r.pu;
        p.Libelle = pendingMovementLabel(r.typePiece, r.numPiece);
        p.Operation = QStringLiteral("A");
        p.Valider = true;
        p.LigneId = r.ligneId;
        p.NumPiece = r.numPiece;
        p.DatePiece = r.datePiece;
        p.EncoursId = r.encoursId;
        // writeBackKind is set only for the six codes in kKinds. Any other code leaves it at its
        // default.
        if (kindOf(r.typePiece))
            line.writeBackKind = r.typePiece;
        // Every pending row asks the run to refuse a shortage. This is what stops the run at an
        // exit the warehouse cannot cover.
        line.refuseShortage = true;
        lines.push_back(line);
    }
    // The progress callback receives the index of each row as the run reaches it. An empty
    // std::function is skipped.
    const std::vector<RunOutcome> outcomes = postStockRun(
        module_, lines,
        [&](size_t i) {
            if (progress)
                progress(int(i));
        },
        RunStop::AtFirstFailure);
    // Each outcome is counted once. Posted rows add to processed, rows whose pending line had gone
    // add to skipped, and only the first real error is kept. Rows after the stop come back as
    // notRun and are neither counted nor reported.
    for (const RunOutcome &o : outcomes) {
        if (o.posted())
            ++result.processed;
        else if (o.gone)
            ++result.skipped;
        else if (!o.notRun && result.error.isEmpty())
            result.error = o.error;
    }
    // The missing-warehouse message is given only when no posting error came first and the
    // warehouse check cut the list short. Example: rows 0 and 1 posted and row 2 blank give
    // processed 2 and this message.
    if (result.error.isEmpty() && count < rows.size())
        result.error = text("strmsgMustEnterStoreId",
                            "Echec de l'opération, vous devez renseigner les codes dépôts/magasin.");
    return result;
}

int PendingStock::deleteRows(const QList<int> &encoursIds)
{
    // Level 5 is checked before any lock is taken.
    CheckAccessLevel(5);
    static const QString sql = QStringLiteral("DELETE FROM encours_stock WHERE encours_id = ?");
    return unitOfWork(module_, QStringLiteral("TfrmEncoursStocks.cmnDeleteClick : ") + sql,
                      {QStringLiteral("encours_stock")}, [&](Database &db) {
                          int deleted = 0;
                          for (const int id : encoursIds)
                              deleted += db.exec(sql, {id});
                          return deleted;
                      });
}

bool PendingStock::articleInWarehouse(const QString &codeArticle, const QString &codeDepot)
{
    // No lock is taken here, so the answer may change before a later moveRow. moveRow checks again
    // under its locks.
    return module_.ArticleExistsInDepot(codeArticle, codeDepot);
}

PendingRefusal PendingStock::moveRow(const PendingStockRow &row, const QString &codeDepot, bool createRow)
{
    CheckAccessLevel(4);
    // Moving a row to its own warehouse is refused before any lock is taken.
    if (codeDepot == row.codeDepot)
        return PendingRefusal::AlreadyThere;
    return unitOfWork(
        module_, QStringLiteral("TfrmEncoursStocks.cmnChangeLocationClick"),
        {QStringLiteral("encours_stock"), QStringLiteral("det_dep")}, [&](Database &db) {
            // The movement type is read again from storage rather than taken from `row`. A row
            // posted or deleted elsewhere has no value here and gives RowGone.
            const QVariant typeMvt = db.scalar(
                QStringLiteral("SELECT type_mvt FROM encours_stock WHERE encours_id = ?"), {row.encoursId});
            if (!typeMvt.isValid())
                return PendingRefusal::RowGone;
            const bool placed = module_.ArticleExistsInDepot(row.codeArticle, codeDepot);
            const bool exit = typeMvt.toString().trimmed() == QLatin1String("S");
            // Only an exit ("S") is refused outright when the article has no row in the target
            // warehouse. An entry may create that row if the caller confirmed with createRow.
            if (!placed && exit)
                return PendingRefusal::MustCreateRow;
            if (!placed && !createRow)
                return PendingRefusal::NoRowThere;
            // The warehouse name is copied into the pending row alongside the code. An unknown
            // code stores an empty name.
            const QString name =
                db.scalar(QStringLiteral("SELECT nom_depot FROM Depot WHERE Code_depot = ?"), {codeDepot})
                    .toString();
            db.exec(
                QStringLiteral("UPDATE encours_stock SET code_depot = ?, nom_depot = ? WHERE encours_id = ?"),
                {codeDepot, name, row.encoursId});
            if (!placed) // nests in this transaction
                module_.InsertIntoDetailDepot(codeDepot, row.codeArticle, 0);
            return PendingRefusal::None;
        });
}

PendingRefusal PendingStock::recomputePrices(const QList<PendingStockRow> &rows)
{
    // NotAlone is returned before any lock is taken. A level that is too low stops inside mayPost
    // instead.
    if (mayPost() == PendingRefusal::NotAlone)
        return PendingRefusal::NotAlone;
    static const QString sql = QStringLiteral("UPDATE encours_stock SET pu = ? WHERE encours_id = ?");
    return unitOfWork(module_, QStringLiteral("TfrmEncoursStocks.cmnMajPuClick : ") + sql,
                      {QStringLiteral("encours_stock")}, [&](Database &db) {
                          // Each row's price comes from GetPuEncoursStock using the row's document
                          // and line, and is written by encours_id. A row deleted meanwhile
                          // updates nothing.
                          for (const PendingStockRow &r : rows)
                              db.exec(sql, {module_.GetPuEncoursStock(r.typePiece, r.numPiece, r.datePiece,
                                                                      r.articleId, r.ligneId),
                                            r.encoursId});
                          return PendingRefusal::None;
                      });
}

} // namespace tdv::data
