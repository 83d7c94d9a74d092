#pragma once
// The production order list "Liste des ordres de production": every order,
// validated ones on aqua, filtered by state, type, composed article and
// period, sorted by any column. Its commands create an order, open, validate
// and delete the current one through the order card.
//
//   TfmListeProduction list(owner);
//   list.Execute();

#include "shell/kit/DocumentList.h"

#include <functional>

class TfmNomenclature;

class TfmListeProduction : public DocumentListFrame {
    Q_OBJECT
public:
    explicit TfmListeProduction(QWidget *owner = nullptr);
    ~TfmListeProduction() override;
    int Execute();

    void mnCreerClick();
    void mnConsulterClick();
    void mnValiderClick();
    void mnDeleteClick();

    // The card the list keeps; shown modally by showCard (tests replace it).
    TfmNomenclature &card() { return *card_; }
    std::function<void(TfmNomenclature &)> showCard;

private:
    TfmNomenclature *card_ = nullptr;
};
