/*
 * Builds the program's preview window on the engine's PreviewWindow. It adds a mail button and a
 * calculator button (F11), two extra shortcuts, and a progress gauge in the status bar, and it
 * runs an access check before commands. The mail button either runs a replacement set with
 * setMailCommand or, by default, passes the pages to ShowMailExport under a name derived from the
 * report name.
 */
#include "shell/TPrevi.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/PictureLibrary.h"
#include "platform/i18n/Translator.h"
#include "platform/report/ui/ReportDialogs.h"
#include "platform/ui/Form.h"
#include "shell/TfmExportMail.h"
#include "shell/TfrmCalculette.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace {

const QString kModule = QStringLiteral("TPrevi");

const tdv::ui::Texts previText(kModule);

// The pictures of the two buttons, from the desktop's icon theme.
QIcon toolIcon(const QString &name)
{
    // Built once on the first call and then shared by both buttons for the rest of the run.
    static const tdv::i18n::PictureLibrary library = [] {
        tdv::i18n::PictureLibrary l;
        l.parseMap(QStringLiteral("MAIL = mail-send, mail-message-new, mail-send-symbolic\n"
                                  "CALC = accessories-calculator, accessories-calculator-symbolic\n"),
                   QStringLiteral("preview icons"));
        return l;
    }();
    return library.icon(name);
}

} // namespace

QString TPrevi::mailAttachmentName(const QString &reportName)
{
    // The markers are tried in order and the first that yields text wins; as in the header's
    // example, "QrFacture" gives "Facture".
    QString name;
    for (const char *marker : {"Qr", "qr", "QR"}) {
        name = TextAfterMarker(QString::fromLatin1(marker), reportName);
        if (!name.isEmpty())
            break;
    }
    // A name without a marker is still a name: never an empty attachment.
    if (name.isEmpty())
        name = reportName;
    return tdv::report::fileNameFor(name, QStringLiteral("document"));
}

TPrevi::TPrevi(QWidget *owner) : PreviewWindow(owner, kModule)
{
    setWindowState(windowState() | Qt::WindowMaximized);

    // Level 2 for everything that prints or writes the pages elsewhere.
    setCommandCheck([](Command command) {
        if (command != Command::PrinterSetup)
            CheckAccessLevel(2);
    });

    addToolButton(QStringLiteral("tlbMail"), previText("tlbMail.Caption", "Expedier l'etat par e-mail ..."),
                  toolIcon(QStringLiteral("MAIL")), [this] { mail(); });
    QAction *calcAction = addToolButton(QStringLiteral("tlbCalc"), previText("tlbCalc.Caption", "Calculette"),
                                        toolIcon(QStringLiteral("CALC")), [this] { calculator(); });
    calcAction->setShortcut(QKeySequence(Qt::Key_F11));

    // The keys of the program's earlier preview, besides the engine's own.
    if (QAction *prior = findChild<QAction *>(QStringLiteral("Ant")))
        prior->setShortcuts(prior->shortcuts() << QKeySequence(Qt::Key_Up));
    if (QAction *load = findChild<QAction *>(QStringLiteral("tlbOPen")))
        load->setShortcuts(load->shortcuts() << QKeySequence(Qt::CTRL | Qt::Key_F1));

    // Hidden until setProgress reports a value strictly between 0 and 100. It joins the status bar
    // only when that bar is found.
    gauge_ = tdv::ui::named(new QProgressBar(this), QStringLiteral("Gauge"));
    gauge_->setRange(0, 100);
    gauge_->setMaximumWidth(180);
    gauge_->hide();
    if (auto *status = findChild<QStatusBar *>(QStringLiteral("StatusBar1")))
        status->addPermanentWidget(gauge_);

    addTranslationSection(kModule);
}

TPrevi::~TPrevi() = default;

void TPrevi::setProgress(int percent)
{
    // Example: 150 clamps to 100, which hides the gauge and shows "Terminé". A value of 0 hides
    // the gauge and leaves the label's text as it was.
    const int value = std::clamp(percent, 0, 100);
    gauge_->setValue(value);
    gauge_->setVisible(value > 0 && value < 100);
    if (auto *status = findChild<QLabel *>(QStringLiteral("lblStatus"))) {
        if (value > 0 && value < 100)
            status->setText(previText("strstrBusy", "Traitement en cours..."));
        else if (value == 100)
            status->setText(previText("strstrDone", "Terminé"));
    }
}

void TPrevi::calculator()
{
    TfrmCalculette calc(this);
    calc.execute();
}

void TPrevi::mail()
{
    // A replacement command skips both the level 4 check and the empty-pages test.
    if (mailCommand_) {
        mailCommand_();
        return;
    }
    CheckAccessLevel(4);
    // With no pages, nothing opens, but only after the access check has run.
    if (pageCount() == 0)
        return;
    ShowMailExport(this, pages(), mailAttachmentName(reportName_));
}
