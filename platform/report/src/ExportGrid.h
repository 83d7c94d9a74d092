#pragma once
// The texts of prepared pages placed in rows and columns, for the
// spreadsheet and rich-text exports: a row for each distinct line of text
// within a band, a column for each distinct left edge of a text.

#include "platform/report/PreparedReport.h"

#include <vector>

namespace tdv::report {

struct GridCell {
    int column = 0;
    const TextRun *run = nullptr;
    QString text;
};

struct GridRow {
    int page = 0;
    std::vector<GridCell> cells; // by column, no two in one column
};

struct TextGrid {
    std::vector<double> columns; // left edge of each column, mm from the sheet's left
    double right = 0;            // right edge of the last column
    std::vector<GridRow> rows;
};

TextGrid buildTextGrid(const PreparedReport &pages);

} // namespace tdv::report
