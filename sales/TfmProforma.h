#pragma once
// The client pro-forma card "Devis / Proforma Clients" on the document frame:
// number (prefix and digits), date, client, payment mode (from the
// payment-mode list), shipping mode and delay, note, the lines from the
// article picker, the other taxes of a stored pro-forma (page "Autres
// taxes"), the freight and its VAT
// rate, the totals (the freight's VAT to the rounding step; the stamp duty
// of a cash pro-forma shown beside "Total TTC", never in it), and the modes:
// consultation of the stored pro-formas, creation and modification. Saving,
// deleting (after a question), the transfer to a client order, clearing the
// payment mode, printing and queueing (also from the preview's tool bar) are
// the data layer's units of work (datalayer/documents/Proformas.h,
// ProformaList.h, ProformaPrint.h); the card shows their refusals and keeps
// what was typed. A transferred pro-forma is modified as the order it became.
//
//   TfmProforma card(owner, *DataModule1);
//   if (card.createProforma()) card.execute();
//   card.showProforma(id); card.execute();

#include "shell/kit/KindDocumentWindow.h"

#include "datalayer/documents/Proformas.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class TaxesPanel;

class TfmProforma : public KindDocumentWindow<tdv::data::ProformaEdit, QString> {
public:
    TfmProforma(QWidget *owner, TDataModule1 &dm);

    bool createProforma() { return createDocument(); }
    bool modifyProforma() { return modifyShown(); }
    bool deleteShownProforma() { return removeShown(); }
    bool showProforma(const QString &id) { return !id.isEmpty() && showStored(id); }
    QString shownProforma() const { return shownKey().toString(); }

    void pickClient();
    bool chooseClient(const QString &code);
    bool addArticle(const QString &code);
    // "Transférer vers commande" of the shown pro-forma (consultation).
    bool transferToOrder();
    // The payment mode from the payment-mode list (creation, modification).
    bool pickPaymentMode() { return choose(QStringLiteral("Code_Reg")); }
    // "Annuler mode règlement": the shown pro-forma keeps no payment mode
    // and no stamp duty (consultation).
    bool clearPaymentMode();

    QLineEdit *freightBox() const { return freight_; }
    QLineEdit *freightRateBox() const { return freightRate_; }
    QLineEdit *prefixBox() const { return numberPrefixBox(); }
    QLineEdit *numberBox() const { return numberDigitsBox(); }
    TaxesPanel *taxesPanel() const { return taxes_; }

    // Pick-list and questions (tests answer them).
    std::function<std::optional<QString>()> clientPicker;
    // The chosen payment mode's CODE_REG (default: the payment-mode list).
    std::function<std::optional<QString>()> paymentModePicker;
    std::function<bool(const QString &caption, const QString &text)> confirm;

protected:
    tdv::data::ProformaEdit::SaveInput saveInput() override;
    void rebound() override;

private:
    tdv::data::ProformaTotals shownTotals();

    tdv::data::ProformaEdit &pro_;
    QLineEdit *freight_ = nullptr, *freightRate_ = nullptr;
    QLabel *clientName_ = nullptr, *transferred_ = nullptr;
    TaxesPanel *taxes_ = nullptr;
};
