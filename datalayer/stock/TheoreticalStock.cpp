/*
 * Builds the six ordered UPDATE statements that recompute each article's quantities on order and
 * its theoretical stock from encours_stock. It runs them in one transaction, with optional
 * progress reporting after each statement.
 */
#include "datalayer/stock/TheoreticalStock.h"

#include "platform/db/Database.h"

namespace tdv::data {

std::vector<StockStatement> theoreticalStockStatements()
{
    // %1 takes the Article column to fill. An article with no matching encours_stock row gets NULL
    // from SUM, which the third and fourth statements turn into 0 before Theorique is computed.
    static const QString kOrdered = QStringLiteral(
        "UPDATE Article SET %1 = (SELECT SUM(quantite) FROM encours_stock WHERE Article.Num_Ligne = "
        "encours_stock.article_id AND encours_stock.type_mvt = ?)");
    return {
        {kOrdered.arg(QLatin1String("En_Cde_Client")), {QStringLiteral("S")}},
        {kOrdered.arg(QLatin1String("En_Cde_Four")), {QStringLiteral("E")}},
        {QStringLiteral("UPDATE Article SET En_Cde_Four = 0 WHERE En_Cde_Four IS NULL"), {}},
        {QStringLiteral("UPDATE Article SET En_Cde_Client = 0 WHERE En_Cde_Client IS NULL"), {}},
        {QStringLiteral("UPDATE Article SET Theorique = (Stock_actuel + En_Cde_Four) - En_Cde_Client"), {}},
        {QStringLiteral("UPDATE Article SET Theorique = (Stock_actuel + En_Cde_Four) - En_Cde_Client WHERE "
                        "Theorique IS NULL"),
         {}},
    };
}

void refreshTheoreticalStock(tdv::db::Database &company,
                             const std::function<void(int done, int total)> &progress)
{
    tdv::db::Transaction tx(company);
    const std::vector<StockStatement> statements = theoreticalStockStatements();
    for (size_t i = 0; i < statements.size(); ++i) {
        company.exec(statements[i].sql, statements[i].params);
        // progress is optional. With six statements it hears (1, 6) through (6, 6), each call made
        // after that statement has run.
        if (progress)
            progress(int(i) + 1, int(statements.size()));
    }
    tx.commit();
}

} // namespace tdv::data
