/*
 * Builds the three in-memory report sources of a client invoice and turns them into prepared pages
 * on the active document model of a module. invoiceReportSources reads the invoice header with the
 * client's name, the billing address, the stored totals and the lines, then adds the company
 * source. prepareInvoice passes those sources to prepareDocumentPages, which loads the module's
 * active template from the report store, applies the number formats and runs the report engine.
 * exportInvoicePdf writes the prepared pages as a PDF and returns their count.
 */
#include "datalayer/documents/InvoicePrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/clients/Clients.h"
#include "datalayer/documents/DocumentPrint.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/reports/ReportStore.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"

#include <QRegularExpression>

namespace tdv::data {

using tdv::db::Currency;

std::unique_ptr<InvoiceReportSources> invoiceReportSources(TDataModule1 &dm, int invoiceId)
{
    tdv::db::Database &db = dm.mydb;
    // LEFT JOIN on Client, so an invoice whose client code has no Client row still prints, with a
    // null name.
    const auto head =
        db.rows(QStringLiteral("SELECT F.Num_Fact, F.Date_fact, F.Code_client, C.nom, F.Note, "
                               "F.mode_reglement, F.Num_commande FROM Facture F LEFT JOIN Client C "
                               "ON C.Code_client = F.Code_client WHERE F.Num_Ligne = ?"),
                {invoiceId});
    // No such invoice gives null; prepareInvoice turns that into EngineError NotFound.
    if (head.empty())
        return nullptr;
    auto s = std::make_unique<InvoiceReportSources>();
    const QVariantList &h = head.front();
    // Exemption is decided from the invoice's client code and used twice: printed as "Exonere" and
    // passed to the lines source.
    const bool exempt = dm.IsClientExonere(h.value(2).toString());

    const BillingAddress billing = billingAddress(db, h.value(2).toString());
    const QString &address = billing.address, &town = billing.town;

    // The figures are those of invoiceTotals (stored fields plus completeInvoiceTotals), not sums
    // of the printed lines.
    const InvoiceTotals t = invoiceTotals(db, invoiceId);
    // The field names and the values given to addRow below match by position; a field added in one
    // list must be added at the same place in the other.
    s->header = std::make_unique<tdv::report::MemoryDataSource>(
        QStringLiteral("Facture"),
        QStringList{
            QStringLiteral("Num_Fact"),   QStringLiteral("Date_fact"),      QStringLiteral("Code_client"),
            QStringLiteral("NomClient"),  QStringLiteral("Adresse"),        QStringLiteral("Ville"),
            QStringLiteral("Note"),       QStringLiteral("mode_reglement"), QStringLiteral("Num_commande"),
            QStringLiteral("Exonere"),    QStringLiteral("Total_ht"),       QStringLiteral("Montant_Remise"),
            QStringLiteral("Net_ht"),     QStringLiteral("Total_tva"),      QStringLiteral("Autres_taxes"),
            QStringLiteral("Frais_port"), QStringLiteral("Tva_frais_port"), QStringLiteral("Frais_port_ttc"),
            QStringLiteral("Ecotaxe"),    QStringLiteral("Total_ttc"),      QStringLiteral("Timbre"),
            QStringLiteral("Solde_du"),   QStringLiteral("Acompte"),        QStringLiteral("Net_a_payer")});
    s->header->addRow({h.value(0),
                       h.value(1),
                       h.value(2),
                       h.value(3),
                       address,
                       town,
                       h.value(4),
                       h.value(5),
                       h.value(6),
                       exempt,
                       reportAmount(t.totalHt),
                       reportAmount(t.remise),
                       reportAmount(t.netHt),
                       reportAmount(t.totalTva),
                       reportAmount(t.autreTaxe),
                       reportAmount(t.fraisPort),
                       reportAmount(t.fraisPortTva),
                       reportAmount(t.fraisPortTtc),
                       reportAmount(t.ecotaxe),
                       reportAmount(t.totalTtc),
                       reportAmount(t.timbre),
                       reportAmount(t.soldeDu),
                       reportAmount(t.acompte),
                       reportAmount(t.netAPayer)});

    // "LigneFacture" is built from facture_ligne rows whose id_fact is this invoice, with the same
    // exemption as the header.
    s->lines = salesLinesSource(db, QStringLiteral("LigneFacture"), QStringLiteral("facture_ligne"),
                                QStringLiteral("id_fact"), invoiceId, exempt);

    s->company = companyReportSource(dm);
    return s;
}

std::unique_ptr<tdv::report::MemoryDataSource> companyReportSource(TDataModule1 &dm)
{
    // These names serve both as the SELECT column list and as the source's field names, so a field
    // added here is read and published under the same name.
    const QStringList companyFields = {QStringLiteral("Denomination"),
                                       QStringLiteral("Adresse_champ_1"),
                                       QStringLiteral("Adresse_champ_2"),
                                       QStringLiteral("Ville"),
                                       QStringLiteral("Tel"),
                                       QStringLiteral("Email"),
                                       QStringLiteral("Reg_Com"),
                                       QStringLiteral("code_fis"),
                                       QStringLiteral("art_imp")};
    auto company =
        std::make_unique<tdv::report::MemoryDataSource>(QStringLiteral("ParametreSociete"), companyFields);
    const auto rows = dm.mydb.rows(QStringLiteral("SELECT ") + companyFields.join(QStringLiteral(", ")) +
                                   QStringLiteral(" FROM Parametre"));
    // An empty Parametre table leaves the source with no row; when there are several rows only the
    // first is used.
    if (!rows.empty())
        company->addRow(rows.front());
    return company;
}

tdv::report::PreparedReport prepareDocumentPages(TDataModule1 &dm, const QString &module,
                                                 const std::vector<tdv::report::ReportDataSource *> &sources)
{
    const std::optional<ReportStore::Template> stored =
        ReportStore(*dm.Session1.openDatabase(QStringLiteral("quelsor"))).activeTemplate(module);
    // Without an active template for the module nothing is prepared.
    if (!stored)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                   QStringLiteral("No document model for %1").arg(module));
    tdv::report::Report report;
    report.load(stored->xml);
    report.setName(stored->name);
    // The formats are applied to the loaded report before the engine is built on it.
    ApplyReportNumberFormats(report);
    tdv::report::ReportEngine engine(report);
    // The engine receives raw pointers; the caller keeps ownership and the sources must stay alive
    // until prepare returns.
    for (tdv::report::ReportDataSource *source : sources)
        engine.addDataSource(source);
    return engine.prepare();
}

tdv::report::PreparedReport prepareInvoice(TDataModule1 &dm, int invoiceId)
{
    const std::unique_ptr<InvoiceReportSources> sources = invoiceReportSources(dm, invoiceId);
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                   QStringLiteral("No invoice %1").arg(invoiceId));
    // `sources` lives in this scope until after prepare returns, so the pointers from list() stay
    // valid while the engine runs.
    return prepareDocumentPages(dm, InvoiceModule, sources->list());
}

int exportInvoicePdf(TDataModule1 &dm, int invoiceId, const QString &fileName)
{
    const tdv::report::PreparedReport pages = prepareInvoice(dm, invoiceId);
    // The PDF title is the report's name, which prepareDocumentPages took from the stored
    // template.
    tdv::report::exportPdf(pages, fileName, {.title = pages.name()});
    return pages.pageCount();
}

} // namespace tdv::data
