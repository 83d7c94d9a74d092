#pragma once
// What the pro-forma's units of work share (the card's commands and the
// list's conversions): the unit of work itself and refusals found deep inside
// a transaction.

#include "datalayer/documents/Proformas.h"
#include "datalayer/documents/SalesWork_p.h"

namespace tdv::data::proforma {

// A refusal found inside a unit of work: rolled back, then answered.
struct Refused {
    Refusal outcome;
};

tdv::db::Currency money(const QVariant &v);
// Tests stop a unit of work after any write by throwing from
// TDataModule1::documentStepHook().
void step(const char *routine);
Refusal levelRefusal(int level);

// Runs `work(db)` under the write locks of `tables` (each waited for a
// moment) in one transaction, committed only when it answers done; a
// Refused thrown inside is rolled back and answered; engine errors are
// logged under `label` and answered with the engine's message.
template <class Work>
Refusal proformaUnitOfWork(TDataModule1 &dm, const QStringList &tables, const char *label, Work &&work)
{
    try {
        return shortUnitOfWork(dm, tables, label, std::forward<Work>(work));
    } catch (const Refused &r) {
        return r.outcome;
    }
}

} // namespace tdv::data::proforma
