/*
 * Shows a credits text that scrolls upward on a black panel inside a fixed-size window.
 * creditLines picks the lines for a language. start loads them into a label placed just below the
 * panel and starts a timer. On each tick, step moves the label up one pixel and sends it back to
 * the bottom once it has fully left the top. Both showing and activating the window call start, so
 * the text restarts from the bottom each time, and hiding the window stops the timer.
 */
#include "libs/extensions/ui/TfmAbout.h"

#include "platform/os/Version.h"

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace annexa {

namespace {
// Time between one-pixel moves; at 30 ms the text rises about 33 pixels a second.
constexpr int kStepMs = 30;
}

QStringList TfmAbout::creditLines(int language)
{
    const QString version = tdv::os::programVersionText();
    // Language 1 gives French lines and 2 gives English lines; in both, the first line is the name
    // with the program version text appended.
    if (language == 1)
        return {
            QStringLiteral("Tradivo %1").arg(version),
            QString(),
            QStringLiteral("Conception : l'équipe Tradivo"),
            QStringLiteral("Documentation : l'équipe Tradivo"),
            QStringLiteral("Réalisation : l'équipe Tradivo"),
            QStringLiteral("Tests techniques : l'équipe Tradivo"),
            QString(),
            QStringLiteral("Gestion commerciale et de stock"),
            QString(),
            QStringLiteral("Vos dons nous permettent de mettre le logiciel"),
            QStringLiteral("à jour souvent et de faire vivre son site."),
            QStringLiteral("Pour nous écrire ou nous soutenir, voyez"),
            QStringLiteral("l'adresse de contact et le site donnés"),
            QStringLiteral("avec votre installation."),
        };
    if (language == 2)
        return {
            QStringLiteral("Tradivo %1").arg(version),
            QString(),
            QStringLiteral("Written by the Tradivo team."),
            QString(),
            QStringLiteral("Your donations keep the software up to date"),
            QStringLiteral("and its web site alive. They may be sent"),
            QStringLiteral("by international money transfer or by"),
            QStringLiteral("international postal money order, to the"),
            QStringLiteral("postal address given with your installation,"),
            QStringLiteral("where you also find our contact e-mail"),
            QStringLiteral("address and the web site."),
        };
    // Any other language gives one empty line, so the label exists but shows nothing.
    return {QString()};
}

TfmAbout::TfmAbout(QWidget *owner, int language)
    : Form(owner, QStringLiteral("TfmAbout")), language_(language)
{
    setWindowTitle(QStringLiteral("À propos de Tradivo"));
    setFixedSize(446, 238 + 40);
    setStyleSheet(QStringLiteral("annexa--TfmAbout { background: black; }"));
    auto *layout = new QVBoxLayout(this);
    // The label is a child of this panel placed by hand, not through a layout, so its move()
    // positions are relative to the panel and whatever lies outside the panel is clipped.
    viewport_ = new QWidget(this);
    viewport_->setObjectName(QStringLiteral("pnlScroll"));
    viewport_->setAutoFillBackground(true);
    QPalette dark = viewport_->palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    viewport_->setPalette(dark);
    layout->addWidget(viewport_, 1);
    ScrollText1 = new QLabel(viewport_);
    ScrollText1->setObjectName(QStringLiteral("ScrollText1"));
    ScrollText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ScrollText1->setPalette(dark);
    timer_ = new QTimer(this);
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, [this] { step(); });
    addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), tdv::ui::mrCancel);
}

void TfmAbout::start()
{
    lines_ = creditLines(language_);
    ScrollText1->setText(lines_.join(QLatin1Char('\n')));
    // Before the window is laid out the panel can be 0 wide, so 430 is used instead; the fixed
    // width lets adjustSize work out the label's height for that width.
    ScrollText1->setFixedWidth(viewport_->width() > 0 ? viewport_->width() : 430);
    ScrollText1->adjustSize();
    // Placing the label at the panel's height puts it just under the bottom edge, so the text
    // enters from below.
    ScrollText1->move(0, viewport_->height());
    timer_->start();
}

bool TfmAbout::scrolling() const
{
    return timer_->isActive();
}

void TfmAbout::step()
{
    int y = ScrollText1->y() - 1;
    // The label wraps only after its bottom edge has passed the top. With a height of 200, the
    // label is last shown at y = -200; the next step gives -201, and -201 + 200 < 0, so it returns
    // to the panel's bottom.
    if (y + ScrollText1->height() < 0)
        y = viewport_->height();
    ScrollText1->move(0, y);
}

void TfmAbout::changeEvent(QEvent *event)
{
    Form::changeEvent(event);
    // Only gaining activation restarts the text, not losing it, so switching back to this window
    // starts the scroll again from the bottom.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        start();
}

void TfmAbout::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    start();
}

void TfmAbout::hideEvent(QHideEvent *event)
{
    // The timer is stopped before the base handling, so scrolling() already reports false while
    // the hide is processed.
    timer_->stop();
    Form::hideEvent(event);
}

} // namespace annexa
