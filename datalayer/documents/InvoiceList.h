#pragma once
// The client invoice list as units of work: the rows it shows (filtered by
// client, state and period, sorted by any column), and the commands it runs
// on one invoice: validation, posting to accounting, cancellation, and the
// conversions into a credit note, a delivery note or a duplicate.
//
//   using namespace tdv::data;
//   InvoiceListFilter f{.client = "CL01", .state = InvoiceState::Validated,
//                       .from = QDate(2026, 3, 1), .to = QDate(2026, 3, 31)};
//   if (auto out = checkInvoiceFilter(*DataModule1, f); !out.ok()) return show(invoiceListMessage(out));
//   QList<InvoiceListRow> rows = invoiceList(DataModule1->mydb, f, InvoiceColumn::Date, false);
//
//   QString avoir;
//   if (auto out = transferToCreditNote(*DataModule1, id, &avoir); !out.ok()) show(invoiceListMessage(out));
//
// Every command checks the user's level first, then its refusals, and
// writes in one transaction under the write locks of the tables it
// changes; a refusal writes nothing. Refusals carry a translation key of
// section "InvoiceList" (or "Invoices" for those the invoice card shares).
// A busy table raises EngineError TableBusy with nothing written.

#include "datalayer/documents/Invoices.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

// The text of a key of section "InvoiceList".
QString invoiceListText(const char *key);
// The text of a refusal of these routines, in the interface language.
QString invoiceListMessage(const Refusal &out);

enum class InvoiceState { Both, Validated, NotValidated };

struct InvoiceListFilter {
    QString client; // empty: every client
    InvoiceState state = InvoiceState::Both;
    QDate from, to; // both invalid: every date; else the days from..to, both included
};
// A client that does not exist, a period without its start or its end, or
// ending before it starts.
Refusal checkInvoiceFilter(TDataModule1 &dm, const InvoiceListFilter &filter);

// ---- what the client and the supplier invoice lists share -----------------------------------
// The refusal key of what is wrong with a list's period: the list's own
// keys for a missing start or end, "strmsgIncorrectPeriod" for an end before
// the start; null when both ends are invalid (every date) or valid in order.
const char *listPeriodFault(const QDate &from, const QDate &to, const char *noStart, const char *noEnd);
// The conditions of a list's filter on its headers (alias f), appended to
// `sql` with their values: the party in `partyColumn`, letter case aside
// (an empty `party`: every one), the state (an invoice never validated may
// carry no value), the period as whole days whatever time a date carries.
void addInvoiceListConditions(QString &sql, QVariantList &params, const QString &partyColumn,
                              const QString &party, InvoiceState state, const QDate &from, const QDate &to);

// The columns of the list, in their order on screen.
enum class InvoiceColumn {
    Id,
    Piece, // prefix and number as printed
    Number,
    Date,
    Settled, // "Régler ?"
    Validated,
    Posted, // posted to accounting
    Order,
    Client,
    ClientName,
    TotalHt,
    Discount,
    NetHt,
    TotalTva,
    OtherTaxes,
    FreightTtc,
    TotalTtc,
    Stamp,
    DownPayment,
    NetToPay,
};
constexpr int kInvoiceColumnCount = int(InvoiceColumn::NetToPay) + 1;

// One row of the list.
struct InvoiceListRow {
    int id = 0;
    QString number, order, client, clientName, creditNote, settledStatus;
    QDate date;
    bool validated = false, posted = false, blocked = false, transferred = false, creditNoteValidated = false;
    InvoiceTotals totals;
};
// The value a column shows and sorts by.
QVariant invoiceColumnValue(const InvoiceListRow &row, InvoiceColumn column);
// The invoices the filter keeps, sorted by the column's own value (the id
// breaks ties).
QList<InvoiceListRow> invoiceList(tdv::db::Database &db, const InvoiceListFilter &filter,
                                  InvoiceColumn sortBy = InvoiceColumn::Id, bool ascending = true);

// The invoice numbered `number` (letter case aside); 0 when there is none.
int invoiceIdByNumber(tdv::db::Database &db, const QString &number);
// Whether a delivery note was made from the invoice.
bool isInvoiceDelivered(tdv::db::Database &db, int invoiceId);
// The settled payments of the invoice (what a credit note gives back).
tdv::db::Currency settledAmount(tdv::db::Database &db, int invoiceId);

// Validates the invoice (level 4). A blocked invoice is refused with
// "strmsgBlockedUnblock" unless `unblock`, which clears the flag in the same
// transaction.
Refusal validateInvoice(TDataModule1 &dm, int invoiceId, bool unblock = false);

// Marks the invoice posted to accounting (level 4); it must be validated
// and not blocked.
Refusal markPosted(TDataModule1 &dm, int invoiceId);
// Marks every invoice dated from..to posted (level 4); `marked` receives
// how many.
Refusal markPeriodPosted(TDataModule1 &dm, const QDate &from, const QDate &to, int *marked = nullptr);

enum class DeliveryNotes { Delete, Detach };
// Cancels the invoice (level 4): refused when blocked, transferred into a
// credit note, carrying a settled payment or a line whose stock moved.
// Otherwise, in one transaction: the order it came from becomes invoiceable
// again, its lines, pending-stock rows, open payment lines and tax rows go
// with it, and its delivery notes are deleted (with their lines and pending
// rows) or kept as documents of their own.
Refusal cancelInvoice(TDataModule1 &dm, int invoiceId, DeliveryNotes notes);
// What cancelInvoice would refuse (level, blocked, transferred, settled
// payments, stock moved), asked before any question; nothing is written
// (the checks run under the same locks in a transaction rolled back).
Refusal checkCancelInvoice(TDataModule1 &dm, int invoiceId);

// A credit note of the settled payments of a validated invoice, every line
// at its invoiced quantity (level 4). When the invoice's order is blocked
// the refusal is "strmsgOrderBlocked" unless `unblockOrder`. A credit-note
// number that does not fit its field is refused.
Refusal transferToCreditNote(TDataModule1 &dm, int invoiceId, QString *creditNote = nullptr,
                             bool unblockOrder = false);
// Deletes the credit note made from the invoice while it is not validated
// and leaves the invoice validated and not transferred (level 4).
Refusal cancelCreditNoteTransfer(TDataModule1 &dm, int invoiceId);

// One delivery note of every line of the invoice (level 3); refused for a
// blocked or transferred invoice or one already delivered.
Refusal transferToDelivery(TDataModule1 &dm, int invoiceId, QString *deliveryNote = nullptr);

// A new invoice copied from the invoice: same date, client, prices and
// blocked flag; a new number; no order, due date, stamp, down payment or
// freight; lines not delivered; totals, tax rows, pending stock and one open
// payment line of its recomputed net to pay. An invoice number that does not
// fit its field is refused.
Refusal duplicateInvoice(TDataModule1 &dm, int invoiceId, QString *number = nullptr, int *newId = nullptr);

} // namespace tdv::data
