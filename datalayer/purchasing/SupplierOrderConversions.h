#pragma once
// The two conversions of a supplier order: into a supplier invoice (one
// invoice line per order line, saved by the supplier invoice's own save,
// the order's down payment re-attached to it, one open line of the balance
// due) and into one reception of the whole order. Each checks the level
// (3), then its refusals under the locks of the tables it writes, and
// writes in one transaction: a refusal or an engine error leaves nothing
// written, and a busy table raises EngineError TableBusy.
//
//   using namespace tdv::data;
//   OrderToInvoice out = transferOrderToInvoice(*DataModule1, orderId);
//   if (out.is("strmsgCommandeBlocked") && askUser(out.text()))
//       out = transferOrderToInvoice(*DataModule1, orderId, /*unblock*/ true);
//   if (!out.ok()) return show(out.text());              // out.invoiceId: the new invoice
//   if (auto r = checkOrderToReception(*DataModule1, orderId, &date); !r.ok()) return show(r.text());
//   OrderToReception br = transferOrderToReception(*DataModule1, orderId);   // br.code "BR0004"
//
// Refusals are Refusals of module "SupplierOrderConversions".

#include "datalayer/routines/Refusal.h"

#include <QDate>
#include <QString>

class TDataModule1;

namespace tdv::data {

Refusal orderConversionRefusal(const char *key, const QString &detail = {});

struct OrderToInvoice : Refusal {
    QString invoiceId;
};
// What the invoice conversion would refuse, in the list's order: a blocked
// order ("strmsgCommandeBlocked": ask, then convert with `unblock`), an
// order already transferred, a line at unit price 0, the supplier's invoice
// number or date missing, an invoice date before the order date. Nothing
// is written.
Refusal checkOrderToInvoice(TDataModule1 &dm, const QString &orderId, bool unblock = false);
// The conversion: the checks again under the locks, then one transaction:
// the invoice (the order's supplier, number, supplier invoice number and
// date, down payment; its lines with the ordered quantity, the received
// quantity as delivered, the price, discount, VAT, warehouse and a cost of
// the price less its discount), saved as its card saves it; the down
// payment row names the invoice; the open line carries the balance due;
// the invoice counts as settled only when that balance is 0 or less; the
// order and its lines name the invoice and the order is transferred.
OrderToInvoice transferOrderToInvoice(TDataModule1 &dm, const QString &orderId, bool unblock = false);

// An order line's cost once its discount is taken: 100 at 12.5 % gives 87.5
// (four decimals).
double netUnitCost(double pu, double discountRate);

// What the reception conversion would refuse: a blocked order, an order
// received in full, a line at unit price 0, an order turned into a credit
// note, a reception of the order already dated in the delivery date's year.
// `deliveryDate` receives the date the reception will bear (the order's
// planned reception date, else today).
Refusal checkOrderToReception(TDataModule1 &dm, const QString &orderId, QDate *deliveryDate = nullptr);

struct OrderToReception : Refusal {
    QString code; // the reception's number
};
// The checks again under the locks, then the whole order received in one
// reception (TransfertCommandeVersReception) and every order line received
// in full, in one transaction.
OrderToReception transferOrderToReception(TDataModule1 &dm, const QString &orderId);

} // namespace tdv::data
