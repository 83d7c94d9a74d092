#pragma once
// The one rule of the document lists' sort: the rows in the order of the
// clicked column's own value, ties kept in id order whichever the direction.
//
//   sortRowsByColumn(rows, [c](const Row &r) { return columnValue(r, c); }, ascending);

#include <QList>
#include <QVariant>

#include <algorithm>

namespace tdv::data {

template <class Row, class ValueOf> void sortRowsByColumn(QList<Row> &rows, ValueOf valueOf, bool ascending)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        const auto order = QVariant::compare(valueOf(a), valueOf(b));
        if (order == QPartialOrdering::Less)
            return ascending;
        if (order == QPartialOrdering::Greater)
            return !ascending;
        return a.id < b.id;
    });
}

} // namespace tdv::data
