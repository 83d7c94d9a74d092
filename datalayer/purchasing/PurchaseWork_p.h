#pragma once
// What the purchase units of work share: the level check, the locks of the
// tables a unit writes (a busy table: EngineError TableBusy, nothing
// written), one transaction committed only when the unit answers done, and
// engine errors logged and given back as a refusal.

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchaseOutcome.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <QStringList>

#include <stdexcept>

namespace tdv::data::purchase {

inline PurchaseOutcome levelRefusal(int level)
{
    return PurchaseOutcome::refused("strmsgAccessLevel", QString::number(level));
}

// A refusal found inside a unit of work: rolled back, then answered.
struct Refused {
    PurchaseOutcome outcome;
};
[[noreturn]] inline void refuse(const char *key, const QString &detail = {})
{
    throw Refused{PurchaseOutcome::refused(key, detail)};
}

// An engine error met by a unit of work, logged under `label`, as a refusal.
inline PurchaseOutcome engineRefusal(const tdv::db::EngineError &e, const char *label)
{
    WriteErrorLog(e.message(), QString::fromLatin1(label));
    return PurchaseOutcome::refused("strmsgEngineError", e.message());
}

template <class Work>
PurchaseOutcome unitOfWork(TDataModule1 &dm, int level, const QStringList &tables, const char *label,
                           Work &&work)
{
    if (UserLevel < level)
        return levelRefusal(level);
    tdv::db::Database &db = dm.mydb;
    try {
        tdv::db::TableLocks locks(db, tables);
        tdv::db::Transaction tx(db);
        work(db);
        tx.commit();
        return {};
    } catch (const Refused &r) {
        return r.outcome;
    } catch (const tdv::db::EngineError &e) {
        if (e.code() == tdv::db::ErrorCode::TableBusy)
            throw;
        return engineRefusal(e, label);
    } catch (const tdv::SilentAbort &) {
        return PurchaseOutcome::refused("strmsgOperationRefused");
    }
}

inline double asNumber(const QVariant &v)
{
    return v.toDouble();
}

} // namespace tdv::data::purchase
