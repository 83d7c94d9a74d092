/*
 * Fills a read-only, single-selection QTableWidget from Row lists. Each cell is a ValueItem that
 * holds its shown text plus a sort key under kSortKey, so sorting by a column compares values
 * instead of strings. Column 0 also carries the row key under Qt::UserRole and, when tickable, the
 * tick box. display turns a value into text under a column format. keyAt, currentKey, selectKey
 * and the tick helpers all read the key back from column 0.
 */
#include "platform/ui/kit/RowTable.h"

#include "platform/db/Currency.h"
#include "platform/db/dataset/NumberFormat.h"

#include <QDate>
#include <QHeaderView>
#include <QRegularExpression>

namespace tdv::ui::kit {

namespace {

// A role of its own, separate from Qt::UserRole, which column 0 uses for the row key.
constexpr int kSortKey = Qt::UserRole + 1;

// A cell sorted by its value (amount, date) rather than by its text.
class ValueItem : public QTableWidgetItem {
public:
    ValueItem(const QString &text, const QVariant &key) : QTableWidgetItem(text) { setData(kSortKey, key); }
    bool operator<(const QTableWidgetItem &other) const override
    {
        // Example: keys 9.5 and 120.0 sort 9.5 first, whereas the texts "120.00" and "9.50" would
        // put 120 first. Pairs that QVariant cannot order never count as less.
        return QVariant::compare(data(kSortKey), other.data(kSortKey)) == QPartialOrdering::Less;
    }
};

bool isCurrency(const QVariant &v)
{
    return v.userType() == qMetaTypeId<tdv::db::Currency>();
}

// What a value sorts by: a Currency by its amount.
QVariant sortKey(const QVariant &v)
{
    // The amount becomes a double so that ValueItem compares amounts as numbers; other values, a
    // QDate included, keep their own type.
    return isCurrency(v) ? QVariant(v.value<tdv::db::Currency>().toDouble()) : v;
}

} // namespace

RowTable::RowTable(QWidget *parent, const QString &name, const QString &module, const QList<Column> &columns)
    : QTableWidget(parent), columns_(columns)
{
    setObjectName(name);
    setColumns(this, module, columns);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    // A column given no width takes its contents' width.
    for (int n = 0; n < columns.size(); ++n)
        if (columns.at(n).width < 0)
            horizontalHeader()->setSectionResizeMode(n, QHeaderView::ResizeToContents);
    horizontalHeader()->setSortIndicatorShown(true);
}

QString RowTable::display(const QVariant &value, const QString &format)
{
    // A null value shows as an empty cell whatever the format.
    if (value.isNull())
        return {};
    // Dates ignore the column format, and an invalid date shows empty.
    if (value.userType() == QMetaType::QDate) {
        const QDate d = value.toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    if (format.isEmpty())
        return isCurrency(value) ? value.value<tdv::db::Currency>().toString(2) : value.toString();
    if (isCurrency(value)) {
        // A plain pattern ("0.00") from the amount's digits.
        static const QRegularExpression plain(QStringLiteral("^0(\\.(0{1,4}))?$"));
        // Example: "0.000" matches with group 2 being "000", so the amount prints with 3 digits;
        // "#,##0.00" does not match and goes through formatNumber on the double.
        if (const QRegularExpressionMatch m = plain.match(format); m.hasMatch())
            return value.value<tdv::db::Currency>().toString(int(m.capturedLength(2)));
        return tdv::db::formatNumber(value.value<tdv::db::Currency>().toDouble(), format);
    }
    bool number = false;
    // A value that does not convert to a number, such as plain text, shows as it is even under a
    // number pattern.
    const double d = value.toDouble(&number);
    return number ? tdv::db::formatNumber(d, format) : value.toString();
}

void RowTable::setRows(const QList<Row> &rows)
{
    // Shown in the order given; a click on a column title sorts by that
    // column until the rows are shown again.
    setSortingEnabled(false);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Going to zero first drops every item of the previous rows before the new count is set.
    setRowCount(0);
    setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const Row &row = rows.at(r);
        for (int col = 0; col < columns_.size(); ++col) {
            // A row with fewer values than columns yields an invalid QVariant here, which gives an
            // empty cell and an invalid sort key.
            const QVariant value = row.values.value(col);
            // Example: the text "Oui" is shown while the cell still sorts by the value true; a
            // null or missing text falls back to display.
            const QString text = col < row.texts.size() && !row.texts.at(col).isNull()
                                     ? row.texts.at(col)
                                     : display(value, columns_.at(col).format);
            auto *item = new ValueItem(text, sortKey(value));
            if (col == 0) {
                item->setData(Qt::UserRole, row.key);
                if (tickable_) {
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(Qt::Unchecked);
                }
            }
            // A column with a format is treated as numeric and right-aligned.
            if (!columns_.at(col).format.isEmpty())
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // decorate runs after text, key, flags and alignment are set, so it can override any
            // of them.
            if (decorate)
                decorate(*item, row, col);
            setItem(r, col, item);
        }
    }
    setSortingEnabled(true);
    // The first row becomes current; an empty list leaves no row current.
    if (rowCount() > 0)
        selectRow(0);
}

QVariant RowTable::keyAt(int row) const
{
    const QTableWidgetItem *cell = item(row, 0);
    // A row out of range, or one with no cell, gives an invalid key.
    return cell ? cell->data(Qt::UserRole) : QVariant();
}

QVariant RowTable::currentKey() const
{
    return currentRow() < 0 ? QVariant() : keyAt(currentRow());
}

bool RowTable::selectKey(const QVariant &key)
{
    // With duplicate keys, the first row in the current (possibly sorted) order wins.
    for (int row = 0; row < rowCount(); ++row)
        if (keyAt(row) == key) {
            selectRow(row);
            return true;
        }
    return false;
}

void RowTable::tick(int row, bool ticked)
{
    // A row with no cell is left alone.
    if (QTableWidgetItem *cell = item(row, 0))
        cell->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QVariantList RowTable::tickedKeys() const
{
    QVariantList keys;
    // Keys come in the order shown, after any sort, not in the order they were ticked.
    for (int row = 0; row < rowCount(); ++row)
        if (const QTableWidgetItem *cell = item(row, 0); cell && cell->checkState() == Qt::Checked)
            keys << cell->data(Qt::UserRole);
    return keys;
}

void RowTable::tickKeys(const QVariantList &keys)
{
    // Only adds ticks; rows whose keys are not listed keep their state.
    for (int row = 0; row < rowCount(); ++row)
        if (keys.contains(keyAt(row)))
            tick(row);
}

} // namespace tdv::ui::kit
