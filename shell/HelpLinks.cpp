/*
 * Opens help, either as a local help file or as pages under one https base address read from
 * setup.ini. A default address replaces any entry there that is not a plain https address. Help
 * buttons go through OpenHelpUrl, which may ask first, then checks with a bounded GET that the
 * page answers before the desktop browser is started. The Help menu commands open the base address
 * after a Yes/No question in which any answer but No counts as consent.
 */
#include "shell/HelpLinks.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/os/DesktopOpen.h"
#include "platform/os/IniFile.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"
#include "shell/TfrmShowMessage.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// Placeholder until an installation names its own help site in setup.ini.
const QString kDefaultWebSite = QStringLiteral("https://www.tradivo.example");

const tdv::ui::Texts text(QStringLiteral("HelpLinks"));

QString accessManual()
{
    return text("strmsgAccessManual",
                "Pour consulter le manuel, vous devez acceder au site internet de Quelsor.");
}

QString siteQuestion()
{
    const QString going = Language == 2 ? QStringLiteral("You are accessing the Quelsor web site.")
                                        : QStringLiteral("Vous allez acceder au site internet de Quelsor.");
    return going + QLatin1Char('\r') + text("strmsgWouldYouLikeToContinue", "Voulez vous continuer ? ");
}

// An address the desktop may open as a web page: http or https with a host.
QUrl webAddress(const QString &address)
{
    const QUrl url = tdv::os::desktopTarget(address);
    if (!url.isValid() || url.isLocalFile())
        return {};
    return url;
}

bool confirmed(const QString &question)
{
    tdv::ui::NormalCursor normal;
    // Any result other than mrNo counts as consent.
    return tdv::ui::messageBox(text("strstrConfirmation", "Confirmation"), question, tdv::ui::Icon::Question,
                               tdv::ui::Buttons::YesNo) != tdv::ui::mrNo;
}

} // namespace

QString WebSiteAddress()
{
    const tdv::os::IniFile setup(AppDir + QStringLiteral("setup.ini"));
    QString address = setup.readString(QStringLiteral("INTERFACE"), QStringLiteral("WEB_SITE")).trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    // Strict parsing refuses addresses that tolerant parsing would quietly correct.
    const QUrl url(address, QUrl::StrictMode);
    // Only a plain https address: no credentials, query or fragment to carry
    // into every page address.
    if (address.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !webAddress(address).isValid())
        return kDefaultWebSite;
    return address;
}

void OpenHelpPage(const QString &pagePath)
{
    // The page path is appended as given, so it should begin with '/'.
    OpenHelpUrl(WebSiteAddress() + pagePath);
}

bool HelpPageAnswers(const QString &address, int timeoutMs)
{
    const QUrl url = webAddress(address);
    // An address that is not a web page fails at once, with no network request.
    if (!url.isValid())
        return false;
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Redirects are followed, except those from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The whole exchange, not only each silence, is bounded.
    QTimer deadline;
    deadline.setSingleShot(true);
    // Aborting makes the reply finish with an error, which also ends the loop.
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(timeoutMs);
    // A reply that has already finished will not emit finished again, and the loop would then
    // never quit.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a 2xx status counts: 204 passes, while 404 or an aborted request fails.
    const bool answered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    delete reply;
    return answered;
}

void OpenHelpUrl(const QString &address)
{
    // 1. The question, while it has not been switched off.
    if (ShowMessageUrl) {
        TfrmShowMessage question(QApplication::activeWindow());
        question.Label1->setText(accessManual() + QLatin1Char('\n') +
                                 text("strmsgWouldYouLikeToContinue", "Voulez vous continuer ? "));
        if (question.Execute() != tdv::ui::mrOk)
            return;
    }
    // 2. and 3. The page must answer before the browser is started.
    bool answered = false;
    {
        tdv::ui::WaitCursor wait;
        // Lets the wait cursor and pending repaints show before the blocking check starts.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        answered = HelpPageAnswers(address);
    }
    if (!answered) {
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(
            QStringLiteral("Information"),
            text("strstrRessourceNotAvailable", "La ressource demandée n'est pas disponible."),
            tdv::ui::Icon::Information);
        return;
    }
    // 4. The desktop's browser.
    tdv::os::openWithDefaultHandler(webAddress(address).toString());
}

void LocalHelp()
{
    // HelpDir is joined to the file name without a separator, so it must end with one.
    const QString folder = HelpDir.isEmpty() ? AppDir + QStringLiteral("aide/") : HelpDir;
    tdv::os::openWithDefaultHandler(folder + QStringLiteral("sommaire.htm"));
}

void OnlineManual()
{
    if (!confirmed(accessManual() + QLatin1Char('\r') + text("strmsgContinue", "Voulez-vous continuer ?")))
        return;
    tdv::os::openWithDefaultHandler(WebSiteAddress());
}

void VisitWebSite()
{
    if (!confirmed(siteQuestion()))
        return;
    // SiteLinkClicked asks its own question, so the user answers twice.
    SiteLinkClicked();
}

void SiteLinkClicked()
{
    if (!confirmed(siteQuestion()))
        return;
    tdv::os::openWithDefaultHandler(WebSiteAddress());
}
