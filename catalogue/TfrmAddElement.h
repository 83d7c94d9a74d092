#pragma once
// One element of the current article's bill of materials: the element
// article and its quantity in one composed article. The dialog writes
// nothing; after Execute() returns 1 the caller reads CodeElement and
// edQte and stores the element.
//
//   TfrmAddElement dialog(card);
//   dialog.Tag = 2;                      // 1 new element, 2 the row given
//   dialog.setCurrentRow(row);           // in mode 2
//   if (dialog.Execute() == 1) store(dialog.CodeElement, dialog.edQte->value());

#include "datalayer/articles/Composition.h"
#include "platform/ui/Form.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
namespace tdv::ui {
class NumericEdit;
}

class TfrmAddElement : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmAddElement(QWidget *owner = nullptr);

    // 1 OK, 2 "&Annuler" or Escape.
    int Execute();

    // The element row a correction starts from (Tag 2).
    void setCurrentRow(const tdv::data::BomElement &row) { row_ = row; }
    // The "…" button of the element box: picks an element and fills the box,
    // its code and its purchase price. Refused (box) for an article whose
    // family does not exist.
    void chooseElement();
    // What OK checks: false keeps the dialog open.
    bool accepted();

    // Chooses an article code for the element box; nothing when cancelled.
    // The shared article search until the article picker takes its place.
    using ArticlePicker = std::function<std::optional<QString>(QWidget *owner)>;
    static ArticlePicker &articlePicker();

    int Tag = 1; // 1 new element, 2 correction of the current element
    QString CodeElement;
    QLabel *lblCompose = nullptr;
    QLineEdit *edArticle = nullptr;
    QToolButton *btnArticle = nullptr;
    tdv::ui::NumericEdit *edQte = nullptr;
    tdv::ui::NumericEdit *edPuHt = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::optional<tdv::data::BomElement> row_;
};
