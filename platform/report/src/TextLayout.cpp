/*
 * Lays out report text in millimetres using font metrics taken on an 8×8 image set to 720 dpi, so
 * results do not depend on the device that later draws them. makeFont maps a FontSpec to one of
 * three Liberation families with hinting off. TextMeasurer::entry turns each distinct spec into a
 * cached Entry holding that font, its QFontMetricsF, the ascent and line height in mm, and a table
 * of Latin character advances that fills as characters are met. width, elide and wrap each go
 * through entry and then advance or charAdvance, working in reference pixels and converting to mm
 * with MmPerPixel.
 */
#include "TextLayout.h"

#include "platform/report/ReportEngine.h"

namespace tdv::report {

namespace {

// 720 dpi: one point is ten pixels.
constexpr double ReferenceDpi = 720;
// At 720 dpi one pixel is 25.4/720 ≈ 0.0353 mm, so a 10-pixel advance (one point) comes out as
// about 0.353 mm.
constexpr double MmPerPixel = 25.4 / ReferenceDpi;
// Code units below U+0300, where the combining diacritics begin, get cached per-character
// advances; anything at or above it is measured by Qt.
constexpr char16_t LatinEnd = 0x0300;

// Cache key of a spec: the size is written with 17 significant digits so that specs differing only
// in a far decimal of size get distinct entries, and the four style flags follow as 0/1 digits,
// e.g. "Arial|9.5|1000" for bold 9.5 pt.
QString specKey(const FontSpec &f)
{
    return QStringLiteral("%1|%2|%3%4%5%6")
        .arg(f.family)
        .arg(f.size, 0, 'g', 17)
        .arg(int(f.bold))
        .arg(int(f.italic))
        .arg(int(f.underline))
        .arg(int(f.strikeOut));
}

} // namespace

// The requested family is compared trimmed and lowercased against the two lists: known serif names
// print in Liberation Serif, known monospace names in Liberation Mono, and anything else, an empty
// name included, in Liberation Sans.
QString printedFamily(const QString &family)
{
    static const QStringList serif = {QStringLiteral("liberation serif"),
                                      QStringLiteral("times new roman"),
                                      QStringLiteral("times"),
                                      QStringLiteral("serif"),
                                      QStringLiteral("ms serif"),
                                      QStringLiteral("georgia"),
                                      QStringLiteral("garamond"),
                                      QStringLiteral("book antiqua"),
                                      QStringLiteral("cambria"),
                                      QStringLiteral("palatino linotype")};
    static const QStringList mono = {QStringLiteral("liberation mono"), QStringLiteral("courier new"),
                                     QStringLiteral("courier"),         QStringLiteral("monospace"),
                                     QStringLiteral("lucida console"),  QStringLiteral("consolas"),
                                     QStringLiteral("fixedsys"),        QStringLiteral("dejavu sans mono")};
    const QString key = family.trimmed().toLower();
    if (serif.contains(key))
        return QStringLiteral("Liberation Serif");
    if (mono.contains(key))
        return QStringLiteral("Liberation Mono");
    return QStringLiteral("Liberation Sans");
}

QFont makeFont(const FontSpec &spec)
{
    QFont f(printedFamily(spec.family));
    // A zero or negative size falls back to 10 points.
    f.setPointSizeF(spec.size > 0 ? spec.size : 10);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStrikeOut(spec.strikeOut);
    // Without hinting and with outline glyphs, advances scale with the resolution instead of being
    // snapped to a device's pixel grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

TextMeasurer::TextMeasurer() : reference_(8, 8, QImage::Format_ARGB32)
{
    // Dots per metre for 720 dpi: 720 / 0.0254 ≈ 28346.46, rounded to 28346.
    const int dpm = int(ReferenceDpi / 0.0254 + 0.5);
    reference_.setDotsPerMeterX(dpm);
    reference_.setDotsPerMeterY(dpm);
}

TextMeasurer::Entry &TextMeasurer::entry(const FontSpec &font)
{
    // A field-by-field compare with the previous spec skips building the key string for long runs
    // of text in one font.
    if (last_ && lastSpec_.family == font.family && lastSpec_.size == font.size &&
        lastSpec_.bold == font.bold && lastSpec_.italic == font.italic &&
        lastSpec_.underline == font.underline && lastSpec_.strikeOut == font.strikeOut)
        return *last_;
    const QString key = specKey(font);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        // Entries are heap-held and cache_ is only inserted into here, so the reference returned
        // for one spec stays valid while later specs are added.
        auto e = std::make_shared<Entry>();
        e->font = makeFont(font);
        e->fm = std::make_unique<QFontMetricsF>(e->font, &reference_);
        // Ascent and line spacing are converted from reference pixels to mm once per font.
        e->metrics.ascent = e->fm->ascent() * MmPerPixel;
        e->metrics.lineHeight = e->fm->lineSpacing() * MmPerPixel;
        it = cache_.insert(key, e);
    }
    last_ = it.value().get();
    lastSpec_ = font;
    return *last_;
}

TextMeasurer::Metrics TextMeasurer::metrics(const FontSpec &font)
{
    return entry(font).metrics;
}

// Text in the Latin range is measured as the sum of its characters'
// advances: no shaping, so a statement of thousands of rows lays out fast.
// Leaving out kerning can only make a line look a little wider than it
// prints. Other scripts (Arabic joins its letters) are shaped whole.
double TextMeasurer::advance(Entry &e, QStringView text)
{
    double sum = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // One character at or above LatinEnd discards the partial sum and measures the whole text
        // as a string, so shaping spans the full run.
        if (u >= LatinEnd)
            return e.fm->horizontalAdvance(text.toString());
        sum += charAdvance(e, c);
    }
    return sum;
}

// One character's advance; Latin ones are measured once per font.
double TextMeasurer::charAdvance(Entry &e, QChar c)
{
    const char16_t u = c.unicode();
    if (u >= LatinEnd)
        return e.fm->horizontalAdvance(c);
    // The table covers all LatinEnd code units and is allocated on first use, -1 marking a slot
    // not yet measured.
    if (e.advances.empty())
        e.advances.assign(LatinEnd, -1);
    double &a = e.advances[u];
    if (a < 0)
        a = e.fm->horizontalAdvance(c);
    return a;
}

double TextMeasurer::width(const FontSpec &font, const QString &text)
{
    return advance(entry(font), text) * MmPerPixel;
}

QString TextMeasurer::elide(const FontSpec &font, const QString &text, double width)
{
    Entry &e = entry(font);
    // Width in reference pixels plus 0.01 pixel of slack, so text measured exactly at the limit
    // still fits despite rounding.
    const double limit = width / MmPerPixel + 0.01;
    const QChar mark(0x2026);
    // The ellipsis is reserved first and characters are added while they fit: with a 100-px limit,
    // a 10-px ellipsis and 25-px characters, three are kept (85 px) and a fourth would reach 110.
    // The ellipsis is appended even when the whole text fits.
    double used = charAdvance(e, mark);
    qsizetype n = 0;
    for (; n < text.size(); ++n) {
        const double a = charAdvance(e, text[n]);
        if (used + a > limit)
            break;
        used += a;
    }
    QString out = text.left(n);
    // Blanks just before the ellipsis are dropped.
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out + mark;
}

// Greedy filling, word by word, with each piece measured once: the time
// taken grows with the length of the text, not with its square.
QStringList TextMeasurer::wrap(const FontSpec &font, const QString &text, double width, bool wordWrap)
{
    QStringList lines;
    // Empty text gives no lines, while an empty paragraph inside text gives an empty line.
    if (text.isEmpty())
        return lines;
    QString t = text;
    // CRLF is turned into one break before lone CRs are, so "a\r\nb" gives two lines, not three.
    if (t.contains(QLatin1Char('\r'))) {
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    if (t.contains(QLatin1Char('\t')))
        t.replace(QLatin1Char('\t'), QLatin1String("    "));
    Entry &e = entry(font);
    const double limit = width / MmPerPixel + 0.01;
    const double space = charAdvance(e, QLatin1Char(' '));
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    for (const QString &par : paragraphs) {
        // Paragraphs that fit, and all paragraphs when wordWrap is off, stay whole even if wider
        // than the limit.
        if (!wordWrap || advance(e, par) <= limit) {
            lines << par;
            continue;
        }
        // The line being filled: [lineStart, lineEnd) of par without its
        // trailing blanks, lineWidth its width.
        const qsizetype before = lines.size();
        qsizetype lineStart = -1, lineEnd = 0;
        double lineWidth = 0;
        qsizetype i = 0;
        const qsizetype n = par.size();
        while (i < n) {
            qsizetype spaces = 0;
            // Blanks before a word are counted, not measured: they cost one space advance each if
            // the word joins the current line and are dropped at a break.
            while (i < n && par[i] == QLatin1Char(' ')) {
                ++spaces;
                ++i;
            }
            // Trailing blanks end the paragraph without being added to its last line.
            if (i >= n)
                break;
            const qsizetype wordStart = i;
            // A blank between two digits groups them ("1 234 567"): an
            // amount is never broken there.
            while (i < n && (par[i] != QLatin1Char(' ') ||
                             (i > wordStart && par[i - 1].isDigit() && i + 1 < n && par[i + 1].isDigit())))
                ++i;
            const double w = advance(e, QStringView(par).mid(wordStart, i - wordStart));
            if (lineStart >= 0 && lineWidth + spaces * space + w <= limit) {
                lineEnd = i;
                lineWidth += spaces * space + w;
                continue;
            }
            if (lineStart >= 0)
                lines << par.mid(lineStart, lineEnd - lineStart);
            // The paragraph's leading blanks stay on its first line.
            const qsizetype lead = wordStart == spaces ? spaces : 0;
            lineStart = wordStart - lead;
            lineEnd = i;
            lineWidth = lead * space + w;
            if (lineWidth <= limit)
                continue;
            // A word wider than the line is cut at characters.
            lineWidth = lead * space;
            // A character that would overflow emits the part before it and opens a new line at it;
            // k > lineStart keeps at least one character per line. With a 100-px limit and 40-px
            // characters, lines take two characters each (80, then 120 would overflow). The last
            // piece stays open with lineEnd at the word's end, so the next word may join it.
            for (qsizetype k = wordStart; k < i; ++k) {
                const double a = charAdvance(e, par[k]);
                if (lineWidth + a > limit && k > lineStart) {
                    lines << par.mid(lineStart, k - lineStart);
                    lineStart = k;
                    lineWidth = 0;
                }
                lineWidth += a;
            }
        }
        if (lineStart >= 0)
            lines << par.mid(lineStart, lineEnd - lineStart);
        else if (lines.size() == before)
            lines << QString();
    }
    return lines;
}

double layoutTextWidth(const FontSpec &font, const QString &text)
{
    // A single function-local measurer serves every call, so its font cache lasts for the rest of
    // the program.
    static TextMeasurer measurer;
    return measurer.width(font, text);
}

} // namespace tdv::report
