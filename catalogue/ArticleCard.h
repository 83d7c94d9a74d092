#pragma once
// How other windows open the article card without knowing its class: the
// list, the pickers and the documents call these.

#include "catalogue/ArticlePanel.h"

class QWidget;
class TfmArticle;

namespace tdv::catalogue {

// Puts the card's panels (bill of materials, charges, stock, warehouses,
// bar code, photo, history) in their places and wires what links them.
void placeArticlePanels(TfmArticle &card);

// The modal card on the data module's current article row (consultation),
// or on a new article (creation). Returns once the card is closed.
void showArticleCard(QWidget *owner, ArticleMode mode = ArticleMode::Consultation);

} // namespace tdv::catalogue
