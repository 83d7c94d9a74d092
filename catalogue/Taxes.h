#pragma once
// The taxes every company shares (TfmListeTaxe, its entry dialog TfmTaxe)
// and, at the list's foot, the open company's stamp-duty parameter. A tax in
// use by an article of any company folder is kept; a new tax is always by
// rate; the stamp parameter changes in memory only once it is stored.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class TfmTaxe : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmTaxe(QWidget *owner = nullptr);
    int Execute();
    // Empties the dialog; in mode 2 loads the current row of DataModule1->taxe.
    void load();
    int Tag = 1;

    QLineEdit *edLibelle = nullptr;
    QDoubleSpinBox *edtaux = nullptr;
    QLabel *lblTaux = nullptr;
    QLineEdit *edCollectee = nullptr;
    QLineEdit *edDeductible = nullptr;
    QSpinBox *edOrdre = nullptr;
    QRadioButton *rbTaxeVariable = nullptr;
    QRadioButton *rbTaxeFixe = nullptr;
    QRadioButton *rbYes = nullptr;
    QRadioButton *rbNo = nullptr;

protected:
    bool validate() override;
};

class TfmListeTaxe : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmListeTaxe(QWidget *owner = nullptr);
    int Execute();

    // Runs the entry dialog (tests answer it here); default: shown modally.
    std::function<int(TfmTaxe &)> onEntry;

    QLabel *lblTimbre = nullptr;
    QDoubleSpinBox *edTimbre = nullptr;
    QPushButton *cmdTimbre = nullptr;
    bool stampEntry() const { return stampEntry_; }

    void reject() override;

private:
    void Create();
    void Edit();
    void Remove();
    void StampCommand();
    void endStampEntry();
    QString stampIdleCaption_;
    bool stampEntry_ = false;
};
