#pragma once
// The update of VAT rates of open client orders after a change of rates
// (file maintenance of the extensions library): the unvalidated lines of the
// client orders dated in a period take their article's current rate, and
// each order touched gets its totals again (storeOrderTotals) and one
// journal row. One unit of work under the locks of the orders, their lines,
// their tax rows and the invoices; it runs only while this user is the only
// one connected (an unreadable count refuses).
//
//   if (auto out = checkMaintenanceAlone(common); !out.ok()) return show(out.text());
//   VatRateUpdateResult done;
//   Refusal out = updateOpenOrderVatRates(dm, common, from, to, &done);
//   if (out.is("strmsgNoCriteria")) …   // no order line in the period: nothing written
//
// Refusals are of section "VatRateUpdate": strmsgNotAlone, strmsgIncorrectDateFrom,
// strmsgIncorrectDateTo, strmsgIntervalIncorrect, strmsgFiscalYear (+ the fiscal
// year), strmsgNoCriteria, strmsgTableBusy (+ the table), strmsgEngineError (+ the
// engine's message). A refusal writes nothing.

#include "datalayer/routines/Refusal.h"

#include <QDate>
#include <QStringList>

#include <functional>

class TDataModule1;
namespace tdv::db {
class Database;
}

namespace tdv::data {

struct VatRateUpdateResult {
    QStringList orders; // the orders whose lines were re-rated, in number order
    int lines = 0;      // unvalidated lines that took their article's rate
};

// Only this user connected to the company folder (users.Connected), else
// strmsgNotAlone; an unreadable count refuses too.
Refusal checkMaintenanceAlone(tdv::db::Database &common);

// The period's checks, in the window's order: start, end, end before start,
// then the years of the company's fiscal year (Parametre.Debut_exercice and
// Fin_exercice; a company without a fiscal-year start accepts any period).
Refusal checkVatRatePeriod(tdv::db::Database &company, const QDate &from, const QDate &to);

// Orders dated from `from` to `to` inclusive. The journal rows read
// "<journalText> <order number>". A line whose article no longer exists
// keeps its rate; the lines of an exempt client's order take 0 %, as the
// order's save gives them. Invoices made from an order keep their own
// lines and totals. `progress` hears (orders done, orders, the order's
// number) after each order, for a wait window.
Refusal
updateOpenOrderVatRates(TDataModule1 &dm, tdv::db::Database &common, const QDate &from, const QDate &to,
                        VatRateUpdateResult *result = nullptr,
                        const std::function<void(int done, int total, const QString &order)> &progress = {});

} // namespace tdv::data
