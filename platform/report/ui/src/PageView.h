#pragma once
// The pages of a prepared report one under the other in a scrolled view.
// Only the pages in sight are drawn, each once per zoom (the last few stay
// in memory), so that a document of thousands of pages opens and scrolls at
// once. Dragging with the mouse moves the pages; Ctrl + wheel zooms.

#include "platform/report/PageRenderer.h"
#include "platform/report/PreparedReport.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <list>
#include <memory>
#include <vector>

namespace tdv::report::detail {

class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Fit { None, Width, WholePage };
    static constexpr double MinZoom = 0.1;
    static constexpr double MaxZoom = 8.0;

    explicit PageView(QWidget *parent = nullptr);
    ~PageView() override;

    // The document must outlive the view or be replaced first; null shows
    // nothing. Goes to the first page.
    void setDocument(const PreparedReport *doc);
    int pageCount() const;
    // 0-based; -1 when there is no page.
    int currentPage() const { return current_; }
    // Brings the top of the page to the top of the view.
    void showPage(int index);
    // Scrolls as little as needed to bring `mm` (on the page) into sight.
    void showArea(int page, const QRectF &mm);

    Fit fit() const { return fit_; }
    void setFit(Fit fit);
    // 1.0 is the real size; in the fit modes, what the fit gives.
    double zoom() const;
    // Leaves the fit modes; clamped to MinZoom..MaxZoom.
    void setZoom(double zoom);

    // Search hits drawn over the pages; `current` (an index in hits) stands
    // out.
    void setHighlights(std::vector<TextHit> hits, int current);

    // Pages drawn since the document was set (a page drawn again after
    // leaving the memory, or at another zoom, counts again).
    int renderedPages() const { return rendered_; }

Q_SIGNALS:
    void currentPageChanged(int index);
    void zoomChanged();
    void menuRequested(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct CachedPage {
        int page;
        QSize pixels;
        QImage image;
    };

    double screenPixelsPerMm() const;
    double pixelsPerMm() const { return zoom() * screenPixelsPerMm(); }
    // Offsets and scroll ranges for the zoom, keeping the place read.
    void relayout();
    QRectF pageRect(int index) const; // in content pixels
    int pageAt(double y) const;
    const QImage &pageImage(int index, const QSize &pixels, double dpi, double dpr);
    void trimCache(int keep);
    void setCurrent(int index);

    const PreparedReport *doc_ = nullptr;
    std::unique_ptr<PageRenderer> renderer_;
    std::vector<double> offsets_; // top of each page, then the end
    double contentWidth_ = 0;
    double maxWidthMm_ = 0, maxHeightMm_ = 0;
    Fit fit_ = Fit::Width;
    double zoom_ = 1.0;
    int current_ = -1;
    bool programmatic_ = false;
    std::list<CachedPage> cache_; // most recent first
    qint64 cacheBytes_ = 0;
    int rendered_ = 0;
    std::vector<TextHit> hits_;
    int currentHit_ = -1;
    QPoint dragFrom_;
    bool dragging_ = false;
};

} // namespace tdv::report::detail
