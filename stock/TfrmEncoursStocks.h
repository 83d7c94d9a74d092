#pragma once
// The pending-stock screen ("Encours des stocks"): the lines of sales and
// purchase documents waiting to move stock. The user loads them, filters
// them by article or document and by movement type, ticks rows and posts
// them (each row one unit of work, the run stopping at the first failure and
// the list read again), moves a row to another warehouse, deletes rows
// without posting them, or gives the rows their unit price again. The work
// is tdv::data::PendingStock's; the window holds the list, the ticks and the
// questions.
//
//   TfrmEncoursStocks screen(owner, *DataModule1);
//   screen.execute();                       // the grid stays empty until "&Charger les données"

#include "datalayer/stock/PendingStock.h"
#include "platform/ui/kit/ListWindow.h"

#include <QSet>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDataModule1;

class TfrmEncoursStocks : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    TfrmEncoursStocks(QWidget *owner, TDataModule1 &module);

    // The commands.
    void LoadEncoursStock();
    void cmdExecuteClick(); // applies the filter
    void cmdPickFilterClick();
    void cmdValiderClick();
    void cmnDeleteClick();
    void cmnChangeLocationClick();
    void cmnMajPuClick();

    // The rows the grid shows, in order, and the ticks (by pending row id).
    QList<tdv::data::PendingStockRow> shownRows() const;
    void setTicked(int gridRow, bool ticked);
    QList<tdv::data::PendingStockRow> tickedRows() const;
    // The grid's current row; -1 when none.
    int currentRow() const;
    double footerSum() const { return footerSum_; }

    // How the filter value is picked (code or number, and what the edit
    // shows) and how a warehouse is picked; tests replace them.
    std::function<std::optional<std::pair<QString, QString>>(bool byArticle)> pickFilter;
    std::function<std::optional<QString>()> pickWarehouse;

    QPushButton *cmdLoadData = nullptr;
    QGroupBox *grpFiltre = nullptr;
    QRadioButton *rbArticle = nullptr;
    QRadioButton *rbPiece = nullptr;
    QLineEdit *edArticle = nullptr;
    QPushButton *cmdPickFilter = nullptr;
    QGroupBox *grpTypeMvt = nullptr;
    QRadioButton *rbEntree = nullptr;
    QRadioButton *rbSortie = nullptr;
    QRadioButton *rbTous = nullptr;
    QPushButton *cmdExecute = nullptr;
    QTableWidget *dbgEncours = nullptr;
    QLabel *lblTotal = nullptr;
    QLabel *lblModeVente = nullptr;
    QLabel *lblModeAchat = nullptr;
    QPushButton *cmdValider = nullptr;
    QMenu *pmnEncours = nullptr;
    QAction *cmnLoad = nullptr;
    QAction *cmnValider = nullptr;
    QAction *cmnDelete = nullptr;
    QAction *cmnChangeLocation = nullptr;
    QAction *cmnMajPu = nullptr;

private:
    void fill();
    void enableCommands();
    QString text(const char *key, const char *french) const;
    void box(tdv::ui::Icon icon, const char *titleKey, const char *title, const QString &message);
    bool ask(const char *titleKey, const char *title, const QString &message);
    void showBusy();

    TDataModule1 &module_;
    QList<tdv::data::PendingStockRow> rows_;
    QList<int> shown_; // indexes into rows_
    QSet<int> ticked_; // encours ids
    QString filterValue_;
    double footerSum_ = 0;
    bool loaded_ = false;
};
