#pragma once
// The delivery note printed through its document model (module "livraison"):
//
//   int pages = tdv::data::exportDeliveryNotePdf(*DataModule1, id, "/tmp/BL0042.pdf");
//
// Data sets the template reads: "Livraison" (the note), "LigneLivraison"
// (its lines with their designation and amount), "Client",
// "ParametreSociete", "Adresse" (the client's delivery address: its lines,
// town, postal code, province, country and vAdresseComplete) and
// "ModeLivraison" (the note's shipping mode: ModeLivraison, Delai in days).

#include "platform/report/DataSource.h"
#include "platform/report/PreparedReport.h"

#include <QString>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::data {

inline const QString DeliveryNoteModule = QStringLiteral("livraison");

struct DeliveryNoteReportSources {
    std::unique_ptr<tdv::report::MemoryDataSource> header, lines, client, company, address, shipping;
    std::vector<tdv::report::ReportDataSource *> list() const
    {
        return {header.get(), lines.get(), client.get(), company.get(), address.get(), shipping.get()};
    }
};
// Null when there is no note of that identifier.
std::unique_ptr<DeliveryNoteReportSources> deliveryNoteReportSources(TDataModule1 &dm, const QString &id);
// The note's pages on the module's active template. No note or no template:
// EngineError NotFound.
tdv::report::PreparedReport prepareDeliveryNote(TDataModule1 &dm, const QString &id);
// The same pages written as a PDF; the number of pages.
int exportDeliveryNotePdf(TDataModule1 &dm, const QString &id, const QString &fileName);

} // namespace tdv::data
