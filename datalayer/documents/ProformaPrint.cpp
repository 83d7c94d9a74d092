#include "datalayer/documents/ProformaPrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/documents/Proformas.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::report::MemoryDataSource;

namespace {

QVariant amount(Currency c)
{
    return QVariant::fromValue(c);
}

} // namespace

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
    s->header->addRow({h.value(0), h.value(1), h.value(2), h.value(3), h.value(4), h.value(5).toInt(),
                       shipping, payment, amount(t.totalHt), amount(t.remise), amount(t.netHt),
                       amount(t.totalTva), amount(t.autreTaxe), amount(t.freight), amount(t.freightVat),
                       amount(t.totalTtc), amount(t.timbre), amount(t.totalTtc + t.timbre)});
    s->lines = std::make_unique<MemoryDataSource>(
        QStringLiteral("LigneProforma"),
        QStringList{QStringLiteral("Code_article"), QStringLiteral("Nom_Article"),
                    QStringLiteral("Qte_commande"), QStringLiteral("Pu"), QStringLiteral("Taux_remise"),
                    QStringLiteral("taux_tva"), QStringLiteral("MontantHT"), QStringLiteral("MontantTVA"),
                    QStringLiteral("MontantTTC")});
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT L.Code_article, A.Nom_Article, L.Qte_commande, L.Pu, L.Taux_remise, "
                                "L.taux_tva FROM Detail_Proforma L LEFT JOIN Article A ON A.Code_article = "
                                "L.Code_article WHERE L.Id_Proforma = ? ORDER BY L.num_ligne"),
                 {id})) {
        const Currency pu = Currency::fromDouble(r.value(3).toDouble());
        const TDataModule1::LineAmounts a = TDataModule1::SalesLineAmounts(
            r.value(2).toDouble(), pu, r.value(4).toDouble(), r.value(5).toDouble(), exempt);
        s->lines->addRow({r.value(0), r.value(1), r.value(2).toDouble(), amount(pu), r.value(4).toDouble(),
                          r.value(5).toDouble(), amount(a.net), amount(a.tax), amount(a.total)});
    }
    const QStringList clientFields{QStringLiteral("Code_client"), QStringLiteral("nom"),
                                   QStringLiteral("code_fis"),    QStringLiteral("art_imp"),
                                   QStringLiteral("reg_com"),     QStringLiteral("tel")};
    s->client = std::make_unique<MemoryDataSource>(QStringLiteral("Client"), clientFields);
    const auto client = db.rows(QStringLiteral("SELECT ") + clientFields.join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM Client WHERE Code_client = ?"),
                                {h.value(2)});
    if (!client.empty())
        s->client->addRow(client.front());
    s->company = companyReportSource(dm);
    return s;
}

int exportProformaPdf(TDataModule1 &dm, const QString &id, const QString &fileName)
{
    const auto sources = proformaReportSources(dm, id);
    if (!sources)
        throw tdv::db::EngineError(tdv::db::ErrorCode::NotFound, QStringLiteral("No pro-forma %1").arg(id));
    const tdv::report::PreparedReport pages = prepareDocumentPages(dm, ProformaModule, sources->list());
    tdv::report::exportPdf(pages, fileName, {.title = pages.name()});
    return pages.pageCount();
}

} // namespace tdv::data
