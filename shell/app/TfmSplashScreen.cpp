/*
 * Builds the fixed-size, frameless splash window, draws its two pictures in code and lays out its
 * labels in a grid. FormCreate then fills in the edition, installation mode, version and language
 * lines. It also loads the picture module, names the application and creates the shared login
 * dialog fmPassWord if none exists yet. showEvent starts the shownAt_ timer on the first showing,
 * and HoldOnScreen measures from that moment, running short local event loops until the minimum
 * time has passed. The two static text helpers turn codes into French or English wording and
 * return an empty string for any unknown code.
 */
#include "shell/app/TfmSplashScreen.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/PictureLibrary.h"
#include "platform/os/Version.h"
#include "shell/HelpLinks.h"
#include "shell/app/TfmPassWord.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using tdv::ui::named;

namespace {

// The window's fixed client size; the bottom band is drawn at this same width so it spans the
// whole window.
constexpr int kClientWidth = 512;
constexpr int kClientHeight = 347;
const QColor kBrand(0x1f, 0x5f, 0x9f);
const QColor kBrandLight(0x4a, 0x90, 0xd9);

// The product's picture: stacked cartons on a rounded tile.
QPixmap productPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size, size);
    background.setColorAt(0, kBrandLight);
    background.setColorAt(1, kBrand);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    // The corner radius is 16% of the side: for the 132-pixel picture it is 21.12 pixels.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.16, size * 0.16);

    // All the drawing is scaled from one unit of a fifth of the side: for 132 pixels a unit is
    // 26.4, so each carton is 34.32 by 29.04 pixels.
    const double unit = size / 5.0;
    // Each carton is an outlined box with a short light stroke from the middle of its top edge
    // down through 40% of its height.
    auto carton = [&](double x, double y) {
        const QRectF box(x, y, unit * 1.3, unit * 1.1);
        p.setPen(QPen(QColor(0x6b, 0x4a, 0x1e), size / 64.0));
        p.setBrush(QColor(0xd9, 0xa4, 0x5b));
        p.drawRect(box);
        p.setPen(QPen(QColor(0xf5, 0xe6, 0xc8), size / 40.0));
        p.drawLine(QPointF(box.center().x(), box.top()),
                   QPointF(box.center().x(), box.top() + box.height() * 0.4));
    };
    // For 132 pixels the bottom row starts at 87.12 and ends at 116.16, just above the white line
    // at 117.48.
    const double baseY = size - unit * 1.7;
    carton(unit * 0.75, baseY);
    carton(unit * 2.15, baseY);
    // The upper carton starts at 1.45 units, halfway between the lower ones at 0.75 and 2.15, so
    // it sits centred on them, 1.15 units higher.
    carton(unit * 1.45, baseY - unit * 1.15);
    p.setPen(QPen(Qt::white, size / 32.0));
    // The white baseline runs across the tile, half a unit in from each side.
    p.drawLine(QPointF(unit * 0.5, size - unit * 0.55), QPointF(size - unit * 0.5, size - unit * 0.55));
    return pixmap;
}

// The band along the bottom of the window.
QPixmap bandPicture(int width, int height)
{
    // The pixmap gets no transparent fill because the gradient below covers every pixel.
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    QLinearGradient band(0, 0, width, 0);
    band.setColorAt(0, kBrand);
    band.setColorAt(0.6, kBrandLight);
    band.setColorAt(1, QColor(0xe8, 0xf1, 0xfb));
    p.fillRect(pixmap.rect(), band);
    return pixmap;
}

QString webAddressText()
{
    const QUrl site(WebSiteAddress());
    return site.host().isEmpty() ? WebSiteAddress() : site.host();
}

} // namespace

TfmSplashScreen::TfmSplashScreen(QWidget *owner) : Form(owner, QStringLiteral("TfmSplashScreen"))
{
    // Background autofill makes the white Window colour paint behind the labels on the frameless
    // window.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    setPalette(white);
    setFixedSize(kClientWidth, kClientHeight);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *body = new QGridLayout;
    body->setContentsMargins(28, 26, 28, 12);
    body->setHorizontalSpacing(24);
    body->setVerticalSpacing(6);
    outer->addLayout(body, 1);

    Image1 = named(new QLabel(this), QStringLiteral("Image1"));
    Image1->setPixmap(productPicture(132));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The picture spans rows 0 to 4 of the first column, beside the five text lines.
    body->addWidget(Image1, 0, 0, 5, 1);

    Label1 = named(new QLabel(QStringLiteral("Tradivo"), this), QStringLiteral("Label1"));
    QFont title = Label1->font();
    title.setPointSize(26);
    title.setBold(true);
    Label1->setFont(title);
    QPalette brand = Label1->palette();
    brand.setColor(QPalette::WindowText, kBrand);
    Label1->setPalette(brand);
    body->addWidget(Label1, 0, 1);

    Label2 = named(new QLabel(this), QStringLiteral("Label2"));
    QFont edition = Label2->font();
    edition.setPointSize(13);
    edition.setBold(true);
    Label2->setFont(edition);
    body->addWidget(Label2, 1, 1);

    Label7 = named(new QLabel(this), QStringLiteral("Label7"));
    body->addWidget(Label7, 2, 1);
    Label3 = named(new QLabel(this), QStringLiteral("Label3"));
    body->addWidget(Label3, 3, 1);
    Label5 = named(new QLabel(this), QStringLiteral("Label5"));
    body->addWidget(Label5, 4, 1);
    // The stretch on the empty row 5 pushes the version and web address lines to the bottom of the
    // body.
    body->setRowStretch(5, 1);

    Label4 = named(new QLabel(this), QStringLiteral("Label4"));
    body->addWidget(Label4, 6, 0, 1, 2);
    Label6 = named(new QLabel(webAddressText(), this), QStringLiteral("Label6"));
    QPalette link = Label6->palette();
    link.setColor(QPalette::WindowText, kBrand);
    Label6->setPalette(link);
    body->addWidget(Label6, 7, 0, 1, 2);
    // Only the text column takes up extra width, so the picture column keeps its natural size.
    body->setColumnStretch(1, 1);

    Image2 = named(new QLabel(this), QStringLiteral("Image2"));
    Image2->setPixmap(bandPicture(kClientWidth, 14));
    // The band goes in the outer layout, whose margins are zero, so it reaches both edges and the
    // bottom.
    outer->addWidget(Image2);

    // This must run after every label exists, because FormCreate writes into Label2 to Label7.
    FormCreate();

    // The window's size is already fixed, so centring its rect on the primary screen's free area
    // places it exactly.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfmSplashScreen::~TfmSplashScreen() = default;

void TfmSplashScreen::FormCreate()
{
    // 1. The picture module; 0 when its map cannot be read (pictures are then
    //    placeholders).
    ImageModule = tdv::i18n::loadImageModule(AppDir + QStringLiteral("base/glyphova.map"));
    // 2. The application's name, as the desktop shows it.
    QCoreApplication::setApplicationName(QStringLiteral("Tradivo"));
    // 3. The login dialog every later login uses, owned by the program.
    if (!fmPassWord)
        fmPassWord = new TfmPassWord(nullptr);
    // 4. The installation mode.
    Label7->setText(InstallModeText(InstallType, Language));
    // 5. The edition.
    Label2->setText(EditionText(Edition, Language));
    // 6. Version and build date.
    Label4->setText(QStringLiteral("Version ") + tdv::os::programVersionText() + QStringLiteral("  date : ") +
                    tdv::os::programBuildDate().toString(QStringLiteral("dd/MM/yyyy")));
    // 7. Platform and language.
    if (Language == 2) {
        // Only language 2 gets English; any other value falls through to the French lines.
        Label3->setText(QStringLiteral("For Linux"));
        Label5->setText(QStringLiteral("English version"));
    } else {
        Label3->setText(QStringLiteral("Pour Linux"));
        Label5->setText(QStringLiteral("Version française"));
    }
}

QString TfmSplashScreen::InstallModeText(const QString &installType, int language)
{
    const bool english = language == 2;
    // The codes are compared exactly and case-sensitively: "m" or "" gives an empty line.
    if (installType == QLatin1String("M"))
        return english ? QStringLiteral("Standalone mode") : QStringLiteral("Configuration : mono-poste");
    if (installType == QLatin1String("C"))
        return english ? QStringLiteral("Client mode") : QStringLiteral("Configuration : cliente");
    if (installType == QLatin1String("S"))
        return english ? QStringLiteral("Server mode") : QStringLiteral("Configuration : serveur");
    return {};
}

QString TfmSplashScreen::EditionText(const QString &edition, int language)
{
    // The product's name stands above it: the line names the edition only.
    const bool english = language == 2;
    // An exact, case-sensitive match on the edition word; any other word yields an empty string.
    if (edition == QLatin1String("expert"))
        return english ? QStringLiteral("Advanced edition") : QStringLiteral("Édition avancée");
    if (edition == QLatin1String("commercial"))
        return english ? QStringLiteral("Standard edition") : QStringLiteral("Édition standard");
    if (edition == QLatin1String("stock"))
        return english ? QStringLiteral("Stocks edition") : QStringLiteral("Édition stocks");
    if (edition == QLatin1String("facturation"))
        return english ? QStringLiteral("Invoicing and sales") : QStringLiteral("Facturation-Ventes");
    return {};
}

void TfmSplashScreen::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Only the first showing starts the timer, so a later re-show does not restart the minimum
    // time.
    if (!shownAt_.isValid())
        shownAt_.start();
}

void TfmSplashScreen::HoldOnScreen(int minimumMs)
{
    // If the window was never shown, the wait counts from this call instead.
    if (!shownAt_.isValid())
        shownAt_.start();
    // A local loop ended by a timer: messages are served, nothing spins.
    while (shownAt_.elapsed() < minimumMs) {
        QEventLoop loop;
        // Each pass waits for the time still missing: with a 2000 ms minimum and 1500 ms elapsed,
        // the timer fires after 500 ms. qMax keeps the delay from going negative if time passes
        // between the check and this line.
        QTimer::singleShot(qMax(0, int(minimumMs - shownAt_.elapsed())), &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A last round of event handling runs even when the minimum had already passed and the loop
    // never ran.
    QCoreApplication::processEvents();
}
