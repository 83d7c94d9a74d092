/*
 * Lays a prepared report's pages out in one vertical column inside a scroll area and paints the
 * pages in sight from an image cache. relayout turns the page sizes in millimetres and the zoom
 * into pixel offsets that painting, page lookup and scrolling all read, so it runs after every
 * change of document, zoom, fit or viewport size. Scroll bar moves made by the code set
 * programmatic_ so that scrollContentsBy does not take them as the reader's scrolling and move the
 * current page. Rendered pages are kept most recent first and trimmed by size after each paint.
 */
#include "PageView.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tdv::report::detail {

namespace {

constexpr double Margin = 16; // around the pages, logical pixels
constexpr double Gap = 16;    // between two pages
// Pictures of pages kept beyond those in sight.
constexpr qint64 CacheLimitBytes = 128LL * 1024 * 1024;

} // namespace

PageView::PageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // With the bar always shown, the viewport width does not change when the column grows taller
    // than the view, and fit-to-width zoom depends on that width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::OpenHandCursor);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
}

PageView::~PageView() = default;

void PageView::setDocument(const PreparedReport *doc)
{
    // A document with no pages counts as none, so wherever doc_ is set, pageCount() is at least 1
    // and clamping to pageCount() - 1 stays valid.
    doc_ = doc && doc->pageCount() > 0 ? doc : nullptr;
    renderer_ = doc_ ? std::make_unique<PageRenderer>(*doc_) : nullptr;
    cache_.clear();
    cacheBytes_ = 0;
    rendered_ = 0;
    hits_.clear();
    currentHit_ = -1;
    maxWidthMm_ = maxHeightMm_ = 0;
    // The widest and tallest page set the column width and drive the fit zoom, since pages may
    // differ in size.
    if (doc_) {
        for (const PreparedPage &p : doc_->pages()) {
            maxWidthMm_ = std::max(maxWidthMm_, p.size.width());
            maxHeightMm_ = std::max(maxHeightMm_, p.size.height());
        }
    }
    current_ = doc_ ? 0 : -1;
    relayout();
    // Without the flag, resetting the bars would pass through scrollContentsBy and move current_
    // away from page 0.
    programmatic_ = true;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    programmatic_ = false;
    viewport()->update();
    Q_EMIT currentPageChanged(current_);
    Q_EMIT zoomChanged();
}

int PageView::pageCount() const
{
    return doc_ ? doc_->pageCount() : 0;
}

double PageView::screenPixelsPerMm() const
{
    return logicalDpiX() / 25.4;
}

double PageView::zoom() const
{
    if (fit_ == Fit::None || !doc_ || maxWidthMm_ <= 0)
        return zoom_;
    // Example at 96 dpi (3.78 px/mm): a 210 mm wide page in an 832 px viewport gives 800 / 793.7 =
    // 1.008; for WholePage, a 297 mm page in a 600 px tall viewport gives 568 / 1122.5 = 0.506,
    // and the smaller value wins.
    const double unit = screenPixelsPerMm();
    const double width = std::max(1.0, viewport()->width() - 2 * Margin);
    double z = width / (maxWidthMm_ * unit);
    if (fit_ == Fit::WholePage && maxHeightMm_ > 0) {
        const double height = std::max(1.0, viewport()->height() - 2 * Margin);
        z = std::min(z, height / (maxHeightMm_ * unit));
    }
    return std::clamp(z, MinZoom, MaxZoom);
}

void PageView::setFit(Fit fit)
{
    fit_ = fit;
    relayout();
    // After a fit change the view jumps to the top of the current page rather than keeping the
    // scroll position.
    if (current_ >= 0)
        showPage(current_);
    Q_EMIT zoomChanged();
}

void PageView::setZoom(double zoom)
{
    // An explicit zoom ends fitting; unlike setFit, it keeps the reader's place through the anchor
    // in relayout.
    fit_ = Fit::None;
    zoom_ = std::clamp(zoom, MinZoom, MaxZoom);
    relayout();
    Q_EMIT zoomChanged();
}

void PageView::relayout()
{
    // Where the reader is: the page at the top of the view and how far into it.
    int anchorPage = -1;
    double anchorFraction = 0;
    // The anchor is taken only when offsets_ still match this document (pages + 1 entries). It is
    // measured from the current page, so the fraction may fall outside 0..1. Example: page top
    // 1000, height 1000, scroll 1300 gives 0.3; at double zoom, with top 2000 and height 2000, the
    // view returns to 2600.
    if (!offsets_.empty() && doc_ && int(offsets_.size()) == doc_->pageCount() + 1) {
        const double top = verticalScrollBar()->value();
        anchorPage = std::clamp(current_, 0, doc_->pageCount() - 1);
        const double h = offsets_[size_t(anchorPage) + 1] - offsets_[size_t(anchorPage)];
        anchorFraction = h > 0 ? (top - offsets_[size_t(anchorPage)]) / h : 0;
    }

    // Range changes move the scroll bars: not the reader's doing.
    const bool wasProgrammatic = programmatic_;
    programmatic_ = true;
    // Restores the flag on every return, the early one included, so a caller that had already set
    // it keeps it set.
    struct Restore {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{programmatic_, wasProgrammatic};

    offsets_.clear();
    if (!doc_) {
        contentWidth_ = 0;
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    const double k = pixelsPerMm();
    offsets_.reserve(size_t(doc_->pageCount()) + 1);
    // Offsets hold each page's top plus one last entry for the full content height, in which the
    // trailing gap gives way to the bottom margin. Example: two pages 100 px tall give 16, 132,
    // 248. Heights are rounded so that they match pageRect.
    double y = Margin;
    for (const PreparedPage &p : doc_->pages()) {
        offsets_.push_back(y);
        y += std::round(p.size.height() * k) + Gap;
    }
    offsets_.push_back(y - Gap + Margin);
    contentWidth_ = std::round(maxWidthMm_ * k) + 2 * Margin;

    const int vh = viewport()->height();
    const int vw = viewport()->width();
    // Scroll bars take int, so the range is capped for very tall documents at high zoom.
    const double limit = std::numeric_limits<int>::max() - 1;
    verticalScrollBar()->setRange(0, int(std::min(limit, std::max(0.0, offsets_.back() - vh))));
    // A page step leaves 24 px of the old view in sight.
    verticalScrollBar()->setPageStep(std::max(1, vh - 24));
    horizontalScrollBar()->setRange(0, int(std::max(0.0, contentWidth_ - vw)));
    horizontalScrollBar()->setPageStep(std::max(1, vw - 24));

    if (anchorPage >= 0) {
        const double h = offsets_[size_t(anchorPage) + 1] - offsets_[size_t(anchorPage)];
        verticalScrollBar()->setValue(int(std::round(offsets_[size_t(anchorPage)] + anchorFraction * h)));
    }
    viewport()->update();
}

QRectF PageView::pageRect(int index) const
{
    const QSizeF mm = doc_->page(index).size;
    const double k = pixelsPerMm();
    const double w = std::round(mm.width() * k), h = std::round(mm.height() * k);
    // Centres the page within the wider of the column and the viewport, so narrow pages sit in the
    // middle of the column and the column sits in the middle of a wide viewport. Needs doc_ set
    // and a valid index.
    const double x = std::round((std::max(contentWidth_, double(viewport()->width())) - w) / 2);
    return QRectF(x, offsets_[size_t(index)], w, h);
}

int PageView::pageAt(double y) const
{
    if (!doc_)
        return -1;
    // The last page whose top is at or above y.
    auto it = std::upper_bound(offsets_.begin(), offsets_.end() - 1, y);
    const int index = int(it - offsets_.begin()) - 1;
    return std::clamp(index, 0, doc_->pageCount() - 1);
}

void PageView::setCurrent(int index)
{
    if (index == current_)
        return;
    current_ = index;
    Q_EMIT currentPageChanged(current_);
}

void PageView::showPage(int index)
{
    if (!doc_)
        return;
    index = std::clamp(index, 0, doc_->pageCount() - 1);
    programmatic_ = true;
    // Puts the page top half a gap below the top of the view; page 0 stops at zero.
    verticalScrollBar()->setValue(int(std::max(0.0, offsets_[size_t(index)] - Gap / 2)));
    programmatic_ = false;
    setCurrent(index);
    viewport()->update();
}

void PageView::showArea(int page, const QRectF &mm)
{
    if (!doc_ || page < 0 || page >= doc_->pageCount())
        return;
    const QRectF pr = pageRect(page);
    const double k = pixelsPerMm();
    const QRectF r(pr.x() + mm.x() * k, pr.y() + mm.y() * k, mm.width() * k, mm.height() * k);
    const int vh = viewport()->height(), vw = viewport()->width();
    programmatic_ = true;
    QScrollBar *v = verticalScrollBar();
    // Scrolls only when the rectangle is not wholly in sight, and then centres it; QScrollBar
    // clamps the value to its range.
    if (r.top() < v->value() || r.bottom() > v->value() + vh)
        v->setValue(int(r.center().y() - vh / 2.0));
    QScrollBar *h = horizontalScrollBar();
    if (r.left() < h->value() || r.right() > h->value() + vw)
        h->setValue(int(r.center().x() - vw / 2.0));
    programmatic_ = false;
    setCurrent(page);
    viewport()->update();
}

void PageView::setHighlights(std::vector<TextHit> hits, int current)
{
    hits_ = std::move(hits);
    // current indexes into hits; -1 matches no hit when painting.
    currentHit_ = current;
    viewport()->update();
}

const QImage &PageView::pageImage(int index, const QSize &pixels, double dpi, double dpr)
{
    // Linear search keyed by page and pixel size. A hit is spliced to the front without a copy, so
    // the list stays ordered by last use and the reference returned stays valid until trimCache
    // removes that entry.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->page == index && it->pixels == pixels) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().image;
        }
    }
    QImage image = renderer_->toImage(index, dpi);
    // The ratio makes drawImage draw device-pixel images at their logical size.
    image.setDevicePixelRatio(dpr);
    ++rendered_;
    cacheBytes_ += image.sizeInBytes();
    cache_.push_front({index, pixels, std::move(image)});
    return cache_.front().image;
}

void PageView::trimCache(int keep)
{
    // Drops least recently used images, but only while over the byte limit and holding more than
    // keep entries. The pages just drawn are at the front, so they survive even when they alone
    // exceed the limit.
    while (int(cache_.size()) > keep && cacheBytes_ > CacheLimitBytes) {
        cacheBytes_ -= cache_.back().image.sizeInBytes();
        cache_.pop_back();
    }
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x80, 0x86, 0x8c));
    if (!doc_)
        return;

    const double dx = horizontalScrollBar()->value();
    const double dy = verticalScrollBar()->value();
    const int vh = viewport()->height();
    const int first = pageAt(dy);
    const int last = pageAt(dy + vh);
    const double dpr = devicePixelRatioF();
    // Renders in device pixels so high-density screens get sharp pages. Example: 3.78 px/mm at
    // ratio 2 gives about 192 dpi.
    const double dpi = pixelsPerMm() * 25.4 * dpr;
    int drawn = 0;
    for (int i = first; i <= last; ++i) {
        const QRectF r = pageRect(i).translated(-dx, -dy);
        if (r.bottom() < 0 || r.top() > vh)
            continue;
        painter.fillRect(r.translated(3, 3), QColor(0, 0, 0, 70));
        const QSizeF mm = doc_->page(i).size;
        // The pixel size changes with zoom and device ratio, so images from an old scale miss the
        // cache instead of being drawn stretched.
        const QSize pixels(int(std::ceil(mm.width() / 25.4 * dpi)), int(std::ceil(mm.height() / 25.4 * dpi)));
        painter.drawImage(r.topLeft(), pageImage(i, pixels, dpi, dpr));
        ++drawn;

        if (hits_.empty())
            continue;
        const double k = pixelsPerMm();
        for (size_t h = 0; h < hits_.size(); ++h) {
            if (hits_[h].page != i)
                continue;
            const QRectF mmRect = hits_[h].rect;
            const QRectF hr(r.x() + mmRect.x() * k, r.y() + mmRect.y() * k, mmRect.width() * k,
                            mmRect.height() * k);
            const bool current = int(h) == currentHit_;
            painter.fillRect(hr, current ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 90));
            if (current) {
                painter.setPen(QPen(QColor(230, 90, 0), 2));
                painter.drawRect(hr.adjusted(-1, -1, 1, 1));
            }
        }
    }
    // Trimming after the loop keeps every image this paint used, and always at least one.
    trimCache(std::max(drawn, 1));
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    if (fit_ != Fit::None)
        Q_EMIT zoomChanged();
}

void PageView::scrollContentsBy(int, int)
{
    // Painting reads the scroll bars directly, so the deltas are ignored and the whole viewport is
    // repainted.
    viewport()->update();
    if (programmatic_ || !doc_)
        return;
    QScrollBar *v = verticalScrollBar();
    // At the end of the scroll range the last page becomes current even when it cannot reach the
    // 30% line.
    if (v->maximum() > 0 && v->value() >= v->maximum())
        setCurrent(doc_->pageCount() - 1);
    else
        setCurrent(pageAt(v->value() + viewport()->height() * 0.3));
}

void PageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // 120 units make one notch; smaller touchpad deltas truncate to zero and are swallowed
        // without zooming.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            setZoom(std::round(zoom() * 10 + steps) / 10.0);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragFrom_ = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint now = event->position().toPoint();
    const QPoint delta = now - dragFrom_;
    // Moving the origin on each event makes every delta incremental. The bars move against the
    // mouse, and since the flag stays unset, the current page follows the drag.
    dragFrom_ = now;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
}

void PageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        viewport()->setCursor(Qt::OpenHandCursor);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PageView::contextMenuEvent(QContextMenuEvent *event)
{
    // Only the global position is reported; building the menu is left to whatever receives the
    // signal.
    Q_EMIT menuRequested(event->globalPos());
    event->accept();
}

} // namespace tdv::report::detail
