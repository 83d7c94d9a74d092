#pragma once
// The document models of one module: the templates of the report store whose
// MODULE is the window's module. The user ticks one and activates it: it
// becomes the module's only active template and the window closes with OK.
// The list windows open it through the data module's ShowModeleDocument.
// Template contents are never opened here.

#include "datalayer/reports/ReportStore.h"
#include "platform/db/dataset/Query.h"
#include "platform/ui/kit/ListWindow.h"

class GridTicks;

class TfrmModeleDocument : public tdv::ui::kit::ListWindow {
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

private:
    void retitle();

    tdv::data::ReportStore store_;
    QString module_;
    tdv::db::Query qry_;
    GridTicks *ticks_ = nullptr;
};
