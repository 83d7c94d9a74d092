#pragma once
// Choosing an article from any window, without knowing the picker's class:
//
//   #include "catalogue/ArticlePicker.h"
//   const QString code = tdv::catalogue::pickArticle(this, {.stockManagedOnly = true});
//   if (code.isEmpty()) return;                       // cancelled
//
// A window that keeps the picker (to show or hide columns once, or read more
// of the chosen article than its code) uses TFmQuickListeArticle itself
// (catalogue/TFmQuickListeArticle.h).

#include <QString>

class QWidget;

namespace tdv::catalogue {

struct ArticlePickOptions {
    // An article whose stock is not managed is refused; the picker stays open.
    bool stockManagedOnly = false;
    // Also move the data module's Article table to the chosen article.
    bool locateDataModuleArticle = false;
    // "production": composed articles only, no quick creation.
    QString mode;
};

// The code of the chosen article; empty when the user cancelled.
QString pickArticle(QWidget *owner, const ArticlePickOptions &options = {});

} // namespace tdv::catalogue
