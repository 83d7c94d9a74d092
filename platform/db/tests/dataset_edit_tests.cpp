// Editing: states, events, refusals, writes and their errors.

#include "dataset_fixture.h"

#include "platform/os/SilentAbort.h"

namespace tdv::db::testing {
namespace {

// Adds a helper that hangs a recorder on each event of a dataset, so tests can compare the exact
// sequence of events an operation fires.
class EditTest : public DataSetTest {
protected:
    // Records every event of a dataset, in order.
    void trace(DataSet &ds)
    {
        // Assigns to the event passed by reference a handler that appends its name. Each name is a
        // string literal, so the captured pointer stays valid.
        const auto on = [this](DataSet::Event &e, const char *name) {
            e = [this, name](DataSet &) { events << QString::fromUtf8(name); };
        };
        on(ds.beforeInsert, "beforeInsert");
        on(ds.afterInsert, "afterInsert");
        on(ds.beforeEdit, "beforeEdit");
        on(ds.afterEdit, "afterEdit");
        on(ds.beforePost, "beforePost");
        on(ds.afterPost, "afterPost");
        on(ds.beforeCancel, "beforeCancel");
        on(ds.afterCancel, "afterCancel");
        on(ds.beforeDelete, "beforeDelete");
        on(ds.afterDelete, "afterDelete");
        on(ds.beforeScroll, "beforeScroll");
        on(ds.afterScroll, "afterScroll");
        on(ds.onNewRecord, "onNewRecord");
    }
    // Event names in firing order; tests clear it between steps.
    QStringList events;
};

TEST_F(EditTest, EventsFireInOrder)
{
    addArticle("A", "one");
    auto t = table("Article");
    t->open();
    trace(*t);
    t->append();
    t->fieldByName("Code_article")->setAsString("B");
    t->post();
    // Appending fires the insert events around a scroll to the new record, with onNewRecord
    // between them. Posting adds only the post pair.
    EXPECT_EQ(events, (QStringList{"beforeInsert", "beforeScroll", "onNewRecord", "afterInsert",
                                   "afterScroll", "beforePost", "afterPost"}));
    events.clear();
    t->edit();
    t->cancel();
    EXPECT_EQ(events, (QStringList{"beforeEdit", "afterEdit", "beforeCancel", "afterCancel"}));
    events.clear();
    t->edit();
    t->fieldByName("Nom_Article")->setAsString("changed");
    t->first(); // moving posts the modified record
    EXPECT_EQ(events, (QStringList{"beforeEdit", "afterEdit", "beforePost", "afterPost", "beforeScroll",
                                   "afterScroll"}));
    events.clear();
    // After first() the cursor is on A, so A is deleted, and B, with the name set above, is what
    // remains.
    t->deleteRecord();
    EXPECT_EQ(events, (QStringList{"beforeDelete", "beforeScroll", "afterDelete", "afterScroll"}));
    EXPECT_EQ(scalar("SELECT Code_article FROM Article").toString(), "B");
    EXPECT_EQ(scalar("SELECT Nom_Article FROM Article").toString(), "changed");
}

TEST_F(EditTest, RefusingBeforeEventsLeavesEverythingAsItWas)
{
    addArticle("A", "one");
    addArticle("B", "two");
    auto t = table("Article");
    t->open();

    // Refuses a post while the name is empty; abortSilently throws the SilentAbort that post is
    // expected to raise.
    t->beforePost = [](DataSet &ds) {
        if (ds.fieldByName("Nom_Article")->asString().isEmpty())
            abortSilently();
    };
    t->edit();
    t->fieldByName("Nom_Article")->clear();
    // The refused post keeps the record in Edit with the user's change, so it can be corrected,
    // and writes nothing.
    EXPECT_THROW(t->post(), SilentAbort);
    EXPECT_EQ(t->state(), DataSetState::Edit);
    EXPECT_EQ(scalar("SELECT Nom_Article FROM Article WHERE Code_article='A'").toString(), "one");
    t->fieldByName("Nom_Article")->setAsString("fixed");
    t->post();
    EXPECT_EQ(t->state(), DataSetState::Browse);
    EXPECT_EQ(scalar("SELECT Nom_Article FROM Article WHERE Code_article='A'").toString(), "fixed");

    // A refused delete removes nothing, either from disk or from the dataset.
    t->beforeDelete = [](DataSet &) { abortSilently(); };
    EXPECT_THROW(t->deleteRecord(), SilentAbort);
    EXPECT_EQ(count("Article"), 2);
    EXPECT_EQ(t->recordCount(), 2);

    // A throwing beforeScroll stops the move and leaves the cursor on record 1. The handler is
    // cleared before the next step so the append below does not trip it.
    t->beforeScroll = [](DataSet &) { throw std::runtime_error("no"); };
    EXPECT_THROW(t->next(), std::runtime_error);
    EXPECT_EQ(t->recNo(), 1);

    t->beforeScroll = nullptr;
    t->beforeInsert = [](DataSet &) { abortSilently(); };
    // A refused insert returns to Browse and adds no row.
    EXPECT_THROW(t->append(), SilentAbort);
    EXPECT_EQ(t->state(), DataSetState::Browse);
    EXPECT_EQ(t->rowCount(), 2);

    t->beforeInsert = nullptr;
    // A throw from onNewRecord must still back out the new row.
    t->onNewRecord = [](DataSet &) { throw std::runtime_error("refused"); };
    EXPECT_THROW(t->append(), std::runtime_error);
    EXPECT_EQ(t->state(), DataSetState::Browse);
    EXPECT_EQ(t->rowCount(), 2);
}

TEST_F(EditTest, KeyViolationKeepsTheRecordInInsertState)
{
    addArticle("A", "one");
    auto t = table("Article");
    t->open();
    t->append();
    // A is stored already, so the post is a key violation whose message names the table.
    t->fieldByName("Code_article")->setAsString("A");
    try {
        t->post();
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::KeyViolation);
        EXPECT_TRUE(e.message().contains("Key violation"));
        EXPECT_TRUE(e.message().contains("Article"));
    }
    // The record stays in Insert so the key can be changed and posted again, which then stores B.
    EXPECT_EQ(t->state(), DataSetState::Insert);
    EXPECT_EQ(count("Article"), 1);
    t->fieldByName("Code_article")->setAsString("B");
    t->post();
    EXPECT_EQ(count("Article"), 2);
}

TEST_F(EditTest, AssignmentNeedsEditOrInsertState)
{
    addArticle("A", "one");
    auto t = table("Article");
    t->open();
    try {
        // In Browse, assignment is refused with InvalidState.
        t->fieldByName("Nom_Article")->setAsString("x");
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidState);
        EXPECT_TRUE(e.message().contains("Dataset not in edit or insert mode"));
    }
    // A read-only field refuses assignment even in Edit.
    t->fieldByName("Nom_Article")->setReadOnly(true);
    t->edit();
    EXPECT_THROW(t->fieldByName("Nom_Article")->setAsString("x"), EngineError);
    t->cancel();

    Table empty(db.get(), "Commande");
    empty.open();
    empty.edit(); // nothing to edit: a new record
    EXPECT_EQ(empty.state(), DataSetState::Insert);
    empty.cancel();

    // A read-only dataset refuses both editing and appending.
    t->setReadOnly(true);
    EXPECT_THROW(t->edit(), EngineError);
    EXPECT_THROW(t->append(), EngineError);
}

TEST_F(EditTest, RequiredFieldsDefaultsAndAutoIncrement)
{
    auto t = table("Compteur");
    t->open();
    t->fieldByName("Libelle")->setRequired(true);
    // The default is applied on append, so the new record starts with neuf. Clearing this required
    // field then makes post fail with InvalidValue.
    t->fieldByName("Libelle")->setDefaultExpression("'neuf'");
    t->append();
    EXPECT_EQ(t->fieldByName("Libelle")->asString(), "neuf");
    t->fieldByName("Libelle")->clear();
    try {
        t->post();
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidValue);
        EXPECT_TRUE(e.message().contains("Field 'Libelle' must have a value"));
    }
    t->fieldByName("Libelle")->setAsString("first");
    t->post();
    // This second record keeps its default and is posted without setting Id. The engine assigns 2,
    // and the field shows it after the post.
    t->append();
    t->post();
    EXPECT_EQ(t->fieldByName("Id")->asInteger(), 2); // given by the engine on insert
    EXPECT_EQ(scalar("SELECT MAX(Id) FROM Compteur").toInt(), 2);
}

TEST_F(EditTest, BusyTableRefusesWritesButNotReads)
{
    addArticle("A", "one");
    Database other(session.get(), QStringLiteral("Other"));
    other.setDirectory(dir.path());
    other.open();
    // Another connection locks Article. Reading still works, but edit is refused with TableBusy
    // and the dataset stays in Browse.
    other.lockTable("Article");
    auto t = table("Article");
    t->open();
    EXPECT_EQ(t->fieldByName("Nom_Article")->asString(), "one");
    try {
        t->edit();
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TableBusy);
    }
    EXPECT_EQ(t->state(), DataSetState::Browse);
    other.unlockTable("Article");
    t->edit();
    t->fieldByName("Nom_Article")->setAsString("two");
    t->post();
    EXPECT_EQ(scalar("SELECT Nom_Article FROM Article").toString(), "two");
}

TEST_F(EditTest, PostedRecordsTakeTheirPlaceInIndexOrder)
{
    addArticle("B", "b");
    addArticle("D", "d");
    auto t = table("Article");
    t->open();
    t->last();
    // Inserting while on D and posting key A moves the record to its index place, first, and the
    // cursor moves with it.
    t->insert();
    t->fieldByName("Code_article")->setAsString("A");
    t->post();
    EXPECT_EQ(t->fieldByName("Code_article")->asString(), "A"); // the cursor follows it
    EXPECT_EQ(t->recNo(), 1);
    // The appended C also lands by index, between B and D, not at the end.
    t->append();
    t->fieldByName("Code_article")->setAsString("C");
    t->post();
    EXPECT_EQ(column(*t, "Code_article"), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(EditTest, QueriesAreReadOnlyButCompute)
{
    addArticle("A", "one", 2.5);
    Query q(db.get(), "SELECT Code_article, PAMP, Qte FROM Article");
    // Computed by onCalcFields as PAMP times 2, so the article's PAMP of 2.5 gives 5.
    Field *twice = q.addCalculatedField("Double", FieldType::Number);
    q.onCalcFields = [](DataSet &ds) {
        ds.fieldByName("Double")->setAsFloat(ds.fieldByName("PAMP")->asFloat() * 2);
    };
    q.open();
    EXPECT_DOUBLE_EQ(twice->asFloat(), 5.0);
    // A query refuses edit, append and delete.
    EXPECT_THROW(q.edit(), EngineError);
    EXPECT_THROW(q.append(), EngineError);
    EXPECT_THROW(q.deleteRecord(), EngineError);
    EXPECT_THROW(twice->setAsFloat(1), EngineError); // calculated fields are written only while computed
}

} // namespace
} // namespace tdv::db::testing
