/*
 * Tests the Database, TableAdmin, Transaction, lock, Session and EngineConfig layer against SQLite
 * files or, on the server run chosen by useTestServer, against PostgreSQL. The DatabaseTest
 * fixture gives each test a temporary folder and points the engine configuration at a file inside
 * it. It opens a Database there and creates the three tables of kSchema, which the tests then read
 * back, fill, lock and restructure. Cross-process tests start the probe and lock-holder helpers
 * and read the status lines they print. Tests that open fixed aliases first build an
 * OwnInstallation, which swaps the server's database prefix, empties those aliases and restores
 * the old settings at scope end.
 */
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "server_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace tdv::db;

namespace {

// On the server run, every database of these tests lives on the cluster.
const bool onServer = tdv::db::testing::useTestServer();

// Article's added field is kept apart from its fields: createTable leaves it out, and a later
// addField supplies it. Livraison names its primary index and has a descending one; Client's
// primary index has no name.
const char *kSchema = R"(
table Article.db password
  Num_Ligne     I
  Code_article  A 25
  Nom_Article   A 80
  PAMP          $
  Stock_actuel  N
  BLOQUE        L
  Date_peremption D
  primary Num_Ligne
  index CodeArticle Code_Article ci
  index NomArticle NOM_ARTICLE ci
  added VOLUME N
end
table Livraison.db password
  Id_Livraison  A 8
  Date_Livraison D
  primary IdLivraison Id_Livraison
  index DateLivraison Date_Livraison desc
end
table Client.db password
  Code_client   A 8
  nom           A 100
  primary Code_Client
end
)";

class DatabaseTest : public ::testing::Test {
protected:
    // Each test starts on its own folder and configuration file, with the three tables freshly
    // created. An invalid temporary folder stops the test before anything is made.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        EngineConfig::redirect(dir.path() + QStringLiteral("/engine.cfg"));
        schema = SchemaSet::parse(QString::fromUtf8(kSchema), QStringLiteral("test"));
        db = std::make_unique<Database>(nullptr, QStringLiteral("database"));
        db->setDirectory(dir.path());
        db->open();
        for (const TableDef &t : schema.tables())
            TableAdmin::createTable(*db, t);
    }
    QTemporaryDir dir;
    SchemaSet schema;
    std::unique_ptr<Database> db;
};

TEST_F(DatabaseTest, CatalogueReadsBackFieldsAndIndexesAsDefined)
{
    // The table is found whatever the case of its name and with a .DB suffix. The fields read back
    // equal the definition's fields, which don't include the added field.
    const QList<FieldDef> fields = db->fieldDefs(QStringLiteral("article.DB"));
    EXPECT_EQ(fields, schema.table(QStringLiteral("Article"))->fields); // not the added field
    EXPECT_EQ(db->canonicalTableName(QStringLiteral("ARTICLE.db")), QStringLiteral("Article"));

    // Indexes read back with the primary first: Article's unnamed primary, then CodeArticle with
    // its case-insensitive flag.
    const QList<IndexDef> art = db->indexDefs(QStringLiteral("Article"));
    ASSERT_EQ(art.size(), 3);
    EXPECT_TRUE(art[0].primary);
    EXPECT_TRUE(art[0].name.isEmpty());
    EXPECT_EQ(art[1].name, QStringLiteral("CodeArticle"));
    EXPECT_TRUE(art[1].caseInsensitive);

    // Livraison's primary keeps its name, and its date index keeps its descending flag without a
    // case flag.
    const QList<IndexDef> liv = db->indexDefs(QStringLiteral("Livraison"));
    ASSERT_EQ(liv.size(), 2);
    EXPECT_TRUE(liv[0].primary);
    EXPECT_EQ(liv[0].name, QStringLiteral("IdLivraison"));
    EXPECT_TRUE(liv[1].descending);
    EXPECT_FALSE(liv[1].caseInsensitive);

    // verifyTable compares the stored table with its definition; ok is true when they agree.
    EXPECT_TRUE(
        TableAdmin::verifyTable(*db, QStringLiteral("Livraison"), schema.table(QStringLiteral("Livraison")))
            .ok);
}

TEST_F(DatabaseTest, PrimaryIndexRefusesDuplicateKeyWithKeyViolation)
{
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
             {QStringLiteral("CL0001"), QStringLiteral("A")});
    // A second row with key CL0001 must fail with the KeyViolation code.
    try {
        db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
                 {QStringLiteral("CL0001"), QStringLiteral("B")});
        FAIL() << "duplicate key accepted";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::KeyViolation);
    }
}

TEST_F(DatabaseTest, BoundValuesAreNeverSqlText)
{
    const QString evil = QStringLiteral("x'); DROP TABLE Client; --");
    // The text is bound, so its quote and semicolon stay data: Client still exists and the value
    // reads back exactly.
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
             {QStringLiteral("CL1"), evil});
    EXPECT_TRUE(db->tableExists(QStringLiteral("Client")));
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT nom FROM Client WHERE Code_client = ?"), {QStringLiteral("CL1")})
            .toString(),
        evil);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommittedAndNestsAsSavepoints)
{
    {
        // The inner Transaction is a savepoint inside tx. Leaving it uncommitted undoes only B,
        // and tx's commit keeps A. The second block's Transaction rolls C back at its end.
        Transaction tx(*db);
        db->exec(QStringLiteral("INSERT INTO Client (Code_client) VALUES ('A')"));
        {
            Transaction inner(*db);
            db->exec(QStringLiteral("INSERT INTO Client (Code_client) VALUES ('B')"));
            // inner not committed: only B is undone
        }
        tx.commit();
    }
    {
        Transaction tx(*db);
        db->exec(QStringLiteral("INSERT INTO Client (Code_client) VALUES ('C')"));
        // no commit: C is undone
    }
    const auto rows = db->rows(QStringLiteral("SELECT Code_client FROM Client ORDER BY Code_client"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("A"));
    // After the last block, no transaction is left open.
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(DatabaseTest, ARefusedStatementLeavesTheUnitOfWorkGoingOn)
{
    // Inside one Transaction, a refused insert and a query on an unknown column each throw, yet
    // the unit of work goes on: later statements run and the commit keeps them.
    Transaction tx(*db);
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'first')"));
    EXPECT_THROW(db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'again')")),
                 EngineError);
    EXPECT_THROW(db->scalar(QStringLiteral("SELECT nothing FROM Client")), EngineError);
    db->exec(QStringLiteral("UPDATE Client SET nom = 'kept' WHERE Code_client = 'C1'"));
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C2', 'second')"));
    tx.commit();
    const auto rows = db->rows(QStringLiteral("SELECT Code_client, nom FROM Client ORDER BY Code_client"));
    ASSERT_EQ(rows.size(), 2u);
    // The update reached C1, and C2 was inserted after the failures.
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("kept"));
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("C2"));
}

TEST_F(DatabaseTest, AStatementRunAgainTakesOnlyItsNewValues)
{
    const QString insert = QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)");
    db->exec(insert, {QStringLiteral("C1"), QStringLiteral("first")});
    // Same text, new values: the null for nom is bound fresh, so C2's name is NULL, not "first".
    db->exec(insert, {QStringLiteral("C2"), QVariant()}); // nothing left of the first values
    // A refused run leaves the statement usable for the next values.
    EXPECT_THROW(db->exec(insert, {QStringLiteral("C1"), QStringLiteral("again")}), EngineError);
    // run hands back its own QSqlQuery, so the caller reads numRowsAffected from it.
    QSqlQuery q = db->run(insert, {QStringLiteral("C3"), QStringLiteral("third")});
    EXPECT_EQ(q.numRowsAffected(), 1);
    const QString byCode = QStringLiteral("SELECT nom FROM Client WHERE Code_client = ?");
    EXPECT_EQ(db->scalar(byCode, {QStringLiteral("C1")}).toString(), QStringLiteral("first"));
    // scalar tells a NULL value (valid and null) apart from no row at all (invalid), as with C9.
    EXPECT_TRUE(db->scalar(byCode, {QStringLiteral("C2")}).isNull());
    EXPECT_EQ(db->scalar(byCode, {QStringLiteral("C3")}).toString(), QStringLiteral("third"));
    EXPECT_FALSE(db->scalar(byCode, {QStringLiteral("C9")}).isValid());
    // exec returns the number of rows changed: 0 for the missing C9, 1 for C1.
    EXPECT_EQ(db->exec(QStringLiteral("UPDATE Client SET nom = ? WHERE Code_client = ?"),
                       {QStringLiteral("x"), QStringLiteral("C9")}),
              0);
    EXPECT_EQ(db->exec(QStringLiteral("UPDATE Client SET nom = ? WHERE Code_client = ?"),
                       {QStringLiteral("x"), QStringLiteral("C1")}),
              1);
    // A statement left mid-way by scalar holds no read of the database: a
    // second connection commits and this one sees it at once.
    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(db->directory());
    other.open();
    other.exec(QStringLiteral("UPDATE Client SET nom = 'theirs' WHERE Code_client = 'C1'"));
    // The scalar on C1 sees the other connection's committed change at once.
    EXPECT_EQ(db->scalar(byCode, {QStringLiteral("C1")}).toString(), QStringLiteral("theirs"));
}

TEST_F(DatabaseTest, ASchemaChangeBetweenTwoRunsIsSeenByTheSecond)
{
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Dupont')"));
    const QString all = QStringLiteral("SELECT * FROM Client WHERE Code_client = ?");
    // (The server's tables also carry their row identity.)
    const qsizetype before = db->rows(all, {QStringLiteral("C1")}).at(0).size();
    // A new 30-character text field; after addField, the same SELECT * text returns one more
    // column, holding the value set just before.
    FieldDef town;
    town.name = QStringLiteral("ville");
    town.type = FieldType::Alpha;
    town.size = 30;
    TableAdmin::addField(*db, QStringLiteral("Client"), town);
    db->exec(QStringLiteral("UPDATE Client SET ville = 'Sfax'"));
    const auto rows = db->rows(all, {QStringLiteral("C1")});
    // Compared with the count taken before rather than a fixed number, since the count differs
    // between engines.
    ASSERT_EQ(rows.at(0).size(), before + 1);
    EXPECT_TRUE(rows.at(0).contains(QVariant(QStringLiteral("Sfax"))));

    // Dropped: the statement fails as a new one would; made again: it runs.
    const QString names = QStringLiteral("SELECT nom FROM Client WHERE Code_client = ?");
    EXPECT_EQ(db->scalar(names, {QStringLiteral("C1")}).toString(), QStringLiteral("Dupont"));
    // Dropping the table makes the kept statement fail; once the table is made again, the same
    // text runs against it.
    db->exec(QStringLiteral("DROP TABLE Client"));
    EXPECT_THROW(db->scalar(names, {QStringLiteral("C1")}), EngineError);
    TableAdmin::createTable(*db, *schema.table(QStringLiteral("Client")));
    db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Martin')"));
    EXPECT_EQ(db->scalar(names, {QStringLiteral("C1")}).toString(), QStringLiteral("Martin"));
}

TEST_F(DatabaseTest, AStatementInUseReenteredByANestedCallKeepsBothRuns)
{
    for (const char *code : {"C1", "C2", "C3"})
        db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
                 {QLatin1String(code), QLatin1String(code).toString().toLower()});
    // A query being read while the same text runs inside the loop.
    const QString sql = QStringLiteral("SELECT Code_client, nom FROM Client WHERE Code_client >= ? "
                                       "ORDER BY Code_client");
    // outer goes on reading a statement with the same text while rows and scalar run it again
    // inside the loop. At C1, rows from C1 on number three (4 - 1); at C2, two.
    QSqlQuery outer = db->run(sql, {QStringLiteral("C1")});
    QStringList seen;
    while (outer.next()) {
        seen << outer.value(0).toString();
        EXPECT_EQ(db->rows(sql, {outer.value(0).toString()}).size(), size_t(4 - seen.size()));
        EXPECT_EQ(db->scalar(sql, {QStringLiteral("C3")}).toString(), QStringLiteral("C3"));
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}));

    // A write outside a transaction is announced while its statement runs: a
    // listener running the same statement gets one of its own.
    const QString insert = QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)");
    bool nested = false;
    // The listener runs for a write outside a transaction while the insert's statement is still in
    // use. nested stops it re-entering when its own insert is announced too, and the &d check
    // skips other databases.
    const int id = Database::addCommitListener([&](Database &d, const QStringList &) {
        if (&d != db.get() || nested)
            return;
        nested = true;
        d.exec(insert, {QStringLiteral("N2"), QStringLiteral("inner")});
    });
    db->exec(insert, {QStringLiteral("N1"), QStringLiteral("outer")});
    // Removed by the returned id, so the later N3 insert runs without it.
    Database::removeCommitListener(id);
    const auto rows = db->rows(
        QStringLiteral("SELECT Code_client, nom FROM Client WHERE Code_client LIKE 'N%' ORDER BY 1"));
    ASSERT_EQ(rows.size(), 2u);
    // Both rows hold their own values, so the nested run didn't overwrite the outer run's values.
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("outer"));
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("inner"));
    // A later run of the same insert still binds its own values.
    db->exec(insert, {QStringLiteral("N3"), QStringLiteral("after")});
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT nom FROM Client WHERE Code_client = 'N3'")).toString(),
              QStringLiteral("after"));
}

TEST_F(DatabaseTest, KeptStatementsBindAndReadValuesAsEveryQueryDoes)
{
    // exec, scalar and rows keep their statements on the connection; run()
    // prepares a query of its own each time: both give the same values.
    const QString insert =
        QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, PAMP, "
                       "Stock_actuel, BLOQUE, Date_peremption) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // Values of several kinds, including qlonglong, bool and QDate, go through the kept statement.
    db->exec(insert, {1, QStringLiteral("A1"), QStringLiteral("Écrou é"), 2.5, qlonglong(3), true,
                      QDate(2026, 12, 15)});
    // A null text is stored as NULL, not as an empty text.
    db->run(insert, {2, QStringLiteral("A2"), QVariant(QString()), QVariant(), 0, false, QVariant()});
    // Row 2 went through run and row 3 through exec, each with a null QString for the name, so the
    // count of NULL names is 2.
    db->exec(insert, {3, QStringLiteral("A3"), QVariant(QString()), QVariant(), 0, false, QVariant()});
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM Article WHERE Nom_Article IS NULL")).toInt(),
              2);

    const QString all =
        QStringLiteral("SELECT Num_Ligne, Code_article, Nom_Article, PAMP, Stock_actuel, "
                       "BLOQUE, Date_peremption FROM Article WHERE Num_Ligne <= ? ORDER BY 1");
    // The same SELECT is read once through rows and once through run, and the two must agree cell
    // by cell in validity, null-ness, meta type and value.
    const std::vector<QVariantList> kept = db->rows(all, {3});
    QSqlQuery fresh = db->run(all, {3});
    ASSERT_EQ(kept.size(), 3u);
    for (const QVariantList &row : kept) {
        ASSERT_TRUE(fresh.next());
        for (int i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "row " << row.at(0).toInt() << " column " << i);
            const QVariant v = fresh.value(i);
            EXPECT_EQ(row.at(i).isValid(), v.isValid());
            EXPECT_EQ(row.at(i).isNull(), v.isNull());
            EXPECT_EQ(row.at(i).metaType(), v.metaType());
            EXPECT_EQ(row.at(i), v);
        }
    }
    EXPECT_EQ(kept[0][2].toString(), QStringLiteral("Écrou é"));
    // The bool true reads back as 1.
    EXPECT_EQ(kept[0][5].toInt(), 1);
    // A date bound as a parameter matches the stored date of row 1.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Num_Ligne FROM Article WHERE Date_peremption = ?"),
                         {QDate(2026, 12, 15)})
                  .toInt(),
              1);
    // A NULL read is a valid null value; no row at all, an invalid one.
    const QString name = QStringLiteral("SELECT Nom_Article FROM Article WHERE Num_Ligne = ?");
    EXPECT_TRUE(db->scalar(name, {2}).isValid());
    EXPECT_TRUE(db->scalar(name, {2}).isNull());
    EXPECT_FALSE(db->scalar(name, {9}).isValid());
    // Values that do not fit the statement are refused, as before.
    EXPECT_THROW(db->exec(insert, {4, QStringLiteral("A4")}), EngineError);
    EXPECT_THROW(db->rows(all), EngineError);
}

TEST_F(DatabaseTest, FoldedIndexesIgnoreCaseAndAccents)
{
    TableDef t;
    t.name = QStringLiteral("Ville");
    // One 30-character text field with a unique case-insensitive index.
    t.fields = {{QStringLiteral("Nom"), FieldType::Alpha, 30}};
    IndexDef byName;
    byName.name = QStringLiteral("NomVille");
    byName.fields = {QStringLiteral("Nom")};
    byName.caseInsensitive = true;
    byName.unique = true;
    t.indexes = {byName};
    TableAdmin::createTable(*db, t);
    for (const char *name : {"Eb", "éa", "Ec"})
        db->exec(QStringLiteral("INSERT INTO Ville (Nom) VALUES (?)"), {QString::fromUtf8(name)});
    try {
        // EA folds to the same key as the stored éa, so the unique index refuses it with
        // KeyViolation.
        db->exec(QStringLiteral("INSERT INTO Ville (Nom) VALUES (?)"), {QStringLiteral("EA")});
        FAIL() << "\"EA\" accepted beside \"éa\" in a case- and accent-insensitive unique index";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::KeyViolation);
    }
    QStringList order;
    // The folding collation has a different name on each engine. With case and accents folded, the
    // order is ea, eb, ec, so éa comes first.
    for (const QVariantList &r :
         db->rows(QStringLiteral("SELECT Nom FROM Ville ORDER BY Nom COLLATE %1")
                      .arg(QLatin1String(onServer ? kServerFoldCollation : "NOCASE_FR"))))
        order << r[0].toString();
    EXPECT_EQ(order, (QStringList{QString::fromUtf8("éa"), QStringLiteral("Eb"), QStringLiteral("Ec")}));
    EXPECT_TRUE(db->indexDefs(QStringLiteral("Ville"))[0].caseInsensitive);
}

// A folded index may hold a number beside a text (the definitions have
// such keys): the server folds only the text, and the index still reads back
// as defined, so the upgrade leaves it alone.
TEST_F(DatabaseTest, AFoldedIndexOverANumberAndATextReadsBackAsDefined)
{
    // Num;Code lists two fields for one index, and ci asks for folding, which the server applies
    // only to the text field.
    const SchemaSet extra = SchemaSet::parse(QStringLiteral("table Tarif.db\n"
                                                            "  Num  I\n"
                                                            "  Code A 10\n"
                                                            "  index NumCode Num;Code ci unique\n"
                                                            "end\n"),
                                             QStringLiteral("test"));
    const TableDef &def = *extra.table(QStringLiteral("Tarif"));
    TableAdmin::createTable(*db, def);
    const QList<IndexDef> idx = db->indexDefs(QStringLiteral("Tarif"));
    ASSERT_EQ(idx.size(), 1);
    EXPECT_TRUE(idx[0].caseInsensitive);
    EXPECT_EQ(idx[0].fields, (QStringList{QStringLiteral("Num"), QStringLiteral("Code")}));
    // The index reads back as defined, so verifyTable finds nothing to change.
    EXPECT_TRUE(TableAdmin::verifyTable(*db, QStringLiteral("Tarif"), &def).ok);
    db->exec(QStringLiteral("INSERT INTO Tarif (Num, Code) VALUES (1, 'Été')"));
    // Num differs, so ETE beside Été is a new key. Num 1 with ete folds to the existing (1, Été)
    // and is refused.
    EXPECT_NO_THROW(db->exec(QStringLiteral("INSERT INTO Tarif (Num, Code) VALUES (2, 'ETE')")));
    EXPECT_THROW(db->exec(QStringLiteral("INSERT INTO Tarif (Num, Code) VALUES (1, 'ete')")), EngineError);
}

TEST_F(DatabaseTest, AutoincrementNumbersAreNeverGivenTwiceAcrossConnections)
{
    // A second connection on the same folder. The two take numbers alternately, five each, and
    // must get ten distinct numbers.
    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(dir.path());
    other.open();
    QSet<qint64> given;
    for (int i = 0; i < 5; ++i) {
        given.insert(db->nextAutoIncrement(QStringLiteral("Article"), QStringLiteral("Num_Ligne")));
        given.insert(other.nextAutoIncrement(QStringLiteral("Article"), QStringLiteral("Num_Ligne")));
    }
    EXPECT_EQ(given.size(), 10);
}

TEST_F(DatabaseTest, WorkstationsTakingNumbersAtOnceNeverShareOne)
{
    QList<QProcess *> procs;
    for (int i = 0; i < 4; ++i) {
        // Four probe processes start at once, each taking 40 numbers from Article.Num_Ligne and
        // printing them after OK; each QProcess is deleted once its output is read.
        auto *p = new QProcess;
        p->start(QStringLiteral(DB_PROBE_PATH),
                 {dir.path(), QStringLiteral("numbers"), QStringLiteral("Article"),
                  QStringLiteral("Num_Ligne"), QStringLiteral("40")});
        procs << p;
    }
    QSet<qint64> given;
    for (QProcess *p : procs) {
        // Each process has 60 seconds to finish.
        ASSERT_TRUE(p->waitForFinished(60000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
        ASSERT_TRUE(out.startsWith(QLatin1String("OK"))) << out.toStdString();
        // mid(2) drops the OK, and the rest is split on spaces into numbers.
        for (const QString &n : out.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            given.insert(n.toLongLong());
        delete p;
    }
    // 160 distinct numbers whose largest is 160: no number was given twice, and, starting from 1,
    // none was skipped.
    EXPECT_EQ(given.size(), 160);
    EXPECT_EQ(*std::max_element(given.begin(), given.end()), 160);
}

TEST_F(DatabaseTest, DatesKeepDayZeroApartFromNull)
{
    // The date 1899-12-30 is bound beside a NULL in one statement.
    db->exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Date_peremption) VALUES (1, ?), (2, ?)"),
             {QDate(1899, 12, 30), QVariant()});
    const auto rows = db->rows(QStringLiteral("SELECT Date_peremption FROM Article ORDER BY Num_Ligne"));
    // The date reads back as that date and the null as null; neither turns into the other.
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("1899-12-30"));
    EXPECT_TRUE(rows[1][0].isNull());
}

TEST_F(DatabaseTest, ChangeFieldKeepsRowsAndIndexes)
{
    db->exec(QStringLiteral(
        "INSERT INTO Article (Num_Ligne, Code_article, PAMP) VALUES (1, 'AR1', 12.5), (2, 'AR2', 3)"));
    // Only the type is set: PAMP becomes Number, while its values, the seven fields and the three
    // indexes remain.
    FieldDef change;
    change.type = FieldType::Number;
    TableAdmin::changeField(*db, QStringLiteral("Article"), QStringLiteral("PAMP"), change);
    const QList<FieldDef> fields = db->fieldDefs(QStringLiteral("Article"));
    // fields[3] is PAMP, the fourth field of Article.
    EXPECT_EQ(fields[3].type, FieldType::Number);
    EXPECT_EQ(fields.size(), 7);
    EXPECT_DOUBLE_EQ(db->scalar(QStringLiteral("SELECT PAMP FROM Article WHERE Num_Ligne = 1")).toDouble(),
                     12.5);
    EXPECT_EQ(db->indexDefs(QStringLiteral("Article")).size(), 3);

    change = FieldDef{};
    change.size = 3; // narrowing an alpha field cuts the values
    TableAdmin::changeField(*db, QStringLiteral("Article"), QStringLiteral("Code_article"), change);
    // AR2 has three characters, so a size of 3 leaves it whole.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Code_article FROM Article WHERE Num_Ligne = 2")).toString(),
              QStringLiteral("AR2"));
}

TEST_F(DatabaseTest, AddFieldVerifyAndRebuildFollowTheDefinition)
{
    const TableDef &art = *schema.table(QStringLiteral("Article"));
    // Until addField runs, the stored Article lacks the added field and verify reports it. Adding
    // the same field a second time throws.
    auto r = TableAdmin::verifyTable(*db, QStringLiteral("Article"), &art);
    EXPECT_FALSE(r.ok) << "the added field is still missing";
    TableAdmin::addField(*db, QStringLiteral("Article"), art.added[0]);
    EXPECT_TRUE(TableAdmin::verifyTable(*db, QStringLiteral("Article"), &art).ok);
    EXPECT_THROW(TableAdmin::addField(*db, QStringLiteral("Article"), art.added[0]), EngineError);

    // A table that lost an index and has a duplicate key is rebuilt to its definition.
    db->exec(QStringLiteral("DROP INDEX \"Client#pk\""));
    // With the primary index dropped, two rows can share C1, and verifyTable sees that the index
    // is missing.
    db->exec(
        QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'first'), ('C1', 'second')"));
    EXPECT_FALSE(
        TableAdmin::verifyTable(*db, QStringLiteral("Client"), schema.table(QStringLiteral("Client"))).ok);
    // By default, a rebuild that would lose a row throws and leaves both rows in place.
    EXPECT_THROW(TableAdmin::rebuildTable(*db, *schema.table(QStringLiteral("Client"))), EngineError)
        << "a restructure dropped a row";
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 2);
    // DropDuplicates keeps the first C1 row and returns the number of rows dropped, here 1.
    EXPECT_EQ(TableAdmin::rebuildTable(*db, *schema.table(QStringLiteral("Client")),
                                       TableAdmin::DuplicateRows::DropDuplicates),
              1);
    EXPECT_TRUE(
        TableAdmin::verifyTable(*db, QStringLiteral("Client"), schema.table(QStringLiteral("Client"))).ok);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT nom FROM Client")).toString(), QStringLiteral("first"));
}

TEST_F(DatabaseTest, RestructuresNeedTheTableAlone)
{
    // Holds a shared open of Article, as another opener would. While the handle lives, changeField
    // fails with NotExclusive and packTable throws too.
    auto openedElsewhere = db->acquireOpenLock(QStringLiteral("Article"), false);
    FieldDef change;
    change.type = FieldType::Number;
    try {
        TableAdmin::changeField(*db, QStringLiteral("Article"), QStringLiteral("PAMP"), change);
        FAIL() << "restructured a table someone has open";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotExclusive);
    }
    EXPECT_THROW(TableAdmin::packTable(*db, QStringLiteral("Article")), EngineError);
    // Releasing the handle lets the pack run.
    openedElsewhere.reset();
    EXPECT_NO_THROW(TableAdmin::packTable(*db, QStringLiteral("Article")));
}

TEST_F(DatabaseTest, EmptyDeleteAndListTables)
{
    db->exec(QStringLiteral("INSERT INTO Client (Code_client) VALUES ('A')"));
    // Table names are accepted in any case and with the .db suffix.
    TableAdmin::emptyTable(*db, QStringLiteral("client.db"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 0);
    // listTables returns the tables in the order kSchema created them.
    EXPECT_EQ(
        TableAdmin::listTables(*db),
        (QStringList{QStringLiteral("Article"), QStringLiteral("Livraison"), QStringLiteral("Client")}));
    TableAdmin::deleteTable(*db, QStringLiteral("Livraison"));
    EXPECT_FALSE(db->tableExists(QStringLiteral("Livraison")));
    // Deleting a table that is already gone throws.
    EXPECT_THROW(TableAdmin::deleteTable(*db, QStringLiteral("Livraison")), EngineError);
}

// ---- locks across processes --------------------------------------------------

class LockHolder {
public:
    LockHolder(const QString &folder, const QStringList &tables)
    {
        // Starts the lock-holder helper with the folder and tables, then waits up to ten seconds
        // for its first output. status keeps that output trimmed, "LOCKED" once the locks are
        // held.
        proc.start(QStringLiteral(LOCK_HOLDER_PATH), QStringList{folder} + tables);
        proc.waitForStarted();
        proc.waitForReadyRead(10000);
        status = QString::fromUtf8(proc.readAllStandardOutput()).trimmed();
    }
    ~LockHolder()
    {
        // Kills the helper if it is still running, so a failed test doesn't leave it holding
        // locks.
        proc.kill();
        proc.waitForFinished();
    }
    void kill()
    {
        proc.kill(); // SIGKILL: no chance to unlock
        proc.waitForFinished();
    }
    // The helper process, owned by the holder.
    QProcess proc;
    QString status;
};

TEST_F(DatabaseTest, WriteLockOfAnotherProcessIsRefusedAtOnceAndDiesWithIt)
{
    LockHolder holder(dir.path(), {QStringLiteral("Article")});
    ASSERT_EQ(holder.status, QStringLiteral("LOCKED"));

    QElapsedTimer t;
    t.start();
    // The refusal must be TableBusy and must come within 500 ms, without waiting on the holder.
    try {
        db->lockTable(QStringLiteral("article.db"));
        FAIL() << "lock granted while another process holds it";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TableBusy);
    }
    EXPECT_LT(t.elapsed(), 500) << "a busy table must be refused at once";
    // checkWritable also refuses a table that another process has locked.
    EXPECT_THROW(db->checkWritable(QStringLiteral("Article")), EngineError);

    // Only Article is held, so Client locks and unlocks freely.
    EXPECT_NO_THROW(db->lockTable(QStringLiteral("Client")));
    db->unlockTable(QStringLiteral("Client"));

    holder.kill();
    // The server ends the session of a dead process as soon as its connection
    // drops, within milliseconds: a second is plenty.
    QElapsedTimer released;
    released.start();
    // The second argument allows a wait: 1000 on the server, 0 on files.
    EXPECT_NO_THROW(db->lockTable(QStringLiteral("Article"), onServer ? 1000 : 0));
    EXPECT_LT(released.elapsed(), 1000);
    db->unlockTable(QStringLiteral("Article"));
}

TEST_F(DatabaseTest, LocksAreReentrantPerConnectionAndExclusiveBetweenConnections)
{
    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(dir.path());
    other.open();
    // Client is taken twice on one connection. It stays held until it is unlocked twice, and other
    // is refused until then.
    db->lockTable(QStringLiteral("Client"));
    db->lockTable(QStringLiteral("Client"));
    EXPECT_NO_THROW(db->checkWritable(QStringLiteral("Client")));
    EXPECT_THROW(other.lockTable(QStringLiteral("Client")), EngineError);
    db->unlockTable(QStringLiteral("Client"));
    EXPECT_THROW(other.lockTable(QStringLiteral("Client")), EngineError) << "still held once";
    db->unlockTable(QStringLiteral("Client"));
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("Client")));
    other.close(); // closing releases every lock
    EXPECT_NO_THROW(db->lockTable(QStringLiteral("Client")));
}

TEST_F(DatabaseTest, TableLocksReleaseOnEveryPath)
{
    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(dir.path());
    other.open();
    other.lockTable(QStringLiteral("Livraison"));
    // Client is taken, Livraison refused: Client must be released again.
    EXPECT_THROW(TableLocks(*db, {QStringLiteral("Client"), QStringLiteral("Livraison")}), EngineError);
    EXPECT_FALSE(db->holdsWriteLock(QStringLiteral("Client")));
    {
        // The locks are taken when the object is made and all given back when the block ends.
        TableLocks locks(*db, {QStringLiteral("Client"), QStringLiteral("Article")});
        EXPECT_TRUE(db->holdsWriteLock(QStringLiteral("Article")));
    }
    EXPECT_FALSE(db->holdsWriteLock(QStringLiteral("Article")));
}

// ---- configuration, sessions, attach ------------------------------------------

// Tests that name fixed aliases ("quelsor") get an installation of their own
// on the server (a server database named by its own prefix), their schemas
// emptied first, so that parallel or repeated runs on one cluster never meet.
class OwnInstallation {
public:
    OwnInstallation(const char *prefix, const QStringList &aliases)
    {
        // Off the server there is nothing to set apart, and saved_ stays empty.
        if (!onServer)
            return;
        saved_ = server();
        // The copied settings differ only by the prefix, so the aliases below open in server
        // databases of their own.
        ServerSettings s = *saved_;
        s.databasePrefix = QString::fromLatin1(prefix);
        setServer(s);
        for (const QString &alias : aliases) {
            Database d(nullptr, QStringLiteral("empty"));
            d.setAliasName(alias);
            d.open();
            // Each alias is opened and dropped, so the test starts from empty schemas whatever an
            // earlier run left.
            d.dropDatabase();
        }
    }
    ~OwnInstallation()
    {
        // Restores the settings saved in the constructor; when saved_ is empty, nothing changes.
        if (saved_)
            setServer(saved_);
    }
    // Not copyable, so the settings are restored only once.
    OwnInstallation(const OwnInstallation &) = delete;
    OwnInstallation &operator=(const OwnInstallation &) = delete;

private:
    std::optional<ServerSettings> saved_;
};

TEST_F(DatabaseTest, AliasesResolveThroughTheConfigurationAndAttachJoinsBoth)
{
    OwnInstallation installation("tdvtest_alias_", {QStringLiteral("quelsor"), QStringLiteral("Societe")});
    QTemporaryDir base;
    EngineConfig::instance().setAlias(QStringLiteral("quelsor"), base.path());
    EngineConfig::instance().setAlias(QStringLiteral("Societe"), dir.path());
    // Redirecting to the same path reloads the aliases just written, and QUELSOR resolves in any
    // case.
    EngineConfig::redirect(EngineConfig::instance().path()); // reload from disk
    EXPECT_EQ(EngineConfig::instance().aliasPath(QStringLiteral("QUELSOR")), base.path());

    Session session(QStringLiteral("MaSession"));
    // Finding a session by name ignores case.
    EXPECT_EQ(Session::find(QStringLiteral("masession")), &session);
    Database *common = session.openDatabase(QStringLiteral("quelsor"));
    common->exec(QStringLiteral("CREATE TABLE pays (CODE VARCHAR(4), NOM_PAYS VARCHAR(50))"));
    common->exec(QStringLiteral("INSERT INTO pays VALUES ('FR', 'France')"));

    Database company(&session, QStringLiteral("database"));
    company.setAliasName(QStringLiteral("Societe"));
    company.open();
    // On files, the Societe folder is the fixture's, which already has Client; on the server, the
    // schema was just emptied.
    if (!company.tableExists(QStringLiteral("Client"))) // the server's schema of the alias is new
        TableAdmin::createTable(company, *schema.table(QStringLiteral("Client")));
    // Attaches the quelsor alias under the name quelsor, so the join reads its table as
    // quelsor.pays.
    company.attachAlias(QStringLiteral("quelsor"), QStringLiteral("quelsor"));
    company.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'FR')"));
    EXPECT_EQ(
        company
            .scalar(QStringLiteral("SELECT p.NOM_PAYS FROM Client c JOIN quelsor.pays p ON p.CODE = c.nom"))
            .toString(),
        QStringLiteral("France"));
    // An attach name that holds a semicolon is refused.
    EXPECT_THROW(company.attach(QStringLiteral("x; DROP"), base.path() + QStringLiteral("/y")), EngineError);
    // An alias that isn't configured throws.
    EXPECT_THROW(session.openDatabase(QStringLiteral("nowhere")), EngineError);
}

// Two companies and the common tables: each company reads and lists only its
// own tables, and joins the common ones inside its own unit of work.
TEST_F(DatabaseTest, CompaniesKeepTheirOwnTablesAndJoinTheCommonOnesInTheirUnitOfWork)
{
    OwnInstallation installation("tdvtest_join_",
                                 {QStringLiteral("quelsor"), QStringLiteral("SocA"), QStringLiteral("SocB")});
    QTemporaryDir base, a, b;
    EngineConfig &cfg = EngineConfig::instance();
    cfg.setAlias(QStringLiteral("quelsor"), base.path());
    cfg.setAlias(QStringLiteral("SocA"), a.path());
    cfg.setAlias(QStringLiteral("SocB"), b.path());

    Database common(nullptr, QStringLiteral("common"));
    common.setAliasName(QStringLiteral("quelsor"));
    common.open();
    common.exec(QStringLiteral("CREATE TABLE Users (Number INTEGER, Nom VARCHAR(20))"));
    common.exec(QStringLiteral("INSERT INTO Users (Number, Nom) VALUES (1, 'Ann'), (2, 'Bob')"));

    const TableDef &client = *schema.table(QStringLiteral("Client"));
    // Each company is a Database on its own alias, with its own Client rows and the common alias
    // attached as quelsor.
    const auto company = [&](const QString &alias, const QStringList &names) {
        auto db = std::make_unique<Database>(nullptr, alias);
        db->setAliasName(alias);
        db->open();
        TableAdmin::createTable(*db, client);
        for (int i = 0; i < names.size(); ++i)
            db->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
                     {alias + QString::number(i), names[i]});
        db->attachAlias(QStringLiteral("quelsor"), QStringLiteral("quelsor"));
        return db;
    };
    auto socA = company(QStringLiteral("SocA"), {QStringLiteral("Ann")});
    auto socB =
        company(QStringLiteral("SocB"), {QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")});

    const QString join =
        QStringLiteral("SELECT COUNT(*) FROM Client c JOIN quelsor.Users u ON u.Nom = c.nom");
    {
        // In SocA's unit of work, Ann and the new Bob both match a Users row, so the join counts 2
        // before the commit.
        Transaction tx(*socA);
        socA->exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('A9', 'Bob')"));
        EXPECT_EQ(socA->scalar(join).toInt(), 2) << "the join sees the unit of work's own row";
        tx.commit();
    }
    // In SocB, Ann and Bob match but Cy doesn't, so the join counts 2. SocA now has 2 clients and
    // SocB 3.
    EXPECT_EQ(socB->scalar(join).toInt(), 2);
    EXPECT_EQ(socA->scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 2);
    EXPECT_EQ(socB->scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 3);

    // The catalogue of a company is its own.
    EXPECT_EQ(socA->tableNames(), QStringList{QStringLiteral("Client")});
    ASSERT_EQ(common.tableNames().size(), 1); // made by hand: no name as defined on the server
    // Made by plain SQL, the name's case may differ by engine, so it is compared in lower case.
    EXPECT_EQ(common.tableNames()[0].toLower(), QStringLiteral("users"));
    // SocA's catalogue doesn't know the common users table.
    EXPECT_TRUE(socA->canonicalTableName(QStringLiteral("users")).isEmpty());
    EXPECT_EQ(socA->fieldDefs(QStringLiteral("Client")), client.fields);
    // Client has only its primary index.
    EXPECT_EQ(socB->indexDefs(QStringLiteral("Client")).size(), 1);

    // A database that is not there cannot be joined.
    try {
        // An alias with no database behind it gives NotFound.
        socA->attachAlias(QStringLiteral("ghost"), QStringLiteral("ghost"));
        ADD_FAILURE() << "attached a database that does not exist";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound) << e.message().toStdString();
    }
    // A file may be attached under any name; on the server the common
    // tables are their schema and keep its name.
    if (onServer)
        EXPECT_THROW(socA->attachAlias(QStringLiteral("common"), QStringLiteral("quelsor")), EngineError);

    // No alias may name one of the server's own schemas.
    if (onServer) {
        Database reserved(nullptr, QStringLiteral("reserved"));
        // An alias named like the server's public schema is refused with Config.
        reserved.setAliasName(QStringLiteral("Public"));
        try {
            reserved.open();
            ADD_FAILURE() << "a company opened in the server's public schema";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::Config) << e.message().toStdString();
        }
    }

    // A company deleted takes its tables and nothing else.
    socB->dropDatabase();
    // dropDatabase closes the company. openExisting then fails with NotFound instead of making it,
    // and leaves it closed.
    EXPECT_FALSE(socB->isOpen());
    try {
        socB->openExisting();
        ADD_FAILURE() << "a deleted company was opened as it stood";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound) << e.message().toStdString();
    }
    EXPECT_FALSE(socB->isOpen());
    // open makes the company again with no tables, while SocA and the common tables keep their
    // rows.
    socB->open(); // made anew, empty
    EXPECT_TRUE(socB->tableNames().isEmpty());
    EXPECT_EQ(socA->scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 2);
    EXPECT_EQ(common.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 2);
}

// Locks are per company: two companies' workstations writing the same table
// never wait on each other, while a second workstation of one company does.
TEST_F(DatabaseTest, TwoCompaniesLocksOnOneTableDoNotMeet)
{
    OwnInstallation installation("tdvtest_locks_", {QStringLiteral("SocA"), QStringLiteral("SocB")});
    QTemporaryDir a, b;
    EngineConfig::instance().setAlias(QStringLiteral("SocA"), a.path());
    EngineConfig::instance().setAlias(QStringLiteral("SocB"), b.path());
    const auto open = [&](const QString &alias) {
        auto db = std::make_unique<Database>(nullptr, alias);
        db->setAliasName(alias);
        db->open();
        return db;
    };
    auto a1 = open(QStringLiteral("SocA"));
    auto a2 = open(QStringLiteral("SocA"));
    auto b1 = open(QStringLiteral("SocB"));
    TableAdmin::createTable(*a1, *schema.table(QStringLiteral("Article")));
    TableAdmin::createTable(*b1, *schema.table(QStringLiteral("Article")));

    // a1 holds Article in SocA. b1 locks and writes SocB's Article freely, while a2, a second
    // connection of SocA, gets TableBusy.
    a1->lockTable(QStringLiteral("Article"));
    EXPECT_NO_THROW(b1->lockTable(QStringLiteral("Article")));
    EXPECT_NO_THROW(b1->checkWritable(QStringLiteral("Article")));
    try {
        a2->lockTable(QStringLiteral("Article"));
        ADD_FAILURE() << "the same company's table locked twice";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TableBusy);
    }
    EXPECT_THROW(a2->checkWritable(QStringLiteral("Article")), EngineError);
    // Both locks are given back before the open-lock checks.
    a1->unlockTable(QStringLiteral("Article"));
    b1->unlockTable(QStringLiteral("Article"));

    // Exclusive opens (restructures) of one table in two companies at once.
    {
        // An exclusive open in SocA leaves SocB's exclusive open free but refuses a shared open in
        // SocA; lockA ends with the block.
        auto lockA = a1->acquireOpenLock(QStringLiteral("Article"), true);
        EXPECT_NO_THROW(b1->acquireOpenLock(QStringLiteral("Article"), true));
        EXPECT_THROW(a2->acquireOpenLock(QStringLiteral("Article"), false), EngineError);
    }

    // A number taken in one company's open unit of work leaves the other
    // company's numbers free (a wait here would hit the time-out).
    if (onServer)
        b1->exec(QStringLiteral("SET lock_timeout = '3s'"));
    // Inside a1's open transaction, each company's first number is 1. On the server, b1 fails
    // after 3 seconds instead of waiting if the two shared a lock.
    Transaction tx(*a1);
    EXPECT_EQ(a1->nextAutoIncrement(QStringLiteral("Article"), QStringLiteral("Num_Ligne")), 1);
    EXPECT_EQ(b1->nextAutoIncrement(QStringLiteral("Article"), QStringLiteral("Num_Ligne")), 1);
    tx.commit();
}

// Runs on both registrations: it points the process at a server that is not
// there and puts the settings back.
TEST(ServerConnection, AServerThatCannotBeReachedSaysSo)
{
    const std::optional<ServerSettings> saved = server();
    QTemporaryDir nowhere;
    // The host is an empty temporary folder path, where no server answers.
    setServer(ServerSettings{nowhere.path(), 5432, QStringLiteral("tdvtest_"), QStringLiteral("nobody"), {}});
    Database db(nullptr, QStringLiteral("database"));
    db.setDirectory(nowhere.path());
    try {
        db.open();
        ADD_FAILURE() << "opened a database on no server";
    } catch (const EngineError &e) {
        // The error message says the server can't be reached.
        EXPECT_TRUE(e.message().contains(QStringLiteral("cannot be reached"))) << e.message().toStdString();
    }
    setServer(saved);
    // Checked after the settings are restored: the failed open leaves the database closed.
    EXPECT_FALSE(db.isOpen());
}

// Needs a server that answers: it runs on the server registration only.
TEST(ServerConnection, ARoleTheServerRefusesIsNamedOnTheServerRun)
{
    if (!onServer)
        GTEST_SKIP() << "needs the test server (the pg. registration runs it)";
    const std::optional<ServerSettings> saved = server();
    // The same settings as the run's, but with a role the server doesn't know.
    ServerSettings wrong = *saved;
    wrong.user = QStringLiteral("no_such_role");
    setServer(wrong);
    QTemporaryDir folder;
    Database db(nullptr, QStringLiteral("database"));
    db.setDirectory(folder.path());
    try {
        db.open();
        ADD_FAILURE() << "opened with a role the server does not know";
    } catch (const EngineError &e) {
        // The message names the refused role.
        EXPECT_TRUE(e.message().contains(QStringLiteral("refused the user \"no_such_role\"")))
            << e.message().toStdString();
    }
    setServer(saved);
}

TEST(EngineConfigTest, KeepsEntriesAndWritesThem)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/engine.cfg");
    {
        EngineConfig cfg(path);
        // A new configuration file gives two decimal digits and already has a net dir entry.
        EXPECT_EQ(cfg.decimalDigits(), 2);
        EXPECT_TRUE(cfg.hasEntry(QString::fromLatin1(EngineConfig::NetDirPath), QStringLiteral("net dir")));
        cfg.setNetDir(QStringLiteral("/srv/share"));
        cfg.setValue(QString::fromLatin1(EngineConfig::NumberPath),
                     QString::fromLatin1(EngineConfig::DecimalDigitsEntry), QStringLiteral("3"));
        // An alias name containing = is refused.
        EXPECT_THROW(cfg.setAlias(QStringLiteral("bad=name"), dir.path()), EngineError);
    }
    // A second instance on the same file reads back the net dir and the three digits set by the
    // first.
    EngineConfig again(path);
    EXPECT_EQ(again.netDir(), QStringLiteral("/srv/share"));
    EXPECT_EQ(again.decimalDigits(), 3);
}

} // namespace
