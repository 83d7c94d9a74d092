#pragma once
// The client invoice list "Factures clients": every invoice of the company,
// coloured by state, filtered by client, state and period, sorted by any
// column, with the totals in the footer. Its commands run the data layer's
// units of work on the current invoice: validate, post to accounting,
// cancel, duplicate, and turn it into a delivery note or a credit note (or
// cancel that credit note). The invoice card and the printing of an invoice
// are reached through hooks the program installs.
//
//   TfmListeFacture::invoiceCardHook() = [](QWidget *owner, int id) { ... };   // 0: a new invoice
//   TfmListeFacture list(this);
//   list.Execute();

#include "sales/InvoiceListFrame.h"

#include "datalayer/documents/InvoiceList.h"

#include <QDate>

#include <functional>
#include <memory>
#include <optional>

class TfmListeFacture : public InvoiceListFrame {
    Q_OBJECT
public:
    explicit TfmListeFacture(QWidget *owner = nullptr);
    int Execute();

    // Shows the invoice card modally on invoice `id` (0: a new invoice).
    static std::function<void(QWidget *owner, int id)> &invoiceCardHook();
    // Previews (mode 1), prints (2) or queues (3) invoice `id`.
    static std::function<void(QWidget *owner, int id, int mode)> &invoicePrintHook();
    // Shows the credit-note card on the credit note a transfer has just made.
    static std::function<void(QWidget *owner, const QString &number)> &creditNoteCardHook();
    // Asks the user's password again with `caption`; true when confirmed.
    static std::function<bool(const QString &caption)> &passwordHook();

    // The confirmation before a conversion (the transfer dialog by
    // default); true to go on.
    std::function<bool(const QString &caption, const QString &body)> confirmTransfer;

    // The commands (buttons and tests call them).
    void mnNewClick();
    void mnConsulterClick();
    void mnValiderClick();
    void mnComptabiliserClick();
    void mnDupliquerClick();
    void mnSupprimerClick();
    void mnTransfertLivraisonClick();
    void mnTransfertAvoirClick();
    void mnAnnulerTransfertClick();
    void mnApercuClick();
    void mnImprimerClick();
    void mnSpoolerClick();
    // "&Modifier le document": the password again, then level 5, then the
    // designer on the invoice template.
    void mnEditDocClick();
    // Asks an invoice number and moves to that invoice, every filter off.
    void mnRechercheClick();
    void mnListeReglementClick();

private:
    void printCurrent(int destination);

    // The rows as the data layer gave them, states included.
    std::shared_ptr<QList<tdv::data::InvoiceListRow>> invoices_ =
        std::make_shared<QList<tdv::data::InvoiceListRow>>();
};
