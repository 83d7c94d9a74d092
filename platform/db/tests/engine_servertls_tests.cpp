// The database server connection never lets a password cross the network in
// the clear: over TCP it needs TLS with a checked certificate, so a fake
// server that offers no TLS and asks for the password in clear gets nothing.
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Server.h"

#include <QByteArray>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace tdv::db;

namespace {

// A server speaking just enough of the protocol to ask for a clear-text
// password: it declines TLS (and GSS) requests, answers the start-up with
// "send your password in clear" and keeps whatever the client sends until it
// hangs up. Every wait is bounded.
class ClearTextPasswordServer {
public:
    ClearTextPasswordServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ClearTextPasswordServer()
    {
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // Everything the clients sent; valid once the server has stopped.
    QByteArray received()
    {
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

private:
    static bool readable(int fd) // bounded: a client that says nothing is given up
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 30000) == 1;
    }
    // Serves the one connection of an opening attempt, until the client hangs up.
    void serve()
    {
        if (!readable(listener_))
            return;
        const int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0)
            return;
        converse(c);
        ::close(c);
    }
    void converse(int c)
    {
        QByteArray in;
        while (readable(c)) {
            char buffer[4096];
            const ssize_t n = ::read(c, buffer, sizeof buffer);
            if (n <= 0)
                break;
            in.append(buffer, n);
            received_.append(buffer, n);
            while (in.size() >= 8) {
                const quint32 length = qFromBigEndian<quint32>(in.constData());
                const quint32 code = qFromBigEndian<quint32>(in.constData() + 4);
                if (length == 8 && (code == 80877103 || code == 80877104)) { // TLS or GSS request
                    (void)!::write(c, "N", 1);
                    in.remove(0, 8);
                    continue;
                }
                if (code == 196608 && in.size() >= qsizetype(length)) { // start-up: ask the password in clear
                    const char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
                    (void)!::write(c, ask, sizeof ask);
                    in.remove(0, length);
                    continue;
                }
                break;
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    QByteArray received_;
};

TEST(ServerTls, TcpConnectionsNeedACheckedCertificateAndUnixSocketsDoNot)
{
    ServerSettings s;
    s.host = QStringLiteral("db.example.com");
    s.caFile = QStringLiteral("/etc/tradivo/ca.pem");
    EXPECT_EQ(serverConnectOptions(s),
              QStringLiteral("connect_timeout=10;sslmode=verify-full;sslrootcert='/etc/tradivo/ca.pem'"));
    s.caFile.clear();
    EXPECT_TRUE(serverConnectOptions(s).contains(QStringLiteral("sslmode=verify-full")));
    s.host = QStringLiteral("/run/postgresql");
    EXPECT_EQ(serverConnectOptions(s), QStringLiteral("connect_timeout=10"));
    s.host = QStringLiteral("10.0.0.5");
    s.caFile = QStringLiteral("/tmp/a;sslmode=disable");
    EXPECT_THROW(serverConnectOptions(s), EngineError);
}

TEST(ServerTls, AServerWithoutTlsNeverReceivesThePassword)
{
    ClearTextPasswordServer fake;
    ASSERT_GT(fake.port(), 0);
    const std::optional<ServerSettings> saved = server();
    ServerSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = fake.port();
    s.user = QStringLiteral("tradivo");
    s.password = QStringLiteral("clear-pw-4711");
    s.databasePrefix = QStringLiteral("tdvtls_");
    setServer(s);
    {
        Database db(nullptr, QStringLiteral("tls-probe"));
        db.setAliasName(QStringLiteral("Societe"));
        EXPECT_THROW(db.open(), EngineError);
    }
    setServer(saved);
    const QByteArray sent = fake.received();
    EXPECT_FALSE(sent.contains("clear-pw-4711"));
    // The first thing said is the request for TLS (GSS aside).
    ASSERT_GE(sent.size(), 8);
    EXPECT_TRUE(sent.left(8) == QByteArray::fromHex("0000000804d2162f") ||
                sent.left(8) == QByteArray::fromHex("0000000804d21630"));
}

} // namespace
