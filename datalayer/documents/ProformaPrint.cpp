/*
 * Gathers the report data sources for printing one pro-forma (header, lines, client and company)
 * and exports them to a PDF file. The header row combines the stored fields, labels looked up in
 * the common database and totals from proformaTotals. Printing a pro-forma that does not exist
 * returns no sources, and exporting it throws.
 */
#include "datalayer/documents/ProformaPrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/DocumentPrint.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/documents/Proformas.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::report::MemoryDataSource;

// Returns null when the id matches no pro-forma; otherwise returns the four sources, owned by the
// returned object. The LEFT JOIN keeps a pro-forma whose client is missing, with an empty name.
std::unique_ptr<ProformaReportSources> proformaReportSources(TDataModule1 &dm, const QString &id)
{
    tdv::db::Database &db = dm.mydb;
    const auto head =
        db.rows(QStringLiteral("SELECT P.NUM_PROFORMA, P.DATE_PROFORMA, P.Code_client, K.nom, P.Note, "
                               "P.delai_livraison, P.expedition_id, P.Code_Reg FROM Proforma_Client P "
                               "LEFT JOIN Client K ON K.Code_client = P.Code_client WHERE "
                               "P.Id_Proforma = ?"),
                {id});
    if (head.empty())
        return nullptr;
    const QVariantList &h = head.front();
    // The shipping mode and the payment mode are common reference tables.
    QString shipping, payment;
    // When the common database cannot be opened, both labels stay empty and the report still
    // builds. Each lookup runs only for a non-zero shipping id or a non-blank payment code.
    if (tdv::db::Database *common = dm.Session1.openDatabase(QStringLiteral("quelsor"))) {
        if (h.value(6).toInt() != 0)
            shipping = common
                           ->scalar(QStringLiteral("SELECT LIBELLE FROM MODE_EXPEDITION WHERE EXP_ID = ?"),
                                    {h.value(6).toInt()})
                           .toString();
        if (!h.value(7).toString().trimmed().isEmpty())
            payment = common
                          ->scalar(QStringLiteral("SELECT LIBELLE FROM REGLEMENT WHERE CODE_REG = ?"),
                                   {h.value(7).toString().trimmed()})
                          .toString();
    }
    // Totals come from proformaTotals, not from the columns read above. The client's exemption
    // flag is passed on to the lines source.
    const ProformaTotals t = proformaTotals(dm, id);
    const bool exempt = dm.IsClientExonere(h.value(2).toString());
    auto s = std::make_unique<ProformaReportSources>();
    s->header = std::make_unique<MemoryDataSource>(
        QStringLiteral("Proforma"),
        QStringList{QStringLiteral("NUM_PROFORMA"), QStringLiteral("DATE_PROFORMA"),
                    QStringLiteral("Code_client"), QStringLiteral("NomClient"), QStringLiteral("Note"),
                    QStringLiteral("Delai"), QStringLiteral("ModeLivraison"), QStringLiteral("ModeReglement"),
                    QStringLiteral("Total_ht"), QStringLiteral("Montant_Remise"), QStringLiteral("Net_ht"),
                    QStringLiteral("Total_tva"), QStringLiteral("Autres_taxes"), QStringLiteral("Frais_port"),
                    QStringLiteral("Tva_frais_port"), QStringLiteral("Total_ttc"), QStringLiteral("Timbre"),
                    QStringLiteral("Net_a_payer")});
    // Values must follow the column list's order. Net_a_payer is the total TTC plus the stamp, and
    // Delai is converted to an integer.
    s->header->addRow({h.value(0), h.value(1), h.value(2), h.value(3), h.value(4), h.value(5).toInt(),
                       shipping, payment, reportAmount(t.totalHt), reportAmount(t.remise),
                       reportAmount(t.netHt), reportAmount(t.totalTva), reportAmount(t.autreTaxe),
                       reportAmount(t.freight), reportAmount(t.freightVat), reportAmount(t.totalTtc),
                       reportAmount(t.timbre), reportAmount(t.totalTtc + t.timbre)});
    s->lines = salesLinesSource(db, QStringLiteral("LigneProforma"), QStringLiteral("Detail_Proforma"),
                                QStringLiteral("Id_Proforma"), id, exempt);
    s->client = clientReportSource(db, h.value(2).toString());
    s->company = companyReportSource(dm);
    return s;
}

int exportProformaPdf(TDataModule1 &dm, const QString &id, const QString &fileName)
{
    const auto sources = proformaReportSources(dm, id);
    // A missing pro-forma becomes an EngineError NotFound rather than an empty report. The return
    // value is whatever exportDocumentPdf gives.
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound, QStringLiteral("No pro-forma %1").arg(id));
    return exportDocumentPdf(dm, ProformaModule, sources->list(), fileName);
}

} // namespace tdv::data
