#pragma once
// The client order list as units of work: the rows it shows (filtered by
// client, state and period), its spreadsheet export, and the commands it
// runs on one order: the conversions into an invoice and a delivery note,
// the automatic cash payment, deletion, duplication and the counter sale.
//
//   using namespace tdv::data;
//   OrderListFilter f{.client = "CL01", .state = OrderState::NotInvoiced,
//                     .from = QDate(2026, 3, 1), .to = QDate(2026, 3, 31)};
//   if (auto out = checkOrderFilter(*DataModule1, f); !out.ok()) return show(out.text());
//   QList<OrderListRow> rows = orderList(DataModule1->mydb, f);
//
//   QString numFact; int id = 0;
//   if (auto out = transferOrderToInvoice(*DataModule1, "CC0007", &numFact, &id); !out.ok())
//       show(out.text());        // "strmsgCommandeBlocked": ask, then again with unblock = true
//
// Every command checks the user's level first, then its refusals, and writes
// in one transaction under the write locks of the tables it changes; a
// refusal or a failure writes nothing, and success is answered only after
// the commit. Refusals carry keys of section "Orders" (or "Invoices" for
// those of the invoice's own save). A busy table raises EngineError TableBusy
// with nothing written.

#include "datalayer/documents/Orders.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TDataModule1;

namespace tdv::data {

enum class OrderState { Both, Invoiced, NotInvoiced };

struct OrderListFilter {
    QString client; // empty: every client
    OrderState state = OrderState::Both;
    QDate from, to; // both invalid: every date; else the days from..to, both included
};
// A client that does not exist, a period without its start or its end, or
// ending before it starts.
Refusal checkOrderFilter(TDataModule1 &dm, const OrderListFilter &filter);

struct OrderListRow {
    int id = 0; // COMMANDE_ID
    QString number, numFact, client, clientName, voucher;
    QDate date;
    bool delivered = false, blocked = false, transferred = false, creditNote = false;
    OrderTotals totals;
};
// The orders the filter keeps, in number order (every value bound).
QList<OrderListRow> orderList(tdv::db::Database &db, const OrderListFilter &filter = {});
// The order numbered `number` (letter case aside); empty when none.
QString orderNumberLike(tdv::db::Database &db, const QString &number);
// Writes the spreadsheet of the listed orders: a title row, then one row per
// order (number, date, client code, client name, total HT, VAT, total HT +
// VAT). Level 3.
Refusal exportOrderList(const QList<OrderListRow> &rows, const QString &fileName);

// Whether the company has at least one client and one article: an order
// needs both.
bool hasClientsAndArticles(tdv::db::Database &db);

// Whether delivery notes name the order.
bool orderHasDeliveryNotes(tdv::db::Database &db, const QString &number);

// ---- conversions ----------------------------------------------------------------------------

// The invoice of the order, made by the invoice's own save (counter "FC",
// lines, tax rows, totals, pending stock at the invoice stage, the open line
// of the balance due), then the order's down payment re-attached to it; the
// invoice is settled only when its balance due is 0 or less. The order is
// transferred (Num_Fact, id_fact). Level 3; refused for an order gone,
// transferred (to an invoice or the counter) and, unless `unblock` (which
// unblocks it in the same transaction), blocked ("strmsgCommandeBlocked").
Refusal transferOrderToInvoice(TDataModule1 &dm, const QString &order, QString *numFact = nullptr,
                               int *invoiceId = nullptr, bool unblock = false);
// One delivery note of the whole order (the data module's conversion); every
// order line's delivered quantity is checked afterwards. Level 3; refused
// for an order at the counter, turned into a credit note, already with a
// delivery note, and blocked unless `unblock`.
Refusal transferOrderToDelivery(TDataModule1 &dm, const QString &order, QString *deliveryNote = nullptr,
                                bool unblock = false);
// The automatic cash payment of the order's invoice, found by its
// identifier: the invoice's whole net to pay (other taxes and the cash stamp
// included, the down payment deducted) on one settled "ESP" line that
// replaces its open lines; the invoice settled. Level 3; refused for an
// order not turned into an invoice, an invoice settled already, a paid
// counter voucher, and blocked unless `unblock`.
Refusal payOrderInCash(TDataModule1 &dm, const QString &order, QString *numReg = nullptr,
                       bool unblock = false);

// ---- deletion and duplication -----------------------------------------------------------------

struct OrderDeletion {
    bool deleteDeliveryNotes = false; // else they stay, without order
    bool cancelDownPayment = false;   // else an order with a down payment is refused
    bool unblock = false;             // else a blocked order is refused
};
// What deleting the order would refuse, asked before any question (the same
// checks under the same locks, rolled back).
Refusal checkDeleteOrder(TDataModule1 &dm, const QString &order, const OrderDeletion &how = {});
// Deletes the order in one transaction: its lines, tax rows, pending rows,
// the pro-forma freed, its delivery notes deleted or detached, its invoice
// (not validated, no settled payment) with its lines, tax rows, open lines
// and pending rows, the invoice's number recorded for reuse, and its down
// payment when `cancelDownPayment`. Level 3; refused at the counter, with a
// line whose stock moved, a validated invoice, settled payments on the
// invoice, a down payment not cancelled, and blocked unless `unblock`.
Refusal deleteOrder(TDataModule1 &dm, const QString &order, const OrderDeletion &how = {});
// Cancels an article of a saved order: every line of it, their pending rows
// and the article's lines on the order's invoice, then the totals. When it
// is the order's only article the whole order is deleted (deleteOrder, the
// same refusals). Level 3; refused for a blocked order, a delivered line, a
// validated invoice and a line whose stock moved.
Refusal cancelOrderArticle(TDataModule1 &dm, const QString &order, const QString &article,
                           const OrderDeletion &how = {});
// A copy of the order under the next order number, dated today: not
// transferred, delivered, blocked or paid; lines undelivered with no
// movement; tax rows, totals and pending stock of its own. Level 3.
Refusal duplicateOrder(TDataModule1 &dm, const QString &order, QString *number = nullptr);

// ---- counter sales ----------------------------------------------------------------------------

// Puts the order at the counter: a voucher "BP" + the next "BP" counter
// value, of the order's net to pay; the order transferred. Level 3; refused
// for an invoiced order, one at the counter already, and blocked unless
// `unblock`.
Refusal transferOrderToCounter(TDataModule1 &dm, const QString &order, QString *voucher = nullptr,
                               bool unblock = false);
// Deletes the order's voucher and gives the order back (its note kept).
// Level 3; refused without a voucher, for a validated or paid voucher, an
// invoiced or blocked order.
Refusal cancelCounterTransfer(TDataModule1 &dm, const QString &order);
// The counter sale's cash payment: one settled "ESP" row of the voucher's
// amount, its number in the voucher. Level 3; refused without a voucher, for
// a paid one, and blocked unless `unblock`.
Refusal payCounterSale(TDataModule1 &dm, const QString &order, QString *numReg = nullptr,
                       bool unblock = false);
// Whether the user may open the voucher template in the designer: level 5
// and the user's own password typed again.
Refusal mayEditVoucherTemplate(tdv::db::Database &common, int userId, const QString &typedPassword);

} // namespace tdv::data
