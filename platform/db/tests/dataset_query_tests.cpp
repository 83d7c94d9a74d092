// Queries: parameters, field types, statements without records.

#include "dataset_fixture.h"

#include <QDate>

namespace tdv::db::testing {
namespace {

// Adds nothing to the shared fixture; the query tests run under their own suite name on its
// database and helpers.
class QueryTest : public DataSetTest {};

TEST_F(QueryTest, ParametersAreBoundAsValues)
{
    addArticle("1", "O'Brien", 1, 3);
    addArticle("2", "x' OR '1'='1", 2, 3);
    addArticle("3", "other", 3, 4);
    // Only :nom and :fam are parameters here. The ':nom' in quotes is text and :ignored sits in a
    // line comment, so the count is 2.
    Query q(db.get(), "SELECT Code_article FROM Article WHERE Nom_Article = :nom AND Famille = :fam "
                      "AND Nom_Article <> ':nom' -- :ignored\n");
    EXPECT_EQ(q.paramCount(), 2);
    // The lookup ignores case, so "NOM" finds the :nom parameter.
    q.paramByName("NOM").setValue(QString("O'Brien"));
    // Opening while :fam is still unbound fails before anything runs, and the error names the
    // parameter that has no value.
    try {
        q.open();
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_TRUE(e.message().contains("No value for parameter 'fam'"));
    }
    // With nom = O'Brien and fam = 3, only article 1 matches; article 2 has the same family but a
    // different name.
    q.setParam("fam", 3);
    q.open();
    EXPECT_EQ(column(q, "Code_article"), QStringList{"1"});
    q.close();
    // The second name would widen the WHERE clause if it were pasted into the text. Bound as a
    // value, it matches only article 2, whose name it is. The query is closed before the value
    // changes and opened again to use it.
    q.setParam("nom", QString("x' OR '1'='1"));
    q.open();
    EXPECT_EQ(column(q, "Code_article"), QStringList{"2"});
    // An unknown name throws rather than giving back an empty parameter.
    EXPECT_THROW(q.paramByName("unknown"), EngineError);
    // The static scan skips the :: cast, text in single and double quotes, and the block comment,
    // which leaves only b.
    EXPECT_EQ(Query::parameterNames("SELECT a::text, ':x', \":y\" FROM t WHERE b = :b /* :c */"),
              QStringList{"b"});
}

TEST_F(QueryTest, FieldTypesComeFromColumnsOrValues)
{
    exec("INSERT INTO Article(Code_article, Nom_Article, PAMP, Date_Creation, Actif) VALUES ('A', 'n', 2.5, "
         "'2024-01-31', 1)");
    // The self-join on the key gives one group per article. For article A, COUNT(*) is 1 and
    // SUM(a.PAMP) * 2 is 2.5 * 2 = 5.0.
    Query q(db.get(), "SELECT a.Date_Creation, a.Actif, COUNT(*) AS n, SUM(a.PAMP) * 2 AS total, "
                      "a.Nom_Article || '!' AS label, b.Code_article, a.Code_article "
                      "FROM Article a JOIN Article b ON a.Code_article = b.Code_article "
                      "GROUP BY a.Date_Creation, a.Actif, a.Nom_Article, b.Code_article, a.Code_article");
    q.open();
    struct Expect {
        const char *name;
        FieldType type;
    };
    // Plain columns take their column's type. The count, the arithmetic and the concatenation take
    // a type from their values. The second Code_article gets the suffix _1 so that field names
    // stay distinct.
    const Expect expected[] = {{"Date_Creation", FieldType::Date},
                               {"Actif", FieldType::Logical},
                               {"n", FieldType::Long},
                               {"total", FieldType::Number},
                               {"label", FieldType::Alpha},
                               {"Code_article", FieldType::Alpha},
                               {"Code_article_1", FieldType::Alpha}};
    ASSERT_EQ(q.fieldCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(q.field(i)->name(), expected[i].name);
        EXPECT_EQ(q.field(i)->type(), expected[i].type) << expected[i].name;
    }
    EXPECT_EQ(q.fieldByName("Date_Creation")->asDate(), QDate(2024, 1, 31));
    EXPECT_TRUE(q.fieldByName("Actif")->asBoolean());
    EXPECT_DOUBLE_EQ(q.fieldByName("total")->asFloat(), 5.0);
    EXPECT_EQ(q.fieldByName("label")->asString(), "n!");
}

TEST_F(QueryTest, StatementsWithoutRecordsRunWithExecSql)
{
    // Families alternate 0, 1, 0, 1, 0 for articles 0 to 4, so three articles are in family 0.
    for (int i = 0; i < 5; ++i)
        addArticle(QString::number(i), "n", 0, i % 2);
    Query q(db.get(), "UPDATE Article SET Qte = :q WHERE Famille = :f");
    q.setParam("q", 7.5);
    q.setParam("f", 0);
    // execSql returns the number of rows changed: the three family-0 articles, each set to 7.5,
    // which gives the 22.5 sum below.
    EXPECT_EQ(q.execSql(), 3);
    EXPECT_DOUBLE_EQ(scalar("SELECT SUM(Qte) FROM Article").toDouble(), 22.5);
    // open needs a statement that returns records, so on this UPDATE it throws and leaves the
    // query inactive.
    EXPECT_THROW(q.open(), EngineError); // no records to show
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(scalar("SELECT SUM(Qte) FROM Article").toDouble(), 22.5); // and not run again
}

TEST_F(QueryTest, LargeResultsAreReadInBatchesInOrder)
{
    db->beginTransaction();
    // Codes are padded to four digits ("0007"), so they sort as numbers; PAMP is the loop index, 0
    // to 699.
    for (int i = 0; i < 700; ++i)
        addArticle(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), "n", i);
    db->commit();
    Query q(db.get(), "SELECT Code_article, PAMP FROM Article ORDER BY PAMP DESC");
    q.open();
    // The open reads only the first batch, 256 of the 700 rows. fetchMore reads the next batch,
    // and the walk below pulls in the rest as it goes.
    EXPECT_EQ(q.rowCount(), 256);
    q.fetchMore();
    // The bookmark marks the current record, which is still the first in PAMP DESC order: PAMP
    // 699, code "0699".
    const Bookmark bm = q.bookmark();
    int n = 0;
    // Starts above the largest PAMP, 699, so the strictly descending check holds from the first
    // record on.
    double previous = 1e9;
    for (; !q.eof(); q.next(), ++n) {
        EXPECT_LT(q.fieldByName("PAMP")->asFloat(), previous);
        previous = q.fieldByName("PAMP")->asFloat();
    }
    EXPECT_EQ(n, 700);
    q.gotoBookmark(bm);
    EXPECT_EQ(q.fieldByName("Code_article")->asString(), "0699");
    // Filtering PAMP < 3 over the descending order keeps the last three records.
    q.setFilter(Predicate::lt("PAMP", 3));
    q.setFiltered(true);
    EXPECT_EQ(column(q, "PAMP"), (QStringList{"2", "1", "0"}));
}

TEST_F(QueryTest, LongResultsReadOnAcrossBatchesWithBoundValuesAndWritesBetween)
{
    db->beginTransaction();
    // Odd rows carry a name made to look like SQL; PAMP is 0.5 * i and the family is i % 3.
    for (int i = 0; i < 4500; ++i)
        addArticle(QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), i % 2 ? "x' OR '1'='1" : "n",
                   0.5 * i, i % 3);
    db->commit();
    Query q(db.get(), "SELECT Code_article, PAMP FROM Article WHERE Famille <> :fam AND PAMP >= :min AND "
                      "Nom_Article <> :nom AND (Date_Creation IS NULL OR Date_Creation > :d) ORDER BY "
                      "Code_article");
    q.setParam("fam", 2);
    q.setParam("min", 1.5);
    // No article is named "never", so this condition drops no row; the family and PAMP conditions
    // decide the result.
    q.setParam("nom", QString("never"));
    q.setParam("d", QDate(2020, 1, 1));
    // Every record read in one go, with other statements on the connection
    // while the rows come.
    int seen = 0;
    int cursorsWhileReading = -1;
    // Accepts every record. At the 2,500th it writes on the same connection and, on PostgreSQL,
    // counts the server cursors open in the middle of the read. Row 00000 has PAMP 0, below :min,
    // so the write touches a row outside the result.
    q.onFilterRecord = [&](DataSet &, bool &accept) {
        accept = true;
        if (++seen != 2500)
            return;
        exec("UPDATE Article SET PAMP = PAMP + 1 WHERE Code_article = ?", {QString("00000")});
        if (db->engine() == Engine::PostgreSQL)
            cursorsWhileReading = scalar("SELECT COUNT(*) FROM pg_cursors").toInt();
    };
    q.setFiltered(true);
    // Filtering is switched on before the open, so the handler runs while the records are read.
    q.open();
    // 0.5 * i >= 1.5 from i = 3; families 0 and 1.
    int expected = 0;
    // i from 3 to 4499 is 1,499 full groups of three residues, and each group keeps two, so
    // expected ends at 2,998.
    for (int i = 3; i < 4500; ++i)
        expected += i % 3 != 2 ? 1 : 0;
    EXPECT_EQ(q.recordCount(), expected);
    QString previous;
    for (q.first(); !q.eof(); q.next()) {
        const QString code = q.fieldByName("Code_article")->asString();
        // Padded codes read in ORDER BY Code_article order must rise strictly, and none may be in
        // family 2.
        EXPECT_LT(previous, code);
        EXPECT_NE(code.toInt() % 3, 2);
        previous = code;
    }
    // 4499 % 3 is 2, so the last code kept is 04498.
    EXPECT_EQ(previous, "04498");
    // The write made during the read took effect: row 00000 went from PAMP 0 to 1.
    EXPECT_EQ(scalar("SELECT PAMP FROM Article WHERE Code_article = '00000'").toDouble(), 1.0);
    if (db->engine() == Engine::PostgreSQL) {
        // On the server the rows came through a cursor, a batch at a time,
        // closed once read.
        EXPECT_EQ(cursorsWhileReading, 1);
        // The count is back to 0 once the read is over.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM pg_cursors").toInt(), 0);
    }
}

} // namespace
} // namespace tdv::db::testing
