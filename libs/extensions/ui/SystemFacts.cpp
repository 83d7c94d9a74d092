/*
 * Gathers the facts for the system information window. It reads small files under the procRoot,
 * sysRoot and os-release paths of SystemSources, and also uses uname, the environment, Qt standard
 * paths and QStorageInfo. collectSystemFacts fills one SystemFacts in a fixed order and passes it
 * to file-local readers, each filling its own fields. A field stays at its default when its file
 * is missing or does not parse. The percent helpers and byteText turn the raw byte counts into
 * display values.
 */
#include "libs/extensions/ui/SystemFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QtGlobal>

#include <algorithm>

#include <sys/utsname.h>

namespace annexa {

namespace {

// Small files only (kernel files report no size): at most 64 KiB.
QByteArray readSmall(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, which every caller takes as an absent
    // fact.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024);
}

QString firstLine(const QString &path)
{
    // Keeps the text before the first newline, trimmed, so "Battery\n" gives "Battery". A missing
    // file gives an empty string.
    return QString::fromUtf8(readSmall(path)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString osReleaseName(const QString &path)
{
    QString pretty, name, version;
    for (const QString &line : QString::fromUtf8(readSmall(path)).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        // Splits at the first '=' only, so a value that contains '=' keeps it. A quoted value of
        // two or more characters loses its first and last characters, so PRETTY_NAME="Debian 12"
        // gives Debian 12.
        QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("PRETTY_NAME"))
            pretty = value;
        else if (key == QLatin1String("NAME"))
            name = value;
        else if (key == QLatin1String("VERSION"))
            version = value;
    }
    // PRETTY_NAME wins. Otherwise NAME and VERSION are joined by a space and trimmed, so NAME=Foo
    // alone gives "Foo" with no stray space.
    if (!pretty.isEmpty())
        return pretty;
    return (name + QLatin1Char(' ') + version).trimmed();
}

void readMemory(const QString &procRoot, SystemFacts &f)
{
    for (const QString &line :
         QString::fromLatin1(readSmall(procRoot + QStringLiteral("/meminfo"))).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char(':'), 0, 0);
        // Takes the number after the colon up to its first space, read as kB. So "MemTotal:  16384
        // kB" gives 16384, stored as 16777216 bytes. A non-number gives 0.
        const qint64 kib =
            line.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
        if (key == QLatin1String("MemTotal"))
            f.memoryTotal = kib * 1024;
        else if (key == QLatin1String("MemAvailable"))
            f.memoryAvailable = kib * 1024;
        else if (key == QLatin1String("SwapTotal"))
            f.swapTotal = kib * 1024;
        else if (key == QLatin1String("SwapFree"))
            f.swapFree = kib * 1024;
    }
}

void readBattery(const QString &sysRoot, SystemFacts &f)
{
    const QDir supplies(sysRoot + QStringLiteral("/class/power_supply"));
    // Scans supplies in name order and uses the first whose type is Battery and whose capacity is
    // an integer. Later batteries are ignored. If none is found, batteryPercent stays unset.
    for (const QString &name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString dir = supplies.filePath(name);
        if (firstLine(dir + QStringLiteral("/type")) != QLatin1String("Battery"))
            continue;
        bool ok = false;
        const int capacity = firstLine(dir + QStringLiteral("/capacity")).toInt(&ok);
        if (!ok)
            continue;
        // Clamped to 0..100, so a reported 103 shows as 100.
        f.batteryPercent = qBound(0, capacity, 100);
        f.batteryStatus = firstLine(dir + QStringLiteral("/status"));
        return;
    }
}

void readNetwork(const QString &sysRoot, SystemFacts &f)
{
    const QDir net(sysRoot + QStringLiteral("/class/net"));
    // Goes through interfaces in name order. An interface with no address file or an all-zero
    // address, as loopback reports, is left out.
    for (const QString &name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString address = firstLine(net.filePath(name) + QStringLiteral("/address"));
        if (address.isEmpty() || address == QLatin1String("00:00:00:00:00:00"))
            continue;
        f.macAddresses.append(name + QStringLiteral("  ") + address);
    }
}

void readProcesses(const QString &procRoot, SystemFacts &f)
{
    const QDir proc(procRoot);
    QList<qint64> pids;
    // Only entries whose name parses as an integer count as processes. They are sorted numerically
    // so 10 follows 9, which a name sort would not do.
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        const QString dir = proc.filePath(QString::number(pid));
        // The full path of the program when it may be read, else its name.
        QString path = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
        if (path.isEmpty()) {
            const QByteArray cmd = readSmall(dir + QStringLiteral("/cmdline"));
            // cmdline holds NUL-separated arguments. Only the first one is kept, or the whole
            // content when it has no NUL.
            path = QString::fromLocal8Bit(cmd.left(cmd.indexOf('\0') < 0 ? cmd.size() : cmd.indexOf('\0')));
        }
        // comm is the last fallback, for processes whose exe link and cmdline give nothing, such
        // as kernel threads.
        if (path.isEmpty())
            path = firstLine(dir + QStringLiteral("/comm"));
        if (path.isEmpty())
            continue; // ended while read
        f.processes.append(QStringLiteral("%1  %2").arg(pid).arg(path));
    }
}

int percent(qint64 part, qint64 whole)
{
    // Integer percentage, truncated and clamped to 0..100. Part 3 of whole 8 gives 37. A zero or
    // negative whole gives 0, so unknown memory shows 0%.
    return whole > 0 ? int(qBound<qint64>(qint64(0), part * 100 / whole, qint64(100))) : 0;
}

} // namespace

int SystemFacts::memoryLoadPercent() const
{
    // Used share is total minus available: 16 GiB total with 4 GiB available gives 75.
    return percent(memoryTotal - memoryAvailable, memoryTotal);
}

int SystemFacts::swapUsagePercent() const
{
    return percent(swapTotal - swapFree, swapTotal);
}

QString byteText(qint64 bytes, bool french)
{
    static const char *const fr[] = {"o", "Ko", "Mo", "Go", "To"};
    static const char *const en[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // Divides by 1024 until the value is below 1024 or the unit reaches TB, the last one. So
    // 1610612736 bytes gives 1.5 in GB/Go.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    // Plain bytes print as the integer, larger units with one decimal. So 512 gives "512 B" and
    // 1536 gives "1.5 KB".
    const QString number = unit == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
    return number + QLatin1Char(' ') + QString::fromLatin1(french ? fr[unit] : en[unit]);
}

SystemFacts collectSystemFacts(const SystemSources &sources, const QStringList &diskFolders)
{
    SystemFacts f;
    const auto location = [](QStandardPaths::StandardLocation l) {
        return QStandardPaths::writableLocation(l);
    };
    // Pairs of translation key and path, in the window's order. A location Qt cannot resolve gives
    // an empty path.
    f.folders = {
        {QStringLiteral("strstrCurrentFolder"), QDir::currentPath()},
        {QStringLiteral("strstrHomeFolder"), QDir::homePath()},
        {QStringLiteral("strstrTempFolder"), QDir::tempPath()},
        {QStringLiteral("strstrConfigFolder"), location(QStandardPaths::GenericConfigLocation)},
        {QStringLiteral("strstrDataFolder"), location(QStandardPaths::GenericDataLocation)},
        {QStringLiteral("strstrCacheFolder"), location(QStandardPaths::GenericCacheLocation)},
        {QStringLiteral("strstrFontsFolder"), location(QStandardPaths::FontsLocation)},
        {QStringLiteral("strstrDocumentsFolder"), location(QStandardPaths::DocumentsLocation)},
    };
    readBattery(sources.sysRoot, f);
    readMemory(sources.procRoot, f);
    QStringList seen;
    // Several folders on one file system give one entry, for the first folder listed. Invalid
    // storage is skipped.
    for (const QString &folder : diskFolders) {
        const QStorageInfo disk(folder);
        if (!disk.isValid() || seen.contains(disk.rootPath()))
            continue;
        seen.append(disk.rootPath());
        f.disks.append({folder, disk.bytesTotal(), disk.bytesAvailable()});
    }
    f.distribution = osReleaseName(sources.osRelease);
    struct utsname u {};
    if (uname(&u) == 0) {
        f.kernel = QString::fromLocal8Bit(u.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(u.release);
        f.machine = QString::fromLocal8Bit(u.machine);
        f.hostName = QString::fromLocal8Bit(u.nodename);
        f.domain = QString::fromLocal8Bit(u.domainname);
        // The literal "(none)" is taken to mean no domain.
        if (f.domain == QLatin1String("(none)"))
            f.domain.clear();
    }
    // Uses USER first, else LOGNAME, else an empty string.
    f.userName = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    readNetwork(sources.sysRoot, f);
    f.qtVersion = QString::fromLatin1(qVersion());
    readProcesses(sources.procRoot, f);
    return f;
}

} // namespace annexa
