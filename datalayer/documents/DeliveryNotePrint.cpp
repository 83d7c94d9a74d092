/*
 * Builds the in-memory data sets that a delivery-note template reads, then turns them into
 * prepared pages or a PDF. deliveryNoteReportSources reads the note's head with its client name
 * and invoice number, then reads its lines and sums their amounts and delivered quantities into
 * the header's totals. Client and company sets come from shared helpers. The address and shipping
 * sets come from the two local helpers, each of which opens the common database "quelsor".
 * prepareDeliveryNote passes the six sources to prepareDocumentPages under the "livraison" module,
 * and exportDeliveryNotePdf writes those pages. Only the note identifier links the calls; nothing
 * is kept between them.
 */
#include "datalayer/documents/DeliveryNotePrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/clients/Clients.h"
#include "datalayer/documents/DocumentPrint.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/ReportExport.h"

#include <QRegularExpression>

namespace tdv::data {

using tdv::db::Currency;
using tdv::report::MemoryDataSource;

namespace {

// "Adresse": the client's delivery address (type "L"), none when the client
// has no such address; its lines joined and the town in vAdresseComplete.
std::unique_ptr<MemoryDataSource> deliveryAddressSource(TDataModule1 &dm, const QString &client)
{
    // The column order must match the addRow call below: nine columns, where the eighth is the
    // country name looked up in the common database and the ninth is the joined full address.
    auto source = std::make_unique<MemoryDataSource>(
        QStringLiteral("Adresse"),
        QStringList{QStringLiteral("adr_line1"), QStringLiteral("adr_line2"), QStringLiteral("adr_line3"),
                    QStringLiteral("ville"), QStringLiteral("code_post"), QStringLiteral("code_wil"),
                    QStringLiteral("code_pays"), QStringLiteral("nom_pays"),
                    QStringLiteral("vAdresseComplete")});
    // Every address of the client is read, but the break at the end stops at the first one whose
    // trimmed type is "L". If there is none, the source keeps its columns and has no row.
    for (const ClientAddress &a : clientAddresses(dm.mydb, client)) {
        if (a.type.trimmed() != QLatin1String("L"))
            continue;
        QString country;
        // The country name is looked up only when the common database opens and the address
        // carries a country code. Otherwise it stays empty and drops out of the joined address.
        if (tdv::db::Database *common = dm.Session1.openDatabase(QStringLiteral("quelsor"));
            common && !a.country.trimmed().isEmpty())
            country = common
                          ->scalar(QStringLiteral("SELECT NOM_PAYS FROM pays WHERE CODE = ?"),
                                   {a.country.trimmed()})
                          .toString();
        // The regular expression keeps only lines holding a non-space character. For example, "12
        // rue X", "  " and "" give "12 rue X".
        const QString lines = QStringList{a.line1, a.line2, a.line3}
                                  .filter(QRegularExpression(QStringLiteral("\\S")))
                                  .join(QStringLiteral(", "));
        // The outer trim removes the joining space when one part is missing, so a missing postal
        // code gives just the town and not " town".
        const QString town = (a.postalCode.trimmed() + QLatin1Char(' ') + a.town.trimmed()).trimmed();
        // vAdresseComplete joins the address lines, the town and the country name with ", ", again
        // skipping blank parts. For example, lines "12 rue X", town "16000 Alger" and no country
        // give "12 rue X, 16000 Alger".
        source->addRow({a.line1, a.line2, a.line3, a.town, a.postalCode, a.province, a.country, country,
                        QStringList{lines, town, country}
                            .filter(QRegularExpression(QStringLiteral("\\S")))
                            .join(QStringLiteral(", "))});
        break;
    }
    return source;
}

// "ModeLivraison": the note's shipping mode (common table), none without one.
std::unique_ptr<MemoryDataSource> shippingModeSource(TDataModule1 &dm, int shippingId)
{
    auto source = std::make_unique<MemoryDataSource>(
        QStringLiteral("ModeLivraison"),
        QStringList{QStringLiteral("ModeLivraison"), QStringLiteral("Delai")});
    // A zero shipping id or an unopened common database leaves the set without rows, so the
    // template finds no ModeLivraison.
    tdv::db::Database *common = dm.Session1.openDatabase(QStringLiteral("quelsor"));
    if (shippingId == 0 || !common)
        return source;
    const auto mode = common->rows(
        QStringLiteral("SELECT LIBELLE, DELAI FROM MODE_EXPEDITION WHERE EXP_ID = ?"), {shippingId});
    if (!mode.empty())
        source->addRow({mode.front().value(0), mode.front().value(1).toInt()});
    return source;
}

} // namespace

std::unique_ptr<DeliveryNoteReportSources> deliveryNoteReportSources(TDataModule1 &dm, const QString &id)
{
    tdv::db::Database &db = dm.mydb;
    // The LEFT JOINs keep the note even when its client or invoice row is missing; K.nom and
    // F.Num_Fact then read null. Below, index 4 is the client code and index 11 is expedition_id.
    const auto head = db.rows(
        QStringLiteral(
            "SELECT L.Id_Livraison, L.Num_Livraison, L.Num_commande, L.Date_Livraison, L.Code_Client, "
            "K.nom, L.Valider, L.Note, L.Id_Facture, L.transf_fact, F.Num_Fact, L.expedition_id FROM "
            "Livraison L LEFT "
            "JOIN Client K ON K.Code_client = L.Code_Client LEFT JOIN Facture F ON F.Num_Ligne = "
            "L.Id_Facture WHERE L.Id_Livraison = ?"),
        {id});
    // An unknown identifier gives null, which prepareDeliveryNote turns into a NotFound error.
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
        // Each amount is the unit price times the delivered quantity (column 3, not the ordered
        // column 2), rounded by RoundToStep before it is added. Total_ht is therefore the sum of
        // rounded line amounts.
        const Currency pu = Currency::fromDouble(r.value(4).toDouble());
        const Currency amount = Currency::fromDouble(RoundToStep(pu.toDouble() * r.value(3).toDouble()));
        total = total + amount;
        // Total_qte counts delivered quantities only.
        quantity += r.value(3).toDouble();
        s->lines->addRow({r.value(0), r.value(1), dm.ArticleDesignation(r.value(1).toString()),
                          r.value(2).toDouble(), r.value(3).toDouble(), QVariant::fromValue(pu),
                          QVariant::fromValue(amount), r.value(5)});
    }
    // The header is built after the loop because its last two columns carry the totals gathered
    // there.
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
    // The client code in column 4 drives both the Client set and the delivery address.
    s->client = clientReportSource(db, h.value(4).toString());
    s->company = companyReportSource(dm);
    s->address = deliveryAddressSource(dm, h.value(4).toString());
    // A null expedition_id converts to 0, which gives an empty ModeLivraison set.
    s->shipping = shippingModeSource(dm, h.value(11).toInt());
    return s;
}

tdv::report::PreparedReport prepareDeliveryNote(TDataModule1 &dm, const QString &id)
{
    const auto sources = deliveryNoteReportSources(dm, id);
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound,
                                   QStringLiteral("No delivery note %1").arg(id));
    // The sources go in the order header, lines, client, company, address, shipping, as list()
    // returns them.
    return prepareDocumentPages(dm, DeliveryNoteModule, sources->list());
}

int exportDeliveryNotePdf(TDataModule1 &dm, const QString &id, const QString &fileName)
{
    const tdv::report::PreparedReport pages = prepareDeliveryNote(dm, id);
    // The PDF takes the prepared report's name as its title. The page count is returned for the
    // caller.
    tdv::report::exportPdf(pages, fileName, {.title = pages.name()});
    return pages.pageCount();
}

} // namespace tdv::data
