// Table specifics: access modes, descending indexes, binding by name.

#include "dataset_fixture.h"

#include "platform/db/dataset/LockGuard.h"

#include <stdexcept>

namespace tdv::db::testing {
namespace {

// Groups the table tests on the shared fixture.
class TableTest : public DataSetTest {};

TEST_F(TableTest, ExclusiveOpenNeedsTheTableAlone)
{
    // A second Database on the same folder acts as another connection; its table holds Article
    // open in shared mode.
    Database other(session.get(), QStringLiteral("Other"));
    other.setDirectory(dir.path());
    other.open();
    Table shared(&other, "Article");
    shared.open();
    auto mine = table("Article");
    mine->setExclusive(true);
    try {
        // An exclusive open is refused with NotExclusive while another open exists, and the table
        // stays closed.
        mine->open();
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotExclusive);
    }
    EXPECT_FALSE(mine->isActive());
    shared.close();
    mine->open();
    // Once the exclusive open is in place, shared opens are refused, and the mode can't change
    // until the table is closed.
    EXPECT_THROW(shared.open(), EngineError);             // kept out while the table is ours alone
    EXPECT_THROW(mine->setExclusive(false), EngineError); // not while open
    mine->close();
    shared.open();
}

// The guard gives a table's write lock back on every path, whether it took
// the lock or adopted one taken just before (a busy box, a bounded wait).
TEST_F(TableTest, ALockGuardGivesTheLockBackOnEveryPath)
{
    Database other(session.get(), QStringLiteral("Other"));
    other.setDirectory(dir.path());
    other.open();
    auto articles = table("Article");
    {
        // The guard takes the write lock when it is made and gives it back when its scope ends, so
        // the other connection is refused inside the block.
        DataSetLockGuard lock(*articles);
        EXPECT_TRUE(lock.held());
        EXPECT_THROW(other.lockTable(QStringLiteral("Article")), EngineError);
    }
    // After the block the other connection can lock. While it holds the lock, making a guard
    // throws, so no guard exists and nothing is given back.
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("Article")));
    // Taking it while the other holds it: refused, nothing to give back.
    EXPECT_THROW(DataSetLockGuard{*articles}, EngineError);
    other.unlockTable(QStringLiteral("Article"));
    try {
        articles->lockTable();
        // adoptLock takes over the lock already held instead of taking it again; the guard only
        // releases it.
        DataSetLockGuard unlock(*articles, adoptLock);
        db->lockTable(QStringLiteral("Commande"));
        DataSetLockGuard unlockToo(*db, QStringLiteral("Commande"), adoptLock);
        // release gives the lock back at once; the second call finds it already released and does
        // nothing.
        unlockToo.release();
        unlockToo.release(); // once only
        EXPECT_NO_THROW(other.lockTable(QStringLiteral("Commande")));
        // The exception unwinds past the Article guard, which gives that lock back, as the next
        // two checks show.
        throw std::runtime_error("the unit of work failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("Article")));
    EXPECT_FALSE(db->holdsWriteLock(QStringLiteral("Article")));
}

TEST_F(TableTest, DescendingIndexOrdersAndRangesBackwards)
{
    // The stored index name joins the table and index names with #, and table("Commande",
    // "DateDesc") finds it by the index part.
    exec("CREATE INDEX \"Commande#DateDesc\" ON Commande(Date_Cde DESC)");
    for (int d = 1; d <= 5; ++d)
        exec("INSERT INTO Commande(NUM_COMMANDE, Date_Cde) VALUES (?, ?)", {d, QDate(2024, 1, d)});
    auto t = table("Commande", "DateDesc");
    t->open();
    EXPECT_EQ(column(*t, "NUM_COMMANDE"), (QStringList{"5", "4", "3", "2", "1"}));
    // Range bounds in index order: from the later date to the earlier one.
    t->setRange({QDate(2024, 1, 4)}, {QDate(2024, 1, 2)});
    // Both bounds are inclusive, so orders 4, 3 and 2 remain.
    EXPECT_EQ(column(*t, "NUM_COMMANDE"), (QStringList{"4", "3", "2"}));
    t->cancelRange();
    t->append();
    t->fieldByName("NUM_COMMANDE")->setAsInteger(9);
    t->fieldByName("Date_Cde")->setAsDate(QDate(2024, 1, 3));
    // The posted record takes its place in index order: with 3 January, after order 3 of the same
    // date, and before 2 January.
    t->post();
    EXPECT_EQ(column(*t, "NUM_COMMANDE"), (QStringList{"5", "4", "3", "9", "2", "1"}));
}

TEST_F(TableTest, BindsByDatabaseNameInASession)
{
    addArticle("A", "one");
    Table t;
    t.setSessionName(session->name());
    t.setDatabaseName("stock"); // the database's name, any case
    // The table name is resolved in any case and without its .DB suffix; the open then finds the
    // session by name, then its database.
    t.setTableName("ARTICLE.DB");
    t.open();
    EXPECT_EQ(t.database(), db.get());
    EXPECT_EQ(t.fieldByName("Nom_Article")->asString(), "one");
    // Eight fields and two indexes, as the fixture defines Article.
    EXPECT_EQ(t.fieldDefs().size(), 8);
    EXPECT_EQ(t.indexDefs().size(), 2);

    Table lost;
    lost.setSessionName("NoSuchSession");
    lost.setDatabaseName("stock");
    lost.setTableName("Article");
    // A session name that matches no session fails at open.
    EXPECT_THROW(lost.open(), EngineError);

    // emptyTable deletes the rows of the stored table itself, as the count shows.
    t.emptyTable();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(count("Article"), 0);
}

TEST_F(TableTest, ClosingTheDatabaseClosesItsTables)
{
    addArticle("A", "one");
    auto t = table("Article");
    int closed = 0;
    t->afterClose = [&](DataSet &) { ++closed; };
    t->open();
    t->edit();
    t->fieldByName("Nom_Article")->setAsString("unsaved");
    // Closing the database closes its open table, fires afterClose once and drops the unsaved
    // edit.
    db->close();
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(closed, 1);
    t->open(); // reopens the database
    // After the reopen, the record shows the stored name, not the dropped edit.
    EXPECT_EQ(t->fieldByName("Nom_Article")->asString(), "one");
}

TEST_F(TableTest, ATableOutlivingItsDatabaseFailsCleanly)
{
    addArticle("A", "one");
    auto t = table("Article");
    t->open();
    // Destroying the Database leaves the table closed and detached, and a later open throws.
    db.reset();
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(t->database(), nullptr);
    EXPECT_THROW(t->open(), EngineError);
}

TEST_F(TableTest, AMisspeltMasterLinkFailsAtOpen)
{
    Table orders(db.get(), "Commande");
    orders.open();
    auto lines = table("Detail_Commande", "NumCommande");
    lines->setMasterSource(&orders);
    // NUM_CDE names no field of the master, so the link can't be resolved. The error comes at open
    // and the table stays closed.
    lines->setMasterFields("NUM_CDE");
    EXPECT_THROW(lines->open(), EngineError);
    EXPECT_FALSE(lines->isActive());
}

} // namespace
} // namespace tdv::db::testing
