#pragma once
// The stock exit card "Sorties de stocks" on the document frame: the exit
// number as two boxes, the date, the destination structure (a warehouse of
// the company), a note, and lines of article and quantity taken out of each
// article's own main warehouse. Consultation of the stored exits (first,
// prior, next, last), creation, modification of an exit not validated,
// line removal, save; the production orders attached to the exit; the
// serial numbers of its lines (F9).
//
//   TfmSortieStock card(owner, *DataModule1);
//   if (card.createNew()) card.execute();          // "BS0001" proposed
//   card.showExit(id); card.modifyCurrent();            // refused once validated
//
// Saving and deleting are the data layer's units of work
// (datalayer/stock/StockExits.h); validation is the list's command.

#include "stock/StockDocumentCard.h"

#include "datalayer/stock/StockExits.h"

#include <functional>

class QLabel;
class QToolButton;
namespace tdv::ui::kit {
class RowTable;
}

class TfmSortieStock : public StockDocumentCard {
public:
    TfmSortieStock(QWidget *owner, TDataModule1 &dm);

    bool showExit(const QString &id) { return !id.isEmpty() && showStored(id); }

    // "Structure destination" (F12): the number is checked, then the
    // warehouse pick-list (creation and modification).
    bool chooseDestination();
    // The article chosen for a new line (a destination first): quantity 1,
    // the article's cost price.
    bool addArticle(const QString &code);

    // "N° de séries" of the shown exit (consultation, F9): the serial-number
    // window the stock side installs here. While none is installed the
    // command is disabled and its tooltip says why.
    static inline std::function<void(QWidget *owner, const QString &exitId)> serialNumbers;
    void enterSerialNumbers();

    // The exit as typed: header, number boxes and lines.
    tdv::data::StockExit typedExit();
    QLabel *informationFrame() const { return information_; }
    tdv::ui::kit::RowTable *ordersGrid() const { return orders_; }

protected:
    void startNew() override;
    void startEdit(const QVariant &key) override;
    QString commit() override;
    void rebound() override;

private:
    void showOrders();

    QLabel *destinationName_ = nullptr;
    QLabel *information_ = nullptr;
    QToolButton *serialButton_ = nullptr;
    tdv::ui::kit::RowTable *orders_ = nullptr;
};
