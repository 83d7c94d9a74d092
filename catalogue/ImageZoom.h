#pragma once
// A picture at any zoom percentage, scrolled with the control's own scroll
// bars when the zoomed picture is larger than the control, or fitted to it.
// The article card shows the article's photo in one, the photo window too.
//
//   auto *photo = new ImageZoom(parent);
//   photo->setPicture(pixmap);
//   photo->setScrollBar(true);
//   photo->zoomToFit();            // zoom() then gives the percentage chosen
//   photo->setZoom(photo->zoom() + 10);
//
// The zoom stays within MinZoom..MaxZoom: a zoom of 0 would show nothing and
// divide by nothing. An empty picture paints the background only.

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QRect>

namespace tdv::catalogue {

class ImageZoom : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int MinZoom = 1;
    static constexpr int MaxZoom = 5000;

    explicit ImageZoom(QWidget *parent = nullptr);

    QPixmap picture() const { return picture_; }
    void setPicture(const QPixmap &picture);
    void clearPicture() { setPicture(QPixmap()); }
    bool hasPicture() const { return !picture_.isNull() && picture_.width() > 0 && picture_.height() > 0; }

    int zoom() const { return zoom_; }
    // A different value turns the fit off; bounded to MinZoom..MaxZoom. While
    // the fit is on, a resize fits the picture again.
    void setZoom(int percent);
    bool scrollBar() const { return scrollBar_; }
    void setScrollBar(bool on);
    bool autoFit() const { return autoFit_; }
    void setAutoFit(bool on);
    bool transparent() const { return transparent_; }
    void setTransparent(bool on);

    // The largest zoom that shows the whole picture in the control; the
    // offsets go back to the top left. Nothing changes without a picture.
    void zoomToFit();

    // What the next paint draws: the part of the picture (in its pixels) and
    // where it goes in the control (from 0,0), and how the zoomed picture
    // compares with the control: 0 it fits, 1 only wider, 2 only taller,
    // 3 both larger.
    struct View {
        QRect source;
        QSize destination;
        int state = 0;
    };
    View computeView() const;
    int scrollX() const { return scrollX_; }
    int scrollY() const { return scrollY_; }

    QSize sizeHint() const override { return {105, 105}; }

Q_SIGNALS:
    void doubleClicked();
    void zoomChanged(int percent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void updateScrollBars();

    QPixmap picture_;
    int zoom_ = 100;
    bool scrollBar_ = false;
    bool autoFit_ = false;
    bool transparent_ = false;
    int scrollX_ = 0;
    int scrollY_ = 0;
    bool updating_ = false;
};

} // namespace tdv::catalogue
