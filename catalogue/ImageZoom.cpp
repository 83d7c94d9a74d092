/*
 * Draws a pixmap at a zoom percentage inside a scroll area whose offsets, scrollX_ and scrollY_,
 * count picture pixels rather than screen pixels. computeView turns the zoom, offsets and viewport
 * size into the source rectangle and target size that paintEvent draws. updateScrollBars sizes and
 * positions the bars from that same view, and scrollContentsBy copies the bar values back into the
 * offsets. While the fit is on, a new picture or a resize recomputes the zoom first. The updating_
 * flag stops the bar changes made inside updateScrollBars from re-entering it or rewriting the
 * offsets.
 */
#include "catalogue/ImageZoom.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tdv::catalogue {

namespace {

// a × b / c rounded to the nearest integer; 0 when c is 0.
int mulDiv(qint64 a, qint64 b, qint64 c)
{
    // The zoom is at least 1, but a zoomed width can round to 0 and be passed as the divisor; this
    // guard then returns 0.
    if (c == 0)
        return 0;
    return int(std::llround(double(a) * double(b) / double(c)));
}

} // namespace

ImageZoom::ImageZoom(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Button);
    viewport()->setAutoFillBackground(false);
    resize(105, 105);
}

void ImageZoom::setPicture(const QPixmap &picture)
{
    picture_ = picture;
    scrollX_ = scrollY_ = 0;
    if (autoFit_)
        zoomToFit();
    else
        updateScrollBars();
}

void ImageZoom::setZoom(int percent)
{
    percent = std::clamp(percent, MinZoom, MaxZoom);
    if (percent == zoom_)
        return;
    autoFit_ = false;
    zoom_ = percent;
    updateScrollBars();
    Q_EMIT zoomChanged(zoom_);
}

void ImageZoom::setScrollBar(bool on)
{
    if (scrollBar_ == on)
        return;
    scrollBar_ = on;
    updateScrollBars();
}

void ImageZoom::setAutoFit(bool on)
{
    autoFit_ = on;
    if (on)
        zoomToFit();
    else
        updateScrollBars();
}

void ImageZoom::setTransparent(bool on)
{
    transparent_ = on;
    viewport()->update();
}

void ImageZoom::zoomToFit()
{
    autoFit_ = true;
    if (!hasPicture())
        return;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollX_ = scrollY_ = 0;
    const QSize client = viewport()->size();
    // Each axis gives the percentage at which it fits, and the smaller wins: a 200×100 view and a
    // 400×300 picture give min(50, 33) = 33.
    const int fit = std::min(int(qint64(client.width()) * 100 / picture_.width()),
                             int(qint64(client.height()) * 100 / picture_.height()));
    const int previous = zoom_;
    zoom_ = std::clamp(fit, MinZoom, MaxZoom);
    updateScrollBars();
    if (zoom_ != previous)
        Q_EMIT zoomChanged(zoom_);
}

ImageZoom::View ImageZoom::computeView() const
{
    View v;
    if (!hasPicture())
        return v;
    const int pw = picture_.width(), ph = picture_.height();
    const QSize client = viewport()->size();
    // sw and sh are the picture pixels the view holds at this zoom; when both fit inside the
    // picture, the zoomed picture covers the view both ways. A 200×100 view at 100% of a 400×300
    // picture gives sw=200 and sh=100, so state 3 shows the 200×100 block at the offsets.
    const int sw = mulDiv(client.width(), 100, zoom_), sh = mulDiv(client.height(), 100, zoom_);
    if (sw <= pw && sh <= ph) {
        v.source = QRect(scrollX_, scrollY_, sw, sh);
        v.destination = client;
        v.state = 3;
        return v;
    }
    const int zw = mulDiv(pw, zoom_, 100), zh = mulDiv(ph, zoom_, 100);
    if (zw <= client.width() && zh <= client.height()) {
        v.source = QRect(0, 0, pw, ph);
        v.destination = QSize(zw, zh);
        return v;
    }
    // Only one axis overflows here. At 40% the same picture is 160×120: the width fits and the
    // height does not, so state 2 draws mulDiv(100, 400, 160) = 250 picture rows from scrollY_
    // into 160×100.
    const int visibleW = std::min(zw, client.width()), visibleH = std::min(zh, client.height());
    if (zw > client.width()) {
        v.source = QRect(scrollX_, 0, mulDiv(visibleW, ph, zh), ph);
        v.state = 1;
    } else {
        v.source = QRect(0, scrollY_, pw, mulDiv(visibleH, pw, zw));
        v.state = 2;
    }
    v.destination = QSize(visibleW, visibleH);
    return v;
}

void ImageZoom::updateScrollBars()
{
    if (updating_)
        return;
    updating_ = true;
    QScrollBar *h = horizontalScrollBar(), *vbar = verticalScrollBar();
    if (!scrollBar_ || !hasPicture()) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!hasPicture())
            scrollX_ = scrollY_ = 0;
    } else {
        // Showing a bar narrows the control: the view is worked out again
        // until the bars agree with it.
        for (int pass = 0; pass < 3; ++pass) {
            View v = computeView();
            const int maxX = std::max(0, picture_.width() - v.source.width());
            const int maxY = std::max(0, picture_.height() - v.source.height());
            // Offsets are clamped first so a larger zoom or a new picture cannot leave the view
            // past the picture's edge.
            scrollX_ = std::min(scrollX_, maxX);
            scrollY_ = std::min(scrollY_, maxY);
            v = computeView();
            const bool horizontal = v.state == 1 || v.state == 3;
            const bool vertical = v.state == 2 || v.state == 3;
            setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            // Ranges and steps are in picture pixels, one page being the visible part of the
            // source.
            h->setRange(0, horizontal ? maxX : 0);
            vbar->setRange(0, vertical ? maxY : 0);
            h->setPageStep(std::max(1, v.source.width()));
            vbar->setPageStep(std::max(1, v.source.height()));
            h->setSingleStep(1);
            vbar->setSingleStep(1);
            h->setValue(scrollX_);
            vbar->setValue(scrollY_);
            // Stops once setting the bars no longer changes the state; three passes bound the
            // search.
            if (computeView().state == v.state)
                break;
        }
    }
    updating_ = false;
    viewport()->update();
}

void ImageZoom::scrollContentsBy(int, int)
{
    if (updating_)
        return;
    // The deltas are ignored because the bar values already are the picture offsets; nothing is
    // moved on screen, only repainted.
    scrollX_ = horizontalScrollBar()->value();
    scrollY_ = verticalScrollBar()->value();
    viewport()->update();
}

void ImageZoom::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QColor face = palette().color(QPalette::Button);
    const View v = computeView();
    const QRect destination(QPoint(0, 0), v.destination);
    if (hasPicture() && !v.destination.isEmpty() && !v.source.isEmpty()) {
        // The face goes under the picture so pixels with alpha show it, since the viewport does
        // not fill its own background.
        if (transparent_)
            p.fillRect(destination, face);
        p.drawPixmap(destination, picture_, v.source);
    }
    // What the picture does not cover is the button face.
    const QRegion rest = QRegion(viewport()->rect()) - QRegion(hasPicture() ? destination : QRect());
    for (const QRect &r : rest)
        p.fillRect(r, face);
}

void ImageZoom::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A fitted picture stays fitted: the card fits the photo when it reads
    // the article, often before the control has its final size.
    if (autoFit_)
        zoomToFit();
    else
        updateScrollBars();
}

void ImageZoom::mouseDoubleClickEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

} // namespace tdv::catalogue
