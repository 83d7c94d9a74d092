#pragma once
// A client credit note printed on its document model: the active template
// of the report store's module "avoir_client", over three sources.
//
//   using namespace tdv::data;
//   auto sources = creditNoteReportSources(*DataModule1, id);   // null: no such credit note
//   TDataModule1::ReportComponent doc;
//   doc.sources = sources->list();
//   DataModule1->LoadReport(doc, 1, CreditNoteModule);           // preview (1) or print (2)
//   int pages = exportCreditNotePdf(*DataModule1, id, "/tmp/AV0007.pdf");
//
// "Avoir": one row, the header with the client's name and billing address
// and the credit note's figures (VtotalTtc, VmontantRemise, VtotalAvoir).
// "AvoirLigne": one row per line with its designation and amounts
// (VmontantHt, VmontantTva, VmontantTtc). "ParametreSociete": the company's
// name, address and registration numbers. Amounts are tdv::db::Currency
// values, printed from their digits.

#include "platform/report/DataSource.h"
#include "platform/report/PreparedReport.h"

#include <QString>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::data {

inline const QString CreditNoteModule = QStringLiteral("avoir_client");

struct CreditNoteReportSources {
    std::unique_ptr<tdv::report::MemoryDataSource> header, lines, company;
    std::vector<tdv::report::ReportDataSource *> list() const
    {
        return {header.get(), lines.get(), company.get()};
    }
};
std::unique_ptr<CreditNoteReportSources> creditNoteReportSources(TDataModule1 &dm, int creditNoteId);

// The credit note's pages on the module's active template. No credit note or
// no template: EngineError NotFound.
tdv::report::PreparedReport prepareCreditNote(TDataModule1 &dm, int creditNoteId);
// The same pages written as a PDF; the number of pages.
int exportCreditNotePdf(TDataModule1 &dm, int creditNoteId, const QString &fileName);

} // namespace tdv::data
