#pragma once
// The vouchers of the stock entries and exits printed through their document
// models (modules "bon_entree" and "bon_sortie"):
//
//   auto sources = tdv::data::stockEntryReportSources(*DataModule1, id);   // null: no such entry
//   int pages = tdv::data::exportStockEntryPdf(*DataModule1, id, "/tmp/BE0001.pdf");
//
// Data sets of an entry's template: "EntreeStock" (the entry, the supplier's
// name), "EntreeStockLigne" (its lines with their designation and amount),
// "Fournisseur" (the supplier), "ParametreSociete" and "ParametreGlobaux"
// (currency and sender settings, never a password). An exit's:
// "SortieStock" (the exit, its destination's name, responsible person and
// telephone, its total), "sortieStockLigne" (its lines), "ParametreSociete"
// and "ParametreGlobaux".

#include "platform/report/DataSource.h"
#include "platform/report/PreparedReport.h"

#include <QString>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::data {

inline const QString StockEntryModule = QStringLiteral("bon_entree");
inline const QString StockExitModule = QStringLiteral("bon_sortie");

struct StockVoucherSources {
    std::unique_ptr<tdv::report::MemoryDataSource> header, lines, party, company;
    std::unique_ptr<tdv::report::ReportDataSource> globals;
    std::vector<tdv::report::ReportDataSource *> list() const
    {
        std::vector<tdv::report::ReportDataSource *> out{header.get(), lines.get()};
        for (tdv::report::ReportDataSource *s :
             {static_cast<tdv::report::ReportDataSource *>(party.get()),
              static_cast<tdv::report::ReportDataSource *>(company.get()), globals.get()})
            if (s)
                out.push_back(s);
        return out;
    }
};

// Null when there is no entry (exit) of that identifier.
std::unique_ptr<StockVoucherSources> stockEntryReportSources(TDataModule1 &dm, const QString &id);
std::unique_ptr<StockVoucherSources> stockExitReportSources(TDataModule1 &dm, const QString &id);

// The voucher written as a PDF on the module's active template; the number
// of pages. No document or no template: EngineError NotFound.
int exportStockEntryPdf(TDataModule1 &dm, const QString &id, const QString &fileName);
int exportStockExitPdf(TDataModule1 &dm, const QString &id, const QString &fileName);

} // namespace tdv::data
