/*
 * Lays out the text runs of every prepared page as a grid of rows and columns. A first pass over
 * all pages collects each text's left edge and the widest right edge. It merges the sorted left
 * edges into column starts shared by the whole report. A second pass goes page by page. It orders
 * texts by band and then by top, groups texts close below a row's first text into that row, and
 * puts each text into the column its left edge falls in. Texts that land in the same cell are
 * joined.
 */
#include "ExportGrid.h"

#include <algorithm>
#include <cmath>

namespace tdv::report {

namespace {

// Texts whose edges are this close share a column or a row (mm).
constexpr double ColumnTolerance = 2.0;
constexpr double RowTolerance = 1.0;

} // namespace

TextGrid buildTextGrid(const PreparedReport &pages)
{
    TextGrid grid;
    std::vector<double> lefts;
    for (const PreparedPage &p : pages.pages()) {
        for (const PageItem &item : p.items) {
            if (const auto *t = std::get_if<TextRun>(&item)) {
                lefts.push_back(t->rect.left());
                grid.right = std::max(grid.right, t->rect.right());
            }
        }
    }
    std::sort(lefts.begin(), lefts.end());
    for (double l : lefts) {
        // A new column starts only when an edge lies more than 2 mm past the last kept column
        // start, not past the previous edge. For example, edges 10, 11.5 and 13 give columns 10
        // and 13. A run of close edges therefore cannot stretch one column without limit.
        if (grid.columns.empty() || l - grid.columns.back() > ColumnTolerance)
            grid.columns.push_back(l);
    }
    auto columnOf = [&](double left) {
        // Picks the last column whose start is at most 1 mm right of the edge. With columns {10,
        // 13}, left 12.9 searches 13.9, gets index 2 and so column 1. Left 11.5 searches 12.5 and
        // gets column 0. The max keeps the result at 0 or above.
        auto it = std::upper_bound(grid.columns.begin(), grid.columns.end(), left + ColumnTolerance / 2);
        return std::max(0, int(it - grid.columns.begin()) - 1);
    };

    for (int pi = 0; pi < pages.pageCount(); ++pi) {
        const PreparedPage &p = pages.page(pi);
        struct Placed {
            double top;
            const TextRun *run;
        };
        std::vector<Placed> texts;
        for (const PageItem &item : p.items) {
            if (const auto *t = std::get_if<TextRun>(&item))
                texts.push_back({t->rect.top(), t});
        }
        // Band by band, top to bottom; inside a band, by text line.
        std::stable_sort(texts.begin(), texts.end(), [](const Placed &a, const Placed &b) {
            if (a.run->band != b.run->band)
                return a.run->band < b.run->band;
            return a.top < b.top;
        });
        size_t i = 0;
        while (i < texts.size()) {
            GridRow row;
            row.page = pi;
            const int band = texts[i].run->band;
            const double top = texts[i].top;
            // Membership is measured from the row's first text, so a row spans at most 1 mm of
            // tops and never crosses a band boundary.
            while (i < texts.size() && texts[i].run->band == band && texts[i].top - top <= RowTolerance) {
                const TextRun *run = texts[i].run;
                const int column = columnOf(run->rect.left());
                // The value, not the lines it was wrapped into on the page.
                const QString text = run->value.isEmpty() ? run->lines.join(QLatin1Char(' ')) : run->value;
                auto cell = std::find_if(row.cells.begin(), row.cells.end(),
                                         [&](const GridCell &c) { return c.column == column; });
                if (cell != row.cells.end()) {
                    cell->text += QLatin1Char(' ') + text;
                    cell->run = nullptr; // no longer one value
                } else {
                    row.cells.push_back({column, run, text});
                }
                ++i;
            }
            // Sorting keeps the header's rule that cells are ordered by column, since texts arrive
            // in top order rather than left-to-right.
            std::sort(row.cells.begin(), row.cells.end(),
                      [](const GridCell &a, const GridCell &b) { return a.column < b.column; });
            grid.rows.push_back(std::move(row));
        }
    }
    return grid;
}

} // namespace tdv::report
