/*
 * Checks how checkSharedFolder sorts paths into statuses within a timeout given in milliseconds.
 * The cases are usable folders, missing or empty paths, plain files, folders without write
 * permission, and a probe that hangs past its limit. sharedFolderReachable is checked on one
 * usable folder and one plain file.
 */
#include "platform/os/SharedFolder.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

using namespace tdv::os;

TEST(SharedFolder, StatusOfUsableAndUnusablePaths)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A folder name with a space must be reachable like any other.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Partage Commun")));

    struct Case {
        QString path;
        FolderStatus expected;
    } cases[] = {
        {dir.path(), FolderStatus::Reachable},
        {dir.filePath(QStringLiteral("Partage Commun")), FolderStatus::Reachable},
        {dir.filePath(QStringLiteral("missing")), FolderStatus::Missing},
        {QString(), FolderStatus::Missing},
        {file, FolderStatus::NotDirectory},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkSharedFolder(c.path, 5000), c.expected) << c.path.toStdString();
    EXPECT_TRUE(sharedFolderReachable(dir.path(), 5000));
    EXPECT_FALSE(sharedFolderReachable(file, 5000));

    // The write probe leaves nothing behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Partage Commun"), QStringLiteral("plain.txt")}));
}

TEST(SharedFolder, ReadOnlyFolderIsNotWritable)
{
    // The superuser ignores permission bits, so the read-only folder below would still pass the
    // write check.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(checkSharedFolder(dir.path(), 5000), FolderStatus::NotWritable);
    // Owner write is given back so the temporary folder can be cleaned up normally.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(SharedFolder, HungCheckReturnsTimedOutWithoutWaitingForIt)
{
    // A probe that blocks like a dead network mount until the test lets it go.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        bool probeEnded = false;
    };
    // The gate is shared and captured by value, so it outlives checkSharedFolder's return while
    // the abandoned probe still waits on it.
    auto gate = std::make_shared<Gate>();
    const auto hung = [gate](const QString &) {
        std::unique_lock lock(gate->mutex);
        gate->cv.wait(lock, [&] { return gate->open; });
        gate->probeEnded = true;
        gate->cv.notify_all();
        return FolderStatus::Reachable;
    };

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(checkSharedFolder(QStringLiteral("/mnt/serveur"), 150, hung), FolderStatus::TimedOut);
    // At least 140 ms allows for timer granularity around the 150 ms limit. Under 2 s proves the
    // call did not wait for the probe.
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_LT(timer.elapsed(), 2000);

    // The worker finishes on its own later, without touching the caller.
    std::unique_lock lock(gate->mutex);
    gate->open = true;
    gate->cv.notify_all();
    // wait_for releases the lock while it waits, which lets the probe finish. A true result means
    // the worker ran to its end within five seconds.
    EXPECT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate->probeEnded; }));
}
