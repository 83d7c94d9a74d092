#pragma once
// The element picker ("Liste des eléments"): picks an article, a warehouse, a
// client order or a supplier order, in the mode the caller sets. Its caption
// is the mode's title with the "(record/count)" of the list shown.
//
//   TfmListeElement list(this);
//   list.SetMode("article");                 // "depot", "CommandeClient", "CommandeFour"
//   if (list.Execute() == 1)
//       code = list.qryArticle->fieldByName("Code_article")->asString();
//
// Its datasets work on the company database "database" of session
// "MaSession". The warehouse table, the supplier-order table and the article
// query are opened by the dialog when it is shown (unless already open); the
// client-order query is opened and closed by the caller (the dialog opens it
// when the caller has not). The caller may replace the article query's SQL.

#include "platform/ui/kit/ListWindow.h"

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
namespace tdv::db {
class DataSet;
class Query;
class Table;
} // namespace tdv::db
namespace tdv::ui {
class DataGrid;
class DataSource;
class DBNavigator;
} // namespace tdv::ui

class TfmListeElement : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmListeElement(QWidget *owner = nullptr);
    ~TfmListeElement() override;

    // "depot", "CommandeClient", "CommandeFour"; any other word: articles.
    void SetMode(const QString &mode);
    QString mode() const { return mode_; }
    // 1 when a row was chosen (OK or double-click), 7 for "&Annuler", 2 for
    // Escape. The chosen row is the current record of currentDataSet().
    int Execute() { return execute(); }

    // The dataset of the grid the mode shows.
    tdv::db::DataSet *currentDataSet() const;
    tdv::ui::DataGrid *currentGrid() const;

    // The default SQL of the article query.
    static QString defaultArticleSql();
    // Reopens the article query ordered by `field` (CODE_ARTICLE, NOM_ARTICLE
    // or CODE_FAMILLE), keeping the rest of its SQL.
    void sortArticles(const QString &field);

    std::unique_ptr<tdv::db::Query> qryArticle;
    std::unique_ptr<tdv::db::Table> tblDepot;
    std::unique_ptr<tdv::db::Query> qryCommandeClient;
    std::unique_ptr<tdv::db::Table> tblCommandeFour;
    // Lookup tables: units of measure for articles, suppliers for orders.
    std::unique_ptr<tdv::db::Table> tblUniteMesure;
    std::unique_ptr<tdv::db::Table> tblFour;

    tdv::ui::DataSource *dsArticle = nullptr;
    tdv::ui::DataSource *dsDepot = nullptr;
    tdv::ui::DataSource *dsCommandeClient = nullptr;
    tdv::ui::DataSource *dsCommandeFour = nullptr;
    QStackedWidget *pgGrids = nullptr;
    tdv::ui::DataGrid *grdArticle = nullptr;
    tdv::ui::DataGrid *grdDepot = nullptr;
    tdv::ui::DataGrid *grdCommandeClient = nullptr;
    tdv::ui::DataGrid *grdCommandeFour = nullptr;
    QWidget *pnlLegend = nullptr;
    QLabel *lblRupture = nullptr; // "Rupture de stock (<min)", red
    QLabel *lblSurplus = nullptr; // "Surplus de stock (>max)", aqua
    tdv::ui::DBNavigator *DBNavigator1 = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Kind { Article, Depot, CommandeClient, CommandeFour };
    Kind kind() const;
    void setUpDataSets();
    void setUpGrids();
    void setColumns();
    void activate();
    void openIfClosed(tdv::db::DataSet &dataSet);
    QString modeTitle() const;
    // Colours of an article row: stock below its minimum or above its maximum.
    QColor articleBackground(int row) const;
    QColor articleForeground(int row) const;
    int stockState(int row) const; // -1 below minimum, 1 above maximum, 0 otherwise

    QString mode_;
};
