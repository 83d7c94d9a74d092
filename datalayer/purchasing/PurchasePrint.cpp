/*
 * Builds in-memory report data sources for a supplier order, a goods reception and a supplier
 * invoice, and exports any of them as a PDF. Each builder reads the header row by id and returns
 * null when it is absent. It takes header totals from the shared totals functions or sums them
 * from the lines, works out line amounts per row, then fills four sources: header, lines, supplier
 * and company. The export functions pass those sources to the document page preparation and write
 * the pages, turning a missing document into a NotFound engine error.
 */
#include "datalayer/purchasing/PurchasePrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/purchasing/SupplierInvoices.h"
#include "datalayer/purchasing/SupplierOrders.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::report::MemoryDataSource;

namespace {

// Wraps a Currency in a QVariant, so the report fields carry the Currency type itself rather than
// a double.
QVariant amount(Currency c)
{
    return QVariant::fromValue(c);
}

// Money read from the database as a double and converted; a null column reads as 0.0, so it gives
// a zero amount.
Currency money(const QVariant &v)
{
    return Currency::fromDouble(v.toDouble());
}

// The "Fournisseur" source. One field list serves both as the source's column names and as the
// SELECT list, so the two stay in the same order. An unknown supplier code leaves the source with
// its columns and no row.
std::unique_ptr<MemoryDataSource> supplierSource(TDataModule1 &dm, const QString &code)
{
    const QStringList fields{QStringLiteral("Code_four"), QStringLiteral("nom"),
                             QStringLiteral("adresse"),   QStringLiteral("ville"),
                             QStringLiteral("code_post"), QStringLiteral("tel"),
                             QStringLiteral("fax"),       QStringLiteral("E_MAIL")};
    auto s = std::make_unique<MemoryDataSource>(QStringLiteral("Fournisseur"), fields);
    const auto rows = dm.mydb.rows(QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) +
                                       QStringLiteral(" FROM Four WHERE Code_four = ?"),
                                   {code});
    // Only the first matching row is added, so the source holds at most one supplier.
    if (!rows.empty())
        s->addRow(rows.front());
    return s;
}

// The shared tail of the three exports. `what` only feeds the error message. Throwing before
// prepareDocumentPages means nothing is prepared or written when the document is missing.
int exportPdf(TDataModule1 &dm, const QString &module, const PurchaseReportSources *sources,
              const QString &what, const QString &fileName)
{
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound, QStringLiteral("No document %1").arg(what));
    // list() hands out raw pointers into `sources`, which the calling export keeps alive until
    // this function returns.
    const tdv::report::PreparedReport pages = prepareDocumentPages(dm, module, sources->list());
    tdv::report::exportPdf(pages, fileName, {.title = pages.name()});
    // The count comes from the prepared pages, so it matches what was exported.
    return pages.pageCount();
}

} // namespace

// Header totals come from supplierOrderTotals. Line amounts are worked out here for each line from
// the ordered quantity, price, discount rate and VAT rate.
std::unique_ptr<PurchaseReportSources> supplierOrderReportSources(TDataModule1 &dm, const QString &orderId)
{
    tdv::db::Database &db = dm.mydb;
    const auto head = db.rows(QStringLiteral("SELECT Num_Commande, Date_Commande, Code_Four, Num_Fact, "
                                             "Date_Reception, note FROM Commande_Four WHERE Id_Commande = ?"),
                              {orderId});
    // Unknown order id: null, which exportPdf turns into NotFound.
    if (head.empty())
        return nullptr;
    const QVariantList &h = head.front();
    const SupplierOrderTotals t = supplierOrderTotals(db, orderId);
    auto s = std::make_unique<PurchaseReportSources>();
    s->header = std::make_unique<MemoryDataSource>(
        QStringLiteral("CommandeFournisseur"),
        QStringList{QStringLiteral("Num_Commande"), QStringLiteral("Date_Commande"),
                    QStringLiteral("Code_Four"), QStringLiteral("Num_Fact"), QStringLiteral("Date_Reception"),
                    QStringLiteral("note"), QStringLiteral("Total_ht"), QStringLiteral("Montant_Remise"),
                    QStringLiteral("Net_ht"), QStringLiteral("Total_tva"), QStringLiteral("Total_ttc"),
                    QStringLiteral("Acompte"), QStringLiteral("Net_a_payer")});
    // Values must follow the QStringList above: six stored header columns, then the seven computed
    // totals.
    s->header->addRow({h.value(0), h.value(1), h.value(2), h.value(3), h.value(4), h.value(5),
                       amount(t.totalHt), amount(t.remise), amount(t.netHt), amount(t.totalTva),
                       amount(t.totalTtc), amount(t.acompte), amount(t.totalNet)});
    s->lines = std::make_unique<MemoryDataSource>(
        QStringLiteral("CommandeLigneFournisseur"),
        QStringList{QStringLiteral("Code_article"), QStringLiteral("Nom_Article"),
                    QStringLiteral("Qte_commande"), QStringLiteral("Qte_recu"), QStringLiteral("Pu"),
                    QStringLiteral("Taux_remise"), QStringLiteral("taux_tva"), QStringLiteral("MontantHT"),
                    QStringLiteral("MontantTVA"), QStringLiteral("MontantTTC")});
    // ORDER BY num_ligne keeps the lines in entry order. The LEFT JOIN keeps a line whose article
    // no longer exists, with a null name.
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT L.Code_article, A.Nom_Article, L.Qte_commande, L.Qte_recu, L.Pu, "
                            "L.Taux_remise, L.taux_tva FROM Detail_Cde_Four L LEFT JOIN Article A ON "
                            "A.Code_article = L.Code_article WHERE L.Id_Commande = ? ORDER BY L.num_ligne"),
             {orderId})) {
        // Amounts follow the ordered quantity (column 2), not the received one (column 3).
        const TDataModule1::LineAmounts a = TDataModule1::SupplierOrderLineAmounts(
            r.value(2).toDouble(), money(r.value(4)), r.value(5).toDouble(), r.value(6).toDouble());
        s->lines->addRow({r.value(0), r.value(1), r.value(2).toDouble(), r.value(3).toDouble(),
                          amount(money(r.value(4))), r.value(5).toDouble(), r.value(6).toDouble(),
                          amount(a.net), amount(a.tax), amount(a.total)});
    }
    // The supplier is looked up by the header's Code_Four, which is column 2 of the SELECT above.
    s->supplier = supplierSource(dm, h.value(2).toString());
    s->company = companyReportSource(dm);
    return s;
}

// A reception prints with no discount or VAT. Each line amount is the gross figure of
// SupplierOrderLineAmounts, called with zero discount and zero VAT on the received quantity, and
// the header's Total is the sum of those figures.
std::unique_ptr<PurchaseReportSources> receptionReportSources(TDataModule1 &dm, const QString &receptionId)
{
    tdv::db::Database &db = dm.mydb;
    const auto head =
        db.rows(QStringLiteral("SELECT Code_Reception, Num_Reception, Date_Reception, Num_commande, "
                               "Code_Four, Num_Fact, Note FROM Reception WHERE Id_Reception = ?"),
                {receptionId});
    if (head.empty())
        return nullptr;
    const QVariantList &h = head.front();
    auto s = std::make_unique<PurchaseReportSources>();
    // Lines are built before the header because the header's Total needs their running sum.
    s->lines = std::make_unique<MemoryDataSource>(
        QStringLiteral("ReceptionLigne"),
        QStringList{QStringLiteral("Code_article"), QStringLiteral("Nom_Article"), QStringLiteral("Qte_recu"),
                    QStringLiteral("Qte_commande"), QStringLiteral("Pu"), QStringLiteral("Montant"),
                    QStringLiteral("CODE_DEPOT")});
    // The sum starts from a default-constructed Currency; a reception with no lines prints that
    // value as its Total.
    Currency total;
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT L.Code_article, A.Nom_Article, L.Qte_recu, L.Qte_commande, L.Pu, "
                            "L.CODE_DEPOT FROM Detail_Reception L LEFT JOIN Article A ON A.Code_article = "
                            "L.Code_article WHERE L.Id_Reception = ? ORDER BY L.num_ligne"),
             {receptionId})) {
        const TDataModule1::LineAmounts a =
            TDataModule1::SupplierOrderLineAmounts(r.value(2).toDouble(), money(r.value(4)), 0, 0);
        total += a.gross;
        s->lines->addRow({r.value(0), r.value(1), r.value(2).toDouble(), r.value(3).toDouble(),
                          amount(money(r.value(4))), amount(a.gross), r.value(5)});
    }
    s->header = std::make_unique<MemoryDataSource>(
        QStringLiteral("Reception"),
        QStringList{QStringLiteral("Code_Reception"), QStringLiteral("Num_Reception"),
                    QStringLiteral("Date_Reception"), QStringLiteral("Num_commande"),
                    QStringLiteral("Code_Four"), QStringLiteral("Num_Fact"), QStringLiteral("Note"),
                    QStringLiteral("Total")});
    // The seven stored header values, followed by the accumulated total as the eighth column.
    s->header->addRow(
        {h.value(0), h.value(1), h.value(2), h.value(3), h.value(4), h.value(5), h.value(6), amount(total)});
    s->supplier = supplierSource(dm, h.value(4).toString());
    s->company = companyReportSource(dm);
    return s;
}

// Header figures come from supplierInvoiceTotals. Lines are priced with SalesLineAmounts and its
// last flag set to false, not with the supplier order formula.
std::unique_ptr<PurchaseReportSources> supplierInvoiceReportSources(TDataModule1 &dm,
                                                                    const QString &invoiceId)
{
    tdv::db::Database &db = dm.mydb;
    const auto head = db.rows(QStringLiteral("SELECT Num_Fact, Date_fact, Code_four, Num_commande, Note FROM "
                                             "Facture_Achat WHERE Id_Facture = ?"),
                              {invoiceId});
    if (head.empty())
        return nullptr;
    const QVariantList &h = head.front();
    const SupplierInvoiceTotals t = supplierInvoiceTotals(db, invoiceId);
    auto s = std::make_unique<PurchaseReportSources>();
    s->header = std::make_unique<MemoryDataSource>(
        QStringLiteral("FactureFournisseur"),
        QStringList{QStringLiteral("Num_Fact"), QStringLiteral("Date_fact"), QStringLiteral("Code_four"),
                    QStringLiteral("Num_commande"), QStringLiteral("Note"), QStringLiteral("Total_ht"),
                    QStringLiteral("Montant_Remise"), QStringLiteral("Net_ht"), QStringLiteral("Total_tva"),
                    QStringLiteral("Autres_taxes"), QStringLiteral("Autre_frais"),
                    QStringLiteral("Total_ttc"), QStringLiteral("Timbre"), QStringLiteral("Acompte"),
                    QStringLiteral("Net_a_payer")});
    // Autre_frais is printed as the extra charges plus their VAT, so the printed column already
    // includes that tax.
    s->header->addRow({h.value(0), h.value(1), h.value(2), h.value(3), h.value(4), amount(t.totalHt),
                       amount(t.remise), amount(t.netHt), amount(t.totalTva), amount(t.autreTaxe),
                       amount(t.autreFrais + t.tvaAutreFrais), amount(t.totalTtc), amount(t.timbre),
                       amount(t.acompte), amount(t.netAPayer)});
    s->lines = std::make_unique<MemoryDataSource>(
        QStringLiteral("FactureLigneFournisseur"),
        QStringList{QStringLiteral("Code_article"), QStringLiteral("Nom_Article"),
                    QStringLiteral("Qte_commande"), QStringLiteral("Pu"), QStringLiteral("Taux_remise"),
                    QStringLiteral("taux_tva"), QStringLiteral("MontantHT"), QStringLiteral("MontantTVA"),
                    QStringLiteral("MontantTTC")});
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT L.Code_article, A.Nom_Article, L.Qte_commande, L.Pu, L.Taux_remise, "
                            "L.taux_tva FROM facture_ligne_achat L LEFT JOIN Article A ON A.Code_article = "
                            "L.Code_article WHERE L.Id_Facture = ? ORDER BY L.num_ligne"),
             {invoiceId})) {
        // Columns 2 to 5 are quantity, price, discount rate and VAT rate, in that order.
        const TDataModule1::LineAmounts a = TDataModule1::SalesLineAmounts(
            r.value(2).toDouble(), money(r.value(3)), r.value(4).toDouble(), r.value(5).toDouble(), false);
        s->lines->addRow({r.value(0), r.value(1), r.value(2).toDouble(), amount(money(r.value(3))),
                          r.value(4).toDouble(), r.value(5).toDouble(), amount(a.net), amount(a.tax),
                          amount(a.total)});
    }
    s->supplier = supplierSource(dm, h.value(2).toString());
    s->company = companyReportSource(dm);
    return s;
}

// `sources` lives until this function returns, which covers exportPdf's use of its raw pointers; a
// null result becomes NotFound there.
int exportSupplierInvoicePdf(TDataModule1 &dm, const QString &invoiceId, const QString &fileName)
{
    const auto sources = supplierInvoiceReportSources(dm, invoiceId);
    return exportPdf(dm, SupplierInvoiceModule, sources.get(), invoiceId, fileName);
}

int exportSupplierOrderPdf(TDataModule1 &dm, const QString &orderId, const QString &fileName)
{
    const auto sources = supplierOrderReportSources(dm, orderId);
    return exportPdf(dm, SupplierOrderModule, sources.get(), orderId, fileName);
}

int exportReceptionPdf(TDataModule1 &dm, const QString &receptionId, const QString &fileName)
{
    const auto sources = receptionReportSources(dm, receptionId);
    return exportPdf(dm, ReceptionModule, sources.get(), receptionId, fileName);
}

} // namespace tdv::data
