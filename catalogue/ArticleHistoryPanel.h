#pragma once
// The article card's tab "&Historiques": the quantities of the article
// invoiced in each calendar month (client invoices; supplier invoices in
// the "stock" edition), as twelve bars or as a line, from the validated
// invoices or from those not validated. Drawn once per article when the tab
// shows in consultation; refreshArticle makes the next showing draw again.

#include "catalogue/ArticlePanel.h"
#include "datalayer/articles/ArticleHistory.h"

class QAction;
class QStackedBarSeries;
class QChart;
class QChartView;
class QLineSeries;
class QMenu;
class QValueAxis;

namespace tdv::catalogue {

class ArticleHistoryPanel : public ArticlePanel {
    Q_OBJECT
public:
    explicit ArticleHistoryPanel(QWidget *parent);

    void refreshArticle() override;
    void setMode(ArticleMode mode) override;
    // "O&utils" > "&Graphe" > "Histogrammes", "Courbes".
    QList<PanelCommand> commands() override;

    // Fills the chart for the current article (DrawPurchaseHistory in the
    // "stock" edition).
    void DrawSalesHistory();
    void DrawPurchaseHistory();
    // The commands; those that choose what is drawn need consultation.
    void chooseValidated(bool validated);
    void chooseBars(bool bars);
    void zoomBy(int percent);
    void setBackgroundEnd(const QColor &color);
    void setBarsColoured(bool coloured);
    void saveChart();

    bool drawn() const { return drawn_; }
    // The twelve values drawn last (bars or line).
    tdv::data::MonthlyQuantities values() const { return values_; }

    QChartView *chartView = nullptr;
    QMenu *popHistory = nullptr;
    QAction *cmnValider = nullptr;
    QAction *cmnNonValider = nullptr;
    QAction *cmnLesDeux = nullptr;
    QAction *mnHistogrammes = nullptr;
    QAction *mnCourbes = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void draw(tdv::data::HistorySource source);
    void fillBars();
    void requireConsultation();

    ArticleMode mode_ = ArticleMode::Consultation;
    bool drawn_ = false;
    int zoom_ = 91;
    QColor backgroundEnd_;
    QChart *chart_ = nullptr;
    QStackedBarSeries *bars_ = nullptr;
    bool coloured_ = false;
    QLineSeries *line_ = nullptr;
    QValueAxis *axisY_ = nullptr;
    tdv::data::MonthlyQuantities values_{};
    QAction *mnGraphe_ = nullptr;
};

} // namespace tdv::catalogue
