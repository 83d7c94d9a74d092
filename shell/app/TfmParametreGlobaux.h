#pragma once
// "Parametres globaux": the settings that hold for the whole installation,
// kept in the single row of the common table config_db (the data module's
// ConfigApp): the local currency (name, symbol, subdivision and decimals),
// the decimals of quantities, the rounding step of amounts, the country of
// the postal codes and the word used for a storage entity. They take effect
// at the next start of the program.
//
//   TfmParametreGlobaux form(mainWindow);
//   form.execute();          // OK saves, Cancel leaves config_db as it was

#include "platform/ui/kit/CardWindow.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

class TfmParametreGlobaux : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmParametreGlobaux(QWidget *owner = nullptr);
    ~TfmParametreGlobaux() override;

    // TAUX_ARRONDI (rounding steps per currency unit) of each entry of
    // cboArrondi, in list order: 0, 100, 20, 10, 2, 1.
    static int RoundingValue(int index);
    // The entry of a TAUX_ARRONDI value; -1 for a value no entry has.
    static int RoundingIndex(int value);
    // The sample beside a decimal spin box: "0 000." and one "0" per decimal,
    // "0 000" without decimals.
    static QString DecimalSample(int decimals);

    QTabWidget *PageControl1 = nullptr;
    QLineEdit *edCurrencyName = nullptr;   // currency_name
    QLineEdit *edCurrencySymbol = nullptr; // currency_symbole
    QComboBox *cboSubCurrency = nullptr;   // "Centimes", "Millimes", "Aucun", ""
    QSpinBox *seDecimalCurrency = nullptr; // 0 to 5
    QSpinBox *seDecimalQuantity = nullptr; // 0 to 5
    QLabel *lblSampleCurrency = nullptr;
    QLabel *lblSampleQuantity = nullptr;
    QComboBox *cboArrondi = nullptr;
    QGroupBox *rgCodePostaux = nullptr;
    QRadioButton *rbFrancais = nullptr; // "fr"
    QRadioButton *rbAlgerien = nullptr; // "ag"
    QRadioButton *rbMarocain = nullptr; // "mo"
    QRadioButton *rbTunisien = nullptr; // "ts"
    QLabel *lblEnglishUsers = nullptr;
    QGroupBox *rgEntity = nullptr;
    QRadioButton *rbDepot = nullptr;
    QRadioButton *rbMagasin = nullptr;
    QRadioButton *rbService = nullptr;
    QRadioButton *rbAutre = nullptr; // "Autre, précisez :"
    QLineEdit *edAutre = nullptr;    // the other word, shown with rbAutre
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdHelp = nullptr;

protected:
    // The other entity word is asked for before anything is written, so
    // that a missing word loses nothing already stored.
    bool validate() override;
    void storeValues() override;
    // The global settings from the saved row, and the advice to restart.
    void apply() override;

private:
    void FormShow();
    void cboSubCurrencyChange();
    void entityClicked();

    int loadedDecimalCurrency_ = 0;
    // Values kept as they are when the window shows none of its choices.
    QVariant loadedArrondi_;
    QString loadedCodePostaux_;
    QString loadedSubCurrency_;
    int loadedSubCurrencyIndex_ = -1;
};
