#pragma once
// The client invoice card on the document frame: header (client, number,
// date), lines through the article picker or a scanned bar code, the totals
// panel with the freight, and the three modes: consultation of the stored
// invoices (first, prior, next, last), creation and modification.
//
//   TfmFacture card(owner, *DataModule1);
//   if (card.createInvoice()) card.execute();      // a new invoice, the client picked first
//   card.showInvoice(id); card.execute();           // consultation of a stored invoice
//
// Saving and deleting are the data layer's units of work (InvoiceEdit,
// deleteInvoice); the card shows their refusals and keeps what was typed.

#include "shell/kit/DocumentWindow.h"

#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/documents/Payments.h"
#include "platform/ui/kit/RowTable.h"
#include "sales/PaymentsPanel.h"
#include "sales/TaxesPanel.h"

#include <QDate>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfmAcompte;
class TfrmEcheance;
class TfrmFicheReglement;
class TfrmAddTaxe;
class TfrmDepotRetrait;
class TfmClient;
class TfrmInputBoxNumeric;
class QAction;
class QCheckBox;
class QToolButton;
class QTabWidget;
namespace tdv::ui::kit {
class LookupField;
}

class TfmFacture : public DocumentWindow {
    // First: the card's payment hooks below are the box's own.
    PaymentsPanel *paymentBox_;

public:
    TfmFacture(QWidget *owner, TDataModule1 &dm);
    ~TfmFacture() override;

    // "Créer": a new invoice under the locks, then the client pick-list.
    bool createInvoice() { return createDocument(); }
    // "Modifier": the shown invoice under the locks.
    bool modifyInvoice() { return modifyShown(); }
    // "Supprimer": after a confirmation, the shown invoice and what hangs on it.
    bool deleteShownInvoice() { return removeShown(); }
    // Consultation of a stored invoice; false when there is none. The
    // frame's step(-2|-1|1|2) goes over the stored invoices.
    bool showInvoice(int invoiceId) { return invoiceId > 0 && showStored(invoiceId); }
    int shownInvoice() const { return shownKey().toInt(); }

    // "Aperçu" (1) and "Imprimer" (2) of the shown invoice on its document
    // model (consultation).
    void printShown(int mode) { print(mode); }
    // The shown invoice's pages into the print queue (consultation); a copy
    // queued before is replaced after a question.
    void queueShown() { queue(); }

    // Line entry (creation and modification).
    bool addArticle(const QString &code);
    bool scanBarcode(const QString &barcode);

    // The client pick-list (creation and modification): a client under the
    // suspended-VAT regime is refused on a new invoice, a blocked one when
    // the user's setting says so, and a client with credit shows it first.
    void pickClient();
    // Header pick-lists (creation and modification): the shipping mode and
    // the payment mode from the catalogue's pickers.
    void pickShippingMode() { choose(QStringLiteral("expedition_id")); }
    void pickPaymentMode() { choose(QStringLiteral("mode_reglement")); }
    // "Bloquer la facture" (creation and modification): while ticked the
    // lines and the header's modes cannot change.
    void setBlocked(bool on);
    // "+": a new client through the client card; once saved it becomes the
    // invoice's client (creation and modification).
    void addClient();

    // Other taxes of the shown invoice (consultation): "Insérer une taxe"
    // through the extra-tax dialog, "Annuler insertion" of the current row.
    tdv::ui::kit::RowTable *taxGrid() const { return taxes_->grid(); }
    void addTax();
    void removeTax();
    // "Recalculer la facture": the stored totals from the lines and taxes.
    void recalculate();
    // "Changer le … de retrait de l'article" (consultation): the line
    // warehouse dialog on the current line of the shown invoice (onWarehouse
    // answers it in tests); the lines shown again after a change.
    void changeLineWarehouse();
    std::function<int(TfrmDepotRetrait &)> onWarehouse;
    // "Mettre à jour la TVA des lignes" (consultation): after a question,
    // each line of the shown invoice takes its article's VAT rate of today;
    // the totals follow at "Recalculer la facture". False when refused or
    // declined.
    bool updateLineVat();
    // "Annuler la facturation de l'article" (consultation): every line of
    // the current line's article leaves the shown invoice after a question;
    // the invoice itself goes when no other article remains (the question
    // says so). False when refused or declined.
    bool cancelArticleInvoicing();
    // "N° de séries" of the shown invoice (consultation): the serial-number
    // window the stock side installs here. While none is installed the
    // command is disabled and its tooltip says why.
    static inline std::function<void(QWidget *owner, int invoiceId)> serialNumbers;
    void enterSerialNumbers();

    // Payments of the shown invoice (consultation): the payments box
    // (PaymentsPanel), each command one unit of work of the data layer.
    tdv::ui::kit::RowTable *paymentGrid() const { return paymentBox_->grid(); }
    void setCurrentPayment(int row) { paymentBox_->setCurrentRow(row); }
    void tickPayment(int row, bool ticked = true) { paymentBox_->tick(row, ticked); }
    void settlePayment() { paymentBox_->settle(); }
    void cancelSettlement() { paymentBox_->cancelSettlement(); }
    void editSettlement() { paymentBox_->editSettlement(); }
    void deleteUnsettled() { paymentBox_->deleteUnsettled(); }
    void splitPayment() { paymentBox_->split(); }
    void enterDownPayment() { paymentBox_->enterDownPayment(); }
    void cancelDownPayment() { paymentBox_->cancelDownPayment(); }
    void correctPayment() { paymentBox_->correct(); }
    void regeneratePayment() { paymentBox_->regenerate(); }
    void mergePayments() { paymentBox_->merge(); }
    void setDueDate() { paymentBox_->setDueDate(); }
    void clearDueDate() { paymentBox_->clearDueDate(); }
    // The dialogs' runs (tests answer them); empty: shown modally.
    std::function<int(TfrmFicheReglement &)> &onPaymentCard = paymentBox_->onPaymentCard;
    std::function<int(TfmAcompte &)> &onDownPayment = paymentBox_->onDownPayment;
    std::function<int(TfrmEcheance &)> &onSplit = paymentBox_->onSplit;
    std::function<int(TfrmAddTaxe &)> onAddTax;
    std::function<int(TfmClient &)> onClientCard;
    std::function<int(TfrmInputBoxNumeric &)> &onAmountBox = paymentBox_->onAmountBox;
    // The due date chosen ("Séléctionner une echéance"); nothing: cancelled.
    std::function<std::optional<QDate>()> &dueDatePicker = paymentBox_->dueDatePicker;

    // The client pick-list a new invoice opens (default: the shared search
    // dialog on the clients).
    std::function<std::optional<QString>()> clientPicker;

protected:
    void startNew() override;
    void startEdit(const QVariant &key) override;
    QString commit() override;
    void rollback() override;
    void rebound() override;

private:
    void setClient(const QString &code);
    void updateButtons();
    // "N° de séries": enabled on a shown invoice once the stock side's
    // window is installed, else disabled with the reason as its tip.
    void showSerialCommand(bool browsing);
    void showExemption(const QString &client);
    bool unblocked(); // refused (told) while the edited invoice is blocked
    void refreshTaxes();
    // A refusal of the data layer told ("Impossible"); false when done.
    bool told(const tdv::data::Refusal &out);
    // A unit of work on the shown invoice; its refusal told. False when refused.
    bool onShown(const std::function<tdv::data::Refusal(int invoiceId)> &work);

    tdv::data::InvoiceEdit invoice_;
    QLineEdit *prefix_ = nullptr, *number_ = nullptr;
    QLineEdit *freight_ = nullptr, *freightRate_ = nullptr;
    QLabel *exempt_ = nullptr;
    QLabel *validated_ = nullptr, *posted_ = nullptr, *fromOrder_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    TaxesPanel *taxes_ = nullptr;
    QCheckBox *noEcoTax_ = nullptr, *blocked_ = nullptr;
    QToolButton *serialButton_ = nullptr;
    QAction *serialAction_ = nullptr;
};
