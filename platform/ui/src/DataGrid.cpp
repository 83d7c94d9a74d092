/*
 * A table view over a DataSetModel that keeps the view's current row and the dataset's current
 * record in step, in both directions. followDataSet moves the view to the dataset's row when the
 * model resets or reports a new current record. currentChanged moves the dataset when the user
 * picks another row, and the syncing_ flag stops each direction from echoing into the other. The
 * Delegate remembers the open cell editor and routes its keys through the grid's event filter. An
 * Enter that commits a cell becomes a queued enterPressed, and the grid also handles row height,
 * font zoom, colours and default column widths.
 */
#include "platform/ui/DataGrid.h"
#include "platform/ui/kit/Columns.h"

#include "platform/ui/Guard.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace tdv::ui {

// Ctrl+Delete is the only combination swallowed. It is caught as a shortcut override, in an open
// cell editor and as a key press, so neither the view, the editor nor a window shortcut acts on
// it.
bool isSwallowedGridKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier);
}

// Remembers the editor it opens so that focusEditor can place the caret, and
// makes the grid watch the editor's keys.
class DataGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(DataGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // Each new editor gets the grid as its event filter. editor_ is a QPointer, so it reads
        // null once the editor is destroyed.
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            editor->installEventFilter(grid_);
            editor_ = editor;
        }
        return editor;
    }

    QPointer<QWidget> editor() const { return editor_; }

protected:
    // Fields that read left to right are drawn left to right even in a right-to-left window.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const db::Field *f = grid_->model_->fieldAt(index.column());
        if (f && readsLeftToRight(f->type()))
            option->direction = Qt::LeftToRight;
    }

private:
    DataGrid *grid_;
    // mutable because createEditor is const.
    mutable QPointer<QWidget> editor_;
};

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    init();
}

DataGrid::DataGrid(DataSource *source, QWidget *parent, const QString &objectName) : QTableView(parent)
{
    setObjectName(objectName);
    init();
    setDataSource(source);
}

DataGrid::~DataGrid()
{
    // The model goes with us; detach it from the view first so that the view
    // does not follow its last signals.
    setModel(nullptr);
}

void DataGrid::init()
{
    model_ = new DataSetModel(this);
    setModel(model_);
    delegate_ = new Delegate(this);
    setItemDelegate(delegate_);
    // Enter in an open cell editor commits the cell, then counts as Enter on
    // the grid (the delegate closes with this hint on Enter only; Tab, Escape
    // and a focus change give others). Queued: what the committed value
    // started (a recalculation a window queued) comes first.
    connect(delegate_, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                if (hint != QAbstractItemDelegate::SubmitModelCache)
                    return;
                // The cell stays the current one, whatever the commit redrew.
                const int column = currentColumn();
                QMetaObject::invokeMethod(
                    this,
                    [this, column] {
                        // A value of -1 means there was no current cell, so only the signal is
                        // sent.
                        if (column >= 0)
                            setCurrentColumn(column);
                        Q_EMIT enterPressed();
                    },
                    Qt::QueuedConnection);
            });

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts from the platform edit key or any typed key, not from a double-click, which
    // emits recordDoubleClicked instead.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAlternatingRowColors(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    QHeaderView *rows = verticalHeader();
    // Fixed heights: the view never measures rows, whatever their number.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum of 1 lets setRowHeight go down to one pixel. The default is the font height plus
    // 8.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(fontMetrics().height() + 8);
    rows->setDefaultAlignment(Qt::AlignCenter);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setMinimumSectionSize(1);
    connect(titles, &QHeaderView::sectionClicked, this,
            [this](int section) { Q_EMIT titleClicked(section, model_->column(section).fieldName); });
    // Widths the user drags are stored in the model's columns, so applyColumnWidths restores them
    // after a reset.
    connect(titles, &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { model_->setColumnWidth(section, size); });

    connect(model_, &DataSetModel::columnsChanged, this, &DataGrid::applyColumnWidths);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset, widths are applied before the view moves to the dataset's row.
        applyColumnWidths();
        followDataSet();
    });
    connect(model_, &DataSetModel::currentRecordChanged, this, &DataGrid::followDataSet);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT recordDoubleClicked();
    });
    applyPalette();
}

void DataGrid::setDataSource(DataSource *source)
{
    model_->setDataSource(source);
}

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    model_->setColumns(columns);
}

void DataGrid::clearTitles()
{
    model_->clearTitles();
}

void DataGrid::setReadOnly(bool readOnly)
{
    model_->setReadOnly(readOnly);
}

void DataGrid::setAlternateRowColor(const QColor &colour)
{
    alternate_ = colour;
    applyPalette();
}

void DataGrid::setRowColor(const QColor &colour)
{
    base_ = colour;
    applyPalette();
}

void DataGrid::applyPalette()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, base_);
    p.setColor(QPalette::AlternateBase, alternate_);
    p.setColor(QPalette::Text, Qt::black);
    // The selected row: white on the selection colour, focused or not.
    const QColor highlight = p.color(QPalette::Active, QPalette::Highlight);
    // Inactive Highlight is copied from Active so the selected row looks the same when the grid
    // lacks focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(p);
}

int DataGrid::rowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void DataGrid::setRowHeight(int pixels)
{
    verticalHeader()->setDefaultSectionSize(qMax(1, pixels));
}

int DataGrid::fontSize() const
{
    return font().pointSize();
}

void DataGrid::setFontSize(int points)
{
    if (points < 1)
        return;
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
    horizontalHeader()->setFont(f);
    verticalHeader()->setFont(f);
}

// Example: at 9 points with rowHeightSetting 4, '+' gives 10 points, every column 10 pixels wider,
// and rows of 10+4+15 = 29 pixels. With rowHeightSetting 30, '-' gives 8 points, columns 1 pixel
// narrower, and rows of 30-8-1 = 21 pixels. Any other sign does nothing, and the size never drops
// below 1.
void DataGrid::zoomFont(QChar sign, int rowHeightSetting)
{
    int widthStep = 0;
    int size = fontSize();
    if (sign == QLatin1Char('-')) {
        if (size <= 1)
            return;
        --size;
        widthStep = -1;
    } else if (sign == QLatin1Char('+')) {
        ++size;
        widthStep = 10;
    } else {
        return;
    }
    setFontSize(size);
    for (int s = 0; s < model_->columnCount(); ++s)
        setColumnWidth(s, qMax(1, columnWidth(s) + widthStep));
    setRowHeight(widthStep < 0 ? rowHeightSetting - size - 1 : size + rowHeightSetting + 15);
}

int DataGrid::defaultWidth(int section) const
{
    const db::Field *f = model_->fieldAt(section);
    // Example: a display width of 10 with a '0' 7 pixels wide needs 10*7+8 = 78 pixels. A wider
    // title wins, and the result is clamped to 24..400. Without a field, 10 characters are
    // assumed.
    const int chars = qBound(2, f ? f->displayWidth() : 10, 40);
    const QFontMetrics cells(font());
    const int forCells = chars * cells.horizontalAdvance(QLatin1Char('0')) + 8;
    const int forTitle =
        kit::titleWidth(horizontalHeader()->font(), model_->headerData(section, Qt::Horizontal).toString());
    return qBound(24, qMax(forCells, forTitle), 400);
}

void DataGrid::applyColumnWidths()
{
    for (int s = 0; s < model_->columnCount(); ++s) {
        const int w = model_->column(s).width;
        // A negative stored width means none was set, so the default width applies.
        setColumnWidth(s, w >= 0 ? w : defaultWidth(s));
    }
}

int DataGrid::currentColumn() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void DataGrid::setCurrentColumn(int section)
{
    const int row = model_->currentRow();
    if (row < 0 || section < 0 || section >= model_->columnCount())
        return;
    // The row is the dataset's own, and syncing_ keeps currentChanged from moving the dataset.
    syncing_ = true;
    selectionModel()->setCurrentIndex(model_->index(row, section),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncing_ = false;
}

QWidget *DataGrid::activeEditor() const
{
    // The remembered editor counts only while the view is editing.
    return state() == QAbstractItemView::EditingState ? delegate_->editor().data() : nullptr;
}

void DataGrid::focusEditor(int section)
{
    // Pending events are handled before the editor opens and again after edit(), so the editor
    // exists and holds its text before the caret is placed.
    QCoreApplication::processEvents();
    setFocus(Qt::OtherFocusReason);
    int col = section >= 0 ? section : currentColumn();
    if (col < 0)
        col = 0;
    const QModelIndex index = model_->index(model_->currentRow(), col);
    if (!index.isValid())
        return;
    setCurrentColumn(col);
    edit(index);
    QCoreApplication::processEvents();
    if (auto *line = qobject_cast<QLineEdit *>(activeEditor())) {
        line->deselect();
        // The caret goes to position 2, or to the end of a shorter text. For example, with "5" it
        // lands at 1.
        line->setCursorPosition(qMin(2, int(line->text().size())));
    }
}

void DataGrid::followDataSet()
{
    if (syncing_ || !selectionModel())
        return;
    const int row = model_->currentRow();
    const QModelIndex cur = currentIndex();
    syncing_ = true;
    // With no current record or no columns, the view has no current cell and no selection.
    // Otherwise the dataset's row is selected, keeping the current column, but only if it is not
    // already current and selected.
    if (row < 0 || model_->columnCount() == 0) {
        if (cur.isValid())
            selectionModel()->clearCurrentIndex();
        clearSelection();
    } else if (cur.row() != row || !selectionModel()->isRowSelected(row, QModelIndex())) {
        const QModelIndex target = model_->index(row, cur.isValid() ? cur.column() : 0);
        selectionModel()->setCurrentIndex(target,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    }
    syncing_ = false;
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid())
        return;
    db::DataSet *ds = dataSet();
    // The same row as the dataset means only the column changed, so there is nothing to move.
    if (!ds || current.row() == ds->currentRow())
        return;
    const int row = current.row();
    syncing_ = true;
    // setRecNo counts from 1, so view row 4 asks for record 5.
    guarded([&] { ds->setRecNo(row + 1); });
    syncing_ = false;
    // Show where the dataset is: refused, landed elsewhere, or the rows were
    // read again on the way (a pending record posted or dropped).
    followDataSet();
}

bool DataGrid::event(QEvent *event)
{
    // Accepting the override delivers the key as a KeyPress, which keyPressEvent then swallows.
    if (event->type() == QEvent::ShortcutOverride && isSwallowedGridKey(static_cast<QKeyEvent *>(event))) {
        // No window shortcut may take it either.
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The grid filters its cell editors, which are registered in createEditor. Other events go to
    // the view's own filter.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        isSwallowedGridKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    if (isSwallowedGridKey(event)) {
        event->accept();
        return;
    }
    db::DataSet *ds = dataSet();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In an open editor, Enter is handled by the closeEditor hook in init instead.
        if (state() != QAbstractItemView::EditingState)
            Q_EMIT enterPressed();
        break;
    case Qt::Key_Escape:
        // Escape drops the record being edited; otherwise it is the window's.
        if (ds && ds->isEditing() && state() != QAbstractItemView::EditingState) {
            guarded([ds] { ds->cancel(); });
            event->accept();
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Down:
    case Qt::Key_PageDown: {
        // Read ahead before the view looks for the next row.
        const QModelIndex cur = currentIndex();
        // Example: with 100 rows loaded and row 99 current, more rows are fetched first, so Down
        // or PageDown can move into them.
        if (cur.isValid() && cur.row() >= model_->rowCount() - 1 && model_->canFetchMore(QModelIndex()))
            model_->fetchMore(QModelIndex());
        break;
    }
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

} // namespace tdv::ui
