/*
 * Draws a report page as a sheet on which each band is a row: a coloured caption strip, then a
 * body showing the band's objects over a grid. It also lets the user select, move and resize
 * objects, and drag band heights, with the mouse and keys. layoutRows turns the page's millimetres
 * into pixel rectangles kept in rows_, and every hit test, paint and millimetre conversion reads
 * those rows, so they must be laid out again (refresh) after the page, zoom or a band height
 * changes. A press picks a drag mode and keeps the starting geometry; moves apply the pointer's
 * offset to that geometry; release may carry a moved object into another band. Results go out as
 * signals: selectionChanged, edited (true only after an object changed band), editRequested,
 * deleteRequested, fieldDropped, objectToggled and pointerMoved.
 */
#include "DesignCanvas.h"

#include "platform/report/ReportEngine.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tdv::report::detail {

namespace {

constexpr double HandleSize = 6;  // pixels
// bandEdgeAt accepts a point up to this many pixels above or below a body's bottom edge.
constexpr double EdgeGrip = 3;    // pixels either side of a band's bottom edge
constexpr double BandSpacing = 2; // pixels between a band and the next caption

// Band types are paired by colour; a value outside the listed cases falls through to grey.
QColor captionColor(BandType type)
{
    switch (type) {
    case BandType::ReportTitle:
    case BandType::ReportSummary:
        return QColor(0xe6, 0xdc, 0xf0);
    case BandType::PageHeader:
    case BandType::PageFooter:
    case BandType::ColumnHeader:
        return QColor(0xda, 0xe4, 0xef);
    case BandType::Header:
    case BandType::Footer:
        return QColor(0xf3, 0xe2, 0xc7);
    case BandType::GroupHeader:
    case BandType::GroupFooter:
        return QColor(0xd6, 0xea, 0xd6);
    case BandType::MasterData:
    case BandType::DetailData:
        return QColor(0xf8, 0xee, 0xb8);
    }
    return QColor(0xe0, 0xe0, 0xe0);
}

// Any value not listed draws solid.
Qt::PenStyle qtStyle(PenStyle s)
{
    switch (s) {
    case PenStyle::Solid:
        return Qt::SolidLine;
    case PenStyle::Dash:
        return Qt::DashLine;
    case PenStyle::Dot:
        return Qt::DotLine;
    case PenStyle::DashDot:
        return Qt::DashDotLine;
    }
    return Qt::SolidLine;
}

// Projects p onto the segment and clamps the parameter to 0..1, so past either end the distance is
// taken to the nearer end point. Example: a=(0,0), b=(10,0), p=(15,3) gives t=1.5, clamped to 1,
// q=(10,0), distance hypot(5,3) ≈ 5.83.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // A zero-length segment gives t=0, so the distance is to a and there is no division by zero.
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * ab;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

bool isLine(const ReportObject &o)
{
    return o.type() == ObjectType::Line;
}

} // namespace

// Mouse tracking makes mouseMoveEvent run with no button held (cursor hints, pointerMoved); strong
// focus lets the arrow and Delete keys reach keyPressEvent; paintEvent fills the whole widget
// first, hence the opaque-paint attribute.
DesignCanvas::DesignCanvas(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DesignCanvas::setPage(ReportPage *page)
{
    // The selection and any drag are cleared so that no pointer into the previous page's bands or
    // objects stays in use.
    page_ = page;
    band_ = nullptr;
    object_ = nullptr;
    drag_ = Drag::None;
    refresh();
}

void DesignCanvas::setZoom(double zoom)
{
    // Every pixel rectangle depends on the zoom, so the rows are laid out again.
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    refresh();
}

void DesignCanvas::setGridStep(double mm)
{
    // The grid only changes painting and snapping, not the layout, so a repaint is enough; the
    // floor of 0.1 mm keeps snapped() from dividing by zero.
    grid_ = std::max(0.1, mm);
    update();
}

double DesignCanvas::pixelsPerMm() const
{
    // Example: at 96 dpi and zoom 1, 96 / 25.4 ≈ 3.78 pixels per millimetre.
    return zoom_ * logicalDpiX() / 25.4;
}

// Rows are stacked in band order from the top margin, each a caption of CaptionHeight, then a body
// of the band's height in pixels, then BandSpacing. Example: with k=4, a 12.5 mm band gets a 50 px
// body.
void DesignCanvas::layoutRows()
{
    rows_.clear();
    if (!page_) {
        sheet_ = QRectF();
        return;
    }
    const double k = pixelsPerMm();
    const double sheetWidth = std::round(page_->pageWidth() * k);
    const double left = SheetMargin + std::round(page_->leftMargin() * k);
    // At least 10 px wide, so a page with a tiny or negative body width still shows its bands.
    const double width = std::max(10.0, std::round(page_->bodyWidth() * k));
    double y = SheetMargin + std::round(page_->topMargin() * k);
    for (const auto &b : page_->bands()) {
        Row row;
        row.band = b.get();
        row.caption = QRectF(left, y, width, CaptionHeight);
        y += CaptionHeight;
        // A negative band height is drawn as an empty body.
        row.body = QRectF(left, y, width, std::round(std::max(0.0, b->height()) * k));
        y += row.body.height() + BandSpacing;
        rows_.push_back(row);
    }
    // The sheet grows beyond the page height when the captions and bands need more room, so the
    // last band always lies on the paper.
    const double used = y - SheetMargin + std::round(page_->bottomMargin() * k);
    sheet_ =
        QRectF(SheetMargin, SheetMargin, sheetWidth, std::max(used, std::round(page_->pageHeight() * k)));
}

void DesignCanvas::refresh()
{
    layoutRows();
    // The widget takes the sheet's size, so a change of zoom or band height also changes its
    // extent.
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize DesignCanvas::sizeHint() const
{
    // Without a page, the sheet is null and a fixed size is given.
    if (sheet_.isNull())
        return QSize(400, 300);
    // SheetMargin is added on the right and bottom as it already lies left of and above the sheet.
    return QSize(int(std::ceil(sheet_.right() + SheetMargin)), int(std::ceil(sheet_.bottom() + SheetMargin)));
}

// A linear search; null for a band that is not on the current page.
const DesignCanvas::Row *DesignCanvas::rowOf(const Band *band) const
{
    for (const Row &r : rows_) {
        if (r.band == band)
            return &r;
    }
    return nullptr;
}

QRectF DesignCanvas::bandBody(const Band *band) const
{
    const Row *r = rowOf(band);
    // An empty rectangle for a band without a row, so objectRect then places its objects from the
    // widget's origin.
    return r ? r->body : QRectF();
}

// Width and height are not normalized: a line's negative size gives an inverted rectangle, which
// callers normalize when they need a box.
QRectF DesignCanvas::objectRect(const Band *band, const ReportObject &o) const
{
    const QRectF body = bandBody(band);
    const double k = pixelsPerMm();
    return QRectF(body.x() + o.left() * k, body.y() + o.top() * k, o.width() * k, o.height() * k);
}

// The caption counts as part of the band, so clicking a caption selects the band.
Band *DesignCanvas::bandAt(const QPointF &pos) const
{
    for (const Row &r : rows_) {
        if (r.caption.contains(pos) || r.body.contains(pos))
            return r.band;
    }
    return nullptr;
}

// The selected object is tried first with a 2 px margin and no need to be inside its band's body,
// so it stays grabbable where it sticks out or lies under another object.
ReportObject *DesignCanvas::objectAt(const QPointF &pos) const
{
    for (const Row &row : rows_) {
        // Objects may stick out of their band: look at every band, topmost
        // (last drawn) object first, the selected one before all.
        if (object_ && object_->band() == row.band) {
            const QRectF r = objectRect(row.band, *object_);
            if (isLine(*object_) ? distanceToSegment(pos, r.topLeft(), r.bottomRight()) <= 4
                                 : r.normalized().adjusted(-2, -2, 2, 2).contains(pos))
                return object_;
        }
    }
    // Then bands from the last row up, and in each band objects from the last drawn, so the
    // topmost object wins. A line is hit within 4 px of its segment; any other object needs the
    // point inside its rectangle grown by 1 px and inside its own band's body.
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        const auto &objects = row->band->objects();
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            const ReportObject &o = **it;
            const QRectF r = objectRect(row->band, o);
            if (isLine(o)) {
                if (distanceToSegment(pos, r.topLeft(), r.bottomRight()) <= 4)
                    return it->get();
            } else if (r.normalized().adjusted(-1, -1, 1, 1).contains(pos) && row->body.contains(pos)) {
                return it->get();
            }
        }
    }
    return nullptr;
}

// The inverse of objectRect; the result can be negative or beyond the band when the point lies
// outside its body.
QPointF DesignCanvas::toBandMm(const Band *band, const QPointF &pos) const
{
    const QRectF body = bandBody(band);
    const double k = pixelsPerMm();
    return QPointF((pos.x() - body.x()) / k, (pos.y() - body.y()) / k);
}

// Without snapping, or with `free` (Alt held), the value is only rounded to 0.1 mm: 6.34 gives
// 6.3. With snapping it goes to the nearest grid multiple: grid 2.5 and 6.3 give round(2.52)=3, so
// 7.5.
double DesignCanvas::snapped(double mm, bool free) const
{
    if (!snap_ || free)
        return std::round(mm * 10) / 10;
    return std::round(mm / grid_) * grid_;
}

// Unlike select, this emits nothing and repaints even when the selection is unchanged.
void DesignCanvas::setSelection(Band *band, ReportObject *object)
{
    // An object's own band overrides the band given.
    if (object)
        band = object->band();
    band_ = band;
    object_ = object;
    update();
}

void DesignCanvas::select(Band *band, ReportObject *object)
{
    if (object)
        band = object->band();
    // Clicking what is already selected sends no second selectionChanged.
    if (band == band_ && object == object_)
        return;
    band_ = band;
    object_ = object;
    update();
    Q_EMIT selectionChanged(band_, object_);
}

// ---- drawing ------------------------------------------------------------------

void DesignCanvas::drawObject(QPainter &p, const ReportObject &o, const QRectF &r) const
{
    // Draws one object inside r, which objectRect gave; every millimetre size is multiplied by k,
    // and font sizes by the zoom.
    const double k = pixelsPerMm();
    // Widths are in points: ×25.4/72 gives millimetres, ×k gives pixels, never under 1 px.
    // Example: 1 pt at k=4 ≈ 1.41 px. An invalid colour draws black.
    auto penFor = [k](double widthPt, const QColor &color, PenStyle style) {
        QPen pen(color.isValid() ? color : QColor(0, 0, 0));
        pen.setWidthF(std::max(1.0, widthPt * 25.4 / 72 * k));
        pen.setStyle(qtStyle(style));
        return pen;
    };
    const QRectF box = r.normalized();
    const QPen designOutline(QColor(150, 150, 150), 1, Qt::DotLine);

    // Fills first, then draws only the sides set in the frame; an object with no sides gets a
    // dotted grey outline, so its extent stays visible.
    auto drawFrame = [&] {
        const FrameSpec f = o.frame();
        if (o.fillColor().isValid())
            p.fillRect(box, o.fillColor());
        if (!f.sides) {
            p.setPen(designOutline);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            return;
        }
        p.setPen(penFor(f.width, f.color, f.style));
        if (f.sides & FrameSpec::Left)
            p.drawLine(box.topLeft(), box.bottomLeft());
        if (f.sides & FrameSpec::Top)
            p.drawLine(box.topLeft(), box.topRight());
        if (f.sides & FrameSpec::Right)
            p.drawLine(box.topRight(), box.bottomRight());
        if (f.sides & FrameSpec::Bottom)
            p.drawLine(box.bottomLeft(), box.bottomRight());
    };
    // The font size follows only the zoom, with a floor of 1 pt.
    auto fontOf = [this](const FontSpec &spec) {
        QFont f(printedFamily(spec.family)); // as it will print
        f.setPointSizeF(std::max(1.0, spec.size * zoom_));
        f.setBold(spec.bold);
        f.setItalic(spec.italic);
        f.setUnderline(spec.underline);
        f.setStrikeOut(spec.strikeOut);
        return f;
    };

    switch (o.type()) {
    case ObjectType::Text: {
        const auto &t = static_cast<const TextObject &>(o);
        drawFrame();
        const FontSpec spec = t.font();
        p.setFont(fontOf(spec));
        p.setPen(spec.color.isValid() ? spec.color : QColor(0, 0, 0));
        int flags = 0;
        switch (t.hAlign()) {
        case HAlign::Left:
        case HAlign::Justify:
            // Justify has no flag of its own here and draws as left-aligned text.
            flags |= Qt::AlignLeft;
            break;
        case HAlign::Center:
            flags |= Qt::AlignHCenter;
            break;
        case HAlign::Right:
            flags |= Qt::AlignRight;
            break;
        }
        switch (t.vAlign()) {
        case VAlign::Top:
            flags |= Qt::AlignTop;
            break;
        case VAlign::Center:
            flags |= Qt::AlignVCenter;
            break;
        case VAlign::Bottom:
            flags |= Qt::AlignBottom;
            break;
        }
        if (t.wordWrap())
            flags |= Qt::TextWordWrap;
        // The clip and font changes are undone by restore so they do not carry over to the next
        // object; IntersectClip keeps the band clip set by paintEvent.
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
        // Half a millimetre of padding on the left and right only.
        const double pad = 0.5 * k;
        p.drawText(box.adjusted(pad, 0, -pad, 0), flags, t.text());
        p.restore();
        break;
    }
    case ObjectType::Line: {
        const auto &l = static_cast<const LineObject &>(o);
        p.setPen(penFor(l.penWidth(), l.color(), l.penStyle()));
        // Uses r, not the normalized box, so the line runs from its start point to its end point
        // even when its size is negative.
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    }
    case ObjectType::Shape: {
        const auto &s = static_cast<const ShapeObject &>(o);
        QPainterPath path;
        switch (s.shape()) {
        case ShapeObject::Shape::Rectangle:
            path.addRect(box);
            break;
        case ShapeObject::Shape::RoundRect:
            path.addRoundedRect(box, s.cornerRadius() * k, s.cornerRadius() * k);
            break;
        case ShapeObject::Shape::Ellipse:
            path.addEllipse(box);
            break;
        }
        if (s.fillColor().isValid())
            p.fillPath(path, s.fillColor());
        // With no pen colour or a zero width, the dotted design outline marks the shape instead.
        if (s.penColor().isValid() && s.penWidth() > 0) {
            p.setPen(penFor(s.penWidth(), s.penColor(), s.penStyle()));
        } else {
            p.setPen(designOutline);
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        break;
    }
    // The image is decoded on every paint. Fit scales it into the box keeping its proportions and
    // centres it; any other scale stretches it to the box. Without data, or when decoding fails, a
    // grey crossed box shows the data field's name.
    case ObjectType::Picture: {
        const auto &pic = static_cast<const PictureObject &>(o);
        QImage image;
        if (!pic.imageData().isEmpty())
            image.loadFromData(pic.imageData());
        if (!image.isNull()) {
            QRectF target = box;
            if (pic.scale() == PictureObject::Scale::Fit) {
                QSizeF s = image.size();
                s.scale(box.size(), Qt::KeepAspectRatio);
                target = QRectF(QPointF(), s);
                target.moveCenter(box.center());
            }
            p.drawImage(target, image);
        } else {
            p.fillRect(box, QColor(0xee, 0xee, 0xee));
            p.setPen(QPen(QColor(170, 170, 170), 1));
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            QFont f = font();
            f.setPointSizeF(std::max(6.0, 8 * zoom_));
            p.setFont(f);
            p.setPen(QColor(70, 70, 70));
            p.drawText(box.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, pic.dataField());
        }
        // The frame comes after the image so that it is drawn over it.
        drawFrame();
        break;
    }
    case ObjectType::Barcode: {
        const auto &bc = static_cast<const BarcodeObject &>(o);
        if (o.fillColor().isValid())
            p.fillRect(box, o.fillColor());
        // The text band is capped at 30% of the height; otherwise it is the font size in points
        // turned into pixels, ×1.3 for the line height.
        const double textHeight =
            bc.showText() ? std::min(box.height() * 0.3, bc.font().size * 25.4 / 72 * k * 1.3) : 0;
        const QRectF bars(box.left(), box.top(), box.width(), box.height() - textHeight);
        // A stand-in pattern: the real bars depend on the data printed.
        const QColor ink = bc.color().isValid() ? bc.color() : QColor(0, 0, 0);
        // One module is 0.33 mm, never under 1 px. Bars start 2 modules in and stop 3 modules
        // before the right; each bar is 1 to 3 modules wide and is followed by a gap of 1 to 3
        // modules.
        const double module = std::max(1.0, 0.33 * k);
        // The seed comes from the text's hash, forced odd, so the same text draws the same bars on
        // every paint.
        uint seed = qHash(bc.text()) | 1u;
        for (double x = bars.left() + 2 * module; x < bars.right() - 3 * module;) {
            seed = seed * 1103515245u + 12345u;
            const int w = 1 + int((seed >> 16) % 3);
            p.fillRect(QRectF(x, bars.top(), w * module, bars.height()), ink);
            seed = seed * 1103515245u + 12345u;
            x += (w + 1 + int((seed >> 16) % 3)) * module;
        }
        if (bc.showText() && textHeight > 0) {
            FontSpec spec = bc.font();
            p.setFont(fontOf(spec));
            p.setPen(ink);
            p.drawText(QRectF(box.left(), bars.bottom(), box.width(), textHeight), Qt::AlignCenter,
                       bc.text());
        }
        drawFrame();
        break;
    }
    }
}

// A line has two handles, 0 at its start and 1 at its end. Any other object has eight, clockwise
// from the top-left: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6
// bottom-left, 7 left. mouseMoveEvent's cursors and resizing depend on this order.
std::vector<QPointF> DesignCanvas::handles(const Band *band, const ReportObject &o) const
{
    const QRectF r = objectRect(band, o);
    if (isLine(o))
        return {r.topLeft(), r.bottomRight()};
    const QRectF b = r.normalized();
    return {b.topLeft(),     QPointF(b.center().x(), b.top()),
            b.topRight(),    QPointF(b.right(), b.center().y()),
            b.bottomRight(), QPointF(b.center().x(), b.bottom()),
            b.bottomLeft(),  QPointF(b.left(), b.center().y())};
}

// Drawing order: grey background, the sheet with its shadow, the dashed margin area, then each
// band's caption, grid, bottom edge and objects, and at last the selection, so handles are never
// hidden.
void DesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Paper reads left to right: "left" in a template is the left of the sheet.
    p.setLayoutDirection(Qt::LeftToRight);
    p.fillRect(rect(), QColor(0x9a, 0xa0, 0xa6));
    if (!page_)
        return;
    p.fillRect(sheet_.translated(3, 3), QColor(0, 0, 0, 60));
    p.fillRect(sheet_, Qt::white);

    // The printable area between the margins.
    if (!rows_.empty() || page_) {
        const double k = pixelsPerMm();
        const QRectF area(sheet_.left() + page_->leftMargin() * k, sheet_.top() + page_->topMargin() * k,
                          page_->bodyWidth() * k,
                          sheet_.height() - (page_->topMargin() + page_->bottomMargin()) * k);
        p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
        p.drawRect(area);
    }

    const double k = pixelsPerMm();
    const double gridPx = grid_ * k;
    for (const Row &row : rows_) {
        // A band draws as selected only when no object is selected; its caption is bold whenever
        // it is the current band.
        const bool selectedBand = row.band == band_ && !object_;
        // Caption strip.
        QColor c = captionColor(row.band->type());
        p.fillRect(row.caption, selectedBand ? c.darker(115) : c);
        p.setPen(QPen(c.darker(140), 1));
        p.drawRect(row.caption);
        QFont f = font();
        f.setBold(row.band == band_);
        p.setFont(f);
        p.setPen(QColor(40, 40, 40));
        // The caption callback, when set, names the band; the text is elided to fit between 6 px
        // of padding on each side.
        const QString caption = caption_ ? caption_(*row.band) : row.band->name();
        p.drawText(row.caption.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(caption, Qt::ElideRight, int(row.caption.width() - 12)));

        // Body with its grid.
        p.fillRect(row.body, Qt::white);
        // Grid dots are drawn only when they are at least 5 px apart; the 0.1 px slack lets a dot
        // on the right or bottom edge survive rounding.
        if (gridPx >= 5) {
            p.setPen(QPen(QColor(190, 196, 204), 1));
            for (double y = row.body.top(); y <= row.body.bottom() + 0.1; y += gridPx) {
                for (double x = row.body.left(); x <= row.body.right() + 0.1; x += gridPx)
                    p.drawPoint(QPointF(x, y));
            }
        }
        p.setPen(QPen(selectedBand ? QColor(40, 90, 200) : QColor(170, 170, 170), 1,
                      selectedBand ? Qt::SolidLine : Qt::DashLine));
        p.drawLine(row.body.bottomLeft(), row.body.bottomRight());

        p.save();
        // Objects are clipped to their band's body grown by 1 px, so frames on the body's edge
        // stay visible.
        p.setClipRect(row.body.adjusted(-1, -1, 1, 1));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        for (const auto &o : row.band->objects()) {
            // Invisible objects are drawn at 40% opacity; opacity is reset after each object.
            if (!o->isVisible())
                p.setOpacity(0.4);
            drawObject(p, *o, objectRect(row.band, *o));
            p.setOpacity(1);
        }
        p.restore();
    }

    // The selection on top of everything.
    for (ReportObject *o : extra_) {
        // Other members of a multiple selection get a dashed box; the primary object, objects
        // without a band and those on another page are skipped.
        if (o == object_ || !o->band() || o->band()->page() != page_)
            continue;
        p.setPen(QPen(QColor(40, 90, 200), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(objectRect(o->band(), *o).normalized());
    }
    if (object_ && object_->band()) {
        const QRectF r = objectRect(object_->band(), *object_);
        p.setPen(QPen(QColor(40, 90, 200), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // A line gets no box, only its two end handles.
        if (!isLine(*object_))
            p.drawRect(r.normalized());
        p.setPen(QPen(QColor(20, 60, 160), 1));
        p.setBrush(QColor(255, 255, 255));
        for (const QPointF &h : handles(object_->band(), *object_))
            p.drawRect(QRectF(h.x() - HandleSize / 2, h.y() - HandleSize / 2, HandleSize, HandleSize));
    }
}

// ---- mouse and keys ----------------------------------------------------------------

int DesignCanvas::handleAt(const QPointF &pos) const
{
    // The index into handles() of the selected object's handle under pos, with a tolerance of
    // HandleSize/2 + 1 = 4 px on each axis; -1 when there is none or nothing is selected.
    if (!object_ || !object_->band())
        return -1;
    const std::vector<QPointF> hs = handles(object_->band(), *object_);
    for (size_t i = 0; i < hs.size(); ++i) {
        if (std::abs(pos.x() - hs[i].x()) <= HandleSize / 2 + 1 &&
            std::abs(pos.y() - hs[i].y()) <= HandleSize / 2 + 1)
            return int(i);
    }
    return -1;
}

// Within a body's horizontal extent and EdgeGrip of its bottom edge; the first row found wins.
Band *DesignCanvas::bandEdgeAt(const QPointF &pos) const
{
    for (const Row &r : rows_) {
        if (pos.x() >= r.body.left() && pos.x() <= r.body.right() &&
            std::abs(pos.y() - r.body.bottom()) <= EdgeGrip)
            return r.band;
    }
    return nullptr;
}

void DesignCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    pressPos_ = pos;
    dragChanged_ = false;
    drag_ = Drag::None;

    // A press of any button inside a body keeps its grid-snapped millimetre position for that band
    // in lastClick_; Alt is not honoured here.
    if (Band *b = bandAt(pos); b && bandBody(b).contains(pos)) {
        const QPointF mm = toBandMm(b, pos);
        lastClick_.insert(b, QPointF(snapped(mm.x(), false), snapped(mm.y(), false)));
    }
    // Other buttons only select the object under the pointer and never start a drag.
    if (event->button() != Qt::LeftButton) {
        if (ReportObject *o = objectAt(pos))
            select(o->band(), o);
        return;
    }

    // The priority is: a handle of the selected object, a band's bottom edge, Ctrl+click, then an
    // object, then the band. Handles come first so a handle lying on a band edge resizes the
    // object.
    if (const int h = handleAt(pos); h >= 0) {
        drag_ = Drag::Resize;
        handle_ = h;
        // Resizing and moving both keep the starting geometry in millimetres; mouseMoveEvent
        // always works from it.
        startGeometry_ = QRectF(object_->left(), object_->top(), object_->width(), object_->height());
        return;
    }
    if (Band *edge = bandEdgeAt(pos)) {
        select(edge, nullptr);
        drag_ = Drag::BandHeight;
        dragBand_ = edge;
        startHeight_ = edge->height();
        return;
    }
    // Ctrl+click toggles only while an object is selected; otherwise it selects like a plain
    // click.
    if (ReportObject *o = objectAt(pos); o && (event->modifiers() & Qt::ControlModifier) && object_) {
        Q_EMIT objectToggled(o);
        return;
    }
    if (ReportObject *o = objectAt(pos)) {
        select(o->band(), o);
        drag_ = Drag::Move;
        startGeometry_ = QRectF(o->left(), o->top(), o->width(), o->height());
        return;
    }
    select(bandAt(pos), nullptr);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    // Reported over the caption too, where the millimetre position is above the body and so
    // negative.
    if (Band *b = bandAt(pos))
        Q_EMIT pointerMoved(b->name(), toBandMm(b, pos));

    if (drag_ == Drag::None) {
        // The cursor tells what a press would do.
        const int h = handleAt(pos);
        if (h >= 0) {
            if (isLine(*object_))
                setCursor(Qt::CrossCursor);
            else
                setCursor(h == 1 || h == 5   ? Qt::SizeVerCursor
                          : h == 3 || h == 7 ? Qt::SizeHorCursor
                          : h == 0 || h == 4 ? Qt::SizeFDiagCursor
                                             : Qt::SizeBDiagCursor);
        } else if (bandEdgeAt(pos)) {
            setCursor(Qt::SizeVerCursor);
        } else if (objectAt(pos)) {
            setCursor(Qt::SizeAllCursor);
        } else {
            unsetCursor();
        }
        return;
    }

    // The offset from the press in millimetres is applied to the starting geometry each time, so
    // snapping never accumulates error across moves.
    const double k = pixelsPerMm();
    const double dx = (pos.x() - pressPos_.x()) / k;
    const double dy = (pos.y() - pressPos_.y()) / k;
    const bool free = event->modifiers() & Qt::AltModifier;
    const QRectF g = startGeometry_;

    switch (drag_) {
    case Drag::None:
        return;
    case Drag::Move:
        // A move starts only once the pointer has gone 3 px on either axis; after that every step
        // applies, even back within the threshold.
        if (std::abs(pos.x() - pressPos_.x()) < 3 && std::abs(pos.y() - pressPos_.y()) < 3 && !dragChanged_)
            return;
        object_->setLeft(snapped(g.x() + dx, free));
        object_->setTop(snapped(g.y() + dy, free));
        break;
    case Drag::Resize:
        if (isLine(*object_)) {
            // Handle 0 moves the start and keeps the end fixed. Example: start (10,5), size
            // (20,0), dx=3 gives x=13, width 17, end still at 30.
            if (handle_ == 0) {
                const double endX = g.x() + g.width(), endY = g.y() + g.height();
                const double x = snapped(g.x() + dx, free), y = snapped(g.y() + dy, free);
                object_->setGeometry(x, y, endX - x, endY - y);
            } else {
                // The other handle moves the end; the size becomes the snapped end minus the
                // unchanged start.
                object_->setWidth(snapped(g.x() + g.width() + dx, free) - g.x());
                object_->setHeight(snapped(g.y() + g.height() + dy, free) - g.y());
            }
        } else {
            // Each handle moves its own edges; min and max stop an edge at the opposite one, so
            // the box collapses to zero instead of flipping. Example: dragging the left edge from
            // 10 past the right edge at 30 to 35 gives left 30 and width 0.
            double left = g.left(), top = g.top(), right = g.left() + g.width(),
                   bottom = g.top() + g.height();
            if (handle_ == 0 || handle_ == 6 || handle_ == 7)
                left = std::min(snapped(left + dx, free), right);
            if (handle_ == 2 || handle_ == 3 || handle_ == 4)
                right = std::max(snapped(right + dx, free), left);
            if (handle_ == 0 || handle_ == 1 || handle_ == 2)
                top = std::min(snapped(top + dy, free), bottom);
            if (handle_ == 4 || handle_ == 5 || handle_ == 6)
                bottom = std::max(snapped(bottom + dy, free), top);
            object_->setGeometry(left, top, right - left, bottom - top);
        }
        break;
    case Drag::BandHeight:
        // The height never goes below zero, and the rows are laid out at once because every band
        // below moves.
        dragBand_->setHeight(std::max(0.0, snapped(startHeight_ + dy, free)));
        layoutRows();
        resize(sizeHint());
        break;
    }
    dragChanged_ = true;
    update();
    // Sent on every step of a drag with the flag false.
    Q_EMIT edited(false);
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    const Drag drag = drag_;
    drag_ = Drag::None;
    // Only a move that actually changed the object can carry it to another band.
    if (drag != Drag::Move || !dragChanged_ || !object_)
        return;
    // Dropped over another band: the object goes to it, where it was seen.
    Band *target = bandAt(event->position());
    Band *source = object_->band();
    // The drop point must be inside the target's body, not its caption.
    if (!target || target == source || !bandBody(target).contains(event->position()))
        return;
    const double k = pixelsPerMm();
    // The object's top is converted from pixels to the target band, so it stays where it was seen.
    // Example: k=4, source body at y=100, top 5 mm gives 120 px; a target body at 200 gives -20
    // mm, clamped to 0. Left is kept, as all bodies share one horizontal position.
    const double absoluteTop = bandBody(source).y() + object_->top() * k;
    const double top =
        snapped((absoluteTop - bandBody(target).y()) / k, event->modifiers() & Qt::AltModifier);
    // Ownership passes from the source band to the target, and object_ then points to what
    // addObject returned.
    std::unique_ptr<ReportObject> moved = source->takeObject(object_);
    moved->setTop(std::max(0.0, top));
    ReportObject *o = target->addObject(std::move(moved));
    band_ = target;
    object_ = o;
    update();
    Q_EMIT edited(true);
    Q_EMIT selectionChanged(band_, object_);
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && objectAt(event->position()))
        Q_EMIT editRequested();
}

void DesignCanvas::keyPressEvent(QKeyEvent *event)
{
    // Delete asks for deletion even when nothing is selected.
    if (event->key() == Qt::Key_Delete) {
        Q_EMIT deleteRequested();
        return;
    }
    if (!object_) {
        QWidget::keyPressEvent(event);
        return;
    }
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT editRequested();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Arrows step by the grid, or by 0.5 mm with Ctrl; Shift resizes instead of moving. The result
    // is not snapped.
    const double step = event->modifiers() & Qt::ControlModifier ? 0.5 : grid_;
    if (event->modifiers() & Qt::ShiftModifier) {
        // A line may shrink through zero to reverse its direction, within -10000 mm; any other
        // object stops at zero.
        object_->setWidth(std::max(isLine(*object_) ? -10000.0 : 0.0, object_->width() + dx * step));
        object_->setHeight(std::max(isLine(*object_) ? -10000.0 : 0.0, object_->height() + dy * step));
    } else {
        object_->setLeft(object_->left() + dx * step);
        object_->setTop(object_->top() + dy * step);
    }
    update();
    Q_EMIT edited(false);
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags carrying FieldMimeType data are accepted.
    if (event->mimeData()->hasFormat(QString::fromLatin1(FieldMimeType)))
        event->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    Band *b = bandAt(event->position());
    // Accepted only over a band's body, so the cursor shows where a drop would land.
    if (b && bandBody(b).contains(event->position()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignCanvas::dropEvent(QDropEvent *event)
{
    Band *b = bandAt(event->position());
    if (!b || !bandBody(b).contains(event->position()))
        return;
    // The dropped data is read as UTF-8 text and passed on as the expression; its position is
    // grid-snapped, without regard to Alt, and making the object is left to the receiver of
    // fieldDropped.
    const QString expression = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(FieldMimeType)));
    const QPointF mm = toBandMm(b, event->position());
    event->acceptProposedAction();
    Q_EMIT fieldDropped(b, QPointF(snapped(mm.x(), false), snapped(mm.y(), false)), expression);
}

} // namespace tdv::report::detail
