#pragma once
// Measuring and wrapping text for preparation. Measures are taken once, on
// a fixed reference resolution without hinting, so that the same report
// lays out the same way whatever it is later drawn on.

#include "platform/report/ReportModel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QStringList>

#include <memory>
#include <vector>

namespace tdv::report {

// Inner spacing of text objects between their box and their text, mm.
constexpr double TextPadX = 0.5;
constexpr double TextPadY = 0.3;

// The QFont of a font spec, for drawing at any resolution.
QFont makeFont(const FontSpec &spec);

class TextMeasurer {
public:
    struct Metrics {
        double ascent = 0;     // mm
        double lineHeight = 0; // mm
    };

    TextMeasurer();
    Metrics metrics(const FontSpec &font);
    double width(const FontSpec &font, const QString &text); // mm
    // Lines of text within width mm: paragraphs split on line breaks, then
    // (with wordWrap) at spaces, a word longer than the width at characters.
    QStringList wrap(const FontSpec &font, const QString &text, double width, bool wordWrap);
    // The longest start of text that fits width mm with an ellipsis after it.
    QString elide(const FontSpec &font, const QString &text, double width);

private:
    struct Entry {
        QFont font;
        std::unique_ptr<QFontMetricsF> fm;
        Metrics metrics;
        // Advances of the Latin characters, measured once (-1: not yet).
        std::vector<double> advances;
    };
    Entry &entry(const FontSpec &font);
    double advance(Entry &e, QStringView text);
    double charAdvance(Entry &e, QChar c);

    QImage reference_;
    QHash<QString, std::shared_ptr<Entry>> cache_;
    QString lastKey_;
    Entry *last_ = nullptr;
    FontSpec lastSpec_;
};

} // namespace tdv::report
