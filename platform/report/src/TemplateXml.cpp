// Reading and writing templates in our XML format.
//
// The writer is canonical: attributes in a fixed order, default values left
// out, numbers in their shortest exact form, no dates or generator stamps, so
// that saving what was loaded gives the same bytes. The reader accepts only
// what the writer can produce: an unknown element or attribute is refused
// with its line, and size, depth and element-count limits keep a hostile
// template from exhausting memory. There is no attribute naming a file.

#include "platform/report/EngineTexts.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportModel.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace tdv::report {

namespace {

// Name of the single top-level element; the reader refuses any document whose root has a different
// name.
const char *const RootElement = "TradivoReport";
// Default bound, in both directions, for any number read without its own limits, which covers
// object positions and sizes.
constexpr double MaxCoordinate = 10000; // mm
// Upper bound for a band's rowCount attribute.
constexpr int MaxRowCount = 1000000;

// ---- value texts ---------------------------------------------------------------

QString numberText(double v)
{
    // Gives the shortest text that reads back to the same double, such as "0.1" or "12.5", which
    // keeps repeated saves byte-identical.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Opaque colours are written as "#rrggbb", others as "#aarrggbb", and an invalid colour as "none";
// these are exactly the three forms the reader's color accepts.
QString colorText(const QColor &c)
{
    if (!c.isValid())
        return QStringLiteral("none");
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Sides always come out in the order L, T, R, B, so Left plus Bottom is "LB"; the fixed order
// keeps the output canonical although the reader takes any order. No sides gives an empty text,
// which matches the text() default, so no frame attribute is written.
QString frameSidesText(int sides)
{
    QString s;
    if (sides & FrameSpec::Left)
        s += QLatin1Char('L');
    if (sides & FrameSpec::Top)
        s += QLatin1Char('T');
    if (sides & FrameSpec::Right)
        s += QLatin1Char('R');
    if (sides & FrameSpec::Bottom)
        s += QLatin1Char('B');
    return s;
}

// In each of these tables a name's position is the integer value of its enum: the writer indexes
// by the value and the reader's choice returns the position, so entries must stay in the enum's
// declaration order.
const char *const penStyleNames[] = {"solid", "dash", "dot", "dashDot"};
const char *const hAlignNames[] = {"left", "center", "right", "justify"};
const char *const vAlignNames[] = {"top", "center", "bottom"};
const char *const stretchNames[] = {"none", "grow", "band"};
const char *const formatKindNames[] = {"none", "number", "dateTime", "boolean", "text"};
const char *const shapeNames[] = {"rectangle", "roundRect", "ellipse"};
const char *const gradientNames[] = {"none", "horizontal", "vertical"};
const char *const scaleNames[] = {"stretch", "fit", "none"};

// Indexes directly by the enum value, relying on the table order above.
template <size_t N> QString enumText(const char *const (&names)[N], int value)
{
    return QString::fromLatin1(names[value]);
}

// Characters XML 1.0 cannot carry, even escaped, are dropped.
QString xmlSafe(const QString &s)
{
    // A first pass checks for any character to drop, so the usual case returns the string
    // unchanged without building a copy.
    bool clean = true;
    for (QChar c : s) {
        const ushort u = c.unicode();
        // Tab, line feed and carriage return are kept; other control characters below 0x20 and
        // U+FFFE and U+FFFF are dropped. The test works on UTF-16 units, so surrogate pairs pass
        // through untouched.
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF) {
            clean = false;
            break;
        }
    }
    if (clean)
        return s;
    QString out;
    out.reserve(s.size());
    // Second pass copies everything but the dropped characters, so "a\x01b" becomes "ab".
    for (QChar c : s) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

// ---- writing ---------------------------------------------------------------------

class Writer {
public:
    // Writes into the caller's buffer; the caller must keep it alive while this writer is used.
    explicit Writer(QByteArray *out) : w_(out)
    {
        // Each nesting level is indented by one space.
        w_.setAutoFormatting(true);
        w_.setAutoFormattingIndent(1);
    }

    QXmlStreamWriter &xml() { return w_; }

    // Each attribute helper writes only when the value differs from the default, and the reader
    // uses the same defaults for an absent attribute, so omitting it reads back to the same value.
    void text(const char *name, const QString &v, const QString &def = {})
    {
        if (v != def)
            w_.writeAttribute(QLatin1String(name), xmlSafe(v));
    }
    void number(const char *name, double v, double def)
    {
        if (v != def)
            w_.writeAttribute(QLatin1String(name), numberText(v));
    }
    void integer(const char *name, int v, int def)
    {
        if (v != def)
            w_.writeAttribute(QLatin1String(name), QString::number(v));
    }
    // Writes "1" or "0"; the reader also accepts "true" and "false", but the writer never produces
    // them.
    void flag(const char *name, bool v, bool def)
    {
        if (v != def)
            w_.writeAttribute(QLatin1String(name), v ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void color(const char *name, const QColor &v, const QColor &def)
    {
        if (v != def)
            w_.writeAttribute(QLatin1String(name), colorText(v));
    }
    template <size_t N> void choice(const char *name, const char *const (&names)[N], int v, int def)
    {
        if (v != def)
            w_.writeAttribute(QLatin1String(name), enumText(names, v));
    }

    // The default font is passed in by the owning object kind, so text and barcode objects each
    // omit only what equals their own defaults.
    void font(const FontSpec &f, const FontSpec &def)
    {
        text("font", f.family, def.family);
        number("fontSize", f.size, def.size);
        flag("bold", f.bold, def.bold);
        flag("italic", f.italic, def.italic);
        flag("underline", f.underline, def.underline);
        flag("strikeOut", f.strikeOut, def.strikeOut);
        color("color", f.color, def.color);
    }

    // Writes the attributes all object kinds share; readObjectBase reads them back with the same
    // names and defaults.
    void objectBase(const ReportObject &o)
    {
        text("name", o.name());
        number("left", o.left(), 0);
        number("top", o.top(), 0);
        number("width", o.width(), 0);
        number("height", o.height(), 0);
        flag("visible", o.isVisible(), true);
        choice("stretch", stretchNames, int(o.stretchMode()), int(StretchMode::None));
        // A default-constructed frame supplies the defaults for width, colour and style.
        const FrameSpec f = o.frame(), df;
        text("frame", frameSidesText(f.sides));
        number("frameWidth", f.width, df.width);
        color("frameColor", f.color, df.color);
        choice("frameStyle", penStyleNames, int(f.style), int(df.style));
        // The fill default is an invalid colour, the same default readObjectBase uses.
        color("fill", o.fillColor(), QColor());
    }

    // For each kind a default-constructed object of the same class supplies the defaults, so only
    // properties that differ from a freshly created object are written.
    void object(const ReportObject &o)
    {
        switch (o.type()) {
        case ObjectType::Text: {
            const auto &t = static_cast<const TextObject &>(o);
            const TextObject def;
            w_.writeStartElement(QStringLiteral("Text"));
            objectBase(o);
            text("text", t.text());
            font(t.font(), def.font());
            choice("hAlign", hAlignNames, int(t.hAlign()), int(def.hAlign()));
            choice("vAlign", vAlignNames, int(t.vAlign()), int(def.vAlign()));
            flag("wordWrap", t.wordWrap(), def.wordWrap());
            // Compared against 0, the same default the reader passes for formatKind.
            choice("formatKind", formatKindNames, int(t.displayFormat().kind), 0);
            text("format", t.displayFormat().format);
            text("tag", t.tag());
            flag("expressions", t.allowExpressions(), def.allowExpressions());
            flag("hideZeros", t.hideZeros(), def.hideZeros());
            w_.writeEndElement();
            break;
        }
        case ObjectType::Line: {
            const auto &l = static_cast<const LineObject &>(o);
            const LineObject def;
            w_.writeStartElement(QStringLiteral("Line"));
            objectBase(o);
            number("penWidth", l.penWidth(), def.penWidth());
            color("penColor", l.color(), def.color());
            choice("penStyle", penStyleNames, int(l.penStyle()), int(def.penStyle()));
            w_.writeEndElement();
            break;
        }
        case ObjectType::Shape: {
            const auto &s = static_cast<const ShapeObject &>(o);
            const ShapeObject def;
            w_.writeStartElement(QStringLiteral("Shape"));
            objectBase(o);
            choice("shape", shapeNames, int(s.shape()), int(def.shape()));
            number("penWidth", s.penWidth(), def.penWidth());
            color("penColor", s.penColor(), def.penColor());
            choice("penStyle", penStyleNames, int(s.penStyle()), int(def.penStyle()));
            choice("gradient", gradientNames, int(s.gradient()), int(def.gradient()));
            color("gradientEnd", s.gradientEndColor(), def.gradientEndColor());
            number("radius", s.cornerRadius(), def.cornerRadius());
            w_.writeEndElement();
            break;
        }
        case ObjectType::Picture: {
            const auto &p = static_cast<const PictureObject &>(o);
            const PictureObject def;
            w_.writeStartElement(QStringLiteral("Picture"));
            objectBase(o);
            text("dataField", p.dataField());
            choice("scale", scaleNames, int(p.scale()), int(def.scale()));
            flag("center", p.isCentered(), def.isCentered());
            // Image bytes go into a Data child element as base64 text and are written only when
            // there is image data.
            if (!p.imageData().isEmpty())
                w_.writeTextElement(QStringLiteral("Data"), QString::fromLatin1(p.imageData().toBase64()));
            w_.writeEndElement();
            break;
        }
        case ObjectType::Barcode: {
            const auto &b = static_cast<const BarcodeObject &>(o);
            const BarcodeObject def;
            w_.writeStartElement(QStringLiteral("Barcode"));
            objectBase(o);
            // The symbology is stored by name, with the default symbology's name as default, so an
            // absent attribute reads back as that default.
            text("symbology", symbologyName(b.symbology()), symbologyName(def.symbology()));
            text("text", b.text());
            text("symbologyExpression", b.symbologyExpression());
            flag("showText", b.showText(), def.showText());
            font(b.font(), def.font());
            color("barColor", b.color(), def.color());
            w_.writeEndElement();
            break;
        }
        }
    }

    // Writes the band's own attributes first and then its objects in stored order as child
    // elements.
    void band(const Band &b)
    {
        // Built with the same band type, so the comparison uses the defaults a band of this type
        // starts with.
        const Band def(b.type());
        w_.writeStartElement(QStringLiteral("Band"));
        text("name", b.name());
        text("type", bandTypeName(b.type()));
        number("height", b.height(), def.height());
        flag("visible", b.isVisible(), def.isVisible());
        flag("stretch", b.stretch(), def.stretch());
        flag("keepTogether", b.keepTogether(), def.keepTogether());
        flag("startNewPage", b.startNewPage(), def.startNewPage());
        flag("printOnFirstPage", b.printOnFirstPage(), def.printOnFirstPage());
        flag("printOnLastPage", b.printOnLastPage(), def.printOnLastPage());
        flag("reprintOnNewPage", b.reprintOnNewPage(), def.reprintOnNewPage());
        text("condition", b.condition());
        text("group", b.group());
        text("dataSet", b.dataSet());
        integer("rowCount", b.rowCount(), def.rowCount());
        flag("printIfDetailEmpty", b.printIfDetailEmpty(), def.printIfDetailEmpty());
        for (const auto &o : b.objects())
            object(*o);
        w_.writeEndElement();
    }

    // Writes page attributes and then each band in stored order.
    void page(const ReportPage &p)
    {
        const ReportPage def;
        w_.writeStartElement(QStringLiteral("Page"));
        text("name", p.name());
        number("paperWidth", p.paperWidth(), def.paperWidth());
        number("paperHeight", p.paperHeight(), def.paperHeight());
        flag("landscape", p.isLandscape(), def.isLandscape());
        number("leftMargin", p.leftMargin(), def.leftMargin());
        number("topMargin", p.topMargin(), def.topMargin());
        number("rightMargin", p.rightMargin(), def.rightMargin());
        number("bottomMargin", p.bottomMargin(), def.bottomMargin());
        for (const auto &b : p.bands())
            band(*b);
        w_.writeEndElement();
    }

private:
    // Formats directly into the buffer passed to the constructor.
    QXmlStreamWriter w_;
};

// ---- reading ----------------------------------------------------------------------

[[noreturn]] void fail(const QString &message)
{
    // Every refusal in the reader goes through here as a template error; because it throws, the
    // partly built report is discarded.
    throw ReportError(ReportError::Code::Template, message);
}

// The attributes of one element; each read marks its attribute as used and
// finish() refuses the ones nobody asked for.
class Attributes {
public:
    // Must be constructed while the stream reader is still on the element's start tag, since it
    // copies that element's attributes, name and line. A repeated name or any namespaced attribute
    // is refused as unknown.
    Attributes(const QXmlStreamReader &r) : element_(r.name().toString()), line_(r.lineNumber())
    {
        for (const QXmlStreamAttribute &a : r.attributes()) {
            const QString name = a.qualifiedName().toString();
            if (values_.contains(name) || !a.namespaceUri().isEmpty())
                unknown(name);
            values_.insert(name, a.value().toString());
        }
    }

    // Tells whether the attribute is present and not yet consumed.
    bool has(const char *name) const { return values_.contains(QLatin1String(name)); }

    // Reading consumes the attribute, so finish can spot attributes nobody read; reading the same
    // name a second time returns the default.
    QString text(const char *name, const QString &def = {})
    {
        auto it = values_.find(QLatin1String(name));
        if (it == values_.end())
            return def;
        QString v = it.value();
        values_.erase(it);
        return v;
    }

    // Reports the attribute, element and line when the attribute is absent.
    QString required(const char *name)
    {
        if (!has(name))
            fail(engineText(EngineText::MissingAttribute).arg(QLatin1String(name), element_).arg(line_));
        return text(name);
    }

    double number(const char *name, double def, double min = -MaxCoordinate, double max = MaxCoordinate)
    {
        if (!has(name))
            return def;
        const QString v = text(name);
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < min || d > max)
            bad(name, v);
        return d;
    }

    // Decimal integer within min and max, with the same absent and bad-value handling as number.
    int integer(const char *name, int def, int min, int max)
    {
        if (!has(name))
            return def;
        const QString v = text(name);
        bool ok = false;
        const int i = v.toInt(&ok);
        if (!ok || i < min || i > max)
            bad(name, v);
        return i;
    }

    // Accepts only "1", "true", "0" and "false", case-sensitively; anything else is a bad value.
    bool flag(const char *name, bool def)
    {
        if (!has(name))
            return def;
        const QString v = text(name);
        if (v == QLatin1String("1") || v == QLatin1String("true"))
            return true;
        if (v == QLatin1String("0") || v == QLatin1String("false"))
            return false;
        bad(name, v);
    }

    // Beyond "none", only "#" followed by 6 or 9 total characters passes the shape test, so "red"
    // or "#fff" are refused even though QColor could parse them; fromString then refuses non-hex
    // digits such as "#ggg000".
    QColor color(const char *name, const QColor &def)
    {
        if (!has(name))
            return def;
        const QString v = text(name);
        if (v == QLatin1String("none"))
            return QColor();
        if (!v.startsWith(QLatin1Char('#')) || (v.size() != 7 && v.size() != 9))
            bad(name, v);
        QColor c = QColor::fromString(v);
        if (!c.isValid())
            bad(name, v);
        return c;
    }

    // Exact, case-sensitive match against the table; the result is the enum value because of the
    // table order rule.
    template <size_t N> int choice(const char *name, const char *const (&names)[N], int def)
    {
        if (!has(name))
            return def;
        const QString v = text(name);
        for (size_t i = 0; i < N; ++i) {
            if (v == QLatin1String(names[i]))
                return int(i);
        }
        bad(name, v);
    }

    // Absent reads as no sides. Letters may come in any order, so "BL" and "LB" give the same set,
    // but a repeated letter such as "LL" or any letter other than L, T, R and B is refused.
    int frameSides(const char *name)
    {
        const QString v = text(name);
        int sides = 0;
        for (QChar c : v) {
            int side = 0;
            switch (c.unicode()) {
            case 'L':
                side = FrameSpec::Left;
                break;
            case 'T':
                side = FrameSpec::Top;
                break;
            case 'R':
                side = FrameSpec::Right;
                break;
            case 'B':
                side = FrameSpec::Bottom;
                break;
            default:
                bad(name, v);
            }
            if (sides & side)
                bad(name, v);
            sides |= side;
        }
        return sides;
    }

    // Reads the same seven attributes Writer::font writes; the font size is held to 0.5 to 1000.
    FontSpec font(const FontSpec &def)
    {
        FontSpec f;
        f.family = text("font", def.family);
        f.size = number("fontSize", def.size, 0.5, 1000);
        f.bold = flag("bold", def.bold);
        f.italic = flag("italic", def.italic);
        f.underline = flag("underline", def.underline);
        f.strikeOut = flag("strikeOut", def.strikeOut);
        f.color = color("color", def.color);
        return f;
    }

    // Anything left unconsumed means the template carries an attribute this element does not know.
    // Sorting picks the alphabetically first one, so the error names the same attribute whatever
    // the hash order.
    void finish()
    {
        if (!values_.isEmpty()) {
            QStringList names = values_.keys();
            names.sort();
            unknown(names.first());
        }
    }

    [[noreturn]] void bad(const char *name, const QString &value) const
    {
        // The value is cut to 60 characters so a huge attribute does not flood the message.
        fail(engineText(EngineText::BadAttributeValue)
                 .arg(value.left(60), QLatin1String(name), element_)
                 .arg(line_));
    }

private:
    [[noreturn]] void unknown(const QString &name) const
    {
        fail(engineText(EngineText::UnknownAttribute).arg(name, element_).arg(line_));
    }

    // Element name and line are kept for error messages, since the reader has moved on by the time
    // a value is checked.
    QString element_;
    qint64 line_;
    // Unconsumed attributes, keyed by qualified name; reads remove entries.
    QHash<QString, QString> values_;
};

// Pulls tokens with QXmlStreamReader and builds the report as it goes; each read method is entered
// on its element's start tag and returns after that element's end tag.
class Reader {
public:
    explicit Reader(const QByteArray &xml) : r_(xml) {}

    // Exactly one root element is allowed: readRoot consumes everything up to the root's end, so
    // any later start element is a second root and is refused. Names are checked for duplicates
    // after the whole tree is built.
    Report read()
    {
        Report report;
        bool rootSeen = false;
        while (next()) {
            if (r_.isStartElement()) {
                if (rootSeen || r_.name() != QLatin1String(RootElement))
                    fail(engineText(EngineText::NotATemplate));
                rootSeen = true;
                readRoot(report);
            }
        }
        if (!rootSeen)
            fail(engineText(EngineText::NotATemplate));
        checkNames(report);
        return report;
    }

private:
    // Reads the next token, refusing what a template never holds.
    bool next()
    {
        // Every token passes through here, which is where the element count, depth limit and text
        // rules are applied.
        if (r_.atEnd())
            return false;
        const QXmlStreamReader::TokenType t = r_.readNext();
        switch (t) {
        // An error before any element is reported as not being a template at all, for example for
        // input that is not XML; later errors carry the line and the parser's message.
        case QXmlStreamReader::Invalid:
            if (!started_)
                fail(engineText(EngineText::NotATemplate));
            fail(engineText(EngineText::TemplateUnreadable).arg(r_.lineNumber()).arg(r_.errorString()));
        // A DTD or entity reference is refused outright, so no entity is ever declared or expanded
        // while reading.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            fail(engineText(EngineText::DtdRefused));
        case QXmlStreamReader::StartElement:
            started_ = true;
            // Counts every element in the document and the current nesting, refusing once either
            // exceeds the report's limits.
            if (++elements_ > Report::MaxElements)
                fail(engineText(EngineText::TooManyElements).arg(Report::MaxElements));
            if (++depth_ > Report::MaxDepth)
                fail(engineText(EngineText::TooDeep));
            break;
        case QXmlStreamReader::EndElement:
            --depth_;
            break;
        // Whitespace from indentation is allowed anywhere; other text only while a Data element is
        // being read.
        case QXmlStreamReader::Characters:
            if (!r_.isWhitespace() && !inData_)
                fail(engineText(EngineText::TemplateUnreadable).arg(r_.lineNumber()).arg(r_.text().left(40)));
            break;
        case QXmlStreamReader::EndDocument:
            return false;
        // Other tokens, such as the document start, comments and processing instructions, are
        // skipped.
        default:
            break;
        }
        return true;
    }

    // Names the element the reader is currently on, with its line.
    [[noreturn]] void unknownElement()
    {
        fail(engineText(EngineText::UnknownElement).arg(r_.name().toString()).arg(r_.lineNumber()));
    }

    // Walks the children of the current element, calling fn on each start.
    template <class Fn> void children(Fn fn)
    {
        // Depth already counts the current element. A child's end tag leaves the depth at level,
        // only this element's own end drops below it: a Page at depth 2 sees Band start at 3, Band
        // end back at 2, and its own end at 1. Each fn call must read its child to the end or this
        // count goes wrong.
        const int level = depth_;
        while (next()) {
            if (r_.isEndElement() && depth_ < level)
                return;
            if (r_.isStartElement())
                fn();
        }
        // Reached only when input ends before this element's end tag.
        fail(engineText(EngineText::TemplateUnreadable).arg(r_.lineNumber()).arg(r_.errorString()));
    }

    // Refuses any child element; stray text is already refused by next.
    void noChildren()
    {
        children([this] { unknownElement(); });
    }

    // The root's attributes are read and finished before its children, because the Attributes
    // object has to be built while the reader is on the start tag.
    void readRoot(Report &report)
    {
        Attributes a(r_);
        const QString versionText = a.required("version");
        bool ok = false;
        const int version = versionText.toInt(&ok);
        // Only versions 1 through the current FormatVersion load, so a template from a newer
        // format is refused rather than read partly.
        if (!ok || version < 1 || version > Report::FormatVersion)
            fail(engineText(EngineText::UnsupportedVersion).arg(versionText.left(20)));
        report.setName(a.text("name"));
        report.setDescription(a.text("description"));
        a.finish();
        QStringList dataSets;
        children([&] {
            if (r_.name() == QLatin1String("Variable")) {
                Attributes v(r_);
                const QString name = v.required("name");
                const QString expr = v.text("expression");
                v.finish();
                // Goes through setVariable, so two variables whose names differ only in case end
                // up as one, with the later expression kept.
                report.setVariable(name, expr);
                noChildren();
            } else if (r_.name() == QLatin1String("DataSet")) {
                Attributes d(r_);
                dataSets << d.required("name");
                d.finish();
                noChildren();
            } else if (r_.name() == QLatin1String("Page")) {
                // Pages are added in document order with their default name; readPage then sets
                // the stored one.
                readPage(*report.addPage());
            } else {
                unknownElement();
            }
        });
        // Data set names are kept in document order, duplicates included.
        report.setDataSetNames(dataSets);
    }

    void readPage(ReportPage &page)
    {
        Attributes a(r_);
        const ReportPage def;
        page.setName(a.text("name"));
        // Paper sizes must be between 1 and MaxCoordinate; margins below must be between 0 and
        // MaxCoordinate.
        const double w = a.number("paperWidth", def.paperWidth(), 1, MaxCoordinate);
        const double h = a.number("paperHeight", def.paperHeight(), 1, MaxCoordinate);
        page.setPaperSize(w, h);
        page.setLandscape(a.flag("landscape", false));
        const double l = a.number("leftMargin", def.leftMargin(), 0);
        const double t = a.number("topMargin", def.topMargin(), 0);
        const double r = a.number("rightMargin", def.rightMargin(), 0);
        const double b = a.number("bottomMargin", def.bottomMargin(), 0);
        page.setMargins(l, t, r, b);
        a.finish();
        children([&] {
            if (r_.name() != QLatin1String("Band"))
                unknownElement();
            readBand(page);
        });
    }

    // The type is required and must be a known band-type name. The band is appended to the page
    // before its other attributes are checked; a later refusal throws and discards the whole
    // report anyway.
    void readBand(ReportPage &page)
    {
        Attributes a(r_);
        BandType type;
        const QString typeName = a.required("type");
        if (!bandTypeFromName(typeName, &type))
            a.bad("type", typeName);
        Band *b = page.addBand(type, a.text("name"));
        // Defaults come from a fresh band of the same type, matching the writer's comparison.
        const Band def(type);
        b->setHeight(a.number("height", def.height(), 0));
        b->setVisible(a.flag("visible", def.isVisible()));
        b->setStretch(a.flag("stretch", def.stretch()));
        b->setKeepTogether(a.flag("keepTogether", def.keepTogether()));
        b->setStartNewPage(a.flag("startNewPage", def.startNewPage()));
        b->setPrintOnFirstPage(a.flag("printOnFirstPage", def.printOnFirstPage()));
        b->setPrintOnLastPage(a.flag("printOnLastPage", def.printOnLastPage()));
        b->setReprintOnNewPage(a.flag("reprintOnNewPage", def.reprintOnNewPage()));
        b->setCondition(a.text("condition"));
        b->setGroup(a.text("group"));
        b->setDataSet(a.text("dataSet"));
        b->setRowCount(a.integer("rowCount", def.rowCount(), 0, MaxRowCount));
        b->setPrintIfDetailEmpty(a.flag("printIfDetailEmpty", def.printIfDetailEmpty()));
        a.finish();
        // Every child element must be one of the object kinds readObject knows.
        children([&] { readObject(*b); });
    }

    // Reads the shared attributes in the same names and defaults objectBase writes; positions and
    // sizes use the default limits of plus or minus MaxCoordinate, which lets line objects keep a
    // negative width.
    void readObjectBase(Attributes &a, ReportObject &o)
    {
        o.setName(a.text("name"));
        o.setLeft(a.number("left", 0));
        o.setTop(a.number("top", 0));
        o.setWidth(a.number("width", 0));
        o.setHeight(a.number("height", 0));
        o.setVisible(a.flag("visible", true));
        o.setStretchMode(StretchMode(a.choice("stretch", stretchNames, 0)));
        FrameSpec f;
        const FrameSpec df;
        f.sides = a.frameSides("frame");
        f.width = a.number("frameWidth", df.width, 0, 100);
        f.color = a.color("frameColor", df.color);
        f.style = PenStyle(a.choice("frameStyle", penStyleNames, int(df.style)));
        o.setFrame(f);
        o.setFillColor(a.color("fill", QColor()));
    }

    // Attributes are captured before the kind is checked, while the reader still sits on the start
    // tag. Each branch appends the object, reads its attributes, calls finish and then consumes
    // the element's children.
    void readObject(Band &band)
    {
        Attributes a(r_);
        const auto kind = r_.name();
        if (kind == QLatin1String("Text")) {
            auto *t = band.add<TextObject>();
            const TextObject def;
            readObjectBase(a, *t);
            t->setText(a.text("text"));
            t->setFont(a.font(def.font()));
            t->setHAlign(HAlign(a.choice("hAlign", hAlignNames, int(def.hAlign()))));
            t->setVAlign(VAlign(a.choice("vAlign", vAlignNames, int(def.vAlign()))));
            t->setWordWrap(a.flag("wordWrap", def.wordWrap()));
            DisplayFormat f;
            // Uses 0 as default, matching the writer's formatKind default.
            f.kind = DisplayFormat::Kind(a.choice("formatKind", formatKindNames, 0));
            f.format = a.text("format");
            t->setDisplayFormat(f);
            t->setTag(a.text("tag"));
            t->setAllowExpressions(a.flag("expressions", def.allowExpressions()));
            t->setHideZeros(a.flag("hideZeros", def.hideZeros()));
            a.finish();
            noChildren();
        } else if (kind == QLatin1String("Line")) {
            auto *l = band.add<LineObject>();
            const LineObject def;
            readObjectBase(a, *l);
            l->setPenWidth(a.number("penWidth", def.penWidth(), 0, 100));
            l->setColor(a.color("penColor", def.color()));
            l->setPenStyle(PenStyle(a.choice("penStyle", penStyleNames, int(def.penStyle()))));
            a.finish();
            noChildren();
        } else if (kind == QLatin1String("Shape")) {
            auto *s = band.add<ShapeObject>();
            const ShapeObject def;
            readObjectBase(a, *s);
            s->setShape(ShapeObject::Shape(a.choice("shape", shapeNames, int(def.shape()))));
            s->setPenWidth(a.number("penWidth", def.penWidth(), 0, 100));
            s->setPenColor(a.color("penColor", def.penColor()));
            s->setPenStyle(PenStyle(a.choice("penStyle", penStyleNames, int(def.penStyle()))));
            s->setGradient(ShapeObject::Gradient(a.choice("gradient", gradientNames, int(def.gradient()))));
            s->setGradientEndColor(a.color("gradientEnd", def.gradientEndColor()));
            s->setCornerRadius(a.number("radius", def.cornerRadius(), 0));
            a.finish();
            noChildren();
        } else if (kind == QLatin1String("Picture")) {
            auto *p = band.add<PictureObject>();
            const PictureObject def;
            readObjectBase(a, *p);
            p->setDataField(a.text("dataField"));
            p->setScale(PictureObject::Scale(a.choice("scale", scaleNames, int(def.scale()))));
            p->setCentered(a.flag("center", def.isCentered()));
            a.finish();
            // At most one Data child is allowed and it may carry no attributes; a second Data or
            // any other child is refused.
            bool dataSeen = false;
            children([&] {
                if (r_.name() != QLatin1String("Data") || dataSeen)
                    unknownElement();
                dataSeen = true;
                Attributes none(r_);
                none.finish();
                p->setImageData(readBase64());
            });
        } else if (kind == QLatin1String("Barcode")) {
            auto *b = band.add<BarcodeObject>();
            const BarcodeObject def;
            readObjectBase(a, *b);
            // Absent means the default symbology's name, so only a present but unknown name is
            // refused.
            const QString sym = a.text("symbology", symbologyName(def.symbology()));
            Symbology s;
            if (!symbologyFromName(sym, &s))
                a.bad("symbology", sym);
            b->setSymbology(s);
            b->setText(a.text("text"));
            b->setSymbologyExpression(a.text("symbologyExpression"));
            b->setShowText(a.flag("showText", def.showText()));
            b->setFont(a.font(def.font()));
            b->setColor(a.color("barColor", def.color()));
            a.finish();
            noChildren();
        } else {
            unknownElement();
        }
    }

    // Collects all text inside the current Data element, which may arrive as several character
    // tokens, and decodes it as base64.
    QByteArray readBase64()
    {
        // Lets next accept non-whitespace text until the Data element ends.
        inData_ = true;
        QByteArray text;
        // Same depth rule as children: the loop stops at the Data element's own end tag, and any
        // nested element is refused.
        const int level = depth_;
        while (next()) {
            if (r_.isCharacters())
                text += r_.text().toLatin1();
            else if (r_.isStartElement())
                unknownElement();
            else if (r_.isEndElement() && depth_ < level)
                break;
        }
        inData_ = false;
        // Trimming removes whitespace around the text, and any other character outside the base64
        // alphabet makes the decode fail instead of being skipped.
        auto decoded =
            QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(engineText(EngineText::TemplateUnreadable)
                     .arg(r_.lineNumber())
                     .arg(QStringLiteral("base64")));
        return *decoded;
    }

    // Band and object names share one namespace across the whole report and are compared in lower
    // case, so a band "Total" and a text "TOTAL" on another page are refused as duplicates. Empty
    // names are exempt.
    static void checkNames(const Report &report)
    {
        QSet<QString> seen;
        auto check = [&](const QString &name) {
            if (name.isEmpty())
                return;
            const QString key = name.toLower();
            if (seen.contains(key))
                fail(engineText(EngineText::DuplicateName).arg(name));
            seen.insert(key);
        };
        for (const auto &p : report.pages()) {
            for (const auto &b : p->bands()) {
                check(b->name());
                for (const auto &o : b->objects())
                    check(o->name());
            }
        }
    }

    // The stream reader over the template bytes; every read method works on its current token.
    QXmlStreamReader r_;
    // Current element nesting, raised on each start tag and lowered on each end tag.
    int depth_ = 0;
    // Total start tags seen so far, checked against Report::MaxElements.
    int elements_ = 0;
    // True only while readBase64 is collecting Data text.
    bool inData_ = false;
    // Set at the first start tag, to tell input that is not XML apart from a broken template.
    bool started_ = false;
};

} // namespace

// The size limit is applied to the raw bytes before any parsing. The report is replaced only after
// read returns, so a refused template throws and leaves this report unchanged.
void Report::load(const QByteArray &xml)
{
    if (xml.size() > MaxTemplateBytes)
        fail(engineText(EngineText::TemplateTooLarge).arg(xml.size()).arg(MaxTemplateBytes));
    Reader reader(xml);
    *this = reader.read();
}

// Writes the root's attributes, then variables, data sets and pages in stored order; the reader
// accepts these children in any order.
QByteArray Report::save() const
{
    QByteArray out;
    Writer w(&out);
    QXmlStreamWriter &x = w.xml();
    x.writeStartDocument();
    x.writeStartElement(QLatin1String(RootElement));
    // The default of 0 is below the version range readRoot accepts, so a valid version is never
    // left out.
    w.integer("version", FormatVersion, 0);
    w.text("name", name_);
    w.text("description", description_);
    for (const ReportVariable &v : variables_) {
        x.writeStartElement(QStringLiteral("Variable"));
        // With a control-character default, an empty name is still written, since only a name
        // equal to the default is skipped; readRoot requires the name attribute on each Variable
        // and DataSet.
        w.text("name", v.name, QStringLiteral("\x01"));
        w.text("expression", v.expression);
        x.writeEndElement();
    }
    for (const QString &d : dataSets_) {
        x.writeStartElement(QStringLiteral("DataSet"));
        w.text("name", d, QStringLiteral("\x01"));
        x.writeEndElement();
    }
    for (const auto &p : pages_)
        w.page(*p);
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

} // namespace tdv::report
