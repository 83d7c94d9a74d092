#pragma once
// The numeric input box: asks for one amount. The caller sets the caption,
// the prompt (Label1) and the initial number (edNumeric), calls Execute and
// reads edNumeric->value() when the result is 1 (OK). Shown, the box takes
// the money display format and the currency decimals.

#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
namespace tdv::ui {
class NumericEdit;
}

class TfrmInputBoxNumeric : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmInputBoxNumeric(QWidget *owner = nullptr);
    ~TfrmInputBoxNumeric() override;

    // 1 OK, 2 Cancel.
    int Execute() { return execute(); }

    QLabel *Label1 = nullptr;
    tdv::ui::NumericEdit *edNumeric = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
