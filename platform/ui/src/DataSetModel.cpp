/*
 * Presents the rows of a dataset, reached through a DataSource, as a flat Qt table model whose
 * columns are either the dataset's visible fields or a custom list given to setColumns. A private
 * Link subclass of DataLink receives the source's notifications and turns them into model resets,
 * per-row repaints or row insertions. columns_ holds the column settings, visible_ maps each model
 * section to an index in columns_, and fieldIndexes_ maps the same section to a field index or -1.
 * rows_ and current_ cache the row count and current row between notifications, and changing_
 * blocks lazy fetching while a reset or insertion is under way.
 */
#include "platform/ui/DataSetModel.h"

#include "platform/db/dataset/NumberFormat.h"
#include "platform/ui/Guard.h"

#include <QGuiApplication>

namespace tdv::ui {

// Routes each DataLink notification to the model: activation and whole-dataset changes rebuild
// columns and rows, record, state and field changes go through onRecordChanged, and fetched rows
// become an insertion.
class DataSetModel::Link : public DataLink {
public:
    explicit Link(DataSetModel *owner) : owner_(owner) {}

protected:
    void activeChanged() override { owner_->resetAll(true); }
    void stateChanged() override { owner_->onRecordChanged(); }
    void recordChanged() override { owner_->onRecordChanged(); }
    void fieldChanged(db::Field *) override { owner_->onRecordChanged(); }
    // Also after controls were disabled: the dataset may have been opened,
    // closed or re-read meanwhile.
    void dataSetChanged() override { owner_->resetAll(true); }
    void rowsFetched(int first, int count) override { owner_->onRowsFetched(first, count); }

private:
    // Plain pointer: the model owns this link through link_ and drops it in its destructor, so the
    // link does not outlive its owner.
    DataSetModel *owner_;
};

// The link starts unbound and only begins delivering notifications once setDataSource gives it a
// source.
DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent), link_(std::make_unique<Link>(this))
{
}

DataSetModel::~DataSetModel()
{
    // Stop listening before the model goes.
    link_.reset();
}

DataSource *DataSetModel::dataSource() const
{
    return link_->dataSource();
}

void DataSetModel::setDataSource(DataSource *source)
{
    link_->setDataSource(source);
}

db::DataSet *DataSetModel::dataSet() const
{
    // A bound but inactive link yields null, so every method starting from dataSet() treats a
    // closed dataset like no dataset at all.
    return link_->isActive() ? link_->dataSet() : nullptr;
}

void DataSetModel::setColumns(const QList<GridColumn> &columns)
{
    columns_ = columns;
    // An empty list returns to default columns built from the dataset's visible fields; a
    // non-empty list is kept as given and only matched to fields by name.
    custom_ = !columns.isEmpty();
    resetAll(true);
    Q_EMIT columnsChanged();
}

const GridColumn &DataSetModel::column(int section) const
{
    // Out-of-range sections get one shared default-constructed column, so callers can read its
    // members without checking the section first.
    static const GridColumn none;
    if (section < 0 || section >= visible_.size())
        return none;
    return columns_[visible_[section]];
}

db::Field *DataSetModel::fieldAt(int section) const
{
    db::DataSet *ds = dataSet();
    // Null for a closed dataset, a section outside the mapping, or a column whose name matched no
    // field (index -1).
    if (!ds || section < 0 || section >= fieldIndexes_.size() || fieldIndexes_[section] < 0)
        return nullptr;
    return ds->field(fieldIndexes_[section]);
}

int DataSetModel::sectionOfField(const QString &fieldName) const
{
    // Matches case-insensitively on visible sections only, so a hidden column gives -1 like an
    // unknown name.
    for (int s = 0; s < visible_.size(); ++s)
        if (columns_[visible_[s]].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return s;
    return -1;
}

void DataSetModel::setColumnTitle(int section, const QString &title)
{
    if (section < 0 || section >= visible_.size())
        return;
    // The title is stored on the column itself, so a default column keeps it across rebuilds while
    // its field stays visible.
    columns_[visible_[section]].title = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
}

void DataSetModel::setColumnWidth(int section, int width)
{
    if (section >= 0 && section < visible_.size())
        columns_[visible_[section]].width = width;
}

void DataSetModel::clearTitles()
{
    if (visible_.isEmpty())
        return;
    // Clears hidden columns too, then repaints every visible header.
    for (GridColumn &c : columns_)
        c.title = QString();
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(visible_.size()) - 1);
}

void DataSetModel::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    // flags() reads readOnly_, so every visible cell is announced; an empty model has no valid
    // index range to announce.
    if (rows_ > 0 && !visible_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, int(visible_.size()) - 1));
}

void DataSetModel::setRowBackground(std::function<QColor(int)> colour)
{
    // Called with the model row; an invalid colour leaves the view's own background.
    background_ = std::move(colour);
}

void DataSetModel::setRowForeground(std::function<QColor(int)> colour)
{
    foreground_ = std::move(colour);
}

void DataSetModel::setShowIndicator(bool show)
{
    indicator_ = show;
    // The indicator can move between any rows, so every row header is refreshed.
    if (rows_ > 0)
        Q_EMIT headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

int DataSetModel::currentRow() const
{
    return current_;
}

// ---------------------------------------------------------------------------
// following the dataset

void DataSetModel::rebuildVisible()
{
    db::DataSet *ds = dataSet();
    // Default columns are regenerated in field order from the visible fields; columns of fields
    // that vanished or were hidden are dropped.
    if (!custom_) {
        QList<GridColumn> cols;
        if (ds) {
            for (const db::Field *f : ds->fields()) {
                if (!f->isVisible())
                    continue;
                GridColumn c;
                // Keep what was set on a column of the same field (width, title).
                for (const GridColumn &old : std::as_const(columns_))
                    if (old.fieldName.compare(f->name(), Qt::CaseInsensitive) == 0) {
                        c = old;
                        break;
                    }
                // Overwritten even after a match, so the column takes the field's current
                // spelling, since the match ignored case.
                c.fieldName = f->name();
                cols.append(c);
            }
        } else {
            // With no dataset the old default columns stay in columns_, keeping their widths and
            // titles for a reopen, though none are shown.
            cols = columns_;
        }
        columns_ = cols;
    }
    visible_.clear();
    fieldIndexes_.clear();
    // Default columns exist only while a dataset is open.
    if (!custom_ && !ds)
        return;
    // Example: columns A visible, B hidden, C visible give visible_ [0, 2], so section 1 reads
    // columns_[2]; a custom column naming no field maps to -1 and shows empty cells.
    for (int i = 0; i < columns_.size(); ++i) {
        if (!columns_[i].visible)
            continue;
        visible_.append(i);
        const db::Field *f = ds ? ds->findField(columns_[i].fieldName) : nullptr;
        fieldIndexes_.append(f ? f->index() : -1);
    }
}

void DataSetModel::resetAll(bool rebuildColumns)
{
    // Snapshots the mapping so columnsChanged fires only when visible columns or their fields
    // differ after the rebuild.
    const QList<int> oldVisible = visible_;
    const QList<int> oldFields = fieldIndexes_;
    const bool wasChanging = changing_;
    // Restored rather than cleared, so a reset nested inside another announcement keeps fetching
    // blocked.
    changing_ = true;
    beginResetModel();
    if (rebuildColumns)
        rebuildVisible();
    db::DataSet *ds = dataSet();
    rows_ = ds ? ds->rowCount() : 0;
    current_ = ds ? ds->currentRow() : -1;
    // A current row past the count means none: currentRow 5 with rowCount 5 gives -1.
    if (current_ >= rows_)
        current_ = -1;
    endResetModel();
    changing_ = wasChanging;
    if (rebuildColumns && (oldVisible != visible_ || oldFields != fieldIndexes_))
        Q_EMIT columnsChanged();
    Q_EMIT currentRecordChanged(current_);
}

void DataSetModel::onRecordChanged()
{
    db::DataSet *ds = dataSet();
    // A changed row count cannot be shown as a repaint, so the model is reset without rebuilding
    // columns.
    if ((ds ? ds->rowCount() : 0) != rows_) {
        // A record was inserted or dropped (insert, cancel of an insert).
        resetAll(false);
        return;
    }
    const int old = current_;
    current_ = ds ? ds->currentRow() : -1;
    if (current_ >= rows_)
        current_ = -1;
    const int last = int(visible_.size()) - 1;
    // Repaints cells and header of both the old and the new current row, since the indicator and
    // edit text depend on it; moving from 3 to 7 repaints both, and one unchanged row is repainted
    // once.
    for (int row : {old, current_}) {
        if (row < 0 || row >= rows_)
            continue;
        // Without visible columns there is no cell range, but the row header still changes.
        if (last >= 0)
            Q_EMIT dataChanged(index(row, 0), index(row, last));
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
        if (old == current_)
            break;
    }
    if (old != current_)
        Q_EMIT currentRecordChanged(current_);
}

void DataSetModel::onRowsFetched(int first, int count)
{
    db::DataSet *ds = dataSet();
    if (!ds || count <= 0)
        return;
    // Only an exact extension becomes an insertion: with rows_ 50, first 50 and count 25 the
    // dataset must now hold 75; anything else resets.
    if (first != rows_ || ds->rowCount() != first + count) {
        resetAll(false);
        return;
    }
    const bool wasChanging = changing_;
    // Keeps canFetchMore false so a view cannot start another fetch inside this insertion.
    changing_ = true;
    beginInsertRows(QModelIndex(), first, first + count - 1);
    rows_ += count;
    endInsertRows();
    changing_ = wasChanging;
}

// ---------------------------------------------------------------------------
// QAbstractItemModel

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(visible_.size());
}

// A column format applies only to numeric fields and works on the raw row value, so null shows
// empty; other fields use the dataset's display text for that row.
QString DataSetModel::cellText(int row, const GridColumn &col, const db::Field *field) const
{
    db::DataSet *ds = dataSet();
    if (!col.displayFormat.isEmpty() && db::isNumericType(field->type())) {
        const QVariant v = ds->rowValue(row, field->index());
        return v.isValid() && !v.isNull() ? db::formatNumber(v.toDouble(), col.displayFormat) : QString();
    }
    return ds->displayTextAt(row, field->index());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // Checks the cached counts, then the live dataset, so a row the dataset no longer holds gives
    // nothing.
    if (!index.isValid() || index.row() >= rows_ || index.column() >= visible_.size())
        return {};
    db::DataSet *ds = dataSet();
    db::Field *f = fieldAt(index.column());
    if (!ds || !f || index.row() >= ds->rowCount())
        return {};
    const int row = index.row();
    const GridColumn &col = column(index.column());
    // Painting must never fail: a field whose text cannot be made shows
    // nothing.
    try {
        switch (role) {
        case Qt::DisplayRole:
            return cellText(row, col, f);
        case Qt::EditRole:
            // The current row's editor gets the field's text, read from the record the dataset is
            // positioned on; other rows reuse the display text.
            return row == ds->currentRow() ? f->text() : cellText(row, col, f);
        case Qt::TextAlignmentRole: {
            // A column alignment overrides the field's; only its horizontal part is kept and
            // vertical centring is added.
            const Qt::Alignment h =
                (col.alignment ? col.alignment : f->alignment()) & Qt::AlignHorizontal_Mask;
            return int(h | Qt::AlignVCenter);
        }
        case Qt::BackgroundRole:
            if (background_) {
                const QColor c = background_(row);
                if (c.isValid())
                    return c;
            }
            return {};
        case Qt::ForegroundRole:
            if (foreground_) {
                const QColor c = foreground_(row);
                if (c.isValid())
                    return c;
            }
            return {};
        default:
            return {};
        }
    } catch (...) {
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= visible_.size())
            return {};
        const GridColumn &col = column(section);
        if (role == Qt::DisplayRole) {
            // An explicit title wins, then the field's display label, then the column's field name
            // when no field matched.
            if (col.title)
                return *col.title;
            const db::Field *f = fieldAt(section);
            return f ? f->displayLabel() : col.fieldName;
        }
        return {};
    }
    if (section < 0 || section >= rows_)
        return {};
    if (role == Qt::DisplayRole) {
        if (!indicator_ || section != current_)
            return QString();
        const db::DataSet *ds = dataSet();
        if (ds && ds->state() == db::DataSetState::Insert)
            return QStringLiteral("*");
        if (ds && ds->state() == db::DataSetState::Edit)
            return QStringLiteral("I");
        // Points into the grid, whichever side the indicator column is on.
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("\u25C0")
                                                                     : QStringLiteral("\u25B6");
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const db::DataSet *ds = dataSet();
    const db::Field *f = fieldAt(index.column());
    // Editable only when the model is writable, the dataset modifiable, column and field writable,
    // and the field a plain data field; other field kinds are shown but not edited here.
    if (!readOnly_ && ds && f && ds->canModify() && !column(index.column()).readOnly && !f->isReadOnly() &&
        f->fieldKind() == db::FieldKind::Data)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Going through flags() keeps writes under the same rules as editability.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    db::DataSet *ds = dataSet();
    db::Field *f = fieldAt(index.column());
    const int row = index.row();
    bool written = false;
    guarded([&] {
        // setRecNo is 1-based, so row 4 asks for record 5; if the move does not land on the row,
        // nothing is written and false is returned.
        if (ds->currentRow() != row)
            ds->setRecNo(row + 1);
        if (ds->currentRow() != row)
            return;
        // Edit mode is entered directly, without the source's autoEdit check.
        if (!ds->isEditing())
            ds->edit();
        f->setText(value.toString());
        written = true;
    });
    return written;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    // Not from inside our own notifications: a slot that reads more while
    // rows are being announced would nest one insertion in another.
    const db::DataSet *ds = dataSet();
    return !parent.isValid() && !changing_ && ds && ds->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    db::DataSet *ds = dataSet();
    if (parent.isValid() || !ds || changing_)
        return;
    // Rows read here return through rowsFetched to onRowsFetched, which announces them.
    guarded([ds] { ds->fetchMore(); });
}

} // namespace tdv::ui
