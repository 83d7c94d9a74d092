// Units of work the server gives up for a concurrent one are run again from
// their start; any other refusal reaches the caller at once.
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "server_env.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace tdv::db;

namespace {

const bool unitOfWorkOnServer = tdv::db::testing::useTestServer();

class UnitOfWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        a = open(QStringLiteral("a"));
        a->exec(QStringLiteral("CREATE TABLE compteur (code_table VARCHAR(10) PRIMARY KEY, valeur INTEGER)"));
        a->exec(QStringLiteral("INSERT INTO compteur (code_table, valeur) VALUES ('FC', 0)"));
    }
    std::unique_ptr<Database> open(const QString &name)
    {
        auto db = std::make_unique<Database>(nullptr, name);
        db->setDirectory(dir.path());
        db->open();
        return db;
    }
    int counter(Database &db)
    {
        return db.scalar(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'FC'")).toInt();
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> a;
};

} // namespace

// Two workstations take the next number at the same moment: the unit that
// loses is given up by the server and taken again from its start, so it
// numbers after the other instead of over it, and nobody sees an error.
TEST_F(UnitOfWork, AConflictWithAnotherSessionIsRunAgainFromTheStart)
{
    if (!unitOfWorkOnServer)
        GTEST_SKIP() << "SQLite runs write transactions one at a time: no conflict to force (the pg. "
                        "registration runs it)";
    auto b = open(QStringLiteral("b"));
    int attempts = 0;
    int taken = 0;
    runUnitOfWork(
        *a,
        [&] {
            ++attempts;
            taken = counter(*a) + 1;
            if (attempts == 1) // the other workstation commits its number meanwhile
                b->exec(QStringLiteral("UPDATE compteur SET valeur = valeur + 1 WHERE code_table = 'FC'"));
            a->exec(QStringLiteral("UPDATE compteur SET valeur = ? WHERE code_table = 'FC'"), {taken});
        },
        Isolation::Serializable);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(counter(*b), 2);
    EXPECT_FALSE(a->inTransaction());

    // Plain transactions: the same race left unguarded loses the other's number.
    {
        Transaction tx(*a, Isolation::Serializable);
        const int mine = counter(*a) + 1;
        b->exec(QStringLiteral("UPDATE compteur SET valeur = valeur + 1 WHERE code_table = 'FC'"));
        try {
            a->exec(QStringLiteral("UPDATE compteur SET valeur = ? WHERE code_table = 'FC'"), {mine});
            FAIL() << "the server let a unit overwrite a concurrent commit";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::Conflict) << e.message().toStdString();
        }
    }
    EXPECT_EQ(counter(*b), 3);
}

// The retry itself, on either engine: only a conflict is retried, the
// attempts are bounded, nothing of a given-up attempt stays, and inside a
// caller's unit the conflict goes up to the caller.
TEST_F(UnitOfWork, OnlyConflictsAreRetriedAndOnlyABoundedNumberOfTimes)
{
    const auto bump = [this](int by) {
        a->exec(QStringLiteral("UPDATE compteur SET valeur = valeur + ? WHERE code_table = 'FC'"), {by});
    };
    int attempts = 0;
    runUnitOfWork(*a, [&] {
        bump(1);
        if (++attempts < 3)
            throw EngineError(ErrorCode::Conflict, QStringLiteral("could not serialize access"));
    });
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(counter(*a), 1) << "a given-up attempt left its write";

    attempts = 0;
    try {
        runUnitOfWork(*a, [&] {
            ++attempts;
            bump(10);
            a->exec(QStringLiteral("INSERT INTO compteur (code_table, valeur) VALUES ('FC', 5)"));
        });
        FAIL() << "a duplicate key went through";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::KeyViolation);
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(counter(*a), 1);

    attempts = 0;
    try {
        runUnitOfWork(
            *a,
            [&] {
                ++attempts;
                throw EngineError(ErrorCode::Conflict, QStringLiteral("deadlock detected"));
            },
            Isolation::Default, 4);
        FAIL() << "a lasting conflict was swallowed";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::Conflict);
    }
    EXPECT_EQ(attempts, 4);
    EXPECT_FALSE(a->inTransaction());

    attempts = 0;
    {
        Transaction outer(*a);
        EXPECT_THROW(runUnitOfWork(*a,
                                   [&] {
                                       ++attempts;
                                       throw EngineError(ErrorCode::Conflict, QStringLiteral("conflict"));
                                   }),
                     EngineError);
        EXPECT_EQ(a->transactionDepth(), 1);
    }
    EXPECT_EQ(attempts, 1);
}

// Workstations taking numbers at the same moment, each as the data layer
// does it (read the counter, write it back, store the number, in one
// transaction): no number is given twice and none is lost, on the server's
// default isolation as on SQLite.
TEST_F(UnitOfWork, SessionsTakingTheNextNumberTogetherNeverShareOne)
{
    a->exec(QStringLiteral("CREATE TABLE taken (n INTEGER, who INTEGER)"));
    constexpr int kSessions = 4;
    constexpr int kNumbers = 25;
    std::vector<std::unique_ptr<Database>> sessions;
    for (int i = 0; i < kSessions; ++i)
        sessions.push_back(std::make_unique<Database>(nullptr, QStringLiteral("w%1").arg(i)));
    std::vector<std::string> failures(kSessions);
    std::vector<std::thread> workers;
    for (int i = 0; i < kSessions; ++i)
        workers.emplace_back([&, i] {
            Database &db = *sessions[size_t(i)];
            try {
                db.setDirectory(dir.path());
                db.open(); // a connection belongs to the thread that opens it
                for (int k = 0; k < kNumbers; ++k) {
                    Transaction tx(db);
                    const int next = counter(db) + 1;
                    db.exec(QStringLiteral("UPDATE compteur SET valeur = ? WHERE code_table = 'FC'"), {next});
                    db.exec(QStringLiteral("INSERT INTO taken (n, who) VALUES (?, ?)"), {next, i});
                    tx.commit();
                }
                db.close();
            } catch (const std::exception &e) {
                failures[size_t(i)] = e.what();
            }
        });
    for (std::thread &t : workers)
        t.join();
    for (const std::string &f : failures)
        EXPECT_EQ(f, std::string());
    EXPECT_EQ(a->scalar(QStringLiteral("SELECT COUNT(DISTINCT n) FROM taken")).toInt(), kSessions * kNumbers);
    EXPECT_EQ(a->scalar(QStringLiteral("SELECT MAX(n) FROM taken")).toInt(), kSessions * kNumbers);
    EXPECT_EQ(counter(*a), kSessions * kNumbers);
}

// Some failures make SQLite roll the whole transaction back, savepoints and
// all. The unit of work is then known to be lost: a savepoint begun
// afterwards is refused instead of starting a transaction of its own that
// would commit apart from the unit, and nothing of the unit is kept.
TEST_F(UnitOfWork, ATransactionTheEngineRolledBackIsKnownLost)
{
    if (unitOfWorkOnServer)
        GTEST_SKIP() << "the server gives up a statement, never the transaction around it";
    a->exec(QStringLiteral("CREATE TRIGGER give_up BEFORE UPDATE ON compteur WHEN NEW.valeur = 99 BEGIN "
                           "SELECT RAISE(ROLLBACK, 'disk I/O error'); END"));
    {
        Transaction unit(*a);
        a->exec(QStringLiteral("UPDATE compteur SET valeur = 1 WHERE code_table = 'FC'"));
        EXPECT_FALSE(a->transactionLost());
        {
            Transaction line(*a);
            EXPECT_THROW(a->exec(QStringLiteral("UPDATE compteur SET valeur = 99 WHERE code_table = 'FC'")),
                         EngineError);
        }
        EXPECT_TRUE(a->transactionLost());
        EXPECT_TRUE(a->inTransaction());
        EXPECT_THROW(Transaction next(*a), EngineError);
        EXPECT_THROW(unit.commit(), EngineError);
    }
    EXPECT_FALSE(a->inTransaction());
    EXPECT_FALSE(a->transactionLost());
    EXPECT_EQ(counter(*a), 0);
    // The connection works on as before.
    {
        Transaction unit(*a);
        a->exec(QStringLiteral("UPDATE compteur SET valeur = 2 WHERE code_table = 'FC'"));
        Transaction line(*a);
        line.commit();
        unit.commit();
    }
    EXPECT_EQ(counter(*a), 2);
}
