#pragma once
// What the purchase windows share: telling a refusal of the data layer,
// and a document number shown in its two boxes.
//
//   if (!tellRefusal(this, out)) return false;       // warning box "Impossible"
//   showNumberBoxes("CF0012", prefix_, number_);     // "CF" and "0012"

#include "datalayer/purchasing/PurchaseOutcome.h"

class QLineEdit;
class QWidget;

// True when `out` is done; otherwise a warning beep and its text in a box
// owned by `owner`, and false.
bool tellRefusal(QWidget *owner, const tdv::data::PurchaseOutcome &out);
// The number's leading capital letters (two at most) and its digits.
void showNumberBoxes(const QString &number, QLineEdit *prefix, QLineEdit *digits);
