/*
 * These are the payment dialogs and the pieces they share. Date boxes use their lowest date as a
 * blank, and amount boxes parse a point or a comma. PaymentModeBoxes fills the mode and bank
 * combos from the data module and maps each combo index back to its loaded entry, with index 0 as
 * the blank. TfrmFicheReglement edits one payment as a base amount plus a stamp that follows the
 * chosen mode. TfmAcompte takes a down payment below the document's amount, and TfrmEcheance asks
 * how to split a payment. Each validate() warns and returns false on the first failed check;
 * entry() then builds the stored record.
 */
#include "sales/PaymentDialogs.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using tdv::db::Currency;
using namespace tdv::ui;

namespace {

// A date box that may stay empty: its lowest date shows as a blank.
QDateEdit *dateBox(QWidget *parent, const QString &name, bool empty)
{
    // At the minimum date of 01/01/1900 the box shows the special text " ", so an empty box starts
    // there and a filled one starts today.
    auto *d = named(new QDateEdit(parent), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setMinimumDate(QDate(1900, 1, 1));
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(empty ? d->minimumDate() : QDate::currentDate());
    return d;
}

QDate dateOf(const QDateEdit *d)
{
    // The blank maps back to an invalid QDate, so a real date of 01/01/1900 also reads as none.
    return d->date() == d->minimumDate() ? QDate() : d->date();
}

QLineEdit *amountBox(QWidget *parent, const QString &name, bool readOnly)
{
    // Read-only boxes are disabled as well and get no validator. Editable ones take up to 12
    // integer digits and at most 4 decimals after a point or comma: "1500,25" is accepted,
    // "1500,12345" is not.
    auto *e = named(new QLineEdit(parent), name);
    e->setAlignment(Qt::AlignRight);
    e->setReadOnly(readOnly);
    e->setEnabled(!readOnly);
    if (!readOnly)
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,12}([.,][0-9]{0,4})?")), e));
    return e;
}

QString money(Currency c)
{
    // The company's decimal count is used when positive; otherwise two decimals.
    return c.toString(DecimalCurrency > 0 ? DecimalCurrency : 2);
}

Currency typedAmount(const QLineEdit *e)
{
    Currency c;
    QString text = e->text().trimmed();
    // "12,5" becomes "12.5" before parsing. Empty or unparsable text gives the default Currency.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return Currency::parse(text, &c) ? c : Currency();
}

bool isBankMode(const QString &code)
{
    // These are the modes for which validate() requires a bank, a reference and a piece date.
    for (const char *c : {"CHB", "CHP", "VIB", "VIP"})
        if (code == QLatin1String(c))
            return true;
    return false;
}

} // namespace

// ---- mode and bank boxes ---------------------------------------------------------------------

void PaymentModeBoxes::fill(QComboBox *modes, QComboBox *banks)
{
    modes_ = modes;
    banks_ = banks;
    // The loaded lists are kept so that combo index i maps to list entry i-1, behind the blank
    // item added first.
    modeList_ = tdv::data::paymentModeList(*DataModule1);
    bankList_ = tdv::data::bankList(*DataModule1);
    modes_->clear();
    modes_->addItem(QString());
    for (const tdv::data::PaymentMode &m : modeList_)
        modes_->addItem(m.label);
    banks_->clear();
    banks_->addItem(QString());
    for (const tdv::data::BankEntry &b : bankList_)
        banks_->addItem(b.initial + QStringLiteral(" - ") + b.name);
}

tdv::data::PaymentMode PaymentModeBoxes::mode() const
{
    // With index 0 (the blank), -1 (no selection) or no combo, i is negative and the result is a
    // default mode with an empty code. For example, index 3 gives modeList_[2].
    const int i = modes_ ? modes_->currentIndex() - 1 : -1;
    return i >= 0 && i < modeList_.size() ? modeList_[i] : tdv::data::PaymentMode{};
}

QString PaymentModeBoxes::bank() const
{
    const int i = banks_ ? banks_->currentIndex() - 1 : -1;
    return i >= 0 && i < bankList_.size() ? bankList_[i].initial : QString();
}

void PaymentModeBoxes::selectMode(const QString &code)
{
    // An unknown code leaves the blank selected, and with duplicate codes the last match wins.
    int index = 0;
    for (int i = 0; i < modeList_.size(); ++i)
        if (modeList_[i].code == code)
            index = i + 1;
    // This emits currentIndexChanged, which in the payment card runs modeChosen.
    modes_->setCurrentIndex(index);
}

tdv::data::PaymentEntry PaymentModeBoxes::entry(const QDateEdit *date, const QLineEdit *reference,
                                                const QDateEdit *datePiece) const
{
    tdv::data::PaymentEntry e;
    const tdv::data::PaymentMode m = mode();
    e.date = dateOf(date);
    e.numCodeReg = m.number;
    e.codeReg = m.code;
    // Only the first character of the mode's type is stored. Blank date boxes give invalid dates.
    e.typeReg = m.type.left(1);
    e.banque = bank();
    e.reference = reference->text().trimmed();
    e.dateCheque = dateOf(datePiece);
    return e;
}

void PaymentModeBoxes::selectBank(const QString &initial)
{
    int index = 0;
    for (int i = 0; i < bankList_.size(); ++i)
        if (bankList_[i].initial == initial)
            index = i + 1;
    banks_->setCurrentIndex(index);
}

// ---- the payment card ------------------------------------------------------------------------

TfrmFicheReglement::TfrmFicheReglement(QWidget *owner)
    : CardWindow(owner, QStringLiteral("TfrmFicheReglement"))
{
    setWindowTitle(QStringLiteral("Echéance/Règlement"));
    edDateReglement = dateBox(this, QStringLiteral("edDateReglement"), false);
    edMode = named(new QComboBox(this), QStringLiteral("edMode"));
    edBanque = named(new QComboBox(this), QStringLiteral("edBanque"));
    edReference = named(new QLineEdit(this), QStringLiteral("edReference"));
    edReference->setMaxLength(100);
    edDatePiece = dateBox(this, QStringLiteral("edDatePiece"), true);
    edMontant = amountBox(this, QStringLiteral("edMontant"), true);
    edTimbre = amountBox(this, QStringLiteral("edTimbre"), true);
    edTotal = amountBox(this, QStringLiteral("edTotal"), true);
    chkTimbre = named(new QCheckBox(QStringLiteral("Ne pas inclure le timbre fiscal"), this),
                      QStringLiteral("chkTimbre"));
    rows().add(QStringLiteral("lblDate"), QStringLiteral("Date :"), edDateReglement);
    rows().add(QStringLiteral("lblMode"), QStringLiteral("Mode :"), edMode);
    rows().add(QStringLiteral("lblBanque"), QStringLiteral("Banque :"), edBanque);
    rows().add(QStringLiteral("lblReference"), QStringLiteral("Référence :"), edReference);
    rows().add(QStringLiteral("lblDatePiece"), QStringLiteral("Date référence :"), edDatePiece);
    rows().add(QStringLiteral("lblMontant"), QStringLiteral("Montant :"), edMontant);
    QLabel *stampLabel = rows().add(QStringLiteral("lblTimbre"), QStringLiteral("Timbre inclus :"), edTimbre);
    rows().add(QStringLiteral("lblTotal"), QStringLiteral("Total à régler :"), edTotal);
    rows().addWide(chkTimbre);
    // Stamp duty off for the company: nothing of it is shown.
    if (!StampDutyOn) {
        for (QWidget *w : {static_cast<QWidget *>(stampLabel), static_cast<QWidget *>(edTimbre),
                           static_cast<QWidget *>(chkTimbre)})
            w->setVisible(false);
    }
    // The combos are filled before connecting, so the currentIndexChanged emitted while filling
    // does not run modeChosen.
    boxes_.fill(edMode, edBanque);
    connect(edMode, &QComboBox::currentIndexChanged, this, [this] { modeChosen(); });
    connect(chkTimbre, &QCheckBox::toggled, this, [this](bool on) { stampToggled(on); });
    addStandardButtons();
    translate();
    // The bank box and the stamp box stay disabled until loadLine or modeChosen enables them for
    // the chosen mode.
    edBanque->setEnabled(false);
    chkTimbre->setEnabled(false);
    showAmounts();
}

int TfrmFicheReglement::Execute()
{
    return exec();
}

Currency TfrmFicheReglement::cashStamp() const
{
    // The proposed stamp is computed from base_, so base_ must be set before this is called, as
    // loadAmount does.
    return StampMode.trimmed() == QLatin1String("N") ? Currency()
                                                     : tdv::data::proposedStamp(*DataModule1, base_);
}

void TfrmFicheReglement::loadLine(const tdv::data::PaymentLineView &line)
{
    edDateReglement->setDate(line.date.isValid() ? line.date : QDate::currentDate());
    {
        // Without the blocker, modeChosen would run for cash and clear the reference, bank and
        // piece date that loadLine sets just after.
        const QSignalBlocker block(edMode);
        boxes_.selectMode(line.codeReg);
    }
    boxes_.selectBank(line.banque);
    edReference->setText(line.reference);
    edDatePiece->setDate(line.dateCheque.isValid() ? line.dateCheque : edDatePiece->minimumDate());
    // The stored amount includes the stamp. An amount of 10150 with a stamp of 150 gives base_
    // 10000 and stamp_ 150.
    base_ = line.amount - line.stamp;
    stamp_ = line.stamp;
    // A line with no stamp gets the proposed one when TableCodePostaux is "ts"; StampMode "N" then
    // forces no stamp in every case.
    if (stamp_ == Currency() && TableCodePostaux.trimmed() == QLatin1String("ts"))
        stamp_ = cashStamp();
    if (StampMode.trimmed() == QLatin1String("N"))
        stamp_ = Currency();
    const QString code = boxes_.mode().code;
    // The bank is enabled only for a non-empty, non-cash mode, and the stamp box only for cash.
    edBanque->setEnabled(!code.isEmpty() && code != QLatin1String("ESP"));
    chkTimbre->setEnabled(code == QLatin1String("ESP"));
    showAmounts();
}

void TfrmFicheReglement::loadAmount(Currency amount)
{
    // The amount is rounded through a double before it becomes the base.
    base_ = Currency::fromDouble(RoundCurrency(amount.toDouble()));
    stamp_ = cashStamp();
    showAmounts();
}

void TfrmFicheReglement::showAmounts()
{
    edMontant->setText(money(base_));
    edTimbre->setText(money(stamp_));
    edTotal->setText(money(total()));
}

void TfrmFicheReglement::modeChosen()
{
    const QString code = boxes_.mode().code;
    if (code == QLatin1String("ESP")) {
        // Cash: no bank, no reference; the stamp applies unless left out.
        chkTimbre->setEnabled(true);
        edReference->clear();
        boxes_.selectBank(QString());
        edBanque->setEnabled(false);
        edDatePiece->setDate(edDatePiece->minimumDate());
        // The box reads "Ne pas inclure", so checked means no stamp.
        stamp_ = chkTimbre->isChecked() ? Currency() : cashStamp();
    } else {
        edBanque->setEnabled(true);
        chkTimbre->setEnabled(false);
        // For a non-cash mode the stamp is dropped, except under "ts", where it keeps its current
        // value.
        if (TableCodePostaux.trimmed() != QLatin1String("ts"))
            stamp_ = Currency();
    }
    showAmounts();
}

void TfrmFicheReglement::stampToggled(bool leftOut)
{
    // leftOut is the box's checked state; unchecking it restores the proposed stamp.
    stamp_ = leftOut ? Currency() : cashStamp();
    showAmounts();
}

void TfrmFicheReglement::refuse(const char *titleKey, const char *title, const char *key, const char *text)
{
    warningBeep();
    messageBox(tdv::i18n::message(objectName(), QString::fromLatin1(titleKey), QString::fromUtf8(title)),
               tdv::i18n::message(objectName(), QString::fromLatin1(key), QString::fromUtf8(text)),
               Icon::Error);
}

bool TfrmFicheReglement::validate()
{
    const QString code = boxes_.mode().code;
    // No mode, or the open line's "ATT": the payment says nothing of how it
    // was paid.
    if (code.isEmpty() || code == QLatin1String("ATT")) {
        refuse("strstrError", "Erreur", "strmsgIncorrectMode", "Mode de règlement incorrect.");
        return false;
    }
    // With AVR, the payment total may not exceed the client's or supplier's credit notes. For
    // credit notes of 5000, a total of 6000 is refused and 5000 passes. No credit at all is
    // refused with the supplier text when typeTiers_ is "F", otherwise with the client text.
    if (code == QLatin1String("AVR")) {
        if (totalAvoirs_ <= Currency()) {
            if (typeTiers_ == QLatin1String("F"))
                refuse("strstrError", "Erreur", "strmsgNoSupplierCredit",
                       "Aucun avoir disponible pour ce fournisseur");
            else
                refuse("strstrError", "Erreur", "strmsgNoCustomerCredit",
                       "Aucun avoir disponible pour ce client");
            return false;
        }
        if (total() > totalAvoirs_) {
            refuse("strstrError", "Erreur", "strmsgTotalRegExcede",
                   "Le total du règlement excède le total des avoirs");
            return false;
        }
    }
    // For bank modes, bank, reference and piece date are checked in that order, and the first one
    // missing stops validation.
    if (isBankMode(code)) {
        if (boxes_.bank().isEmpty()) {
            refuse("strstrBanque", "Banque", "strmsgSelectBankName",
                   "Vous devez renseigner le nom de la banque pour le mode sélectionné.");
            return false;
        }
        if (edReference->text().trimmed().isEmpty()) {
            refuse("strstrRef", "Référence", "strmsgRef",
                   "Veuillez indiquer la référence de la pièce bancaire/postale");
            return false;
        }
        if (!dateOf(edDatePiece).isValid()) {
            refuse("strstrDatePiece", "Date pièce", "strmsgDatePiece",
                   "Veuillez indiquer la date de la référence bancaire/postale");
            return false;
        }
    }
    return true;
}

tdv::data::PaymentEntry TfrmFicheReglement::entry() const
{
    tdv::data::PaymentEntry e = boxes_.entry(edDateReglement, edReference, edDatePiece);
    // The stored amount is the total shown, and the stamp is kept beside it.
    e.amount = total();
    e.stamp = stamp_;
    return e;
}

// ---- the down payment ------------------------------------------------------------------------

TfmAcompte::TfmAcompte(QWidget *owner) : CardWindow(owner, QStringLiteral("TfmAcompte"))
{
    setWindowTitle(QStringLiteral("Saisie d'acompte"));
    edNumReg = named(new QLineEdit(this), QStringLiteral("edNumReg"));
    edNumReg->setReadOnly(true);
    edDate = dateBox(this, QStringLiteral("edDate"), false);
    cboMode = named(new QComboBox(this), QStringLiteral("cboMode"));
    edBanque = named(new QComboBox(this), QStringLiteral("edBanque"));
    edReference = named(new QLineEdit(this), QStringLiteral("edReference"));
    edReference->setMaxLength(100);
    edDatePiece = dateBox(this, QStringLiteral("edDatePiece"), true);
    // Unlike the card's boxes, this amount is typed and validated as entered.
    edAcompte = amountBox(this, QStringLiteral("edAcompte"), false);
    rows().add(QStringLiteral("lblNumReg"), QStringLiteral("N° règlement :"), edNumReg);
    rows().add(QStringLiteral("lblDate"), QStringLiteral("Date :"), edDate);
    rows().add(QStringLiteral("lblMode"), QStringLiteral("Mode règlement :"), cboMode);
    rows().add(QStringLiteral("lblBanque"), QStringLiteral("Banque :"), edBanque);
    rows().add(QStringLiteral("lblReference"), QStringLiteral("Référence :"), edReference);
    rows().add(QStringLiteral("lblDatePiece"), QStringLiteral("Date référence :"), edDatePiece);
    rows().add(QStringLiteral("lblAcompte"), QStringLiteral("Mt acompte :"), edAcompte);
    boxes_.fill(cboMode, edBanque);
    addStandardButtons();
    translate();
}

int TfmAcompte::Execute()
{
    return exec();
}

Currency TfmAcompte::acompte() const
{
    return typedAmount(edAcompte);
}

bool TfmAcompte::validate()
{
    // The amount as it will be stored: rounded to the step first.
    const Currency amount = RoundToStep(typedAmount(edAcompte));
    edAcompte->setText(money(amount));
    // The lambda returns false, so each check can return its result directly.
    const auto refuse = [this](const char *titleKey, const char *title, const char *key, const char *text,
                               Icon icon) {
        warningBeep();
        messageBox(tdv::i18n::message(objectName(), QString::fromLatin1(titleKey), QString::fromUtf8(title)),
                   tdv::i18n::message(objectName(), QString::fromLatin1(key), QString::fromUtf8(text)), icon);
        return false;
    };
    if (!dateOf(edDate).isValid()) {
        refuse("strstrDate", "Date", "strmsgDateRequired", "La date du règlement est obligatoire.",
               Icon::Information);
        edDate->setFocus();
        return false;
    }
    if (boxes_.mode().code.isEmpty())
        return refuse("strstrInformation", "Information", "strmsgModeReglement",
                      "Mode de règlement obligatoire", Icon::Information);
    // Zero, empty or unparsable text is refused.
    if (!(amount > Currency()))
        return refuse("strstrInformation", "Information", "strmsgMontantAcompte",
                      "Veuillez indiquer le montant de l'acompte", Icon::Information);
    // The down payment must be strictly below montantPiece_. For a piece of 10000, 10000 is
    // refused and 9999.99 passes.
    if (!(amount < montantPiece_))
        return refuse("strstrImpossible", "Impossible", "strmsgAcompteMustBeLower",
                      "L'acompte doit être inférieur au montant de la pièce.", Icon::Warning);
    return true;
}

tdv::data::PaymentEntry TfmAcompte::entry() const
{
    tdv::data::PaymentEntry e = boxes_.entry(edDate, edReference, edDatePiece);
    e.amount = RoundToStep(typedAmount(edAcompte));
    return e;
}

// ---- the instalment split --------------------------------------------------------------------

TfrmEcheance::TfrmEcheance(QWidget *owner) : CardWindow(owner, QStringLiteral("TfrmEcheance"))
{
    setWindowTitle(QStringLiteral("Echéances"));
    auto *group =
        named(new QGroupBox(QStringLiteral("Comment aimeriez-vous partitionner le règlement ?"), this),
              QStringLiteral("GroupBox1"));
    auto *groupLayout = new QVBoxLayout(group);
    rbNombre =
        named(new QRadioButton(QStringLiteral("En nombre d'échéances"), group), QStringLiteral("rbNombre"));
    rbMontant = named(new QRadioButton(QStringLiteral("En tranche de montants égaux"), group),
                      QStringLiteral("rbMontant"));
    groupLayout->addWidget(rbNombre);
    groupLayout->addWidget(rbMontant);
    // Splitting by number of instalments is the default.
    rbNombre->setChecked(true);
    edValeur = amountBox(this, QStringLiteral("edValeur"), false);
    edValeur->setText(QStringLiteral("0"));
    rows().addWide(group);
    Label1 = rows().add(QStringLiteral("Label1"), QStringLiteral("Nombre :"), edValeur);
    // Both buttons share one group, so the toggled signal of rbNombre covers every switch. Running
    // relabel once after translate matches the label to the checked button from the start.
    const auto relabel = [this] {
        const bool number = rbNombre->isChecked();
        Label1->setText(
            tdv::i18n::message(objectName(),
                               number ? QStringLiteral("strstrNombre") : QStringLiteral("strstrMontant"),
                               number ? QStringLiteral("Nombre") : QStringLiteral("Montant")) +
            QStringLiteral(" : "));
    };
    connect(rbNombre, &QRadioButton::toggled, this, relabel);
    addStandardButtons();
    translate();
    relabel();
}

int TfrmEcheance::Execute()
{
    return exec();
}

bool TfrmEcheance::byNumber() const
{
    return rbNombre->isChecked();
}

double TfrmEcheance::value() const
{
    // The value goes through the amount parsing, so a comma is accepted and up to 4 decimals are
    // kept. Number mode reads "3" as 3.0.
    return typedAmount(edValeur).toDouble();
}

bool TfrmEcheance::validate()
{
    // Any positive value passes. Zero, empty or unparsable text is refused with the label
    // appended, as in "Incorrect  Nombre : ".
    if (value() > 0)
        return true;
    warningBeep();
    messageBox(
        tdv::i18n::message(objectName(), QStringLiteral("strstrError"), QStringLiteral("Erreur")),
        tdv::i18n::message(objectName(), QStringLiteral("strstrIncorrect"), QStringLiteral("Incorrect")) +
            QStringLiteral("  ") + Label1->text(),
        Icon::Error);
    return false;
}
