/*
 * Draws prepared report pages onto any QPainter, rasterises one page into an image, and sends a
 * range of pages to a printer. render walks a page's items in stored order and converts their
 * millimetre geometry to device pixels, with one drawing path for each item kind. Decoded pictures
 * are cached by image index and drawn size only for the duration of one render call. toImage and
 * printPages each open a painter and call render for every page, and printPages gives each printed
 * sheet the layout of the page drawn on it.
 */
#include "platform/report/PageRenderer.h"

#include "TextLayout.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/ReportError.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>

namespace tdv::report {

namespace {

// Maps the report's pen style to Qt's pen style; a value outside the four cases falls back to a
// solid line.
Qt::PenStyle qtPenStyle(PenStyle s)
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

// QPageSize is given the size in portrait form and the orientation is set separately, so a 297 x
// 210 mm page becomes a 210 x 297 size marked Landscape. Margins are zero because pages are
// printed full-page from the paper corner.
QPageLayout layoutFor(const QSizeF &sizeMm)
{
    const bool landscape = sizeMm.width() > sizeMm.height();
    const QSizeF portrait = landscape ? sizeMm.transposed() : sizeMm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

PageRenderer::PageRenderer(const PreparedReport &pages) : doc_(pages) {}

// Pictures are decoded for the page being drawn, at no more than the size
// they are drawn at, and let go with the page.
QImage PageRenderer::image(int index, const QSizeF &drawn)
{
    // The drawn size is rounded up and kept at least 1 px each way, so 120.3 x 0.4 becomes 121 x
    // 1. The key holds both index and size, so a picture drawn at two sizes on one page is decoded
    // twice.
    const QSize wanted(std::max(1, int(std::ceil(drawn.width()))),
                       std::max(1, int(std::ceil(drawn.height()))));
    const auto key = std::make_pair(index, std::make_pair(wanted.width(), wanted.height()));
    if (auto it = pageImages_.find(key); it != pageImages_.end())
        return it->second;
    // readItem rejects image indexes outside the table on load, so the index is used here without
    // a check.
    QByteArray bytes = doc_.images()[size_t(index)];
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    // Pictures are only ever shrunk. Expanding keeps the result covering the wanted box, and
    // boundedTo stops it exceeding the natural size, so 2000 x 1000 wanted at 500 x 500 decodes at
    // 1000 x 500. If no size can be read, the picture is decoded in full.
    if (natural.isValid() && (natural.width() > wanted.width() || natural.height() > wanted.height()))
        reader.setScaledSize(natural.scaled(wanted, Qt::KeepAspectRatioByExpanding).boundedTo(natural));
    // A failed decode gives a null image, which is cached like any other and skipped by render.
    QImage picture = reader.read();
    pageImages_.emplace(key, picture);
    return picture;
}

void PageRenderer::render(QPainter &painter, int pageIndex, const QRectF &target)
{
    // A page index out of range draws nothing and leaves the painter untouched.
    if (pageIndex < 0 || pageIndex >= doc_.pageCount())
        return;
    const PreparedPage &page = doc_.page(pageIndex);
    QPaintDevice *device = painter.device();
    // Without a paint device, 96 dpi is assumed.
    const double dpi = device ? device->logicalDpiY() : 96;
    // Everything is drawn in the device's pixels at its own resolution, so
    // that fonts given in points come out at their size.
    const double s = dpi / 25.4;

    painter.save();
    // With a target, the page is scaled so its width fills the target width, and the height
    // follows the same factor. A 210 mm page at 96 dpi is about 793.7 px, so a 400 px target gives
    // k of about 0.504. A null target draws at full size from the painter's origin.
    if (!target.isNull()) {
        painter.translate(target.topLeft());
        const double k = target.width() / (page.size.width() * s);
        painter.scale(k, k);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    auto px = [s](const QRectF &r) { return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s); };
    // Pen widths are in points and are converted point to mm to px: 1 pt at 96 dpi gives 1 * 25.4
    // / 72 * 96 / 25.4, about 1.33 px. Negative widths become 0, and an invalid colour becomes
    // black.
    auto pen = [s](double widthPt, const QColor &color, PenStyle style) {
        QPen p(color.isValid() ? color : QColor(0, 0, 0));
        p.setWidthF(std::max(0.0, widthPt) * 25.4 / 72.0 * s);
        p.setStyle(qtPenStyle(style));
        p.setCapStyle(Qt::FlatCap);
        return p;
    };

    // Fonts of this page, with metrics on this device.
    std::vector<QFont> fonts(doc_.fonts().size());
    // Fonts and metrics are built lazily, by font table index, on each render call. The metrics
    // are taken against the device so that right and centre alignment match the widths actually
    // drawn.
    std::vector<std::unique_ptr<QFontMetricsF>> metrics(doc_.fonts().size());

    for (const PageItem &item : page.items) {
        if (const auto *t = std::get_if<TextRun>(&item)) {
            // readItem rejects font indexes outside the font table, so fi indexes both vectors
            // directly.
            const size_t fi = size_t(t->font);
            if (!metrics[fi]) {
                fonts[fi] = makeFont(doc_.fonts()[fi]);
                metrics[fi] = device ? std::make_unique<QFontMetricsF>(fonts[fi], device)
                                     : std::make_unique<QFontMetricsF>(fonts[fi]);
            }
            const FontSpec &spec = doc_.fonts()[fi];
            painter.setFont(fonts[fi]);
            painter.setPen(spec.color.isValid() ? spec.color : QColor(0, 0, 0));
            // The clip is intersected inside save/restore so that it ends with this run and later
            // items are not clipped.
            if (t->clipped) {
                painter.save();
                painter.setClipRect(px(t->rect), Qt::IntersectClip);
            }
            const double left = (t->rect.left() + TextPadX) * s;
            const double right = (t->rect.right() - TextPadX) * s;
            for (qsizetype i = 0; i < t->lines.size(); ++i) {
                const QString &line = t->lines[i];
                // An empty line is skipped but still takes its line slot, because the baseline is
                // computed from i.
                if (line.isEmpty())
                    continue;
                // With top 10, lineHeight 5, ascent 4 and i = 2, the baseline is at 24 mm before
                // conversion.
                const double baseline = (t->top + i * t->lineHeight + t->ascent) * s;
                double x = left;
                // Left and Justify both start at the left padding edge; justified lines are not
                // stretched here.
                if (t->hAlign == HAlign::Right || t->hAlign == HAlign::Center) {
                    const double w = metrics[fi]->horizontalAdvance(line);
                    // Centre example: with left 10, right 110 and a width of 40, x = (10 + 110 -
                    // 40) / 2 = 40.
                    x = t->hAlign == HAlign::Right ? right - w : (left + right - w) / 2;
                }
                painter.drawText(QPointF(x, baseline), line);
            }
            if (t->clipped)
                painter.restore();
        } else if (const auto *l = std::get_if<LineItem>(&item)) {
            painter.setPen(pen(l->width, l->color, l->style));
            painter.drawLine(QPointF(l->from.x() * s, l->from.y() * s),
                             QPointF(l->to.x() * s, l->to.y() * s));
        } else if (const auto *b = std::get_if<BoxItem>(&item)) {
            const QRectF r = px(b->rect);
            QPainterPath path;
            switch (b->shape) {
            case ShapeObject::Shape::Rectangle:
                path.addRect(r);
                break;
            case ShapeObject::Shape::RoundRect:
                path.addRoundedRect(r, b->radius * s, b->radius * s);
                break;
            case ShapeObject::Shape::Ellipse:
                path.addEllipse(r);
                break;
            }
            // An invalid fill colour means no fill. The gradient is used only when its end colour
            // is valid; Horizontal runs left to right and the other kind runs top to bottom.
            if (b->fill.isValid()) {
                if (b->gradient != ShapeObject::Gradient::None && b->gradientEnd.isValid()) {
                    QLinearGradient g(r.topLeft(), b->gradient == ShapeObject::Gradient::Horizontal
                                                       ? r.topRight()
                                                       : r.bottomLeft());
                    g.setColorAt(0, b->fill);
                    g.setColorAt(1, b->gradientEnd);
                    painter.fillPath(path, g);
                } else {
                    painter.fillPath(path, b->fill);
                }
            }
            // A frame is drawn only when some side is set, the colour is valid and the width is
            // positive. Single sides apply only to rectangles; other shapes get their whole
            // outline whenever any side is set.
            if (b->sides && b->penColor.isValid() && b->penWidth > 0) {
                painter.setPen(pen(b->penWidth, b->penColor, b->penStyle));
                painter.setBrush(Qt::NoBrush);
                if (b->sides == FrameSpec::All || b->shape != ShapeObject::Shape::Rectangle) {
                    painter.drawPath(path);
                } else {
                    if (b->sides & FrameSpec::Left)
                        painter.drawLine(r.topLeft(), r.bottomLeft());
                    if (b->sides & FrameSpec::Top)
                        painter.drawLine(r.topLeft(), r.topRight());
                    if (b->sides & FrameSpec::Right)
                        painter.drawLine(r.topRight(), r.bottomRight());
                    if (b->sides & FrameSpec::Bottom)
                        painter.drawLine(r.bottomLeft(), r.bottomRight());
                }
            }
        } else if (const auto *img = std::get_if<ImageItem>(&item)) {
            const QRectF target = px(img->rect);
            // The drawn size is measured through the painter's current transform, so a scaled-down
            // preview decodes a smaller picture.
            const QSizeF drawn = painter.transform().mapRect(target).size();
            const QImage picture = image(img->image, drawn);
            if (!picture.isNull())
                painter.drawImage(target, picture);
        } else if (const auto *bc = std::get_if<BarcodeItem>(&item)) {
            // Antialiasing is turned off so that bar edges are filled whole rather than blended
            // with neighbouring bars.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::NoPen);
            const QColor color = bc->color.isValid() ? bc->color : QColor(0, 0, 0);
            for (const QRectF &bar : bc->bars)
                painter.fillRect(px(bar), color);
            painter.restore();
        }
    }
    painter.restore();
    // Decoded pictures are dropped once the page is drawn.
    pageImages_.clear();
}

QImage PageRenderer::toImage(int page, double dpi)
{
    if (page < 0 || page >= doc_.pageCount())
        return {};
    const QSizeF mm = doc_.page(page).size;
    // Each side is rounded up to whole pixels: A4 at 300 dpi is 210 / 25.4 * 300 = 2480.3, giving
    // 2481 px, by 3508 px.
    const QSize size(int(std::ceil(mm.width() / 25.4 * dpi)), int(std::ceil(mm.height() / 25.4 * dpi)));
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // Dots per metre set on the image give it a logical dpi near the requested one (300 dpi gives
    // 11811), which render reads to scale fonts and geometry. The white fill gives the page an
    // opaque background before drawing.
    const int dpm = int(dpi / 0.0254 + 0.5);
    out.setDotsPerMeterX(dpm);
    out.setDotsPerMeterY(dpm);
    out.fill(Qt::white);
    QPainter p(&out);
    render(p, page);
    p.end();
    return out;
}

void printPages(const PreparedReport &pages, QPrinter &printer, const PrintOptions &options)
{
    // Page numbers here are 1-based, and a toPage of 0 or less means the last page. When first
    // passes last, for example on an empty report, the printer is never started.
    const int first = std::max(1, options.fromPage);
    const int last = options.toPage <= 0 ? pages.pageCount() : std::min(options.toPage, pages.pageCount());
    if (first > last)
        return;
    // Full-page mode makes coordinates start at the paper corner, matching the zero margins set by
    // layoutFor.
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(pages.page(first - 1).size));
    QPainter painter;
    // A printer that cannot be opened raises a ReportError naming the printer.
    if (!painter.begin(&printer)) {
        throw ReportError(
            ReportError::Code::Output,
            engineText(EngineText::CannotWrite).arg(printer.printerName(), QStringLiteral("printer")));
    }
    PageRenderer renderer(pages);
    std::vector<int> order;
    const int copies = std::max(1, options.copies);
    // For pages 1 to 2 with 2 copies, collated order is 0,1,0,1 and uncollated order is 0,0,1,1
    // (0-based).
    if (options.collate) {
        for (int c = 0; c < copies; ++c) {
            for (int p = first; p <= last; ++p)
                order.push_back(p - 1);
        }
    } else {
        for (int p = first; p <= last; ++p) {
            for (int c = 0; c < copies; ++c)
                order.push_back(p - 1);
        }
    }
    for (size_t i = 0; i < order.size(); ++i) {
        // The first sheet's layout was set before begin; each later layout is set before newPage,
        // so the new sheet takes the size and orientation of the page drawn on it.
        if (i > 0) {
            printer.setPageLayout(layoutFor(pages.page(order[i]).size));
            printer.newPage();
        }
        renderer.render(painter, order[i]);
    }
    painter.end();
}

} // namespace tdv::report
