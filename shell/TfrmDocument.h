#pragma once
// The document set-up window: every template of the report store (left)
// and every active link (right). The user activates a template for its module
// (refused while the module has one: it must be deactivated first), removes a
// link, duplicates a template under a new name, or imports the delivered
// templates.
//
// Import source: the folder AppDir + "Import" holding a database file of our
// engine, "tables.sqlite", with a table Report laid out as the report store's
// (REPORT_ID, REPORT_NAME, DESCRIPTION, STORED_REPORT, INI_STORED_REPORT,
// MODULE, ACTIF_REPORT); the common database of a delivered installation
// serves as it is. Each source row whose name the store does not have yet is
// added with its delivered version (INI_STORED_REPORT) as both contents.
//
// Levels: activating and deactivating 4, duplicating and importing 5.
// Template contents are copied byte for byte and never opened here.

#include "datalayer/reports/ReportStore.h"
#include "platform/db/dataset/Query.h"
#include "platform/ui/kit/ListWindow.h"

class QCheckBox;
class QComboBox;

class TfrmDocument : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfrmDocument(QWidget *owner);
    ~TfrmDocument() override;

    // Reopens both lists (each stays on its row when it is still there).
    void refresh() override;

    // Level 4: the current template of the left list becomes its module's
    // active one, unless it is already active or the module has another.
    void activate();
    // Level 4: removes the current link of the right list.
    void deactivate();
    // Level 5: the duplication dialog for the current template, then
    // duplicateTemplate with what was entered.
    void duplicate();
    // Level 5. A name already used (exact comparison) is refused with a box;
    // otherwise, after the confirmation, the template is copied under the new
    // name and description. True when a row was added.
    bool duplicateTemplate(int sourceId, const QString &name, const QString &description);
    // Level 5. Adds the source templates whose names the store does not have
    // (all of them after emptying the store when `emptyFirst`; links to
    // templates that are gone are then removed too), tells how many, and
    // returns that number.
    int importTemplates(bool emptyFirst);

    static QString importFolder();
    static QString importFile();

    tdv::db::Query &reports() { return qryReports_; }
    tdv::db::Query &links() { return qryLinks_; }
    tdv::ui::DataGrid *reportGrid() const { return gridReports_; }
    tdv::ui::DataGrid *linkGrid() const { return gridLinks_; }

private:
    void reopen(tdv::db::Query &query);
    void retitle();

    tdv::data::ReportStore store_;
    tdv::db::Query qryReports_;
    tdv::db::Query qryLinks_;
    tdv::ui::DataGrid *gridReports_ = nullptr;
    tdv::ui::DataGrid *gridLinks_ = nullptr;
    QComboBox *cbEditorLanguage_ = nullptr;
    QCheckBox *chkEmptyTable_ = nullptr;
};
