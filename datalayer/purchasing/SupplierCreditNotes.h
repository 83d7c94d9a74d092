#pragma once
// The supplier credit notes (Avoir_Four, Detail_avoir_four,
// Remboursement_Four): the list's rows, the validation (the credited
// invoice's lines copied, that invoice's payments and the invoice flagged,
// optionally the goods taken back out of stock) and the refund. Each checks
// the level (4), then its refusals under the locks of the tables it writes,
// and writes in one transaction: a refusal or an engine error leaves nothing
// written; a busy table raises EngineError TableBusy.
//
//   using namespace tdv::data;
//   QList<SupplierCreditNoteRow> rows = supplierCreditNoteList(dm.mydb);
//   validateSupplierCreditNote(dm, rows[0].id, /*returnStock*/ true);
//   refundSupplierCreditNote(dm, rows[0].id);         // validated, not refunded, unused
//
// A credit note is made by the supplier invoice list
// (transferSupplierInvoiceToCreditNote). Refusals are Refusals of module
// "SupplierCreditNotes".

#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

Refusal supplierCreditNoteRefusal(const char *key, const QString &detail = {});

struct SupplierCreditNoteRow {
    int id = 0; // Num_Ligne
    QString number, invoiceNumber, invoiceId, supplier, supplierName, order;
    QDate date;
    bool validated = false, refunded = false;
    tdv::db::Currency amount, refundedAmount;
    tdv::db::Currency total; // stamp + total before tax + VAT - discount
};
// Every supplier credit note, in Num_Ligne order.
QList<SupplierCreditNoteRow> supplierCreditNoteList(tdv::db::Database &db);

// Level 4; a validated credit note is refused ("strmsgAvoirValidated").
// Copies every line of the credited invoice at its full quantity, flags
// the payments of that invoice (by its identifier) credited and validated,
// the invoice validated with its credit note validated, the credit note
// validated, and with `returnStock` writes one exit movement per
// stock-managed line (consecutive numbers, operation "A"; the line keeps
// its movement's number).
Refusal validateSupplierCreditNote(TDataModule1 &dm, int creditNoteId, bool returnStock);

// Level 4; refused unless validated ("strmsgAvoirNotValidated"), not yet
// refunded ("strmsgAlreadyRembourser") and used by no supplier payment of
// its supplier ("strmsgAvoirIsInPayment"). Records the refund of the
// credit note's total and marks it refunded.
Refusal refundSupplierCreditNote(TDataModule1 &dm, int creditNoteId);

} // namespace tdv::data
