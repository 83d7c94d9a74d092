#pragma once
// A client order printed on its document model: the active template of the
// report store's module "commande".
//
//   using namespace tdv::data;
//   auto sources = orderReportSources(*DataModule1, "CC0007");   // null: no such order
//   TDataModule1::ReportComponent doc;
//   doc.sources = sources->list();
//   DataModule1->LoadReport(doc, 1, OrderModule);                // preview (1) or print (2)
//   int pages = exportOrderPdf(*DataModule1, "CC0007", "/tmp/CC0007.pdf");
//
// "CommandeClient": one row, the header with the client's name and the
// figures of the order card (OrderTotals); "LigneCommande": one row per line
// with its designation, quantities and amounts (MontantHT after discount,
// MontantTVA, MontantTTC); "Client": the client's code, name and numbers;
// "ParametreSociete". Amounts are tdv::db::Currency values.
//
// The counter voucher of an order at the counter prints on module
// "comptoir": "Caisse" (the voucher: code, date, amount, client, flags and
// its payment number), the order's "CommandeClient", its lines as
// "Ligne_commande", "Client" and "ParametreSociete".
//
//   auto voucher = voucherReportSources(*DataModule1, "CC0007");   // null: not at the counter
//   doc.sources = voucher->list();
//   DataModule1->LoadReport(doc, 2, VoucherModule);

#include "platform/report/DataSource.h"

#include <QString>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::data {

inline const QString OrderModule = QStringLiteral("commande");

struct OrderReportSources {
    std::unique_ptr<tdv::report::MemoryDataSource> header, lines, client, company;
    std::vector<tdv::report::ReportDataSource *> list() const
    {
        return {header.get(), lines.get(), client.get(), company.get()};
    }
};
std::unique_ptr<OrderReportSources> orderReportSources(TDataModule1 &dm, const QString &number);

inline const QString VoucherModule = QStringLiteral("comptoir");

struct VoucherReportSources {
    std::unique_ptr<tdv::report::MemoryDataSource> voucher;
    std::unique_ptr<OrderReportSources> order;
    QString code; // the voucher's code
    std::vector<tdv::report::ReportDataSource *> list() const
    {
        return {voucher.get(), order->header.get(), order->lines.get(), order->client.get(),
                order->company.get()};
    }
};
// The counter voucher of the order; null when the order has none (or is gone).
std::unique_ptr<VoucherReportSources> voucherReportSources(TDataModule1 &dm, const QString &order);
// The voucher's pages written as a PDF; the number of pages. No voucher or
// no template: EngineError NotFound, nothing written.
int exportVoucherPdf(TDataModule1 &dm, const QString &order, const QString &fileName);

// The order's pages written as a PDF; the number of pages. No order or no
// template: EngineError NotFound, nothing written.
int exportOrderPdf(TDataModule1 &dm, const QString &number, const QString &fileName);

} // namespace tdv::data
