#pragma once
// Bar codes through libzint: the bars of a symbol as rectangles in module
// units, and the human-readable text zint computes (check digits added).

#include "platform/report/ReportModel.h"

#include <QRectF>
#include <QString>

#include <vector>

namespace tdv::report {

struct EncodedBarcode {
    bool ok = false;
    QString error;
    std::vector<QRectF> bars; // in a box of width x height units from (0, 0)
    double width = 0;
    double height = 0;
    QString text;
    bool matrix = false; // a two-dimensional symbol: scaled the same in both directions
};

EncodedBarcode encodeBarcode(Symbology symbology, const QString &data);

} // namespace tdv::report
