/*
 * Holds a finished report as pages of positioned items, with shared font and image tables that
 * items refer to by index, and converts it to and from a binary form. fontIndex and imageIndex add
 * an entry only when an equal one is not already present, so repeated fonts and pictures are
 * stored once. serialize writes an 8-byte signature, a big-endian format version and a qCompress'd
 * QDataStream payload: the name, fonts, images, pages with their bands and items, and then
 * problems. deserialize reads the same order through In, which turns a short stream, an oversized
 * count, a non-finite number, an enum out of range or a bad index into a ReportError. The version
 * read decides which optional fields are present.
 */
#include "platform/report/PreparedReport.h"

#include "platform/report/EngineTexts.h"
#include "platform/report/ReportError.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cmath>

namespace tdv::report {

namespace {

const char Magic[8] = {'T', 'D', 'V', 'P', 'A', 'G', 'E', 'S'};

// Each item is written after one of these tags, so their numeric values are part of the format.
enum ItemKind : quint8 { KText, KLine, KBox, KImage, KBarcode };

// Every read failure ends here as a Prepared ReportError carrying a short reason.
[[noreturn]] void corrupt(const QString &why)
{
    throw ReportError(ReportError::Code::Prepared, engineText(EngineText::PreparedUnreadable).arg(why));
}

// The key covers every font field, so fonts that differ in any field get separate entries. The
// size uses 17 significant digits so that close doubles do not collide, and an invalid colour keys
// as 0.
QString fontKey(const FontSpec &f)
{
    return QStringLiteral("%1|%2|%3%4%5%6|%7")
        .arg(f.family)
        .arg(f.size, 0, 'g', 17)
        .arg(int(f.bold))
        .arg(int(f.italic))
        .arg(int(f.underline))
        .arg(int(f.strikeOut))
        .arg(f.color.isValid() ? f.color.rgba() : 0u);
}

// ---- writing -------------------------------------------------------------------------

void put(QDataStream &s, const QColor &c)
{
    // The validity flag and the rgba value are always both written, so a colour record has a fixed
    // length.
    s << quint8(c.isValid() ? 1 : 0) << quint32(c.isValid() ? c.rgba() : 0);
}

void put(QDataStream &s, const QRectF &r)
{
    s << r.x() << r.y() << r.width() << r.height();
}

// Integers are stored as kind 1 (qint64) and finite doubles as kind 2. Every other value,
// including NaN, infinity and strings, is stored as kind 0 and reads back as an empty QVariant.
void put(QDataStream &s, const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        s << quint8(1) << qint64(v.toLongLong());
    } else if (v.typeId() == QMetaType::Double && std::isfinite(v.toDouble())) {
        s << quint8(2) << v.toDouble();
    } else {
        s << quint8(0);
    }
}

// The field order here must match readItem exactly, because the stream has no field names.
void putItem(QDataStream &s, const PageItem &item)
{
    if (auto *t = std::get_if<TextRun>(&item)) {
        s << quint8(KText);
        put(s, t->rect);
        s << qint32(t->font) << quint8(t->hAlign) << quint32(t->lines.size());
        for (const QString &l : t->lines)
            s << l;
        // Band index, number and value follow the layout fields; value is the part that readItem
        // reads only from version 2 onward.
        s << t->top << t->lineHeight << t->ascent << quint8(t->clipped) << qint32(t->band);
        put(s, t->number);
        s << t->value;
    } else if (auto *l = std::get_if<LineItem>(&item)) {
        s << quint8(KLine) << l->from.x() << l->from.y() << l->to.x() << l->to.y() << l->width;
        put(s, l->color);
        s << quint8(l->style);
    } else if (auto *b = std::get_if<BoxItem>(&item)) {
        s << quint8(KBox);
        put(s, b->rect);
        s << quint8(b->shape) << b->radius;
        put(s, b->fill);
        s << quint8(b->gradient);
        put(s, b->gradientEnd);
        s << quint8(b->sides) << b->penWidth;
        put(s, b->penColor);
        s << quint8(b->penStyle);
    } else if (auto *i = std::get_if<ImageItem>(&item)) {
        s << quint8(KImage);
        put(s, i->rect);
        s << qint32(i->image);
    } else if (auto *bc = std::get_if<BarcodeItem>(&item)) {
        s << quint8(KBarcode);
        put(s, bc->rect);
        put(s, bc->color);
        s << quint32(bc->bars.size());
        for (const QRectF &r : bc->bars)
            put(s, r);
    }
}

// ---- reading -------------------------------------------------------------------------

class In {
public:
    // The stream version is pinned to Qt_6_0 to match serialize. size_ is kept for the bound
    // checked in count.
    explicit In(const QByteArray &data) : s_(data), size_(data.size()) { s_.setVersion(QDataStream::Qt_6_0); }

    void check()
    {
        // A read past the end sets the stream status, so each read is checked straight away rather
        // than once at the end.
        if (s_.status() != QDataStream::Ok)
            corrupt(QStringLiteral("truncated"));
    }

    // A count no larger than the bytes left, so that a damaged count cannot
    // make us allocate more than the data could hold.
    quint32 count()
    {
        quint32 n = 0;
        s_ >> n;
        check();
        // The count is compared with the bytes remaining, so a count of 1,000,000 with 50 bytes
        // left is rejected before anything is reserved.
        if (qint64(n) > size_ - s_.device()->pos())
            corrupt(QStringLiteral("count"));
        return n;
    }

    template <class T> T get()
    {
        // Values start initialised, so a failed read leaves zero until check throws.
        T v{};
        s_ >> v;
        check();
        return v;
    }

    double number()
    {
        const double d = get<double>();
        // NaN and infinity are rejected for every geometry and size value read through number or
        // rect.
        if (!std::isfinite(d))
            corrupt(QStringLiteral("number"));
        return d;
    }

    template <class E> E choice(int max)
    {
        const quint8 v = get<quint8>();
        // Enums are stored as one byte and checked against the last enumerator passed in, so a
        // PenStyle byte above DashDot fails.
        if (v > max)
            corrupt(QStringLiteral("enum"));
        return E(v);
    }

    QString text() { return get<QString>(); }
    QByteArray bytes() { return get<QByteArray>(); }

    QColor color()
    {
        const quint8 valid = get<quint8>();
        const quint32 rgba = get<quint32>();
        // The rgba word is read even when the flag marks the colour invalid, keeping the stream
        // aligned with put.
        return valid ? QColor::fromRgba(rgba) : QColor();
    }

    QRectF rect()
    {
        const double x = number(), y = number(), w = number(), h = number();
        return QRectF(x, y, w, h);
    }

    QVariant variant()
    {
        const quint8 kind = get<quint8>();
        if (kind == 1)
            return QVariant(get<qint64>());
        if (kind == 2) {
            // Pages saved before non-finite values were kept out may hold
            // one: the page still loads, without the value.
            const double d = get<double>();
            return std::isfinite(d) ? QVariant(d) : QVariant();
        }
        // Kinds 0, 1 and 2 are the only ones put writes; any other kind is corruption.
        if (kind != 0)
            corrupt(QStringLiteral("value"));
        return {};
    }

    bool atEnd() const { return s_.atEnd(); }

private:
    QDataStream s_;
    qint64 size_;
};

// The font and image counts come from the tables already read, and they bound the indexes that
// render later uses without checks.
PageItem readItem(In &in, int fonts, int images, quint32 version)
{
    const quint8 kind = in.get<quint8>();
    switch (kind) {
    case KText: {
        TextRun t;
        t.rect = in.rect();
        t.font = in.get<qint32>();
        if (t.font < 0 || t.font >= fonts)
            corrupt(QStringLiteral("font"));
        t.hAlign = in.choice<HAlign>(int(HAlign::Justify));
        const quint32 n = in.count();
        for (quint32 i = 0; i < n; ++i)
            t.lines << in.text();
        t.top = in.number();
        t.lineHeight = in.number();
        t.ascent = in.number();
        t.clipped = in.get<quint8>() != 0;
        t.band = in.get<qint32>();
        t.number = in.variant();
        // Version 1 had no value field, so value is rebuilt by joining the lines with spaces.
        t.value = version >= 2 ? in.text() : t.lines.join(QLatin1Char(' '));
        return t;
    }
    case KLine: {
        LineItem l;
        const double x1 = in.number(), y1 = in.number(), x2 = in.number(), y2 = in.number();
        l.from = QPointF(x1, y1);
        l.to = QPointF(x2, y2);
        l.width = in.number();
        l.color = in.color();
        l.style = in.choice<PenStyle>(int(PenStyle::DashDot));
        return l;
    }
    case KBox: {
        BoxItem b;
        b.rect = in.rect();
        b.shape = in.choice<ShapeObject::Shape>(int(ShapeObject::Shape::Ellipse));
        b.radius = in.number();
        b.fill = in.color();
        b.gradient = in.choice<ShapeObject::Gradient>(int(ShapeObject::Gradient::Vertical));
        b.gradientEnd = in.color();
        // Unknown side bits are masked off instead of being rejected.
        b.sides = in.get<quint8>() & FrameSpec::All;
        b.penWidth = in.number();
        b.penColor = in.color();
        b.penStyle = in.choice<PenStyle>(int(PenStyle::DashDot));
        return b;
    }
    case KImage: {
        ImageItem i;
        i.rect = in.rect();
        i.image = in.get<qint32>();
        if (i.image < 0 || i.image >= images)
            corrupt(QStringLiteral("image"));
        return i;
    }
    case KBarcode: {
        BarcodeItem b;
        b.rect = in.rect();
        b.color = in.color();
        const quint32 n = in.count();
        // The reserve is safe because count has already bounded n by the bytes left.
        b.bars.reserve(n);
        for (quint32 i = 0; i < n; ++i)
            b.bars.push_back(in.rect());
        return b;
    }
    default:
        // An unknown tag is corruption; corrupt never returns, so the switch needs no return after
        // it.
        corrupt(QStringLiteral("item"));
    }
}

} // namespace

PreparedPage &PreparedReport::addPage(const QSizeF &size)
{
    pages_.emplace_back();
    pages_.back().size = size;
    return pages_.back();
}

// The lookups are cleared along with their tables so that indexes restart at 0 and stay in step.
void PreparedReport::clear()
{
    pages_.clear();
    fonts_.clear();
    fontLookup_.clear();
    images_.clear();
    imageLookup_.clear();
    problems_.clear();
}

void PreparedReport::addProblem(const QString &problem)
{
    // A sheet of labels repeats the same fault: it is said once, and a
    // runaway list stops growing.
    constexpr qsizetype MaxProblems = 200;
    // Duplicates are ignored and the list is capped at 200 entries.
    if (problems_.size() < MaxProblems && !problems_.contains(problem))
        problems_.append(problem);
}

// Tables only grow, so a returned index stays valid until clear.
int PreparedReport::fontIndex(const FontSpec &font)
{
    const QString key = fontKey(font);
    auto it = fontLookup_.constFind(key);
    if (it != fontLookup_.constEnd())
        return it.value();
    fonts_.push_back(font);
    const int index = int(fonts_.size()) - 1;
    fontLookup_.insert(key, index);
    return index;
}

// Pictures are matched by their encoded bytes, so identical pictures share one entry.
int PreparedReport::imageIndex(const QByteArray &encoded)
{
    auto it = imageLookup_.constFind(encoded);
    if (it != imageLookup_.constEnd())
        return it.value();
    images_.push_back(encoded);
    const int index = int(images_.size()) - 1;
    imageLookup_.insert(encoded, index);
    return index;
}

std::vector<TextHit> PreparedReport::findText(const QString &text, Qt::CaseSensitivity cs, int fromPage) const
{
    std::vector<TextHit> hits;
    if (text.isEmpty())
        return hits;
    // A negative fromPage starts at page 0. Each text run gives at most one hit, because the line
    // loop stops at the first match.
    for (int p = std::max(0, fromPage); p < pageCount(); ++p) {
        for (const PageItem &item : pages_[size_t(p)].items) {
            const auto *t = std::get_if<TextRun>(&item);
            if (!t)
                continue;
            for (const QString &line : t->lines) {
                if (line.contains(text, cs)) {
                    hits.push_back({p, t->rect});
                    break;
                }
            }
        }
    }
    return hits;
}

QString PreparedReport::pageText(int page) const
{
    QStringList parts;
    // Lines within a run and the runs themselves are all joined by newlines, in item order.
    for (const PageItem &item : pages_[size_t(page)].items) {
        if (const auto *t = std::get_if<TextRun>(&item))
            parts << t->lines.join(QLatin1Char('\n'));
    }
    return parts.join(QLatin1Char('\n'));
}

QByteArray PreparedReport::serialize() const
{
    QByteArray payload;
    {
        QDataStream s(&payload, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        s << name_;
        s << quint32(fonts_.size());
        for (const FontSpec &f : fonts_) {
            // The style flags are packed into bits 1, 2, 4 and 8, and deserialize unpacks the same
            // bits.
            s << f.family << f.size
              << quint8((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) |
                        (f.strikeOut ? 8 : 0));
            put(s, f.color);
        }
        s << quint32(images_.size());
        for (const QByteArray &i : images_)
            s << i;
        s << quint32(pages_.size());
        for (const PreparedPage &p : pages_) {
            s << p.size.width() << p.size.height();
            s << quint32(p.bands.size());
            for (const BandBox &b : p.bands) {
                s << quint8(b.type);
                put(s, b.rect);
            }
            s << quint32(p.items.size());
            for (const PageItem &item : p.items)
                putItem(s, item);
        }
        s << quint32(problems_.size());
        for (const QString &problem : problems_)
            s << problem;
    }
    // The header is 12 bytes: the 8-byte signature followed by the version.
    QByteArray out(Magic, sizeof(Magic));
    char version[4];
    qToBigEndian<quint32>(FormatVersion, version);
    out.append(version, 4);
    // qCompress puts the uncompressed length as a 4-byte big-endian prefix in front of its data;
    // deserialize reads that prefix before decompressing.
    out.append(qCompress(payload, 3));
    return out;
}

PreparedReport PreparedReport::deserialize(const QByteArray &data)
{
    // 16 bytes is the 12-byte header plus the 4-byte length prefix.
    if (data.size() < 16 || !data.startsWith(QByteArray(Magic, sizeof(Magic))))
        corrupt(QStringLiteral("signature"));
    const quint32 version = qFromBigEndian<quint32>(data.constData() + 8);
    if (version < 1 || version > quint32(FormatVersion))
        corrupt(QStringLiteral("version %1").arg(version));
    const QByteArray compressed = data.mid(12);
    const quint32 expected = qFromBigEndian<quint32>(compressed.constData());
    // The claimed size is checked before decompressing, so an oversized claim fails without
    // allocating memory.
    if (qint64(expected) > MaxSerializedBytes)
        corrupt(QStringLiteral("size"));
    const QByteArray payload = qUncompress(compressed);
    // qUncompress returns an empty array when it fails; a length that differs from the prefix is
    // also treated as damage.
    if (payload.isEmpty() || quint32(payload.size()) != expected)
        corrupt(QStringLiteral("compression"));

    PreparedReport r;
    In in(payload);
    r.name_ = in.text();
    const quint32 fonts = in.count();
    for (quint32 i = 0; i < fonts; ++i) {
        FontSpec f;
        f.family = in.text();
        f.size = in.number();
        const quint8 flags = in.get<quint8>();
        f.bold = flags & 1;
        f.italic = flags & 2;
        f.underline = flags & 4;
        f.strikeOut = flags & 8;
        f.color = in.color();
        // fontIndex merges equal fonts, so a repeated entry would not grow fonts_ and later
        // indexes would be shifted; such a table is rejected.
        r.fontIndex(f);
        if (r.fonts_.size() != i + 1)
            corrupt(QStringLiteral("font table"));
    }
    const quint32 images = in.count();
    for (quint32 i = 0; i < images; ++i) {
        r.images_.push_back(in.bytes());
        // Images are kept in their stored order so that item indexes refer to the same pictures.
        r.imageLookup_.insert(r.images_.back(), int(i));
    }
    const quint32 pages = in.count();
    for (quint32 p = 0; p < pages; ++p) {
        const double w = in.number(), h = in.number();
        PreparedPage &page = r.addPage(QSizeF(w, h));
        const quint32 bands = in.count();
        for (quint32 b = 0; b < bands; ++b) {
            BandBox box;
            // Band types are stored as one byte, and any value above Footer is rejected.
            box.type = in.choice<BandType>(int(BandType::Footer));
            box.rect = in.rect();
            page.bands.push_back(box);
        }
        const quint32 items = in.count();
        page.items.reserve(items);
        for (quint32 i = 0; i < items; ++i)
            page.items.push_back(readItem(in, int(fonts), int(images), version));
    }
    // The problem list exists only from version 3 onward; it is re-added through addProblem, so
    // the same limit and duplicate check apply.
    if (version >= 3) {
        const quint32 problems = in.count();
        for (quint32 i = 0; i < problems; ++i)
            r.addProblem(in.text());
    }
    // Bytes left after the last field mean the data does not follow this format, so they are
    // rejected.
    if (!in.atEnd())
        corrupt(QStringLiteral("trailing data"));
    return r;
}

} // namespace tdv::report
