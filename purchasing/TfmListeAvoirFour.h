#pragma once
// The supplier credit-note list "Avoirs fournisseurs": every supplier
// credit note (validated ones aqua, refunded ones yellow). Its commands
// validate the current credit note (its lines copied from the credited
// invoice, the goods taken back out of stock when the user says so) and
// refund it. A credit note is made by the supplier invoice list; nothing
// here deletes one.
//
//   TfmListeAvoirFour list(owner);
//   list.Execute();

#include "shell/kit/DocumentList.h"

#include "datalayer/purchasing/SupplierCreditNotes.h"

#include <memory>

class TfmListeAvoirFour : public DocumentListFrame {
    Q_OBJECT
public:
    explicit TfmListeAvoirFour(QWidget *owner = nullptr);
    int Execute();

    void mnValiderClick();
    void mnRemboursementClick();
    // "Supprimer": only says that a credit note is cancelled from its invoice.
    void mnSupprimerClick();

private:
    bool ask(const QString &caption, const QString &question);
    // The outcome of a command: its refusal, or that it is done.
    void told(const tdv::data::Refusal &out);
    const tdv::data::SupplierCreditNoteRow *current() const;
    std::shared_ptr<QList<tdv::data::SupplierCreditNoteRow>> notes_;
};
