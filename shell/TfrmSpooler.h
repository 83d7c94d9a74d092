#pragma once
// The print queue: the prepared documents the list windows queued, for every
// company folder or for the open one, to preview, print or delete.
//
// The list is the report store's queue list, with the folder filter of the
// radio buttons and the order of the column title last clicked: sorting and
// refreshing never drop the filter. Rows are
// chosen by ticking them; without a tick the current row is the selection.
// Deleting needs level 3 and a confirmation, and "delete all" deletes the
// rows the window lists and nothing else. Documents are shown and printed
// through the data module (LoadReportFromSpooler), which reports their
// errors itself.

#include "datalayer/TDataModule1.h"
#include "datalayer/reports/ReportStore.h"
#include "platform/db/dataset/Query.h"
#include "platform/ui/kit/ListWindow.h"

#include <QList>

class GridTicks;
class QLabel;
class QMenu;
class QRadioButton;

class TfrmSpooler : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    // Needs the data module (DataModule1).
    explicit TfrmSpooler(QWidget *owner);
    ~TfrmSpooler() override;

    bool showsAllFolders() const;
    // As the radio buttons do: the filter with its default order.
    void showAllFolders(bool all);
    // Orders by a sortable column (system field name); any other column
    // keeps the order in force.
    void sortBy(const QString &fieldName);
    void refresh() override;

    // The IDs the list shows, in list order.
    QList<int> listedIds();
    // The ticked IDs in list order; the current row's when none is ticked.
    QList<int> selectedIds();
    GridTicks *ticks() const { return ticks_; }

    void preview();
    void printSelection();
    void printAll();
    void deleteSelection();
    void deleteAll();

    tdv::db::Query &query() { return qry_; }

private:
    void reopen();
    void printIds(const QList<int> &ids);
    void deleteIds(const QList<int> &ids);
    void retitle();

    tdv::data::ReportStore store_;
    tdv::db::Query qry_;
    TDataModule1::ReportComponent report_;
    GridTicks *ticks_ = nullptr;
    QRadioButton *rdAll_ = nullptr;
    QRadioButton *rdCurrent_ = nullptr;
    QLabel *lblStatus_ = nullptr;
    QMenu *menu_ = nullptr;
    // The column the list is sorted by; empty: the filter's default order.
    QString sortField_;
};
