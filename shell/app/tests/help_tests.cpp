// Help links: the help site's address, the check that a page answers before
// the browser opens it, and the Help menu's commands. A tiny HTTP server on
// 127.0.0.1 stands for the site; the desktop opener only records.
#include "datalayer/routines/Uroutine.h"
#include "platform/os/DesktopOpen.h"
#include "platform/os/IniFile.h"
#include "shell/HelpLinks.h"
#include "shell/TfrmShowMessage.h"
#include "shell/tests/DialogTestSupport.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Answers every request with `status` ("200 OK"), or never when silent.
class TinyHttpServer {
public:
    explicit TinyHttpServer(QByteArray status) : status_(std::move(status))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (status_.isEmpty() || !request_.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 " + status_ +
                                  "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path = QStringLiteral("/parametres-globaux")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    int connections = 0;

private:
    QTcpServer server_;
    QByteArray status_;
    QByteArray request_;
};

// A port nobody listens on.
quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

class HelpTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        dialogtest::useDeliveredTexts(1);
        previousOpener = tdv::os::setDesktopOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        ShowMessageUrl = false;
    }
    void TearDown() override
    {
        tdv::os::setDesktopOpener(previousOpener);
        ShowMessageUrl = false;
        HelpDir.clear();
        ProgramFolderTest::TearDown();
    }
    void setWebSite(const QString &value)
    {
        tdv::os::IniFile setup(AppDir + QStringLiteral("setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("WEB_SITE"), value);
        setup.save();
    }

    QList<QUrl> opened;
    tdv::os::DesktopOpener previousOpener;
};

const QString kNotAvailable = QStringLiteral("La ressource demandée n'est pas disponible.");

} // namespace

// The base address is an https setting; anything else gives the default.
TEST_F(HelpTest, WebSiteAddressAcceptsOnlyAPlainHttpsAddress)
{
    const QString fallback = QStringLiteral("https://www.tradivo.example");
    const std::pair<const char *, QString> cases[] = {
        {nullptr, fallback},
        {"https://aide.example.com/tradivo/", QStringLiteral("https://aide.example.com/tradivo")},
        {"  https://aide.example.com  ", QStringLiteral("https://aide.example.com")},
        {"http://aide.example.com", fallback},
        {"javascript:alert(1)", fallback},
        {"file:///etc/passwd", fallback},
        {"https://user:secret@aide.example.com", fallback},
        {"https://aide.example.com/?page=", fallback},
        {"aide.example.com", fallback},
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value ? value : "(none)");
        if (value)
            setWebSite(QString::fromLatin1(value));
        EXPECT_EQ(WebSiteAddress(), expected);
    }
}

// A page that answers opens in the browser without a question while
// ShowMessageUrl is off; a page that fails, a refused port or an address
// that is not http/https shows the "not available" box and opens nothing.
TEST_F(HelpTest, PageOpensOnlyWhenItAnswers)
{
    TinyHttpServer ok("200 OK");
    TinyHttpServer missing("404 Not Found");
    const QString refused = QStringLiteral("http://127.0.0.1:%1/aide").arg(refusedPort());
    const std::pair<QString, bool> cases[] = {
        {ok.url(), true},
        {missing.url(), false},
        {refused, false},
        {QStringLiteral("file://") + AppDir + QStringLiteral("engine.cfg"), false},
        {AppDir + QStringLiteral("engine.cfg"), false},
        {QStringLiteral("ftp://127.0.0.1/aide"), false},
    };
    for (const auto &[address, opens] : cases) {
        SCOPED_TRACE(address.toStdString());
        opened.clear();
        dialogtest::BoxRecorder boxes;
        OpenHelpUrl(address);
        if (opens) {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0], QUrl(address));
            EXPECT_TRUE(boxes.boxes.isEmpty());
        } else {
            EXPECT_TRUE(opened.isEmpty());
            ASSERT_EQ(boxes.boxes.size(), 1);
            EXPECT_EQ(boxes.boxes[0].text, kNotAvailable);
        }
    }
    EXPECT_EQ(ok.connections, 1);
}

// With ShowMessageUrl on, the question comes first: Cancel opens nothing and
// sends no request; OK goes on to the page.
TEST_F(HelpTest, QuestionComesFirstWhenAsked)
{
    TinyHttpServer ok("200 OK");
    ShowMessageUrl = true;
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        opened.clear();
        QString question;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<TfrmShowMessage *>(w); box && box->isVisible()) {
                    question = box->Label1->text();
                    dialogtest::click(accept ? box->cmdOk : box->cmdCancel);
                }
        });
        OpenHelpUrl(ok.url());
        EXPECT_EQ(question, QStringLiteral("Pour consulter le manuel, vous devez accéder au site internet de "
                                           "Tradivo.\nVoulez vous continuer ? "));
        EXPECT_EQ(opened.size(), accept ? 1 : 0);
        EXPECT_EQ(ok.connections, accept ? 1 : 0);
    }
}

// A server that accepts the connection and never answers is given up after
// the time-out.
TEST_F(HelpTest, SilentServerIsGivenUpAfterTheTimeOut)
{
    TinyHttpServer silent("");
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(HelpPageAnswers(silent.url(), 300));
    EXPECT_GE(elapsed.elapsed(), 250);
    EXPECT_LT(elapsed.elapsed(), 4000);
    EXPECT_EQ(silent.connections, 1);
}

// The Help menu: the local help file, the online manual and the web site
// (whose link asks the same question again).
TEST_F(HelpTest, HelpMenuCommands)
{
    QDir().mkpath(AppDir + QStringLiteral("aide"));
    QFile page(AppDir + QStringLiteral("aide/sommaire.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    LocalHelp();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(AppDir + QStringLiteral("aide/sommaire.htm")));

    const QUrl site(WebSiteAddress());
    struct Case {
        void (*command)();
        int answer;
        int questions;
        bool opens;
    };
    const Case cases[] = {
        {OnlineManual, tdv::ui::mrYes, 1, true},
        {OnlineManual, tdv::ui::mrNo, 1, false},
        {VisitWebSite, tdv::ui::mrYes, 2, true},
        {VisitWebSite, tdv::ui::mrNo, 1, false},
    };
    for (const Case &c : cases) {
        opened.clear();
        dialogtest::BoxRecorder boxes(c.answer);
        c.command();
        EXPECT_EQ(boxes.boxes.size(), c.questions);
        EXPECT_EQ(opened, c.opens ? QList<QUrl>{site} : QList<QUrl>{});
    }
}
