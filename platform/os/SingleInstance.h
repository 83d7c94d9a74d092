#pragma once
// One running instance per user session: a named lock held through an
// advisory file lock (flock) on a file of the user's runtime folder. The
// kernel drops the lock when the process ends, however it ends, so a crash
// never leaves a stale lock behind. The lock file itself stays in place.

#include <QString>

namespace tdv::os {

class SingleInstance {
public:
    // The name the program's instance lock is known by.
    static QString defaultName();

    // `name` is turned into a file name (characters outside letters, digits,
    // '.', '-' and '_' become '_'); `folder` defaults to the user's runtime
    // folder ($XDG_RUNTIME_DIR, or Qt's per-user fallback).
    explicit SingleInstance(const QString &name = defaultName(), const QString &folder = {});
    ~SingleInstance(); // releases the lock
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock without waiting. True when this object now holds it (or
    // already did); false when another holder has it or the lock file cannot
    // be opened (errorString() tells which).
    bool tryAcquire();
    bool isHeld() const { return fd_ >= 0; }
    void release();

    QString lockFilePath() const { return path_; }
    QString errorString() const { return error_; }

private:
    QString path_;
    QString error_;
    int fd_ = -1;
};

} // namespace tdv::os
