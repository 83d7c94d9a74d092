#pragma once
// The client credit-note card on the document frame: the client, the
// credited invoice (its picker lists only invoices with something left to
// credit), the lines from the article picker or taken whole from the
// invoice, the totals, and the modes: consultation of the stored credit
// notes, creation and modification. Saving, deleting and cancelling an
// article of a saved credit note are the data layer's units of work
// (CreditNoteEdit, deleteCreditNote, removeCreditNoteArticle); the card shows
// their refusals and keeps what was typed. A validated credit note is shown
// read only.
//
//   TfmAvoir card(owner, *DataModule1);
//   if (card.createCreditNote()) card.execute();   // the client picked first
//   card.showCreditNote(id); card.execute();        // consultation

#include "shell/kit/KindDocumentWindow.h"

#include "datalayer/documents/CreditNotes.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

class TfmAvoir : public KindDocumentWindow<tdv::data::CreditNoteEdit, int> {
public:
    TfmAvoir(QWidget *owner, TDataModule1 &dm);

    bool createCreditNote() { return createDocument(); }
    bool modifyCreditNote() { return modifyShown(); }
    bool deleteShownCreditNote() { return removeShown(); }
    bool showCreditNote(int id) { return id > 0 && showStored(id); }
    int shownCreditNote() const { return shownKey().toInt(); }

    // The client pick-list (creation and modification).
    void pickClient();
    // The invoice pick-list (edition, a client chosen first): the chosen
    // invoice, then "insert every article?" — Yes saves the credit note at once.
    void pickInvoice();
    // A picked article as a new line (its checks and questions).
    bool addArticle(const QString &code);
    // "&Annuler ligne" in consultation: every line of the current line's
    // article of the shown credit note, after a question.
    void cancelArticle();

    // Pick-lists (tests answer them): a client's code; an invoice among
    // those offered.
    std::function<std::optional<QString>()> clientPicker;
    std::function<std::optional<int>(const QList<tdv::data::CreditableInvoice> &)> invoicePicker;

protected:
    void rebound() override;

private:
    void setClient(const QString &code);
    void updateButtons();

    tdv::data::CreditNoteEdit &note_;
    QLineEdit *invoice_ = nullptr;
    QToolButton *invoiceButton_ = nullptr;
    QLabel *invoiceDate_ = nullptr, *clientName_ = nullptr, *address_ = nullptr, *exempt_ = nullptr;
    QLabel *validated_ = nullptr, *refunded_ = nullptr;
};
