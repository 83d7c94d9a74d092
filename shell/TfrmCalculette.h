#pragma once
// A small calculator ("Calculette"): digits, the decimal point, + − × ÷, =
// and C, with the result on a display line. Keys work as the buttons do
// (digits, "." or ",", + - * /, Enter or =, Delete or C, Backspace); Escape
// closes. Operations chain from left to right: 2 + 3 × 4 = gives 20.
//
//   TfrmCalculette calc(owner);
//   calc.execute();

#include "platform/ui/Form.h"

class QLineEdit;

class TfrmCalculette : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmCalculette(QWidget *owner);

    // One key as the user types it: '0'..'9', '.', ',', '+', '-', '*', '/',
    // '=', 'C', and '\b' (erase the last digit typed).
    void press(QChar key);
    // The number the display shows (0 after an error).
    double value() const;
    QString display() const;
    bool hasError() const { return error_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void clearAll();
    void showNumber(double number);
    void showEntry();
    // Applies the pending operation to the accumulator and `operand`; false
    // (and the error shown) on a division by zero or an overflow.
    bool applyPending(double operand);

    QLineEdit *display_ = nullptr;
    double accumulator_ = 0;
    double shown_ = 0;
    QChar pending_;
    QString entry_; // the digits being typed, with '.' as the point
    bool typing_ = false;
    bool error_ = false;
};
