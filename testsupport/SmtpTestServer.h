#pragma once
// A real SMTP server on localhost for the mail tests: Debian's aiosmtpd,
// started by the test on a port the system picks and stopped when the object
// goes. TLS uses a throw-away certificate for "localhost" made with openssl
// in a temporary folder; the tests trust it through SmtpSettings::caFile.
// Each message the server receives is stored as <n>.eml (raw), <n>.json (as
// Python's mail parser reads it) and <n>.att<i> (attachment bytes).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

// The test target defines TRADIVO_SMTP_TEST_SERVER as the script's path
// (see platform/mail/CMakeLists.txt).
#ifndef TRADIVO_SMTP_TEST_SERVER
#error "TRADIVO_SMTP_TEST_SERVER must name testsupport/smtp_test_server.py"
#endif

namespace tdv::testsupport {

class SmtpTestServer {
public:
    enum class Mode { StartTls, Implicit, Plain };

    // The certificate: one per test folder is enough; made on first use.
    static QString certificateFolder()
    {
        static QTemporaryDir dir;
        static bool made = false;
        if (!made) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                           QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                           QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost"),
                           QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                           QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem"))});
            openssl.waitForFinished(30000);
            made = openssl.exitCode() == 0 && QFile::exists(dir.filePath(QStringLiteral("cert.pem")));
        }
        return made ? dir.path() : QString();
    }
    static QString caFile() { return certificateFolder() + QStringLiteral("/cert.pem"); }

    explicit SmtpTestServer(Mode mode, const QString &user = {}, const QString &password = {})
    {
        const QString script = QStringLiteral(TRADIVO_SMTP_TEST_SERVER);
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        QStringList args{script, QStringLiteral("--out"), out_.path()};
        args << QStringLiteral("--mode")
             << (mode == Mode::StartTls   ? QStringLiteral("starttls")
                 : mode == Mode::Implicit ? QStringLiteral("implicit")
                                          : QStringLiteral("plain"));
        if (mode != Mode::Plain) {
            const QString certs = certificateFolder();
            args << QStringLiteral("--cert") << certs + QStringLiteral("/cert.pem") << QStringLiteral("--key")
                 << certs + QStringLiteral("/key.pem");
        }
        if (!user.isEmpty())
            args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(python, args);
        if (!process_.waitForStarted(10000))
            return;
        QByteArray line;
        for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
            process_.waitForReadyRead(100);
            line += process_.readAllStandardOutput();
        }
        if (line.startsWith("PORT "))
            port_ = line.mid(5).trimmed().toInt();
    }
    ~SmtpTestServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    int port() const { return port_; }
    QString error() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

    int messageCount() const
    {
        return int(QDir(out_.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
    }
    // Message n (1 for the first) as the server's parser read it.
    QJsonObject message(int n) const
    {
        QFile f(out_.filePath(QStringLiteral("%1.json").arg(n)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QByteArray raw(int n) const { return read(QStringLiteral("%1.eml").arg(n)); }
    QByteArray attachment(int n, int index) const
    {
        return read(QStringLiteral("%1.att%2").arg(n).arg(index));
    }

private:
    QByteArray read(const QString &name) const
    {
        QFile f(out_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir out_;
    QProcess process_;
    int port_ = 0;
};

} // namespace tdv::testsupport
