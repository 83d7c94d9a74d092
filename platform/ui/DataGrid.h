#pragma once
// A grid over a data source (a table view on a DataSetModel).
//
// The selected row follows the dataset's current record and the other way
// round: clicking a row moves the dataset there (a refusal, e.g. a record
// that cannot be posted, leaves the grid on the dataset's record). Rows
// alternate white (odd record numbers) and a settable colour (even ones).
// Ctrl+Delete does nothing. Cells of writable fields can be edited in place
// (typing, F2) unless the grid is read-only; the grid never appends a record
// by itself.

#include "platform/ui/DataSetModel.h"

#include <QPointer>
#include <QTableView>

namespace tdv::ui {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    DataGrid(DataSource *source, QWidget *parent = nullptr, const QString &objectName = {});
    ~DataGrid() override;

    DataSetModel *dataModel() const { return model_; }
    DataSource *dataSource() const { return model_->dataSource(); }
    void setDataSource(DataSource *source);
    db::DataSet *dataSet() const { return model_->dataSet(); }

    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> columns() const { return model_->columns(); }
    // Every column title becomes empty.
    void clearTitles();

    bool isReadOnly() const { return model_->isReadOnly(); }
    void setReadOnly(bool readOnly);

    // Rows with an even record number take the alternate colour, odd ones
    // the row colour (white unless set).
    QColor alternateRowColor() const { return alternate_; }
    void setAlternateRowColor(const QColor &colour);
    QColor rowColor() const { return base_; }
    void setRowColor(const QColor &colour);

    int rowHeight() const;
    void setRowHeight(int pixels);

    // Point size of the cells and of the titles.
    int fontSize() const;
    void setFontSize(int points);
    // Zoom by one step: '-' makes fonts one point smaller, every column one
    // pixel narrower and rows rowHeightSetting - font size - 1 pixels high;
    // '+' makes fonts one point larger, every column ten pixels wider and rows
    // font size + rowHeightSetting + 15 pixels high (font size after the
    // step). Any other sign does nothing.
    void zoomFont(QChar sign, int rowHeightSetting);

    // The model column of the current cell (-1 when none).
    int currentColumn() const;
    void setCurrentColumn(int section);
    // Focuses the grid, opens the editor of the current cell (or of
    // `section`) and puts the caret after the second character.
    void focusEditor(int section = -1);
    // The editor open in the grid, if any.
    QWidget *activeEditor() const;

Q_SIGNALS:
    void recordDoubleClicked();
    void titleClicked(int section, const QString &fieldName);
    void enterPressed();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class Delegate;
    friend class Delegate;
    void init();
    void applyColumnWidths();
    void followDataSet();
    void applyPalette();
    int defaultWidth(int section) const;

    DataSetModel *model_ = nullptr;
    Delegate *delegate_ = nullptr;
    QColor alternate_ = Qt::white;
    QColor base_ = Qt::white;
    bool syncing_ = false;
};

// True for the key that the grids of the system swallow (Ctrl+Delete).
bool isSwallowedGridKey(const QKeyEvent *event);

} // namespace tdv::ui
