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
