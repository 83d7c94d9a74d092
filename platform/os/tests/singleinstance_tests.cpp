#include "platform/os/SingleInstance.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tdv::os::SingleInstance;

namespace {

const QString LockName = QStringLiteral("Tradivo instance unique");

// A second process that tries to take the lock and reports "HELD" or "BUSY".
class Holder {
public:
    Holder(const QString &folder, const QString &name)
    {
        process_.start(QStringLiteral(INSTANCE_HOLDER_PATH), {folder, name});
        if (process_.waitForStarted(10000))
            while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
            }
        answer_ = QString::fromLatin1(process_.readLine()).trimmed();
    }
    ~Holder()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    QString answer() const { return answer_; }
    qint64 pid() const { return process_.processId(); }
    // Ends the process abruptly, as a crash would: nothing is released by hand.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
    QString answer_;
};

} // namespace

TEST(SingleInstance, SecondProcessIsRefusedWhileTheFirstRunsAndAdmittedOnceItDies)
{
    QTemporaryDir dir;
    Holder first(dir.path(), LockName);
    ASSERT_EQ(first.answer(), QStringLiteral("HELD"));

    SingleInstance second(LockName, dir.path());
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_FALSE(second.isHeld());
    EXPECT_FALSE(second.errorString().isEmpty());

    first.kill();
    EXPECT_TRUE(second.tryAcquire());
    EXPECT_TRUE(second.isHeld());
}

TEST(SingleInstance, HolderInThisProcessRefusesOthersUntilReleased)
{
    QTemporaryDir dir;
    {
        SingleInstance lock(LockName, dir.path());
        ASSERT_TRUE(lock.tryAcquire());
        EXPECT_TRUE(lock.tryAcquire()); // taking it again while held is harmless

        // Another lock object of the same process is refused too.
        SingleInstance again(LockName, dir.path());
        EXPECT_FALSE(again.tryAcquire());

        Holder other(dir.path(), LockName);
        EXPECT_EQ(other.answer(), QStringLiteral("BUSY"));

        lock.release();
        Holder afterRelease(dir.path(), LockName);
        EXPECT_EQ(afterRelease.answer(), QStringLiteral("HELD"));
    }
    // The destructor releases as well.
    {
        SingleInstance lock(LockName, dir.path());
        ASSERT_TRUE(lock.tryAcquire());
    }
    Holder afterDestruction(dir.path(), LockName);
    EXPECT_EQ(afterDestruction.answer(), QStringLiteral("HELD"));
}

TEST(SingleInstance, ProgramsStartedByTheHolderDoNotInheritTheLock)
{
    // An inherited descriptor would keep the lock alive after the program
    // itself ended, as long as anything it started still runs.
    QTemporaryDir dir;
    SingleInstance lock(LockName, dir.path());
    ASSERT_TRUE(lock.tryAcquire());
    Holder child(dir.path(), QStringLiteral("another name"));
    ASSERT_EQ(child.answer(), QStringLiteral("HELD"));

    const QString lockFile = QFileInfo(lock.lockFilePath()).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(child.pid()));
    ASSERT_TRUE(fds.exists());
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        EXPECT_NE(fd.symLinkTarget(), lockFile) << "descriptor " << fd.fileName().toStdString();
}

TEST(SingleInstance, NamesAreIndependentAndBecomeSafeFileNames)
{
    QTemporaryDir dir;
    SingleInstance a(QStringLiteral("Tradivo instance unique"), dir.path());
    SingleInstance b(QStringLiteral("../other/name"), dir.path());
    EXPECT_TRUE(a.tryAcquire());
    EXPECT_TRUE(b.tryAcquire());
    // Separators in a name cannot lead the lock file out of its folder.
    EXPECT_EQ(QFileInfo(b.lockFilePath()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_NE(a.lockFilePath(), b.lockFilePath());
}

TEST(SingleInstance, MissingFolderIsReportedNotThrown)
{
    SingleInstance lock(LockName, QStringLiteral("/nonexistent/tradivo/runtime"));
    EXPECT_FALSE(lock.tryAcquire());
    EXPECT_TRUE(lock.errorString().contains(QStringLiteral("/nonexistent/tradivo/runtime")));
}
