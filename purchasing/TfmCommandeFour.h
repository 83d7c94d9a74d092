#pragma once
// The supplier order card "Commandes fournisseurs" on the document frame:
// header (supplier, number boxes, date, expected delivery, the supplier's
// invoice number and date, down payment), lines through the article picker,
// the totals panel, and the three modes: consultation of the stored orders
// (first, prior, next, last), creation and modification.
//
//   TfmCommandeFour card(owner, *DataModule1);
//   if (card.createOrder()) card.execute();          // a new order
//   card.showOrder(id); card.execute();              // consultation
//
// Saving, deleting and the down payment are the data layer's units of work
// (datalayer/purchasing/SupplierOrders.h); the card shows their refusals and
// keeps what was typed.

#include "shell/kit/DocumentWindow.h"

#include "datalayer/documents/Payments.h"
#include "datalayer/purchasing/SupplierOrders.h"

#include <QMap>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

class TfmCommandeFour : public DocumentWindow {
public:
    TfmCommandeFour(QWidget *owner, TDataModule1 &dm);
    ~TfmCommandeFour() override;

    bool createOrder();      // "Créer"
    bool modifyOrder();      // "Modifier" the shown order
    bool deleteShownOrder(); // "Supprimer" (consultation), after the questions
    bool showOrder(const QString &id) { return !id.isEmpty() && showStored(id); }
    QString shownOrder() const { return shownKey().toString(); }

    // Line entry: the article's line (asks first when the order has it).
    bool addArticle(const QString &code);
    // "Annuler ligne": while editing, the current line leaves the order (at
    // the save); in consultation, after a question, the shown order's
    // current line is cancelled at once (the last one deletes the order).
    bool cancelLine();
    // The down payment of the shown order (consultation): entered through
    // the down-payment dialog, or cancelled.
    bool enterDownPayment();
    bool cancelDownPayment();
    // "Aperçu" (1) and "Imprimer" (2) of the shown order on its document model.
    void printShown(int mode);

    // The number boxes and the supplier-invoice boxes of the header.
    QLineEdit *prefixBox() const { return prefix_; }
    QLineEdit *numberBox() const { return number_; }
    QLineEdit *invoiceNumberBox() const { return numFact_; }
    QLineEdit *downPaymentBox() const { return acompte_; }
    QLabel *totalLabel(const QString &name) const { return totals_.value(name); }

    // Yes/No questions (tests answer them); default: a box.
    std::function<bool(const QString &caption, const QString &text)> confirm;
    // The down-payment entry; default: the shared down-payment dialog.
    std::function<std::optional<tdv::data::PaymentEntry>(tdv::db::Currency total)> askDownPayment;
    // The supplier pick-list; default: the shared search dialog.
    std::function<std::optional<QString>()> supplierPicker;

protected:
    void startNew() override;
    void startEdit(const QVariant &key) override;
    QString commit() override;
    void rollback() override;
    void finish() override;
    void rebound() override;

private:
    void refuse(const tdv::data::PurchaseOutcome &out);
    bool tell(const tdv::data::PurchaseOutcome &out); // false (told) when refused
    void updateTotals();
    void showNumber();

    tdv::data::SupplierOrderEdit order_;
    QLineEdit *prefix_ = nullptr, *number_ = nullptr, *numFact_ = nullptr, *dateFact_ = nullptr,
              *acompte_ = nullptr;
    QLabel *lineCount_ = nullptr;
    QMap<QString, QLabel *> totals_;
};
