/*
 * Implements a frame that shares a host widget's area with a content widget, placing both by hand
 * rather than through a layout: relayout gives the panel its rectangle for the current side and
 * the content what is left. The host's resize and show events, caught by an event filter, re-run
 * relayout, as do docking, hiding and dropping. A left-button drag moves the panel horizontally
 * only, and the release passes the final corner to dropAt, which docks right (home), docks left or
 * floats. The panel starts hidden, and shownChanged fires only when its visibility really changes.
 */
#include "shell/kit/SidePanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

SidePanel::SidePanel(QWidget *host, QWidget *content, const QString &title, const QString &name)
    : QFrame(host), host_(host), content_(content)
{
    setObjectName(name);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    // The content moves into the host so both share its coordinates; relayout then sets the
    // content's geometry directly.
    content_->setParent(host_);
    // The table's own row-header visibility is remembered so relayout can hide it while docked
    // left and restore it otherwise, never showing a header that was hidden at construction.
    if (auto *view = qobject_cast<QTableView *>(content_))
        contentIndicator_ = !view->verticalHeader()->isHidden();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    auto *strip = new QFrame(this);
    strip->setObjectName(name + QStringLiteral("Caption"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setAutoFillBackground(true);
    strip->setBackgroundRole(QPalette::Highlight);
    strip->setCursor(Qt::SizeAllCursor);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(6, 2, 2, 2);
    caption = new QLabel(title, strip);
    caption->setObjectName(QStringLiteral("lblCaption"));
    caption->setForegroundRole(QPalette::HighlightedText);
    caption->setToolTip(QStringLiteral("cliquez sur le panneau puis glissez"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    closeButton = new QToolButton(strip);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    closeButton->setAutoRaise(true);
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton->setFixedSize(18, 18);
    connect(closeButton, &QToolButton::clicked, this, &SidePanel::hidePanel);
    stripLayout->addWidget(caption, 1);
    stripLayout->addWidget(closeButton);
    layout->addWidget(strip);
    // A short window scrolls the panel's controls instead of crushing them.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget(scroll_);
    body_->setObjectName(name + QStringLiteral("Body"));
    scroll_->setWidget(body_);
    layout->addWidget(scroll_, 1);

    setVisible(false);
    host_->installEventFilter(this);
}

int SidePanel::panelWidth() const
{
    // The larger of the frame's hint and the body's hint plus a vertical scroll bar, both frame
    // borders and 4 pixels, capped at half the host: a 900-pixel host caps it at 450; the max with
    // 1 keeps the width positive on a host under 2 pixels.
    const int wanted = std::max(sizeHint().width(), body_->sizeHint().width() +
                                                        style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                                        2 * frameWidth() + 4);
    return std::min(wanted, std::max(host_->width() / 2, 1));
}

int SidePanel::homeX() const
{
    // The left edge of the home position; callers clamp it at 0, as it is -1 on a zero-width host.
    return host_->width() - panelWidth();
}

void SidePanel::open()
{
    dockAt(Right);
}

void SidePanel::dockAt(Side side)
{
    side_ = side;
    // Visibility is read before showing so shownChanged(true) fires only for a hidden panel;
    // redocking a visible one just relays out.
    const bool was = isVisible();
    setVisible(true);
    raise();
    relayout();
    if (!was)
        Q_EMIT shownChanged(true);
}

void SidePanel::hidePanel()
{
    const bool was = !isHidden();
    setVisible(false);
    relayout();
    if (was)
        Q_EMIT shownChanged(false);
}

void SidePanel::dropAt(const QPoint &topLeft)
{
    // x is clamped between 0 and home. With home at 700 and snapDistance 60, x 640 docks right, x
    // 60 docks left and x 61 floats at 61; the home test comes first, so where both ranges overlap
    // on a narrow host the right side wins.
    const int x = std::clamp(topLeft.x(), 0, std::max(homeX(), 0));
    if (std::abs(x - homeX()) <= snapDistance)
        return dockAt(Right);
    if (x <= snapDistance)
        return dockAt(Left);
    floatingX_ = x;
    dockAt(Floating);
}

void SidePanel::relayout()
{
    const int w = host_->width(), h = host_->height();
    const int pw = panelWidth();
    const bool shown = !isHidden();
    // The content starts with the whole host; a floating panel leaves it so and lies over it.
    QRect contentArea(0, 0, w, h);
    if (shown) {
        // The top always one pixel below the grid's top.
        const int top = 1, height = std::max(h - 2, 0);
        switch (side_) {
        case Right:
            setGeometry(w - pw, top, pw, height);
            contentArea.setWidth(std::max(w - pw, 0));
            break;
        case Left:
            setGeometry(0, top, pw, height);
            contentArea.setLeft(pw);
            break;
        case Floating:
            // The remembered position is clamped again so a floating panel stays inside a host
            // that shrank.
            setGeometry(std::clamp(floatingX_, 0, std::max(w - pw, 0)), top, pw, height);
            break;
        }
    }
    content_->setGeometry(contentArea);
    if (auto *view = qobject_cast<QTableView *>(content_))
        view->verticalHeader()->setVisible(contentIndicator_ && !(shown && side_ == Left));
}

bool SidePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The host's events are only observed, never consumed.
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        relayout();
    return QFrame::eventFilter(watched, event);
}

void SidePanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    // Only the left button starts a drag; the grab point is subtracted from later cursor positions
    // so the panel keeps its offset under the cursor.
    dragging_ = true;
    grab_ = event->position().toPoint();
    raise();
    event->accept();
}

void SidePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_)
        return QFrame::mouseMoveEvent(event);
    const QPoint at = host_->mapFromGlobal(event->globalPosition().toPoint()) - grab_;
    // While dragging only x follows the cursor, held between the left edge and home; the side is
    // decided only on release.
    move(std::clamp(at.x(), 0, std::max(homeX(), 0)), y());
    event->accept();
}

void SidePanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging_)
        return QFrame::mouseReleaseEvent(event);
    dragging_ = false;
    // The release position, less the grab offset, is the panel's would-be top-left corner in host
    // coordinates, as dropAt expects.
    dropAt(host_->mapFromGlobal(event->globalPosition().toPoint()) - grab_);
    event->accept();
}
