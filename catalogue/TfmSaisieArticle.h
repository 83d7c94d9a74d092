#pragma once
// A larger box for the current article's designation. The text goes into the
// article record only while the card is creating or modifying the article
// (it is saved with the card); otherwise the box only shows it.

#include "platform/ui/Form.h"

namespace tdv::ui {
class DBMemo;
}

class TfmSaisieArticle : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmSaisieArticle(QWidget *owner = nullptr);

    int Execute();

    static constexpr int MaxLength = 80; // Nom_Article
    tdv::ui::DBMemo *DBMemo1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
