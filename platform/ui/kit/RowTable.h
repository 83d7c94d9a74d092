#pragma once
// A table of rows the data layer returns as a list (payments of a document,
// its other taxes): columns declared once like every grid's (kit::Column),
// one key per row, a click on a column title sorting by that column's values
// (amounts and dates by value, not by text), tick boxes on the first column
// where asked.
//
//   auto *t = new kit::RowTable(parent, "dbgReglement", "TfmFacture", {
//       {"numReg", "Reg. n°"}, {"date", "Date"}, {"amount", "Montant", -1, "0.00"}});
//   t->setTickable(true);
//   t->setRows({{line.id, {line.numReg, line.date, line.amount}}});   // a Currency, a QDate: by value
//   t->currentKey();  t->tickedKeys();  t->selectKey(id);
//
// A row shows its values through its column's format: a number pattern
// (tdv::db::formatNumber; a Currency from its digits), a date as dd/MM/yyyy,
// anything else as its text. A row can give its own text for a cell (a
// translated "Oui") and keep the value to sort by. Rows are shown in the
// order given until a column title is clicked; setRows starts that order
// again. The key of a row is item(row, 0)->data(Qt::UserRole).

#include "platform/ui/kit/Columns.h"

#include <QTableWidget>
#include <QVariant>

#include <functional>

namespace tdv::ui::kit {

class RowTable : public QTableWidget {
public:
    struct Row {
        QVariant key;
        QVariantList values; // one per column, what the column sorts by
        QStringList texts;   // where given (not null), shown instead of the value
    };

    RowTable(QWidget *parent, const QString &name, const QString &module, const QList<Column> &columns);

    // Tick boxes on the first column (the rows to work on together).
    void setTickable(bool on) { tickable_ = on; }
    // The rows shown, in the order given; the first row current.
    void setRows(const QList<Row> &rows);
    // Called for each cell once it is filled (a colour, a font of its own).
    std::function<void(QTableWidgetItem &cell, const Row &row, int column)> decorate;

    QVariant keyAt(int row) const;
    QVariant currentKey() const; // null when no row is current
    // The row showing `key` made current; false when no row shows it.
    bool selectKey(const QVariant &key);
    void tick(int row, bool ticked = true);
    QVariantList tickedKeys() const;
    // Ticks again the rows whose keys are given (after the rows were shown anew).
    void tickKeys(const QVariantList &keys);

    // The text a value shows under a column format (see above).
    static QString display(const QVariant &value, const QString &format);

private:
    QList<Column> columns_;
    bool tickable_ = false;
};

} // namespace tdv::ui::kit
