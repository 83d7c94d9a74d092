#pragma once
// The banded report model: a report holds pages, a page holds bands, a band
// holds objects (text, line, shape, picture, bar code). Positions and sizes
// are in millimetres, relative to the band for objects; font sizes and pen
// widths in points.
//
// A report is built in code or loaded from a template (our own XML, see
// load/save). The program adjusts a loaded template before preparing it:
//
//   tdv::report::Report report;
//   report.load(storedTemplate);                       // throws ReportError
//   for (TextObject *memo : report.textObjectsByTag("CURRENCY"))
//       memo->setDisplayFormat(DisplayFormat::number("%2.2n"));
//   if (TextObject *title = report.findText("Titre"))
//       title->setText(titleText);
//
// Bands print in the order of the page's list, interpreted as a banded
// report reads: ReportTitle once at the start, PageHeader / ColumnHeader at
// the top of each page, PageFooter at the bottom, ReportSummary at the end;
// the data bands form blocks, each
//   [Header] [GroupHeader...] MasterData [DetailData...] [GroupFooter...] [Footer]
// group headers nest from outer to inner, footers close from inner to outer
// (or name their header with setGroup).
//
// Nothing in a template reads files, starts programs or reaches the network:
// a picture is either embedded in the template or comes from a data field.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tdv::report {

class Band;
class ReportPage;
class Report;

// ---- shared property types --------------------------------------------------

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = QColor(0, 0, 0);

    bool operator==(const FontSpec &o) const = default;
};

enum class PenStyle { Solid, Dash, Dot, DashDot };

// Border lines of a box object. Width in points.
struct FrameSpec {
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
    int sides = 0;
    double width = 0.5;
    QColor color = QColor(0, 0, 0);
    PenStyle style = PenStyle::Solid;

    bool operator==(const FrameSpec &o) const = default;
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

// How an object's height follows its content when a band stretches:
// Grow to fit the content, or take the band's height (vertical grid lines).
enum class StretchMode { None, Grow, BandHeight };

// Display format of the values written by a text object's expressions.
//  Number:   "%2.2n" style (d, f, n, m, e, g with width and precision) or a
//            picture pattern "# ##0.00" (see tdv::db::formatNumber)
//  DateTime: "dd/mm/yyyy", "hh:nn", "dddd d mmmm yyyy" ...
//  Boolean:  "Oui;Non"
//  Text:     a "%s" style format
struct DisplayFormat {
    enum class Kind { None, Number, DateTime, Boolean, Text };
    Kind kind = Kind::None;
    QString format;

    static DisplayFormat number(const QString &f) { return {Kind::Number, f}; }
    static DisplayFormat dateTime(const QString &f) { return {Kind::DateTime, f}; }
    static DisplayFormat boolean(const QString &f) { return {Kind::Boolean, f}; }
    static DisplayFormat text(const QString &f) { return {Kind::Text, f}; }
    bool isNone() const { return kind == Kind::None; }
    bool operator==(const DisplayFormat &o) const = default;
};

// Bar code symbologies, under the names the system stores.
enum class Symbology { Code128, Ean13, UpcE, Ean8, UpcA, Code39, Code93, Codabar, Code11, QrCode };
// "bcCode128", "bcEAN_13", "bcUPC_E", "bcEAN_8", "bcUPC_A", "bcCode39",
// "bcCode93", "bccodabar", "bcCode11", "bcQRCode". Exact comparison; false
// when unknown.
bool symbologyFromName(const QString &name, Symbology *out);
QString symbologyName(Symbology s);

// ---- objects ----------------------------------------------------------------

enum class ObjectType { Text, Line, Shape, Picture, Barcode };

class ReportObject {
public:
    virtual ~ReportObject();
    ReportObject(const ReportObject &) = delete;
    ReportObject &operator=(const ReportObject &) = delete;

    virtual ObjectType type() const = 0;
    virtual std::unique_ptr<ReportObject> clone() const = 0;

    QString name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    double left() const { return left_; }
    double top() const { return top_; }
    double width() const { return width_; }
    double height() const { return height_; }
    void setLeft(double v) { left_ = v; }
    void setTop(double v) { top_ = v; }
    void setWidth(double v) { width_ = v; }
    void setHeight(double v) { height_ = v; }
    void setGeometry(double left, double top, double width, double height);
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    StretchMode stretchMode() const { return stretch_; }
    void setStretchMode(StretchMode m) { stretch_ = m; }
    // Frame and background of box objects (text, picture, bar code).
    FrameSpec frame() const { return frame_; }
    void setFrame(const FrameSpec &f) { frame_ = f; }
    // Invalid colour: transparent.
    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor &c) { fill_ = c; }

    Band *band() const { return band_; }

protected:
    ReportObject() = default;
    void copyBaseTo(ReportObject &o) const;

private:
    friend class Band;
    QString name_;
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    StretchMode stretch_ = StretchMode::None;
    FrameSpec frame_;
    QColor fill_;
    Band *band_ = nullptr;
};

// A memo: text with embedded [expressions].
class TextObject : public ReportObject {
public:
    TextObject() = default;
    ObjectType type() const override { return ObjectType::Text; }
    std::unique_ptr<ReportObject> clone() const override;

    QString text() const { return text_; }
    void setText(const QString &t) { text_ = t; }
    FontSpec font() const { return font_; }
    void setFont(const FontSpec &f) { font_ = f; }
    HAlign hAlign() const { return hAlign_; }
    void setHAlign(HAlign a) { hAlign_ = a; }
    VAlign vAlign() const { return vAlign_; }
    void setVAlign(VAlign a) { vAlign_ = a; }
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool w) { wordWrap_ = w; }
    DisplayFormat displayFormat() const { return format_; }
    void setDisplayFormat(const DisplayFormat &f) { format_ = f; }
    // A free text the program uses to find memos ("CURRENCY", "TITLE"...).
    QString tag() const { return tag_; }
    void setTag(const QString &t) { tag_ = t; }
    // Off: brackets are printed as they are.
    bool allowExpressions() const { return expressions_; }
    void setAllowExpressions(bool on) { expressions_ = on; }
    // Numeric zero values print as nothing.
    bool hideZeros() const { return hideZeros_; }
    void setHideZeros(bool on) { hideZeros_ = on; }

private:
    QString text_;
    FontSpec font_;
    HAlign hAlign_ = HAlign::Left;
    VAlign vAlign_ = VAlign::Top;
    bool wordWrap_ = true;
    DisplayFormat format_;
    QString tag_;
    bool expressions_ = true;
    bool hideZeros_ = false;
};

// A straight line from (left, top) to (left + width, top + height): width 0
// gives a vertical line, height 0 a horizontal one.
class LineObject : public ReportObject {
public:
    LineObject() = default;
    ObjectType type() const override { return ObjectType::Line; }
    std::unique_ptr<ReportObject> clone() const override;

    double penWidth() const { return penWidth_; }
    void setPenWidth(double w) { penWidth_ = w; }
    QColor color() const { return color_; }
    void setColor(const QColor &c) { color_ = c; }
    PenStyle penStyle() const { return style_; }
    void setPenStyle(PenStyle s) { style_ = s; }

private:
    double penWidth_ = 0.5;
    QColor color_ = QColor(0, 0, 0);
    PenStyle style_ = PenStyle::Solid;
};

// Rectangle, rounded rectangle or ellipse, with an optional gradient fill.
class ShapeObject : public ReportObject {
public:
    enum class Shape { Rectangle, RoundRect, Ellipse };
    enum class Gradient { None, Horizontal, Vertical };

    ShapeObject() = default;
    ObjectType type() const override { return ObjectType::Shape; }
    std::unique_ptr<ReportObject> clone() const override;

    Shape shape() const { return shape_; }
    void setShape(Shape s) { shape_ = s; }
    double penWidth() const { return penWidth_; }
    void setPenWidth(double w) { penWidth_ = w; }
    // Invalid: no outline.
    QColor penColor() const { return penColor_; }
    void setPenColor(const QColor &c) { penColor_ = c; }
    PenStyle penStyle() const { return penStyle_; }
    void setPenStyle(PenStyle s) { penStyle_ = s; }
    // The fill is fillColor(); with a gradient it runs from fillColor() to
    // gradientEndColor().
    Gradient gradient() const { return gradient_; }
    void setGradient(Gradient g) { gradient_ = g; }
    QColor gradientEndColor() const { return gradientEnd_; }
    void setGradientEndColor(const QColor &c) { gradientEnd_ = c; }
    // Corner radius of rounded rectangles, mm.
    double cornerRadius() const { return radius_; }
    void setCornerRadius(double r) { radius_ = r; }

private:
    Shape shape_ = Shape::Rectangle;
    double penWidth_ = 0.5;
    QColor penColor_ = QColor(0, 0, 0);
    PenStyle penStyle_ = PenStyle::Solid;
    Gradient gradient_ = Gradient::None;
    QColor gradientEnd_;
    double radius_ = 2;
};

// A picture: the bytes of a JPEG, GIF or PNG (recognised by their first
// bytes) from a data field, or embedded in the template. There is no way to
// name a file.
class PictureObject : public ReportObject {
public:
    enum class Scale { Stretch, Fit, None };

    PictureObject() = default;
    ObjectType type() const override { return ObjectType::Picture; }
    std::unique_ptr<ReportObject> clone() const override;

    // An expression giving the picture bytes, usually a blob field:
    // <Article."photo"> (brackets allowed). Empty: the embedded image.
    QString dataField() const { return dataField_; }
    void setDataField(const QString &expr) { dataField_ = expr; }
    QByteArray imageData() const { return image_; }
    void setImageData(const QByteArray &bytes) { image_ = bytes; }
    Scale scale() const { return scale_; }
    void setScale(Scale s) { scale_ = s; }
    bool isCentered() const { return center_; }
    void setCentered(bool c) { center_ = c; }

private:
    QString dataField_;
    QByteArray image_;
    Scale scale_ = Scale::Fit;
    bool center_ = true;
};

class BarcodeObject : public ReportObject {
public:
    BarcodeObject() = default;
    ObjectType type() const override { return ObjectType::Barcode; }
    std::unique_ptr<ReportObject> clone() const override;

    Symbology symbology() const { return symbology_; }
    void setSymbology(Symbology s) { symbology_ = s; }
    // The data, as a memo text: "[Article.Code_barre]".
    QString text() const { return text_; }
    void setText(const QString &t) { text_ = t; }
    // Optional expression giving the symbology's stored name per record
    // (<Article."CODE_BARRE_TYPE">); an empty or unknown name keeps
    // symbology().
    QString symbologyExpression() const { return symbologyExpr_; }
    void setSymbologyExpression(const QString &e) { symbologyExpr_ = e; }
    bool showText() const { return showText_; }
    void setShowText(bool s) { showText_ = s; }
    FontSpec font() const { return font_; }
    void setFont(const FontSpec &f) { font_ = f; }
    QColor color() const { return color_; }
    void setColor(const QColor &c) { color_ = c; }

private:
    Symbology symbology_ = Symbology::Code128;
    QString text_;
    QString symbologyExpr_;
    bool showText_ = true;
    FontSpec font_ = FontSpec{QStringLiteral("Arial"), 8};
    QColor color_ = QColor(0, 0, 0);
};

// ---- bands --------------------------------------------------------------------

enum class BandType {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    ColumnHeader,
    Header,
    GroupHeader,
    MasterData,
    DetailData,
    GroupFooter,
    Footer,
};
QString bandTypeName(BandType t);
bool bandTypeFromName(const QString &name, BandType *out);

class Band {
public:
    Band(BandType type, const QString &name = {});
    ~Band();
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    BandType type() const { return type_; }
    QString name() const { return name_; }
    void setName(const QString &n) { name_ = n; }
    double height() const { return height_; }
    void setHeight(double h) { height_ = h; }
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    // Grows to hold objects that grow.
    bool stretch() const { return stretch_; }
    void setStretch(bool s) { stretch_ = s; }
    // Data band: the record and its details stay on one page when they can.
    // Group header: the whole group does.
    bool keepTogether() const { return keepTogether_; }
    void setKeepTogether(bool k) { keepTogether_ = k; }
    // Group header: each group starts a page; data band: each record does.
    bool startNewPage() const { return startNewPage_; }
    void setStartNewPage(bool s) { startNewPage_ = s; }
    // Page header and footer.
    bool printOnFirstPage() const { return onFirst_; }
    void setPrintOnFirstPage(bool p) { onFirst_ = p; }
    bool printOnLastPage() const { return onLast_; }
    void setPrintOnLastPage(bool p) { onLast_ = p; }
    // Header and group header: printed again at the top of each page the
    // block or group continues on.
    bool reprintOnNewPage() const { return reprint_; }
    void setReprintOnNewPage(bool r) { reprint_ = r; }
    // Group header: the expression whose change starts a group
    // (<Lignes."Famille">).
    QString condition() const { return condition_; }
    void setCondition(const QString &c) { condition_ = c; }
    // Group footer: the name of its group header; empty pairs it with the
    // innermost header without a footer.
    QString group() const { return group_; }
    void setGroup(const QString &g) { group_ = g; }
    // Data bands: the data source's name. Without one a master band prints
    // rowCount() times.
    QString dataSet() const { return dataSet_; }
    void setDataSet(const QString &d) { dataSet_ = d; }
    int rowCount() const { return rowCount_; }
    void setRowCount(int n) { rowCount_ = n; }
    // Master band: also printed when its details have no record.
    bool printIfDetailEmpty() const { return printIfDetailEmpty_; }
    void setPrintIfDetailEmpty(bool p) { printIfDetailEmpty_ = p; }

    const std::vector<std::unique_ptr<ReportObject>> &objects() const { return objects_; }
    // Takes ownership; returns the object.
    ReportObject *addObject(std::unique_ptr<ReportObject> object);
    template <class T> T *add(const QString &name = {})
    {
        auto o = std::make_unique<T>();
        o->setName(name);
        return static_cast<T *>(addObject(std::move(o)));
    }
    TextObject *addText(const QString &name, double left, double top, double width, double height,
                        const QString &text);
    LineObject *addLine(const QString &name, double x1, double y1, double x2, double y2);
    std::unique_ptr<ReportObject> takeObject(ReportObject *object);
    ReportObject *findObject(const QString &name) const;

    ReportPage *page() const { return page_; }

private:
    friend class ReportPage;
    BandType type_;
    QString name_;
    double height_ = 5;
    bool visible_ = true;
    bool stretch_ = false;
    bool keepTogether_ = false;
    bool startNewPage_ = false;
    bool onFirst_ = true;
    bool onLast_ = true;
    bool reprint_ = false;
    QString condition_;
    QString group_;
    QString dataSet_;
    int rowCount_ = 1;
    bool printIfDetailEmpty_ = true;
    std::vector<std::unique_ptr<ReportObject>> objects_;
    ReportPage *page_ = nullptr;
};

// ---- pages ----------------------------------------------------------------

class ReportPage {
public:
    explicit ReportPage(const QString &name = {});
    ~ReportPage();
    ReportPage(const ReportPage &) = delete;
    ReportPage &operator=(const ReportPage &) = delete;

    QString name() const { return name_; }
    void setName(const QString &n) { name_ = n; }
    // Paper size in portrait, mm (A4 by default); landscape swaps them.
    double paperWidth() const { return paperWidth_; }
    double paperHeight() const { return paperHeight_; }
    void setPaperSize(double width, double height);
    bool isLandscape() const { return landscape_; }
    void setLandscape(bool l) { landscape_ = l; }
    // The sheet as printed (orientation applied).
    double pageWidth() const { return landscape_ ? paperHeight_ : paperWidth_; }
    double pageHeight() const { return landscape_ ? paperWidth_ : paperHeight_; }
    double leftMargin() const { return left_; }
    double topMargin() const { return top_; }
    double rightMargin() const { return right_; }
    double bottomMargin() const { return bottom_; }
    void setMargins(double left, double top, double right, double bottom);
    // Printable width between the margins.
    double bodyWidth() const { return pageWidth() - left_ - right_; }

    const std::vector<std::unique_ptr<Band>> &bands() const { return bands_; }
    Band *addBand(BandType type, const QString &name = {}, double height = 5);
    Band *addBand(std::unique_ptr<Band> band);
    Band *insertBand(int index, std::unique_ptr<Band> band);
    std::unique_ptr<Band> takeBand(Band *band);
    Band *findBand(const QString &name) const;

    Report *report() const { return report_; }

private:
    friend class Report;
    QString name_;
    double paperWidth_ = 210, paperHeight_ = 297;
    bool landscape_ = false;
    double left_ = 10, top_ = 10, right_ = 10, bottom_ = 10;
    std::vector<std::unique_ptr<Band>> bands_;
    Report *report_ = nullptr;
};

// ---- the report ---------------------------------------------------------------

struct ReportVariable {
    QString name;
    // An expression ("'Facture'", "<Lignes.\"Total\">"); the host may instead
    // give a value when it prepares the report.
    QString expression;
    bool operator==(const ReportVariable &o) const = default;
};

class Report {
public:
    // Limits on what load() accepts.
    static constexpr qsizetype MaxTemplateBytes = 20 * 1024 * 1024;
    static constexpr int MaxElements = 100000;
    static constexpr int MaxDepth = 16;
    // Version written by save(); load() reads this one and earlier ones.
    static constexpr int FormatVersion = 1;

    Report();
    ~Report();
    Report(Report &&) noexcept;
    Report &operator=(Report &&) noexcept;

    // The template as our XML. save() is canonical: loading its output and
    // saving again gives the same bytes. load() replaces everything; on
    // error (ReportError, Code::Template) the report is left as it was.
    void load(const QByteArray &xml);
    QByteArray save() const;
    static Report fromXml(const QByteArray &xml);
    Report clone() const;
    void clear();

    QString name() const { return name_; }
    void setName(const QString &n) { name_ = n; }
    QString description() const { return description_; }
    void setDescription(const QString &d) { description_ = d; }

    const std::vector<std::unique_ptr<ReportPage>> &pages() const { return pages_; }
    ReportPage *addPage(const QString &name = {});
    ReportPage *page(int index) const;

    // Variables the template declares (the host can add values of its own
    // when it prepares the report).
    const QList<ReportVariable> &variables() const { return variables_; }
    void setVariable(const QString &name, const QString &expression);
    void removeVariable(const QString &name);
    // Data source names the template expects (informative: the designer's
    // data list).
    QStringList dataSetNames() const { return dataSets_; }
    void setDataSetNames(const QStringList &names) { dataSets_ = names; }

    // ---- finding and walking objects --------------------------------------
    // Names are compared without regard to case.
    ReportObject *findObject(const QString &name) const;
    TextObject *findText(const QString &name) const;
    Band *findBand(const QString &name) const;
    // Every object, page by page and band by band, in order.
    std::vector<ReportObject *> objects() const;
    std::vector<TextObject *> textObjects() const;
    // Text objects whose tag equals tag exactly.
    std::vector<TextObject *> textObjectsByTag(const QString &tag) const;
    void forEachObject(const std::function<void(ReportObject &)> &fn) const;

    // Mirrors every page horizontally for right-to-left reading: objects
    // move to the other side and left/right alignments swap.
    void mirror();

private:
    QString name_;
    QString description_;
    std::vector<std::unique_ptr<ReportPage>> pages_;
    QList<ReportVariable> variables_;
    QStringList dataSets_;
};

} // namespace tdv::report
