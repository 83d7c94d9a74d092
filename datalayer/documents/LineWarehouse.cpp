/*
 * Moves one line, or every line, of a sales document to another warehouse, together with the
 * lines' pending-stock rows, as one unit under locks of the lines table and encours_stock. The
 * checks run first, in this order: access level, a non-blank warehouse code, a kind that has
 * lines, and then, under the locks, the warehouse, the header and each line concerned. Only when
 * every line passes are the lines and pending rows written and the transaction committed. Engine
 * errors are logged and answered as a refusal, except a busy table, which is rethrown.
 */
#include "datalayer/documents/LineWarehouse.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"

namespace tdv::data {

using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

Refusal changeLineWarehouse(TDataModule1 &dm, const DocumentKind &kind, const WarehouseChange &change)
{
    if (UserLevel < 4)
        return invoiceRefusal("strmsgAccessLevel", QStringLiteral("4"));
    // A blank or whitespace-only code counts as no change and is refused before any lock is taken.
    const QString depot = change.depot.trimmed();
    if (depot.isEmpty())
        return invoiceRefusal("strmsgNoChange");
    // A kind without lines is a caller error, so it is thrown rather than refused.
    if (!kind.hasLines())
        throw EngineError(ErrorCode::InvalidValue, QStringLiteral("Documents of this kind have no lines"));
    Database &db = dm.mydb;
    try {
        // The locks come before the warehouse check and the transaction, so the checks and the
        // writes see the same rows. The locks are released when this scope ends, whatever the
        // outcome.
        tdv::db::TableLocks locks(db,
                                  {QString::fromLatin1(kind.linesTable), QStringLiteral("encours_stock")});
        if (!dm.DepotExists(depot))
            return invoiceRefusal("strmsgIncorrectStore");
        tdv::db::Transaction tx(db);
        const auto head = db.rows(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                                      .arg(Database::quote(QString::fromLatin1(kind.numberField)),
                                           Database::quote(QString::fromLatin1(kind.dateField)),
                                           Database::quote(QString::fromLatin1(kind.headerTable)),
                                           Database::quote(QString::fromLatin1(kind.headerKey))),
                                  {change.documentKey});
        if (head.empty())
            return invoiceRefusal("strmsgNotFound");
        const QString number = head.front().value(0).toString();
        // The header's number and date identify the stock movements and pending-stock rows of the
        // document's lines.
        const QDate date = tdv::db::dateFromStorage(head.front().value(1));
        QString sql = QStringLiteral("SELECT num_ligne, Code_article FROM %1 WHERE %2 = ?")
                          .arg(Database::quote(QString::fromLatin1(kind.linesTable)),
                               Database::quote(QString::fromLatin1(kind.linesKey)));
        QVariantList params{change.documentKey};
        // With allLines false only lineId is kept. A lineId that is not in this document leaves
        // the list empty, which is refused as not found.
        if (!change.allLines) {
            sql += QStringLiteral(" AND num_ligne = ?");
            params << change.lineId;
        }
        const auto lines = db.rows(sql + QStringLiteral(" ORDER BY num_ligne"), params);
        if (lines.empty())
            return invoiceRefusal("strmsgNotFound");
        // Every line first: one that cannot move stops them all.
        for (const QVariantList &l : lines) {
            const int id = l.value(0).toInt();
            const QString article = l.value(1).toString();
            if (dm.IsLinePostedToStock(nullptr, id, number, article, date, true))
                return invoiceRefusal("strmsgAlreadyMouvementer", QStringLiteral(" ") + article);
            if (!dm.ArticleExistsInDepot(article, depot))
                return invoiceRefusal("strmsgItemNotAffected", QStringLiteral(" ") + article);
            // The stock the line will be taken from: the chosen warehouse's.
            if (!StockNegatif && !(dm.GetAvailableStock(depot, article) > 0))
                return invoiceRefusal("strmsgStockNegatifNotAllowed", QStringLiteral(" ") + article);
        }
        // Each line's pending-stock row follows it to the new warehouse, found by line id, kind
        // code, number and date.
        for (const QVariantList &l : lines) {
            db.exec(QStringLiteral("UPDATE %1 SET CODE_DEPOT = ? WHERE num_ligne = ?")
                        .arg(Database::quote(QString::fromLatin1(kind.linesTable))),
                    {depot, l.value(0)});
            dm.UpdateDepotEncoursStock(l.value(0).toInt(), QString::fromLatin1(kind.code),
                                       l.value(1).toString(), number, depot, date);
        }
        tx.commit();
    } catch (const EngineError &e) {
        if (e.code() == ErrorCode::TableBusy)
            throw;
        WriteErrorLog(e.message(), QStringLiteral("changeLineWarehouse"));
        return invoiceRefusal("strmsgEngineError", e.message());
    }
    return {};
}

} // namespace tdv::data
