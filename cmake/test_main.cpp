// Main of every test executable: an offscreen QApplication, then GoogleTest.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Temporary folders (every test's program folder, its workers' included) go
// to memory (/dev/shm) when the machine has it: most tests are not about the
// disk, and each commit waiting for a busy disk is time spent on nothing the
// test checks. The disk's own temporary folder stays named in
// TRADIVO_TEST_DISK_TMPDIR for the tests about durability and files.
// TRADIVO_TEST_TMPDIR chooses another place.
void chooseTemporaryFolder()
{
    if (qEnvironmentVariableIsEmpty("TRADIVO_TEST_DISK_TMPDIR"))
        qputenv("TRADIVO_TEST_DISK_TMPDIR", QFile::encodeName(QDir::tempPath()));
    QString memory = qEnvironmentVariable("TRADIVO_TEST_TMPDIR");
    if (memory.isEmpty()) {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        if (!shm.isDir() || !shm.isWritable())
            return;
        memory = shm.absoluteFilePath();
    }
    qputenv("TMPDIR", QFile::encodeName(memory));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    chooseTemporaryFolder();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
