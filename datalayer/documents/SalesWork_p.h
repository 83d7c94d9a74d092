#pragma once
// What the short sales units of work run from a card in consultation share
// (payment lines, other taxes, recalculation): one table's write lock waited
// for a moment, one transaction, refusals rolled back, engine errors logged
// and given back as a refusal. A table still busy after the wait raises
// EngineError TableBusy with nothing written.

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <QStringList>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tdv::data {

// A write lock held for a short unit of work, waited for a moment when
// another workstation holds it; released on destruction.
class ShortTableLock {
public:
    ShortTableLock(tdv::db::Database &db, const QString &table);
    ~ShortTableLock();
    ShortTableLock(const ShortTableLock &) = delete;
    ShortTableLock &operator=(const ShortTableLock &) = delete;

private:
    tdv::db::Database &db_;
    QString table_;
};

// An amount the currency cannot hold, met by a unit of work (a sum, a
// total, what is left to pay): logged under `label` and given back as the
// refusal "strmsgAmountOutOfRange"; the unit has been rolled back.
inline Refusal amountOutOfRange(const std::overflow_error &e, const QString &label)
{
    WriteErrorLog(invoiceText("strmsgAmountOutOfRange") + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                      QLatin1Char(')'),
                  label);
    return invoiceRefusal("strmsgAmountOutOfRange");
}

// Runs `work(db)` on the company database under the locks of `tables` (in
// that order) in one transaction, committed only when it answers done.
template <class Work>
Refusal shortUnitOfWork(TDataModule1 &dm, const QStringList &tables, const char *label, Work &&work)
{
    tdv::db::Database &db = dm.mydb;
    try {
        std::vector<std::unique_ptr<ShortTableLock>> locks;
        for (const QString &table : tables)
            locks.push_back(std::make_unique<ShortTableLock>(db, table));
        tdv::db::Transaction tx(db);
        Refusal out = work(db);
        if (out.ok())
            tx.commit();
        return out;
    } catch (const tdv::db::EngineError &e) {
        if (e.code() == tdv::db::ErrorCode::TableBusy)
            throw;
        if (e.code() == tdv::db::ErrorCode::InvalidValue && e.context() == QLatin1String("Num_Reg"))
            return invoiceRefusal("strmsgNumberTooLong", e.message());
        WriteErrorLog(e.message(), QString::fromLatin1(label));
        return invoiceRefusal("strmsgEngineError", e.message());
    } catch (const tdv::SilentAbort &) {
        // A routine of the data module has told the user already.
        return invoiceRefusal("strmsgOperationRefused");
    } catch (const std::overflow_error &e) {
        return amountOutOfRange(e, QString::fromLatin1(label));
    }
}

template <class Work>
Refusal shortUnitOfWork(TDataModule1 &dm, const QString &table, const char *label, Work &&work)
{
    return shortUnitOfWork(dm, QStringList{table}, label, std::forward<Work>(work));
}

} // namespace tdv::data
