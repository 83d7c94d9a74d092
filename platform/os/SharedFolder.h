#pragma once
// Whether a shared folder (a mounted network share, or any folder) can be
// used: it exists, is a folder, and a file can be created and removed in it.
// The check runs in a worker thread so that a hung network mount cannot
// freeze the caller: past the time-out the caller gets TimedOut and the
// worker is left to finish on its own.

#include <QString>
#include <functional>

namespace tdv::os {

enum class FolderStatus {
    Reachable,
    Missing,      // no such path
    NotDirectory, // the path names something else than a folder
    NotReadable,  // its entries cannot be listed
    NotWritable,  // a file cannot be created in it
    TimedOut,     // no answer within the time-out
};

// The check itself, run in the calling thread.
FolderStatus probeFolder(const QString &path);

// probeFolder() in a worker thread, waiting at most `timeoutMs`.
FolderStatus checkSharedFolder(const QString &path, int timeoutMs);
// The same with another probe (tests use one that never answers).
FolderStatus checkSharedFolder(const QString &path, int timeoutMs,
                               std::function<FolderStatus(const QString &)> probe);

inline bool sharedFolderReachable(const QString &path, int timeoutMs)
{
    return checkSharedFolder(path, timeoutMs) == FolderStatus::Reachable;
}

} // namespace tdv::os
