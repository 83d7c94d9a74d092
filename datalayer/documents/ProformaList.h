#pragma once
// The pro-forma list's rows and its commands: duplicate, and the conversions
// of a pro-forma into a client order (one, or a selection in turn) or a
// client invoice. Each command is one unit of work: the level first, then the
// locks of the tables it writes and one transaction; a refusal writes nothing.
//
//   using namespace tdv::data;
//   QList<ProformaListRow> rows = proformaList(*DataModule1);     // by date, then id
//   QString order;
//   transferProformaToOrder(*DataModule1, id, &order);           // "CC0007" from the "CC" counter
//   QStringList orders;
//   transferProformasToOrders(*DataModule1, {id1, id2}, &orders); // one transferred: none converted
//   QString invoice; int invoiceId = 0;
//   transferProformaToInvoice(*DataModule1, id, &invoice, &invoiceId);   // "FC0012"
//   duplicateProforma(*DataModule1, id, &number, &newId);        // "PC0008", dated today
//
// The order is what the order card saves (OrderEdit): dated today, the
// pro-forma's client, lines (quantity, price, VAT and discount rates) and
// other taxes, Num_Proforma and a note naming the pro-forma, stored totals,
// pending stock at the ordering stage. The invoice is what the invoice card
// saves (InvoiceEdit): number, lines, other taxes, the pro-forma's freight,
// totals, pending stock and its open receivable line. The pro-forma is then
// flagged transferred with the new document's number in Num_Commande. A
// pro-forma already transferred is refused.

#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TDataModule1;

namespace tdv::db {
class Database;
}

namespace tdv::data {

struct ProformaListRow {
    QString id, number, numCommande, client, clientName;
    QDate date;
    bool transferred = false;
    tdv::db::Currency totalHt, remise, netHt, totalTva, autreTaxe, totalTtc, timbre, totalNet;
};
// Every pro-forma, by date then id; totals as stored (Total TTC without the
// stamp, the net with it).
QList<ProformaListRow> proformaList(TDataModule1 &dm);

Refusal transferProformaToOrder(TDataModule1 &dm, const QString &id, QString *orderNumber = nullptr);
// The pro-formas in the order given, each into its own order numbered in
// turn, all in one transaction: one of them already transferred (or gone)
// converts none.
Refusal transferProformasToOrders(TDataModule1 &dm, const QStringList &ids,
                                  QStringList *orderNumbers = nullptr);
Refusal transferProformaToInvoice(TDataModule1 &dm, const QString &id, QString *invoiceNumber = nullptr,
                                  int *invoiceId = nullptr);
// A copy dated today, numbered from the "PC" counter, not transferred, with
// an empty note, no shipping mode and no freight; lines and other taxes
// copied; totals stored.
Refusal duplicateProforma(TDataModule1 &dm, const QString &id, QString *number = nullptr,
                          QString *newId = nullptr);

} // namespace tdv::data
