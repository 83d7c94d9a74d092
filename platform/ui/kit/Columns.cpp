#include "platform/ui/kit/Columns.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

namespace tdv::ui::kit {

namespace {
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
        const QString key = c.titleKey.isEmpty()
                                ? grid->objectName() + QStringLiteral(".Column") + QString::number(n)
                                : c.titleKey;
        GridColumn g;
        g.fieldName = c.field;
        g.title = c.title.isEmpty() ? i18n::message(module, key) : i18n::message(module, key, c.title);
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

} // namespace tdv::ui::kit
