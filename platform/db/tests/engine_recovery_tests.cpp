// The engine when things go wrong around it: a server connection that
// breaks in the middle of a unit of work, a role without rights, a copy over
// a company that holds data or is in use, a restructure refused on either
// engine, and the lock a card holds while its user edits.
#include "platform/db/Database.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/db/TableAdmin.h"
#include "server_env.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace tdv::db;

namespace {

const bool recoveryOnServer = tdv::db::testing::useTestServer();

const char *kRecoverySchema = R"(
table Client.db password
  Code_client   A 8
  nom           A 100
  primary Code_Client
end
table Piece.db password
  n             I
  primary n
end
)";

// A database of the run's engine in a folder of its own, with the tables
// above.
struct RecoveryFolder {
    RecoveryFolder()
    {
        EngineConfig::redirect(dir.path() + QStringLiteral("/engine.cfg"));
        schema = SchemaSet::parse(QString::fromUtf8(kRecoverySchema), QStringLiteral("test"));
        db = open(QStringLiteral("database"));
        for (const TableDef &t : schema.tables())
            TableAdmin::createTable(*db, t);
    }
    std::unique_ptr<Database> open(const QString &name) const
    {
        auto d = std::make_unique<Database>(nullptr, name);
        d->setDirectory(dir.path());
        d->open();
        return d;
    }
    int count(const char *table) const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt();
    }
    QTemporaryDir dir;
    SchemaSet schema;
    std::unique_ptr<Database> db;
};

// Ends `victim`'s server session from another connection and waits (bounded)
// until the server has ended it.
void endSessionOf(Database &victim, Database &other)
{
    const qint64 pid = victim.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    ASSERT_TRUE(other.scalar(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER), 30000)"), {pid})
                    .toBool());
}

} // namespace

// A server restart in the middle of a save: the save fails once with a
// clear error, no lock release throws from a destructor on the way out,
// nothing of the unit of work is written, and the next call connects again,
// taking back the write lock its user held.
TEST(EngineRecovery, ALostConnectionFailsOnceWritesNothingAndConnectsAgain)
{
    if (!recoveryOnServer)
        GTEST_SKIP() << "needs the test server (the pg. registration runs it)";
    RecoveryFolder f;
    auto other = f.open(QStringLiteral("other"));
    f.db->lockTable(QStringLiteral("Client")); // a card in modification
    int lost = 0;
    try {
        TableLocks locks(*f.db, {QStringLiteral("Piece")});
        Transaction tx(*f.db);
        f.db->exec(QStringLiteral("INSERT INTO Piece (n) VALUES (1)"));
        endSessionOf(*f.db, *other);
        f.db->exec(QStringLiteral("INSERT INTO Piece (n) VALUES (2)"));
        tx.commit();
    } catch (const EngineError &e) {
        ++lost;
        EXPECT_EQ(e.code(), ErrorCode::ConnectionLost) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("connection to the database server was lost")))
            << e.what();
    }
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(f.db->connectionLost());

    EXPECT_EQ(f.count("Piece"), 0) << "half a unit of work was written";
    EXPECT_FALSE(f.db->connectionLost());
    EXPECT_TRUE(f.db->holdsWriteLock(QStringLiteral("Client")));
    EXPECT_FALSE(f.db->holdsWriteLock(QStringLiteral("Piece"))) << "released while lost, not taken back";
    EXPECT_THROW(other->lockTable(QStringLiteral("Client")), EngineError)
        << "the card's lock was not taken back";
    EXPECT_NO_THROW(other->lockTable(QStringLiteral("Piece")));
    other->unlockTable(QStringLiteral("Piece"));

    // A unit of work after the reconnection is written whole.
    {
        Transaction tx(*f.db);
        f.db->exec(QStringLiteral("INSERT INTO Piece (n) VALUES (3)"));
        tx.commit();
    }
    EXPECT_EQ(f.count("Piece"), 1);
    f.db->unlockTable(QStringLiteral("Client"));
    EXPECT_NO_THROW(other->lockTable(QStringLiteral("Client")));
}

// A role that may connect but has no right on the company's schema is told
// so at opening, not by "relation ... does not exist" at the first read.
TEST(EngineRecovery, ARoleWithoutRightsIsToldSoAtOpening)
{
    if (!recoveryOnServer)
        GTEST_SKIP() << "needs the test server (the pg. registration runs it)";
    RecoveryFolder f;
    const QString role = QStringLiteral("tdv_norights_%1").arg(QCoreApplication::applicationPid());
    f.db->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    f.db->exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    const std::optional<ServerSettings> saved = server();
    ServerSettings limited = *saved;
    limited.user = role;
    setServer(limited);
    try {
        auto d = f.open(QStringLiteral("limited"));
        ADD_FAILURE() << "opened a schema the role has no right on";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::AccessDenied) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("has no right"))) << e.what();
        EXPECT_TRUE(e.message().contains(role)) << e.what();
    }
    setServer(saved);
    f.db->exec(QStringLiteral("DROP ROLE %1").arg(role));
}

// A restructure that would merge rows is refused with the same words on
// both engines, and changes nothing.
TEST(EngineRecovery, ARefusedRestructureSaysTheSameOnBothEngines)
{
    RecoveryFolder f;
    f.db->exec(
        QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CLIENT01', 'a'), ('CLIENT02', 'b')"));
    FieldDef shorter;
    shorter.size = 6;
    const QList<FieldDef> before = f.db->fieldDefs(QStringLiteral("Client"));
    try {
        TableAdmin::changeField(*f.db, QStringLiteral("Client"), QStringLiteral("Code_client"), shorter);
        ADD_FAILURE() << "merged two clients";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::KeyViolation) << e.what();
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Table Client cannot be restructured without losing "
                                                  "rows")))
            << e.what();
    }
    EXPECT_EQ(f.db->fieldDefs(QStringLiteral("Client")), before);
    EXPECT_EQ(f.count("Client"), 2);
}

// A text longer than its field is refused on both engines, whatever
// statement writes it, with the same code, and nothing of it is stored; the
// length counts characters, not bytes.
TEST(EngineRecovery, AnOverLongTextIsRefusedTheSameOnBothEngines)
{
    RecoveryFolder f;
    Database &db = *f.db;
    db.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Dupont')"));
    const QString accents(100, QChar(0xE9)); // 100 characters, 200 bytes
    struct Case {
        const char *what;
        const char *sql;
        QVariantList values;
        bool refused;
    };
    const Case cases[] = {
        {"a new code of 10 characters in 8",
         "INSERT INTO Client (Code_client, nom) VALUES (?, 'a')",
         {QStringLiteral("CLIENT0001")},
         true},
        {"a name made 101 characters long",
         "UPDATE Client SET nom = ? WHERE Code_client = 'C1'",
         {QString(101, QLatin1Char('x'))},
         true},
        {"a code of 8 and a name of 100 accented letters",
         "INSERT INTO Client (Code_client, nom) VALUES (?, ?)",
         {QStringLiteral("CLIENT02"), accents},
         false},
        {"a name of 100 characters",
         "UPDATE Client SET nom = ? WHERE Code_client = 'C1'",
         {QString(100, QLatin1Char('y'))},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto snapshot = [&] {
            return db.rows(QStringLiteral("SELECT Code_client, nom FROM Client ORDER BY 1"));
        };
        const auto before = snapshot();
        const int rows = f.count("Client");
        try {
            db.exec(QString::fromLatin1(c.sql), c.values);
            EXPECT_FALSE(c.refused) << "stored";
        } catch (const EngineError &e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(e.code(), ErrorCode::TooLong) << e.what();
            EXPECT_EQ(f.count("Client"), rows);
            EXPECT_TRUE(snapshot() == before) << "a refused statement changed a row";
        }
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nom FROM Client WHERE Code_client = 'CLIENT02'")).toString(),
              accents);

    // A field widened or added follows its new size.
    FieldDef wider;
    wider.size = 12;
    TableAdmin::changeField(db, QStringLiteral("Client"), QStringLiteral("Code_client"), wider);
    EXPECT_NO_THROW(
        db.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CLIENT0003', 'b')")));
    TableAdmin::addField(db, QStringLiteral("Client"),
                         FieldDef{QStringLiteral("ville"), FieldType::Alpha, 4});
    try {
        db.exec(QStringLiteral("UPDATE Client SET ville = 'Paris' WHERE Code_client = 'C1'"));
        ADD_FAILURE() << "stored 5 characters in 4";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TooLong) << e.what();
    }
}

// A row an older release let SQLite store over-long stays editable in its
// other fields; the over-long value itself cannot be changed into another.
TEST(EngineRecovery, ARowStoredOverLongByAnOlderReleaseStaysEditable)
{
    if (recoveryOnServer)
        GTEST_SKIP() << "the server never stored one";
    RecoveryFolder f;
    Database &db = *f.db;
    db.exec(QStringLiteral("DROP TRIGGER tdv_len_Client_ins"));
    db.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CLIENT0001', 'a')"));
    TableAdmin::guardTextLengths(db, QStringLiteral("Client"));
    EXPECT_EQ(db.exec(QStringLiteral("UPDATE Client SET nom = 'Dupont'")), 1);
    EXPECT_THROW(db.exec(QStringLiteral("UPDATE Client SET Code_client = 'CLIENT0002'")), EngineError);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Code_client || nom FROM Client")).toString(),
              QStringLiteral("CLIENT0001Dupont"));
}

// The write lock a card holds from Modify to Save or Cancel: others are
// refused meanwhile, and it is given back once, by release() or its end.
TEST(EngineRecovery, ATableLockGuardHoldsUntilReleased)
{
    RecoveryFolder f;
    auto other = f.open(QStringLiteral("other"));
    TableLockGuard kept;
    EXPECT_FALSE(kept.held());
    {
        TableLockGuard lock(*f.db, QStringLiteral("Client"));
        EXPECT_TRUE(lock.held());
        EXPECT_THROW(other->checkWritable(QStringLiteral("Client")), EngineError);
        EXPECT_THROW(TableLockGuard(*other, QStringLiteral("Client")), EngineError);
        kept = std::move(lock);
        EXPECT_FALSE(lock.held());
    }
    EXPECT_THROW(other->lockTable(QStringLiteral("Client")), EngineError) << "the moved lock was let go";
    kept.release();
    kept.release();
    EXPECT_FALSE(kept.held());
    EXPECT_NO_THROW(other->checkWritable(QStringLiteral("Client")));
    try {
        TableLockGuard theirs(*other, QStringLiteral("Client"));
        EXPECT_THROW(f.db->lockTable(QStringLiteral("Client")), EngineError);
    } catch (const EngineError &e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_NO_THROW(f.db->lockTable(QStringLiteral("Client")));
}

// A copy over a company: refused while it holds data (unless replaced) or
// while anyone has it open, refused before anything is copied when a text
// is longer than its field, and otherwise put in place whole.
TEST(DatabaseCopy, ACopyOverACompanyIsAllOrNothing)
{
    QTemporaryDir sourceDir, targetDir;
    EngineConfig::redirect(sourceDir.path() + QStringLiteral("/engine.cfg"));
    const SchemaSet schema = SchemaSet::parse(QString::fromUtf8(kRecoverySchema), QStringLiteral("test"));
    Database source(nullptr, QStringLiteral("source"));
    source.setEngine(Engine::SQLite);
    source.setDirectory(sourceDir.path());
    source.open();
    for (const TableDef &t : schema.tables())
        TableAdmin::createTable(source, t);
    source.exec(
        QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Dupont'), ('C2', 'Martin')"));
    source.exec(QStringLiteral("INSERT INTO Piece (n) VALUES (1), (2), (3)"));

    const QString alias = QStringLiteral("copyover_%1").arg(QCoreApplication::applicationPid());
    const auto target = [&](const QString &name) {
        auto d = std::make_unique<Database>(nullptr, name);
        if (recoveryOnServer) {
            d->setEngine(Engine::PostgreSQL);
            d->setAliasName(alias);
        } else {
            d->setEngine(Engine::SQLite);
            d->setDirectory(targetDir.path());
        }
        return d;
    };
    const auto targetCount = [&](const char *table) {
        auto d = target(QStringLiteral("reader"));
        d->open();
        return d->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt();
    };
    auto into = target(QStringLiteral("target"));
    // Into nothing: made.
    QList<TableCopy> copied = copyOver(source, *into, ExistingData::Refuse);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(targetCount("Client"), 2);
    EXPECT_EQ(targetCount("Piece"), 3);

    source.exec(QStringLiteral("INSERT INTO Piece (n) VALUES (4)"));
    struct Case {
        const char *what;
        ExistingData existing;
        bool openElsewhere;
        const char *longCode; // a code longer than its 8 characters, or none
        ErrorCode refusal;
    };
    const Case cases[] = {
        {"a target holding data, not to be replaced", ExistingData::Refuse, false, nullptr,
         ErrorCode::InvalidState},
        {"a target open on a workstation", ExistingData::Replace, true, nullptr, ErrorCode::NotExclusive},
        {"a text longer than its field", ExistingData::Replace, false, "CLIENT0003", ErrorCode::TooLong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto workstation = target(QStringLiteral("workstation"));
        std::unique_ptr<Database::OpenLock> open;
        if (c.openElsewhere) {
            workstation->open();
            open = workstation->acquireOpenLock(QStringLiteral("Client"), false);
        }
        if (c.longCode) {
            // As a folder of an older release, which let SQLite keep it, holds it.
            source.exec(QStringLiteral("DROP TRIGGER tdv_len_Client_ins"));
            source.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, 'Long')"),
                        {QString::fromLatin1(c.longCode)});
            TableAdmin::guardTextLengths(source, QStringLiteral("Client"));
        }
        try {
            copyOver(source, *into, c.existing);
            ADD_FAILURE() << "copied";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), c.refusal) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("othing was copied"))) << e.what();
        }
        if (c.longCode)
            source.exec(QStringLiteral("DELETE FROM Client WHERE Code_client = ?"),
                        {QString::fromLatin1(c.longCode)});
        open.reset();
        workstation.reset();
        EXPECT_EQ(targetCount("Piece"), 3) << "the target changed";
        EXPECT_EQ(targetCount("Client"), 2);
    }

    // Replaced whole, once nobody has it open.
    copied = copyOver(source, *into, ExistingData::Replace);
    EXPECT_EQ(targetCount("Piece"), 4);
    EXPECT_EQ(targetCount("Client"), 2);
    {
        auto check = target(QStringLiteral("check"));
        check->open();
        EXPECT_EQ(tableChecksum(*check, QStringLiteral("Piece")),
                  tableChecksum(source, QStringLiteral("Piece")));
        if (recoveryOnServer)
            check->dropDatabase();
    }
}
