#pragma once
// The stock entry list "Liste des entrées de stocks": every entry, validated
// ones on aqua and transferred ones on yellow, filtered by supplier, state
// and period. Its commands create an entry, open, delete, validate and
// duplicate the current one through the entry card, print its voucher, and
// turn validated entries into supplier orders: the current one ("Transfert
// d'un seul BE") or the ticked ones of one supplier grouped ("Groupage et
// transfért de plusieurs BE(s)").
//
//   TfmListeEntreeStock list(owner);
//   list.Execute();

#include "stock/StockDocumentList.h"

#include <functional>

class TfmEntreeStock;

class TfmListeEntreeStock : public StockDocumentList {
    Q_OBJECT
public:
    explicit TfmListeEntreeStock(QWidget *owner = nullptr);
    ~TfmListeEntreeStock() override;
    int Execute();

    void mnCreerClick();
    void mnConsulterClick();
    void mnDeleteClick();
    void mnValiderClick();
    void mnDupliquerClick();
    void mnTransfertUnBeClick();
    void mnGroupageClick();

    // The card the list keeps; shown modally by showCard (tests replace it).
    TfmEntreeStock &card() { return *card_; }
    std::function<void(TfmEntreeStock &)> showCard;

private:
    // The entries turned into one supplier order; the order's number told.
    void transfer(const QStringList &ids);

    TfmEntreeStock *card_ = nullptr;
};
