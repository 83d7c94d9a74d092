#pragma once
// Client payment lines (Reglement_Client) of an invoice as units of work:
// the open receivable line, settling and cancelling a settlement, deleting,
// correcting, splitting and merging lines, due dates, the down payment, and
// the validation of the client payment list.
//
//   using namespace tdv::data;
//   PaymentEntry cash;                         // what the payment card gives back
//   cash.codeReg = "ESP"; cash.typeReg = "E"; cash.numCodeReg = 1;
//   cash.amount = Currency::fromUnits(1000); cash.stamp = proposedStamp(*DataModule1, cash.amount);
//   QString number;
//   if (auto out = settlePayment(*DataModule1, lineId, cash, &number); !out.ok()) show(out.text());
//   cancelSettlements(*DataModule1, {lineId});             // back to an open line of 1 000
//   splitLine(*DataModule1, lineId, Split::ByNumber, 3);   // 333.34, 333.33, 333.33 at a 0.01 step
//
// Each routine checks every line it is given before writing anything and
// writes in one transaction. The invoice's stamp total is kept equal to the
// sum of the stamps of its settled lines. Payment numbers are the client
// payment prefix followed by six digits, one more than the greatest number
// with that prefix, taken under the payment table's write lock inside the
// transaction that stores them. A busy table raises EngineError TableBusy
// with nothing written.

#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

// A payment as the payment card or the down-payment dialog give it.
struct PaymentEntry {
    QDate date = QDate::currentDate(); // payment date
    int numCodeReg = 0;                // payment mode number
    QString codeReg;                   // payment mode code ("ESP" cash)
    QString typeReg;                   // first letter of the mode's type
    QString banque;                    // bank short code
    QString reference;                 // cheque or transfer reference
    QDate dateCheque;                  // date of the cheque or transfer
    tdv::db::Currency amount;          // stamp included
    tdv::db::Currency stamp;
};

// A payment mode of the common table, as the payment dialogs offer it.
struct PaymentMode {
    int number = 0;
    QString code, label, type;
};
// Every mode but the open line's "ATT", by label.
QList<PaymentMode> paymentModeList(TDataModule1 &dm);
struct BankEntry {
    QString initial, name;
};
QList<BankEntry> bankList(TDataModule1 &dm); // by short code

// One payment line as the payment card loads it.
struct PaymentLineView {
    int id = 0, invoice = 0, numCodeReg = 0;
    tdv::db::Currency amount, stamp;
    QString codeReg, typeReg, banque, reference;
    QDate date, dateCheque;
    bool settled = false;
};
std::optional<PaymentLineView> readPaymentLine(tdv::db::Database &db, int lineId);

// One line of the client payment list.
struct ClientPaymentRow {
    int id = 0, invoice = 0;
    QString numReg, numFact, numCommande, client, clientName, codeReg, modeLabel, reference, numAvoir;
    QDate date, dateCheque, due;
    tdv::db::Currency amount, stamp;
    bool settled = false, validated = false, down = false, avoir = false;
};
// Every client payment line of the company, in line order, with its
// client's name and its mode's label (a mode missing from the common table
// keeps the line listed).
QList<ClientPaymentRow> clientPaymentList(TDataModule1 &dm);
// The client's credit notes not refunded yet: what a payment by credit note
// may use.
tdv::db::Currency availableCreditNotes(tdv::db::Database &db, const QString &client);

// The stamp duty the payment card proposes for a cash payment of `amount`.
tdv::db::Currency proposedStamp(TDataModule1 &dm, tdv::db::Currency amount);

// The next client payment number: prefix + six digits. Call inside the
// transaction that stores it, with Reglement_Client write-locked. A number
// longer than the field (8) raises EngineError InvalidValue.
QString nextPaymentNumber(tdv::db::Database &db, const QString &prefix);
// The same over the supplier payments (table "Reglement_Four") or another
// payment table that holds Num_Reg.
QString nextPaymentNumber(tdv::db::Database &db, const QString &prefix, const QString &table);

// Writes one open line of an invoice (Regler and Acompte false, mode "ATT",
// dated today) inside the caller's transaction.
void writeOpenLine(tdv::db::Database &db, int invoiceId, const QString &numCommande, const QString &client,
                   const QString &numReg, const QString &numFact, tdv::db::Currency amount);

// Adds the open receivable line: what is left to pay on the invoice less
// every line it already has; nothing when that is 0 or less.
Refusal insertOpenLine(TDataModule1 &dm, int invoiceId);

// Settles one open line: numbered, dated, the amount (stamp included) and
// the mode stored; the invoice's stamp total follows.
Refusal settlePayment(TDataModule1 &dm, int lineId, const PaymentEntry &entry, QString *number = nullptr);
// Changes a settled line's payment (level 5); the stamp total follows.
Refusal editSettlement(TDataModule1 &dm, int lineId, const PaymentEntry &entry);
// Turns settled lines back into open lines of their amount less the stamp
// (prefix + "000000"). Refused when a line is not settled, is a down
// payment or is validated.
Refusal cancelSettlements(TDataModule1 &dm, const QList<int> &lineIds);
// Deletes unsettled lines (when the company allows deleting payments);
// refused when one of them is settled, a down payment or validated.
Refusal deleteUnsettledLines(TDataModule1 &dm, const QList<int> &lineIds);
// A new amount for an open line (above 0).
Refusal correctAmount(TDataModule1 &dm, int lineId, tdv::db::Currency amount);

enum class Split { ByNumber, ByAmount };
// Splits an open line (level 5) into instalments that add up to it: by
// number (at most the allowed number; 1 or less does nothing), the rounding
// difference taken on the first instalment; by amount, tranches of `value`
// and the rest, a tranche at least as large as the line refused.
Refusal splitLine(TDataModule1 &dm, int lineId, Split by, double value);
// Merges two or more open lines of one invoice into one open line.
Refusal mergeLines(TDataModule1 &dm, const QList<int> &lineIds);

// Sets the due date of an open line: after `today`, at most the allowed
// delay ahead. A settled or validated line is refused.
Refusal setDueDate(TDataModule1 &dm, int lineId, const QDate &due, const QDate &today = QDate::currentDate());
Refusal clearDueDate(TDataModule1 &dm, int lineId);

// Enters the down payment of an invoice that has no payment line yet.
Refusal enterDownPayment(TDataModule1 &dm, int invoiceId, const PaymentEntry &entry,
                         QString *number = nullptr);
// Removes the invoice's down-payment line (found by its flag) and clears
// the header's down payment; refused when there is none.
Refusal cancelDownPayment(TDataModule1 &dm, int invoiceId);

// Validates settled lines from the client payment list: every ticked line
// must be settled and its own invoice validated, or none is validated; lines
// validated already are skipped. `validated` receives the lines validated.
Refusal validatePayments(TDataModule1 &dm, const QList<int> &lineIds, int *validated = nullptr);

} // namespace tdv::data
