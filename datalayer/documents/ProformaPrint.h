#pragma once
// A client pro-forma printed on its document model: the active template of
// the report store's module "proforma".
//
//   using namespace tdv::data;
//   auto sources = proformaReportSources(*DataModule1, id);      // null: no such pro-forma
//   TDataModule1::ReportComponent doc;
//   doc.sources = sources->list();
//   DataModule1->LoadReport(doc, 1, ProformaModule);             // preview (1) or print (2)
//   int pages = exportProformaPdf(*DataModule1, id, "/tmp/PC0007.pdf");
//
// "Proforma": one row, the header with the client's name, the shipping mode
// ("ModeLivraison") and the figures of the pro-forma card (ProformaTotals);
// "LigneProforma": one row per line with its designation and amounts
// (MontantHT after discount, MontantTVA, MontantTTC); "Client": the client's
// code, name and numbers; "ParametreSociete". Amounts are Currency values.

#include "platform/report/DataSource.h"

#include <QString>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::data {

inline const QString ProformaModule = QStringLiteral("proforma");

struct ProformaReportSources {
    std::unique_ptr<tdv::report::MemoryDataSource> header, lines, client, company;
    std::vector<tdv::report::ReportDataSource *> list() const
    {
        return {header.get(), lines.get(), client.get(), company.get()};
    }
};
std::unique_ptr<ProformaReportSources> proformaReportSources(TDataModule1 &dm, const QString &id);

// The pro-forma's pages written as a PDF; the number of pages. No pro-forma
// or no template: EngineError NotFound, nothing written.
int exportProformaPdf(TDataModule1 &dm, const QString &id, const QString &fileName);

} // namespace tdv::data
