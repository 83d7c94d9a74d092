// What data-aware controls and grids are told, and when.

#include "dataset_fixture.h"

namespace tdv::db::testing {
namespace {

// Logs each notification as one string. take returns the log and clears it, so each check sees
// only the notifications since the previous take.
class Recorder : public DataSetObserver {
public:
    void activeChanged() override { log << "active"; }
    void stateChanged() override { log << "state"; }
    void recordChanged() override { log << "record"; }
    void fieldChanged(Field *f) override { log << "field " + f->name(); }
    void dataSetChanged() override { log << "changed"; }
    void rowsFetched(int first, int count) override
    {
        log << QStringLiteral("fetched %1+%2").arg(first).arg(count);
    }
    void dataSetDestroyed() override { log << "destroyed"; }
    QStringList take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }
    QStringList log;
};

class ObserverTest : public DataSetTest {};

TEST_F(ObserverTest, ObserversFollowTheDataSet)
{
    db->beginTransaction();
    for (int i = 0; i < 300; ++i)
        addArticle(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), "n");
    db->commit();
    Recorder r;
    auto t = table("Article");
    t->addObserver(&r);
    t->open();
    EXPECT_EQ(r.take(), QStringList{"active"});
    t->fetchMore();
    // 300 rows minus the first batch of 256 leaves 44, logged as the first row index and the
    // count.
    EXPECT_EQ(r.take(), QStringList{"fetched 256+44"});
    t->next();
    EXPECT_EQ(r.take(), QStringList{"record"});
    t->edit();
    t->fieldByName("Nom_Article")->setAsString("x");
    t->post();
    EXPECT_EQ(r.take(), (QStringList{"state", "field Nom_Article", "state", "record"}));
    t->append();
    t->cancel();
    EXPECT_EQ(r.take(), (QStringList{"state", "changed", "state", "changed"}));

    // Disabling nests. After two disables, one enable leaves controls disabled and nothing is
    // logged; the final enable sends a single "changed" in place of all the suppressed
    // notifications.
    t->disableControls();
    t->disableControls();
    t->next();
    t->edit();
    t->fieldByName("Nom_Article")->setAsString("y");
    t->post();
    t->enableControls();
    EXPECT_TRUE(r.log.isEmpty());
    EXPECT_TRUE(t->controlsDisabled());
    t->enableControls();
    EXPECT_EQ(r.take(), QStringList{"changed"});
    EXPECT_FALSE(t->controlsDisabled());

    t->close();
    EXPECT_EQ(r.take(), QStringList{"active"});
    t.reset();
    EXPECT_EQ(r.take(), QStringList{"destroyed"});
}

TEST_F(ObserverTest, GridReadsShowTheRecordBeingEdited)
{
    addArticle("A", "one");
    addArticle("B", "two");
    auto t = table("Article");
    t->open();
    const int nom = t->fieldByName("Nom_Article")->index();
    t->next();
    t->edit();
    t->fieldByName("Nom_Article")->setAsString("typed");
    // rowValue for the cursor's row, zero-based row 1, returns the edit buffer's typed value,
    // while other rows keep their stored values. A row past the end gives an invalid QVariant, and
    // cancel restores "two".
    EXPECT_EQ(t->rowValue(1, nom).toString(), "typed");
    EXPECT_EQ(t->rowValue(0, nom).toString(), "one");
    EXPECT_EQ(t->displayTextAt(0, nom), "one");
    EXPECT_FALSE(t->rowValue(5, nom).isValid());
    t->cancel();
    EXPECT_EQ(t->rowValue(1, nom).toString(), "two");
}

} // namespace
} // namespace tdv::db::testing
