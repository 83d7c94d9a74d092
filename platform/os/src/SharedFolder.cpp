/*
 * Tests whether a folder, possibly on a network mount, can be listed and written without letting a
 * hung mount block the caller. probeFolder checks in order that the folder exists, is a directory,
 * can be opened with one entry read, and lets a temporary file be created and removed; it returns
 * the first failure. checkSharedFolder runs a probe on a detached thread and waits at most the
 * given time, returning TimedOut if the probe has not finished by then.
 */
#include "platform/os/SharedFolder.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace tdv::os {

FolderStatus probeFolder(const QString &path)
{
    if (path.isEmpty())
        return FolderStatus::Missing;
    const QFileInfo info(path);
    if (!info.exists())
        return FolderStatus::Missing;
    if (!info.isDir())
        return FolderStatus::NotDirectory;
    const QByteArray native = QFile::encodeName(path);
    // Listing the folder is what a mount answers only when the server does.
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return FolderStatus::NotReadable;
    ::readdir(dir);
    ::closedir(dir);
    // Write access: create a uniquely named empty file and remove it at once.
    QByteArray pattern = native + "/.tradivo-probe-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return FolderStatus::NotWritable;
    ::close(fd);
    if (::unlink(pattern.constData()) != 0)
        return FolderStatus::NotWritable;
    return FolderStatus::Reachable;
}

FolderStatus checkSharedFolder(const QString &path, int timeoutMs,
                               std::function<FolderStatus(const QString &)> probe)
{
    // Shared between the caller and the worker: whichever leaves last frees it.
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        FolderStatus status = FolderStatus::TimedOut;
    };
    auto state = std::make_shared<State>();
    std::thread([state, path, probe = std::move(probe)] {
        const FolderStatus status = probe(path);
        std::lock_guard lock(state->mutex);
        state->status = status;
        state->finished = true;
        state->done.notify_all();
    }).detach();

    std::unique_lock lock(state->mutex);
    // A negative timeout counts as zero. The predicate covers spurious wake-ups and a result that
    // was stored before the wait began.
    state->done.wait_for(lock, std::chrono::milliseconds(qMax(0, timeoutMs)),
                         [&] { return state->finished; });
    return state->finished ? state->status : FolderStatus::TimedOut;
}

FolderStatus checkSharedFolder(const QString &path, int timeoutMs)
{
    return checkSharedFolder(path, timeoutMs, probeFolder);
}

} // namespace tdv::os
