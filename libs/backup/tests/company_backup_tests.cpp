// Backup and restore of company folders, without windows: archive names
// and numbers, the rows written, the lists and flat copies, alias
// rewriting, and failures that must leave everything as it was.
#include "libs/backup/ops/CompanyBackup.h"

#include "datalayer/schema/FolderUpgrade.h"
#include "libs/backup/archive/BackupArchive.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/DateValues.h"
#include "platform/db/tests/server_env.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_files.h"

using namespace tdv::backup;
using tdv::test::ProgramFolderTest;

namespace {

// Every entry under `root` (files with their contents, folders marked "/").
QMap<QString, QByteArray> tree(const QString &root)
{
    // Folders are stored as "rel/" with no contents, so empty folders count in a comparison and a
    // folder that disappears shows up as a difference.
    QMap<QString, QByteArray> all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).isDir())
            all.insert(rel + "/", {});
        else
            all.insert(rel, readFile(path));
    }
    return all;
}

class CompanyBackupTest : public ProgramFolderTest {
protected:
    QTemporaryDir archives;
    QString companyFolder;

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // companyPath() is the data folder that holds tables.sqlite. Its parent is the company
        // folder that gets backed up.
        companyFolder = QFileInfo(folder->companyPath()).absolutePath(); // .../Dossiers/Test
        tdv::db::Database &db = folder->company();
        db.exec("DELETE FROM SysDb");
        // Two users whose rows differ, so a test can tell that the backup updates the current
        // user's row and not simply the first one.
        db.exec("INSERT INTO SysDb (UserId, Last_BackUp, No_BackupFile) VALUES (?, ?, ?)",
                {1, QDate(2020, 1, 1), 7});
        db.exec("INSERT INTO SysDb (UserId, Last_BackUp, No_BackupFile) VALUES (?, ?, ?)",
                {2, QDate(2020, 1, 1), 3});
        db.exec("DELETE FROM Parametre");
        db.exec("INSERT INTO Parametre (Denomination, LAST_BACKUP, NUM_BACKUP) VALUES (?, ?, ?)",
                {"Société A", tdv::db::zeroDate(), 0});
        writeFile(companyFolder + "/images/logo.jpg", QByteArray(5000, 'L'));
        // The alias "Test" also appears inside this file name. A restore must rewrite only the
        // first path component.
        writeFile(companyFolder + "/images/Test-photo.jpg", "photo of Test");
        writeFile(companyFolder + "/Modeles/2026/facture.txt", "model");
        // An empty folder nested in another, which only Directories.txt can carry.
        QDir().mkpath(companyFolder + "/vide/sous");
    }

    // The default is user 2, so the row written is the second one.
    BackupRequest request(const QDate &day, int userId = 2)
    {
        BackupRequest r;
        r.company = &folder->company();
        r.common = &folder->common();
        r.userName = "admin";
        r.userId = userId;
        r.targetFolder = archives.path();
        r.today = day;
        return r;
    }

    // Columns come back in order: last backup, counter, alias backed up, last restore. The list is
    // empty when the user has no row.
    QVariantList userRow(int userId)
    {
        const auto rows = folder->company().rows(
            "SELECT Last_BackUp, No_BackupFile, FIle_BackEdUp, Last_Restore FROM SysDb WHERE UserId = ?",
            {userId});
        return rows.empty() ? QVariantList{} : rows.front();
    }
};

TEST(BackupNames, DayNumbersAndShortenedAlias)
{
    const QDate day(2012, 3, 5);
    EXPECT_EQ(backupArchiveName("Societe", day, 1), "Societe.05-03-2012.(01).bkp");
    EXPECT_EQ(backupArchiveName("Societe", day, 12), "Societe.05-03-2012.(12).bkp");
    const QString longName = backupArchiveName("UneSocieteAuNomTresLongVraiment", day, 2);
    EXPECT_EQ(longName.size(), 40);
    // The alias is cut to 20 characters. The date, the number and the extension take the other 20,
    // for 40 in all.
    EXPECT_EQ(longName, "UneSocieteAuNomTresL.05-03-2012.(02).bkp");

    const struct {
        QDate last;
        int number;
        int expected;
    } cases[] = {
        {QDate(1899, 12, 30), 4, 1}, // never backed up
        {QDate(), 0, 1},
        {day, 1, 2},
        {day, 2, 3},
        {day.addDays(-1), 5, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nextBackupNumber(c.last, c.number, day), c.expected) << c.last.toString().toStdString();
}

TEST_F(CompanyBackupTest, NumbersListsAndRowsOfTheCurrentUser)
{
    const QDate day(2026, 12, 14);
    // Two backups on one day get 01 and 02, and the next day starts again at 01.
    const BackupResult first = backupCompany(request(day));
    EXPECT_EQ(QFileInfo(first.archive).fileName(), "Test.14-12-2026.(01).bkp");
    const BackupResult second = backupCompany(request(day));
    EXPECT_EQ(QFileInfo(second.archive).fileName(), "Test.14-12-2026.(02).bkp");
    const BackupResult next = backupCompany(request(day.addDays(1)));
    EXPECT_EQ(QFileInfo(next.archive).fileName(), "Test.15-12-2026.(01).bkp");
    EXPECT_TRUE(backupExistsFor(archives.path(), "Test", day));
    EXPECT_FALSE(backupExistsFor(archives.path(), "Test", day.addDays(2)));

    // The archive: the two lists and the flat copies, no folder.
    QStringList names;
    for (const auto &e : verifyArchive(second.archive)) {
        EXPECT_TRUE(e.folder.isEmpty());
        names << e.name;
    }
    // The two lists come first, in this order, before the flat copies.
    EXPECT_EQ(names.mid(0, 2), (QStringList{"files.txt", "Directories.txt"}));
    EXPECT_TRUE(names.contains("tables.sqlite"));
    EXPECT_TRUE(names.contains("Test-photo.jpg"));
    // There is no side file of the write-ahead log in the archive.
    EXPECT_FALSE(names.contains("tables.sqlite-wal"));

    QTemporaryDir out;
    unpackArchive(second.archive, out.path());
    const QByteArray files = readFile(out.path() + "/files.txt");
    // List lines start with the alias, use backslashes and end with CR LF.
    EXPECT_TRUE(files.contains("Test\\data\\tables.sqlite\r\n"));
    EXPECT_TRUE(files.contains("Test\\Modeles\\2026\\facture.txt\r\n"));
    const QByteArray dirs = readFile(out.path() + "/Directories.txt");
    // A parent folder is listed directly before its sub-folder.
    EXPECT_TRUE(dirs.contains("Test\\vide\r\nTest\\vide\\sous\r\n"));
    EXPECT_FALSE(dirs.contains(".locks"));

    // Parametre and the current user's row (not the first row).
    const auto param = folder->company().rows("SELECT LAST_BACKUP, NUM_BACKUP FROM Parametre").front();
    // Parametre holds the last of the three backups: the day after, number 1.
    EXPECT_EQ(tdv::db::dateFromStorage(param.value(0)), day.addDays(1));
    EXPECT_EQ(param.value(1).toInt(), 1);
    EXPECT_EQ(tdv::db::dateFromStorage(userRow(2).value(0)), day.addDays(1));
    EXPECT_EQ(userRow(2).value(1).toInt(), 1);
    // The user's row records the alias that was backed up.
    EXPECT_EQ(userRow(2).value(2).toString(), "Test");
    EXPECT_EQ(tdv::db::dateFromStorage(userRow(1).value(0)), QDate(2020, 1, 1));
    EXPECT_EQ(userRow(1).value(1).toInt(), 7);

    // The automatic backup counts the user's backups.
    BackupRequest automatic = request(day.addDays(1), 1);
    // The day number continues from Parametre (day+1, number 1) and becomes 02. The automatic flag
    // raises user 1's counter from 7 to 8.
    automatic.automatic = true;
    EXPECT_EQ(QFileInfo(backupCompany(automatic).archive).fileName(), "Test.15-12-2026.(02).bkp");
    EXPECT_EQ(userRow(1).value(1).toInt(), 8);
}

TEST_F(CompanyBackupTest, AnArchiveThatDoesNotReadBackRecordsNothing)
{
    const QDate day(2026, 12, 14);
    BackupRequest r = request(day);
    // Cutting 20 bytes makes the read-back fail. The test then checks that the archive is removed
    // and that no row or folder changed.
    r.afterPack = [](const QString &archive) { QFile(archive).resize(QFileInfo(archive).size() - 20); };
    EXPECT_THROW(backupCompany(r), ArchiveError);
    EXPECT_TRUE(QDir(archives.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(tdv::db::dateFromStorage(userRow(2).value(0)), QDate(2020, 1, 1));
    EXPECT_EQ(folder->company().scalar("SELECT NUM_BACKUP FROM Parametre").toInt(), 0);
    EXPECT_FALSE(backupExistsFor(archives.path(), "Test", day));
    // No working folder left beside the company.
    EXPECT_EQ(QDir(QFileInfo(companyFolder).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Test"});
}

TEST_F(CompanyBackupTest, SameNamesATargetInsideAndOtherUsersAreRefused)
{
    // A second logo.jpg clashes with the first in the flat staging. The refusal must name both
    // list paths.
    writeFile(companyFolder + "/images/old/logo.jpg", "older logo");
    try {
        backupCompany(request(QDate(2026, 12, 14)));
        FAIL() << "a clash of names was not reported";
    } catch (const ArchiveError &e) {
        EXPECT_TRUE(e.text().contains("Test\\images\\logo.jpg")) << e.what();
        EXPECT_TRUE(e.text().contains("Test\\images\\old\\logo.jpg")) << e.what();
    }
    QFile::remove(companyFolder + "/images/old/logo.jpg");
    EXPECT_TRUE(QDir(archives.path()).isEmpty());

    // A backup folder inside the company would end up in every later backup.
    BackupRequest inside = request(QDate(2026, 12, 14));
    // The target folder is inside the company. The backup is refused and no .bkp is written there.
    inside.targetFolder = companyFolder + "/images";
    EXPECT_THROW(backupCompany(inside), ArchiveError);
    EXPECT_TRUE(QDir(companyFolder + "/images").entryList({"*.bkp"}).isEmpty());

    // Another connected user blocks the backup. Once that user is flagged disconnected, the same
    // backup goes through.
    folder->common().exec("INSERT INTO users (UserName, Level, Connected) VALUES (?, ?, ?)",
                          {"caisse", 1, true});
    EXPECT_THROW(backupCompany(request(QDate(2026, 12, 14))), ArchiveError);
    EXPECT_TRUE(QDir(archives.path()).isEmpty());
    folder->common().exec("UPDATE users SET Connected = ? WHERE UserName = ?", {false, "caisse"});
    EXPECT_NO_THROW(backupCompany(request(QDate(2026, 12, 14))));
}

class RestoreTest : public CompanyBackupTest {
protected:
    std::unique_ptr<tdv::db::Database> other;
    QString otherFolder;

    void SetUp() override
    {
        CompanyBackupTest::SetUp();
        // A second company, Autre, opened on the fixture's session. Its single SysDb row and B.jpg
        // mark its own state.
        otherFolder = QFileInfo(folder->addCompany("Autre")).absolutePath();
        other = std::make_unique<tdv::db::Database>(&folder->session(), "autre");
        other->setAliasName("Autre");
        other->open();
        other->exec("DELETE FROM SysDb");
        other->exec("INSERT INTO SysDb (UserId) VALUES (?)", {2});
        writeFile(otherFolder + "/images/B.jpg", "company B");
    }

    void TearDown() override
    {
        // `other` is open on the fixture's session, so it is released before the base TearDown
        // runs.
        other.reset(); // before the fixture's session goes
        CompanyBackupTest::TearDown();
    }

    RestoreRequest restoreRequest(const QString &archive)
    {
        RestoreRequest r;
        r.archive = archive;
        r.company = other.get();
        r.common = &folder->common();
        r.userName = "admin";
        r.userId = 2;
        r.today = QDate(2026, 12, 20);
        // The program folder is given, so the link and outside-the-program-folder checks use the
        // fixture's root.
        r.programFolder = folder->root();
        return r;
    }
    // An archive made of `files` (flat names and contents) and its two lists.
    QString craftedArchive(const QString &name, const QByteArray &files, const QByteArray &dirs,
                           const QMap<QString, QByteArray> &contents)
    {
        QTemporaryDir stage;
        writeFile(stage.path() + "/files.txt", files);
        writeFile(stage.path() + "/Directories.txt", dirs);
        for (auto it = contents.begin(); it != contents.end(); ++it)
            writeFile(stage.path() + "/" + it.key(), it.value());
        const QString archive = archives.filePath(name + ".bkp");
        // Flat packing (`false`), so every entry sits at the root as in a real backup.
        packFolder(stage.path(), false, archive);
        return archive;
    }
    QStringList besideTheCompanies()
    {
        // Hidden entries are included, so any work folder left beside the companies shows up.
        return QDir(QFileInfo(otherFolder).absolutePath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Restoring `archive` is refused and company B stays exactly as it was.
    void expectRefusedAndUntouched(const QString &archive, const char *why)
    {
        SCOPED_TRACE(why);
        // The tree is taken with the database closed, as the later comparison is, so both see its
        // files in the same state.
        other->close();
        const auto before = tree(otherFolder);
        other->open();
        QString refusal;
        try {
            restoreCompany(restoreRequest(archive));
        } catch (const ArchiveError &e) {
            refusal = e.text();
        }
        EXPECT_FALSE(refusal.isEmpty());
        // After a refusal, company B is still open and still holds its one SysDb row.
        EXPECT_TRUE(other->isOpen());
        EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM SysDb").toInt(), 1);
        other->close();
        EXPECT_EQ(tree(otherFolder), before);
        other->open();
        EXPECT_EQ(besideTheCompanies(), (QStringList{"Autre", "Test"}));
    }
};

TEST_F(RestoreTest, ArchiveOfOneCompanyRestoredIntoAnother)
{
    // Committed rows still in the write-ahead log of another connection.
    tdv::db::Database writer(&folder->session(), "writer");
    writer.setAliasName("Test");
    writer.open();
    writer.exec("UPDATE Parametre SET Denomination = ?", {"Société A, dernière écriture"});
    const BackupResult backup = backupCompany(request(QDate(2026, 12, 14)));

    const RestoreResult result = restoreCompany(restoreRequest(backup.archive));
    EXPECT_EQ(result.oldAlias, "Test");
    EXPECT_TRUE(other->isOpen());
    EXPECT_EQ(other->scalar("SELECT Denomination FROM Parametre").toString(), "Société A, dernière écriture");
    // Only the alias component is rewritten: "Test-photo.jpg" keeps its name.
    EXPECT_EQ(readFile(otherFolder + "/images/Test-photo.jpg"), "photo of Test");
    EXPECT_EQ(readFile(otherFolder + "/Modeles/2026/facture.txt"), "model");
    EXPECT_TRUE(QFileInfo(otherFolder + "/vide/sous").isDir());
    // B.jpg is gone, so the folder was replaced as a whole and not merged.
    EXPECT_FALSE(QFileInfo::exists(otherFolder + "/images/B.jpg"));
    // The restore writes the request's date into the current user's row.
    EXPECT_EQ(tdv::db::dateFromStorage(other->scalar("SELECT Last_Restore FROM SysDb WHERE UserId = ?", {2})),
              QDate(2026, 12, 20));
    // Company A untouched, nothing left beside the folders.
    EXPECT_EQ(readFile(companyFolder + "/images/Test-photo.jpg"), "photo of Test");
    EXPECT_EQ(QDir(QFileInfo(otherFolder).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Autre", "Test"}));
}

TEST_F(RestoreTest, AFailureMidwayLeavesTheCompanyAsItWas)
{
    const BackupResult backup = backupCompany(request(QDate(2026, 12, 14)));
    other->close();
    const auto before = tree(otherFolder);
    other->open();
    RestoreRequest r = restoreRequest(backup.archive);
    // Throwing at the second file written stops the restore while the new folder is only partly
    // built.
    r.fileWritten = [](int done, int) {
        if (done == 2)
            throw ArchiveError("disk full");
    };
    EXPECT_THROW(restoreCompany(r), ArchiveError);
    other->close();
    EXPECT_EQ(tree(otherFolder), before);
    EXPECT_EQ(QDir(QFileInfo(otherFolder).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Autre", "Test"}));
}

TEST_F(RestoreTest, ListsLeadingOutsideTheCompanyAreRefused)
{
    // Each case packs a real database plus evil.txt, so only the lists decide whether the archive
    // is refused.
    const QByteArray db = readFile(folder->companyPath() + "/tables.sqlite");
    const struct {
        const char *why;
        QByteArray files;
        QByteArray dirs;
    } cases[] = {
        {"parent", "Test\\data\\tables.sqlite\r\nTest\\..\\..\\evil.txt\r\n", ""},
        {"another alias", "Test\\data\\tables.sqlite\r\nAutre\\evil.txt\r\n", ""},
        {"absolute", "Test\\data\\tables.sqlite\r\n\\etc\\evil.txt\r\n", ""},
        {"folder outside", "Test\\data\\tables.sqlite\r\n", "Test\\..\\..\\x\r\n"},
        {"no database", "Test\\evil.txt\r\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir stage;
        writeFile(stage.path() + "/files.txt", c.files);
        writeFile(stage.path() + "/Directories.txt", c.dirs);
        writeFile(stage.path() + "/tables.sqlite", db);
        writeFile(stage.path() + "/evil.txt", "evil");
        const QString archive = archives.filePath(QString("%1.bkp").arg(c.why));
        packFolder(stage.path(), false, archive);
        other->close();
        const auto before = tree(otherFolder);
        other->open();
        EXPECT_THROW(restoreCompany(restoreRequest(archive)), ArchiveError);
        other->close();
        EXPECT_EQ(tree(otherFolder), before);
        other->open();
    }
    // evil.txt never appears above the company folder either.
    EXPECT_FALSE(QFileInfo::exists(folder->root() + "/evil.txt"));
    EXPECT_FALSE(QFileInfo::exists(folder->root() + "/Dossiers/evil.txt"));
}

TEST_F(RestoreTest, BackupWhileAnotherProcessCommitsRestoresAConsistentCompany)
{
    folder->company().exec("CREATE TABLE backup_pairs (batch INTEGER, side INTEGER, amount DOUBLE)");
    QProcess writer;
    // The helper program commits pairs of rows, one pair per transaction, into the table created
    // above.
    writer.start(QStringLiteral(BACKUP_WRITER_PATH), {folder->companyPath()});
    ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
    // Stop kills the writer on every way out of the test, including an ASSERT that returns early.
    struct Stop {
        QProcess &p;
        ~Stop()
        {
            p.kill();
            p.waitForFinished(5000);
        }
    } stop{writer};
    // The writer says when a hundred pairs are in: the backup then runs while
    // it goes on committing.
    QByteArray said = writer.readAllStandardOutput();
    // Output is read until "hundred" arrives or two minutes pass with nothing new.
    while (!said.contains("hundred") && writer.waitForReadyRead(120000))
        said += writer.readAllStandardOutput();
    ASSERT_TRUE(said.contains("hundred")) << writer.readAllStandardError().toStdString();

    const BackupResult backup = backupCompany(request(QDate(2026, 12, 14)));
    writer.kill();
    writer.waitForFinished(5000);

    restoreCompany(restoreRequest(backup.archive));
    const int rows = other->scalar("SELECT COUNT(*) FROM backup_pairs").toInt();
    // 100 batches of two rows give at least 200.
    EXPECT_GE(rows, 200);
    // Every transaction whole: no batch with one side only.
    EXPECT_EQ(other
                  ->scalar("SELECT COUNT(*) FROM (SELECT batch FROM backup_pairs GROUP BY batch "
                           "HAVING COUNT(*) <> 2 OR SUM(amount) <> 0) AS broken")
                  .toInt(),
              0);
    // The highest batch times two must equal the row count.
    EXPECT_EQ(other->scalar("SELECT MAX(batch) FROM backup_pairs").toInt() * 2, rows);
}

// A restored database that does not open as a company of a known layout
// never replaces the company: the old one stays and the refusal says why.
TEST_F(RestoreTest, AnArchiveWhoseDatabaseIsNoCompanyLeavesTheCompanyAsItWas)
{
    const QByteArray db = readFile(folder->companyPath() + "/tables.sqlite");
    QTemporaryDir emptyDb;
    {
        // A database opened and closed with no tables in it.
        tdv::db::Database empty(nullptr, "empty");
        empty.setDirectory(emptyDb.path());
        empty.open();
        empty.close();
    }
    QTemporaryDir newer;
    {
        // A copy whose Parametre declares one layout version above kCompanySchemaVersion.
        QFile::copy(folder->companyPath() + "/tables.sqlite", newer.path() + "/tables.sqlite");
        tdv::db::Database later(nullptr, "later");
        later.setDirectory(newer.path());
        later.open();
        if (!later.fieldExists("parametre", "SCHEMA_VERSION"))
            later.exec("ALTER TABLE parametre ADD COLUMN SCHEMA_VERSION INTEGER");
        later.exec("DELETE FROM parametre");
        later.exec("INSERT INTO parametre (Denomination, SCHEMA_VERSION) VALUES (?, ?)",
                   {"Plus récent", kCompanySchemaVersion + 1});
        later.close();
    }
    const struct {
        const char *why;
        QByteArray database;
    } cases[] = {
        {"not a database", QByteArray(8192, 'x')},
        {"empty file", QByteArray()},
        {"truncated", db.left(db.size() / 3)},
        {"database without tables", readFile(emptyDb.path() + "/tables.sqlite")},
        {"later layout", readFile(newer.path() + "/tables.sqlite")},
    };
    for (const auto &c : cases) {
        const QString archive = craftedArchive(QString::fromLatin1(c.why), "Test\\data\\tables.sqlite\r\n",
                                               "Test\\data\r\n", {{"tables.sqlite", c.database}});
        expectRefusedAndUntouched(archive, c.why);
    }
}

// The lists are read whole, and the expanded archive must fit on the disk:
// both are decided from the headers, before anything is written.
TEST_F(RestoreTest, ArchivesThatWouldExpandBeyondTheirCapsWriteNothing)
{
    const QByteArray db = readFile(folder->companyPath() + "/tables.sqlite");
    QByteArray hugeList;
    const QByteArray line = "Test\\data\\tables.sqlite\r\n";
    // The 25-byte line is repeated until the list passes 17 MiB, over the 16 MiB cap.
    while (hugeList.size() < 17 * 1024 * 1024)
        hugeList += line;
    expectRefusedAndUntouched(
        craftedArchive("huge list", hugeList, "Test\\data\r\n", {{"tables.sqlite", db}}), "a list of 17 MiB");

    // Entries each claiming 2 GiB, more than the disk holds: a few bytes of
    // archive that would fill it.
    const qint64 free = QStorageInfo(QFileInfo(otherFolder).absolutePath()).bytesAvailable();
    ASSERT_GT(free, 0);
    const QString bomb = archives.filePath("bomb.bkp");
    {
        QFile out(bomb);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // qCompress puts the 4-byte expected size before the zlib stream, and mid(4) drops it.
        const QByteArray stream = qCompress(QByteArray()).mid(4); // a whole zlib stream of nothing
        // free / kMaxArchivedFileSize + 2 entries, so the sizes they claim add up to more than the
        // free space.
        for (qint64 i = 0; i <= free / kMaxArchivedFileSize + 1; ++i) {
            const QByteArray name = "f" + QByteArray::number(i);
            QByteArray entry;
            entry += char(0);
            entry += char(name.size());
            entry += name;
            // Each entry claims the largest allowed size and gets a compressed size of at least 8.
            const qint32 sizes[2] = {qint32(kMaxArchivedFileSize), qint32(qMax(8, int(stream.size())))};
            entry += QByteArray(reinterpret_cast<const char *>(sizes), 8);
            // The stream is padded with zeros up to its declared compressed size.
            entry += stream.leftJustified(sizes[1], '\0');
            out.write(entry);
        }
    }
    expectRefusedAndUntouched(bomb, "more than the free space");
}

// A file or folder whose name the archive's code page cannot hold no longer
// stops the backup: it is stored under a name the format holds (so other
// readers read the archive) and a restore here gives it its name back.
TEST_F(RestoreTest, NamesTheArchiveCannotHoldTravelUnderOthersAndComeBack)
{
    const QMap<QString, QByteArray> odd = {
        {"a:b.txt", "colon"},
        {"a_b.txt", "the real a_b"},
        {QString::fromUtf8("Ωmega.txt"), "omega"},
        {QString::fromUtf8("Δossier/x:y.txt"), "in a Greek folder"},
        {QString("tab\there.txt"), "control character"},
    };
    for (auto it = odd.begin(); it != odd.end(); ++it)
        writeFile(companyFolder + "/" + it.key(), it.value());
    const BackupResult backup = backupCompany(request(QDate(2026, 12, 14)));
    for (const ArchiveEntryInfo &e : readArchiveDirectory(backup.archive)) {
        QByteArray bytes;
        // Every stored name must encode in the archive's code page and contain no colon.
        EXPECT_TRUE(encodeArchiveName(e.name, bytes)) << e.name.toStdString();
        EXPECT_FALSE(e.name.contains(':'));
    }
    // The archive still reads back whole with the plain reader.
    EXPECT_NO_THROW(verifyArchive(backup.archive));

    restoreCompany(restoreRequest(backup.archive));
    // The restore gives each file its original name and contents back.
    for (auto it = odd.begin(); it != odd.end(); ++it)
        EXPECT_EQ(readFile(otherFolder + "/" + it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(readFile(otherFolder + "/images/Test-photo.jpg"), "photo of Test");
}

// Archives are kept from other users as the databases are, and a restored
// company takes the installation's modes and group, not the work folders'.
TEST_F(RestoreTest, ArchivesAndRestoredCompaniesAreForOwnerAndGroupOnly)
{
    const BackupResult backup = backupCompany(request(QDate(2026, 12, 14)));
    // No read or write for other users, and the archive takes the group of its target folder.
    EXPECT_EQ(QFile(backup.archive).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(QFileInfo(backup.archive).groupId(), QFileInfo(archives.path()).groupId());
    restoreCompany(restoreRequest(backup.archive));
    const auto mode = [](const QString &path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        // The permission bits include setgid, which the expected 02770 for folders carries.
        return st.st_mode & 07777;
    };
    const uint group = QFileInfo(QFileInfo(otherFolder).absolutePath()).groupId();
    for (const QString &dir : {otherFolder, otherFolder + "/data", otherFolder + "/images"}) {
        EXPECT_EQ(mode(dir), 02770u) << dir.toStdString();
        EXPECT_EQ(QFileInfo(dir).groupId(), group);
    }
    for (const QString &file : {otherFolder + "/data/tables.sqlite", otherFolder + "/images/logo.jpg"}) {
        EXPECT_EQ(mode(file), 0660u) << file.toStdString();
        EXPECT_EQ(QFileInfo(file).groupId(), group);
    }
}

// The program's own folders and folders reached through a link are never
// replaced by a restore.
TEST_F(RestoreTest, ACompanyNamedAsAProgramFolderOrReachedThroughALinkIsNeverReplaced)
{
    const BackupResult backup = backupCompany(request(QDate(2026, 12, 14)));

    // A company named after a program folder, holding a user's file that must survive.
    const QString users = QFileInfo(folder->addCompany("Utilisateurs")).absolutePath();
    writeFile(users + "/admin/notes.txt", "a user's own file");
    {
        tdv::db::Database named(&folder->session(), "utilisateurs");
        named.setAliasName("Utilisateurs");
        named.open();
        RestoreRequest r = restoreRequest(backup.archive);
        r.company = &named;
        EXPECT_THROW(restoreCompany(r), ArchiveError);
        EXPECT_TRUE(named.isOpen());
    }
    EXPECT_EQ(readFile(users + "/admin/notes.txt"), "a user's own file");

    // A company folder that is a link to another place.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(elsewhere.path() + "/data"));
    ASSERT_TRUE(
        QFile::copy(folder->companyPath() + "/tables.sqlite", elsewhere.path() + "/data/tables.sqlite"));
    writeFile(elsewhere.path() + "/keep.txt", "outside");
    const QString link = QFileInfo(otherFolder).absolutePath() + "/Lien";
    // Lien is a link to a folder outside the program folder that holds a company database.
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    {
        tdv::db::Database linked(&folder->session(), "lien");
        linked.setDirectory(link + "/data");
        linked.open();
        RestoreRequest r = restoreRequest(backup.archive);
        r.company = &linked;
        EXPECT_THROW(restoreCompany(r), ArchiveError);
    }
    // The link is still a link, and the folder it points to keeps its file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(elsewhere.path() + "/keep.txt"), "outside");
    QFile::remove(link);
}

// What a crash leaves beside the companies is put right at the next start:
// a company set aside is put back, work folders go, except those a running
// backup or restore holds.
TEST_F(RestoreTest, LeftoversOfAnInterruptedRestoreArePutRightAtTheNextStart)
{
    other->close();
    const auto before = tree(otherFolder);
    const QString parent = QFileInfo(otherFolder).absolutePath();
    // As if a crash struck between the two renames: Autre is set aside and nothing stands in its
    // place.
    ASSERT_TRUE(QDir().rename(otherFolder, parent + "/.Autre.old-20261220101010000"));
    writeFile(parent + "/.Autre.restore-a1B2c3/data/tables.sqlite", "half a company");
    writeFile(parent + "/.Autre.unpack-d4E5f6/files/files.txt", "list");
    writeFile(parent + "/.Test.backup-g7H8i9/tables.sqlite", "copy");
    // Test still exists, so its old folder is only a leftover of a completed swap.
    writeFile(parent + "/.Test.old-20261219090909000/data/tables.sqlite", "old, swap completed");
    writeFile(parent + "/.Test.unpack-HELD01/files/x", "a running restore");
    const int held =
        ::open(QFile::encodeName(parent + "/.Test.unpack-HELD01").constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // A lock held on this folder marks it as in use by a running restore, so it must be left
    // alone.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const LeftoverCleanup done = cleanBackupLeftovers(parent);
    ::close(held);
    EXPECT_EQ(done.putBack, QStringList{otherFolder});
    // The four folders removed are .Autre.restore, .Autre.unpack, .Test.backup and .Test.old.
    EXPECT_EQ(done.removed.size(), 4);
    EXPECT_EQ(tree(otherFolder), before);
    EXPECT_EQ(besideTheCompanies(), (QStringList{".Test.unpack-HELD01", "Autre", "Test"}));
    other->open();
    EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM SysDb").toInt(), 1);
}

} // namespace

// A company on the database server: its archive holds its tables as the file
// a single workstation's folder holds, and restoring it puts the server's
// tables back as they were, with the folder's other files.
TEST_F(CompanyBackupTest, OnTheServerTheArchiveHoldsTheTablesAndARestorePutsThemBack)
{
    tdv::db::Database &company = folder->company();
    company.exec("INSERT INTO Client (Code_client, nom) VALUES (?, ?)", {"CL0001", "Dupont"});
    // The common database is opened here, before the server is set, so it stays on its file.
    folder->common(); // the common database stays on its file
    const std::optional<tdv::db::ServerSettings> cluster = tdv::db::testing::testClusterOnly();
    if (!cluster)
        GTEST_SKIP() << "needs the test server (the pg. registration runs it)";
    tdv::db::ServerSettings s = *cluster;
    // A random prefix keeps this run's server databases apart from any others.
    s.databasePrefix = QStringLiteral("tdvbackup_%1_").arg(QRandomGenerator::global()->generate());
    tdv::db::setServer(s);
    // Back clears the server setting on every way out of the test.
    struct Back {
        ~Back() { tdv::db::setServer(std::nullopt); }
    } back;
    {
        tdv::db::Database there(nullptr, "copy");
        there.setAliasName("Test");
        there.open();
        // The company's tables are copied to the server, and the local file is then removed, so
        // only the server holds them.
        tdv::db::copyDatabase(company, there);
    }
    QFile::remove(folder->companyPath() + "/tables.sqlite");
    company.setEngine(tdv::db::Engine::PostgreSQL);
    company.open();
    // A checksum of every table on the server before the backup.
    const QStringList before = [&] {
        QStringList out;
        for (const QString &t : company.tableNames())
            out << t + ' ' + tdv::db::tableChecksum(company, t);
        return out;
    }();

    const BackupResult backup = backupCompany(request(QDate(2026, 12, 14)));
    QTemporaryDir unpacked;
    unpackArchive(backup.archive, unpacked.path(), {});
    EXPECT_TRUE(readFile(unpacked.path() + "/files.txt").contains("Test\\data\\tables.sqlite"));
    {
        tdv::db::Database copy(nullptr, "archived");
        copy.setEngine(tdv::db::Engine::SQLite);
        copy.setDirectory(unpacked.path());
        copy.open();
        EXPECT_EQ(copy.scalar("SELECT nom FROM Client WHERE Code_client = 'CL0001'").toString(), "Dupont");
        // The copy in the archive holds Parametre as it was before the backup recorded itself.
        EXPECT_EQ(copy.scalar("SELECT NUM_BACKUP FROM Parametre").toInt(), 0)
            << "the copy is the state before";
    }

    // Changes that the restore must undo.
    company.exec("UPDATE Client SET nom = ? WHERE Code_client = ?", {"changed", "CL0001"});
    company.exec("DELETE FROM SysDb WHERE UserId = 1");
    RestoreRequest r;
    r.archive = backup.archive;
    r.company = &company;
    r.common = &folder->common();
    r.userName = "admin";
    r.userId = 2;
    r.today = QDate(2026, 12, 20);
    restoreCompany(r);
    // The company stays on the server after the restore.
    EXPECT_EQ(company.engine(), tdv::db::Engine::PostgreSQL);
    EXPECT_EQ(company.scalar("SELECT nom FROM Client WHERE Code_client = 'CL0001'").toString(), "Dupont");
    EXPECT_EQ(company.scalar("SELECT COUNT(*) FROM SysDb").toInt(), 2);
    EXPECT_EQ(readFile(companyFolder + "/images/logo.jpg"), QByteArray(5000, 'L'));
    EXPECT_FALSE(QFileInfo::exists(folder->companyPath() + "/tables.sqlite"))
        << "a file nothing reads was left in the folder";
    // Every table as it was when the backup was made (the users' rows carry
    // the restore's date now).
    QStringList after;
    for (const QString &t : company.tableNames())
        after << t + ' ' + tdv::db::tableChecksum(company, t);
    // SysDb is left out of the comparison because the restore writes the restore date into it.
    const auto withoutUsers = [](QStringList l) {
        l.erase(std::remove_if(l.begin(), l.end(), [](const QString &e) { return e.startsWith("SysDb "); }),
                l.end());
        return l;
    };
    EXPECT_EQ(withoutUsers(after).join('\n').toStdString(), withoutUsers(before).join('\n').toStdString());
}
