#pragma once
// The client order (Commande_Client, its lines Detail_Commande and its other
// taxes commandecli_taxe) as units of work: its figures, its save (number
// from the "CC" counter, header and lines, stored totals, down-payment
// change, pending stock at the ordering stage, all in one transaction) and
// its down payment.
//
//   using namespace tdv::data;
//   OrderEdit order(*DataModule1);
//   if (auto out = order.openNew(); !out.ok()) return show(out.text());   // level 3, then the locks
//   if (auto out = order.chooseClient("CL01"); !out.ok()) show(out.text()); // blocked, suspended VAT
//   order.addArticle("A1");                         // always a new line, even for an article already there
//   OrderSave s = order.save();                     // "CC0007"
//   if (!s.ok()) show(s.text());                    // still editing, every lock kept
//
//   OrderTotals t = orderTotals(DataModule1->mydb, s.number);   // the card's total boxes
//   enterClientOrderDownPayment(*DataModule1, s.number, cash, &numReg);
//
// Refusals carry the translation key of their text (section "Orders");
// nothing is written when a routine refuses. A busy table raises EngineError
// TableBusy with nothing written.

#include "datalayer/documents/DocumentService.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/documents/Payments.h"
#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

class TDataModule1;

namespace tdv::db {
class Database;
class DataSet;
class Table;
} // namespace tdv::db

namespace tdv::data {

// A refusal of section "Orders" (the order card and the order list).
Refusal orderRefusal(const char *key, const QString &detail = {});

// The figures the order card and list show.
struct OrderTotals {
    tdv::db::Currency totalHt, remise, netHt, totalTva, autreTaxe, totauxTaxes, totalTtc, acompte, soldeDu;
    int lines = 0;
};
// From the stored header; a missing order gives zeros.
OrderTotals orderTotals(tdv::db::Database &db, const QString &number);

// The figures of lines as they stand (an order being edited), each rounded
// as the stored totals are, with the order's other taxes and down payment.
OrderTotals orderLineTotals(TDataModule1 &dm, tdv::db::DataSet &lines, const QString &client,
                            tdv::db::Currency autreTaxe, tdv::db::Currency acompte);

// Recomputes and stores order `number`'s totals from its stored lines and
// other-tax rows: the amount of each tax row first (on the net before tax),
// then total_ht, total_tva (0 for an exempt client), Montant_Remise and
// montant_autre_taxe, each to the rounding step. Runs inside the caller's
// transaction.
void storeOrderTotals(TDataModule1 &dm, const QString &number);

// What the order's client has paid on it (settled payments naming the order,
// the down payment included), stamp duties left out.
tdv::db::Currency orderPayments(tdv::db::Database &db, const QString &number);

// ---- operations on a saved order (its card in consultation) ------------------------------------

// "Recalculer la commande": in one transaction the stored totals brought
// back in line with the lines and other-tax rows; the order's invoice
// recomputed from its own lines with its open line following; the order's
// delivery notes given its client. Level 3; refused for an order gone and
// for an order whose invoice is validated.
Refusal recalculateOrder(TDataModule1 &dm, const QString &number);
// "Mettre à jour la TVA des lignes": every line of the order (and of its
// invoice) takes its article's current rate, then the recalculation above,
// in one transaction. Level 3; refused for a VAT-exempt client, an order
// gone and a validated invoice. The check asks the same before the question.
Refusal checkUpdateOrderLineVat(TDataModule1 &dm, const QString &number);
Refusal updateOrderLineVat(TDataModule1 &dm, const QString &number);
// Whether the warehouse of the order's lines may change (changeLineWarehouse
// on kind "CC" does it): refused when the order's invoice is validated.
Refusal checkOrderLineWarehouse(TDataModule1 &dm, const QString &number);
// The order's other taxes, as its tab "Autres taxes" lists them.
QList<InvoiceTaxRow> orderTaxes(TDataModule1 &dm, const QString &number);

struct OrderSave : Refusal {
    QString number;
    int id = 0; // COMMANDE_ID
};

class OrderEdit : public DocumentKindEdit {
public:
    explicit OrderEdit(TDataModule1 &dm);
    ~OrderEdit();
    OrderEdit(const OrderEdit &) = delete;
    OrderEdit &operator=(const OrderEdit &) = delete;

    // A new order dated today. Level 3 before any lock; the order's tables
    // stay locked until the edit ends.
    Refusal openNew();
    // A stored order for modification: level 3, then the locks. A blocked
    // order and one turned into an invoice or taken to the counter are
    // refused (nothing locked).
    Refusal open(const QString &number);
    QString number() const;

    tdv::db::Table *taxes() const;

    // Gives the order client `code`: refused for an unknown client, a
    // blocked one while the user's setting checks it, and a client under the
    // suspended VAT regime while the purchase-order number and date are not
    // filled on the header.
    Refusal chooseClient(const QString &code);
    // Whether a line of the order carries the article (the card asks
    // before adding it again).
    bool hasArticle(const QString &article);
    // A new line of the article (quantity 1, its sale price, its VAT rate,
    // 0 for an exempt client, its main warehouse). An article already on the
    // order gets a line of its own: the first one is never overwritten.
    // Refused without a client, for an unknown or blocked article and one
    // without a sale price.
    Refusal addArticle(const QString &article);

    struct SaveInput {
        // The header's down-payment box (modification): 0 removes the down
        // payment; none keeps it.
        std::optional<tdv::db::Currency> downPayment;
    };
    // Checks, then one transaction: number (new order: the company's order
    // prefix and the next "CC" counter value no order of the year bears),
    // internal id, header and lines (lines without article dropped, an
    // exempt client's lines at 0 % VAT), stored totals and tax amounts, the
    // down-payment row changed or removed, the client of the order's
    // delivery notes, pending stock (ordering stage only). A modified order
    // whose total falls below what its client paid on it is refused.
    // Success ends the edit; a refusal keeps everything pending and locked.
    OrderSave save(const SaveInput &in);
    OrderSave save();
    // Every change dropped, every lock released.
    void cancel();

private:
    void restoreNumber(const QString &kept, bool creating);

    tdv::db::Currency keptDownPayment_;
};

// ---- the down payment of a saved order --------------------------------------------------

// Records the order's down payment: one settled client payment row marked
// down payment (number: the client-payment prefix and six digits), and the
// order's Code_Reg and Montant_acompte. Refused below level 3, for an order
// turned into an invoice or taken to the counter, one that has a down
// payment already, an amount not above 0 or above the order's total, and
// without a payment mode.
Refusal enterClientOrderDownPayment(TDataModule1 &dm, const QString &order, const PaymentEntry &entry,
                                    QString *number = nullptr);
// Removes exactly the order's down-payment row and clears its Code_Reg,
// down payment and stamp. Refused below level 3, when there is none and for
// an order turned into an invoice.
Refusal cancelClientOrderDownPayment(TDataModule1 &dm, const QString &order);

} // namespace tdv::data
