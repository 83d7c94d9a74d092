#include "catalogue/ArticleCard.h"

namespace tdv::catalogue {

// Placeholder until the card lands: opening it does nothing.
void showArticleCard(QWidget *, ArticleMode) {}

} // namespace tdv::catalogue
