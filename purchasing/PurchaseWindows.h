#pragma once
// What the purchase windows share: telling a refusal of the data layer,
// a document number shown in its two boxes, and the bar-code box of the
// purchase cards.
//
//   if (!tellRefusal(this, out)) return false;       // warning box "Impossible"
//   showNumberBoxes("CF0012", prefix_, number_);     // "CF" and "0012"
//   addPurchaseBarcodeEntry(*this, dm.mydb, [this](const QString &code) { return addArticle(code); });

#include "datalayer/purchasing/PurchaseOutcome.h"

#include <functional>

class DocumentWindow;
class QLineEdit;
class QWidget;
namespace tdv::db {
class Database;
}

// True when `out` is done; otherwise a warning beep and its text in a box
// owned by `owner`, and false.
bool tellRefusal(QWidget *owner, const tdv::data::PurchaseOutcome &out);
// The number's leading capital letters (two at most) and its digits.
void showNumberBoxes(const QString &number, QLineEdit *prefix, QLineEdit *digits);
// The card's bar-code box (edCodeBarre, shown while the document is
// edited): Enter looks the scanned code up among the articles' bar codes
// and hands the article to `addArticle`; a code no article carries asks
// "Code barre" whether to pick the article from the list instead (Yes: the
// card's article picker).
void addPurchaseBarcodeEntry(DocumentWindow &card, tdv::db::Database &company,
                             std::function<bool(const QString &article)> addArticle);
