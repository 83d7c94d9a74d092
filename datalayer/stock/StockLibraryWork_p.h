#pragma once
// What the stock library's units of work (the movement journal and the
// regulation) share, not part of their interface: the editions that keep
// stock per warehouse, and the locked unit of work that answers a busy
// table as a refusal of the caller's text module.

#include "datalayer/routines/Refusal.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockWork_p.h"

#include <QStringList>

namespace tdv::data::stocklib {

inline bool perWarehouseEdition()
{
    return Edition == QLatin1String("stock") || Edition == QLatin1String("expert");
}

// `work(db)` under the write locks of `tables` in one transaction, kept
// when it refuses nothing. A busy table: the refusal "strmsgTableBusy" of
// `textModule`, nothing written.
template <class Work>
Refusal refusingUnitOfWork(TDataModule1 &module, const char *textModule, const char *label,
                           const QStringList &tables, Work &&work)
{
    try {
        return dm::lockedUnitOfWork(module, QString::fromLatin1(label), tables, std::forward<Work>(work),
                                    [](const Refusal &r) { return r.ok(); });
    } catch (const db::EngineError &e) {
        if (e.code() == db::ErrorCode::TableBusy)
            return Refusal::refused(textModule, "strmsgTableBusy");
        throw;
    }
}

} // namespace tdv::data::stocklib
