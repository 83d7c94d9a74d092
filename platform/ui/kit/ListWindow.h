#pragma once
// The frame of a list window: one or more grids over data sources (one shown
// at a time), an optional navigator, the standard buttons, a caption that
// keeps "title - (record/count)" current, filter and locate through the
// program's shared search dialog, and print hooks. A window declares its
// grids, columns and buttons and adds only its own actions:
//
//   class TfmListeDepot : public tdv::ui::kit::ListWindow {
//   public:
//       explicit TfmListeDepot(QWidget *owner) : ListWindow(owner, "TfmListeDepot") {
//           grid = addGrid(new tdv::ui::DataSource(&tbl, this, "dsDepot"), "grdDepot");
//           kit::setColumns(grid, objectName(), {{"Code_depot", "Code", 60}, {"nom_depot", "Dépôt", 150}});
//           addNavigator();
//           addStandardButton(StandardButton::Ok);
//           addStandardButton(StandardButton::Cancel);
//           showCounts([] { return QStringLiteral("Dépôts"); });
//           chooseOnDoubleClick();
//           translate();
//       }
//   };
//
// Grids are read-only and select whole rows. The layout is: top area
// (filters), the grids, bottom area (legends), then the button row with the
// navigator at its left.

#include "platform/db/dataset/Predicate.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/Form.h"

#include <QList>

#include <functional>
#include <optional>

class QBoxLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tdv::db {
class DataSet;
}

namespace tdv::ui {
class DataGrid;
class DataSource;
} // namespace tdv::ui

namespace tdv::ui::kit {

enum class StandardButton { Ok, Cancel, Close, Help, Search, Preview, Print };

class ListWindow : public Form {
    Q_OBJECT
public:
    ListWindow(QWidget *owner, const QString &systemName);
    ~ListWindow() override;

    // A grid over `source`, named `gridName`. The first becomes the shown
    // grid; later ones wait in the same place until showGrid.
    DataGrid *addGrid(DataSource *source, const QString &gridName);
    void showGrid(DataGrid *grid);
    DataGrid *grid() const { return current_; }
    QList<DataGrid *> grids() const { return grids_; }
    // Where addGrid's grids take turns ("pgGrids").
    QStackedWidget *gridPages() const { return stack_; }
    DataSource *source() const;
    // The shown grid's dataset (null while its source has none).
    db::DataSet *dataSet() const;

    // A list in a box of its own, beside the others in `place` (all shown at
    // once): the grid, its navigator and a row for the list's buttons.
    struct Panel {
        QGroupBox *box = nullptr;
        DataGrid *grid = nullptr;
        DBNavigator *navigator = nullptr;
        QHBoxLayout *buttons = nullptr;
    };
    Panel addPanel(DataSource *source, QBoxLayout *place, const QString &boxName, const QString &gridName,
                   const QString &navigatorName, int stretch = 1);

    // Layouts above and below the grids, for the window's own widgets.
    QVBoxLayout *topArea() const { return top_; }
    QVBoxLayout *bottomArea() const { return bottom_; }

    // A navigator at the left of the button row; it follows the shown grid.
    DBNavigator *addNavigator(NavigateButtons buttons = NavigateButton::First | NavigateButton::Prior |
                                                        NavigateButton::Next | NavigateButton::Last,
                              const QString &objectName = QStringLiteral("DBNavigator1"));
    DBNavigator *navigator() const { return navigator_; }

    // A standard button in the button row: Ok (closes with mrOk), Cancel
    // (mrCancel), Close (mrCancel), Help (runs onHelp; at the left end of
    // the row), Search (search()), Preview (print(1)), Print (print(2)).
    // Default names: cmdOk, cmdCancel, cmdClose, cmdHelp, cmdSearch,
    // cmdPreview, cmdPrint; a modalResult >= 0 replaces the standard one.
    QPushButton *addStandardButton(StandardButton which, const QString &objectName = {},
                                   const QString &text = {}, int modalResult = -1);
    // Pushes the next buttons to the right end of the row.
    void addButtonGap();

    // The caption becomes title() + " - (record/count)" and follows the shown
    // dataset while the window is visible.
    void showCounts(std::function<QString()> title);
    void updateCaption();

    // A double-click in any of the grids closes the window with `modalResult`.
    void chooseOnDoubleClick(int modalResult = mrOk);

    // Filter and locate on the shown dataset through the program's shared
    // search dialog (installed once by the program; without it, nothing).
    void search();
    static void setSearchDialog(std::function<void(db::DataSet &)> show);

    // What the window prints: mode 1 previews, 2 prints. Empty: nothing.
    std::function<void(int mode)> onPrint;
    void print(int mode);
    std::function<void()> onHelp;

    // Reads the shown dataset again, staying on the same record number.
    virtual void refresh();

    // ---- reference lists: search, writing commands, refusals -------------------
    // A search box above the grids ("edSearch", labelled "lblSearch"): while
    // it holds text, the shown dataset keeps the rows whose `field` begins
    // with it (letter case aside). The text is matched literally: quotes,
    // "*" and "%" are plain characters.
    QLineEdit *addLiveSearch(const QString &field, const QString &label = QStringLiteral("Rechercher :"));
    QLineEdit *searchBox() const { return searchBox_; }
    // The rows the list shows at all (a country's provinces...): kept under
    // the live search, applied at once.
    void setListFilter(const db::Predicate &filter);

    // A button that writes: the user's access level is checked against
    // `level` first (before any lock or question), then `run` does the work
    // and the shown dataset is read again, on every path. Each write command
    // of a reference list goes through here.
    QPushButton *addWriteCommand(const QString &objectName, const QString &text, int level,
                                 std::function<void()> run);
    // The level check the program installs (CheckAccessLevel: a refusal
    // shows its box and aborts silently).
    static void setAccessCheck(std::function<void(int level)> check);
    static void checkAccess(int level);

protected:
    void showEvent(QShowEvent *event) override;

private:
    DataGrid *makeGrid(DataSource *source, const QString &gridName, QWidget *parent);
    void recordMoved(DataSource *source);

    QVBoxLayout *top_ = nullptr;
    QVBoxLayout *bottom_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QList<DataGrid *> grids_;
    DataGrid *current_ = nullptr;
    DBNavigator *navigator_ = nullptr;
    std::function<QString()> countsTitle_;
    QLineEdit *searchBox_ = nullptr;
    std::optional<db::Predicate> listFilter_;
    QString searchField_;
    void applyFilters();
    int chooseResult_ = mrNone;
};

// A refusal: warning beep, a box with `caption` and `text`, then the silent
// abort (the command stops, the window keeps its state).
[[noreturn]] void refuse(const QString &caption, const QString &text);

} // namespace tdv::ui::kit
