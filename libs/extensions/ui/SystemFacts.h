#pragma once
// What the system information window shows, read from Linux: the
// distribution (os-release), the kernel (uname), memory and swap
// (/proc/meminfo), the disks of the program and current folders, the
// battery (/sys/class/power_supply), the network adapters
// (/sys/class/net), the running processes (/proc/<pid>) and the folders the
// desktop uses. Every read is bounded and a missing source leaves its fact
// empty. The sources' roots are settable so that tests read a fixed tree.
//
//   annexa::SystemFacts f = annexa::collectSystemFacts();
//   f.distribution;    // "Debian GNU/Linux 12 (bookworm)"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace annexa {

struct SystemSources {
    QString procRoot = QStringLiteral("/proc");
    QString sysRoot = QStringLiteral("/sys");
    QString osRelease = QStringLiteral("/etc/os-release");
};

struct SystemFacts {
    // Folders: (label key, path), in the window's order.
    QList<QPair<QString, QString>> folders;
    // Battery: nothing when the machine has none.
    std::optional<int> batteryPercent;
    QString batteryStatus;
    // Memory, in bytes (0 when unknown).
    qint64 memoryTotal = 0, memoryAvailable = 0, swapTotal = 0, swapFree = 0;
    int memoryLoadPercent() const;
    int swapUsagePercent() const;
    // Disks: one line per folder ("/srv/tradivo : 12.3 Go libres sur 50.0 Go").
    struct Disk {
        QString folder;
        qint64 total = 0, available = 0;
    };
    QList<Disk> disks;
    // Identification.
    QString distribution, kernel, machine, hostName, userName, domain;
    QStringList macAddresses; // "eth0  00:11:22:33:44:55"
    QString qtVersion;
    // Processes: "pid  path" (the command's full path, else its name).
    QStringList processes;
};

SystemFacts collectSystemFacts(const SystemSources &sources = {}, const QStringList &diskFolders = {});

// A byte count as support reads it: "1.5 Go", "512.0 Mo" (French) or
// "1.5 GB" (English).
QString byteText(qint64 bytes, bool french);

} // namespace annexa
