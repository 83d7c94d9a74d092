#pragma once
// The supplier payment lines (Reglement_Four) of the supplier invoices: the
// same units of work as the client payment lines (datalayer/documents/
// Payments.h), run on the supplier's book. Invoices are named by their
// Id_Facture ("00000007"). Supplier payment numbers are the prefix
// Code_reg_four and six digits, one more than the greatest number with that
// prefix, taken under the supplier payment table's write lock inside the
// transaction that stores them, so two workstations never share a number.
// Levels: settle and cancel 3, the rest of the invoice's page 4, and the
// validation of the supplier payment list 4.
//
//   using namespace tdv::data;
//   insertSupplierOpenLine(dm, id);                  // the net to pay less every line but the down payment
//   settleSupplierPayment(dm, line, cash, &number);  // "RF000001"; the invoice's stamp total follows
//   cancelSupplierSettlements(dm, {line});           // open again: amount less stamp, "RF000000"
//   splitSupplierLine(dm, line, Split::ByNumber, 3); // 200.00: 66.66, 66.67, 66.67
//   validateSupplierPayments(dm, ticked, &done);     // each line settled, its own invoice validated

#include "datalayer/documents/Payments.h"

#include <QList>
#include <QString>

class TDataModule1;

namespace tdv::data {

// Every supplier payment line, in line order, with the supplier's name and
// the mode's label (a line whose mode is missing stays listed); `invoiceId`
// given: that invoice's lines only. `client`/`clientName` hold the supplier.
QList<ClientPaymentRow> supplierPaymentList(TDataModule1 &dm, const QString &invoiceId = {});
std::optional<PaymentLineView> readSupplierPaymentLine(tdv::db::Database &db, int lineId);
// The supplier's credit notes not refunded: what a payment by credit note may use.
tdv::db::Currency availableSupplierCreditNotes(tdv::db::Database &db, const QString &supplier);
// The next supplier payment number (inside the storing transaction, with
// Reglement_Four write-locked).
QString nextSupplierPaymentNumber(TDataModule1 &dm, tdv::db::Database &db);
// What is left to schedule on the invoice: its net to pay less its lines
// other than the down payment.
tdv::db::Currency supplierAmountLeftToSchedule(tdv::db::Database &db, const QString &invoiceId);
// Inside the caller's transaction: the open line of a new invoice.
void writeSupplierOpenLine(TDataModule1 &dm, tdv::db::Database &db, const QString &invoiceId);
// After a change of the amount to pay, the first open line takes it.
void supplierOpenLineFollows(tdv::db::Database &db, const QString &invoiceId);

Refusal insertSupplierOpenLine(TDataModule1 &dm, const QString &invoiceId);
Refusal settleSupplierPayment(TDataModule1 &dm, int lineId, const PaymentEntry &entry,
                              QString *number = nullptr);
Refusal editSupplierSettlement(TDataModule1 &dm, int lineId, const PaymentEntry &entry);
Refusal cancelSupplierSettlements(TDataModule1 &dm, const QList<int> &lineIds);
Refusal deleteSupplierUnsettledLines(TDataModule1 &dm, const QList<int> &lineIds);
Refusal correctSupplierAmount(TDataModule1 &dm, int lineId, tdv::db::Currency amount);
Refusal splitSupplierLine(TDataModule1 &dm, int lineId, Split by, double value);
Refusal mergeSupplierLines(TDataModule1 &dm, const QList<int> &lineIds);
Refusal setSupplierDueDate(TDataModule1 &dm, int lineId, const QDate &due,
                           const QDate &today = QDate::currentDate());
Refusal clearSupplierDueDate(TDataModule1 &dm, int lineId);
// The invoice's down payment: one settled line flagged Acompte, its whole
// number kept in the invoice's Num_Reg.
Refusal enterSupplierDownPayment(TDataModule1 &dm, const QString &invoiceId, const PaymentEntry &entry,
                                 QString *number = nullptr);
Refusal cancelSupplierDownPayment(TDataModule1 &dm, const QString &invoiceId);
Refusal validateSupplierPayments(TDataModule1 &dm, const QList<int> &lineIds, int *validated = nullptr);

} // namespace tdv::data
