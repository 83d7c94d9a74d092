#pragma once
// The refresh of the quantities on order and of the theoretical stock of
// every article from the pending-stock rows: En_Cde_Client (client kinds,
// "S"), En_Cde_Four (supplier kinds, "E"), then Theorique = Stock_actuel +
// En_Cde_Four - En_Cde_Client. One list of statements serves the program's
// data module (one statement at a time, with progress) and the statements
// of the reports library (all in one transaction).
//
//   tdv::data::refreshTheoreticalStock(company);

#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace tdv::db {
class Database;
}

namespace tdv::data {

struct StockStatement {
    QString sql;
    QVariantList params;
};
// The six statements of the refresh, in their order.
std::vector<StockStatement> theoreticalStockStatements();
// Runs them on `company` as one unit of work (all or nothing); `progress`
// hears (statements done, statements) after each one.
void refreshTheoreticalStock(tdv::db::Database &company,
                             const std::function<void(int done, int total)> &progress = {});

} // namespace tdv::data
