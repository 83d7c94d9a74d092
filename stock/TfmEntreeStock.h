#pragma once
// The stock entry card "Entrées de stocks" on the document frame: the
// request number as two boxes, request and voucher dates, voucher number,
// supplier, note, and lines of article, quantity, purchase price and
// warehouse. Consultation of the stored entries (first, prior, next, last),
// creation, modification of an entry not validated, line removal, save.
//
//   TfmEntreeStock card(owner, *DataModule1);
//   if (card.createNew()) card.execute();        // "BE0001" proposed
//   card.showEntry(id); card.modifyCurrent();         // refused once validated
//
// Saving, deleting and duplicating are the data layer's units of work
// (datalayer/stock/StockEntries.h); the card shows their refusals and keeps
// what was typed. Validation and conversion are the list's commands.

#include "stock/StockDocumentCard.h"

#include "datalayer/stock/StockEntries.h"

class TfmEntreeStock : public StockDocumentCard {
public:
    TfmEntreeStock(QWidget *owner, TDataModule1 &dm);

    bool showEntry(const QString &id) { return !id.isEmpty() && showStored(id); }

    // The supplier chosen from its pick-list (creation and modification).
    bool chooseSupplier();
    // The article chosen for a new line (a supplier first): quantity 1, the
    // article's purchase price and warehouse.
    bool addArticle(const QString &code);
    // The current line's warehouse from the warehouse pick-list.
    bool chooseLineWarehouse();

    // The entry as typed: header, number boxes and lines.
    tdv::data::StockEntry typedEntry();

protected:
    void startNew() override;
    void startEdit(const QVariant &key) override;
    QString commit() override;
    void rebound() override;

private:
    QLabel *supplierName_ = nullptr;
};
