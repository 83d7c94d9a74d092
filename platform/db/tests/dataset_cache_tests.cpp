// Cached updates and master-detail links.

#include "dataset_fixture.h"

namespace tdv::db::testing {
namespace {

// Opens the order header table and its line table, both with cached updates, and links the lines
// to the header so they show only the lines whose NUM_COMMANDE matches the current header. The
// lines table is opened on the NumCommande index after its master is set.
class CacheTest : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        orders = table("Commande");
        orders->setCachedUpdates(true);
        orders->open();
        lines = table("Detail_Commande", "NumCommande");
        lines->setMasterSource(orders.get());
        lines->setMasterFields("NUM_COMMANDE");
        lines->setCachedUpdates(true);
        lines->open();
    }

    // Posts one header with the given number and one line per article, numbered from 1. Lines get
    // the header's key from the master link, not from this helper, and with caching nothing
    // reaches the disk.
    void addOrder(int num, const QStringList &articles)
    {
        orders->append();
        orders->fieldByName("NUM_COMMANDE")->setAsInteger(num);
        orders->fieldByName("Client")->setAsString("Durand");
        orders->post();
        int n = 0;
        for (const QString &a : articles) {
            lines->append();
            lines->fieldByName("Num_Ligne")->setAsInteger(++n);
            lines->fieldByName("Code_article")->setAsString(a);
            lines->post();
        }
    }

    std::unique_ptr<Table> orders;
    std::unique_ptr<Table> lines;
};

TEST_F(CacheTest, HeaderAndLinesReachTheDiskOnlyTogether)
{
    addOrder(1, {"A", "B", "C"});
    EXPECT_EQ(lines->fieldByName("NUM_COMMANDE")->asInteger(), 1); // the master's key, set for us
    // Both tables are cached, so the posts above are held in memory and neither table has a row on
    // disk yet.
    EXPECT_EQ(count("Commande") + count("Detail_Commande"), 0);
    EXPECT_TRUE(orders->updatesPending());
    EXPECT_EQ(lines->recordCount(), 3);

    // Applying both datasets in one call writes the header and three lines together and empties
    // both caches.
    DataSet::applyUpdates(*db, {orders.get(), lines.get()});
    EXPECT_EQ(count("Commande"), 1);
    EXPECT_EQ(count("Detail_Commande"), 3);
    EXPECT_FALSE(orders->updatesPending());
    EXPECT_FALSE(lines->updatesPending());
    // Committed records are ordinary records now.
    lines->last();
    lines->edit();
    lines->fieldByName("Qte")->setAsFloat(7);
    lines->post();
    // A later edit is cached again and is written by a single-dataset apply.
    lines->applyUpdates();
    EXPECT_EQ(scalar("SELECT Qte FROM Detail_Commande WHERE Num_Ligne=3").toInt(), 7);
}

TEST_F(CacheTest, AFailureInTheThirdLineWritesNothingAndKeepsTheCaches)
{
    exec("INSERT INTO Detail_Commande(NUM_COMMANDE, Num_Ligne, Code_article) VALUES (1, 3, 'old')");
    lines->refresh();
    addOrder(1, {"A", "B"}); // lines 1 and 2
    // Line 3 exists on disk: this third new line violates the unique index.
    lines->append();
    lines->fieldByName("Num_Ligne")->setAsInteger(3);
    lines->post();
    lines->append();
    lines->fieldByName("Num_Ligne")->setAsInteger(4);
    lines->fieldByName("Code_article")->setAsString("C");
    lines->post();
    try {
        DataSet::applyUpdates(*db, {orders.get(), lines.get()});
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::KeyViolation);
    }
    // Nothing of the failed apply stays on disk: the header is absent and only the directly
    // inserted line remains. The transaction is closed, and both caches still hold their changes
    // for a retry.
    EXPECT_EQ(count("Commande"), 0);
    EXPECT_EQ(count("Detail_Commande"), 1);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_TRUE(orders->updatesPending());
    EXPECT_TRUE(lines->updatesPending());
    // Lines sort by number: 1 A, 2 B, the stored 3 'old', the new 3 with no article (shown as
    // empty), then 4 C.
    EXPECT_EQ(column(*lines, "Code_article"), (QStringList{"A", "B", "old", "", "C"}));

    // The user corrects the line and tries again.
    ASSERT_TRUE(lines->locate("Num_Ligne;Code_article", {3, QVariant()}));
    lines->edit();
    lines->fieldByName("Num_Ligne")->setAsInteger(5);
    lines->post();
    DataSet::applyUpdates(*db, {orders.get(), lines.get()});
    EXPECT_EQ(count("Commande"), 1);
    EXPECT_EQ(count("Detail_Commande"), 5);
}

TEST_F(CacheTest, ABusyTableRollsBackTheWholeApply)
{
    addOrder(1, {"A", "B", "C"});
    // A second connection on the same directory holds a lock on the line table, so the apply must
    // fail when it reaches the lines.
    Database other(session.get(), QStringLiteral("Other"));
    other.setDirectory(dir.path());
    other.open();
    other.lockTable("Detail_Commande");
    try {
        applyUpdates(*db, {orders.get(), lines.get()});
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TableBusy);
    }
    // The header, applied before the lines, is rolled back too. After unlocking, the caches still
    // hold everything, and the retry writes one header and three lines.
    EXPECT_EQ(count("Commande"), 0);
    other.unlockTable("Detail_Commande");
    applyUpdates(*db, {orders.get(), lines.get()});
    EXPECT_EQ(count("Commande"), 1);
    EXPECT_EQ(count("Detail_Commande"), 3);
}

TEST_F(CacheTest, CancellingDropsHeaderAndLines)
{
    // Stored rows first, then cached edits to both tables and one cached new line.
    exec("INSERT INTO Commande(NUM_COMMANDE, Client) VALUES (1, 'Martin')");
    exec("INSERT INTO Detail_Commande(NUM_COMMANDE, Num_Ligne, Qte) VALUES (1, 1, 5)");
    orders->refresh();
    EXPECT_EQ(lines->recordCount(), 1);
    orders->edit();
    orders->fieldByName("Client")->setAsString("Dupont");
    orders->post();
    lines->edit();
    lines->fieldByName("Qte")->setAsFloat(9);
    lines->post();
    lines->append();
    lines->fieldByName("Num_Ligne")->setAsInteger(2);
    lines->post();
    lines->first();
    EXPECT_EQ(lines->fieldByName("Qte")->oldValue().toDouble(), 5); // as read
    // Cancelling each dataset's cache restores the values as read and drops the appended line; the
    // disk was never touched.
    orders->cancelUpdates();
    lines->cancelUpdates();
    EXPECT_EQ(orders->fieldByName("Client")->asString(), "Martin");
    EXPECT_EQ(column(*lines, "Qte"), QStringList{"5"});
    EXPECT_FALSE(lines->updatesPending());
    EXPECT_EQ(scalar("SELECT Client FROM Commande").toString(), "Martin");
}

TEST_F(CacheTest, DetailChangesSurviveScrollingTheMaster)
{
    exec("INSERT INTO Commande(NUM_COMMANDE) VALUES (1), (2)");
    exec("INSERT INTO Detail_Commande(NUM_COMMANDE, Num_Ligne, Qte) VALUES (1, 1, 11), (1, 2, 12), (2, 1, "
         "21)");
    orders->refresh();
    orders->first();
    EXPECT_EQ(column(*lines, "Qte"), (QStringList{"11", "12"}));
    // Deleting the first line leaves the cursor on the second, which is then edited to 120.
    lines->first();
    lines->deleteRecord();
    lines->edit();
    lines->fieldByName("Qte")->setAsFloat(120);
    lines->post();
    lines->append();
    lines->fieldByName("Num_Ligne")->setAsInteger(3);
    lines->fieldByName("Qte")->setAsFloat(13);
    lines->post();

    // Moving the master switches the detail to order 2's lines. Order 1's cached delete, edit and
    // insert are kept and reappear when the master comes back.
    orders->next();
    EXPECT_EQ(column(*lines, "Qte"), QStringList{"21"});
    lines->edit();
    lines->fieldByName("Qte")->setAsFloat(210);
    lines->post();
    orders->first();
    EXPECT_EQ(column(*lines, "Qte"), (QStringList{"120", "13"}));
    orders->next();
    EXPECT_EQ(column(*lines, "Qte"), QStringList{"210"});

    // One apply on the lines writes the cached changes of both orders, not only of the order on
    // screen: 11 is deleted, 12 becomes 120, 13 is added and 21 becomes 210.
    lines->applyUpdates();
    QStringList stored;
    for (const QVariantList &r :
         db->rows(QStringLiteral("SELECT Qte FROM Detail_Commande ORDER BY NUM_COMMANDE, Num_Ligne")))
        stored << QString::number(r[0].toDouble());
    EXPECT_EQ(stored, (QStringList{"120", "13", "210"}));
}

TEST_F(CacheTest, DetailFollowsTheMasterEvenWithControlsDisabled)
{
    // Reopens the lines without caching, so only the master link is under test.
    lines->close();
    lines->setCachedUpdates(false);
    lines->open();
    exec("INSERT INTO Commande(NUM_COMMANDE) VALUES (1), (2)");
    exec("INSERT INTO Detail_Commande(NUM_COMMANDE, Num_Ligne, Qte) VALUES (1, 1, 11), (2, 1, 21), (2, 2, "
         "22)");
    orders->refresh();
    orders->first();
    // With controls disabled, the detail must still refetch on each master move, so each order
    // yields its own lines joined by '+'.
    orders->disableControls();
    QStringList seen;
    for (; !orders->eof(); orders->next())
        seen << column(*lines, "Qte").join('+');
    orders->enableControls();
    EXPECT_EQ(seen, (QStringList{"11", "21+22"}));

    // Not cached: a new line is written with the master's key at once.
    lines->append();
    lines->fieldByName("Num_Ligne")->setAsInteger(3);
    lines->post();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Detail_Commande WHERE NUM_COMMANDE = 2").toInt(), 3);
    // Closing the master leaves the detail with no master key and so with no records.
    orders->close();
    EXPECT_TRUE(lines->isEmpty());
}

} // namespace
} // namespace tdv::db::testing
