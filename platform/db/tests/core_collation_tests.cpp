/*
 * Checks the accent- and case-blind text functions and the NOCASE_FR SQLite collation built on
 * them. Plain tests feed fixed pairs to foldText, compareFolded and startsWithFolded. Before each
 * database test, the fixture opens an in-memory database, registers the collation and creates an
 * indexed table, so the test body only inserts rows and reads columns back. The database tests
 * then require SQL ordering, equality look-ups and the index to agree with what compareFolded
 * gives in memory.
 */
#include "platform/db/Collation.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tdv::db;

// Readable failures for texts and lists of texts.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Every case text in the tables passes through here, so the UTF-8 literals reach the functions as
// the accented characters they spell.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// An in-memory SQLite connection with the collation registered.
class FoldCollationDb : public testing::Test {
protected:
    // Registration must come before CREATE INDEX, because the index names NOCASE_FR and SQLite
    // cannot build it while that collation is unknown. A failed ASSERT here stops the test before
    // its body runs.
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_TRUE(registerFoldCollation(db_));
        exec("CREATE TABLE t(x VARCHAR(20))");
        exec("CREATE INDEX i ON t(x COLLATE NOCASE_FR)");
    }
    void TearDown() override { sqlite3_close(db_); }

    void exec(const char *sql)
    {
        char *error = nullptr;
        // SQLite sets error only on failure, so the streamed message falls back to an empty string
        // when it stays null.
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }

    void insert(const QString &value)
    {
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO t(x) VALUES (?)", -1, &st, nullptr), SQLITE_OK);
        const QByteArray bytes = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `bytes` is
        // destroyed when insert returns. The explicit byte count binds exactly the UTF-8 length.
        sqlite3_bind_text(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }

    // Column `col` of every row, with an optional bound text parameter.
    QStringList column(const char *sql, const QString &param = QString(), int col = 0)
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        const QByteArray bytes = param.toUtf8();
        // A null QString means the statement has no placeholder, so nothing is bound. An empty but
        // non-null string still binds "".
        if (!param.isNull())
            sqlite3_bind_text(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        // Each row's text is read with its byte length, so the decoded value is exactly what was
        // stored. Stepping stops at the first result other than SQLITE_ROW.
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                                     sqlite3_column_bytes(st, col));
        sqlite3_finalize(st);
        return out;
    }

    sqlite3 *db_ = nullptr;
};

} // namespace

// Each pair is an input and its expected fold. Folding lowercases, drops accents and combining
// marks, and expands ligatures and ß (Œ to oe, ß to ss, ﬁ to fi). Underscore, digits and the curly
// apostrophe are kept.
TEST(Collation, FoldText)
{
    const char *cases[][2] = {
        {"École", "ecole"},
        {"ŒUVRE", "oeuvre"},
        {"Straße", "strasse"},
        {"Ça", "ca"},
        {"naïve", "naive"},
        {"Æsop", "aesop"},
        {"l’été", "l’ete"},
        {"e\u0301", "e"},
        {"ABC_1", "abc_1"},
        {"ﬁn", "fin"},
        {"", ""},
        {"Ørsted", "orsted"},
        {"مُحَمَّد", "محمد"}, // Arabic vowel marks are dropped like accents
    };
    for (const auto &c : cases)
        EXPECT_EQ(foldText(u8(c[0])), u8(c[1])) << c[0];
}

TEST(Collation, CompareFoldedAndStartsWithFolded)
{
    struct Cmp {
        const char *a, *b;
        int sign;
    };
    const Cmp cmps[] = {
        {"é", "e", 0},         {"É", "e", 0},      {"é", "f", -1},      {"é", "z", -1},
        {"Zoe", "zèbre", 1},   {"abc", "ABD", -1}, {"e\u0301", "é", 0}, {"ab", "abc", -1},
        {"ab", "ab\u0301", 0}, {"_", "a", -1},     {"_", "A", -1},      {"oe", "Œ", 0},
        {"Élan", "Eric", -1},  {"", "", 0},        {"", "a", -1},       {"côte", "COTE", 0},
    };
    for (const Cmp &c : cmps) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        const int r = compareFolded(u8(c.a), u8(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        const int back = compareFolded(u8(c.b), u8(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }

    struct Starts {
        const char *text, *prefix;
        bool expected;
    };
    // The prefix is folded too. "Œuvre" folds to "oeuvre", so it starts with "o". "ex" starts with
    // "é" because é folds to e. An empty prefix matches any text, even though "" has no prefix
    // "a".
    const Starts starts[] = {
        {"Élan", "el", true},   {"élan", "ÉLA", true},      {"Œuvre", "oe", true}, {"Œuvre", "o", true},
        {"abc", "abcd", false}, {"abc", "", true},          {"", "a", false},      {"e\u0301x", "é", true},
        {"ex", "é", true},      {"Straße", "STRASS", true}, {"abc", "abd", false}, {"ab", "ab\u0301", true},
        {"xyz", "y", false},
    };
    for (const Starts &s : starts)
        EXPECT_EQ(startsWithFolded(u8(s.text), u8(s.prefix)), s.expected) << s.text << " / " << s.prefix;
}

// Folded keys are abc, ecole, elan, eric, zebre, zoe, which gives the expected order whatever the
// case or accents of the stored values.
TEST_F(FoldCollationDb, OrdersAccentsBesideTheirLetterAndFindsThroughTheIndex)
{
    for (const char *v : {"zèbre", "Eric", "école", "Élan", "abc", "Zoe"})
        insert(u8(v));
    EXPECT_EQ(column("SELECT x FROM t ORDER BY x COLLATE NOCASE_FR"),
              QStringList({u8("abc"), u8("école"), u8("Élan"), u8("Eric"), u8("zèbre"), u8("Zoe")}));
    EXPECT_EQ(column("SELECT x FROM t WHERE x = 'ELAN' COLLATE NOCASE_FR"), QStringList{u8("Élan")});
    EXPECT_EQ(column("SELECT x FROM t WHERE x COLLATE NOCASE_FR = ?", u8("ZEBRE")), QStringList{u8("zèbre")});
    // The look-up really goes through the index built with the collation.
    const QString plan =
        column("EXPLAIN QUERY PLAN SELECT x FROM t WHERE x = 'ELAN' COLLATE NOCASE_FR", QString(), 3)
            .join(u' ');
    // Column 3 of EXPLAIN QUERY PLAN holds the detail text. Its rows are joined so that a mention
    // of the index is found on any of them.
    EXPECT_TRUE(plan.contains(QLatin1String("INDEX i"))) << plan.toStdString();
}

TEST_F(FoldCollationDb, AgreesWithCompareFoldedOnMixedText)
{
    // Mixed ASCII and accented texts exercise both the in-place ASCII path and
    // the folding path of the collation; the index and the in-memory order
    // must agree or Locate and ORDER BY would disagree.
    const QStringList pieces = {u8("a"), u8("A"), u8("e"),  u8("é"), u8("É"), u8("e\u0301"), u8("_"),
                                u8("z"), u8("œ"), u8("oe"), u8("ß"), u8("s"), u8(" "),       u8("1")};
    // A fixed seed makes every run insert the same 400 values. Each value is 0 to 4 pieces long,
    // so empty strings and many equal folds occur.
    QRandomGenerator rng(20240305);
    QStringList values;
    for (int i = 0; i < 400; ++i) {
        QString v;
        const int n = int(rng.bounded(5));
        for (int k = 0; k < n; ++k)
            v += pieces[int(rng.bounded(pieces.size()))];
        values << v;
        insert(v);
    }
    // Many rows that fold alike stress the index's ordering; integrity_check answers the single
    // row "ok" only when the index matches the table.
    EXPECT_EQ(column("PRAGMA integrity_check"), QStringList{u8("ok")});

    const QStringList fromSql = column("SELECT x FROM t ORDER BY x COLLATE NOCASE_FR");
    ASSERT_EQ(fromSql.size(), values.size());
    // compareFolded below zero serves as the strict ordering. stable_sort keeps tied values in
    // insertion order, while SQL may order ties differently.
    std::stable_sort(values.begin(), values.end(),
                     [](const QString &a, const QString &b) { return compareFolded(a, b) < 0; });
    // Ties may come in any order: compare what each position folds to.
    for (qsizetype i = 0; i < values.size(); ++i)
        ASSERT_EQ(foldText(fromSql[i]), foldText(values[i])) << "position " << i;
    // Each neighbouring SQL pair must also be non-decreasing under compareFolded.
    for (qsizetype i = 1; i < fromSql.size(); ++i)
        ASSERT_LE(compareFolded(fromSql[i - 1], fromSql[i]), 0) << i;
}

TEST(Collation, RegisterRefusesAMissingConnection)
{
    // A null connection makes registration return false.
    EXPECT_FALSE(registerFoldCollation(nullptr));
}
