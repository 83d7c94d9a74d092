/*
 * Builds the wait window: a centred message, two progress bars that stay hidden until the caller
 * shows one, and a hidden cancel button. A click on the cancel button only raises the global
 * WaitCancelled flag. The constructor clears WaitCancelled and MailCancelled, so each new window
 * starts a fresh run. SetProgress pumps the event queue so that a cancel click is seen in the
 * middle of the caller's loop, and showEvent sizes and centres the window on its screen each time
 * it appears. The destructor clears the global fmWait pointer when it still refers to this window.
 */
#include "shell/TfmWait.h"

#include "datalayer/routines/Uroutine.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfmWait::TfmWait(QWidget *owner) : Form(owner, QStringLiteral("TfmWait"))
{
    // These flags are globals, reset here so that a cancel from an earlier run cannot stop the
    // next loop.
    WaitCancelled = false;
    MailCancelled = false;

    // On top of the other windows, without title-bar buttons: the operation
    // ends it, not the user.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);

    Label1 = tdv::ui::named(new QLabel(QStringLiteral("Traitement en cours... Veuillez patienter."), this),
                            QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(320);
    layout->addWidget(Label1);

    PbProgress = tdv::ui::named(new QProgressBar(this), QStringLiteral("PbProgress"));
    PbProgress->setRange(0, 100);
    PbProgress->setValue(0);
    PbProgress->setTextVisible(false);
    // PbProgress has no text while PbProgress1 shows its percentage; the caller shows whichever
    // one it wants.
    PbProgress->hide();
    layout->addWidget(PbProgress);

    PbProgress1 = tdv::ui::named(new QProgressBar(this), QStringLiteral("PbProgress1"));
    PbProgress1->setRange(0, 100);
    PbProgress1->setValue(0);
    PbProgress1->setTextVisible(true);
    PbProgress1->setFormat(QStringLiteral("%p %"));
    PbProgress1->setAlignment(Qt::AlignCenter);
    PbProgress1->hide();
    layout->addWidget(PbProgress1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdCancel =
        tdv::ui::named(new QPushButton(QStringLiteral("&Annuler"), this), QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    cmdCancel->hide();
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // SetMinimumSize keeps the window at least as large as its content when Label1 grows or a bar
    // is shown.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // The lambda captures nothing: it only writes the global flag and leaves the window open.
    connect(cmdCancel, &QPushButton::clicked, this, [] { WaitCancelled = true; });

    translate();
}

TfmWait::~TfmWait()
{
    // The pointer is cleared only when it still names this window, so deleting an older window
    // does not lose a newer one.
    if (fmWait == this)
        fmWait = nullptr;
}

void TfmWait::SetProgress(int position)
{
    // Pumping events before setting the value lets a pending click on cmdCancel set WaitCancelled
    // before this step is drawn. repaint draws at once, because the caller's busy loop gives the
    // window no other chance to paint.
    QApplication::processEvents();
    PbProgress->setValue(position);
    PbProgress->repaint();
    QApplication::processEvents();
    PbProgress1->setValue(position);
    PbProgress1->repaint();
}

void TfmWait::showEvent(QShowEvent *event)
{
    // In Arabic the bar fills from the right, as the whole window reads.
    PbProgress->setLayoutDirection(layoutDirection());
    PbProgress1->setLayoutDirection(layoutDirection());
    // adjustSize runs first so that frameGeometry already has the final size when the window is
    // centred.
    adjustSize();
    // This falls back to the primary screen when the window has none yet; with no screen at all,
    // the position is left as it is.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Form::showEvent(event);
}
