#include "shell/TPrevi.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/Uroutine.h"
#include "platform/i18n/PictureLibrary.h"
#include "platform/i18n/Translator.h"
#include "platform/report/ui/ReportDialogs.h"
#include "shell/LibraryCall.h"
#include "shell/TfrmCalculette.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace {

const QString kModule = QStringLiteral("TPrevi");

TPrevi::MailInvoker &mailInvoker()
{
    static TPrevi::MailInvoker invoker;
    return invoker;
}

QString previText(const char *key, const char *french)
{
    return tdv::i18n::message(kModule, QString::fromLatin1(key), QString::fromUtf8(french));
}

// The pictures of the two buttons, from the desktop's icon theme.
QIcon toolIcon(const QString &name)
{
    static const tdv::i18n::PictureLibrary library = [] {
        tdv::i18n::PictureLibrary l;
        l.parseMap(QStringLiteral("MAIL = mail-send, mail-message-new, mail-send-symbolic\n"
                                  "CALC = accessories-calculator, accessories-calculator-symbolic\n"),
                   QStringLiteral("preview icons"));
        return l;
    }();
    return library.icon(name);
}

bool callMailAssistant(const QString &attachment)
{
    const QByteArray recipient("");
    const QByteArray mode("report");
    const QByteArray file = attachment.toUtf8();
    const QByteArray alias = AliasName.toUtf8();
    const QByteArray user = UserName.toUtf8();
    const QByteArray edition = Edition.toUtf8();
    return CallLibraryEntry(TradivoLibrary::Annexa, "fmMessagerie", [&](void *address) {
        const auto entry = reinterpret_cast<TMessagerieEntry>(address);
        entry(AppHandle, UserId, Language, recipient.constData(), mode.constData(), file.constData(),
              alias.constData(), user.constData(), edition.constData(), CallerToken(), ImageModule,
              StringModule);
    });
}

// The data module's tables the mail assistant reads in its own session: put
// aside (closed) during the call and reopened on the same rows afterwards.
class TablesPutAside {
public:
    TablesPutAside()
    {
        if (!DataModule1)
            return;
        parametreOpen_ = DataModule1->parametre.isActive();
        DataModule1->parametre.close();
        putAside(DataModule1->client, QStringLiteral("Code_client"), clientOpen_, clientCode_);
        putAside(DataModule1->Four, QStringLiteral("Code_four"), fourOpen_, fourCode_);
    }
    void restore()
    {
        if (!DataModule1)
            return;
        if (parametreOpen_)
            DataModule1->parametre.open();
        bringBack(DataModule1->client, QStringLiteral("Code_client"), clientOpen_, clientCode_);
        bringBack(DataModule1->Four, QStringLiteral("Code_four"), fourOpen_, fourCode_);
    }

private:
    static void putAside(tdv::db::DataSet &table, const QString &field, bool &wasOpen, QString &code)
    {
        wasOpen = table.isActive();
        if (!wasOpen)
            return;
        if (!table.isEmpty())
            code = table.fieldByName(field)->asString().left(25);
        table.close();
    }
    static void bringBack(tdv::db::DataSet &table, const QString &field, bool wasOpen, const QString &code)
    {
        if (!wasOpen)
            return;
        table.open();
        if (!code.isEmpty())
            table.locate(field, code);
    }

    bool parametreOpen_ = false;
    bool clientOpen_ = false;
    bool fourOpen_ = false;
    QString clientCode_;
    QString fourCode_;
};

} // namespace

void TPrevi::setMailInvoker(MailInvoker invoker)
{
    mailInvoker() = std::move(invoker);
}

bool TPrevi::mailAvailable()
{
    return mailInvoker() ? true : LibraryHasEntry(TradivoLibrary::Annexa, "fmMessagerie");
}

QString TPrevi::mailFolder()
{
    return AppDir + QStringLiteral("Messagerie");
}

QString TPrevi::mailFileName(const QString &reportName)
{
    QString name;
    for (const char *marker : {"Qr", "qr", "QR"}) {
        TextAfterMarker(QString::fromLatin1(marker), reportName, name);
        if (!name.isEmpty())
            break;
    }
    // A name without a marker is still a name: never a bare ".tdp" file.
    if (name.isEmpty())
        name = reportName;
    return tdv::report::fileNameFor(name, QStringLiteral("document")) + QLatin1Char('.') + preparedSuffix();
}

TPrevi::TPrevi(QWidget *owner) : PreviewWindow(owner, kModule)
{
    setWindowState(windowState() | Qt::WindowMaximized);

    // Level 2 for everything that prints or writes the pages elsewhere.
    setCommandCheck([](Command command) {
        if (command != Command::PrinterSetup)
            CheckAccessLevel(2);
    });

    QAction *mailAction = addToolButton(QStringLiteral("tlbMail"),
                                        previText("tlbMail.Caption", "Expedier l'etat par e-mail ..."),
                                        toolIcon(QStringLiteral("MAIL")), [this] { mail(); });
    mailAction->setEnabled(mailAvailable());
    QAction *calcAction = addToolButton(QStringLiteral("tlbCalc"), previText("tlbCalc.Caption", "Calculette"),
                                        toolIcon(QStringLiteral("CALC")), [this] { calculator(); });
    calcAction->setShortcut(QKeySequence(Qt::Key_F11));

    // The keys of the program's earlier preview, besides the engine's own.
    if (QAction *prior = findChild<QAction *>(QStringLiteral("Ant")))
        prior->setShortcuts(prior->shortcuts() << QKeySequence(Qt::Key_Up));
    if (QAction *load = findChild<QAction *>(QStringLiteral("tlbOPen")))
        load->setShortcuts(load->shortcuts() << QKeySequence(Qt::CTRL | Qt::Key_F1));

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
    CheckAccessLevel(4);
    if (pageCount() == 0)
        return;
    QDir().mkpath(mailFolder());
    const QString file = mailFolder() + QLatin1Char('/') + mailFileName(reportName_);
    savePagesTo(file);

    TablesPutAside tables;
    try {
        if (mailInvoker())
            mailInvoker()(file);
        else
            callMailAssistant(file);
    } catch (...) {
        QFile::remove(file);
        tables.restore();
        throw;
    }
    // The file was only the assistant's attachment.
    QFile::remove(file);
    tables.restore();
}
