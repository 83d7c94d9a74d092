/*
 * Reports the machine's host name, optionally shortened to its first label, and classifies the
 * storage holding a path as remote, ram, cd, removable or hdd. driveKind resolves the path, reads
 * the process's mountinfo, picks the containing mount with findMount and names it with
 * classifyMount. classifyMount consults /sys/class/block for the removable flag. An empty or
 * unresolvable path, an unreadable mount table, a mount that is not valid or a pseudo file system
 * give an empty string.
 */
#include "platform/os/Workstation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>

namespace tdv::os {

QString hostName()
{
    return QSysInfo::machineHostName();
}

QString shortenHostName(const QString &name, int maxLength)
{
    // Keeps the part before the first dot and cuts it to maxLength characters, where a negative
    // maxLength means no limit; for example " pc-12.lan " with 4 gives "pc-1".
    QString label = name.trimmed().section(QLatin1Char('.'), 0, 0);
    if (maxLength >= 0 && label.size() > maxLength)
        label.truncate(maxLength);
    return label;
}

QString shortHostName(int maxLength)
{
    return shortenHostName(hostName(), maxLength);
}

namespace {

// mountinfo escapes blanks, newlines and backslashes as three octal digits.
QString unescapeMountField(const QString &field)
{
    const auto isOctal = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('7'); };
    QString out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            // The three octal digits become one character; for example \040 gives a space, so a
            // mount point written /mnt/my\040disk becomes /mnt/my disk.
            out += QChar(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

bool isUnder(const QString &path, const QString &mountPoint)
{
    // Every absolute path lies under the root mount.
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // Requiring a slash right after the mount point keeps /mnt/data from matching /mnt/data2.
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

bool readFlag(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(1) == "1";
}

bool isRemovableDevice(const QString &source, const QString &sysClassBlock)
{
    if (!source.startsWith(QLatin1String("/dev/")))
        return false;
    // Sources may be links (/dev/disk/by-label/...): the kernel's name is the target's.
    const QString real = QFileInfo(source).canonicalFilePath();
    const QString device = QFileInfo(real.isEmpty() ? source : real).fileName();
    if (device.isEmpty())
        return false;
    const QString entry = QDir(sysClassBlock).filePath(device);
    if (QFileInfo::exists(entry + QLatin1String("/removable")))
        return readFlag(entry + QLatin1String("/removable"));
    // A partition: the flag belongs to the disk that holds it.
    const QString partition = QFileInfo(entry).canonicalFilePath();
    if (partition.isEmpty())
        return false;
    return readFlag(QFileInfo(partition).path() + QLatin1String("/removable"));
}

} // namespace

MountEntry findMount(const QString &absolutePath, const QString &mountInfoText)
{
    MountEntry best;
    // Each mountinfo line has the mount point as its fifth field and, after a lone dash separator,
    // the file system type and then the source.
    const QStringList lines = mountInfoText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Optional fields may sit between the sixth field and the dash, so the dash is searched
        // from index 6 rather than taken at a fixed position.
        const int dash = fields.indexOf(QStringLiteral("-"), 6);
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        const QString mountPoint = unescapeMountField(fields[4]);
        if (!isUnder(absolutePath, mountPoint))
            continue;
        // Later lines are later mounts: on the same point they hide the earlier ones.
        if (best.isValid() && mountPoint.size() < best.mountPoint.size())
            continue;
        best.mountPoint = mountPoint;
        best.fsType = fields[dash + 1];
        best.source = unescapeMountField(fields[dash + 2]);
    }
    return best;
}

QString classifyMount(const MountEntry &mount, const QString &sysClassBlock)
{
    static const QSet<QString> remote = {QStringLiteral("nfs"),         QStringLiteral("nfs4"),
                                         QStringLiteral("cifs"),        QStringLiteral("smb3"),
                                         QStringLiteral("smbfs"),       QStringLiteral("ncpfs"),
                                         QStringLiteral("afs"),         QStringLiteral("9p"),
                                         QStringLiteral("ceph"),        QStringLiteral("glusterfs"),
                                         QStringLiteral("davfs"),       QStringLiteral("fuse.sshfs"),
                                         QStringLiteral("fuse.davfs2"), QStringLiteral("fuse.glusterfs"),
                                         QStringLiteral("fuse.rclone")};
    static const QSet<QString> pseudo = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),     QStringLiteral("devpts"),
        QStringLiteral("devtmpfs"),    QStringLiteral("cgroup"),    QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"),  QStringLiteral("debugfs"),   QStringLiteral("tracefs"),
        QStringLiteral("pstore"),      QStringLiteral("bpf"),       QStringLiteral("mqueue"),
        QStringLiteral("configfs"),    QStringLiteral("fusectl"),   QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("hugetlbfs"), QStringLiteral("efivarfs"),
        QStringLiteral("nsfs")};
    // An entry that is not valid gives an empty kind, as pseudo file systems do further down.
    if (!mount.isValid())
        return {};
    const QString type = mount.fsType;
    if (remote.contains(type))
        return QStringLiteral("remote");
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs"))
        return QStringLiteral("ram");
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf"))
        return QStringLiteral("cd");
    if (pseudo.contains(type))
        return {};
    // A local device counts as removable only when sysfs says so; everything else, including
    // unlisted types, counts as hdd.
    if (isRemovableDevice(mount.source, sysClassBlock))
        return QStringLiteral("removable");
    return QStringLiteral("hdd");
}

QString driveKind(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, and resolving links first matches
    // the mount of the real location.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (path.isEmpty() || real.isEmpty())
        return {};
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The proc file reports no size: read it as a stream.
    const QString text = QString::fromUtf8(f.readAll());
    return classifyMount(findMount(real, text));
}

} // namespace tdv::os
