/*
 * Tests the helpers that say where a path lives: host-name shortening, the mount holding a path,
 * the drive kind of a mount, and driveKind on real paths. findMount and classifyMount take their
 * inputs as arguments, so the tests feed them fixed mountinfo text and a fake block-device tree.
 */
#include "platform/os/Workstation.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tdv::os;

TEST(Workstation, ShortHostNameKeepsTheFirstLabelCutToTheLimit)
{
    struct Case {
        const char *name;
        int max;
        const char *expected;
    } cases[] = {
        {"server01", 15, "server01"},
        {"compta.example.org", 15, "compta"},
        {"magasin-principal-02", 15, "magasin-princip"},
        {"exactly15chars_", 15, "exactly15chars_"},
        {"  poste3\n", 15, "poste3"},
        {"", 15, ""},
        {"abcdef", 4, "abcd"},
    };
    // The name is trimmed, cut at its first dot, then cut to max characters. For example,
    // "magasin-principal-02" has 20 characters and keeps its first 15, "magasin-princip".
    for (const Case &c : cases)
        EXPECT_EQ(shortenHostName(QString::fromLatin1(c.name), c.max), QString::fromLatin1(c.expected))
            << c.name;
    // The real machine's name is unknown, so only the limit is checked.
    EXPECT_LE(shortHostName().size(), 15);
}

TEST(Workstation, FindMountPicksTheLongestMountPointThatHoldsThePath)
{
    // In this layout the mount point is the fifth field, and the file-system type and source
    // follow the lone "-". An octal \040 stands for a space in a mount point.
    const QString mountInfo =
        QStringLiteral("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                       "25 22 0:5 / /proc rw,nosuid - proc proc rw\n"
                       "30 22 8:17 / /home rw,relatime shared:2 - ext4 /dev/sdb1 rw\n"
                       "31 22 0:40 / /mnt/My\\040Share rw - cifs //srv/partage rw,vers=3.0\n"
                       "32 22 0:41 / /media/cle rw - vfat /dev/sdc1 rw\n"
                       "33 22 0:42 / /media/cle rw - tmpfs tmpfs rw\n"
                       "bad line without separator\n");
    struct Case {
        const char *path;
        const char *mountPoint;
        const char *fsType;
    } cases[] = {
        {"/etc/hosts", "/", "ext4"},
        {"/home", "/home", "ext4"},
        {"/home/user/file", "/home", "ext4"},
        {"/homework/file", "/", "ext4"}, // a longer name is not below /home
        {"/mnt/My Share/data", "/mnt/My Share", "cifs"},
        {"/media/cle/x", "/media/cle", "tmpfs"}, // the later mount hides the earlier
        {"/proc/self", "/proc", "proc"},
    };
    // Among the mount points that hold the path, the longest is kept, so /home/user/file goes to
    // /home rather than to /.
    for (const Case &c : cases) {
        const MountEntry m = findMount(QString::fromLatin1(c.path), mountInfo);
        EXPECT_EQ(m.mountPoint, QString::fromLatin1(c.mountPoint)) << c.path;
        EXPECT_EQ(m.fsType, QString::fromLatin1(c.fsType)) << c.path;
    }
    EXPECT_EQ(findMount(QStringLiteral("/mnt/My Share"), mountInfo).source, QStringLiteral("//srv/partage"));
    // With no mountinfo text nothing is found, and the entry is invalid.
    EXPECT_FALSE(findMount(QStringLiteral("/x"), QString()).isValid());
}

TEST(Workstation, ClassifyMountByFileSystemAndRemovableFlag)
{
    // A stand-in for /sys/class/block: one removable disk with a partition
    // (a link into the disk's folder, as the kernel lays it out) and one fixed disk.
    QTemporaryDir sys;
    QDir root(sys.path());
    // The partition folder sits inside its disk's folder, so the sdz1 link resolves to a path
    // whose parent holds the disk's removable flag.
    ASSERT_TRUE(root.mkpath(QStringLiteral("devices/sdz/sdz1")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("devices/sdy")));
    const auto writeFlag = [&](const QString &rel, const char *flag) {
        QFile f(root.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(flag);
    };
    writeFlag(QStringLiteral("devices/sdz/removable"), "1\n");
    writeFlag(QStringLiteral("devices/sdy/removable"), "0\n");
    // Top-level names are links into devices, as in the block-class folder.
    ASSERT_TRUE(
        QFile::link(root.filePath(QStringLiteral("devices/sdz")), root.filePath(QStringLiteral("sdz"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("devices/sdz/sdz1")),
                            root.filePath(QStringLiteral("sdz1"))));
    ASSERT_TRUE(
        QFile::link(root.filePath(QStringLiteral("devices/sdy")), root.filePath(QStringLiteral("sdy"))));

    struct Case {
        const char *fsType;
        const char *source;
        const char *expected;
    } cases[] = {
        {"nfs4", "srv:/export", "remote"},
        {"cifs", "//srv/partage", "remote"},
        {"fuse.sshfs", "user@srv:", "remote"},
        {"tmpfs", "tmpfs", "ram"},
        {"ramfs", "none", "ram"},
        {"iso9660", "/dev/sr0", "cd"},
        {"udf", "/dev/sr0", "cd"},
        {"vfat", "/dev/sdz", "removable"},
        {"vfat", "/dev/sdz1", "removable"},
        {"ext4", "/dev/sdy", "hdd"},
        {"ext4", "/dev/nvme0n1p2", "hdd"}, // no entry: not removable
        {"overlay", "overlay", "hdd"},
        {"proc", "proc", ""},
        {"sysfs", "sysfs", ""},
    };
    // Network file systems give remote, tmpfs and ramfs give ram, and optical formats give cd.
    // Other types give removable when the source's device has a flag of 1, and hdd otherwise. proc
    // and sysfs give an empty kind.
    for (const Case &c : cases) {
        MountEntry m;
        m.mountPoint = QStringLiteral("/mnt");
        m.fsType = QString::fromLatin1(c.fsType);
        m.source = QString::fromLatin1(c.source);
        EXPECT_EQ(classifyMount(m, sys.path()), QString::fromLatin1(c.expected))
            << c.fsType << " " << c.source;
    }
    // A default entry, with no type or source, has no kind.
    EXPECT_EQ(classifyMount(MountEntry{}, sys.path()), QString());
}

TEST(Workstation, DriveKindOfRealPaths)
{
    QTemporaryDir dir;
    const QStringList kinds = {QStringLiteral("removable"), QStringLiteral("hdd"), QStringLiteral("remote"),
                               QStringLiteral("cd"), QStringLiteral("ram")};
    // The temporary folder's kind depends on the machine, so the test only requires one of the
    // five kinds.
    EXPECT_TRUE(kinds.contains(driveKind(dir.path()))) << driveKind(dir.path()).toStdString();
    EXPECT_EQ(driveKind(QStringLiteral("/proc/self")), QString());
    EXPECT_EQ(driveKind(QStringLiteral("/nonexistent/folder")), QString());
    EXPECT_EQ(driveKind(QString()), QString());
}
