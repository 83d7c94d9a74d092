#pragma once
// A document card whose lines take the catalogue's articles: its article
// button opens the catalogue's picker (catalogue/ArticlePicker.h) and each
// chosen article goes through the card's own rules.
//
//   useCatalogueArticles(*this, [this](const QString &code) { return addArticle(code); });

#include <QString>

#include <functional>

class DocumentWindow;

// `add` returns false when the article was refused or declined (told by
// the card); the pick then ends there.
void useCatalogueArticles(DocumentWindow &card, std::function<bool(const QString &code)> add);
