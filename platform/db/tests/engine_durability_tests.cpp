// The engine under the conditions of real use: restructures of tables with
// awkward rows, durable commits, files shared by several operating-system
// users, read-only folders, a full disk, damaged files, relative aliases and
// a consistent copy taken while another process commits.
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/db/TableAdmin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tdv::db;

namespace {

// The table every fixture test starts from: RestructuresKeepEveryRowOrChangeNothing widens ville,
// renames the indexed nom and shortens the 8-character key Code_client to 6.
const char *kDurabilitySchema = R"(
table Client.db password
  Code_client   A 8
  nom           A 100
  ville         A 30
  primary Code_Client
  index Nom nom ci
end
)";

// A fresh folder holding a database with the Client table.
class EngineFolder : public ::testing::Test {
protected:
    // EngineConfig is pointed at a file inside the temporary folder before the schema is parsed or
    // any database opened, so each test reads and writes its own configuration.
    void SetUp() override
    {
        // A fatal failure here stops SetUp, and gtest then skips the test body, so no test runs
        // against a folder that was never made.
        ASSERT_TRUE(dir.isValid());
        EngineConfig::redirect(dir.path() + QStringLiteral("/engine.cfg"));
        schema = SchemaSet::parse(QString::fromUtf8(kDurabilitySchema), QStringLiteral("test"));
        // The database lives in a subfolder, so tests can change the modes of the folder and of
        // its parent dir.path() separately.
        folder = dir.path() + QStringLiteral("/data");
        QDir().mkpath(folder);
        db = openAt(folder);
        TableAdmin::createTable(*db, *schema.table(QStringLiteral("Client")));
    }
    // The directory is set before open(), as every caller in these tests does; the returned
    // Database is owned by the caller.
    static std::unique_ptr<Database> openAt(const QString &path)
    {
        auto d = std::make_unique<Database>(nullptr, QStringLiteral("database"));
        d->setDirectory(path);
        d->open();
        return d;
    }
    // Counts through the fixture's own connection, which stays open while probes and other
    // connections work on the same files.
    int clients() { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(); }

    // On the disk, even when the other tests' folders are in memory: these
    // tests are about files and durable commits.
    QTemporaryDir dir{qEnvironmentVariable("TRADIVO_TEST_DISK_TMPDIR", QDir::tempPath()) +
                      QStringLiteral("/tdv-engine-XXXXXX")};
    // LocksWorkForEveryUserOfTheGroup points this at a second, shared folder.
    QString folder;
    SchemaSet schema;
    // Declared after dir, so it is destroyed first: the connection closes before QTemporaryDir
    // removes the folder.
    std::unique_ptr<Database> db;
};

// exitCode stays -1 unless the probe ran; out is its standard output, trimmed.
struct ProbeResult {
    int exitCode = -1;
    QString out;
};

// The write channel is closed at once: lock holders below end when their input closes, so a
// one-shot probe never waits on input.
ProbeResult probe(const QStringList &args, int timeoutMs = 30000)
{
    QProcess p;
    p.start(QStringLiteral(DB_PROBE_PATH), args);
    p.closeWriteChannel();
    // A probe that overruns timeoutMs (30 s by default) is killed and reaped, so no child outlives
    // the test.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    // Trimming lets tests compare whole answers such as "OK 41" without the trailing newline.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
}

constexpr uid_t kOtherUser = 65534; // nobody
// The group given to the shared folder and passed in "--as uid:gid" to the probe.
constexpr gid_t kCompanyGroup = 4242;

} // namespace

// ---- restructures ----------------------------------------------------------------------------

TEST_F(EngineFolder, RestructuresKeepEveryRowOrChangeNothing)
{
    // Rows with an empty key (left by an older program) and two clients
    // whose codes differ only after the sixth character.
    db->exec(
        QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (NULL, 'a'), (NULL, 'b'), (NULL, 'c'), "
                       "('CLIENT01', 'd'), ('CLIENT02', 'e')"));
    // Three rows with an empty key and two whose codes share their first six characters.
    ASSERT_EQ(clients(), 5);

    // refused says whether changeField must throw; the cases run in order on the same table, each
    // on the layout the last left.
    struct Case {
        const char *what;
        const char *field;
        FieldDef change;
        bool refused;
    };
    // Each FieldDef sets one attribute; the rest keep FieldDef's defaults.
    FieldDef widerCity;
    widerCity.size = 60;
    FieldDef renamedName;
    renamedName.name = QStringLiteral("raison_sociale");
    FieldDef shorterCode;
    shorterCode.size = 6; // CLIENT01 and CLIENT02 would both become CLIENT
    const Case cases[] = {
        {"size of a plain field", "ville", widerCity, false},
        {"name of an indexed field", "nom", renamedName, false},
        {"key shortened into duplicates", "Code_client", shorterCode, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Read for each case, since earlier cases have already changed the layout.
        const QList<FieldDef> before = db->fieldDefs(QStringLiteral("Client"));
        try {
            TableAdmin::changeField(*db, QStringLiteral("Client"), QString::fromLatin1(c.field), c.change);
            EXPECT_FALSE(c.refused) << "a restructure merged rows without a word";
        } catch (const EngineError &e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(e.code(), ErrorCode::KeyViolation);
            EXPECT_TRUE(e.message().contains(QStringLiteral("without losing rows"))) << e.what();
            // Checked only on refusal: a refused change must leave field definitions exactly as
            // they were.
            EXPECT_EQ(db->fieldDefs(QStringLiteral("Client")), before) << "the layout changed";
        }
        EXPECT_EQ(clients(), 5);
        // Whatever the outcome, the three empty-key rows must neither be dropped nor merged with
        // each other.
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM Client WHERE Code_client IS NULL")).toInt(),
                  3);
    }

    // The repair that drops true duplicates still keeps rows whose key is empty.
    db->exec(QStringLiteral("DROP INDEX \"Client#pk\""));
    // With the primary index dropped, a second CLIENT01 goes in: six rows, one true duplicate.
    db->exec(QStringLiteral("INSERT INTO Client (Code_client) VALUES ('CLIENT01')"));
    TableDef def = *schema.table(QStringLiteral("Client"));
    // Without a duplicate policy the rebuild refuses and keeps all six rows.
    EXPECT_THROW(TableAdmin::rebuildTable(*db, def), EngineError);
    EXPECT_EQ(clients(), 6);
    // DropDuplicates returns the rows removed: the extra CLIENT01 only, so 6 − 1 = 5, the three
    // empty keys kept.
    EXPECT_EQ(TableAdmin::rebuildTable(*db, def, TableAdmin::DuplicateRows::DropDuplicates), 1);
    EXPECT_EQ(clients(), 5);
}

// ---- durability and files ------------------------------------------------------------------

TEST_F(EngineFolder, CommitsAreSynchronisedAndFilesBelongToTheGroup)
{
    // SQLite reports the synchronous level as a number.
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2) << "FULL";
    // Under umask 022 a file made with mode 0666 would end up 0644; expecting 0660 and 02770 below
    // means the engine sets group modes itself.
    const mode_t oldMask = ::umask(022);
    db->lockTable(QStringLiteral("Client"));
    ::umask(oldMask);
    // Masking with 07777 keeps the permission and set-ID bits and drops the file type; if stat
    // fails the zeroed struct yields 0 and the test fails.
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(db->filePath()), 0660u);
    db->exec(QStringLiteral("INSERT INTO Client (Code_client) VALUES ('C1')"));
    // The log file appears with the first write, so it is checked only after the insert.
    EXPECT_EQ(modeOf(db->filePath() + QStringLiteral("-wal")), 0660u);
    // The set-group-ID bit makes files created in .locks take the folder's group.
    EXPECT_EQ(modeOf(folder + QStringLiteral("/.locks")), 02770u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/.locks/client.write")), 0660u);
}

TEST_F(EngineFolder, LocksWorkForEveryUserOfTheGroup)
{
    // Both setting the folder's owner and running the probe as another user require root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a step as another operating-system user";
    // A company folder as the installation shares it: group-owned,
    // group-writable, set-group-ID. This process (another user) makes the
    // database and its lock files first, with the usual umask.
    db.reset();
    // The fixture's connection was released just above, so nothing still holds the data folder.
    folder = dir.path() + QStringLiteral("/shared");
    const QByteArray shared = QFile::encodeName(folder);
    // mkdir's mode passes through the umask, so the exact 02770 is set by chmod once the group is
    // in place.
    ASSERT_EQ(::mkdir(shared.constData(), 0700), 0);
    ASSERT_EQ(::chown(shared.constData(), 0, kCompanyGroup), 0);
    ASSERT_EQ(::chmod(shared.constData(), 02770), 0);
    // QTemporaryDir makes its folder 0700; the other user must be able to traverse it to reach the
    // shared folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // This root process creates the database and its lock files under the usual 022 mask, which
    // would strip group write.
    const mode_t oldMask = ::umask(022);
    db = openAt(folder);
    TableAdmin::createTable(*db, *schema.table(QStringLiteral("Client")));
    // checkWritable runs before the probe so the lock file exists, made by this process, when the
    // other user first uses it.
    db->checkWritable(QStringLiteral("Client"));
    ::umask(oldMask);

    // For example "65534:4242": the probe runs as that user and group.
    const QString as = QStringLiteral("%1:%2").arg(kOtherUser).arg(kCompanyGroup);
    // Another user of the group writes, once the lock files exist.
    ProbeResult r =
        probe({QStringLiteral("--as"), as, folder, QStringLiteral("write"), QStringLiteral("Client"),
               QStringLiteral("INSERT INTO Client (Code_client) VALUES ('OTHER')")});
    // Exit code 0 means the other user's insert went through.
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();

    // Its lock holds this process off, and this process's lock holds it off.
    QProcess holder;
    // In lock mode the probe prints LOCKED once it holds the table and keeps it until its input
    // closes.
    holder.start(QStringLiteral(DB_PROBE_PATH),
                 {QStringLiteral("--as"), as, folder, QStringLiteral("lock"), QStringLiteral("Client")});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("LOCKED"));
    // While the holder runs, this process must be refused with TableBusy rather than allowed to
    // write.
    try {
        db->checkWritable(QStringLiteral("Client"));
        ADD_FAILURE() << "wrote under another user's lock";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TableBusy);
    }
    // Closing its input ends the holder and releases its lock.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    // Now this process holds the lock, and the other user's delete must fail.
    db->lockTable(QStringLiteral("Client"));
    r = probe({QStringLiteral("--as"), as, folder, QStringLiteral("write"), QStringLiteral("Client"),
               QStringLiteral("DELETE FROM Client")});
    EXPECT_NE(r.exitCode, 0) << "wrote under this process's lock";
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("FAILED 1 "))) << r.out.toStdString();
    // Released so that the next refusal comes from the unreadable lock file alone.
    db->unlockTable(QStringLiteral("Client"));

    // A lock file the user cannot open refuses the write instead of letting it through.
    const QByteArray lockFile = QFile::encodeName(folder + QStringLiteral("/.locks/client.write"));
    // Owned by root and now 0600, the lock file cannot be opened by the other user.
    ASSERT_EQ(::chmod(lockFile.constData(), 0600), 0);
    r = probe({QStringLiteral("--as"), as, folder, QStringLiteral("write"), QStringLiteral("Client"),
               QStringLiteral("DELETE FROM Client")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("lock file"))) << r.out.toStdString();
    // The single row is OTHER from the first probe write; both deletes were refused, so the count
    // stays 1.
    EXPECT_EQ(clients(), 1) << "the refused write went through";
}

TEST_F(EngineFolder, LocksAreThoseOfTheFolderNowOpen)
{
    // The database moves to another folder (another company) after a write
    // in the first: the lock checked is the new folder's.
    db->checkWritable(QStringLiteral("Client"));
    const QString other = dir.path() + QStringLiteral("/other");
    QDir().mkpath(other);
    {
        // Scoped so the second folder's own connection is closed before the fixture's connection
        // reopens there.
        auto second = openAt(other);
        TableAdmin::createTable(*second, *schema.table(QStringLiteral("Client")));
    }
    // The same Database object is reopened in the other folder.
    db->setDirectory(other);
    db->open();
    QProcess holder;
    // Without --as the holder runs as this user and locks the other folder's table.
    holder.start(QStringLiteral(DB_PROBE_PATH), {other, QStringLiteral("lock"), QStringLiteral("Client")});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("LOCKED"));
    EXPECT_THROW(db->checkWritable(QStringLiteral("Client")), EngineError) << "wrote under another's lock";
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
}

TEST_F(EngineFolder, ReadOnlyFolderOpensForReading)
{
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Dupont')"));
    // Closed before the modes change, so no connection holds the files.
    db->close();
    // Folder 0555 and file 0444: nothing can be created or changed beside the database.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(db->filePath()).constData(), 0444), 0);
    QStringList as;
    if (::geteuid() == 0) // root writes anywhere: read as an ordinary user
        as = {QStringLiteral("--as"), QStringLiteral("%1:%1").arg(kOtherUser)};
    // The parent must be traversable by the other user.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);

    ProbeResult r =
        probe(as + QStringList{folder, QStringLiteral("read"),
                               QStringLiteral("SELECT nom FROM Client WHERE Code_client = 'C1'")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("OK Dupont"));
    r = probe(as + QStringList{folder, QStringLiteral("write"), QStringLiteral("Client"),
                               QStringLiteral("DELETE FROM Client")});
    EXPECT_NE(r.exitCode, 0);
    // The probe reports failures as "FAILED" followed by a code and a message; only the prefix and
    // the words "read-only" are compared.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("FAILED 10 "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("read-only"))) << r.out.toStdString();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

// A user who may only read the folder reads what the others committed, the
// commits still in the write-ahead log included, while a writer is
// connected; and, once nobody writes (no shared-memory index beside the file,
// and none can be made), the file alone.
TEST_F(EngineFolder, AReadOnlyUserReadsWhatOthersCommitted)
{
    db->exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")); // the commits stay in the log
    // Forty-one separate transactions, so with checkpoints off the log holds forty-one commits.
    for (int i = 1; i <= 41; ++i) {
        Transaction tx(*db);
        db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
                 {QStringLiteral("C%1").arg(i), QStringLiteral("Client %1").arg(i)});
        tx.commit();
    }
    const QString file = db->filePath();
    // An empty log would let the test pass reading only the main file.
    ASSERT_TRUE(QFileInfo(file + QStringLiteral("-wal")).size() > 0) << "the commits are not in the log";
    // Readable by others but not writable, including the -shm index left by the connected writer.
    for (const QString &f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0) << f.toStdString();
    // With the folder read-only the reader cannot create any file of its own there.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QStringList as;
    if (::geteuid() == 0) // root writes anywhere: read as an ordinary user
        as = {QStringLiteral("--as"), QStringLiteral("%1:%1").arg(kOtherUser)};
    const QStringList count = {folder, QStringLiteral("read"), QStringLiteral("SELECT COUNT(*) FROM Client")};

    // 41 can be seen only if the reader reads the commits still in the log.
    ProbeResult r = probe(as + count);
    EXPECT_EQ(r.out, QStringLiteral("OK 41")) << "a commit in the log was not seen";

    // Another commit while the reader comes back: seen too.
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C42', 'Client 42')"));
    // The 42nd commit is also still only in the log, as checkpoints stay off.
    r = probe(as + count);
    EXPECT_EQ(r.out, QStringLiteral("OK 42"));

    // The writer gone: its log folded into the file and removed.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // With the folder writable again, closing the last writer can fold the log into the file and
    // remove -wal and -shm.
    db->close();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // The reader now finds no shared-memory index and, in the read-only folder, cannot make one.
    ASSERT_FALSE(QFileInfo::exists(file + QStringLiteral("-shm")));
    r = probe(as + count);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("OK 42"));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST(EngineFullDisk, AFullDiskSaysSoAndLosesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // A 384 KiB tmpfs mounted over the temporary folder gives a file system that fills quickly.
    if (::mount("tdvfull", mountPoint.constData(), "tmpfs", 0, "size=384k") != 0)
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
    // Declared after dir, so the detaching unmount runs, even after a failed ASSERT, before
    // QTemporaryDir removes the mount point.
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};

    // Holds the last i whose commit returned; full stops the loop at the first error.
    int committed = 0;
    bool full = false;
    {
        Database db(nullptr, QStringLiteral("full"));
        db.setDirectory(dir.path());
        db.open();
        db.exec(QStringLiteral("CREATE TABLE Piece (n INTEGER, body TEXT)"));
        // At most 1000 rows of 4000 characters, about 4 MB, roughly ten times the file system, so
        // a commit must fail.
        const QString body(4000, QLatin1Char('x'));
        for (int i = 1; i <= 1000 && !full; ++i) {
            try {
                Transaction tx(db);
                db.exec(QStringLiteral("INSERT INTO Piece (n, body) VALUES (?, ?)"), {i, body});
                tx.commit();
                // Set only after commit() returned, so committed counts only rows that were
                // committed.
                committed = i;
            } catch (const EngineError &e) {
                full = true;
                EXPECT_EQ(e.code(), ErrorCode::DiskFull) << e.what();
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("The disk is full"))) << e.what();
            }
        }
        ASSERT_TRUE(full) << "the file system never filled up";
        EXPECT_GT(committed, 10) << "the first rows should fit";
        // On the same connection, the failed transaction must have left nothing behind.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Piece")).toInt(), committed);
    }
    // Every committed row is there when the folder is opened again.
    Database again(nullptr, QStringLiteral("again"));
    again.setDirectory(dir.path());
    again.open();
    EXPECT_EQ(again.scalar(QStringLiteral("SELECT COUNT(*) FROM Piece")).toInt(), committed);
    // Rows are numbered 1, 2, …, so a count and a maximum both equal to committed mean none is
    // missing.
    EXPECT_EQ(again.scalar(QStringLiteral("SELECT MAX(n) FROM Piece")).toInt(), committed);
    EXPECT_EQ(again.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(EngineFolder, DamagedFilesAreNeverOpenedAsHealthy)
{
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Dupont')"));
    // The TRUNCATE checkpoint moves everything into the main file, so good holds the whole
    // database.
    db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db->close();
    QFile file(db->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray garbled = good;
    // The first 100 bytes, SQLite's file header, are overwritten with one repeated byte.
    for (int i = 0; i < 100; ++i)
        garbled[i] = char(0x5a);
    const Case cases[] = {
        {"garbled header", garbled},
        {"truncated to half a page", good.left(2000)},
        {"text file", QByteArray("Ceci n'est pas une base\n").repeated(100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The log and index are removed each time so the engine sees only the damaged file.
        QFile::remove(db->filePath() + QStringLiteral("-wal"));
        QFile::remove(db->filePath() + QStringLiteral("-shm"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        Database damaged(nullptr, QStringLiteral("damaged"));
        damaged.setDirectory(folder);
        try {
            // Either open() or the first look-up must throw Damaged; any other exception type
            // fails the test.
            damaged.open();
            // Opened: any look-up must report the damage, never "no such table".
            damaged.canonicalTableName(QStringLiteral("Client"));
            ADD_FAILURE() << "a damaged file answered as if healthy";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::Damaged) << e.what();
        }
    }
}

// ---- configuration -------------------------------------------------------------------------

TEST(EngineConfigPaths, FoldersInsideTheProgramFolderMoveWithIt)
{
    QTemporaryDir dir;
    const QString original = dir.path() + QStringLiteral("/Tradivo");
    const QString copy = dir.path() + QStringLiteral("/TradivoCopy");
    QDir().mkpath(original + QStringLiteral("/base"));
    {
        // engine.cfg must be on disk when this block ends, since the next step copies it.
        EngineConfig cfg(original + QStringLiteral("/engine.cfg"));
        // One alias inside the program folder and one outside it.
        cfg.setAlias(QStringLiteral("quelsor"), original + QStringLiteral("/base"));
        cfg.setAlias(QStringLiteral("Ailleurs"), QStringLiteral("/srv/dossiers/Ailleurs/data"));
    }
    // The folder copied elsewhere reaches its own common database.
    QDir().mkpath(copy);
    ASSERT_TRUE(QFile::copy(original + QStringLiteral("/engine.cfg"), copy + QStringLiteral("/engine.cfg")));
    EngineConfig moved(copy + QStringLiteral("/engine.cfg"));
    // The inside alias resolves against the copied folder, not the original.
    EXPECT_EQ(moved.aliasPath(QStringLiteral("quelsor")), copy + QStringLiteral("/base"));
    // An alias outside the program folder keeps its absolute path.
    EXPECT_EQ(moved.aliasPath(QStringLiteral("Ailleurs")), QStringLiteral("/srv/dossiers/Ailleurs/data"));

    // A file written with absolute folders gets them relative on its next save.
    QFile old(original + QStringLiteral("/engine.cfg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Written by hand with an absolute path to the program's own folder.
    old.write(QStringLiteral("[ALIASES]\nquelsor=%1/base\n").arg(original).toUtf8());
    old.close();
    EngineConfig before(original + QStringLiteral("/engine.cfg"));
    EXPECT_EQ(before.aliasPath(QStringLiteral("quelsor")), original + QStringLiteral("/base"));
    before.save();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // After save() the alias is stored relative to the folder holding engine.cfg.
    EXPECT_TRUE(old.readAll().contains("quelsor=base"));
}

// ---- consistent copy -----------------------------------------------------------------------

TEST(EngineSnapshot, ACopyTakenWhileAnotherProcessCommitsIsComplete)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    {
        Database db(nullptr, QStringLiteral("live"));
        db.setDirectory(folder);
        db.open();
        db.exec(QStringLiteral("CREATE TABLE A (n INTEGER, pad TEXT)"));
        db.exec(QStringLiteral("CREATE TABLE B (n INTEGER)"));
    }
    QProcess writer;
    // The checks below expect the probe's commits mode to keep A and B the same size and to number
    // A's rows 1 up to its count.
    writer.start(QStringLiteral(DB_PROBE_PATH), {folder, QStringLiteral("commits"), QStringLiteral("3000")});
    // The first output shows the writer has started.
    ASSERT_TRUE(writer.waitForReadyRead(30000));

    Database db(nullptr, QStringLiteral("copier"));
    db.setDirectory(folder);
    db.open();
    int copies = 0, nonEmpty = 0;
    while (writer.state() != QProcess::NotRunning && copies < 40) {
        // copies is incremented here, so copy0.sqlite goes into folder c1, and so on.
        const QString target = dir.path() + QStringLiteral("/copy%1.sqlite").arg(copies++);
        db.snapshotTo(target);
        Database copy(nullptr, QStringLiteral("copy"));
        // The copy is a plain file: open it through its own folder.
        const QString copyFolder = dir.path() + QStringLiteral("/c%1").arg(copies);
        QDir().mkpath(copyFolder);
        // Renamed to the file name open() uses inside a folder.
        ASSERT_TRUE(QFile::rename(target, copyFolder + QStringLiteral("/tables.sqlite")));
        copy.setEngine(Engine::SQLite); // a copy of a server database too
        copy.setDirectory(copyFolder);
        copy.open();
        EXPECT_EQ(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const int a = copy.scalar(QStringLiteral("SELECT COUNT(*) FROM A")).toInt();
        const int b = copy.scalar(QStringLiteral("SELECT COUNT(*) FROM B")).toInt();
        // Equal counts show a commit was copied whole or not at all.
        EXPECT_EQ(a, b) << "a copy caught a commit half-way";
        // COALESCE makes an empty A give 0, equal to its count.
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT COALESCE(MAX(n), 0) FROM A")).toInt(), a);
        // Copies taken before the first commit are empty; at least one must not be.
        nonEmpty += a > 0 ? 1 : 0;
    }
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardOutput().toStdString();
    // At least two copies, so copying happened while the writer was still running.
    EXPECT_GT(copies, 1);
    EXPECT_GT(nonEmpty, 0);
}
