#pragma once
// The supplier order list "Liste des commandes Fournisseurs": every order of
// the company, coloured (transferred, blocked, credit note), filtered by
// state (invoiced or not), supplier and period, searched by number, sorted
// by any column. Its commands open the order card on a new or the current
// order, delete the current order, cancel its down payment and print it.
//
//   TfmListeCommandeFour list(owner);
//   list.Execute();

#include "shell/kit/DocumentList.h"

#include "datalayer/purchasing/SupplierOrders.h"

#include <functional>
#include <memory>

class TfmCommandeFour;

class TfmListeCommandeFour : public DocumentListFrame {
    Q_OBJECT
public:
    explicit TfmListeCommandeFour(QWidget *owner = nullptr);
    ~TfmListeCommandeFour() override;
    int Execute();

    // The id of the current order; empty: none.
    QString currentOrder() const;
    void selectOrder(const QString &id);

    void mnNewClick();
    void mnViewClick();
    void mnDeleteClick();
    void mnCancelAdvanceClick();
    // "Dupliquer": a copy of the current order, dated today, under the next
    // order number (the data layer's duplicateSupplierOrder).
    void mnDupliquerClick();
    void mnPrintClick(int mode); // 1 preview, 2 print
    // "Transférer en facture" / "Transférer en BR": the current order turned
    // into a supplier invoice or received whole in one reception.
    void mnTransfertFactureClick();
    void mnTransfertBLClick();

    // The card the list keeps; shown modally by showCard (tests replace it).
    TfmCommandeFour &card() { return *card_; }
    std::function<void(TfmCommandeFour &)> showCard;

private:
    std::shared_ptr<QList<tdv::data::SupplierOrderRow>> orders_;
    TfmCommandeFour *card_ = nullptr;
};
