#pragma once
// Prepared pages: what a report looks like once its data has been laid out,
// as positioned primitives (text runs, lines, boxes, images, bar codes) in
// millimetres from the sheet's top-left corner. The preview, the printer
// and every export draw from here; the print queue stores them
// (serialize/deserialize) and prints them later exactly as they were.

#include "platform/report/ReportModel.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <variant>
#include <vector>

namespace tdv::report {

// A text object's lines as laid out. Lines are drawn from top (mm from the
// sheet's top) every lineHeight, each aligned in rect by hAlign; ascent
// places the baseline under the line's top.
struct TextRun {
    QRectF rect;
    int font = 0; // index in PreparedReport::fonts()
    HAlign hAlign = HAlign::Left;
    QStringList lines;
    double top = 0;
    double lineHeight = 0;
    double ascent = 0;
    // Whether the text spills out of rect (drawn clipped). Text the box
    // cannot show is left out of lines and marked with an ellipsis instead,
    // so this only holds a line taller than its box.
    bool clipped = false;
    // The text as the object shows it, not broken into lines: what the
    // spreadsheet and document exports put in a cell.
    QString value;
    // The value when the text shows one number (spreadsheets keep it as a
    // number); invalid otherwise.
    QVariant number;
    int band = -1; // index in PreparedPage::bands

    bool operator==(const TextRun &o) const = default;
};

struct LineItem {
    QPointF from, to;
    double width = 0.5; // points
    QColor color;
    PenStyle style = PenStyle::Solid;

    bool operator==(const LineItem &o) const = default;
};

// A filled and/or outlined box: shapes, frames and backgrounds of objects.
struct BoxItem {
    QRectF rect;
    ShapeObject::Shape shape = ShapeObject::Shape::Rectangle;
    double radius = 0;
    QColor fill; // invalid: none
    ShapeObject::Gradient gradient = ShapeObject::Gradient::None;
    QColor gradientEnd;
    int sides = 0; // outlined sides (FrameSpec::Side); 0: no outline
    double penWidth = 0.5;
    QColor penColor;
    PenStyle penStyle = PenStyle::Solid;

    bool operator==(const BoxItem &o) const = default;
};

struct ImageItem {
    QRectF rect;
    int image = 0; // index in PreparedReport::images()

    bool operator==(const ImageItem &o) const = default;
};

// The bars of a bar code, filled in color (its text is a TextRun).
struct BarcodeItem {
    QRectF rect;
    std::vector<QRectF> bars;
    QColor color;

    bool operator==(const BarcodeItem &o) const = default;
};

using PageItem = std::variant<TextRun, LineItem, BoxItem, ImageItem, BarcodeItem>;

// Where a band was printed on the page.
struct BandBox {
    BandType type = BandType::MasterData;
    QRectF rect;
    bool operator==(const BandBox &o) const = default;
};

struct PreparedPage {
    QSizeF size; // mm
    std::vector<PageItem> items;
    std::vector<BandBox> bands;

    bool operator==(const PreparedPage &o) const = default;
};

struct TextHit {
    int page = -1;
    QRectF rect;
};

class PreparedReport {
public:
    // Limits on what deserialize() accepts.
    static constexpr qsizetype MaxSerializedBytes = 512LL * 1024 * 1024;
    static constexpr int FormatVersion = 3;

    QString name() const { return name_; }
    void setName(const QString &n) { name_ = n; }

    int pageCount() const { return int(pages_.size()); }
    const PreparedPage &page(int index) const { return pages_[size_t(index)]; }
    PreparedPage &page(int index) { return pages_[size_t(index)]; }
    const std::vector<PreparedPage> &pages() const { return pages_; }
    PreparedPage &addPage(const QSizeF &size);
    void clear();

    const std::vector<FontSpec> &fonts() const { return fonts_; }
    // The index of an equal font, added when new.
    int fontIndex(const FontSpec &font);
    // Encoded picture bytes (JPEG, PNG, GIF); equal pictures are kept once.
    const std::vector<QByteArray> &images() const { return images_; }
    int imageIndex(const QByteArray &encoded);

    // What the preparation could not print and why, in the engine's
    // language ("Page 2, Code : Un code EAN-13 s'écrit avec…"): an object
    // left empty says so here. Equal sentences are kept once.
    const QStringList &problems() const { return problems_; }
    void addProblem(const QString &problem);

    // Every text run containing text, page by page, from `fromPage`.
    std::vector<TextHit> findText(const QString &text, Qt::CaseSensitivity cs = Qt::CaseInsensitive,
                                  int fromPage = 0) const;
    // The page's text, run by run in drawing order, lines joined by "\n".
    QString pageText(int page) const;

    // Our own binary form, versioned and compressed. deserialize() throws
    // ReportError (Code::Prepared) on anything it cannot read.
    QByteArray serialize() const;
    static PreparedReport deserialize(const QByteArray &data);

    bool operator==(const PreparedReport &o) const
    {
        return name_ == o.name_ && pages_ == o.pages_ && fonts_ == o.fonts_ && images_ == o.images_ &&
               problems_ == o.problems_;
    }

private:
    QString name_;
    std::vector<PreparedPage> pages_;
    std::vector<FontSpec> fonts_;
    QHash<QString, int> fontLookup_;
    std::vector<QByteArray> images_;
    QHash<QByteArray, int> imageLookup_;
    QStringList problems_;
};

} // namespace tdv::report
