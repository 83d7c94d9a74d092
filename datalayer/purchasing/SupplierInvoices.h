#pragma once
// The supplier invoice (Facture_Achat and its lines facture_ligne_achat) as
// units of work: its save (the supplier's own number, header and lines,
// stored totals, other-tax amounts, the down-payment change, pending stock
// at the invoicing stage, the open payment line of a new invoice), the
// cancellation of a line, the recalculation, the VAT update of its lines,
// its other taxes, and the figures its card shows.
//
//   using namespace tdv::data;
//   SupplierInvoiceEdit inv(*DataModule1);
//   if (auto out = inv.openNew(); !out.ok()) return show(out.text());   // level 3, then the locks
//   inv.header().edit(); /* Code_four */ inv.header().post();
//   inv.addArticle("A1");                         // quantity 1, the article's purchase price
//   SupplierInvoiceSave s = inv.save({.numFact = "F-778", .dateFact = QDate(2026, 3, 2)});
//   if (!s.ok()) { show(s.text()); focusQuantity(s.badLine); }   // still editing, locks kept
//   SupplierInvoiceTotals t = supplierInvoiceTotals(DataModule1->mydb, s.id);   // t.netAPayer
//   addSupplierInvoiceTax(*DataModule1, s.id, {.code = 4, .rate = 1, .ordre = 1, .byRate = true});
//
// Refusals are Refusals of module "SupplierInvoices"; nothing is written
// when a routine refuses, and a busy table raises EngineError TableBusy.

#include "datalayer/documents/Invoices.h"
#include "datalayer/purchasing/PurchaseEdit.h"
#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TDataModule1;
namespace tdv::db {
class Table;
class Database;
} // namespace tdv::db

namespace tdv::data {

Refusal supplierInvoiceRefusal(const char *key, const QString &detail = {});

// The figures of a supplier invoice from its stored header. The one net to
// pay of the invoice, which its card, its open payment line and the payment
// dialogs all show: the total with tax (net of discount, VAT, other taxes,
// other costs with their VAT, the freight with its tax once) plus the stamp
// duty, less the down payment once.
struct SupplierInvoiceTotals {
    tdv::db::Currency totalHt, remise, netHt, totalTva, autreTaxe, autreFrais, tvaAutreFrais, totauxTaxes;
    tdv::db::Currency fraisPortTtc, totalTtc, timbre, acompte, netAPayer, chargeHt, chargeTva;
    int lines = 0;
};
// A missing invoice gives zeros.
SupplierInvoiceTotals supplierInvoiceTotals(tdv::db::Database &db, const QString &invoiceId);
// The same figures in the shape the payment box reads.
InvoiceTotals asInvoiceTotals(const SupplierInvoiceTotals &t);

// What a line of the card shows: the discount at the rate rounded to the
// amount decimals (5.5 % shows 6 % with 2 decimals), while the stored
// totals use the exact rate.
struct SupplierInvoiceLineView {
    tdv::db::Currency ht, remise, htNet, tva, ttc;
};
SupplierInvoiceLineView supplierInvoiceLineView(double quantity, tdv::db::Currency pu, double discountRate,
                                                double taxRate);

// Stores the invoice's totals from its stored lines and other-tax rows,
// inside the caller's transaction: the other-tax amounts on the net before
// tax, then Total_ht, Montant_remise, Total_tva (each the sum of the lines'
// rounded amounts) and montant_autre_taxe.
void storeSupplierInvoiceTotals(TDataModule1 &dm, const QString &invoiceId);

// An invoice id as the tables store it ("00000007") from its number.
QString supplierInvoiceKey(int id);

struct SupplierInvoiceSave : Refusal {
    QString id;
    int badLine = -1; // refused for its quantity: the row of the lines to focus
};

class SupplierInvoiceEdit : public PurchaseEdit {
public:
    explicit SupplierInvoiceEdit(TDataModule1 &dm);

    // A new invoice dated today, not validated nor blocked, zero amounts.
    // Level 3 before any lock; the header, lines, tax and reception tables
    // stay locked until the edit ends.
    Refusal openNew();
    // A stored invoice for modification: level 3, then the locks; a
    // validated invoice is refused.
    Refusal open(const QString &invoiceId);

    // A new line of the article: quantity 1, its purchase price, its cost
    // price, its VAT rate, its warehouse, nothing received, no discount. A
    // blocked invoice refuses new lines; a blocked article is refused when
    // the user's setting says so.
    Refusal addArticle(const QString &article);

    struct SaveInput {
        QString numFact; // the supplier's number
        QDate dateFact;
        QString numCommande;                            // the order it comes from (empty: direct)
        std::optional<tdv::db::Currency> autreFrais;    // "Autre frais (HT)"; none: unchanged
        std::optional<tdv::db::Currency> tvaAutreFrais; // "TVA autre frais"
        // The header's down-payment box (modification): 0 removes the down
        // payment; none keeps it.
        std::optional<tdv::db::Currency> downPayment;
    };
    // Checks in this order: number, date, lines (empty ones dropped), the
    // supplier, the (number, supplier) pair used by another invoice of the
    // year, each remaining line's quantity above 0 (badLine: its row), a
    // blocked invoice whose lines changed, the down payment. Then one
    // transaction: header and lines, the stored totals and other taxes, the
    // down-payment row (found by the invoice and its flag, its whole number
    // kept in the header's Num_Reg), the pending rows renamed and brought in
    // step with the lines (invoicing stage only), and for a new invoice its
    // open payment line of the net to pay. Success ends the edit.
    SupplierInvoiceSave save(const SaveInput &in);
    // The figures of the invoice as edited, before the save: the pending
    // lines summed as the save will store them (lines without article left
    // out), the typed other costs and down payment of `typed` where given,
    // the header's other amounts. Zeros when no invoice is open.
    SupplierInvoiceTotals draftTotals(const SaveInput &typed = {});

    // Hook of later work on a saved invoice, run inside the save's
    // transaction after the totals (landed costs, attached documents).
    std::function<void(tdv::db::Database &, const QString &invoiceId)> afterSave;

private:
    QString keptNumber_, keptSupplier_;
    QDate keptDate_;
    bool keptBlocked_ = false;
    int keptLines_ = 0;
    tdv::db::Currency keptDownPayment_;
};

// ---- commands of the card in consultation ----------------------------------------------

// The stored invoices' headers for the card's search ("Recherche"), read
// only, in identifier order; the columns offered are the supplier's number
// and date, the supplier, the order number and the amounts, each with its
// caption. Positioning or filtering it never writes.
std::unique_ptr<tdv::db::Table> supplierInvoiceSearch(tdv::db::Database &db);

// Cancels every line of the line's article on the invoice (level 3; the
// whole invoice, its pending rows, open payment lines and taxes go when it
// was the only article). Refused for a validated or blocked invoice, a line
// with a received quantity, a line whose stock was posted.
Refusal cancelSupplierInvoiceLine(TDataModule1 &dm, const QString &invoiceId, int lineNumber);
// "Recalculer": the stored totals brought back in step (level 3; refused
// when validated).
Refusal recalculateSupplierInvoice(TDataModule1 &dm, const QString &invoiceId);
// "Mettre à jour la TVA des lignes": each line takes its article's current
// VAT rate, then the totals (level 3; refused when validated or blocked).
Refusal updateSupplierInvoiceVat(TDataModule1 &dm, const QString &invoiceId);

// ---- other taxes ---------------------------------------------------------------------------

// Level 3; refuses a validated or blocked invoice, a VAT tax, a tax already
// on the invoice. The tax amounts and the invoice's totals follow.
Refusal addSupplierInvoiceTax(TDataModule1 &dm, const QString &invoiceId, const InvoiceTaxChoice &tax);
// Removes one tax row of that invoice; the remaining taxes and the totals
// are computed again (no row: only the computation).
Refusal removeSupplierInvoiceTax(TDataModule1 &dm, const QString &invoiceId, int taxLine);
QList<InvoiceTaxRow> supplierInvoiceTaxes(TDataModule1 &dm, const QString &invoiceId);

} // namespace tdv::data
