#pragma once
// The document models of one module: the templates of the report store
// (Report) whose MODULE is the window's module. The user ticks one and
// activates it: it becomes the module's only active template (actif_report)
// and the window closes with OK. The list windows open it through the data
// module's ShowModeleDocument.
//
// The report store lives in the common database of the program's session
// "MaSession" (ReportStoreDatabase). Template contents are never opened here.

#include "platform/db/dataset/Query.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Form.h"

class GridTicks;

namespace tdv::db {
class Database;
}
namespace tdv::ui {
class DataGrid;
}

// The common database of the session "MaSession" (Report, actif_report).
tdv::db::Database &ReportStoreDatabase();

class TfrmModeleDocument : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmModeleDocument(QWidget *owner);
    ~TfrmModeleDocument() override;

    void SetModule(const QString &module);
    QString module() const { return module_; }

    // Level 4. Exactly one ticked row: it becomes the module's only active
    // template and the window closes with OK; otherwise a box says what to
    // tick and the window stays open.
    void activate();

    GridTicks *ticks() const { return ticks_; }
    tdv::db::Query &query() { return qry_; }
    tdv::ui::DataGrid *grid() const { return grid_; }

private:
    void reopen();
    void retitle();

    tdv::db::Database *common_ = nullptr;
    QString module_;
    tdv::db::Query qry_;
    tdv::ui::DataSource *ds_ = nullptr;
    tdv::ui::DataGrid *grid_ = nullptr;
    GridTicks *ticks_ = nullptr;
};
