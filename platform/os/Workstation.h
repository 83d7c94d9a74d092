#pragma once
// The workstation: its network name and the kind of storage a path lives on.

#include <QString>

namespace tdv::os {

// The computer's host name as the system reports it; empty when it cannot be
// read.
QString hostName();
// The computer's name in the short form callers record (journal, connection
// lists): the first label of the host name, cut to `maxLength` characters.
QString shortHostName(int maxLength = 15);
// The same rule applied to a given name.
QString shortenHostName(const QString &name, int maxLength = 15);

// "removable", "hdd", "remote", "cd" or "ram" for the storage that holds
// `path`; empty for a missing path or a system pseudo file system (/proc...).
//  - nfs, cifs, smb, sshfs and other network file systems: "remote"
//  - tmpfs, ramfs: "ram"; iso9660, udf: "cd"
//  - a block device marked removable (/sys/class/block/<dev>/removable): "removable"
//  - anything else: "hdd"
QString driveKind(const QString &path);

// The mount that holds `path` according to the text of a mountinfo file
// (/proc/self/mountinfo format): the entry whose mount point is the longest
// prefix of the path. Exposed so that the rules can be checked on given text.
struct MountEntry {
    QString mountPoint;
    QString fsType;
    QString source;
    bool isValid() const { return !mountPoint.isEmpty(); }
};
MountEntry findMount(const QString &absolutePath, const QString &mountInfoText);

// The kind of a mount by its file-system type and source device; `sysClassBlock`
// is the folder holding one entry per block device (normally /sys/class/block).
QString classifyMount(const MountEntry &mount,
                      const QString &sysClassBlock = QStringLiteral("/sys/class/block"));

} // namespace tdv::os
