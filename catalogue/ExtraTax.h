#pragma once
// The tax a document card adds to its own tax table (TfrmAddTaxe): one tax
// of the common table, chosen from the list, with its rate or amount
// adjusted. The dialog writes nothing; on 1 the caller reads TaxCode(), the
// value of edTaux, Ordre and TaxByRate.

#include "platform/ui/kit/CardWindow.h"

class QComboBox;
class QDoubleSpinBox;

class TfrmAddTaxe : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmAddTaxe(QWidget *owner = nullptr);
    int Execute();
    // The chosen tax's code; 0 while none is chosen.
    int TaxCode() const;
    QComboBox *cboTaxe = nullptr;
    QDoubleSpinBox *edTaux = nullptr;
    int Ordre = 0;
    bool TaxByRate = false;

protected:
    bool validate() override;
};
