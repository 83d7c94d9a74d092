#pragma once
// A panel beside a window's main widget (a list's grid), as the filter
// panels of the lists are: docked at the right of the grid (its home), at
// the left of it, or floating over it where the user dropped it. It is
// dragged by its caption strip or its body; released within `snapDistance`
// pixels of its home it docks there, within `snapDistance` of the left edge
// it docks at the left (the grid then hides its row indicator); its top
// always sits one pixel below the grid's top. The close button hides it and
// gives the grid the whole width.
//
//   auto *host = new QWidget(this);
//   auto *grid = new QTableWidget(host);
//   auto *panel = new SidePanel(host, grid, "Recherche", "pnlFiltre");
//   new QVBoxLayout(panel->body());            // the panel's own controls
//   panel->open();                             // docked at its home
//   layout->addWidget(host, 1);

#include <QFrame>
#include <QPoint>

class QLabel;
class QScrollArea;
class QToolButton;

class SidePanel : public QFrame {
    Q_OBJECT
public:
    enum Side { Right, Left, Floating };

    // `content` becomes a child of `host`; the two share the host's area.
    SidePanel(QWidget *host, QWidget *content, const QString &title, const QString &name);

    QWidget *body() const { return body_; }
    Side side() const { return side_; }
    // Shows the panel docked at its home, at the right of the content.
    void open();
    // Shows the panel at `side` (a floating panel keeps its place).
    void dockAt(Side side);
    // Hides the panel; the content takes the whole area.
    void hidePanel();
    // What releasing a drag with the panel's top-left corner at `topLeft`
    // (host coordinates) does: dock at the right or the left when near
    // enough, else float there.
    void dropAt(const QPoint &topLeft);

    int snapDistance = 60;
    QLabel *caption = nullptr;
    QToolButton *closeButton = nullptr;

Q_SIGNALS:
    // The panel was shown or hidden (by its close button as well).
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void relayout();
    int panelWidth() const;
    int homeX() const;

    QWidget *host_;
    QWidget *content_;
    QScrollArea *scroll_ = nullptr;
    QWidget *body_ = nullptr;
    Side side_ = Right;
    int floatingX_ = 0;
    bool dragging_ = false;
    QPoint grab_; // where the panel was grabbed, in its own coordinates
    bool contentIndicator_ = false;
};
