// Sending through a real SMTP server on localhost: what arrives (headers,
// attachment bytes, names outside ASCII), TLS on both ports, certificate and
// host checks, the refusal of plain authentication, header injection and the
// connection log.
#include "platform/i18n/Translator.h"
#include "platform/mail/SmtpClient.h"
#include "testsupport/SmtpTestServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace tdv::mail;
using tdv::testsupport::SmtpTestServer;

namespace {

// Fixture for the tests that talk to a live test server: each test gets its own temporary folder
// for attachments and logs, and the helpers build settings and a message that the tests then alter
// one field at a time.
class SmtpClientTest : public ::testing::Test {
protected:
    // Stops every fixture test at once when the test server has no certificate folder, since the
    // TLS modes cannot start without one; the streamed text names openssl as the cause.
    void SetUp() override { ASSERT_FALSE(SmtpTestServer::certificateFolder().isEmpty()) << "openssl failed"; }

    // The user name and password match those the StartTls and Plain servers are built with, so
    // authentication succeeds unless a test changes them; caFile is what lets the client trust the
    // test certificate, and "localhost" is the one name that certificate carries.
    SmtpSettings settingsFor(const SmtpTestServer &server) const
    {
        SmtpSettings s;
        s.host = QStringLiteral("localhost");
        s.port = server.port();
        s.userName = QStringLiteral("compta");
        s.password = QStringLiteral("s3cr3t-pw");
        s.timeoutSeconds = 10;
        s.caFile = SmtpTestServer::caFile();
        return s;
    }

    // Writes into the fixture's temporary folder and returns the full path for use as an
    // attachment; a file that cannot be opened is recorded as a failed expectation, but the path
    // is still returned.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Sender name, subject and body hold accented letters, and the subject also holds an em dash
    // and an emoji outside the Basic Multilingual Plane, so the header encoding must carry more
    // than Latin-1; the body uses bare LF line breaks.
    MailMessage message()
    {
        MailMessage m;
        m.fromAddress = QStringLiteral("ventes@example.com");
        m.fromName = QStringLiteral("Société Générale d'Électricité");
        m.to = {QStringLiteral("client@example.org"), QStringLiteral("copie@example.net")};
        m.subject =
            QStringLiteral("Facture n° 12 — échéance du relevé trimestriel, à régler avant réception 😀");
        m.body = QStringLiteral("Bonjour,\nci-joint la facture.\nÀ bientôt");
        return m;
    }

    QTemporaryDir dir_;
};

TEST_F(SmtpClientTest, StartTlsDeliversHeadersBodyAndAttachmentsIntact)
{
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"),
                          QStringLiteral("s3cr3t-pw"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();

    QByteArray binary;
    // Byte i is (31*i + i/256) mod 256, e.g. i=1 gives 31 and i=256 gives 7937 mod 256 = 1; since
    // 31 is odd every value from 0 to 255 occurs, NUL, CR and LF included, so any text-mode or
    // line-ending conversion would show in the comparison below.
    for (int i = 0; i < 300000; ++i)
        binary.append(char((i * 31 + i / 256) % 256));
    MailMessage m = message();
    // The display name with accents must arrive unchanged, and the attachment content must arrive
    // byte for byte.
    m.attachments.push_back({writeFile(QStringLiteral("a.bin"), binary), QStringLiteral("Relevé été.pdf")});
    // The display name carries folder parts that must be stripped to "notes.txt"; the content
    // mixes CRLF and a bare LF, which must both survive as they are.
    m.attachments.push_back(
        {writeFile(QStringLiteral("b.txt"), "plain\r\nlines\n"), QStringLiteral("../../etc/notes.txt")});

    // Only the first argument of the progress callback is kept; its last value must exceed the raw
    // attachment size, because the counted bytes include the encoding and the headers.
    qint64 lastSent = 0;
    std::vector<SendStage> stages;
    sendMail(
        settingsFor(server), m, [&](qint64 sent, qint64) { lastSent = sent; },
        [&](SendStage stage) { stages.push_back(stage); });
    // A successful sending reports exactly these four stages, in this order and each once.
    EXPECT_EQ(stages, (std::vector<SendStage>{SendStage::Resolving, SendStage::Connecting,
                                              SendStage::Connected, SendStage::Disconnecting}));

    ASSERT_EQ(server.messageCount(), 1);
    // Messages on the test server are numbered from 1; attachments are indexed from 0.
    const QJsonObject got = server.message(1);
    EXPECT_TRUE(got.value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(got.value(QStringLiteral("login")).toString(), QStringLiteral("compta"));
    EXPECT_EQ(got.value(QStringLiteral("mail_from")).toString(), QStringLiteral("ventes@example.com"));
    EXPECT_EQ(got.value(QStringLiteral("rcpt_tos")).toArray().size(), 2);
    EXPECT_EQ(got.value(QStringLiteral("subject")).toString(), m.subject);
    EXPECT_EQ(got.value(QStringLiteral("from")).toString(),
              QStringLiteral("Société Générale d'Électricité <ventes@example.com>"));
    EXPECT_EQ(got.value(QStringLiteral("to")).toString(),
              QStringLiteral("client@example.org, copie@example.net"));
    // Reply-To is expected to be the sender address even though the message never sets one.
    EXPECT_EQ(got.value(QStringLiteral("reply_to")).toString(), QStringLiteral("ventes@example.com"));
    EXPECT_FALSE(got.value(QStringLiteral("date")).toString().isEmpty());
    // Lines travel as CRLF; the parser keeps them.
    EXPECT_EQ(got.value(QStringLiteral("body"))
                  .toString()
                  .trimmed()
                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              QStringLiteral("Bonjour,\nci-joint la facture.\nÀ bientôt"));

    const QJsonArray atts = got.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(atts.size(), 2);
    EXPECT_EQ(atts[0].toObject().value(QStringLiteral("filename")).toString(),
              QStringLiteral("Relevé été.pdf"));
    EXPECT_EQ(server.attachment(1, 0), binary);
    EXPECT_EQ(atts[1].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("notes.txt"));
    EXPECT_EQ(server.attachment(1, 1), QByteArray("plain\r\nlines\n"));
    EXPECT_GT(lastSent, binary.size());
}

// Copies join the envelope recipients after the direct ones, in their given order, but appear only
// in the Cc header, never in To.
TEST_F(SmtpClientTest, CopiesReceiveTheMessageAndAreNamedInTheCcHeader)
{
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"),
                          QStringLiteral("s3cr3t-pw"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    MailMessage m = message();
    m.cc = {QStringLiteral("compta@example.com"), QStringLiteral("direction@example.com")};
    sendMail(settingsFor(server), m);
    ASSERT_EQ(server.messageCount(), 1);
    const QJsonObject got = server.message(1);
    QStringList rcpt;
    for (const QJsonValue &v : got.value(QStringLiteral("rcpt_tos")).toArray())
        rcpt << v.toString();
    EXPECT_EQ(rcpt, (QStringList{"client@example.org", "copie@example.net", "compta@example.com",
                                 "direction@example.com"}));
    EXPECT_EQ(got.value(QStringLiteral("to")).toString(),
              QStringLiteral("client@example.org, copie@example.net"));
    EXPECT_EQ(got.value(QStringLiteral("cc")).toString(),
              QStringLiteral("compta@example.com, direction@example.com"));
}

// Both cases use a wrong password. With the server gone the stages stop after Connecting; when the
// server is there but refuses the login, the stages still reach Disconnecting.
TEST_F(SmtpClientTest, StagesOfAFailedSendingStopWhereItFailed)
{
    struct Case {
        bool serverGone;
        std::vector<SendStage> stages;
    };
    for (const Case &c : {Case{true, {SendStage::Resolving, SendStage::Connecting}},
                          Case{false,
                               {SendStage::Resolving, SendStage::Connecting, SendStage::Connected,
                                SendStage::Disconnecting}}}) {
        SCOPED_TRACE(c.serverGone);
        // Held through a pointer so that one case can destroy the server before sending.
        auto server = std::make_unique<SmtpTestServer>(SmtpTestServer::Mode::StartTls,
                                                       QStringLiteral("compta"), QStringLiteral("s3cr3t-pw"));
        ASSERT_GT(server->port(), 0) << server->error().toStdString();
        SmtpSettings s = settingsFor(*server);
        s.password = QStringLiteral("wrong");
        if (c.serverGone)
            server.reset(); // nothing listens on the port any more
        std::vector<SendStage> stages;
        EXPECT_THROW(sendMail(s, message(), {}, [&](SendStage stage) { stages.push_back(stage); }),
                     MailError);
        EXPECT_EQ(stages, c.stages);
    }
}

// The first attempt speaks STARTTLS to a server that expects TLS from the first byte; the empty
// user name skips authentication and the one-second time-out keeps the failing attempt short.
TEST_F(SmtpClientTest, ImplicitTlsDeliversAndStartTlsClientOnItFailsCleanly)
{
    SmtpTestServer server(SmtpTestServer::Mode::Implicit);
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    SmtpSettings s = settingsFor(server);
    s.userName.clear();
    s.timeoutSeconds = 1;
    // A STARTTLS client gets no greeting it understands: a clear failure.
    EXPECT_THROW(sendMail(s, message()), MailError);
    EXPECT_EQ(server.messageCount(), 0);

    s.security = SmtpSettings::Security::ImplicitTls; // what port 465 selects
    sendMail(s, message());
    ASSERT_EQ(server.messageCount(), 1);
    EXPECT_TRUE(server.message(1).value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(server.message(1).value(QStringLiteral("subject")).toString(), message().subject);
}

TEST_F(SmtpClientTest, UntrustedCertificateOrWrongHostIsRefusedWithAClearMessage)
{
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"),
                          QStringLiteral("s3cr3t-pw"));
    ASSERT_GT(server.port(), 0);

    SmtpSettings untrusted = settingsFor(server);
    untrusted.caFile = writeFile(QStringLiteral("empty-ca.pem"), "");
    untrusted.caFile.clear(); // the system store alone does not know the test certificate
    SmtpSettings wrongHost = settingsFor(server);
    wrongHost.host = QStringLiteral("127.0.0.1"); // the certificate names "localhost" only

    // Both refusals must be classed as certificate errors, say so in their text and never echo the
    // password.
    for (const SmtpSettings &s : {untrusted, wrongHost}) {
        try {
            sendMail(s, message());
            ADD_FAILURE() << "sent to " << s.host.toStdString();
        } catch (const MailError &e) {
            EXPECT_EQ(e.kind(), MailError::Kind::Certificate) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("certificate"))) << e.what();
            EXPECT_FALSE(e.message().contains(QStringLiteral("s3cr3t-pw")));
        }
    }
    // Neither refused attempt may deliver anything.
    EXPECT_EQ(server.messageCount(), 0);
}

TEST_F(SmtpClientTest, PlainAuthenticationWithoutTlsIsRefusedUnlessTheLocalRelaySettingAllowsIt)
{
    // A server that would accept the password in the clear.
    SmtpTestServer server(SmtpTestServer::Mode::Plain, QStringLiteral("compta"), QStringLiteral("s3cr3t-pw"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    SmtpSettings s = settingsFor(server);
    // The log file is read at the end of the test to check what it records.
    s.logFile = dir_.filePath(QStringLiteral("mail_log.txt"));
    try {
        sendMail(s, message());
        ADD_FAILURE() << "sent without TLS";
    } catch (const MailError &e) {
        // The Plain server would take the password in the clear, so the client refuses before
        // authenticating.
        EXPECT_EQ(e.kind(), MailError::Kind::TlsRequired) << e.what();
    }
    EXPECT_EQ(server.messageCount(), 0);

    // The same settings succeed once the local relay is allowed, because the host is "localhost",
    // a loopback name.
    s.allowPlainLocalRelay = true;
    sendMail(s, message());
    ASSERT_EQ(server.messageCount(), 1);
    EXPECT_FALSE(server.message(1).value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(server.message(1).value(QStringLiteral("login")).toString(), QStringLiteral("compta"));

    // The log shows the exchange but neither the credentials (in clear or
    // Base64) nor the message.
    QFile log(s.logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("EHLO")) << text.constData();
    EXPECT_TRUE(text.contains("AUTH")) << text.constData();
    // The last secret is the PLAIN authentication payload: NUL, user, NUL, password, 1+6+1+9 = 17
    // bytes; the explicit length is needed because a plain literal would stop at the first NUL.
    for (const QByteArray secret :
         {QByteArray("s3cr3t-pw"), QByteArray("s3cr3t-pw").toBase64(), QByteArray("compta").toBase64(),
          QByteArray("\0compta\0s3cr3t-pw", 17).toBase64()})
        EXPECT_FALSE(text.contains(secret)) << secret.constData();
    // Part of the body text; the log must not contain the message itself.
    EXPECT_FALSE(text.contains("ci-joint"));
}

TEST_F(SmtpClientTest, WrongPasswordIsAnAuthenticationError)
{
    // The server expects "other" while the settings send "s3cr3t-pw", so the login is refused.
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"), QStringLiteral("other"));
    ASSERT_GT(server.port(), 0);
    try {
        SmtpSettings s = settingsFor(server);
        s.logFile = dir_.filePath(QStringLiteral("wrong.txt"));
        sendMail(s, message());
        ADD_FAILURE();
    } catch (const MailError &e) {
        // The log is read only to add the exchange to the failure output.
        QFile log(dir_.filePath(QStringLiteral("wrong.txt")));
        log.open(QIODevice::ReadOnly);
        EXPECT_EQ(e.kind(), MailError::Kind::Authentication) << e.what() << log.readAll().constData();
    }
    EXPECT_EQ(server.messageCount(), 0);
}

// Each case changes one field of an otherwise valid message; every change must raise
// InvalidMessage before any connection is tried, so only bare addresses with a dotted domain, free
// of line breaks, are accepted.
TEST(SmtpMessageCheck, HeaderInjectionAndCompoundAddressesAreRefusedBeforeConnecting)
{
    struct Case {
        const char *what;
        std::function<void(MailMessage &)> change;
    };
    const std::vector<Case> cases{
        {"CR in subject", [](MailMessage &m) { m.subject = QStringLiteral("Hi\r\nBcc: x@evil.com"); }},
        {"LF in sender name", [](MailMessage &m) { m.fromName = QStringLiteral("Shop\nBcc: x@evil.com"); }},
        {"LF in recipient", [](MailMessage &m) { m.to = {QStringLiteral("a@b.com\nBcc: x@evil.com")}; }},
        {"CR in copy", [](MailMessage &m) { m.cc = {QStringLiteral("a@b.com\r\nBcc: x@evil.com")}; }},
        {"display form in copy", [](MailMessage &m) { m.cc = {QStringLiteral("Bob <bob@b.com>")}; }},
        {"CR in sender", [](MailMessage &m) { m.fromAddress = QStringLiteral("a@b.com\r"); }},
        {"two addresses in one", [](MailMessage &m) { m.to = {QStringLiteral("a@b.com, c@d.com")}; }},
        {"display form", [](MailMessage &m) { m.to = {QStringLiteral("Bob <bob@b.com>")}; }},
        {"no dot in domain", [](MailMessage &m) { m.to = {QStringLiteral("bob@localhost")}; }},
        {"sender with space", [](MailMessage &m) { m.fromAddress = QStringLiteral("a b@c.com"); }},
        {"no recipient", [](MailMessage &m) { m.to.clear(); }},
        {"missing file",
         [](MailMessage &m) {
             m.attachments.push_back({QStringLiteral("/nonexistent/x.pdf"), {}});
         }},
    };
    for (const Case &c : cases) {
        MailMessage m;
        m.fromAddress = QStringLiteral("a@b.com");
        m.to = {QStringLiteral("c@d.com")};
        m.subject = QStringLiteral("s");
        c.change(m);
        SmtpSettings s;
        s.host = QStringLiteral("localhost");
        s.port = 1; // never reached: the check comes first
        try {
            sendMail(s, m);
            ADD_FAILURE() << c.what;
        } catch (const MailError &e) {
            EXPECT_EQ(e.kind(), MailError::Kind::InvalidMessage) << c.what << ": " << e.what();
        }
    }
    // Addresses are split on commas and semicolons, with the spaces around them trimmed and the
    // empty pieces dropped: the input gives three addresses, not four.
    EXPECT_EQ(splitAddresses(QStringLiteral(" a@b.com, c@d.com;; e@f.org ")),
              (QStringList{QStringLiteral("a@b.com"), QStringLiteral("c@d.com"), QStringLiteral("e@f.org")}));
    // Backslashes count as folder separators too, so only the last part is kept.
    EXPECT_EQ(attachmentBaseName(QStringLiteral("..\\..\\x\\Facture 12.pdf")),
              QStringLiteral("Facture 12.pdf"));
    // A name that reduces to ".." falls back to "attachment".
    EXPECT_EQ(attachmentBaseName(QStringLiteral("/etc/..")), QStringLiteral("attachment"));
    // The double quote, CR and LF are removed rather than replaced: "a\"b\r\n.pdf" becomes
    // "ab.pdf".
    EXPECT_EQ(attachmentBaseName(QStringLiteral("a\"b\r\n.pdf")), QStringLiteral("ab.pdf"));
}

// The setting that lets a relay without TLS be used covers this machine only:
// every other host, named or numbered, needs TLS whatever the setting says.
TEST(SmtpPlainRelay, OnlyLoopbackHostsMayGoWithoutTls)
{
    const struct {
        const char *host;
        bool loopback;
    } cases[] = {
        {"localhost", true},
        {"LOCALHOST", true},
        {"127.0.0.1", true},
        {"127.4.5.6", true},
        {"::1", true},
        {"[::1]", true},
        {"192.168.1.10", false},
        {"10.0.0.2", false},
        {"smtp.example.com", false},
        {"localhost.example.com", false},
        {"127.0.0.1.example.com", false},
        {"fe80::1", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLoopbackHost(QString::fromLatin1(c.host)), c.loopback) << c.host;
}

// Refusals read in the interface language.
TEST(SmtpMessages, RefusalsFollowTheInterfaceLanguage)
{
    // The translator is shared by the whole process, so its store and language are saved here and
    // restored before the comparisons, leaving later tests in the language they started with.
    auto &translator = tdv::i18n::Translator::instance();
    const tdv::i18n::TranslationStore saved = translator.store();
    const int language = translator.language();
    translator.loadStore(QStringLiteral(TRADIVO_SOURCE_DIR "/base/lang.sib"));
    MailMessage m;
    // An address with spaces fails the check, so checkMessage throws at both calls and its message
    // is captured.
    m.fromAddress = QStringLiteral("pas une adresse");
    m.to = {QStringLiteral("client@example.org")};
    QString french, english;
    // Per the expectations below, language 1 yields the French text and language 2 the English
    // one.
    translator.setLanguage(1);
    try {
        checkMessage(m);
    } catch (const MailError &e) {
        french = e.message();
    }
    translator.setLanguage(2);
    try {
        checkMessage(m);
    } catch (const MailError &e) {
        english = e.message();
    }
    translator.setStore(saved);
    translator.setLanguage(language);
    EXPECT_EQ(french,
              QStringLiteral("L'adresse de l'expéditeur \"pas une adresse\" n'est pas une adresse valide."));
    EXPECT_EQ(english, QStringLiteral("The sender address \"pas une adresse\" is not one valid address."));
}

} // namespace
