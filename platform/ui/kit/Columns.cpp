/*
 * Turns column declarations into translated headers that are never narrower than their titles, for
 * both kinds of grid. columnTitle picks the store key (the column's own titleKey, else
 * "<grid>.Column<N>") and looks it up in section `module`, passing the French title as fallback
 * only when there is one. gridColumns and the QTableWidget overload of setColumns both widen a
 * sized column to titleWidth of its translated title in the header's font.
 */
#include "platform/ui/kit/Columns.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

namespace tdv::ui::kit {

namespace {
QString columnTitle(const QString &module, const QString &gridName, int n, const Column &c)
{
    // N is the column's position in the list passed in, so reordering the declarations changes the
    // store keys of every later title.
    const QString key =
        c.titleKey.isEmpty() ? gridName + QStringLiteral(".Column") + QString::number(n) : c.titleKey;
    // An empty French title, as keyed() columns have, uses the lookup without a fallback.
    return c.title.isEmpty() ? i18n::message(module, key) : i18n::message(module, key, c.title);
}

// Room for the header's frame and sort marker on both sides of the text.
constexpr int kTitlePadding = 16;
} // namespace

int titleWidth(const QFont &font, const QString &title)
{
    return QFontMetrics(font).horizontalAdvance(title) + kTitlePadding;
}

QList<GridColumn> gridColumns(const DataGrid *grid, const QString &module, const QList<Column> &columns)
{
    const QFont headerFont = grid->horizontalHeader()->font();
    QList<GridColumn> result;
    result.reserve(columns.size());
    int n = 0;
    for (const Column &c : columns) {
        GridColumn g;
        g.fieldName = c.field;
        g.title = columnTitle(module, grid->objectName(), n, c);
        // A sized column grows to fit its title: width 60 with a title measuring 74 px gives 74 +
        // 16 = 90. A negative width becomes -1 whatever the title.
        g.width = c.width < 0 ? -1 : std::max(c.width, titleWidth(headerFont, *g.title));
        g.displayFormat = c.format;
        result << g;
        ++n;
    }
    return result;
}

void setColumns(DataGrid *grid, const QString &module, const QList<Column> &columns)
{
    grid->setColumns(gridColumns(grid, module, columns));
}

void setColumns(QTableWidget *table, const QString &module, const QList<Column> &columns)
{
    table->setColumnCount(int(columns.size()));
    const QFont headerFont = table->horizontalHeader()->font();
    QStringList titles;
    for (int n = 0; n < columns.size(); ++n)
        titles << columnTitle(module, table->objectName(), n, columns.at(n));
    table->setHorizontalHeaderLabels(titles);
    for (int n = 0; n < columns.size(); ++n) {
        // A negative width leaves the table's own width for that column.
        if (columns.at(n).width >= 0)
            table->setColumnWidth(n, std::max(columns.at(n).width, titleWidth(headerFont, titles.at(n))));
    }
}

} // namespace tdv::ui::kit
