#pragma once
// The payment lines of one party's invoices (client invoices and
// Reglement_Client, supplier invoices and Reglement_Four): where they are
// stored, how a line names its invoice and party, the prefix of their
// numbers, the amount an invoice still leaves to schedule, and the level
// each command asks. The payment units of work of Payments.cpp run on a
// book; the client routines of Payments.h use the client's, the supplier
// routines of purchasing/SupplierPayments.h the supplier's.

#include "datalayer/documents/Payments.h"

#include <QVariant>

#include <functional>

namespace tdv::data {

struct PaymentBook {
    QString table;             // "Reglement_Client"
    QString invoiceField;      // the line's invoice: "id_fact"
    QString partyField;        // the line's party: "Code_client"
    QString invoiceTable;      // "Facture"
    QString invoiceKey;        // "Num_Ligne"
    QString invoicePartyField; // "Code_client"
    const char *prefixField;   // codification field of the numbers' prefix
    QString invoicePiece;      // the invoice's piece type ("FC")
    QString downPaymentField;  // the invoice's field keeping its down payment's number
    int downPrefixWidth = -1;  // letters of the prefix a down payment keeps (-1: all)
    // The invoice key as the lines store it (an id typed by hand: "7" and
    // "00000007" name the same supplier invoice).
    std::function<QVariant(const QVariant &)> key;
    // The amount to pay, the down payment deducted, the freight counted once.
    std::function<tdv::db::Currency(tdv::db::Database &, const QVariant &invoice)> netToPay;
    struct Levels {
        int settle = 3, edit = 5, cancel = 3, remove = 4, correct = 3, split = 5, merge = 5, due = 5,
            down = 3, validate = 3;
    } levels;
};

// The client invoices' book.
const PaymentBook &clientPaymentBook();

namespace payments {
// What the routines of Payments.h do, on `book`'s lines. Invoices are named
// by their key as the book stores it.
QString nextNumber(TDataModule1 &dm, const PaymentBook &book, tdv::db::Database &db);
tdv::db::Currency leftToSchedule(const PaymentBook &book, tdv::db::Database &db, const QVariant &invoice);
// After the amount to pay of a saved invoice changed: what is left to
// schedule goes to its first open line (a settled line is never touched),
// so that the open line and "Reste à régler" agree.
void openLineFollows(const PaymentBook &book, tdv::db::Database &db, const QVariant &invoice);
void writeOpenLine(const PaymentBook &book, tdv::db::Database &db, const QVariant &invoice,
                   const QString &numCommande, const QString &party, const QString &numReg,
                   const QString &numFact, tdv::db::Currency amount);
std::optional<PaymentLineView> readLine(const PaymentBook &book, tdv::db::Database &db, int lineId);
QList<ClientPaymentRow> list(TDataModule1 &dm, const PaymentBook &book, const QVariant &invoice = {});
Refusal insertOpenLine(TDataModule1 &dm, const PaymentBook &book, const QVariant &invoice);
Refusal settle(TDataModule1 &dm, const PaymentBook &book, int lineId, const PaymentEntry &entry,
               QString *number);
Refusal editSettlement(TDataModule1 &dm, const PaymentBook &book, int lineId, const PaymentEntry &entry);
Refusal cancelSettlements(TDataModule1 &dm, const PaymentBook &book, const QList<int> &lineIds);
Refusal deleteUnsettled(TDataModule1 &dm, const PaymentBook &book, const QList<int> &lineIds);
Refusal correctAmount(TDataModule1 &dm, const PaymentBook &book, int lineId, tdv::db::Currency amount);
Refusal split(TDataModule1 &dm, const PaymentBook &book, int lineId, Split by, double value);
Refusal merge(TDataModule1 &dm, const PaymentBook &book, const QList<int> &lineIds);
Refusal setDueDate(TDataModule1 &dm, const PaymentBook &book, int lineId, const QDate &due,
                   const QDate &today);
Refusal clearDueDate(TDataModule1 &dm, const PaymentBook &book, int lineId);
Refusal enterDownPayment(TDataModule1 &dm, const PaymentBook &book, const QVariant &invoice,
                         const PaymentEntry &entry, QString *number);
Refusal cancelDownPayment(TDataModule1 &dm, const PaymentBook &book, const QVariant &invoice);
Refusal validate(TDataModule1 &dm, const PaymentBook &book, const QList<int> &lineIds, int *validated);
} // namespace payments

} // namespace tdv::data
