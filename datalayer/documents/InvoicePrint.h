#pragma once
// A client invoice printed on its document model: the active template of
// the report store's module "facture", over three sources.
//
//   using namespace tdv::data;
//   auto sources = invoiceReportSources(*DataModule1, id);    // null: no such invoice
//   TDataModule1::ReportComponent doc;
//   doc.sources = sources->list();
//   DataModule1->LoadReport(doc, 1, InvoiceModule);           // preview (1) or print (2)
//   int pages = exportInvoicePdf(*DataModule1, id, "/tmp/FC0007.pdf");
//   tdv::report::exportXlsx(prepareInvoice(*DataModule1, id), "/tmp/FC0007.xlsx");
//
// "Facture": one row, the header with the client's name and billing address
// and the figures of the invoice card (InvoiceTotals). "LigneFacture": one
// row per line with its designation and amounts (MontantHT after discount,
// MontantTVA, MontantTTC). Amounts (and Pu) are tdv::db::Currency values:
// printed from their digits with the currency's decimals, summed exactly. "ParametreSociete": the company's
// name, address and registration numbers.

#include "platform/report/DataSource.h"
#include "platform/report/PreparedReport.h"

#include <QString>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::data {

inline const QString InvoiceModule = QStringLiteral("facture");

struct InvoiceReportSources {
    std::unique_ptr<tdv::report::MemoryDataSource> header, lines, company;
    std::vector<tdv::report::ReportDataSource *> list() const
    {
        return {header.get(), lines.get(), company.get()};
    }
};
std::unique_ptr<InvoiceReportSources> invoiceReportSources(TDataModule1 &dm, int invoiceId);

// "ParametreSociete": the company's name, address and registration numbers,
// which every document model prints.
std::unique_ptr<tdv::report::MemoryDataSource> companyReportSource(TDataModule1 &dm);
// The pages of the active template of `module` over `sources` (its number
// formats from the currency's decimals). No template: EngineError NotFound.
tdv::report::PreparedReport prepareDocumentPages(TDataModule1 &dm, const QString &module,
                                                 const std::vector<tdv::report::ReportDataSource *> &sources);

// The invoice's pages on the module's active template (its number formats
// from the currency's decimals). No invoice or no template: EngineError
// NotFound.
tdv::report::PreparedReport prepareInvoice(TDataModule1 &dm, int invoiceId);
// The same pages written as a PDF; the number of pages. Nothing is written
// when prepareInvoice throws.
int exportInvoicePdf(TDataModule1 &dm, int invoiceId, const QString &fileName);

} // namespace tdv::data
