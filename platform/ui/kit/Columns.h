#pragma once
// Grid columns declared once: field, title, width, display format.
//
//   kit::setColumns(grid, "TfmListeElement", {
//       {"Code_article", "Code", 110},
//       {"Pu_achat_HT", "Prix d'achat", 90, "0.00"},
//   });
//
// A title is looked up in the translation store section `module`, under its
// own key when the column names one, else under "<grid>.Column<N>" (N counts
// from 0 in declaration order); the French text given is the fallback. Every
// column is at least as wide as its title in the language shown
// (titleWidth), so a longer English or Arabic title is never cut.

#include "platform/ui/DataSetModel.h"

#include <QList>
#include <QString>

class QFont;
class QHeaderView;
class QTableWidget;

namespace tdv::ui {
class DataGrid;
}

namespace tdv::ui::kit {

struct Column {
    Column(const char *field, const char *title, int width = -1, const char *format = nullptr,
           const char *titleKey = nullptr)
        : field(QString::fromUtf8(field)), title(QString::fromUtf8(title)), width(width),
          format(format ? QString::fromUtf8(format) : QString()),
          titleKey(titleKey ? QString::fromUtf8(titleKey) : QString())
    {
    }
    Column(QString field, QString title, int width = -1, QString format = {}, QString titleKey = {})
        : field(std::move(field)), title(std::move(title)), width(width), format(std::move(format)),
          titleKey(std::move(titleKey))
    {
    }

    QString field;
    QString title;    // French; the fallback when the store has no text
    int width = -1;   // pixels; < 0: from the field's display width
    QString format;   // number pattern for numeric fields (see formatNumber)
    QString titleKey; // empty: "<grid>.Column<N>"
};

// Titles from the store under keys of their own, no French fallback needed:
//   kit::keyed("REPORT_ID", "colReportId", 50)
inline Column keyed(const char *field, const char *titleKey, int width)
{
    return Column(field, "", width, nullptr, titleKey);
}

// The pixels a column needs to show `title` whole in a header of `font`:
// the text plus the header's margins. The one rule every grid applies.
int titleWidth(const QFont &font, const QString &title);

// The grid columns for `columns`, titles translated from section `module`.
QList<GridColumn> gridColumns(const DataGrid *grid, const QString &module, const QList<Column> &columns);
// gridColumns, set on the grid.
void setColumns(DataGrid *grid, const QString &module, const QList<Column> &columns);
// The same declaration for a grid whose rows a window fills itself (a list
// computed by the data layer): the column count, the translated titles and
// the widths (a column given no width keeps the table's own). The field
// names and formats are not used; the window formats its cells.
void setColumns(QTableWidget *table, const QString &module, const QList<Column> &columns);

} // namespace tdv::ui::kit
