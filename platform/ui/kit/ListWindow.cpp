/*
 * Implements list windows. Grids sit either in a stacked page area or in group-box panels that
 * each have their own navigator. The window also has a button row, a caption showing record
 * position and count, live search and filtering, and write commands that re-read the list. The
 * current grid (the first one made, until showGrid) supplies source() and dataSet(), so search,
 * filters, refresh and the caption act on that grid only. The search dialog and the access check
 * are function-local statics, so setting either affects every list window. updateCaption runs only
 * while the window is visible; showEvent catches up.
 */
#include "platform/ui/kit/ListWindow.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Predicate.h"
#include "platform/db/dataset/ViewCount.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tdv::ui::kit {

namespace {
// Empty until setSearchDialog is called; search() then does nothing but update the caption.
std::function<void(db::DataSet &)> &searchDialog()
{
    static std::function<void(db::DataSet &)> show;
    return show;
}
// The check returns nothing, so a write command goes on unless the check throws.
std::function<void(int)> &accessCheck()
{
    static std::function<void(int)> check;
    return check;
}
} // namespace

// Layout, top to bottom: top_ (live search rows), the grid stack taking the spare height, then
// bottom_.
ListWindow::ListWindow(QWidget *owner, const QString &systemName) : Form(owner, systemName)
{
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    top_ = new QVBoxLayout;
    layout->addLayout(top_);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("pgGrids"));
    // Shown once a grid goes in it (boxed lists live elsewhere).
    stack_->hide();
    layout->addWidget(stack_, 1);
    bottom_ = new QVBoxLayout;
    layout->addLayout(bottom_);
}

ListWindow::~ListWindow() = default;

DataGrid *ListWindow::addGrid(DataSource *source, const QString &gridName)
{
    DataGrid *grid = makeGrid(source, gridName, stack_);
    stack_->addWidget(grid);
    stack_->show();
    return grid;
}

ListWindow::Panel ListWindow::addPanel(DataSource *source, QBoxLayout *place, const QString &boxName,
                                       const QString &gridName, const QString &navigatorName, int stretch)
{
    Panel panel;
    panel.box = named(new QGroupBox(this), boxName);
    auto *layout = new QVBoxLayout(panel.box);
    panel.grid = makeGrid(source, gridName, panel.box);
    layout->addWidget(panel.grid, 1);
    panel.buttons = new QHBoxLayout;
    // A panel's navigator only moves between records; its grid is read-only like every grid made
    // here.
    panel.navigator = new DBNavigator(source, panel.box, navigatorName);
    panel.navigator->setVisibleButtons(NavigateButton::First | NavigateButton::Prior | NavigateButton::Next |
                                       NavigateButton::Last);
    panel.buttons->addWidget(panel.navigator);
    panel.buttons->addStretch();
    layout->addLayout(panel.buttons);
    place->addWidget(panel.box, stretch);
    return panel;
}

DataGrid *ListWindow::makeGrid(DataSource *source, const QString &gridName, QWidget *parent)
{
    auto *grid = new DataGrid(source, parent, gridName);
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grids_ << grid;
    // The first grid made, whether stacked or in a panel, stays current until showGrid is called.
    if (!current_)
        current_ = grid;
    connect(grid, &DataGrid::recordDoubleClicked, this, [this] {
        // A double click closes the window only after chooseOnDoubleClick was given a result other
        // than mrNone.
        if (chooseResult_ != mrNone)
            setModalResult(chooseResult_);
    });
    connect(source, &DataSource::dataChanged, this, [this, source](db::Field *field) {
        // A null field is taken as a move of the record rather than a field edit; recordMoved
        // ignores sources other than the current grid's.
        if (!field)
            recordMoved(source);
    });
    return grid;
}

void ListWindow::showGrid(DataGrid *grid)
{
    // Grids not made by this window are ignored.
    if (!grids_.contains(grid))
        return;
    current_ = grid;
    // Panel grids are not in the stack; for them only current_ and the navigator change.
    if (stack_->indexOf(grid) >= 0)
        stack_->setCurrentWidget(grid);
    if (navigator_)
        navigator_->setDataSource(grid->dataSource());
    if (isVisible())
        updateCaption();
}

DataSource *ListWindow::source() const
{
    return current_ ? current_->dataSource() : nullptr;
}

db::DataSet *ListWindow::dataSet() const
{
    DataSource *s = source();
    return s ? s->dataSet() : nullptr;
}

DBNavigator *ListWindow::addNavigator(NavigateButtons buttons, const QString &objectName)
{
    // The navigator follows the current grid's source at creation; showGrid points it at the new
    // one.
    navigator_ = new DBNavigator(source(), this, objectName);
    navigator_->setVisibleButtons(buttons);
    connect(navigator_, &DBNavigator::clicked, this, [this] {
        if (isVisible())
            updateCaption();
    });
    QHBoxLayout *row = buttonRow();
    // The row starts with a stretch; the navigator goes before it.
    row->insertWidget(0, navigator_);
    return navigator_;
}

QPushButton *ListWindow::addStandardButton(StandardButton which, const QString &objectName,
                                           const QString &text, int modalResult)
{
    struct Standard {
        const char *name;
        const char *text;
        int result;
    };
    // Indexed by int(which), so the order must match StandardButton's.
    static const Standard standards[] = {
        {"cmdOk", "&OK", mrOk},
        {"cmdCancel", "&Annuler", mrCancel},
        {"cmdClose", "&Fermer", mrCancel},
        {"cmdHelp", "&Aide", mrNone},
        {"cmdSearch", "&Rechercher", mrNone},
        {"cmdPreview", "A&perçu", mrNone},
        {"cmdPrint", "&Imprimer", mrNone},
    };
    const Standard &s = standards[int(which)];
    // An empty name or text, or a negative modalResult, falls back to the defaults of the table
    // above.
    QPushButton *button = addButton(objectName.isEmpty() ? QString::fromLatin1(s.name) : objectName,
                                    text.isEmpty() ? QString::fromUtf8(s.text) : text,
                                    modalResult >= 0 ? modalResult : s.result);
    switch (which) {
    case StandardButton::Ok:
        button->setDefault(true);
        break;
    case StandardButton::Help:
        // Help sits at the left end of the row (after the navigator).
        buttonRow()->removeWidget(button);
        // The navigator, when present, holds index 0, so Help goes right after it.
        buttonRow()->insertWidget(navigator_ ? 1 : 0, button);
        connectAction(button, &QPushButton::clicked, this, [this] {
            if (onHelp)
                onHelp();
        });
        break;
    case StandardButton::Search:
        connectAction(button, &QPushButton::clicked, this, [this] { search(); });
        break;
    case StandardButton::Preview:
    case StandardButton::Print:
        connectAction(button, &QPushButton::clicked, this,
                      [this, which] { print(which == StandardButton::Preview ? 1 : 2); });
        break;
    case StandardButton::Cancel:
    case StandardButton::Close:
        break;
    }
    return button;
}

void ListWindow::addButtonGap()
{
    buttonRow()->addStretch(1);
}

void ListWindow::showCounts(std::function<QString()> title)
{
    countsTitle_ = std::move(title);
    if (isVisible())
        updateCaption();
}

// With a title function returning "Articles", the 3rd of 120 records shows "Articles - (3/120)".
void ListWindow::updateCaption()
{
    if (!countsTitle_)
        return;
    db::DataSet *ds = dataSet();
    const bool active = ds && ds->isActive();
    // A missing or inactive data set shows "(0/0)".
    const int recNo = active ? ds->recNo() : 0;
    // Counted by the database: the list reads only the records it shows.
    const int count = active ? db::countRecords(*ds) : 0;
    setWindowTitle(countsTitle_() + QStringLiteral(" - (") + QString::number(recNo) + QLatin1Char('/') +
                   QString::number(count) + QLatin1Char(')'));
}

void ListWindow::chooseOnDoubleClick(int modalResult)
{
    chooseResult_ = modalResult;
}

void ListWindow::search()
{
    db::DataSet *ds = dataSet();
    if (ds && ds->isActive() && searchDialog())
        searchDialog()(*ds);
    if (isVisible())
        updateCaption();
}

void ListWindow::setSearchDialog(std::function<void(db::DataSet &)> show)
{
    searchDialog() = std::move(show);
}

void ListWindow::print(int mode)
{
    if (onPrint)
        onPrint(mode);
}

void ListWindow::refresh()
{
    db::DataSet *ds = dataSet();
    if (!ds || !ds->isActive())
        return;
    // Reopening goes back to the first record; the former position is restored, clamped to the new
    // count. Record 50 with 40 records left goes to 40. Record 1, or an empty set, stays where the
    // reopen put it.
    const int recNo = ds->recNo();
    ds->close();
    ds->open();
    if (!ds->isEmpty() && recNo > 1)
        ds->setRecNo(std::min(recNo, db::countRecords(*ds)));
    if (isVisible())
        updateCaption();
}

QLineEdit *ListWindow::addLiveSearch(const QString &field, const QString &label)
{
    auto *row = new QHBoxLayout;
    auto *caption = named(new QLabel(label, this), QStringLiteral("lblSearch"));
    searchBox_ = named(new QLineEdit(this), QStringLiteral("edSearch"));
    caption->setBuddy(searchBox_);
    row->addWidget(caption);
    row->addWidget(searchBox_, 1);
    top_->addLayout(row);
    searchField_ = field;
    connectAction(searchBox_, &QLineEdit::textChanged, this, [this] { applyFilters(); });
    return searchBox_;
}

void ListWindow::setListFilter(const db::Predicate &filter)
{
    listFilter_ = filter;
    applyFilters();
}

void ListWindow::applyFilters()
{
    db::DataSet *ds = dataSet();
    if (!ds)
        return;
    // The list filter and the live search text are combined. When neither is present, filtering is
    // turned off rather than given an empty predicate.
    const QString text = searchBox_ ? searchBox_->text() : QString();
    QList<db::Predicate> parts;
    if (listFilter_)
        parts << *listFilter_;
    if (!text.isEmpty())
        parts << db::Predicate::startsWith(searchField_, text, true);
    if (parts.isEmpty()) {
        ds->setFiltered(false);
    } else {
        // A single part is used as it is; two are joined with allOf.
        ds->setFilter(parts.size() == 1 ? parts.first() : db::Predicate::allOf(parts));
        ds->setFiltered(true);
    }
    if (isVisible())
        updateCaption();
}

QPushButton *ListWindow::addWriteCommand(const QString &objectName, const QString &text, int level,
                                         std::function<void()> run)
{
    QPushButton *button = addButton(objectName, text);
    connectAction(button, &QPushButton::clicked, this, [this, level, run = std::move(run)] {
        // The access check runs before reread exists, so a refused command does not re-read the
        // list.
        checkAccess(level);
        // The list shows what is stored, whether the command ended or stopped.
        struct Reread {
            ListWindow *window;
            ~Reread()
            {
                // Exceptions are swallowed because a destructor throwing while run() unwinds would
                // terminate the program.
                try {
                    window->refresh();
                } catch (...) {
                }
            }
        } reread{this};
        run();
    });
    return button;
}

void ListWindow::setAccessCheck(std::function<void(int)> check)
{
    accessCheck() = std::move(check);
}

void ListWindow::checkAccess(int level)
{
    // Levels of 0 or below need no check.
    if (level > 0 && accessCheck())
        accessCheck()(level);
}

// Shared wrong-action refusal: a warning beep and a warning box, then abortSilently ends the
// command.
void refuse(const QString &caption, const QString &text)
{
    warningBeep();
    messageBox(caption, text, Icon::Warning);
    abortSilently();
}

void ListWindow::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Caption updates are skipped while the window is hidden, so it is computed here on showing.
    updateCaption();
}

void ListWindow::recordMoved(DataSource *source)
{
    // Only a move in the current grid's source changes the caption.
    if (current_ && source == current_->dataSource() && isVisible())
        updateCaption();
}

} // namespace tdv::ui::kit
