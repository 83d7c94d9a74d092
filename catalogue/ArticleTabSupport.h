#pragma once
// What the article card's tabs and their dialogs share: the current article
// row of the data module, the consultation-only rule of their commands, and
// the look of their grids.

#include "catalogue/ArticlePanel.h"

#include <QColor>
#include <QString>

class QTableWidget;

namespace tdv::catalogue {

// A text or number field of the data module's current article; empty or 0
// when no article is shown.
QString currentArticleText(const char *field);
int currentArticleInteger(const char *field);

// Outside consultation (the card's mode, or the article row being edited):
// beep, "Information" box from section `module`, silent abort.
void requireConsultation(ArticleMode mode, const QString &module);

// A read-only grid of whole rows, 23 pixels high, alternating white and
// `alternate` (none when invalid), the selected row white on the highlight.
void setUpArticleGrid(QTableWidget *grid, const QColor &alternate = {});

// Ctrl+Delete does nothing in `widget`: rows and text go only through the
// commands.
void swallowCtrlDelete(QWidget *widget);

} // namespace tdv::catalogue
