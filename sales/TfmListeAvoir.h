#pragma once
// The client credit-note list "Liste des avoirs clients": every credit note,
// validated ones aqua, refunded ones yellow, filtered by client, state and
// period, sorted by any column, the amounts summed in the footer and the
// totals "Avoirs" and "Rembourser". Its commands run the data layer's units
// of work on the current credit note (validate with or without stock return,
// refund, delete); the card and the printing are reached through hooks the
// program installs.
//
//   TfmListeAvoir::creditNoteCardHook() = [](QWidget *owner, int id) { ... };   // 0: a new one
//   TfmListeAvoir list(this);
//   list.Execute();

#include "shell/kit/DocumentList.h"

#include "datalayer/documents/CreditNotes.h"

#include <functional>
#include <memory>

class QLabel;

class TfmListeAvoir : public DocumentListFrame {
    Q_OBJECT
public:
    explicit TfmListeAvoir(QWidget *owner = nullptr);
    int Execute();

    // Shows the credit-note card modally on credit note `id` (0: a new one).
    static std::function<void(QWidget *owner, int id)> &creditNoteCardHook();
    // Previews (mode 1), prints (2) or queues (3) credit note `id`.
    static std::function<void(QWidget *owner, int id, int mode)> &creditNotePrintHook();
    // Asks the user's password again with `caption`; true when confirmed.
    static std::function<bool(const QString &caption)> &passwordHook();

    // The confirmation before the irreversible validation (the transfer
    // dialog by default); true to go on.
    std::function<bool(const QString &caption, const QString &body)> confirmValidation;

    void mnNewClick();
    void mnConsulterClick();
    // "Valider": the confirmation, then "also return the stock?".
    void mnValiderClick();
    // "Remboursement": two questions, then one refund.
    void mnRembourserClick();
    void mnSupprimerClick();
    void mnApercuClick();
    void mnImprimerClick();
    void mnSpoolerClick();
    void mnEditDocClick();

    // The totals panel as shown.
    QLabel *lblTotalAvoirs = nullptr, *lblTotalRembourse = nullptr;

private:
    bool ask(const QString &caption, const QString &question);
    void done();
    void refuse(const QString &caption, const QString &text);
    void printCurrent(int mode);
    const tdv::data::CreditNoteListRow *current() const;
    // The current credit note, the list read again first; the user's level
    // checked when there is one (null: none).
    const tdv::data::CreditNoteListRow *currentAtLevel(int level);
    // A refusal told (box "Impossible"), else the closing information with
    // credit note `id` kept current.
    void finish(const tdv::data::Refusal &out, int id);

    std::shared_ptr<QList<tdv::data::CreditNoteListRow>> notes_ =
        std::make_shared<QList<tdv::data::CreditNoteListRow>>();
};
