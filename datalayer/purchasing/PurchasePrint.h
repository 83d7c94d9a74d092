#pragma once
// The supplier order and the goods reception printed on their document
// models: the active template of the report store's module of their kind
// ("bc_four", "bon_reception"), and the supplier invoice ("facture_achat").
//
//   using namespace tdv::data;
//   auto sources = supplierOrderReportSources(*DataModule1, orderId);   // null: no such order
//   TDataModule1::ReportComponent doc;
//   doc.sources = sources->list();
//   DataModule1->LoadReport(doc, 1, SupplierOrderModule);               // preview (1) or print (2)
//   int pages = exportSupplierOrderPdf(*DataModule1, orderId, "/tmp/CF0007.pdf");
//
// Order: "CommandeFournisseur" (the header with the card's totals),
// "CommandeLigneFournisseur" (one row per line: designation, quantities,
// price, discount, VAT, amounts), "Fournisseur" (the supplier's name and
// address), "ParametreSociete". Reception: "Reception", "ReceptionLigne"
// (designation, received and ordered quantities, price, amount),
// "Fournisseur", "ParametreSociete". Amounts are tdv::db::Currency values.

#include "platform/report/DataSource.h"
#include "platform/report/PreparedReport.h"

#include <QString>

#include <memory>
#include <vector>

class TDataModule1;

namespace tdv::data {

inline const QString SupplierOrderModule = QStringLiteral("bc_four");
inline const QString ReceptionModule = QStringLiteral("bon_reception");
inline const QString SupplierInvoiceModule = QStringLiteral("facture_achat");

struct PurchaseReportSources {
    std::unique_ptr<tdv::report::MemoryDataSource> header, lines, supplier, company;
    std::vector<tdv::report::ReportDataSource *> list() const
    {
        return {header.get(), lines.get(), supplier.get(), company.get()};
    }
};
std::unique_ptr<PurchaseReportSources> supplierOrderReportSources(TDataModule1 &dm, const QString &orderId);
std::unique_ptr<PurchaseReportSources> receptionReportSources(TDataModule1 &dm, const QString &receptionId);
// Supplier invoice: "FactureFournisseur" (the header with the figures of
// supplierInvoiceTotals: Total_ht, Montant_Remise, Net_ht, Total_tva,
// Autres_taxes, Autre_frais (with its VAT), Total_ttc, Timbre, Acompte,
// Net_a_payer), "FactureLigneFournisseur", "Fournisseur", "ParametreSociete".
std::unique_ptr<PurchaseReportSources> supplierInvoiceReportSources(TDataModule1 &dm,
                                                                    const QString &invoiceId);

// The document's pages written as a PDF; the number of pages. No document or
// no template: EngineError NotFound, nothing written.
int exportSupplierOrderPdf(TDataModule1 &dm, const QString &orderId, const QString &fileName);
int exportReceptionPdf(TDataModule1 &dm, const QString &receptionId, const QString &fileName);
int exportSupplierInvoicePdf(TDataModule1 &dm, const QString &invoiceId, const QString &fileName);

} // namespace tdv::data
