#pragma once
// The client invoice as units of work: its figures, its save (number,
// header, lines, stored totals and tax rows, pending stock, down payment and
// open receivable line in one transaction) and its deletion.
//
//   using namespace tdv::data;
//   InvoiceEdit inv(*DataModule1);
//   if (auto out = inv.openNew(); !out.ok()) return show(out.text());  // access level, then locks
//   inv.header().fieldByName("Code_client")->setAsString("CL0001"); inv.header().post();
//   inv.lines().append(); ...; inv.lines().post();
//   InvoiceSave saved = inv.save({.freight = Currency::fromUnits(100), .freightRate = 19});
//   if (!saved.ok()) show(saved.text());        // still editing, every lock kept: correct and save again
//   inv.cancel();                                // or: every change dropped, every lock released
//
//   InvoiceTotals t = invoiceTotals(DataModule1->mydb, saved.id);  // the boxes of the card
//   if (auto out = deleteInvoice(*DataModule1, id); !out.ok()) show(out.text());
//
// Refusals (Refusal) carry the translation key of their text (module
// "Invoices" of the translation store); nothing is written when a routine
// refuses.

#include "datalayer/documents/DocumentService.h"
#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QList>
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

// A refusal of module "Invoices" (the invoice card, its payments and lines).
Refusal invoiceRefusal(const char *key, const QString &detail = {});

// Whether an invoice header (the edited one or a view) says blocked.
bool isBlocked(tdv::db::DataSet &header);

// The text of a key of section "Invoices".
QString invoiceText(const char *key);

// The figures the invoice card shows, from the stored header: freight tax
// step-rounded, the freight and the eco-tax counted in the total.
struct InvoiceTotals {
    tdv::db::Currency totalHt, remise, netHt, totalTva, autreTaxe, totauxTaxes;
    tdv::db::Currency fraisPort, fraisPortTva, fraisPortTtc;
    double tvaFraisPort = 0;
    tdv::db::Currency ecotaxe, totalTtc, timbre, soldeDu, acompte, netAPayer;
};
// A missing invoice gives zeros.
InvoiceTotals invoiceTotals(tdv::db::Database &db, int invoiceId);
// The figures that follow from the stored amounts (total HT, discount,
// VAT, other taxes, freight and its rate, eco-tax, stamp, down payment).
void completeInvoiceTotals(InvoiceTotals &t);
// What is left to schedule on the invoice: the amount to pay (the down
// payment already deducted) less its payment lines other than the down
// payment. The open receivable line is written for this amount.
tdv::db::Currency amountLeftToSchedule(tdv::db::Database &db, int invoiceId);

// Recomputes and stores invoice `invoiceId`'s totals from its stored lines
// and other-tax rows: the amount of each tax row first (on the net before
// tax), then Total_ht, Total_tva (0 for an exempt client), Montant_Remise,
// ecotaxe_ttc and montant_autre_taxe, each to the rounding step. Runs inside
// the caller's transaction.
void storeInvoiceTotals(TDataModule1 &dm, int invoiceId);

// "Recalculer la facture": the stored totals of a saved invoice brought back
// in line with its lines and tax rows, in one transaction. Refused below
// level 3 and for a validated invoice.
Refusal recalculateInvoice(TDataModule1 &dm, int invoiceId);

// One other tax of an invoice as its tab lists it.
struct InvoiceTaxRow {
    int id = 0;   // facturecli_taxe.Num_Ligne
    int code = 0; // the tax of the common table
    QString label;
    double rate = 0; // percent, or the fixed amount when not by rate
    int ordre = 0;
    bool byRate = true;
    tdv::db::Currency amount;
};
// The invoice's other taxes, in line order.
QList<InvoiceTaxRow> invoiceTaxes(TDataModule1 &dm, int invoiceId);
// The tax rows of a document of any kind with other taxes (its key as its
// tax rows store it), with their labels.
QList<InvoiceTaxRow> documentTaxes(TDataModule1 &dm, const DocumentKind &kind, const QVariant &key);

// A tax to add, as the extra-tax dialog gives it.
struct InvoiceTaxChoice {
    int code = 0;
    double rate = 0;
    int ordre = 0;
    bool byRate = true;
};
// Adds an other tax to a saved invoice, then its tax amounts and stored
// totals, in one transaction. Refused below level 3, for a validated or
// blocked invoice, for no tax, a VAT or a tax already on the invoice, and
// for a negative rate or amount. The tax table's lock is waited for a
// moment; still busy (another workstation editing an invoice): EngineError
// TableBusy with nothing written.
Refusal addInvoiceTax(TDataModule1 &dm, int invoiceId, const InvoiceTaxChoice &tax);
// Removes one other tax of the invoice and recomputes as when adding; the
// same refusals of level and state.
Refusal removeInvoiceTax(TDataModule1 &dm, int invoiceId, int taxLineId);

struct InvoiceSave : Refusal {
    QString number;
    int id = 0;
};

class InvoiceEdit {
public:
    explicit InvoiceEdit(TDataModule1 &dm);
    ~InvoiceEdit();
    InvoiceEdit(const InvoiceEdit &) = delete;
    InvoiceEdit &operator=(const InvoiceEdit &) = delete;

    // A new invoice dated today. Access level 3 is checked before any lock
    // is taken; a busy table raises EngineError TableBusy.
    Refusal openNew();
    // A stored invoice for modification: level 3, then the locks; a
    // validated invoice is refused (nothing locked). A blocked one opens so
    // that it can be unblocked: its lines cannot change while its header
    // says blocked (addInvoiceArticle and save refuse).
    Refusal open(int invoiceId);
    bool isOpen() const;
    bool isNew() const;
    int id() const;

    tdv::db::Table &header() const;
    tdv::db::Table &lines() const;
    tdv::db::Table *taxes() const;
    DocumentEdit &document() { return *edit_; }

    struct SaveInput {
        QString prefix; // prefix box (letters); used with a typed number
        QString number; // number box: typed digits (new invoice: only when typed numbers are allowed)
        // The freight and its rate as typed on the card (0 removes it); none
        // keeps what the header holds.
        std::optional<tdv::db::Currency> freight;
        double freightRate = 0;
        // The header's down-payment box; for a new invoice the down payment of
        // the order it is made from (its row re-attached by the caller).
        std::optional<tdv::db::Currency> downPayment;
        // "Ne pas calculer l'eco-taxe": the eco-taxed lines carry none.
        bool noEcoTax = false;
    };
    // Checks, then one transaction: number (counter "FC" with the invoice
    // prefix, or the typed one), header and lines (lines without article
    // dropped; an exempt client's lines at 0 % VAT; each eco-taxed line's
    // eco-tax from its article's eco-tax line), tax rows and stored totals, pending stock at the invoice
    // stage, the down payment moved to the open line, the open receivable line of a new invoice and the
    // client of the delivery notes made from it. Success closes the edit
    // (locks released); a refusal keeps everything pending and locked.
    InvoiceSave save(const SaveInput &in);
    InvoiceSave save(); // nothing typed
    // Every change dropped, every lock released.
    void cancel();

private:
    TDataModule1 &dm_;
    std::unique_ptr<DocumentEdit> edit_;
    QString keptNumber_;
    tdv::db::Currency keptDownPayment_;
};

// Deletes a client invoice with its lines, pending-stock rows, open payment
// lines, tax rows and the delivery notes made from it, in one transaction
// under the tables' locks. Refused below access level 4, for a validated or
// blocked invoice, while a payment is settled on it (a down payment goes back
// to the invoice's order instead), or when stock has moved for one of its
// lines or its delivery notes' lines. A busy table: EngineError TableBusy.
Refusal deleteInvoice(TDataModule1 &dm, int invoiceId);

// What deleting and cancelling an invoice share, inside the caller's
// transaction and under its locks (Facture, its lines and taxes,
// Reglement_Client, Livraison, Detail_Livraison, encours_stock,
// Commande_Client, Detail_Commande): refused while a settled payment other
// than an order's down payment exists, or a line of the invoice (or of a
// delivery note to delete) has moved stock; otherwise the down payments go
// back to the order, the order becomes invoiceable again, and the open
// payment lines, tax rows, pending rows, lines, the delivery notes (deleted,
// or detached) and the invoice go. Nothing is written when refused.
enum class InvoiceRemoval { Done, SettledPayment, StockMoved };
InvoiceRemoval removeInvoiceRows(TDataModule1 &dm, int invoiceId, const QString &number, const QDate &date,
                                 const QString &order, bool deleteDeliveryNotes);

} // namespace tdv::data
