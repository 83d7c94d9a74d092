#pragma once
// The supplier invoice card "Factures d'achats" on the document frame:
// header (supplier, the supplier's own number and date, order number,
// blocked), lines through the article picker, the totals panel with the
// other costs, and tabs for the lines, the other taxes and the payments;
// consultation of the stored invoices, creation and modification.
//
//   TfmFactureFour card(owner, *DataModule1);
//   if (card.createInvoice()) card.execute();        // a new invoice
//   card.showInvoice(id); card.execute();            // consultation
//
// Saving, the line cancellation, the recalculation, the VAT update, the
// other taxes and the payments are the data layer's units of work
// (datalayer/purchasing/SupplierInvoices.h, SupplierPayments.h); the card
// shows their refusals and keeps what was typed.
//
// Later pages (landed costs, attached documents) join the card through
// TfmFactureFour::extensions: each is called once the card is built, with
// the card and its tabs.

#include "shell/kit/DocumentWindow.h"

#include "datalayer/purchasing/SupplierInvoices.h"

#include "sales/PaymentsPanel.h"

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTabWidget;
class TaxesPanel;
class TfrmAddTaxe;
class TfmDlgSearch;

class TfmFactureFour : public DocumentWindow {
public:
    TfmFactureFour(QWidget *owner, TDataModule1 &dm);
    ~TfmFactureFour() override;

    // Pages and commands other work adds to every card (landed costs,
    // attached documents).
    static std::vector<std::function<void(TfmFactureFour &, QTabWidget *tabs)>> &extensions();
    // What those pages ask of the card: checks before it closes (false
    // keeps it open, after telling why), a refresh each time its datasets
    // are bound again, and the invoice edit whose afterSave they fill.
    std::vector<std::function<bool()>> closeChecks;
    std::vector<std::function<void()>> reboundHooks;
    tdv::data::SupplierInvoiceEdit &invoiceEdit() { return invoice_; }

    bool createInvoice();
    bool modifyInvoice();
    bool showInvoice(const QString &id) { return !id.isEmpty() && showStored(id); }
    QString shownInvoice() const { return shownKey().toString(); }

    bool addArticle(const QString &code);
    // "Mode :": the shipping mode from its pick-list (creation and
    // modification; refused for a blocked invoice).
    bool pickShippingMode() { return choose(QStringLiteral("expedition_id")); }
    // "Annuler ligne" in consultation: every line of the current line's article.
    bool cancelLine();
    bool recalculate();
    // "Rechercher" (consultation): the filter-and-locate dialog over the
    // stored invoices; the invoice it stops on is shown. False when it
    // stays on the one shown.
    bool search();
    bool updateVat();
    void addTax();
    void removeTax();
    void printShown(int mode) { print(mode); }
    // "N° de séries" (F9) of the current line of the shown invoice
    // (consultation): the serial-number window the stock side installs here.
    static inline std::function<void(QWidget *owner, const QString &invoiceId)> serialNumbers;
    void enterSerialNumbers();

    QLineEdit *otherCostsBox() const { return autreFrais_; }
    QLineEdit *otherCostsVatBox() const { return tvaAutreFrais_; }
    QLineEdit *downPaymentBox() const { return acompte_; }
    PaymentsPanel *payments() const { return paymentBox_; }
    TaxesPanel *taxes() const { return taxes_; }
    QTabWidget *tabs() const { return tabs_; }

    // The ledger of the supplier invoices' payment lines, for the payment box.
    static PaymentsPanel::Ledger ledger(TDataModule1 &dm);

    // Yes/No questions (tests answer them); default: a box.
    std::function<bool(const QString &caption, const QString &text)> confirm;
    std::function<int(TfrmAddTaxe &)> onAddTax;
    // Shows the search dialog (tests drive it); default: modal.
    std::function<void(TfmDlgSearch &)> onSearch;

protected:
    bool canClose() override;
    void startNew() override;
    void startEdit(const QVariant &key) override;
    QString commit() override;
    void rollback() override;
    void finish() override;
    void rebound() override;

private:
    bool onShown(const std::function<tdv::data::Refusal(const QString &id)> &work);
    // The other costs and down payment as typed (the figures follow them).
    tdv::data::SupplierInvoiceEdit::SaveInput typedAmounts() const;

    tdv::data::SupplierInvoiceEdit invoice_;
    PaymentsPanel *paymentBox_ = nullptr;
    TaxesPanel *taxes_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QLineEdit *autreFrais_ = nullptr, *tvaAutreFrais_ = nullptr, *acompte_ = nullptr;
    QCheckBox *blocked_ = nullptr;
};
