#pragma once
// The shape every stock command of the data layer shares (not part of its
// interface): the write locks of its tables, then one transaction around
// the work, committed only when the work says so. A busy table reaches the
// caller as EngineError TableBusy with nothing written; any other engine
// error is rolled back, logged under the command's label, shown, then
// SilentAbort.

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"

#include <QStringList>

#include <optional>

namespace tdv::data::dm {

// `work(db)` gives the command's result; `commits(result)` whether it is kept.
// On `db` (the common database's tables), or the company database below.
template <class Work, class Commits>
auto lockedUnitOfWorkOn(TDataModule1 &module, db::Database &db, const QString &label,
                        const QStringList &tables, Work &&work, Commits &&commits)
{
    std::optional<db::EngineError> failure;
    decltype(work(db)) out{};
    try {
        tdv::ui::WaitCursor wait;
        db::TableLocks locks(db, tables);
        db::Transaction tx(db);
        out = work(db);
        if (commits(out))
            tx.commit();
    } catch (const db::EngineError &e) {
        if (e.code() == db::ErrorCode::TableBusy)
            throw;
        failure = e;
    }
    if (failure) {
        reportEngineError(module, *failure, label);
        tdv::abortSilently();
    }
    return out;
}

template <class Work, class Commits>
auto lockedUnitOfWork(TDataModule1 &module, const QString &label, const QStringList &tables, Work &&work,
                      Commits &&commits)
{
    return lockedUnitOfWorkOn(module, companyDb(module.Session1), label, tables, std::forward<Work>(work),
                              std::forward<Commits>(commits));
}

// Whether the user is alone in the database: the commands that rewrite what
// every workstation sees ask it first. A count that cannot be read is no
// proof of it (its error goes to the error log under `label`).
inline bool userAlone(TDataModule1 &module, const QString &label)
{
    try {
        return connectedUserCount(*module.Session1.openDatabase(QStringLiteral("quelsor"))) <= 1;
    } catch (const db::EngineError &e) {
        WriteErrorLog(e.message(), label);
        return false;
    }
}

} // namespace tdv::data::dm
