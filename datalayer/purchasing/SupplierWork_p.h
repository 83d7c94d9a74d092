#pragma once
// The unit of work of the supplier invoice list, the order conversions and
// the supplier credit notes: the level first, then the write locks of every
// table the unit writes (a busy table: EngineError TableBusy, nothing
// written), one transaction committed only when the unit answers done, and
// an engine error logged under the unit's label and answered as a refusal
// of `module` with the engine's message. Locks are released on every path.

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Refusal.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tdv::data::supplier {

// With `transaction` false the unit holds the locks only: its one write is
// a document save that is a transaction of its own (and whose hook writes
// the rest inside it).
template <class Work>
Refusal unitOfWork(TDataModule1 &dm, const char *module, int level, const QStringList &tables,
                   const char *label, Work &&work, bool transaction = true)
{
    if (UserLevel < level)
        return Refusal::refused(module, "strmsgAccessLevel", QString::number(level));
    tdv::db::Database &db = dm.mydb;
    try {
        tdv::db::TableLocks locks(db, tables);
        std::optional<tdv::db::Transaction> tx;
        if (transaction)
            tx.emplace(db);
        Refusal out = work(db);
        if (out.ok() && tx)
            tx->commit();
        return out;
    } catch (const tdv::db::EngineError &e) {
        if (e.code() == tdv::db::ErrorCode::TableBusy)
            throw;
        WriteErrorLog(e.message(), QString::fromLatin1(label));
        return Refusal::refused(module, "strmsgEngineError", e.message());
    } catch (const tdv::SilentAbort &) {
        // A routine of the data module has told the user already.
        return Refusal::refused(module, "strmsgOperationRefused");
    } catch (const std::overflow_error &e) {
        WriteErrorLog(QString::fromUtf8(e.what()), QString::fromLatin1(label));
        return Refusal::refused(module, "strmsgEngineError", QString::fromUtf8(e.what()));
    }
}

inline tdv::db::Currency money(const QVariant &v)
{
    return v.isNull() ? tdv::db::Currency() : tdv::db::Currency::fromDouble(v.toDouble());
}

} // namespace tdv::data::supplier
