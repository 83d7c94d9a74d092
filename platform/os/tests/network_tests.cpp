/*
 * Tests networkPresent on hand-built interface lists, hasDefaultRoute on text laid out like the
 * Linux IPv4 and IPv6 routing tables, and ping by its default, ICMP and TCP-connect methods. All
 * probes target loopback only. The SilentListener fixture stands in for a host that is down
 * without anything leaving the machine. Timers check that failures arrive within the time-out and
 * that bad names fail without a look-up.
 */
#include "platform/os/Network.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <QElapsedTimer>
#include <QTcpServer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tdv::os;

namespace {

InterfaceState iface(const char *name, bool up, bool running, bool loopback, QList<QHostAddress> addresses)
{
    InterfaceState s;
    s.name = QString::fromLatin1(name);
    s.up = up;
    s.running = running;
    s.loopback = loopback;
    s.addresses = std::move(addresses);
    return s;
}

// A loopback port where nothing listens (bound once to learn a free number).
quint16 closedLoopbackPort()
{
    // Binding to LocalHost without a port lets the system pick a free one; after close nothing
    // listens there, so connections are refused. Returns 0 if listening fails.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A loopback listener whose accept queue is full: the kernel drops further
// connection requests, so a probe of it gets no answer at all, exactly like
// a host that is down, without anything leaving the machine.
class SilentListener {
public:
    SilentListener()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // On any failure port_ stays 0, which the test asserts against before probing.
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        // Fill the queue (it holds backlog + 1 connections).
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, so connect returns at once while the kernel completes the handshake
            // and queues the connection, which is never accepted.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr *>(&addr), len);
            clients_.push_back(c);
        }
        ::usleep(50000);
    }
    ~SilentListener()
    {
        for (int c : clients_)
            ::close(c);
        ::close(listener_);
    }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::vector<int> clients_;
};

} // namespace

TEST(Network, PresenceNeedsAnInterfaceUpRunningWithAnAddressOtherThanLoopback)
{
    // Cases differ one flag at a time: not running models an unplugged cable, and a link-local
    // fe80:: address counts while loopback alone does not.
    const QHostAddress lan(QStringLiteral("192.168.1.20"));
    const QHostAddress linkLocal(QStringLiteral("fe80::1"));
    const QHostAddress loop(QHostAddress::LocalHost);
    struct Case {
        const char *label;
        QList<InterfaceState> interfaces;
        bool present;
    } cases[] = {
        {"nothing", {}, false},
        {"loopback only", {iface("lo", true, true, true, {loop})}, false},
        {"cable unplugged", {iface("eth0", true, false, false, {lan})}, false},
        {"interface down", {iface("eth0", false, false, false, {lan})}, false},
        {"up without address", {iface("eth0", true, true, false, {})}, false},
        {"up with an address",
         {iface("lo", true, true, true, {loop}), iface("eth0", true, true, false, {lan})},
         true},
        {"link-local only", {iface("eth0", true, true, false, {linkLocal})}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(networkPresent(c.interfaces), c.present) << c.label;
}

TEST(Network, DefaultRouteFromRoutingTables)
{
    // Laid out like Linux /proc/net/route, where the default route has destination 00000000 and
    // mask 00000000.
    const QString v4Header = QStringLiteral(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");
    const QString v4Default =
        v4Header + QStringLiteral("eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                  "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
    const QString v4LocalOnly =
        v4Header + QStringLiteral("eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
    // The same default route with flags 0002 instead of 0003, so the route-up bit 0x1 is clear.
    const QString v4DefaultDown =
        v4Header + QStringLiteral("eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n");
    const QString zeros(32, QLatin1Char('0'));
    // Laid out like /proc/net/ipv6_route: an all-zero destination with prefix length 00 is a
    // default route, here through eth0.
    const QString v6Default = zeros + QStringLiteral(" 00 ") + zeros +
                              QStringLiteral(" 00 fe800000000000000000000000000001 00000400 00000001 "
                                             "00000000 00000003     eth0\n");
    // Also an all-zero destination, but on lo, and it must not count.
    const QString v6LoopbackReject = zeros + QStringLiteral(" 00 ") + zeros + QStringLiteral(" 00 ") + zeros +
                                     QStringLiteral(" ffffffff 00000001 00000000 00200200       lo\n");
    EXPECT_TRUE(hasDefaultRoute(v4Default, QString()));
    EXPECT_FALSE(hasDefaultRoute(v4LocalOnly, QString()));
    EXPECT_FALSE(hasDefaultRoute(v4DefaultDown, QString()));
    // An IPv6 default route alone is enough when IPv4 has none.
    EXPECT_TRUE(hasDefaultRoute(v4LocalOnly, v6Default));
    EXPECT_FALSE(hasDefaultRoute(v4LocalOnly, v6LoopbackReject));
    EXPECT_FALSE(hasDefaultRoute(QString(), QString()));
}

TEST(Network, CountBelowOneIsTrueAtOnce)
{
    for (int count : {0, -3}) {
        // Preset to 42 to show that the average is reset to 0 even though nothing is sent.
        double average = 42;
        EXPECT_TRUE(ping(QStringLiteral("no host at all!"), count, 999, &average));
        EXPECT_EQ(average, 0.0);
    }
}

TEST(Network, LoopbackAnswersWhicheverMethodTheSystemAllows)
{
    double average = -1;
    int between = 0;
    PingOptions options;
    options.betweenEchoes = [&] { ++between; };
    ASSERT_TRUE(ping(QStringLiteral("127.0.0.1"), 3, 999, &average, options));
    EXPECT_GE(average, 0.0);
    EXPECT_LT(average, 999.0);
    // The callback runs only between echoes, so 3 echoes give 2 calls.
    EXPECT_EQ(between, 2);
    EXPECT_TRUE(ping(QStringLiteral("localhost"), 1, 999));
}

TEST(Network, IcmpMethodFollowsWhatTheSystemPermits)
{
    PingOptions icmp;
    icmp.method = PingMethod::Icmp;
    double average = -1;
    // Permitted: loopback answers its echoes. Not permitted: ICMP alone cannot
    // tell, and the answer must be false rather than a guess.
    EXPECT_EQ(ping(QStringLiteral("127.0.0.1"), 2, 999, &average, icmp), icmpEchoPermitted());
    EXPECT_GE(average, 0.0);
}

TEST(Network, TcpProbeCountsAcceptedAndRefusedConnectionsAsAnswers)
{
    PingOptions tcp;
    tcp.method = PingMethod::TcpConnect;

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    tcp.tcpPorts = {server.serverPort()};
    // An accepted connection is an answer, and the average pointer may be null.
    EXPECT_TRUE(ping(QStringLiteral("127.0.0.1"), 2, 999, nullptr, tcp));

    const quint16 closed = closedLoopbackPort();
    ASSERT_NE(closed, 0);
    tcp.tcpPorts = {closed};
    // A refused connection also shows the host is up, so it counts as an answer too.
    EXPECT_TRUE(ping(QStringLiteral("127.0.0.1"), 2, 999, nullptr, tcp));
}

TEST(Network, SilentHostFailsWithinTheTimeout)
{
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    PingOptions tcp;
    tcp.method = PingMethod::TcpConnect;
    tcp.tcpPorts = {silent.port()};
    double average = -1;
    QElapsedTimer timer;
    timer.start();
    // 4 echoes of 200 ms: stopping at the first silent echo takes about 200 ms, while waiting out
    // all four would reach the 800 ms bound below.
    EXPECT_FALSE(ping(QStringLiteral("127.0.0.1"), 4, 200, &average, tcp));
    // The echo waited its whole time-out, and the series stopped there.
    EXPECT_GE(timer.elapsed(), 190);
    EXPECT_LT(timer.elapsed(), 800);
    EXPECT_EQ(average, 0.0);
}

TEST(Network, BadHostNamesFailWithoutALookUp)
{
    QElapsedTimer timer;
    timer.start();
    for (const char *host : {"", "   ", "two words", "semi;colon", "-leading.dash", "a..b", "percent%20"})
        EXPECT_FALSE(ping(QString::fromLatin1(host), 1, 999)) << host;
    // Seven names in under a second, so none of them waited on a name look-up.
    EXPECT_LT(timer.elapsed(), 1000);
}
