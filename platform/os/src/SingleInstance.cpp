/*
 * Lets only one process per name hold a lock at a time, using an exclusive flock on a file in the
 * runtime folder or in a given folder. The constructor only works out the path. tryAcquire opens
 * the file and takes the lock without waiting, keeping the descriptor in fd_ while the lock is
 * held. release, which the destructor also calls, drops the lock and closes the file. The lock
 * file itself is left in place.
 */
#include "platform/os/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tdv::os {

namespace {

// Maps every character other than ASCII letters, digits, dot, dash and underscore to an
// underscore, so the name stays one path component. For example "Ab c/d" gives "Ab_c_d.lock", and
// an empty or dot-leading result gets "lock" in front.
QString lockFileName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        out += plain ? c : QLatin1Char('_');
    }
    if (out.isEmpty() || out.startsWith(QLatin1Char('.')))
        out.prepend(QLatin1String("lock"));
    return out + QLatin1String(".lock");
}

QString runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir(xdg).exists())
        return xdg;
    // Qt falls back to a private /tmp/runtime-<user> folder, created 0700.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

QString SingleInstance::defaultName()
{
    return QStringLiteral("Tradivo instance unique");
}

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    const QString dir = folder.isEmpty() ? runtimeFolder() : folder;
    path_ = QDir(dir).filePath(lockFileName(name));
}

SingleInstance::~SingleInstance()
{
    release();
}

bool SingleInstance::tryAcquire()
{
    // A repeated call while the lock is held succeeds without reopening the file.
    if (fd_ >= 0)
        return true;
    error_.clear();
    // Close-on-exec: a program started by this one must not inherit the lock.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = QStringLiteral("cannot open the lock file %1: %2")
                     .arg(path_, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    int rc;
    do {
        // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK; only an
        // interrupted call is retried.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        error_ = err == EWOULDBLOCK
                     ? QStringLiteral("another instance holds the lock")
                     : QStringLiteral("cannot lock %1: %2").arg(path_, QString::fromLocal8Bit(strerror(err)));
        return false;
    }
    fd_ = fd;
    return true;
}

void SingleInstance::release()
{
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

} // namespace tdv::os
