#pragma once
// Label sheets of articles through the report engine (template module
// "etiquette_article", three labels a row, eight rows a page): the number of
// rows is asked, codes that cannot print are named before anything is
// prepared, then the sheet is previewed (mode 1: print and PDF from the
// preview) or printed (mode 2). Access level 2.
//
//   printArticleLabels(card, "AR0001");

#include <QString>

class QWidget;

namespace tdv::catalogue {

inline const QString LabelModule = QStringLiteral("etiquette_article");

void printArticleLabels(QWidget *owner, const QString &codeArticle, int mode = 1);

} // namespace tdv::catalogue
