#pragma once
// The stock library's element picker ("Liste des eléments"): the calling
// window sets a mode, shows it and on "&OK" (or a double click) reads the
// chosen row. Modes "gerer" (the stock-managed articles), "compose",
// "rupture", "surplus", "" (every article), "depot" (the warehouses),
// "fabricant" (the manufacturers), "CommandeClient" (the client orders with
// their totals; currentCode gives the order number). Articles out of their limits are
// coloured: below the minimum yellow on red, above the maximum blue on aqua.
//
//   stocks::TfmListeElement picker(owner, dm);
//   picker.SetMode("depot");
//   if (picker.Execute() == tdv::ui::mrOk) code = picker.currentCode();   // Cancel: 7

#include "datalayer/DashboardStatistics.h"
#include "datalayer/documents/OrderList.h"
#include "datalayer/stock/StockElements.h"
#include "platform/ui/Form.h"

class QLabel;
class QTableWidget;

namespace stocks {

class StocksModule;

class TfmListeElement : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmListeElement(QWidget *owner, StocksModule &dm);

    void SetMode(const QString &mode);
    // 1 when a row was chosen, 7 after "&Annuler" (Escape: 2).
    int Execute() { return execute(); }
    QString currentCode() const;
    QString currentName() const;
    // The chosen article's purchase price (PU_ACHAT_HT); 0 in the other modes.
    double currentPurchasePrice() const;
    int rowCount() const;
    // The article grid: -1 red (below minimum), 1 aqua (above maximum), 0 plain.
    int rowState(int row) const;
    QString caption() const;
    // A click on the title of column 0, 1 or 2 of the article grid orders
    // it by code, family or name (two rows at least).
    void sortByColumn(int column);

    QTableWidget *ItemsGrid = nullptr;
    QTableWidget *dbgDepot = nullptr;
    QTableWidget *dbgFab = nullptr;
    QTableWidget *dbgCommande = nullptr;
    QLabel *lblLegend = nullptr;

private:
    void fillArticles(tdv::data::dashboard::ElementOrder order);
    QTableWidget *visibleGrid() const;
    void updateCaption();

    StocksModule &dm_;
    QString mode_;
    std::vector<tdv::data::dashboard::ElementArticle> articles_;
    std::vector<tdv::data::DepotElement> depots_;
    std::vector<tdv::data::ManufacturerElement> makers_;
    QList<tdv::data::OrderListRow> orders_;
};

} // namespace stocks
