/*
 * Builds the in-memory report datasets of a client order and of its counter voucher, then passes
 * them to the shared document export to write a PDF. orderSources does the work for both: it reads
 * the order's head joined to its client, takes the header figures from the stored totals, and
 * recomputes each line's amounts from its quantity, price and rates. The two public builders call
 * it and differ only in the name of the lines dataset. The voucher builder also needs a BP row
 * joined to the order, and its dataset comes first in the list. The PDF exporters turn a null set
 * of sources into EngineError NotFound before any export is attempted.
 */
#include "datalayer/documents/OrderPrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/DocumentPrint.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/documents/Orders.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::report::MemoryDataSource;

namespace {

// The order's sources, its lines under the dataset name `linesName` (the
// order's model and the counter voucher's name them differently).
std::unique_ptr<OrderReportSources> orderSources(TDataModule1 &dm, const QString &number,
                                                 const QString &linesName)
{
    tdv::db::Database &db = dm.mydb;
    const auto head =
        db.rows(QStringLiteral("SELECT C.Num_Commande, C.Date_Commande, C.Code_client, K.nom, C.Num_Bc, "
                               "C.Date_Bc, C.Date_Livraison, C.Num_Fact, C.Note FROM Commande_Client C LEFT "
                               "JOIN Client K ON K.Code_client = C.Code_client WHERE C.Num_Commande = ?"),
                {number});
    // No head row means no order numbered `number`: the answer is null, and each caller decides
    // what that means.
    if (head.empty())
        return nullptr;
    const QVariantList &h = head.front();
    // The header's figures are the totals stored on Commande_Client, not sums of the lines built
    // below, so the header shows what the last recalculation stored.
    const OrderTotals t = orderTotals(db, number);
    // Exemption is decided once, from the order's client, and applies to the amounts of every
    // line.
    const bool exempt = dm.IsClientExonere(h.value(2).toString());
    auto s = std::make_unique<OrderReportSources>();
    s->header = std::make_unique<MemoryDataSource>(
        QStringLiteral("CommandeClient"),
        QStringList{QStringLiteral("Num_Commande"), QStringLiteral("Date_Commande"),
                    QStringLiteral("Code_client"), QStringLiteral("NomClient"), QStringLiteral("Num_Bc"),
                    QStringLiteral("Date_Bc"), QStringLiteral("Date_Livraison"), QStringLiteral("Num_Fact"),
                    QStringLiteral("Note"), QStringLiteral("Total_ht"), QStringLiteral("Montant_Remise"),
                    QStringLiteral("Net_ht"), QStringLiteral("Total_tva"), QStringLiteral("Autres_taxes"),
                    QStringLiteral("Total_ttc"), QStringLiteral("Acompte"), QStringLiteral("Solde_du")});
    // Values follow the field list above: the nine head columns as read, then the eight totals
    // converted by reportAmount.
    s->header->addRow({h.value(0), h.value(1), h.value(2), h.value(3), h.value(4), h.value(5), h.value(6),
                       h.value(7), h.value(8), reportAmount(t.totalHt), reportAmount(t.remise),
                       reportAmount(t.netHt), reportAmount(t.totalTva), reportAmount(t.autreTaxe),
                       reportAmount(t.totalTtc), reportAmount(t.acompte), reportAmount(t.soldeDu)});
    s->lines = std::make_unique<MemoryDataSource>(
        linesName,
        QStringList{QStringLiteral("Code_article"), QStringLiteral("Nom_Article"),
                    QStringLiteral("Qte_commande"), QStringLiteral("Qte_livre"), QStringLiteral("Pu"),
                    QStringLiteral("Taux_remise"), QStringLiteral("taux_tva"), QStringLiteral("MontantHT"),
                    QStringLiteral("MontantTVA"), QStringLiteral("MontantTTC"),
                    QStringLiteral("code_depot")});
    // Lines come in num_ligne order. The left join keeps a line whose article no longer exists,
    // with a null Nom_Article.
    for (const QVariantList &r :
         db.rows(QStringLiteral(
                     "SELECT L.Code_article, A.Nom_Article, L.Qte_commande, L.Qte_livre, L.Pu, "
                     "L.Taux_remise, L.taux_tva, L.code_depot FROM Detail_Commande L LEFT JOIN Article A "
                     "ON A.Code_article = L.Code_article WHERE L.Num_commande = ? ORDER BY L.num_ligne"),
                 {number})) {
        // Each line's amounts are recomputed from quantity, unit price, discount rate, VAT rate,
        // the client's exemption and the article's fixed VAT per unit. MontantHT is the net after
        // the discount.
        const Currency pu = Currency::fromDouble(r.value(4).toDouble());
        const TDataModule1::LineAmounts a = TDataModule1::SalesLineAmounts(
            r.value(2).toDouble(), pu, r.value(5).toDouble(), r.value(6).toDouble(), exempt,
            dm.FixedVatPerUnit(r.value(0).toString()));
        s->lines->addRow({r.value(0), r.value(1), r.value(2).toDouble(), r.value(3).toDouble(),
                          reportAmount(pu), r.value(5).toDouble(), r.value(6).toDouble(), reportAmount(a.net),
                          reportAmount(a.tax), reportAmount(a.total), r.value(7)});
    }
    // The client's dataset is keyed by the head's Code_client, and the company's comes from the
    // data module.
    s->client = clientReportSource(db, h.value(2).toString());
    s->company = companyReportSource(dm);
    return s;
}

} // namespace

std::unique_ptr<OrderReportSources> orderReportSources(TDataModule1 &dm, const QString &number)
{
    return orderSources(dm, number, QStringLiteral("LigneCommande"));
}

std::unique_ptr<VoucherReportSources> voucherReportSources(TDataModule1 &dm, const QString &order)
{
    tdv::db::Database &db = dm.mydb;
    const QStringList fields{QStringLiteral("Code_bon_pour"), QStringLiteral("Date_BP"),
                             QStringLiteral("Montant_ttc"),   QStringLiteral("Code_client"),
                             QStringLiteral("Valider"),       QStringLiteral("Transferer"),
                             QStringLiteral("num_reg")};
    const auto voucher = db.rows(QStringLiteral("SELECT B.Code_bon_pour, B.Date_BP, B.Montant_ttc, "
                                                "B.Code_client, B.Valider, B.Transferer, B.num_reg FROM "
                                                "Commande_Client C JOIN BP B ON B.Code_bon_pour = "
                                                "C.Code_bon_pour WHERE C.Num_Commande = ?"),
                                 {order});
    if (voucher.empty())
        return nullptr;
    auto s = std::make_unique<VoucherReportSources>();
    // The order's datasets are built under the name "Ligne_commande". If the order row is gone by
    // this second read, the voucher's sources are null as well.
    s->order = orderSources(dm, order, QStringLiteral("Ligne_commande"));
    if (!s->order)
        return nullptr;
    QVariantList row = voucher.front();
    // Only Montant_ttc becomes a report amount. The voucher's other columns go in as read, in the
    // order of `fields`.
    row[2] = reportAmount(Currency::fromDouble(row.value(2).toDouble()));
    s->voucher = std::make_unique<MemoryDataSource>(QStringLiteral("Caisse"), fields);
    s->voucher->addRow(row);
    // The code is taken from the converted row, whose first column is Code_bon_pour.
    s->code = row.value(0).toString();
    return s;
}

int exportVoucherPdf(TDataModule1 &dm, const QString &order, const QString &fileName)
{
    const auto sources = voucherReportSources(dm, order);
    // A null result covers both an order without a voucher and an order that is gone; neither
    // reaches the export.
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                   QStringLiteral("No counter voucher for order %1").arg(order));
    return exportDocumentPdf(dm, VoucherModule, sources->list(), fileName);
}

int exportOrderPdf(TDataModule1 &dm, const QString &number, const QString &fileName)
{
    const auto sources = orderReportSources(dm, number);
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound, QStringLiteral("No order %1").arg(number));
    return exportDocumentPdf(dm, OrderModule, sources->list(), fileName);
}

} // namespace tdv::data
