#pragma once
// A table model over a dataset, for grids.
//
// Rows are the records the dataset has read so far: the model grows as the
// view asks for more (canFetchMore / fetchMore) or as the cursor reads ahead,
// so a grid over a large table opens at once and never reads the whole
// table to show its first rows. Values come from the dataset's grid access
// (rowValue, displayTextAt), which never moves the cursor.
//
// Columns: every visible field, or the list given with setColumns.

#include "platform/ui/DataSource.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <memory>
#include <optional>

namespace tdv::ui {

struct GridColumn {
    GridColumn() = default;
    GridColumn(const QString &fieldName, std::optional<QString> title = std::nullopt, int width = -1,
               bool visible = true)
        : fieldName(fieldName), title(std::move(title)), width(width), visible(visible)
    {
    }

    QString fieldName;
    // Unset: the field's display label. An empty text shows no title.
    std::optional<QString> title;
    // Pixels; < 0: from the field's display width.
    int width = -1;
    bool visible = true;
    // Empty: the field's alignment.
    Qt::Alignment alignment = {};
    // A number pattern (see formatNumber) used instead of the field's own
    // display format for numeric fields.
    QString displayFormat;
    bool readOnly = false;
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject *parent = nullptr);
    ~DataSetModel() override;

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);
    // The source's dataset while it is active; null otherwise.
    db::DataSet *dataSet() const;

    // Empty list: every visible field, in order. Hidden columns are kept
    // (column() lists them) but the model shows only the visible ones.
    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> columns() const { return columns_; }
    bool hasCustomColumns() const { return custom_; }
    // Columns as shown (model column numbers).
    const GridColumn &column(int section) const;
    db::Field *fieldAt(int section) const;
    // Model column showing the field, -1 when none.
    int sectionOfField(const QString &fieldName) const;
    void setColumnTitle(int section, const QString &title);
    void setColumnWidth(int section, int width);
    // Every title becomes empty.
    void clearTitles();

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    // Colours per record (rows where they return an invalid colour keep the
    // grid's own).
    void setRowBackground(std::function<QColor(int row)> colour);
    void setRowForeground(std::function<QColor(int row)> colour);
    // The row of the current record is marked in the vertical header.
    void setShowIndicator(bool show);

    // The dataset's current record as a model row (-1 when none).
    int currentRow() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes the field of that record (moving the cursor there and putting
    // the dataset in edit state); false when refused (reported).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

Q_SIGNALS:
    // The dataset's cursor moved to another record (or the rows were reset).
    void currentRecordChanged(int row);
    // The columns were rebuilt (dataset opened, setColumns).
    void columnsChanged();

private:
    class Link;
    friend class Link;
    void resetAll(bool rebuildColumns);
    void rebuildVisible();
    void onRecordChanged();
    void onRowsFetched(int first, int count);
    QString cellText(int row, const GridColumn &col, const db::Field *field) const;

    std::unique_ptr<Link> link_;
    QList<GridColumn> columns_;
    bool custom_ = false;
    QList<int> visible_;      // visible column -> index in columns_
    QList<int> fieldIndexes_; // visible column -> index in dataSet()->fields(), -1 unknown
    int rows_ = 0;
    bool changing_ = false; // inside a reset or insertion we notify
    int current_ = -1;
    bool readOnly_ = false;
    bool indicator_ = true;
    std::function<QColor(int)> background_;
    std::function<QColor(int)> foreground_;
};

} // namespace tdv::ui
