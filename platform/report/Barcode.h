#pragma once
// Bar codes outside report templates: a window's bar-code control, label
// sheets checked before they print. The same encoder draws the bar-code
// objects of templates, so what a window shows is what prints.
//
//   QString why = barcodeProblem(Symbology::Ean13, "590123412345");   // empty: printable
//   drawBarcode(painter, rect, Symbology::QrCode, "AR0001");            // false: nothing drawn

#include "platform/report/ReportModel.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace tdv::report {

// Empty when `data` can be drawn in `symbology`; otherwise a sentence for
// the user saying what is wrong (digits only, lengths, the check digit
// expected, or what the encoder refused).
QString barcodeProblem(Symbology symbology, const QString &data);

// Two-dimensional symbols keep square modules: they are scaled the same way
// in both directions and centred in the space they are given.
bool isMatrixSymbology(Symbology symbology);

// Draws the symbol into `rect` in the painter's units, with the
// human-readable text under the bars of a linear code when `showText` (in
// the painter's current font). Returns false and draws nothing when the data
// cannot be encoded; *problem then says why.
bool drawBarcode(QPainter &painter, const QRectF &rect, Symbology symbology, const QString &data,
                 bool showText = true, QString *problem = nullptr);

} // namespace tdv::report
