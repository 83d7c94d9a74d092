// Two workstations saving the same record: a save writes only the fields its
// user changed, and never over another user's save of the same field.

#include "dataset_fixture.h"

namespace tdv::db::testing {
namespace {

// Gives each test a second Database on the same directory under another workstation name, and two
// articles, A1 and A2, for the two users to save.
class ConcurrentSaveTest : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        other = std::make_unique<Database>(session.get(), QStringLiteral("OtherWorkstation"));
        other->setDirectory(dir.path());
        other->open();
        addArticle(QStringLiteral("A1"), QStringLiteral("Vis"));
        addArticle(QStringLiteral("A2"), QStringLiteral("Clou"));
    }
    // The second connection is released before the base teardown runs.
    void TearDown() override
    {
        other.reset();
        DataSetTest::TearDown();
    }
    // Opens Article on the given connection, with or without cached updates, and leaves the cursor
    // on A1. The EXPECT marks the test failed without stopping it if A1 is missing.
    std::unique_ptr<Table> articlesOn(Database &d, bool cached)
    {
        auto t = std::make_unique<Table>(&d, QStringLiteral("Article"));
        t->setCachedUpdates(cached);
        t->open();
        EXPECT_TRUE(t->locate(QStringLiteral("Code_article"), QStringLiteral("A1")));
        return t;
    }
    // Posts the edited record and, for a cached dataset, applies it on the given connection, so
    // either way the change reaches the disk before returning. Errors from either step reach the
    // caller.
    static void save(Database &d, Table &t, bool cached)
    {
        t.post();
        if (cached)
            applyUpdates(d, {&t});
    }
    std::unique_ptr<Database> other;
};

TEST_F(ConcurrentSaveTest, ASaveNeverWritesBackAFieldAnotherUserChanged)
{
    struct Case {
        const char *what;
        bool cached;
        const char *secondField; // what the second workstation changes
        bool refused;
        double qte;       // stored afterwards
        const char *name; // stored afterwards
    };
    // Each case starts from Qte 100, and the first user saves 110. The second user read 100 before
    // that save, so adding 20 would store 120 over the first user's change; it must be refused
    // with RecordChanged and 110 kept. Changing only the name writes just that field, so 110 stays
    // and the name becomes Boulon.
    const Case cases[] = {
        {"+10 then +20 on the same quantity", false, "Qte", true, 110, "Vis"},
        {"+10 then +20, cached updates", true, "Qte", true, 110, "Vis"},
        {"the quantity then the name", false, "Nom_Article", false, 110, "Boulon"},
        {"the quantity then the name, cached updates", true, "Nom_Article", false, 110, "Boulon"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Resets both rows on every pass, so the cases do not depend on one another.
        exec("UPDATE Article SET Qte = 100, Nom_Article = 'Vis' WHERE Code_article = 'A1'");
        exec("UPDATE Article SET Qte = 5 WHERE Code_article = 'A2'");
        auto first = articlesOn(*db, c.cached);
        auto second = articlesOn(*other, c.cached);
        // The second user's copy is read before the first save, so it holds the stale 100.
        ASSERT_EQ(second->fieldByName(QStringLiteral("Qte"))->asFloat(), 100);

        first->edit();
        first->fieldByName(QStringLiteral("Qte"))
            ->setAsFloat(first->fieldByName(QStringLiteral("Qte"))->asFloat() + 10);
        save(*db, *first, c.cached);

        second->edit();
        if (QLatin1String(c.secondField) == QLatin1String("Qte"))
            second->fieldByName(QStringLiteral("Qte"))
                ->setAsFloat(second->fieldByName(QStringLiteral("Qte"))->asFloat() + 20);
        else
            second->fieldByName(QStringLiteral("Nom_Article"))->setAsString(QStringLiteral("Boulon"));
        try {
            save(*other, *second, c.cached);
            EXPECT_FALSE(c.refused) << "saved over the other user's change";
        } catch (const EngineError &e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(e.code(), ErrorCode::RecordChanged) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("changed by another user"))) << e.what();
        }
        EXPECT_EQ(scalar("SELECT Qte FROM Article WHERE Code_article = 'A1'").toDouble(), c.qte);
        EXPECT_EQ(scalar("SELECT Nom_Article FROM Article WHERE Code_article = 'A1'").toString(),
                  QString::fromUtf8(c.name));
        // A2 must keep its 5, showing that the save touched only its own record.
        EXPECT_EQ(scalar("SELECT Qte FROM Article WHERE Code_article = 'A2'").toDouble(), 5)
            << "another record";
        // A refused post can leave the second dataset editing and, when cached, holding changes.
        // Both are dropped before the next case opens new datasets.
        if (second->isEditing())
            second->cancel();
        if (c.cached)
            second->cancelUpdates();
    }
}

// Saving a value the other user saved already is no conflict, and a record
// another user deleted is said to be deleted.
TEST_F(ConcurrentSaveTest, TheSameValueSavesAndADeletedRecordIsNamed)
{
    exec("UPDATE Article SET Qte = 100 WHERE Code_article = 'A1'");
    auto first = articlesOn(*db, false);
    auto second = articlesOn(*other, false);
    first->edit();
    first->fieldByName(QStringLiteral("Qte"))->setAsFloat(130);
    first->post();
    // The second user read 100 and now saves 130, the value the first user just stored, and this
    // must not be refused.
    second->edit();
    second->fieldByName(QStringLiteral("Qte"))->setAsFloat(130);
    EXPECT_NO_THROW(second->post());
    EXPECT_EQ(scalar("SELECT Qte FROM Article WHERE Code_article = 'A1'").toDouble(), 130);

    // With A1 deleted by SQL, the second user's post must fail with NotFound rather than
    // RecordChanged, and A2 remains the only row.
    exec("DELETE FROM Article WHERE Code_article = 'A1'");
    second->edit();
    second->fieldByName(QStringLiteral("Qte"))->setAsFloat(1);
    try {
        second->post();
        ADD_FAILURE() << "saved a deleted record";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound) << e.what();
    }
    EXPECT_EQ(count("Article"), 1);
}

// A key of spaces is as empty as no key.
TEST_F(ConcurrentSaveTest, AKeyOfSpacesIsRefusedAsAnEmptyKey)
{
    auto t = table(QStringLiteral("Article"));
    t->open();
    t->append();
    // Four spaces count as an empty key, so the post fails as a key violation whose message says
    // the key is empty.
    t->fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("    "));
    t->fieldByName(QStringLiteral("Nom_Article"))->setAsString(QStringLiteral("Blanc"));
    try {
        t->post();
        ADD_FAILURE() << "stored a key of spaces";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::KeyViolation) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("is empty"))) << e.what();
    }
    // Cancelling drops the refused insert, so only the two articles from SetUp remain.
    t->cancel();
    EXPECT_EQ(count("Article"), 2);
}

} // namespace
} // namespace tdv::db::testing
