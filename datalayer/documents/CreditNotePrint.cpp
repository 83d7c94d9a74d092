/*
 * Gathers one client credit note into three in-memory report sources and hands them to the shared
 * document page preparation. creditNoteReportSources reads the Avoir header joined to its client,
 * adds the billing address and the computed totals, then fills one row per Detail_avoir line with
 * amounts from creditNoteLineSums, and finally adds the company source. prepareCreditNote turns a
 * missing credit note into EngineError NotFound before preparing pages on CreditNoteModule.
 * exportCreditNotePdf writes those pages as a PDF titled with the report's name and returns their
 * count.
 */
#include "datalayer/documents/CreditNotePrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/clients/Clients.h"
#include "datalayer/documents/CreditNotes.h"
#include "datalayer/documents/InvoicePrint.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

using tdv::db::Currency;

namespace {

QVariant amount(Currency c)
{
    // Wraps the Currency itself in the QVariant rather than a double, so the report receives
    // Currency values.
    return QVariant::fromValue(c);
}

QStringList names(std::initializer_list<const char *> list)
{
    // Latin-1 conversion is enough because every name passed here is an ASCII literal.
    QStringList out;
    for (const char *n : list)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

std::unique_ptr<CreditNoteReportSources> creditNoteReportSources(TDataModule1 &dm, int creditNoteId)
{
    tdv::db::Database &db = dm.mydb;
    // Keyed on Num_Ligne, the row identifier, not the printed Num_Avoir. The LEFT JOIN keeps a
    // credit note whose client row is missing, with a null name.
    const auto head = db.rows(
        QStringLiteral("SELECT A.Num_Avoir, A.Date_avoir, A.Num_Fact, A.Date_fact, A.Code_Client, C.nom, "
                       "A.Valider, A.Num_Commande, A.Taux_remise FROM Avoir A LEFT JOIN Client C ON "
                       "C.Code_client = A.Code_Client WHERE A.Num_Ligne = ?"),
        {creditNoteId});
    // No header row yields null, which prepareCreditNote turns into NotFound.
    if (head.empty())
        return nullptr;
    const QVariantList &h = head.front();
    auto s = std::make_unique<CreditNoteReportSources>();
    // The address is looked up by the credit note's Code_Client, column 4 of the header query.
    const BillingAddress billing = billingAddress(db, h.value(4).toString());
    const CreditNoteTotals t = creditNoteTotals(db, creditNoteId);
    s->header = std::make_unique<tdv::report::MemoryDataSource>(
        QStringLiteral("Avoir"),
        names({"Num_Avoir", "Date_avoir", "Num_Fact", "Date_fact", "CODE_CLIENT", "NomClient", "Adresse",
               "Ville", "Valider", "NUM_COMMANDE", "Taux_remise", "Total_HT", "Total_TVA", "Timbre",
               "VtotalTtc", "VmontantRemise", "VtotalAvoir"}));
    // Values must follow the order of the names list above. Valider is passed as a bool and
    // Taux_remise as a double, while the totals stay Currency.
    s->header->addRow({h.value(0), h.value(1), h.value(2), h.value(3), h.value(4), h.value(5),
                       billing.address, billing.town, h.value(6).toBool(), h.value(7), h.value(8).toDouble(),
                       amount(t.totalHt), amount(t.totalTva), amount(t.stamp), amount(t.totalTtc),
                       amount(t.remise), amount(t.totalAvoir)});

    s->lines = std::make_unique<tdv::report::MemoryDataSource>(
        QStringLiteral("AvoirLigne"), names({"Code_article", "VnomArticle", "Qte_commande", "Pu", "Taux_tva",
                                             "VmontantHt", "VmontantTva", "VmontantTtc"}));
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT L.Code_article, A.Nom_Article, L.Qte_commande, L.Pu, L.Taux_tva FROM "
                                "Detail_avoir L LEFT JOIN Article A ON A.Code_article = L.Code_article WHERE "
                                "L.ID_AVOIR = ? ORDER BY L.Num_Ligne"),
                 {creditNoteId})) {
        // Each line is summed alone, as one (Pu, quantity, VAT rate) triple in the order
        // lineFigures uses. The SELECT lists the quantity before the price, hence values 3, 2, 4.
        const CreditNoteLineSums line = creditNoteLineSums(dm, {{r.value(3), r.value(2), r.value(4)}});
        // The unit price is rebuilt as Currency from its double, and the TTC column is this line's
        // HT plus VAT.
        s->lines->addRow({r.value(0), r.value(1), r.value(2).toDouble(),
                          amount(Currency::fromDouble(r.value(3).toDouble())), r.value(4).toDouble(),
                          amount(line.ht), amount(line.vat), amount(line.ht + line.vat)});
    }
    s->company = companyReportSource(dm);
    return s;
}

tdv::report::PreparedReport prepareCreditNote(TDataModule1 &dm, int creditNoteId)
{
    // The sources stay alive in this scope for the whole prepareDocumentPages call, because list()
    // hands out raw pointers into them.
    const std::unique_ptr<CreditNoteReportSources> sources = creditNoteReportSources(dm, creditNoteId);
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                   QStringLiteral("No credit note %1").arg(creditNoteId));
    return prepareDocumentPages(dm, CreditNoteModule, sources->list());
}

int exportCreditNotePdf(TDataModule1 &dm, int creditNoteId, const QString &fileName)
{
    const tdv::report::PreparedReport pages = prepareCreditNote(dm, creditNoteId);
    tdv::report::PdfOptions options;
    // The PDF's title is the prepared report's name, and the page count returned is taken from the
    // same prepared pages.
    options.title = pages.name();
    tdv::report::exportPdf(pages, fileName, options);
    return pages.pageCount();
}

} // namespace tdv::data
