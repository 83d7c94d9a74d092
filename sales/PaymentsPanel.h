#pragma once
// The payments and due dates of a saved client document, as a box of its
// card: the payment lines (ticks, sorting by column), "Régler ?" and "Reste
// à régler", and the commands on them, each one unit of work of the data
// layer whose refusal the box shows.
//
//   auto *box = new PaymentsPanel(card, *DataModule1, QStringLiteral("TfmFacture"));
//   box->browsing = [&card] { return card.mode() == Mode::Consultation; };   // told when refused
//   box->reload = [&card] { card.showInvoice(id); };   // shows the document again, calls showDocument
//   box->showDocument(id, clientCode);
//
// The ticked rows are what "Annuler règlement", "Supprimer" and "Fusionner"
// work on (the current row when none is ticked); single-line commands refuse
// several ticks. The dialogs' runs can be answered by tests (the hooks below;
// empty: shown modally).
//
// What the box reads and runs is its ledger: the client invoices' payment
// lines by default (Ledger::clientInvoices); another document with payment
// lines of its own (a supplier invoice) hands the box its ledger:
//
//   PaymentsPanel::Ledger book = PaymentsPanel::Ledger::clientInvoices(dm);
//   book.partyType = "F"; book.rows = [&](int doc) { return supplierPaymentRows(dm, doc); };  ...
//   auto *box = new PaymentsPanel(card, dm, "TfmFactureFour", book);

#include "datalayer/documents/Invoices.h"
#include "datalayer/documents/Payments.h"

#include <QDate>
#include <QGroupBox>

#include <functional>
#include <optional>

class QLabel;
class TDataModule1;
class TfmAcompte;
class TfrmEcheance;
class TfrmFicheReglement;
class TfrmInputBoxNumeric;
namespace tdv::ui {
class Form;
namespace kit {
class RowTable;
}
} // namespace tdv::ui

class PaymentsPanel : public QGroupBox {
public:
    // The data layer's routines on the payment lines of one kind of
    // document; each command one unit of work.
    struct Ledger {
        QString partyType; // "C" client, "F" supplier (the payment card's party)
        QString pieceType; // the down payment's document type ("FC")
        std::function<QList<tdv::data::ClientPaymentRow>(int document)> rows; // in line order
        std::function<tdv::data::InvoiceTotals(int document)> totals;         // balance and amount to pay
        std::function<tdv::db::Currency(const QString &party)> creditNotes;   // usable by a payment
        std::function<std::optional<tdv::data::PaymentLineView>(int line)> line;
        std::function<tdv::data::Refusal(int line, const tdv::data::PaymentEntry &)> settle, editSettlement;
        std::function<tdv::data::Refusal(const QList<int> &lines)> cancelSettlements, deleteUnsettled, merge;
        std::function<tdv::data::Refusal(int line, tdv::db::Currency)> correct;
        std::function<tdv::data::Refusal(int line, tdv::data::Split, double)> split;
        std::function<tdv::data::Refusal(int line, const QDate &)> setDueDate;
        std::function<tdv::data::Refusal(int line)> clearDueDate;
        std::function<tdv::data::Refusal(int document)> regenerate, cancelDownPayment;
        std::function<tdv::data::Refusal(int document, const tdv::data::PaymentEntry &)> downPayment;

        static Ledger clientInvoices(TDataModule1 &dm);
    };

    // `section`: the translation section of the card's texts.
    PaymentsPanel(tdv::ui::Form &card, TDataModule1 &dm, const QString &section);
    PaymentsPanel(tdv::ui::Form &card, TDataModule1 &dm, const QString &section, Ledger ledger);

    // The document whose lines are shown (0: none, the box empties) and its
    // party (the credit notes a payment can use).
    void showDocument(int documentId, const QString &party);
    int document() const { return document_; }

    tdv::ui::kit::RowTable *grid() const { return grid_; }
    // "Régler ?" and "Reste à régler" (lblRegler, lblResteAregler), taken
    // out of the box for the card to show elsewhere (its header).
    QWidget *takeBalance();
    void setCurrentRow(int row);
    void tick(int row, bool ticked = true);

    void settle();            // "Régler" the current open line
    void cancelSettlement();  // the current settled line back to an open line
    void editSettlement();    // "Modifier règlement" of the current settled line
    void deleteUnsettled();   // "Supprimer les lignes non régler"
    void split();             // "Eclater le montant" of the current open line
    void enterDownPayment();  // "Acompte"
    void cancelDownPayment(); // "Annuler acompte"
    void correct();           // "Corriger montant" of the current open line
    void regenerate();        // "Créer/Régénérer règlement"
    void merge();             // "Fusionner les montants" of the ticked open lines
    void setDueDate();        // "Insérer la date échéance" of the current open line
    void clearDueDate();      // "Annuler l'echéance"

    // After a unit of work on the shown document: the card shows it again
    // (reload), the current row kept; a refusal is told, the user's ticks
    // kept. False when refused.
    bool outcome(const tdv::data::Refusal &out);

    std::function<bool()> browsing; // the commands' mode check (tells the user when false)
    std::function<void()> reload;
    std::function<int(TfrmFicheReglement &)> onPaymentCard;
    std::function<int(TfmAcompte &)> onDownPayment;
    std::function<int(TfrmEcheance &)> onSplit;
    std::function<int(TfrmInputBoxNumeric &)> onAmountBox;
    std::function<std::optional<QDate>()> dueDatePicker; // empty: askDueDate()
    // The calendar of "Sélectionner une échéance"; nothing: cancelled.
    std::optional<QDate> askDueDate();

private:
    QString text(const char *key, const char *french) const;
    int currentLine() const;
    QList<int> tickedLines() const;
    bool allowed();
    // The ticked line, or the current one when none is ticked; 0 (refused,
    // told) when several are ticked.
    int singleLine();
    // The ticked lines, or the current one; empty (refused, told) when none.
    QList<int> linesToWork();
    // The payment line `line`, when it is (not) settled as the command
    // needs; the refusal shown otherwise.
    std::optional<tdv::data::PaymentLineView> lineOf(int line, bool settled);
    bool noLine();

    tdv::ui::Form &card_;
    TDataModule1 &dm_;
    QString section_;
    Ledger ledger_;
    int document_ = 0;
    QString party_;
    tdv::ui::kit::RowTable *grid_ = nullptr;
    QWidget *balance_ = nullptr;
    QLabel *settled_ = nullptr, *left_ = nullptr;
};
