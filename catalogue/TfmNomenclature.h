#pragma once
// The production order card "Production" on the document frame: number,
// date, label, type (assembly or dismantling), composed article and
// quantity, the composed article's elements with their stock, and the
// validation that moves the stock. Consultation of the stored orders
// (first, prior, next, last), creation and modification.
//
//   TfmNomenclature card(owner, *DataModule1);
//   if (card.createOrder()) card.execute();     // a new order
//   card.showOrder(id); card.validateShown();   // the list's "valider"
//
// Saving, deleting and validating are the data layer's units of work
// (datalayer/stock/Production.h); the card asks the questions they answer
// with and shows their refusals, keeping what was typed.

#include "shell/kit/DocumentWindow.h"

#include "datalayer/stock/Production.h"

#include <functional>

class QLabel;
class QRadioButton;
namespace tdv::ui::kit {
class RowTable;
}

class TfmNomenclature : public DocumentWindow {
public:
    TfmNomenclature(QWidget *owner, TDataModule1 &dm);
    ~TfmNomenclature() override;

    bool createOrder(); // "Créer"
    bool modifyOrder(); // "Modifier" the shown order
    bool showOrder(int id) { return id > 0 && showStored(id); }
    int shownOrder() const { return shownKey().toInt(); }

    // "Code composé": the composed article chosen from the picker (creation
    // and modification of an order not validated).
    bool chooseComposed();
    // "&Valider" (consultation): the explanation and its confirmation, the
    // questions the data layer asks, then the stock movements.
    bool validateShown();

    QRadioButton *assemblyButton() const { return rbAssemblage_; }
    QRadioButton *dismantlingButton() const { return rbDesassemblage_; }
    tdv::ui::kit::RowTable *elementsGrid() const { return elements_; }
    QLabel *stockLabel() const { return stock_; }

    // Yes/No questions (tests answer them); default: a box.
    std::function<bool(const QString &caption, const QString &text)> confirm;
    // What the user is told (tests read it); default: a box.
    std::function<void(const QString &caption, const QString &text)> tell;
    // The composed-article picker; default: the article picker in its
    // production mode. Empty: cancelled.
    std::function<QString()> composedPicker;

protected:
    void startNew() override;
    QString commit() override;
    void rebound() override;

private:
    QString headerText(const char *field) const;
    void showComposed(const QString &code);
    bool tellRefusal(const tdv::data::Refusal &out);

    QString proposedNumber_;
    QRadioButton *rbAssemblage_ = nullptr, *rbDesassemblage_ = nullptr, *rbCommandeFour_ = nullptr;
    QLabel *valider_ = nullptr, *name_ = nullptr, *stock_ = nullptr, *cost_ = nullptr;
    tdv::ui::kit::RowTable *elements_ = nullptr;
};
