/*
 * Builds the in-memory data sources that sales-document templates print from, and writes a
 * prepared document as a PDF. clientReportSource and salesLinesSource each run one query with the
 * key bound as a parameter and copy the result into a MemoryDataSource whose columns are fixed by
 * the code. Line amounts are computed per row by TDataModule1::SalesLineAmounts and handed on as
 * Currency through reportAmount. exportDocumentPdf prepares the module's pages over the sources
 * the caller assembled, then exports them.
 */
#include "datalayer/documents/DocumentPrint.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/InvoicePrint.h"
#include "platform/db/Database.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

std::unique_ptr<tdv::report::MemoryDataSource> clientReportSource(tdv::db::Database &db, const QString &code)
{
    // One list serves as both the source's columns and the SELECT list, so the row's values line
    // up with the columns by position.
    const QStringList fields{QStringLiteral("Code_client"), QStringLiteral("nom"),
                             QStringLiteral("code_fis"),    QStringLiteral("art_imp"),
                             QStringLiteral("reg_com"),     QStringLiteral("tel")};
    auto client = std::make_unique<tdv::report::MemoryDataSource>(QStringLiteral("Client"), fields);
    const auto rows = db.rows(QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) +
                                  QStringLiteral(" FROM Client WHERE Code_client = ?"),
                              {code});
    // An unknown code leaves the source with no row; if several rows came back, only the first
    // would be added.
    if (!rows.empty())
        client->addRow(rows.front());
    return client;
}

std::unique_ptr<tdv::report::MemoryDataSource> salesLinesSource(tdv::db::Database &db, const QString &name,
                                                                const QString &linesTable,
                                                                const QString &keyField, const QVariant &key,
                                                                bool exempt)
{
    using tdv::db::Currency;
    auto lines = std::make_unique<tdv::report::MemoryDataSource>(
        name, QStringList{QStringLiteral("Code_article"), QStringLiteral("Nom_Article"),
                          QStringLiteral("Qte_commande"), QStringLiteral("Pu"), QStringLiteral("Taux_remise"),
                          QStringLiteral("taux_tva"), QStringLiteral("MontantHT"),
                          QStringLiteral("MontantTVA"), QStringLiteral("MontantTTC")});
    // The table and key field names are quoted into the SQL, while the key value is bound. The
    // LEFT JOIN keeps a line whose article is missing, with a null Nom_Article.
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT L.Code_article, A.Nom_Article, L.Qte_commande, L.Pu, L.Taux_remise, "
                                "L.taux_tva FROM %1 L LEFT JOIN Article A ON A.Code_article = L.Code_article "
                                "WHERE L.%2 = ? ORDER BY L.num_ligne")
                     .arg(tdv::db::Database::quote(linesTable), tdv::db::Database::quote(keyField)),
                 {key})) {
        // The unit price becomes a Currency before the amounts are computed, so net, tax and total
        // are derived from the exact price.
        const Currency pu = Currency::fromDouble(r.value(3).toDouble());
        const TDataModule1::LineAmounts a = TDataModule1::SalesLineAmounts(
            r.value(2).toDouble(), pu, r.value(4).toDouble(), r.value(5).toDouble(), exempt);
        // Values follow the column order declared above. Quantity, discount and VAT rate stay
        // doubles; the price and the three amounts go in as Currency.
        lines->addRow({r.value(0), r.value(1), r.value(2).toDouble(), reportAmount(pu), r.value(4).toDouble(),
                       r.value(5).toDouble(), reportAmount(a.net), reportAmount(a.tax),
                       reportAmount(a.total)});
    }
    return lines;
}

int exportDocumentPdf(TDataModule1 &dm, const QString &module,
                      const std::vector<tdv::report::ReportDataSource *> &sources, const QString &fileName)
{
    // The PDF's title is the prepared report's own name, and the page count returned is that of
    // the same prepared pages.
    const tdv::report::PreparedReport pages = prepareDocumentPages(dm, module, sources);
    tdv::report::exportPdf(pages, fileName, {.title = pages.name()});
    return pages.pageCount();
}

} // namespace tdv::data
