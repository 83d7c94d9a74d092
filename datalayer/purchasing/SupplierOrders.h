#pragma once
// The supplier order (Commande_Four and its lines Detail_Cde_Four) as units
// of work: its save (number from the "CF" counter, header and lines, stored
// totals, down-payment change, the supplier invoice number carried to its
// receptions and invoice, pending stock at the ordering stage), its
// deletion, its down payment, and the rows of the order list.
//
//   using namespace tdv::data;
//   SupplierOrderEdit order(*DataModule1);
//   if (auto out = order.openNew(); !out.ok()) return show(out.text());  // level 3, then the locks
//   order.header().edit(); /* Code_Four, Date_Commande */ order.header().post();
//   order.lines().append(); /* Code_article, Qte_commande, Pu, taux_tva */ order.lines().post();
//   SupplierOrderSave s = order.save({.prefix = "CF"});   // "CF0012"; empty boxes: the counter
//   if (!s.ok()) show(s.text());                          // still editing, every lock kept
//
//   deleteSupplierOrder(dm, s.id, /*withReceptions*/ true);
//   enterOrderDownPayment(dm, s.id, entry);  cancelOrderDownPayment(dm, s.id);
//
// Refusals carry the translation key of their text (section "Purchasing");
// nothing is written when a routine refuses.

#include "datalayer/documents/DocumentService.h"
#include "datalayer/documents/Payments.h"
#include "datalayer/purchasing/PurchaseEdit.h"
#include "datalayer/purchasing/PurchaseOutcome.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TDataModule1;

namespace tdv::data {

struct SupplierOrderSave : PurchaseOutcome {
    QString number;
    QString id;
};

// The figures the order card shows, from the stored header.
struct SupplierOrderTotals {
    tdv::db::Currency totalHt, remise, netHt, totalTva, totalTtc, acompte, totalNet;
    int lines = 0;
};
// A missing order gives zeros.
SupplierOrderTotals supplierOrderTotals(tdv::db::Database &db, const QString &orderId);
// The figures of lines as they stand (an order being edited), each rounded
// as the stored totals are, less the down payment `acompte`.
SupplierOrderTotals supplierOrderLineTotals(tdv::db::DataSet &lines, tdv::db::Currency acompte = {});

class SupplierOrderEdit : public PurchaseEdit {
public:
    explicit SupplierOrderEdit(TDataModule1 &dm);

    // A new order dated today. Level 3 before any lock; the header, lines,
    // supplier invoice and reception tables stay locked until the edit ends
    // (a busy table: EngineError TableBusy, nothing locked).
    PurchaseOutcome openNew();
    // A stored order for modification: level 3, then the locks; an order
    // turned into an invoice is refused.
    PurchaseOutcome open(const QString &orderId);

    // A new line of the article: quantity 1, its purchase price, tax rate
    // and code, no discount, its warehouse. A blocked article is refused
    // when the user's setting says so.
    PurchaseOutcome addArticle(const QString &article);

    struct SaveInput {
        QString prefix;  // prefix box; with an empty number the order prefix of the company
        QString number;  // number box (digits)
        QString numFact; // the supplier's invoice number ("Facture n°")
        QDate dateFact;
        // The header's down-payment box (modification): 0 removes the down
        // payment; none keeps it.
        std::optional<tdv::db::Currency> downPayment;
    };
    // Checks (number of a modified order, date, supplier, lines, supplier
    // invoice number of the supplier, a renumbering to a number of the same
    // year, lines without article or quantity, the down payment), then one
    // transaction: number (the typed one, or the company prefix and the next
    // "CF" counter value no order of the year bears), header and lines, the
    // lines' copy of the number, the down-payment row changed or removed,
    // the stored totals, the supplier invoice number on the order's
    // receptions and invoice, the pending rows renumbered and brought in
    // step with the lines (ordering stage only). Success ends the edit
    // (locks released); a refusal keeps everything pending and locked.
    SupplierOrderSave save(const SaveInput &in);

private:
    QString keptNumber_, keptNumFact_;
    QDate keptDate_, keptDateFact_;
    tdv::db::Currency keptDownPayment_;
};

// ---- commands of the list and of the card in consultation --------------------------------

// What deleting the order would refuse, asked before any question: blocked,
// turned into an invoice (validated: strmsgAlreadyValidated; otherwise the
// invoice must be cancelled first), a line whose stock has moved.
PurchaseOutcome checkDeleteSupplierOrder(TDataModule1 &dm, const QString &orderId);
// Whether receptions were made from the order (the question of the deletion).
bool supplierOrderHasReceptions(tdv::db::Database &db, const QString &orderId);
// Deletes the order, its lines, its pending rows and its down-payment row in
// one transaction under the locks, after the checks of
// checkDeleteSupplierOrder (run again under the locks). Its receptions go
// with it (lines and pending rows too) when `withReceptions`, or always for
// an order made by grouping stock entries, whose entries are freed. Level 3.
PurchaseOutcome deleteSupplierOrder(TDataModule1 &dm, const QString &orderId, bool withReceptions);

// What cancelling line `lineKey` of a stored order would refuse, in this
// order: not a line of the order, an order made by grouping stock entries,
// a blocked order, an order whose invoice is validated, a line whose stock
// moved, a line reception lines name; for the order's last line, what its
// deletion would refuse. Asked before the question.
PurchaseOutcome checkCancelSupplierOrderLine(TDataModule1 &dm, const QString &orderId, int lineKey);
// "Annuler ligne" in consultation: the line leaves the order at once, in one
// transaction under the locks, with its pending rows; the order's totals are
// computed again, and those of the invoice made from it. The last line takes
// the whole order with it (deleteSupplierOrder; `orderGone` says so).
// Level 3.
PurchaseOutcome cancelSupplierOrderLine(TDataModule1 &dm, const QString &orderId, int lineKey,
                                        bool *orderGone = nullptr);

// Records the order's down payment: one supplier payment row (number: the
// supplier-payment prefix and six digits), the header's Code_Reg and
// acompte. Refused for an order turned into an invoice, one that has a down
// payment, an amount not above 0 or not below the order's net total, no
// payment mode. Level 3.
PurchaseOutcome enterOrderDownPayment(TDataModule1 &dm, const QString &orderId, const PaymentEntry &entry,
                                      QString *number = nullptr);
// "Annuler acompte": removes exactly the order's down-payment row (by its
// number) and clears Code_Reg, acompte and the stamp. Refused when there is
// none and for an order turned into an invoice. Level 3.
PurchaseOutcome cancelOrderDownPayment(TDataModule1 &dm, const QString &orderId);

// "Dupliquer": a new order of the same supplier dated today, with the
// source's lines (article, unit, quantity, price, discount, VAT, tax code,
// warehouse, supplier reference), nothing received, no invoice, no down
// payment; saved by SupplierOrderEdit::save as a new order from the card is
// (its number the company prefix and the next "CF" value free in the year,
// its totals computed, its pending rows at the ordering stage). Level 3; a
// missing source is refused with nothing written.
SupplierOrderSave duplicateSupplierOrder(TDataModule1 &dm, const QString &orderId);

// ---- the order list ---------------------------------------------------------------------

struct SupplierOrderFilter {
    enum State { Both, Invoiced, NotInvoiced };
    State state = Both;
    QString supplier; // empty: every supplier
    QDate from, to;   // invalid: every date; both days included
};
struct SupplierOrderRow {
    QString id, number, supplier, supplierName, numFact;
    QDate date, receptionDate;
    bool transferred = false, blocked = false, creditNote = false;
    tdv::db::Currency totalHt, remise, netHt, totalTva, totalTtc, acompte, net;
};
// The orders the filter keeps, in date then number order.
QList<SupplierOrderRow> supplierOrderList(tdv::db::Database &db, const SupplierOrderFilter &f = {});
// The id of the latest order bearing `number` (letter case aside); empty: none.
QString supplierOrderIdByNumber(tdv::db::Database &db, const QString &number);

} // namespace tdv::data
