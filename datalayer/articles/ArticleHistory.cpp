#include "datalayer/articles/ArticleHistory.h"

#include "platform/db/Database.h"
#include "platform/db/DateValues.h"

namespace tdv::data {

MonthlyQuantities monthlyInvoicedQuantities(db::Database &company, HistorySource source,
                                            const QString &codeArticle, bool validated)
{
    MonthlyQuantities months{};
    // The lines are read with their invoice's date and grouped here: the
    // month of a date has no common spelling in the two engines' SQL. The
    // flags are read rather than compared in SQL so that an invoice whose
    // flag was never set counts as not validated and not credited.
    const QString sql =
        source == HistorySource::Sales
            ? QStringLiteral("SELECT F.Date_fact, F.Valider, F.Avoir_Valider, L.Qte_commande "
                             "FROM facture_ligne L INNER JOIN Facture F ON L.id_fact = F.Num_Ligne "
                             "WHERE L.Code_article = ?")
            : QStringLiteral(
                  "SELECT F.Date_fact, F.Valider, F.Avoir_Valider, L.Qte_commande "
                  "FROM facture_ligne_achat L INNER JOIN Facture_Achat F ON L.Id_Facture = F.Id_Facture "
                  "WHERE L.Code_article = ?");
    for (const QVariantList &r : company.rows(sql, {codeArticle})) {
        const QDate date = db::dateFromStorage(r.at(0));
        if (!date.isValid())
            continue;
        if (r.at(1).toBool() != validated || r.at(2).toBool())
            continue;
        months[size_t(date.month() - 1)] += r.at(3).toDouble();
    }
    return months;
}

} // namespace tdv::data
