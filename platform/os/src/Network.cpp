/*
 * Checks whether the machine has a network and a default route, and measures round trips to a
 * host. networkPresent looks for a non-loopback interface that is up, running and has an address.
 * internetConnected also looks for a default route in the kernel's IPv4 and IPv6 route tables.
 * ping resolves the host, then probes it either with ICMP echoes on a datagram socket or with TCP
 * connection attempts to the given ports. It stops at the first unanswered probe and averages
 * those answered. A small owning wrapper closes every socket on each return path.
 */
#include "platform/os/Network.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tdv::os {

// ---------------------------------------------------------------- presence

QList<InterfaceState> systemInterfaces()
{
    QList<InterfaceState> out;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : all) {
        InterfaceState s;
        s.name = i.name();
        s.up = i.flags().testFlag(QNetworkInterface::IsUp);
        s.running = i.flags().testFlag(QNetworkInterface::IsRunning);
        s.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry &e : i.addressEntries())
            s.addresses << e.ip();
        out << s;
    }
    return out;
}

// Only interfaces that are up, running and not loopback count, and only through an address that is
// neither null nor loopback. An interface without addresses adds nothing.
bool networkPresent(const QList<InterfaceState> &interfaces)
{
    for (const InterfaceState &s : interfaces) {
        if (s.loopback || !s.up || !s.running)
            continue;
        for (const QHostAddress &a : s.addresses)
            if (!a.isNull() && !a.isLoopback())
                return true;
    }
    return false;
}

bool networkPresent()
{
    return networkPresent(systemInterfaces());
}

namespace {

QString readProcText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll());
}

} // namespace

bool hasDefaultRoute(const QString &ipv4RouteText, const QString &ipv6RouteText)
{
    constexpr uint RouteUp = 0x0001;
    constexpr uint RouteReject = 0x0200;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...  (hexadecimal fields)
    const QStringList v4 = ipv4RouteText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : v4) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() < 8 || f[0] == QLatin1String("Iface") || f[0] == QLatin1String("lo"))
            continue;
        bool okFlags = false, okDest = false, okMask = false;
        const uint flags = f[3].toUInt(&okFlags, 16);
        const uint dest = f[1].toUInt(&okDest, 16);
        const uint mask = f[7].toUInt(&okMask, 16);
        // A default route has destination and mask 0, with the up bit set and the reject bit
        // clear. Example: a line with destination 00000000, mask 00000000 and flags 0003 counts.
        // The header line and lo are skipped.
        if (okFlags && okDest && okMask && dest == 0 && mask == 0 && (flags & RouteUp) &&
            !(flags & RouteReject))
            return true;
    }
    // destination prefix-length source prefix-length next-hop metric refcnt use flags iface
    const QStringList v6 = ipv6RouteText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : v6) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // In the IPv6 table, the default route is a destination of 32 zero digits with prefix
        // length 00. Flags are the ninth field and the interface the tenth.
        if (f.size() < 10 || f[9] == QLatin1String("lo"))
            continue;
        bool okFlags = false;
        const uint flags = f[8].toUInt(&okFlags, 16);
        if (okFlags && f[0] == QString(32, QLatin1Char('0')) && f[1] == QLatin1String("00") &&
            (flags & RouteUp) && !(flags & RouteReject))
            return true;
    }
    return false;
}

bool internetConnected()
{
    // The route tables are read only when some interface has a usable address, since && stops at a
    // false networkPresent.
    return networkPresent() && hasDefaultRoute(readProcText(QStringLiteral("/proc/net/route")),
                                               readProcText(QStringLiteral("/proc/net/ipv6_route")));
}

// ---------------------------------------------------------------- ping

namespace {

// Owns one file descriptor, with -1 meaning none. Move assignment closes the held descriptor
// before taking the other's.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(Socket &&o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    Socket &operator=(Socket &&o) noexcept
    {
        if (this != &o) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int fd() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }

private:
    int fd_;
};

struct Target {
    sockaddr_storage addr{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// Only IPv4 is tested for; every other address is built as IPv6. The scope id gives the interface
// for link-local IPv6 addresses. toUInt yields 0 when the scope is empty or not a number.
Target toTarget(const QHostAddress &address, quint16 port)
{
    Target t;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *sin = reinterpret_cast<sockaddr_in *>(&t.addr);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(port);
        sin->sin_addr.s_addr = htonl(address.toIPv4Address());
        t.length = sizeof(sockaddr_in);
        t.family = AF_INET;
    } else {
        auto *sin6 = reinterpret_cast<sockaddr_in6 *>(&t.addr);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        const Q_IPV6ADDR a = address.toIPv6Address();
        memcpy(&sin6->sin6_addr, &a, sizeof(a));
        sin6->sin6_scope_id = address.scopeId().toUInt();
        t.length = sizeof(sockaddr_in6);
        t.family = AF_INET6;
    }
    return t;
}

// A SOCK_DGRAM ICMP socket needs no raw-socket privilege. Where the system does not allow it,
// socket fails and the returned Socket is invalid.
Socket openIcmpSocket(int family)
{
    const int proto = family == AF_INET6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);
    return Socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, proto));
}

// Clamped at 0 once the timeout has passed, which the callers take as expiry.
int remainingMs(const QElapsedTimer &timer, int timeoutMs)
{
    return int(qMax<qint64>(0, timeoutMs - timer.elapsed()));
}

// Host names of letters, digits, '-', '_' and dots; anything else is refused
// before any look-up is made.
bool isPlausibleHostName(const QString &name)
{
    // The limits are DNS's: 253 characters for the name and 63 per label. One trailing dot is
    // allowed, so host.lan. passes, while a..b and -a do not.
    if (name.isEmpty() || name.size() > 253)
        return false;
    const QStringList labels = name.endsWith(QLatin1Char('.')) ? name.chopped(1).split(QLatin1Char('.'))
                                                               : name.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label)
            if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
                return false;
    }
    return true;
}

QHostAddress resolve(const QString &host)
{
    const QString name = host.trimmed();
    QHostAddress literal;
    // A numeric address is used as it is, with no look-up.
    if (literal.setAddress(name))
        return literal;
    if (!isPlausibleHostName(name))
        return {};
    // fromName blocks until the look-up has finished.
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return {};
    // Prefer IPv4: ICMP echo over IPv4 is what file servers are set up to answer.
    for (const QHostAddress &a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    // value(0) gives a null address for an empty list, which ping treats as a failed resolution.
    return info.addresses().value(0);
}

// One ICMP echo; the round-trip time in milliseconds, or a negative value.
double icmpEcho(const Socket &sock, const Target &target, quint16 sequence, int timeoutMs)
{
    const bool v6 = target.family == AF_INET6;
    // type, code, checksum, identifier, sequence, then a small payload. The
    // kernel fills in the identifier and the checksum of datagram ICMP sockets.
    unsigned char packet[8 + 32] = {};
    // 8 and 128 are the IPv4 and IPv6 echo-request types, and 0 and 129 below are the matching
    // replies. The sequence goes big-endian into bytes 6 and 7: sequence 258 gives bytes 1 and 2.
    packet[0] = v6 ? 128 : 8;
    packet[6] = static_cast<unsigned char>(sequence >> 8);
    packet[7] = static_cast<unsigned char>(sequence & 0xff);
    for (size_t i = 8; i < sizeof packet; ++i)
        packet[i] = static_cast<unsigned char>('a' + (i - 8) % 23);

    QElapsedTimer timer;
    timer.start();
    if (::sendto(sock.fd(), packet, sizeof packet, 0, reinterpret_cast<const sockaddr *>(&target.addr),
                 target.length) < 0)
        return -1;
    for (;;) {
        const int left = remainingMs(timer, timeoutMs);
        if (left <= 0)
            return -1;
        pollfd p{sock.fd(), POLLIN, 0};
        const int rc = ::poll(&p, 1, left);
        // After an interrupted wait, the loop polls again with the time left, not the full
        // timeout.
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return -1;
        unsigned char reply[1500];
        // MSG_DONTWAIT stops a reply that is gone by now from blocking the call; the loop then
        // polls again.
        const ssize_t n = ::recv(sock.fd(), reply, sizeof reply, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return -1; // an error reported for the destination (unreachable...)
        }
        const unsigned char replyType = v6 ? 129 : 0;
        // Only the type and the sequence bytes are compared with the request; the identifier is
        // not checked.
        if (n >= 8 && reply[0] == replyType && reply[6] == packet[6] && reply[7] == packet[7])
            return double(timer.nsecsElapsed()) / 1e6;
        // An answer to an earlier echo that came too late: keep waiting.
    }
}

// One TCP probe: connections to every port at once; the first port that
// accepts or refuses answers for the host.
double tcpProbe(const QHostAddress &address, const QList<quint16> &ports, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<Socket> sockets;
    std::vector<pollfd> waiting;
    for (const quint16 port : ports) {
        const Target t = toTarget(address, port);
        Socket s(::socket(t.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!s.isValid())
            continue;
        // A connect that succeeds or is refused straight away already answers, because a refusal
        // still shows the host is reachable. Example: with ports 80 and 445, the first of the two
        // to connect or refuse ends the probe.
        if (::connect(s.fd(), reinterpret_cast<const sockaddr *>(&t.addr), t.length) == 0 ||
            errno == ECONNREFUSED)
            return double(timer.nsecsElapsed()) / 1e6;
        if (errno != EINPROGRESS)
            continue; // unreachable network or host: this port says nothing
        // The pollfd and its Socket are stored side by side. Erasing a pollfd below leaves its
        // Socket open until the function returns.
        waiting.push_back(pollfd{s.fd(), POLLOUT, 0});
        sockets.push_back(std::move(s));
    }
    while (!waiting.empty()) {
        const int left = remainingMs(timer, timeoutMs);
        if (left <= 0)
            return -1;
        const int rc = ::poll(waiting.data(), nfds_t(waiting.size()), left);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return -1;
        for (size_t i = 0; i < waiting.size();) {
            if (waiting[i].revents == 0) {
                ++i;
                continue;
            }
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(waiting[i].fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err == 0 || err == ECONNREFUSED)
                return double(timer.nsecsElapsed()) / 1e6;
            // i stays put because the next entry has moved into slot i.
            waiting.erase(waiting.begin() + std::ptrdiff_t(i));
        }
    }
    // Reached when no port could even start a connection, or when every pending port failed with
    // another error.
    return -1;
}

} // namespace

// Only an IPv4 socket is tried, so the result says nothing about IPv6.
bool icmpEchoPermitted()
{
    return openIcmpSocket(AF_INET).isValid();
}

bool ping(const QString &host, int count, int timeoutMs, double *averageMs, const PingOptions &options)
{
    if (averageMs)
        *averageMs = 0;
    // A count below 1 sends nothing and reports success with an average of 0.
    if (count < 1)
        return true;
    const QHostAddress address = resolve(host);
    if (address.isNull())
        return false;
    const Target target = toTarget(address, 0);

    Socket icmp;
    // With TcpConnect no ICMP socket is opened, and with Icmp a socket that cannot be opened is a
    // failure. Any other method falls back to TCP when the socket cannot be opened.
    if (options.method != PingMethod::TcpConnect) {
        icmp = openIcmpSocket(target.family);
        if (!icmp.isValid() && options.method == PingMethod::Icmp)
            return false;
    }
    // Without an ICMP socket and without ports there is nothing to probe.
    if (!icmp.isValid() && options.tcpPorts.isEmpty())
        return false;

    double total = 0;
    int answers = 0;
    bool allAnswered = true;
    for (int i = 0; i < count; ++i) {
        // betweenEchoes runs before each probe except the first.
        if (i > 0 && options.betweenEchoes)
            options.betweenEchoes();
        // Sequence numbers start at 1 and wrap past 65535 through the quint16 cast.
        const double ms = icmp.isValid() ? icmpEcho(icmp, target, quint16(i + 1), timeoutMs)
                                         : tcpProbe(address, options.tcpPorts, timeoutMs);
        // The first unanswered probe ends the loop, and the average covers only the probes before
        // it. Example: count 4 with answers of 10 and 20 ms and a timeout on the third gives false
        // with an average of 15.
        if (ms < 0) {
            allAnswered = false;
            break;
        }
        total += ms;
        ++answers;
    }
    if (averageMs && answers > 0)
        *averageMs = total / answers;
    return allAnswered;
}

} // namespace tdv::os
