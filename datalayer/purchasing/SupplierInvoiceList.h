#pragma once
// The rows and commands of the supplier invoice list, each command a unit
// of work: the level first, then its refusals under the write locks of the
// tables it writes, then one transaction (a refusal or an engine error
// writes nothing; a busy table raises EngineError TableBusy).
//
//   using namespace tdv::data;
//   SupplierInvoiceListFilter f{.supplier = "F1", .state = InvoiceState::Validated,
//                               .from = QDate(2026, 3, 1), .to = QDate(2026, 3, 31)};
//   if (auto out = checkSupplierInvoiceFilter(dm, f); !out.ok()) show(out.text());
//   auto rows = supplierInvoiceList(dm.mydb, f, SupplierInvoiceColumn::TotalTtc, false);
//   validateSupplierInvoice(dm, id);   markSupplierInvoicePosted(dm, id);
//   deleteSupplierInvoice(dm, id);     // lines, pending rows, receptions, taxes, charges, scans, links
//   transferSupplierInvoiceToCreditNote(dm, id, &number);  cancelSupplierCreditNoteTransfer(dm, id);
//
// Refusals are Refusals of module "SupplierInvoiceList".

#include "datalayer/documents/InvoiceList.h"
#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

Refusal supplierInvoiceListRefusal(const char *key, const QString &detail = {});

struct SupplierInvoiceListFilter {
    QString supplier; // empty: every supplier
    InvoiceState state = InvoiceState::Both;
    QDate from, to; // both invalid: every date; else the days from..to, both included
};
// A supplier that does not exist ("strmsgFourInexistant"), a period
// without its start ("strmsgFrom") or its end ("strmsgTo"), or ending
// before it starts ("strmsgIncorrectPeriod").
Refusal checkSupplierInvoiceFilter(TDataModule1 &dm, const SupplierInvoiceListFilter &filter);

// The columns of the list, in their order on screen.
enum class SupplierInvoiceColumn {
    Id,
    Piece, // number/year
    Number,
    Date,
    Order,
    Validated,
    Supplier,
    SupplierName,
    TotalHt,
    Discount,
    TotalTva,
    OtherTaxes,
    TotalTtc,
    OtherCosts,
    Stamp,
    DownPayment,
    NetToPay,
    Transferred, // to a credit note
};
constexpr int kSupplierInvoiceColumnCount = int(SupplierInvoiceColumn::Transferred) + 1;

struct SupplierInvoiceListRow {
    QString id, number, order, supplier, supplierName, creditNote;
    QDate date;
    bool validated = false, posted = false, blocked = false, transferred = false;
    tdv::db::Currency totalHt, discount, totalTva, otherTaxes, totalTtc, otherCosts, stamp, downPayment,
        netToPay;
};
// The value a column shows and sorts by.
QVariant supplierInvoiceColumnValue(const SupplierInvoiceListRow &row, SupplierInvoiceColumn column);
// The invoices the filter keeps, sorted by the column's own value (the id
// breaks ties, whichever the direction).
QList<SupplierInvoiceListRow> supplierInvoiceList(tdv::db::Database &db,
                                                  const SupplierInvoiceListFilter &filter,
                                                  SupplierInvoiceColumn sortBy = SupplierInvoiceColumn::Id,
                                                  bool ascending = true);
// The first invoice (in id order) whose supplier's number is `number`,
// letter case aside; empty when none.
QString supplierInvoiceIdByNumber(tdv::db::Database &db, const QString &number);

// Level 3; refuses a validated ("strmsgAlreadyValidated") or blocked
// ("strmsgPartLocked") invoice. Only the flag changes.
Refusal validateSupplierInvoice(TDataModule1 &dm, const QString &invoiceId);
// Marks the invoice, or every invoice dated from..to, posted to accounting
// (level 4); `marked` receives how many. Engine errors come back as refusals.
Refusal markSupplierInvoicePosted(TDataModule1 &dm, const QString &invoiceId);
Refusal markSupplierInvoicesPosted(TDataModule1 &dm, const QDate &from, const QDate &to,
                                   int *marked = nullptr);

// The tables whose rows belong to one supplier invoice and go with it: the
// field naming the invoice and, for tables shared by several kinds of
// document, the field and value of the kind. A table the folder lacks is
// skipped. Later tables of an invoice's own rows are added here.
struct InvoiceChildTable {
    QString table, idField, kindField, kind;
};
const QList<InvoiceChildTable> &supplierInvoiceChildTables();

// What the deletion would refuse, without writing: a credit-note transfer
// ("strmsgTransferedAvoir"), a validated ("strmsgPieceValiderEnAvoir") or
// blocked ("strmsgPartLocked") invoice, a line of the invoice or of a
// reception made from it whose stock moved ("strmsgCannotDeleteLine"), a
// settled payment other than an order's down payment ("strmsgSettledPayments").
Refusal checkDeleteSupplierInvoice(TDataModule1 &dm, const QString &invoiceId);
// Level 3. The checks again under the locks, then in one transaction: its
// pending rows ("FF", and "BR" of its receptions), its receptions and every
// line of them (the order lines they named received again by what is left),
// every row of supplierInvoiceChildTables() (lines, taxes, open payment
// lines, charges, scans, links), the invoice, and the order loses its link
// (not transferred, its lines name no invoice; its down payment goes back
// to it). The identifier is never given to a later invoice.
Refusal deleteSupplierInvoice(TDataModule1 &dm, const QString &invoiceId);

// The greatest identifier a deleted invoice held (0: none): a new invoice
// takes an identifier above it.
qint64 retiredSupplierInvoiceId(tdv::db::Database &db);

// The settled payments of the invoice: what its credit note is worth.
tdv::db::Currency supplierSettledAmount(tdv::db::Database &db, const QString &invoiceId);
// Level 4. Refuses a transferred ("strmsgTransferedAvoir"), not validated
// ("strmsgMustBeValidated") or unpaid ("strmsgHasNotPayment") invoice, a
// credit-note number longer than its field ("strmsgNumberTooLong"). Writes
// the credit note's header (no lines, not validated) worth the settled
// payments, and marks the invoice transferred with its number.
Refusal transferSupplierInvoiceToCreditNote(TDataModule1 &dm, const QString &invoiceId,
                                            QString *number = nullptr);
// Level 4. Refuses an invoice not transferred ("strmsgIsnOtTransferedAvoir")
// or whose credit note is validated ("strmsgAlreadyValidated"); deletes the
// credit note and its lines; the invoice ends validated, not transferred.
Refusal cancelSupplierCreditNoteTransfer(TDataModule1 &dm, const QString &invoiceId);

// The date a reception made from the invoice bears: its planned reception
// date, else today.
QDate supplierInvoiceReceptionDate(tdv::db::Database &db, const QString &invoiceId);
// Level 3. Refuses a blocked invoice ("strmsgPartLocked") or one a
// reception was already made from ("strmsgTransfertReceptionAlreadyDone",
// with that reception's date). One reception of every line, then every line
// delivered in full, in one transaction; `code` receives its number.
Refusal transferSupplierInvoiceToReception(TDataModule1 &dm, const QString &invoiceId,
                                           QString *code = nullptr);

} // namespace tdv::data
