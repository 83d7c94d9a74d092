#include "TextLayout.h"

namespace tdv::report {

namespace {

// 720 dpi: one point is ten pixels.
constexpr double ReferenceDpi = 720;
constexpr double MmPerPixel = 25.4 / ReferenceDpi;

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

QFont makeFont(const FontSpec &spec)
{
    QFont f(spec.family);
    f.setPointSizeF(spec.size > 0 ? spec.size : 10);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setStrikeOut(spec.strikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

TextMeasurer::TextMeasurer() : reference_(8, 8, QImage::Format_ARGB32)
{
    const int dpm = int(ReferenceDpi / 0.0254 + 0.5);
    reference_.setDotsPerMeterX(dpm);
    reference_.setDotsPerMeterY(dpm);
}

TextMeasurer::Entry &TextMeasurer::entry(const FontSpec &font)
{
    if (last_ && lastSpec_.family == font.family && lastSpec_.size == font.size &&
        lastSpec_.bold == font.bold && lastSpec_.italic == font.italic &&
        lastSpec_.underline == font.underline && lastSpec_.strikeOut == font.strikeOut)
        return *last_;
    const QString key = specKey(font);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        auto e = std::make_shared<Entry>();
        e->font = makeFont(font);
        e->fm = std::make_unique<QFontMetricsF>(e->font, &reference_);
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
double TextMeasurer::advance(Entry &e, const QString &text)
{
    constexpr char16_t LatinEnd = 0x0300;
    double sum = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= LatinEnd)
            return e.fm->horizontalAdvance(text);
        if (e.advances.empty())
            e.advances.assign(LatinEnd, -1);
        double &a = e.advances[u];
        if (a < 0)
            a = e.fm->horizontalAdvance(c);
        sum += a;
    }
    return sum;
}

double TextMeasurer::width(const FontSpec &font, const QString &text)
{
    return advance(entry(font), text) * MmPerPixel;
}

QStringList TextMeasurer::wrap(const FontSpec &font, const QString &text, double width, bool wordWrap)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    QString t = text;
    if (t.contains(QLatin1Char('\r'))) {
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    if (t.contains(QLatin1Char('\t')))
        t.replace(QLatin1Char('\t'), QLatin1String("    "));
    Entry &e = entry(font);
    const double limit = width / MmPerPixel + 0.01;
    auto fits = [&](const QString &s) { return advance(e, s) <= limit; };
    auto trimRight = [](QString s) {
        while (!s.isEmpty() && s.back() == QLatin1Char(' '))
            s.chop(1);
        return s;
    };
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    for (const QString &par : paragraphs) {
        if (!wordWrap || fits(par)) {
            lines << par;
            continue;
        }
        // Words with their trailing spaces.
        QStringList tokens;
        {
            QString cur;
            for (int i = 0; i < par.size(); ++i) {
                cur += par[i];
                if (par[i] == QLatin1Char(' ') && (i + 1 >= par.size() || par[i + 1] != QLatin1Char(' '))) {
                    tokens << cur;
                    cur.clear();
                }
            }
            if (!cur.isEmpty())
                tokens << cur;
        }
        QString current;
        for (const QString &token : tokens) {
            const QString candidate = current + token;
            if (fits(trimRight(candidate))) {
                current = candidate;
                continue;
            }
            if (!trimRight(current).isEmpty()) {
                lines << trimRight(current);
                current = token;
            } else {
                current = candidate;
            }
            // A word wider than the line is cut at characters.
            while (!fits(trimRight(current)) && current.size() > 1) {
                int n = 1;
                int lo = 1, hi = int(current.size()) - 1;
                while (lo <= hi) {
                    const int mid = (lo + hi) / 2;
                    if (fits(current.left(mid))) {
                        n = mid;
                        lo = mid + 1;
                    } else {
                        hi = mid - 1;
                    }
                }
                lines << current.left(n);
                current = current.mid(n);
            }
        }
        lines << trimRight(current);
    }
    return lines;
}

} // namespace tdv::report
