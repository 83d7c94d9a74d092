/*
 * Builds the in-memory data sets that the stock entry and exit voucher templates print, and
 * exports them as PDF. Each sources function reads the voucher's head row by identifier and
 * returns null when there is none. It then fills the lines set through addLines, whose summed
 * amounts become the last column of the header set. An entry also gets a supplier set, and both
 * get the company set and, when ConfigApp is active, the global parameters. The export functions
 * pass that bundle to exportPdf, which prepares the module's pages and writes the file.
 */
#include "datalayer/stock/StockVoucherPrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSheet.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/DataSetSource.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

namespace {

using tdv::db::Currency;
using tdv::report::MemoryDataSource;

// Turns the C-string field names into the QStringList a MemoryDataSource takes; their order must
// match the columns of the rows added to it.
QStringList fieldList(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromUtf8(n);
    return out;
}

// The lines of a voucher: each row as read, then the designation and the
// amount (quantity × PU) the template prints; the sum of the amounts.
Currency addLines(TDataModule1 &dm, MemoryDataSource &lines, const std::vector<QVariantList> &rows,
                  int codeColumn, int quantityColumn, int puColumn)
{
    Currency total;
    // Each row is taken by value, so the two appended columns change only this copy, never the
    // caller's rows.
    for (QVariantList r : rows) {
        const Currency pu = Currency::fromDouble(r.value(puColumn).toDouble());
        // Each amount is rounded by RoundToStep before it is summed, so the total is the sum of
        // the printed amounts: PU 2.5 × quantity 4 gives an amount of RoundToStep(10.0), added
        // once to the total.
        const Currency amount =
            Currency::fromDouble(RoundToStep(pu.toDouble() * r.value(quantityColumn).toDouble()));
        total = total + amount;
        // The PU column is replaced by its Currency value, so the template receives the same type
        // it gets for the amount.
        r[puColumn] = QVariant::fromValue(pu);
        // The two appended values fill the last two field names of the lines set,
        // VnomArticleReferencer and Vmontant. For an entry, 8 selected columns plus these 2 make
        // its 10 fields.
        r << dm.ArticleDesignation(r.value(codeColumn).toString()) << QVariant::fromValue(amount);
        lines.addRow(r);
    }
    return total;
}

void addCommonSources(TDataModule1 &dm, StockVoucherSources &s)
{
    s.company = companyReportSource(dm);
    // When ConfigApp is not active, globals stays null and list() leaves it out.
    if (dm.ConfigApp.isActive())
        s.globals = globalParametersSource(dm.ConfigApp);
}

int exportPdf(TDataModule1 &dm, const QString &module, const StockVoucherSources *sources, const QString &id,
              const QString &fileName)
{
    // A null bundle means the voucher's head row was not found.
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound, QStringLiteral("No voucher %1").arg(id));
    const tdv::report::PreparedReport pages = prepareDocumentPages(dm, module, sources->list());
    tdv::report::exportPdf(pages, fileName, {.title = pages.name()});
    return pages.pageCount();
}

} // namespace

std::unique_ptr<StockVoucherSources> stockEntryReportSources(TDataModule1 &dm, const QString &id)
{
    tdv::db::Database &db = dm.mydb;
    const auto head =
        db.rows(QStringLiteral(
                    "SELECT E.Id_EntreeStock, E.Num_requete, E.Date_Requete, E.Num_BE, E.Date_BE, "
                    "E.code_four, F.nom, E.note, E.valider, E.transferer, E.Num_commande FROM Entree_Stock "
                    "E LEFT JOIN Four F ON F.Code_four = E.code_four WHERE E.Id_EntreeStock = ?"),
                {id});
    if (head.empty())
        return nullptr;
    auto s = std::make_unique<StockVoucherSources>();
    s->lines = std::make_unique<MemoryDataSource>(
        QStringLiteral("EntreeStockLigne"),
        fieldList({"Num_Ligne", "Code_article", "Qte_entree", "Pu", "Code_depot", "num_mvt", "Pamp",
                   "valider", "VnomArticleReferencer", "Vmontant"}));
    // Columns 1, 2 and 3 are Code_article, Qte_entree and Pu in the SELECT below.
    const Currency total = addLines(
        dm, *s->lines,
        db.rows(QStringLiteral("SELECT num_ligne, Code_article, Qte_entree, Pu, Code_depot, num_mvt, "
                               "Pamp, valider FROM Detail_Entree_Stock WHERE Id_EntreeStock = ? "
                               "ORDER BY num_ligne"),
                {id}),
        1, 2, 3);
    s->header = std::make_unique<MemoryDataSource>(
        QStringLiteral("EntreeStock"),
        fieldList({"Id_EntreeStock", "Num_Requete", "Date_Requete", "Num_BE", "Date_BE", "Code_four",
                   "VnomFour", "Note", "Valider", "Transferer", "Num_Commande", "Total"}));
    // The 11 head columns plus the total fill the 12 header fields, in that order.
    s->header->addRow(head.front() + QVariantList{QVariant::fromValue(total)});
    const QStringList supplierFields =
        fieldList({"Code_four", "nom", "adresse", "ville", "tel", "fax", "E_MAIL"});
    s->party = std::make_unique<MemoryDataSource>(QStringLiteral("Fournisseur"), supplierFields);
    const auto supplier = db.rows(QStringLiteral("SELECT ") + supplierFields.join(QStringLiteral(", ")) +
                                      QStringLiteral(" FROM Four WHERE Code_four = ?"),
                                  {head.front().value(5)});
    if (!supplier.empty())
        s->party->addRow(supplier.front());
    addCommonSources(dm, *s);
    return s;
}

std::unique_ptr<StockVoucherSources> stockExitReportSources(TDataModule1 &dm, const QString &id)
{
    tdv::db::Database &db = dm.mydb;
    const auto head =
        db.rows(QStringLiteral(
                    "SELECT S.Id_SortieStock, S.Num_BS, S.Date_BS, S.Code_depot, S.note, S.Num_Requete, "
                    "S.Date_Requete, D.nom_depot, S.valider, D.responsable, D.tel FROM Sortie_Stock S LEFT "
                    "JOIN Depot D ON D.Code_depot = S.Code_depot WHERE S.Id_SortieStock = ?"),
                {id});
    if (head.empty())
        return nullptr;
    auto s = std::make_unique<StockVoucherSources>();
    s->lines = std::make_unique<MemoryDataSource>(
        QStringLiteral("sortieStockLigne"),
        fieldList({"Num_Ligne", "Code_article", "Qte_Sortie", "PU", "Id_SortieStock", "Num_BS", "Date_BS",
                   "Code_Depot", "Num_Mvt", "Valider", "Pamp", "Code_um", "VnomArticleReferencer",
                   "Vmontant"}));
    // Columns 1, 2 and 3 are Code_article, Qte_Sortie and Pu; the 12 selected columns plus the
    // designation and amount make the 14 line fields.
    const Currency total = addLines(
        dm, *s->lines,
        db.rows(
            QStringLiteral("SELECT num_ligne, Code_article, Qte_Sortie, Pu, Id_SortieStock, Num_BS, Date_BS, "
                           "Code_depot, num_mvt, valider, Pamp, Code_UM FROM Detail_Sortie_Stock WHERE "
                           "Id_SortieStock = ? ORDER BY num_ligne"),
            {id}),
        1, 2, 3);
    const QVariantList &h = head.front();
    s->header = std::make_unique<MemoryDataSource>(
        QStringLiteral("SortieStock"),
        fieldList({"Id_SortieStock", "Num_BS", "Date_BS", "Code_depot", "Note", "Num_Requete", "Date_requete",
                   "VnomDepot", "Valider", "Vresponsable", "VtelResponsablee", "TOTAL"}));
    // An exit has no party set; the depot's name, responsible person and telephone come from the
    // head's LEFT JOIN instead.
    s->header->addRow(h + QVariantList{QVariant::fromValue(total)});
    addCommonSources(dm, *s);
    return s;
}

int exportStockEntryPdf(TDataModule1 &dm, const QString &id, const QString &fileName)
{
    const auto sources = stockEntryReportSources(dm, id);
    return exportPdf(dm, StockEntryModule, sources.get(), id, fileName);
}

int exportStockExitPdf(TDataModule1 &dm, const QString &id, const QString &fileName)
{
    const auto sources = stockExitReportSources(dm, id);
    return exportPdf(dm, StockExitModule, sources.get(), id, fileName);
}

} // namespace tdv::data
