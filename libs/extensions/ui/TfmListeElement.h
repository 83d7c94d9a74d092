#pragma once
// The element list of the dashboard ("Liste des eléments"): the articles of
// the company folder, all of them or those below their minimum, above their
// maximum, or composite, the rows out of their limits coloured. Its caption
// is the mode's title with "(row/count)".
//
//   annexa::TfmListeElement list(owner, dm.Database1);
//   list.SetMode("rupture");                        // "surplus", "compose"; other: all articles
//   list.setArticles(ElementFilter::Shortage);
//   if (list.Execute() == tdv::ui::mrOk) code = list.currentCode();
//
// In its own namespace: the main program's element picker bears the same
// system name.

#include "datalayer/DashboardStatistics.h"
#include "platform/ui/Form.h"

class QLabel;
class QTableWidget;
namespace tdv::db {
class Database;
}

namespace annexa {

class TfmListeElement : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmListeElement(QWidget *owner, tdv::db::Database &company);

    void SetMode(const QString &mode);
    QString mode() const { return mode_; }
    // Reads the articles the filter keeps, in key order.
    void setArticles(tdv::data::dashboard::ElementFilter filter);
    // A click on the title of column 0, 1 or 2 (code, family, name) orders
    // the list by it when it holds at least two articles.
    void sortByColumn(int column);
    int Execute() { return execute(); }

    QString currentCode() const;
    QString currentName() const;
    int rowCount() const;
    // -1 red (below minimum), 1 aqua (above maximum), 0 plain.
    int rowState(int row) const;
    QString caption() const;

    QTableWidget *ItemsGrid = nullptr;
    QLabel *lblRupture = nullptr;
    QLabel *lblSurplus = nullptr;

private:
    void fill();
    void updateCaption();
    QString prefix() const;

    tdv::db::Database &company_;
    QString mode_;
    QString separator_;
    tdv::data::dashboard::ElementFilter filter_ = tdv::data::dashboard::ElementFilter::All;
    std::vector<tdv::data::dashboard::ElementArticle> articles_;
};

} // namespace annexa
