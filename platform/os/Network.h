#pragma once
// Network presence and reachability of a host, without privileges.
//
// ping() sends ICMP echo requests through an unprivileged ICMP datagram
// socket when the system allows it (net.ipv4.ping_group_range includes one of
// the user's groups). Otherwise it falls back to a TCP connection probe on a
// few ports that file servers usually listen on: a host that accepts or
// refuses the connection within the time-out is up; silence, "unreachable"
// or a name that does not resolve is not.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>

namespace tdv::os {

// What networkPresent() looks at for one interface.
struct InterfaceState {
    QString name;
    bool up = false;      // administratively up
    bool running = false; // carrier present
    bool loopback = false;
    QList<QHostAddress> addresses;
};

// The system's interfaces as seen by Qt.
QList<InterfaceState> systemInterfaces();
// True when an interface other than the loopback is up and running with an
// address of its own (a cable or wireless link is connected).
bool networkPresent();
bool networkPresent(const QList<InterfaceState> &interfaces);

// True when the network is present and the routing table has a default route
// (the system's own view of a connection to the Internet; nothing is sent).
bool internetConnected();
// The default-route test on the text of /proc/net/route and /proc/net/ipv6_route.
bool hasDefaultRoute(const QString &ipv4RouteText, const QString &ipv6RouteText);

enum class PingMethod {
    Automatic,  // ICMP when permitted, the TCP probe otherwise
    Icmp,       // ICMP only: false when the system does not permit it
    TcpConnect, // the TCP probe only
};

struct PingOptions {
    PingMethod method = PingMethod::Automatic;
    // Ports of the TCP probe, tried together for each echo.
    QList<quint16> tcpPorts{445, 139, 22, 80};
    // Called between two echoes (e.g. to keep a window responsive).
    std::function<void()> betweenEchoes;
};

// True when the system lets this process open an ICMP datagram socket.
bool icmpEchoPermitted();

// Sends `count` echoes to `host` (a name or an address) one after the other,
// each waiting at most `timeoutMs` for its answer. True only when every echo
// is answered; false on any failure (bad or unknown name, no answer).
// `averageMs` receives the mean round-trip time of the answers received
// (0 when none). A count below 1 is true at once with an average of 0.
bool ping(const QString &host, int count, int timeoutMs = 999, double *averageMs = nullptr,
          const PingOptions &options = {});

} // namespace tdv::os
