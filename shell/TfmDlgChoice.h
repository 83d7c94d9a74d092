#pragma once
// The choice dialog: whether the accounting flag is to be set on the selected
// document or on the documents of a period. On 1 (OK) the caller reads which
// button is chosen and, for the period, edFrom and edTo. "&Annuler" gives 7,
// Escape 2.

#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
class QRadioButton;
namespace tdv::ui {
class DateEdit;
}

class TfmDlgChoice : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmDlgChoice(QWidget *owner = nullptr);
    ~TfmDlgChoice() override;

    int Execute() { return execute(); }

    QLabel *Label1 = nullptr;            // "Voulez-vous comptabilisé :"
    QRadioButton *rbSelection = nullptr; // chosen by default
    QRadioButton *rbPeriode = nullptr;
    QLabel *Label2 = nullptr;            // "du "
    tdv::ui::DateEdit *edFrom = nullptr; // disabled unless the period is chosen
    QLabel *Label3 = nullptr;            // "au"
    tdv::ui::DateEdit *edTo = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void periodChosen(bool period);
    void okClicked();
};
