#include "datalayer/documents/DeliveryNotePrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::report::MemoryDataSource;

std::unique_ptr<DeliveryNoteReportSources> deliveryNoteReportSources(TDataModule1 &dm, const QString &id)
{
    tdv::db::Database &db = dm.mydb;
    const auto head = db.rows(
        QStringLiteral(
            "SELECT L.Id_Livraison, L.Num_Livraison, L.Num_commande, L.Date_Livraison, L.Code_Client, "
            "K.nom, L.Valider, L.Note, L.Id_Facture, L.transf_fact, F.Num_Fact FROM Livraison L LEFT "
            "JOIN Client K ON K.Code_client = L.Code_Client LEFT JOIN Facture F ON F.Num_Ligne = "
            "L.Id_Facture WHERE L.Id_Livraison = ?"),
        {id});
    if (head.empty())
        return nullptr;
    const QVariantList &h = head.front();
    auto s = std::make_unique<DeliveryNoteReportSources>();
    s->lines = std::make_unique<MemoryDataSource>(
        QStringLiteral("LigneLivraison"),
        QStringList{QStringLiteral("Num_ligne"), QStringLiteral("Code_article"),
                    QStringLiteral("VnomArticleReferencer"), QStringLiteral("Qte_commande"),
                    QStringLiteral("QTE_LIVREE"), QStringLiteral("Pu"), QStringLiteral("VmontantHt"),
                    QStringLiteral("CODE_DEPOT")});
    Currency total;
    double quantity = 0;
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT num_ligne, Code_article, Qte_commande, Qte_livree, Pu, CODE_DEPOT FROM "
                            "Detail_Livraison WHERE Id_Livraison = ? ORDER BY num_ligne"),
             {id})) {
        const Currency pu = Currency::fromDouble(r.value(4).toDouble());
        const Currency amount = Currency::fromDouble(RoundToStep(pu.toDouble() * r.value(3).toDouble()));
        total = total + amount;
        quantity += r.value(3).toDouble();
        s->lines->addRow({r.value(0), r.value(1), dm.ArticleDesignation(r.value(1).toString()),
                          r.value(2).toDouble(), r.value(3).toDouble(), QVariant::fromValue(pu),
                          QVariant::fromValue(amount), r.value(5)});
    }
    s->header = std::make_unique<MemoryDataSource>(
        QStringLiteral("Livraison"),
        QStringList{QStringLiteral("Id_Livraison"), QStringLiteral("Num_Livraison"),
                    QStringLiteral("Num_Commande"), QStringLiteral("Date_livraison"),
                    QStringLiteral("Code_client"), QStringLiteral("VnomClient"), QStringLiteral("Valider"),
                    QStringLiteral("Note"), QStringLiteral("Id_Facture"), QStringLiteral("TRANSF_FACT"),
                    QStringLiteral("Num_Fact"), QStringLiteral("Total_ht"), QStringLiteral("Total_qte")});
    s->header->addRow({h.value(0), h.value(1), h.value(2), h.value(3), h.value(4), h.value(5), h.value(6),
                       h.value(7), h.value(8), h.value(9), h.value(10), QVariant::fromValue(total),
                       quantity});
    const QStringList clientFields{QStringLiteral("Code_client"), QStringLiteral("nom"),
                                   QStringLiteral("code_fis"),    QStringLiteral("art_imp"),
                                   QStringLiteral("reg_com"),     QStringLiteral("tel")};
    s->client = std::make_unique<MemoryDataSource>(QStringLiteral("Client"), clientFields);
    const auto client = db.rows(QStringLiteral("SELECT ") + clientFields.join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM Client WHERE Code_client = ?"),
                                {h.value(4)});
    if (!client.empty())
        s->client->addRow(client.front());
    s->company = companyReportSource(dm);
    return s;
}

tdv::report::PreparedReport prepareDeliveryNote(TDataModule1 &dm, const QString &id)
{
    const auto sources = deliveryNoteReportSources(dm, id);
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                   QStringLiteral("No delivery note %1").arg(id));
    return prepareDocumentPages(dm, DeliveryNoteModule, sources->list());
}

int exportDeliveryNotePdf(TDataModule1 &dm, const QString &id, const QString &fileName)
{
    const tdv::report::PreparedReport pages = prepareDeliveryNote(dm, id);
    tdv::report::exportPdf(pages, fileName, {.title = pages.name()});
    return pages.pageCount();
}

} // namespace tdv::data
