#pragma once
// What the order's units of work share (the edit, the down payment and the
// list's commands): the stored order as they read it, refusals found deep
// inside a transaction, and the unit of work itself.

#include "datalayer/documents/Orders.h"
#include "datalayer/documents/SalesWork_p.h"

#include <QDate>
#include <QString>

#include <optional>

namespace tdv::data::order {

constexpr int kOrderNumberSize = 8; // Commande_Client.Num_Commande

struct StoredOrder {
    QString number, client, numFact, voucher, codeReg, proforma;
    QDate date;
    int idFact = 0, id = 0;
    bool transferred = false, blocked = false, creditNote = false;
    tdv::db::Currency acompte;
};
std::optional<StoredOrder> readOrder(tdv::db::Database &db, const QString &number);

// A refusal found inside a unit of work: rolled back, then answered.
struct Refused {
    Refusal outcome;
};

tdv::db::Currency money(const QVariant &v);
// Tests stop a unit of work after any write by throwing from
// TDataModule1::documentStepHook().
void step(const char *routine);
Refusal levelRefusal(int level);
// Whether stock has moved for a line of the order (elements of composed
// articles included).
bool anyLinePosted(TDataModule1 &dm, const StoredOrder &o);
// The number of a new order: the company's order prefix and the next "CC"
// counter value no order of `date`'s year bears, the counter moved to it.
// Inside the caller's transaction, with the counters table write-locked.
QString nextOrderNumber(TDataModule1 &dm, const QDate &date);
// The greatest COMMANDE_ID plus one (1 for the first order).
int nextOrderId(tdv::db::Database &db);

// Runs `work(db)` under the write locks of `tables` (each waited for a
// moment) in one transaction, committed only when it answers done; a
// Refused thrown inside is rolled back and answered.
template <class Work>
Refusal orderUnitOfWork(TDataModule1 &dm, const QStringList &tables, const char *label, Work &&work)
{
    try {
        return shortUnitOfWork(dm, tables, label, std::forward<Work>(work));
    } catch (const Refused &r) {
        return r.outcome;
    }
}

} // namespace tdv::data::order
