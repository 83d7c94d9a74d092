// Keys the engine gives and refuses: a primary key is never empty, and an
// autoincrement number is never given twice.
#include "dataset_fixture.h"

#include "platform/db/Errors.h"

using namespace tdv::db;
using tdv::db::testing::DataSetTest;

namespace {

class KeysTest : public DataSetTest {
protected:
    // Appends and posts one record; the key field gets `key`.
    void appendWithKey(Table &t, const char *keyField, const QVariant &key)
    {
        t.append();
        t.fieldByName(QString::fromLatin1(keyField))->setValue(key);
        t.post();
    }
};

} // namespace

TEST_F(KeysTest, AnEmptyKeyIsRefusedLikeADuplicate)
{
    addArticle(QStringLiteral("A1"), QStringLiteral("Vis"));
    struct Case {
        const char *what;
        const char *table;
        const char *field;
        QVariant key;
    };
    const Case cases[] = {
        {"empty text", "Article", "Code_article", QStringLiteral("")},
        {"null text", "Article", "Code_article", QVariant()},
        {"null number in a two-field key", "Detail_Commande", "NUM_COMMANDE", QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Table t(db.get(), QString::fromLatin1(c.table));
        t.open();
        const int before = count(c.table);
        try {
            t.append();
            t.fieldByName(QString::fromLatin1(c.field))->setValue(c.key);
            if (QLatin1String(c.table) == QLatin1String("Detail_Commande"))
                t.fieldByName(QStringLiteral("Num_Ligne"))->setValue(1);
            t.post();
            ADD_FAILURE() << "a record with an empty key was stored";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::KeyViolation) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("empty"))) << e.what();
        }
        t.cancel();
        EXPECT_EQ(count(c.table), before);
    }

    // Emptying the key of a stored record is refused too.
    Table t(db.get(), QStringLiteral("Article"));
    t.open();
    ASSERT_TRUE(t.locate(QStringLiteral("Code_article"), QStringLiteral("A1")));
    t.edit();
    t.fieldByName(QStringLiteral("Code_article"))->setValue(QString());
    EXPECT_THROW(t.post(), EngineError);
    t.cancel();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Article WHERE Code_article = 'A1'").toInt(), 1);
}

TEST_F(KeysTest, AutoincrementNumbersAreNeverGivenTwice)
{
    Table t(db.get(), QStringLiteral("Compteur"));
    t.open();
    for (const char *label : {"un", "deux", "trois"}) {
        t.append();
        t.fieldByName(QStringLiteral("Libelle"))->setValue(QString::fromLatin1(label));
        t.post();
    }
    EXPECT_EQ(scalar("SELECT MAX(Id) FROM Compteur").toInt(), 3);
    // The highest row goes (a deleted user, say); the next record does not
    // inherit its number, also after the database was closed and reopened.
    exec("DELETE FROM Compteur WHERE Id = 3");
    t.close();
    db->close();
    db->open();
    Table again(db.get(), QStringLiteral("Compteur"));
    again.open();
    again.append();
    again.fieldByName(QStringLiteral("Libelle"))->setValue(QStringLiteral("quatre"));
    again.post();
    EXPECT_EQ(scalar("SELECT Id FROM Compteur WHERE Libelle = 'quatre'").toInt(), 4);
    // The engine's own record of numbers is not one of the tables.
    EXPECT_FALSE(db->tableNames().join(QLatin1Char(',')).contains(QLatin1Char('#')));
}

TEST_F(KeysTest, RecordsSavedTogetherAreNumberedAsOneAtATime)
{
    Table single(db.get(), QStringLiteral("Compteur")), batch(db.get(), QStringLiteral("Compteur"));
    batch.setCachedUpdates(true);
    single.open();
    batch.open();
    // A number used twice is refused.
    exec("CREATE UNIQUE INDEX compteur_id ON Compteur (Id)");
    const auto add = [](Table &t, const char *label, const QVariant &id = {}) {
        t.append();
        t.fieldByName(QStringLiteral("Libelle"))->setValue(QString::fromLatin1(label));
        if (id.isValid())
            t.fieldByName(QStringLiteral("Id"))->setValue(id);
        t.post();
    };
    const auto idOf = [this](const char *label) {
        return scalar("SELECT Id FROM Compteur WHERE Libelle = ?", {QString::fromLatin1(label)}).toInt();
    };
    add(single, "alone"); // 1

    // A number typed on one record counts for the records after it.
    add(batch, "a");
    add(batch, "b", 10);
    add(batch, "c");
    add(batch, "d");
    DataSet::applyUpdates(*db, {&batch});
    EXPECT_EQ(idOf("a"), 2);
    EXPECT_EQ(idOf("b"), 10);
    EXPECT_EQ(idOf("c"), 11);
    EXPECT_EQ(idOf("d"), 12);
    // The last number given is remembered past its record's deletion, by
    // the next batch and by a single record alike.
    exec("DELETE FROM Compteur WHERE Id >= 11");
    add(batch, "e");
    DataSet::applyUpdates(*db, {&batch});
    EXPECT_EQ(idOf("e"), 13);
    exec("DELETE FROM Compteur WHERE Id = 13");
    add(single, "f");
    EXPECT_EQ(idOf("f"), 14);

    // A batch that fails gives none of its numbers away: saved again after
    // the correction, the records get the numbers they would have had.
    add(batch, "g");
    add(batch, "h", 2); // taken by "a"
    add(batch, "i");
    EXPECT_THROW(DataSet::applyUpdates(*db, {&batch}), EngineError);
    EXPECT_EQ(count("Compteur"), 4);
    ASSERT_TRUE(batch.locate(QStringLiteral("Libelle"), QStringLiteral("h")));
    batch.edit();
    batch.fieldByName(QStringLiteral("Id"))->clear();
    batch.post();
    DataSet::applyUpdates(*db, {&batch});
    EXPECT_EQ(idOf("g"), 15);
    EXPECT_EQ(idOf("h"), 16);
    EXPECT_EQ(idOf("i"), 17);
}
