#pragma once
// The stock alert window: the articles flagged below their minimum
// ("rupture") or above their maximum ("surplus") by the last stock check.
// The list comes from ArticlesInAlert (datalayer/Dashboard.h); the window
// holds no SQL. On closing, "Ne plus afficher cette boite" sets
// AlerteStockDialogBox and the logged-in user's own setting
// (SaveStockAlertDialogBox), so the choice outlives the session. The rows are the data layer's list, not a
// dataset, so the grid is filled here; the frame holds the layout.
//
//   TfmAlerteArticle w(owner, DataModule1->mydb);
//   w.SetMode("surplus"); w.SetMode("rupture");  // the last call is shown
//   w.execute();

#include "datalayer/Dashboard.h"
#include "platform/ui/kit/ListWindow.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QTableWidget;

namespace tdv::db {
class Database;
}

class TfmAlerteArticle : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    TfmAlerteArticle(QWidget *owner, tdv::db::Database &company);

    // "rupture": the shortage list; "surplus": the surplus list.
    void SetMode(const QString &mode);
    StockAlertMode mode() const { return mode_; }

    QRadioButton *rbRupture = nullptr;
    QRadioButton *rbSurplus = nullptr;
    QTableWidget *grdArticles = nullptr;
    QCheckBox *chkNePlusAfficher = nullptr;
    QLabel *lblMessage = nullptr; // the count of the list shown

    void done(int result) override;

private:
    void fill();

    tdv::db::Database &company_;
    StockAlertMode mode_ = StockAlertMode::Shortage;
};
