#pragma once
// The client order card "Commandes clients" on the document frame: header
// (client, date, the client's purchase-order number and date, delivery
// date, note, down payment), lines through the article picker or a bar
// code, the totals panel, and the three modes: consultation of the stored
// orders (first, prior, next, last), creation and modification.
//
//   TfmCommande card(owner, *DataModule1);
//   if (card.createOrder()) card.execute();     // a new order
//   card.showOrder("CC0007"); card.execute();   // consultation
//
// Saving, the down payment, cancelling an article and printing are the data
// layer's units of work (datalayer/documents/Orders.h, OrderList.h,
// OrderPrint.h); the card shows their refusals and keeps what was typed.

#include "shell/kit/DocumentWindow.h"

#include "datalayer/documents/OrderList.h"
#include "datalayer/documents/Orders.h"

#include <QMap>

#include <functional>
#include <optional>

class QLabel;
class TaxesPanel;
class TfrmDepotRetrait;
class QLineEdit;

class TfmCommande : public DocumentWindow {
public:
    TfmCommande(QWidget *owner, TDataModule1 &dm);
    ~TfmCommande() override;

    bool createOrder(); // "Créer"
    bool modifyOrder(); // "Modifier" the shown order
    bool showOrder(const QString &number) { return !number.isEmpty() && showStored(number); }
    QString shownOrder() const { return shownKey().toString(); }

    // The client of the order being edited (its pick-list's choice).
    bool chooseClient(const QString &code);
    // Line entry: the article's line (asks first when the order has it).
    bool addArticle(const QString &code);
    // The down payment of the shown order (consultation).
    bool enterDownPayment();
    // "Annuler ligne" in consultation: the current line's article leaves
    // the shown order (its last article: the order, after the question).
    bool cancelShownArticle();
    // "Aperçu" (1) and "Imprimer" (2) of the shown order on its document model.
    void printShown(int mode);
    // "Recalculer la commande" of the shown order (and its invoice).
    bool recalculateShown();
    // "Mettre à jour la TVA des lignes" of the shown order, after the question.
    bool updateLineVat();
    // The warehouse of the current line (the line-warehouse dialog); only
    // where stock is reserved at the ordering stage.
    void changeLineWarehouse();
    // "N° de séries" (F9) of the current line of the shown order
    // (consultation): the serial-number window the stock side installs here.
    static inline std::function<void(QWidget *owner, const QString &orderNumber)> serialNumbers;
    void enterSerialNumbers();

    QLineEdit *downPaymentBox() const { return acompte_; }
    QLabel *totalLabel(const QString &name) const { return totals_.value(name); }

    // Yes/No questions (tests answer them); default: a box.
    std::function<bool(const QString &caption, const QString &text)> confirm;
    // The down-payment entry; default: the shared down-payment dialog.
    std::function<std::optional<tdv::data::PaymentEntry>(tdv::db::Currency total)> askDownPayment;
    // The client pick-list; default: the shared search dialog.
    std::function<std::optional<QString>()> clientPicker;
    // Runs the line-warehouse dialog (tests answer it); default: Execute().
    std::function<int(TfrmDepotRetrait &)> onWarehouse;
    TaxesPanel *taxesPanel() const { return taxes_; }

protected:
    void startNew() override;
    void startEdit(const QVariant &key) override;
    QString commit() override;
    void rollback() override;
    void finish() override;
    void rebound() override;

private:
    bool tell(const tdv::data::Refusal &out); // false (told) when refused
    void updateTotals();

    tdv::data::OrderEdit order_;
    QLineEdit *acompte_ = nullptr;
    QLabel *lineCount_ = nullptr, *invoiced_ = nullptr;
    QMap<QString, QLabel *> totals_;
    TaxesPanel *taxes_ = nullptr;
};
