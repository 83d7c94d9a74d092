#pragma once
// What the purchase units of work share: the level check, the locks of the
// tables a unit writes (a busy table: EngineError TableBusy, nothing
// written), one transaction committed only when the unit answers done, and
// engine errors logged and given back as a refusal.

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/DocumentService.h"
#include "datalayer/purchasing/PurchaseOutcome.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <QStringList>

#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"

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

// The numbered save of a purchase document: `work` takes the number (into
// `number`), writes it into the header and saves the edit, in one
// transaction under the counters' and pending stock's locks (and `more`).
// On any failure every change stays pending, the header's number field
// goes back to what it was, and the failure is answered as a refusal: a
// number of the year (`usedKey`), a number longer than its field, an engine
// error (logged under `label`), a routine that told the user already.
template <class Work>
PurchaseOutcome numberedSave(DocumentEdit &edit, const QStringList &more, const char *usedKey,
                             const char *label, const QString &number, Work &&work)
{
    tdv::db::Database &db = edit.database();
    const QString numberField = QString::fromLatin1(edit.kind().numberField);
    const QString previous = edit.header().fieldByName(numberField)->asString();
    try {
        tdv::db::TableLocks locks(
            db, QStringList{QStringLiteral("compteur"), QStringLiteral("encours_stock")} + more);
        tdv::db::Transaction tx(db);
        work();
        edit.beforeCommit = nullptr;
        tx.commit();
        return {};
    } catch (...) {
        edit.beforeCommit = nullptr;
        if (edit.header().fieldByName(numberField)->asString() != previous) {
            edit.header().edit();
            edit.header().fieldByName(numberField)->setAsString(previous);
            edit.header().post();
        }
        try {
            throw;
        } catch (const tdv::db::EngineError &e) {
            if (e.code() == tdv::db::ErrorCode::TableBusy)
                throw;
            if (e.code() == tdv::db::ErrorCode::KeyViolation)
                return PurchaseOutcome::refused(usedKey, QStringLiteral(" : ") + number);
            if (e.code() == tdv::db::ErrorCode::InvalidValue && e.context() == numberField)
                return PurchaseOutcome::refused("strmsgNumberTooLong", number);
            return engineRefusal(e, label);
        } catch (const tdv::SilentAbort &) {
            return PurchaseOutcome::refused("strmsgOperationRefused");
        }
    }
}

} // namespace tdv::data::purchase
