#pragma once
// The payment dialogs shared by the sales and purchasing windows. None of
// them writes a table: the caller runs one, reads back what it gives and
// passes it to the data layer (tdv::data::settlePayment, enterDownPayment,
// splitLine).
//
//   TfrmFicheReglement card(this);                  // the payment card
//   card.SetTypeTiers("C");
//   card.loadAmount(line.amount);                   // settling from a list: stamp proposed
//   if (card.Execute() == tdv::ui::mrOk)
//       out = tdv::data::settlePayment(*DataModule1, line.id, card.entry());
//
//   TfmAcompte down(this);                          // a down payment
//   down.SetTypePiece("FC"); down.SetMontantPiece(totals.netAPayer);
//   if (down.Execute() == tdv::ui::mrOk) tdv::data::enterDownPayment(*DataModule1, id, down.entry());
//
//   TfrmEcheance split(this);                       // how to split an open line
//   if (split.Execute() == tdv::ui::mrOk)
//       tdv::data::splitLine(*DataModule1, lineId, split.byNumber() ? Split::ByNumber : Split::ByAmount,
//                            split.value());

#include "datalayer/documents/Payments.h"
#include "platform/db/Currency.h"
#include "platform/ui/kit/CardWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;

// Mode and bank boxes filled from the common tables; the mode's number,
// code and type and the bank's short code are kept as chosen.
class PaymentModeBoxes {
public:
    void fill(QComboBox *modes, QComboBox *banks);
    // The chosen mode (number 0 and empty code when none).
    tdv::data::PaymentMode mode() const;
    QString bank() const; // the bank's short code, empty when none
    void selectMode(const QString &code);
    // A payment of the chosen mode and bank, with the dates and reference of
    // these boxes (amounts left for the caller).
    tdv::data::PaymentEntry entry(const QDateEdit *date, const QLineEdit *reference,
                                  const QDateEdit *datePiece) const;
    void selectBank(const QString &initial);

private:
    QComboBox *modes_ = nullptr;
    QComboBox *banks_ = nullptr;
    QList<tdv::data::PaymentMode> modeList_;
    QList<tdv::data::BankEntry> bankList_;
};

// The payment card: mode, bank, reference, dates and stamp duty of one
// payment line being settled or corrected.
class TfrmFicheReglement : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmFicheReglement(QWidget *owner = nullptr);
    int Execute();

    void SetTypeTiers(const QString &type) { typeTiers_ = type; }
    // Credit notes of the party that can pay this line (mode "AVR").
    void setTotalAvoirs(tdv::db::Currency total) { totalAvoirs_ = total; }
    // A line of an invoice card (settling or correcting): its mode, bank,
    // reference and dates, its amount less its stamp as the base.
    void loadLine(const tdv::data::PaymentLineView &line);
    // A line of a payment list: the amount rounded to the currency, the
    // stamp of a cash payment proposed.
    void loadAmount(tdv::db::Currency amount);
    // What the card gives back.
    tdv::data::PaymentEntry entry() const;

    tdv::db::Currency montantBase() const { return base_; }
    tdv::db::Currency timbre() const { return stamp_; }
    tdv::db::Currency total() const { return base_ + stamp_; }

    QDateEdit *edDateReglement = nullptr;
    QComboBox *edMode = nullptr;
    QComboBox *edBanque = nullptr;
    QLineEdit *edReference = nullptr;
    QDateEdit *edDatePiece = nullptr;
    QLineEdit *edMontant = nullptr;
    QLineEdit *edTimbre = nullptr;
    QLineEdit *edTotal = nullptr;
    QCheckBox *chkTimbre = nullptr;

protected:
    bool validate() override;

private:
    void modeChosen();
    void stampToggled(bool leftOut);
    void showAmounts();
    tdv::db::Currency cashStamp() const;
    void refuse(const char *titleKey, const char *title, const char *key, const char *text);

    PaymentModeBoxes boxes_;
    QString typeTiers_ = QStringLiteral("C");
    tdv::db::Currency totalAvoirs_, base_, stamp_;
};

// The down-payment dialog.
class TfmAcompte : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmAcompte(QWidget *owner = nullptr);
    int Execute();

    void SetTypePiece(const QString &type) { typePiece_ = type; }
    // The net amount still to pay: the down payment must stay below it.
    void SetMontantPiece(tdv::db::Currency amount) { montantPiece_ = amount; }
    // The typed amount (rounded to the step once OK was accepted).
    tdv::db::Currency acompte() const;
    tdv::data::PaymentEntry entry() const;

    QLineEdit *edNumReg = nullptr;
    QDateEdit *edDate = nullptr;
    QComboBox *cboMode = nullptr;
    QComboBox *edBanque = nullptr;
    QLineEdit *edReference = nullptr;
    QDateEdit *edDatePiece = nullptr;
    QLineEdit *edAcompte = nullptr;

protected:
    bool validate() override;

private:
    PaymentModeBoxes boxes_;
    QString typePiece_;
    tdv::db::Currency montantPiece_;
};

// How an open payment line is split: by a number of instalments or by a
// fixed instalment amount.
class TfrmEcheance : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmEcheance(QWidget *owner = nullptr);
    int Execute();
    bool byNumber() const;
    double value() const;

    QRadioButton *rbNombre = nullptr;
    QRadioButton *rbMontant = nullptr;
    QLineEdit *edValeur = nullptr;
    QLabel *Label1 = nullptr;

protected:
    bool validate() override;
};
