/*
 * Makes the card's article button open the catalogue picker and sends each chosen code through the
 * card's own add callback.
 */
#include "sales/CatalogueArticles.h"

#include "catalogue/ArticlePicker.h"
#include "platform/os/SilentAbort.h"
#include "shell/kit/DocumentWindow.h"

void useCatalogueArticles(DocumentWindow &card, std::function<bool(const QString &code)> add)
{
    card.articlePicker = [&card]() -> std::optional<QString> {
        const QString code = tdv::catalogue::pickArticle(&card);
        // An empty code from the picker means nothing was chosen and becomes nullopt.
        return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    };
    card.hooks.articleChosen = [add = std::move(add)](const QString &code) {
        if (!add(code))
            tdv::abortSilently();
    };
}
