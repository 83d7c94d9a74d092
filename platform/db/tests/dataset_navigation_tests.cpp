// Reading, ordering, navigating and searching datasets.

#include "dataset_fixture.h"
#include "platform/db/dataset/Predicate.h"
#include "platform/db/dataset/ViewCount.h"

#include <functional>

namespace tdv::db::testing {
namespace {

using P = Predicate;

class NavigationTest : public DataSetTest {};

TEST_F(NavigationTest, BofEofFollowTheCursorModel)
{
    addArticle("A", "one");
    addArticle("B", "two");
    addArticle("C", "three");
    // The name differs from Article in case and carries a .db suffix, and the field is asked for
    // as code_ARTICLE; both are still resolved.
    auto t = table("article.db");
    t->open();
    EXPECT_TRUE(t->bof());
    EXPECT_FALSE(t->eof());
    EXPECT_EQ(t->fieldByName("code_ARTICLE")->asString(), "A");
    t->next();
    t->next();
    EXPECT_EQ(t->recNo(), 3);
    EXPECT_FALSE(t->eof()); // on the last record, not past it
    // This third next finds no further record, so eof turns true while the current record remains
    // C.
    t->next();
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->fieldByName("Code_article")->asString(), "C");
    // From record 3 only two steps back are possible, so moveBy reports the steps actually taken,
    // -2, and sets bof on record 1.
    EXPECT_EQ(t->moveBy(-5), -2);
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->moveBy(1), 1);
    EXPECT_FALSE(t->bof());
    // Jumping with last sets eof at once, unlike reaching the last record with next.
    t->last();
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recordCount(), 3);
    t->prior();
    EXPECT_EQ(t->fieldByName("Code_article")->asString(), "B");
    t->setRecNo(1);
    EXPECT_EQ(t->fieldByName("Code_article")->asString(), "A");

    // An empty table is at bof and eof together, with recNo 0.
    Table empty(db.get(), "Commande");
    empty.open();
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.recNo(), 0);
}

TEST_F(NavigationTest, UnknownFieldAndTableAreNamedInErrors)
{
    auto t = table("Article");
    t->setObjectName("tbArticle");
    t->open();
    // findField signals a missing field with nullptr, while fieldByName throws NotFound naming
    // both the field and the dataset's object name.
    EXPECT_EQ(t->findField("Nope"), nullptr);
    try {
        t->fieldByName("Nope");
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound);
        EXPECT_TRUE(e.message().contains("Field 'Nope' not found"));
        EXPECT_TRUE(e.message().contains("tbArticle"));
    }
    // No Fournisseur table was created, so open fails and the dataset stays inactive.
    Table missing(db.get(), "Fournisseur.DB");
    try {
        missing.open();
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound);
    }
    EXPECT_FALSE(missing.isActive());
}

TEST_F(NavigationTest, RecordsAreReadLazilyAndCompletely)
{
    db->beginTransaction();
    for (int i = 0; i < 1000; ++i)
        addArticle(QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("n%1").arg(i));
    db->commit();
    auto t = table("Article");
    t->open();
    // Opening loads a first batch of 256 rows, and fetchMore adds another 256. rowValue(300, 0)
    // reads zero-based row 300, where column 0 is Code_article.
    EXPECT_EQ(t->rowCount(), 256);
    EXPECT_TRUE(t->canFetchMore());
    t->fetchMore();
    EXPECT_EQ(t->rowCount(), 512);
    EXPECT_EQ(t->rowValue(300, 0).toString(), "A0300");
    EXPECT_EQ(t->recNo(), 1); // grid reads never move the cursor

    int n = 0;
    QString previous;
    // Walking to eof reads the remaining 488 rows, and the codes arrive strictly ascending, in
    // primary key order.
    for (t->first(); !t->eof(); t->next()) {
        const QString code = t->fieldByName("Code_article")->asString();
        EXPECT_LT(previous, code);
        previous = code;
        ++n;
    }
    EXPECT_EQ(n, 1000);
    EXPECT_FALSE(t->canFetchMore());
}

TEST_F(NavigationTest, CountRecordsAgreesWithReadingEverythingWithoutReadingIt)
{
    db->beginTransaction();
    for (int i = 0; i < 900; ++i)
        addArticle(QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')),
                   QStringLiteral("%1 n%2").arg(i % 3 == 0 ? "ab" : "cd").arg(i), 0, i % 2);
    db->commit();
    // Names start with "ab " when i is a multiple of three and with "cd " otherwise, and Famille
    // alternates 0 and 1. So the SQL filter keeps 300 records, the range from "cd" to "cd z" keeps
    // 600, and the callback keeps 450.
    struct Case {
        const char *name;
        std::function<void(Table &)> setUp;
        bool countedByTheDatabase;
    };
    const QList<Case> cases = {
        {"whole table", [](Table &) {}, true},
        {"filter in SQL",
         [](Table &t) {
             t.setFilter(P::startsWith("Nom_Article", "AB", true));
             t.setFiltered(true);
         },
         true},
        {"range on the index",
         [](Table &t) {
             t.setIndexName("NomArticle");
             t.setRange({"cd"}, {"cd z"});
         },
         false},
        {"filter callback",
         [](Table &t) {
             t.onFilterRecord = [](DataSet &ds, bool &accept) {
                 accept = ds.fieldByName("Famille")->asInteger() == 1;
             };
             t.setFiltered(true);
         },
         false},
        {"record being inserted", [](Table &t) { t.insert(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto counted = table("Article");
        auto read = table("Article");
        // Both datasets get the same setup; recordCount on read is the reference for countRecords
        // on counted.
        for (Table *t : {counted.get(), read.get()}) {
            t->open();
            c.setUp(*t);
        }
        const int expected = read->recordCount();
        EXPECT_GT(expected, 0);
        EXPECT_EQ(countRecords(*counted), expected);
        // Only database counts above the 256-row first batch can show that rows were left unread,
        // as with the SQL filter's 300 matches.
        if (c.countedByTheDatabase && expected > 256) {
            EXPECT_LT(counted->rowCount(), expected); // the rows were not all read
        }
        // The inserting case leaves counted in insert state; cancelling drops the pending record.
        if (counted->isEditing())
            counted->cancel();
    }

    // The count follows records added and removed by the dataset and by
    // others (once the view is read again), without reading them.
    auto t = table("Article");
    t->open();
    EXPECT_EQ(countRecords(*t), 900);
    // Deleting and appending through the dataset change the count at once. A row added by plain
    // SQL shows only after refresh, and still without loading all 901 rows.
    t->deleteRecord();
    EXPECT_EQ(countRecords(*t), 899);
    t->append();
    t->fieldByName("Code_article")->setAsString("B0001");
    t->post();
    EXPECT_EQ(countRecords(*t), 900);
    addArticle("C0001", "ef");
    t->refresh();
    EXPECT_EQ(countRecords(*t), 901);
    EXPECT_LT(t->rowCount(), 901);
    EXPECT_EQ(t->recordCount(), 901);
}

TEST_F(NavigationTest, WritesWhileReadingInBatchesNeitherSkipNorRepeatRecords)
{
    db->beginTransaction();
    for (int i = 0; i < 600; ++i)
        addArticle(QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("n%1").arg(i));
    db->commit();
    auto t = table("Article");
    t->open();
    // Delete and re-key records among those read, insert one before them:
    // the unread records shift under the reader.
    t->setRecNo(10);
    t->deleteRecord();
    t->setRecNo(20);
    t->edit();
    t->fieldByName("Code_article")->setAsString("Z9999");
    t->post();
    t->first();
    t->insert();
    t->fieldByName("Code_article")->setAsString("A0000a");
    t->post();
    QStringList codes = column(*t, "Code_article");
    // One record was deleted, one inserted and one re-keyed, so there are still 600 records, each
    // seen once, in key order, with Z9999 moved to the end.
    EXPECT_EQ(codes.size(), 600);
    EXPECT_EQ(codes.removeDuplicates(), 0);
    QStringList sorted = codes;
    sorted.sort();
    EXPECT_EQ(codes, sorted);
    EXPECT_EQ(codes.last(), "Z9999");
}

TEST_F(NavigationTest, CaseInsensitiveIndexSortsAccentsBesideTheirLetter)
{
    const QStringList names{"zèbre", "Eric", "école", "Élan", "abc", "Zoe"};
    for (int i = 0; i < names.size(); ++i)
        addArticle(QString::number(i), names[i]);
    auto t = table("Article", "NomArticle");
    t->open();
    // Case and accents are ignored in this order: école sorts before Élan on its second letter,
    // and Élan before Eric on l against r.
    EXPECT_EQ(column(*t, "Nom_Article"), (QStringList{"abc", "école", "Élan", "Eric", "zèbre", "Zoe"}));
}

TEST_F(NavigationTest, LocateComparesValuesFoldedAndLiterally)
{
    const QStringList names{"Élan", "école", "O'Brien", "100%", "a_b", "axb", "a*b", "ab"};
    for (int i = 0; i < names.size(); ++i)
        addArticle(QString::number(i), names[i]);
    auto t = table("Article", "NomArticle");
    t->open();
    const auto name = [&] { return t->fieldByName("Nom_Article")->asString(); };

    // CaseInsensitive folds accents as well as case, so ÉLAN and elan both find Élan, while
    // without it elan misses.
    EXPECT_TRUE(t->locate("Nom_Article", QString("ÉLAN"), LocateOption::CaseInsensitive));
    EXPECT_EQ(name(), "Élan");
    EXPECT_TRUE(t->locate("nom_article", QString("elan"), LocateOption::CaseInsensitive));
    EXPECT_EQ(name(), "Élan");
    EXPECT_FALSE(t->locate("Nom_Article", QString("elan")));
    EXPECT_EQ(name(), "Élan"); // not found: the cursor stays
    EXPECT_TRUE(
        t->locate("Nom_Article", QString("EC"), LocateOption::CaseInsensitive | LocateOption::PartialKey));
    EXPECT_EQ(name(), "école");

    struct Case {
        const char *value;
        LocateOptions options;
        const char *expected; // nullptr: not found
    };
    // The characters %, _ and * are matched as plain characters, never as wildcards: "a_" finds
    // only a_b and not axb, and no name starts with "%", "_" or "a%".
    const Case cases[] = {
        {"O'Brien", {}, "O'Brien"},
        {"100%", {}, "100%"},
        {"100", LocateOption::PartialKey, "100%"},
        {"%", LocateOption::PartialKey, nullptr},
        {"_", LocateOption::PartialKey, nullptr},
        {"a_", LocateOption::PartialKey, "a_b"},
        {"A_", LocateOptions(LocateOption::PartialKey) | LocateOption::CaseInsensitive, "a_b"},
        {"a*", LocateOption::PartialKey, "a*b"},
        {"*", {}, nullptr},
        {"a%", LocateOption::PartialKey, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Each case starts from the first record, so every expectation is checked from the same
        // cursor position.
        t->first();
        const bool found = t->locate("Nom_Article", QString::fromUtf8(c.value), c.options);
        EXPECT_EQ(found, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(name(), QString::fromUtf8(c.expected));
        }
    }
}

TEST_F(NavigationTest, FiltersMatchTypedTextLiterally)
{
    const QStringList names{"O'Brien", "100%", "a_b", "axb", "a*b", "Ab", "Élément", "C:\\tmp", "C:tmp"};
    for (int i = 0; i < names.size(); ++i)
        addArticle(QString::number(i), names[i], 0, i % 2);
    auto t = table("Article");
    t->open();
    // Famille is i % 2, so O'Brien, a_b, a*b, Élément and C:tmp have 0. Results come in
    // Code_article order, which here is insertion order.
    struct Case {
        Predicate filter;
        QStringList expected;
    };
    const Case cases[] = {
        {P::eq("Nom_Article", "O'Brien"), {"O'Brien"}},
        {P::contains("Nom_Article", "%"), {"100%"}},
        {P::contains("Nom_Article", "_"), {"a_b"}},
        {P::contains("Nom_Article", "*"), {"a*b"}},
        {P::startsWith("Nom_Article", "a"), {"a_b", "axb", "a*b"}},
        {P::startsWith("Nom_Article", "a", true), {"a_b", "axb", "a*b", "Ab"}},
        {P::contains("Nom_Article", "EME", true), {"Élément"}},
        {P::startsWith("Nom_Article", "C:\\t"), {"C:\\tmp"}},
        {P::startsWith("Nom_Article", "c:\\T", true), {"C:\\tmp"}},
        {!P::startsWith("Nom_Article", "a"), {"O'Brien", "100%", "Ab", "Élément", "C:\\tmp", "C:tmp"}},
        {P::eq("Famille", 1) && P::startsWith("Nom_Article", "a", true), {"axb", "Ab"}},
        {P::eq("Famille", 0) || P::isNull("Nom_Article"), {"O'Brien", "a_b", "a*b", "Élément", "C:tmp"}},
    };
    // Filtering stays on across the loop, and each setFilter takes effect on the open dataset
    // without a refresh. Case-insensitive filters fold accents too, as EME finding Élément shows.
    t->setFiltered(true);
    for (const Case &c : cases) {
        t->setFilter(c.filter);
        QStringList got = column(*t, "Nom_Article");
        EXPECT_EQ(got, c.expected);
    }
    // The in-memory callback narrows further.
    t->setFilter(P::startsWith("Nom_Article", "a", true));
    t->onFilterRecord = [](DataSet &ds, bool &accept) {
        accept = ds.fieldByName("Nom_Article")->asString() != "axb";
    };
    // The callback and the SQL filter combine: of a_b, axb, a*b and Ab, the callback drops axb.
    t->refresh();
    EXPECT_EQ(column(*t, "Nom_Article"), (QStringList{"a_b", "a*b", "Ab"}));
    // Turning filtering off lifts both the filter and the callback, so all nine articles return.
    t->setFiltered(false);
    EXPECT_EQ(t->recordCount(), names.size());
}

TEST_F(NavigationTest, SearchesReachRecordsNotReadYet)
{
    db->beginTransaction();
    for (int i = 0; i < 600; ++i)
        addArticle(QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')), i == 500 ? "Élan_500%" : "n");
    db->commit();
    auto t = table("Article");
    t->open();
    ASSERT_EQ(t->rowCount(), 256);
    // Nothing matches: SQL says so, nothing more is read.
    EXPECT_FALSE(t->locate("Nom_Article", QString("elan_5"), LocateOption::PartialKey));
    EXPECT_FALSE(
        t->locate("Nom_Article", QString("%"), LocateOption::PartialKey | LocateOption::CaseInsensitive));
    EXPECT_EQ(t->rowCount(), 256);
    EXPECT_EQ(t->recNo(), 1);
    EXPECT_TRUE(t->locate("Nom_Article", QString("ELAN_5"),
                          LocateOption::PartialKey | LocateOption::CaseInsensitive));
    // The case-insensitive prefix search reaches the unread record, recNo 501 counting from one.
    EXPECT_EQ(t->recNo(), 501);
    EXPECT_EQ(t->lookup("Nom_Article", QString("Élan_500%"), "Code_article").toString(), "A0500");
    // The _ is literal, so Élan_500_ matches nothing and lookup returns an invalid QVariant.
    EXPECT_FALSE(t->lookup("Nom_Article", QString("Élan_500_"), "Code_article").isValid());
}

TEST_F(NavigationTest, LookupNeitherMovesNorScrolls)
{
    addArticle("A", "one", 1.5);
    addArticle("B", "two", 2.5);
    addArticle("C", "three", 3.5);
    auto t = table("Article");
    t->open();
    t->next();
    int scrolls = 0;
    t->beforeScroll = [&](DataSet &) { ++scrolls; };
    t->afterScroll = [&](DataSet &) { ++scrolls; };
    EXPECT_EQ(t->lookup("Code_article", QString("C"), "Nom_Article").toString(), "three");
    // Several result fields are separated by semicolons and come back as a list, in the order
    // named.
    const QVariantList both = t->lookup("Code_article", QString("A"), "Nom_Article;PAMP").toList();
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].toString(), "one");
    EXPECT_DOUBLE_EQ(both[1].toDouble(), 1.5);
    EXPECT_FALSE(t->lookup("Code_article", QString("Z"), "Nom_Article").isValid());
    // lookup fired neither scroll callback and left the cursor on B.
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t->fieldByName("Code_article")->asString(), "B");
}

TEST_F(NavigationTest, BookmarksSurviveRefreshAndTrackTheRecord)
{
    addArticle("A", "one");
    addArticle("B", "two");
    addArticle("C", "three");
    auto t = table("Article");
    t->open();
    t->next();
    const Bookmark bm = t->bookmark();
    // Code '0' sorts before A, so after refresh B is the third record and the cursor is still on
    // it.
    exec("INSERT INTO Article(Code_article, Nom_Article) VALUES ('0', 'zero')");
    t->refresh();
    EXPECT_EQ(t->fieldByName("Code_article")->asString(), "B"); // same record after refresh
    EXPECT_EQ(t->recNo(), 3);
    t->first();
    ASSERT_TRUE(t->bookmarkValid(bm));
    t->gotoBookmark(bm);
    EXPECT_EQ(t->fieldByName("Code_article")->asString(), "B");
    t->deleteRecord();
    // Once its record is deleted, the bookmark reports invalid and gotoBookmark throws.
    EXPECT_FALSE(t->bookmarkValid(bm));
    EXPECT_THROW(t->gotoBookmark(bm), EngineError);
}

TEST_F(NavigationTest, RangesAndKeysFollowTheIndex)
{
    for (int n = 1; n <= 3; ++n)
        for (int l = 1; l <= 4; ++l)
            exec("INSERT INTO Detail_Commande(NUM_COMMANDE, Num_Ligne, Qte) VALUES (?,?,?)",
                 {n, l, n * 10 + l});
    auto t = table("Detail_Commande", "NumCommande");
    t->open();
    // A one-value bound restricts only the first index field, giving all four lines of order 2.
    t->setRange({2}, {2});
    EXPECT_EQ(column(*t, "Qte"), (QStringList{"21", "22", "23", "24"}));
    t->setRange({1, 3}, {2, 2});
    EXPECT_EQ(column(*t, "Qte"), (QStringList{"13", "14", "21", "22"}));
    t->setRange({3, 2}, {QVariant()}); // open end
    EXPECT_EQ(column(*t, "Qte"), (QStringList{"32", "33", "34"}));
    t->cancelRange();
    EXPECT_EQ(t->recordCount(), 12);

    EXPECT_TRUE(t->findKey({2, 3}));
    EXPECT_EQ(t->fieldByName("Qte")->asInteger(), 23);
    // A failed findKey keeps the cursor on 23.
    EXPECT_FALSE(t->findKey({2, 9}));
    EXPECT_EQ(t->fieldByName("Qte")->asInteger(), 23);
    t->findNearest({2, 9});
    EXPECT_EQ(t->fieldByName("Qte")->asInteger(), 31);
    t->findNearest({9});
    EXPECT_EQ(t->fieldByName("Qte")->asInteger(), 34);

    t->setIndexFieldNames("Qte");
    t->first();
    EXPECT_EQ(t->fieldByName("Qte")->asInteger(), 11);
    // The unknown index name throws, and the Qte ordering stays in effect.
    EXPECT_THROW(t->setIndexName("Nope"), EngineError);
    EXPECT_EQ(t->indexFields(), QStringList{"Qte"});
}

} // namespace
} // namespace tdv::db::testing
