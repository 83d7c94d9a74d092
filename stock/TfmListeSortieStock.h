#pragma once
// The stock exit list "Liste des sorties manuelles de stocks": every exit,
// validated ones on aqua, filtered by destination, state and period. Its
// commands create an exit, open, delete and validate the current one
// through the exit card, and print its voucher.
//
//   TfmListeSortieStock list(owner);
//   list.Execute();

#include "stock/StockDocumentList.h"

#include <functional>

class TfmSortieStock;

class TfmListeSortieStock : public StockDocumentList {
    Q_OBJECT
public:
    explicit TfmListeSortieStock(QWidget *owner = nullptr);
    ~TfmListeSortieStock() override;
    int Execute();

    void mnCreerClick();
    void mnConsulterClick();
    void mnDeleteClick();
    void mnValiderClick();

    // The card the list keeps; shown modally by showCard (tests replace it).
    TfmSortieStock &card() { return *card_; }
    std::function<void(TfmSortieStock &)> showCard;

private:
    TfmSortieStock *card_ = nullptr;
};
