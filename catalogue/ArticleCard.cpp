#include "catalogue/ArticleCard.h"

#include "catalogue/TfmArticle.h"
#include "platform/ui/Guard.h"

namespace tdv::catalogue {

void showArticleCard(QWidget *owner, ArticleMode mode)
{
    TfmArticle card(owner);
    if (mode == ArticleMode::Creation)
        tdv::ui::guarded([&] { card.mnCreerClick(); });
    else if (mode == ArticleMode::Modification)
        tdv::ui::guarded([&] { card.mnModifierClick(); });
    card.execute();
}

} // namespace tdv::catalogue
