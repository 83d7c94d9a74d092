/*
 * Checks two paths of the engine layer. A two-table schema is created in a SQLite folder, filled
 * with edge values, copied with copyDatabase to the run's engine, and from there into a second
 * SQLite folder. Table names, field and index definitions, row checksums, cell values and
 * autoincrement marks must then match the source. The settings test writes an ini file with a
 * password in the clear and reads it through readServerSettings with a SecretStore. It checks that
 * the clear text is gone and that another store's key gives a Config error.
 */
#include "platform/db/Database.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/db/TableAdmin.h"
#include "platform/os/IniFile.h"
#include "platform/os/SecretStore.h"
#include "server_env.h"

#include <QFile>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tdv::db;

namespace {

// Runs at static initialisation, before any test. True puts the middle copy on PostgreSQL; false
// keeps it on SQLite.
const bool copyOnServer = tdv::db::testing::useTestServer();

// Article has an autoincrement key, fields of many type letters, a case-insensitive index and a
// descending one, so the round trip has each kind of definition to carry.
const char *kCopySchema = R"(
table Article.db password
  Num_Ligne     +
  Code_article  A 25
  Nom_Article   A 80
  PAMP          $
  Stock_actuel  N
  BLOQUE        L
  Date_peremption D
  Modifie_le    @
  Photo         G 10
  Notes         M
  primary Num_Ligne
  index CodeArticle Code_Article ci
  index NomArticle Nom_Article desc
end
table Client.db password
  Code_client   A 8
  nom           A 100
  primary Code_Client
end
)";

// Makes a Database for the folder on the given engine; the engine is set before the open that
// connects.
std::unique_ptr<Database> openIn(const QString &folder, Engine engine)
{
    auto db = std::make_unique<Database>(nullptr, QStringLiteral("database"));
    db->setEngine(engine);
    db->setDirectory(folder);
    db->open();
    return db;
}

// A company copied from its SQLite file to the run's engine (the server on
// the server run) and back into another SQLite file is the same, value for
// value: fields, indexes, rows, and the autoincrement numbers already given.
TEST(DatabaseCopy, ACompanyCopiedThereAndBackIsTheSame)
{
    QTemporaryDir a, middle, b;
    // The engine configuration is read from and written to a file inside a.
    EngineConfig::redirect(a.path() + QStringLiteral("/engine.cfg"));
    const SchemaSet schema = SchemaSet::parse(QString::fromUtf8(kCopySchema), QStringLiteral("test"));
    auto source = openIn(a.path(), Engine::SQLite);
    for (const TableDef &t : schema.tables())
        TableAdmin::createTable(*source, t);
    // Row 1 has quotes and a SQL comment in a code, accents, the date 1899-12-30, a time with
    // milliseconds, bytes including zero and a two-line note. Row 2 has a null code beside an
    // empty name, and nulls elsewhere. Row 7 has an empty byte array and a null note.
    const QVariantList rows[] = {
        {1, QStringLiteral("AR'1\"; --"), QString::fromUtf8("Crème brûlée"), 12.35, 0.1, 1,
         QDate(1899, 12, 30), QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0, 250)),
         QByteArray("\x00\x01\xff", 3), QStringLiteral("line 1\nline 2")},
        {2, QString(), QStringLiteral(""), -0.5, -1e300, 0, QVariant(), QVariant(), QVariant(), QVariant()},
        {7, QStringLiteral("AR7"), QStringLiteral("Zèbre"), 0.0, 123456789.125, 1, QDate(2026, 12, 31),
         QVariant(), QByteArray(), QString()},
    };
    for (const QVariantList &r : rows)
        source->exec(
            QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, PAMP, Stock_actuel, "
                           "BLOQUE, Date_peremption, Modifie_le, Photo, Notes) VALUES (?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?)"),
            r);
    source->exec(
        QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Dupont'), ('c2', NULL)"));
    // The mark of 9 is above the largest key, 7, so the copy must carry the mark itself: the next
    // number on the copy is 10, not 8.
    source->setAutoIncrementMark(QStringLiteral("Article"), QStringLiteral("Num_Ligne"), 9); // 8, 9 deleted

    auto there = openIn(middle.path(), copyOnServer ? Engine::PostgreSQL : Engine::SQLite);
    const QList<TableCopy> out = copyDatabase(*source, *there);
    ASSERT_EQ(out.size(), 2);
    // out[0] is Article, copied with its three rows.
    EXPECT_EQ(out[0].rows, 3);
    EXPECT_EQ(there->nextAutoIncrement(QStringLiteral("Article"), QStringLiteral("Num_Ligne")), 10);
    // Taking 10 moved the mark on; putting it back to 9 lets the final comparison of marks with
    // the source hold.
    there->setAutoIncrementMark(QStringLiteral("Article"), QStringLiteral("Num_Ligne"), 9);

    auto back = openIn(b.path(), Engine::SQLite);
    copyDatabase(*there, *back);
    EXPECT_EQ(back->tableNames(), source->tableNames());
    for (const QString &t : source->tableNames()) {
        // Each table must match in rows, field definitions and index definitions, compared member
        // by member.
        EXPECT_EQ(tableChecksum(*back, t), tableChecksum(*source, t)) << t.toStdString();
        EXPECT_EQ(back->fieldDefs(t), source->fieldDefs(t)) << t.toStdString();
        const QList<IndexDef> want = source->indexDefs(t), have = back->indexDefs(t);
        ASSERT_EQ(have.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            EXPECT_EQ(have[i].name, want[i].name);
            EXPECT_EQ(have[i].fields, want[i].fields);
            EXPECT_EQ(have[i].caseInsensitive, want[i].caseInsensitive);
            EXPECT_EQ(have[i].descending, want[i].descending);
        }
    }
    EXPECT_EQ(back->autoIncrementMarks(), source->autoIncrementMarks());
    const auto sourceRows = source->rows(QStringLiteral("SELECT * FROM Article ORDER BY Num_Ligne"));
    const auto backRows = back->rows(QStringLiteral("SELECT * FROM Article ORDER BY Num_Ligne"));
    ASSERT_EQ(backRows.size(), sourceRows.size());
    for (size_t i = 0; i < sourceRows.size(); ++i)
        for (int c = 0; c < sourceRows[i].size(); ++c) {
            // Each cell compares null-ness as well as text, so the null code and the empty name
            // must not turn into each other.
            EXPECT_EQ(backRows[i][c].isNull(), sourceRows[i][c].isNull()) << i << "," << c;
            EXPECT_EQ(backRows[i][c].toString(), sourceRows[i][c].toString()) << i << "," << c;
        }
}

TEST(ServerSettingsFile, KeepsThePasswordProtectedAndSaysWhatIsMissing)
{
    QTemporaryDir dir;
    const tdv::os::SecretStore secrets(dir.path() + QStringLiteral("/keys"));
    const QString path = dir.path() + QStringLiteral("/quelsor.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The password holds = and ; so the value must be read whole.
        f.write("[DatabaseServer]\nHost=db.local\nUser=tradivo\nPassword=s3cret=;x\n");
    }
    {
        tdv::os::IniFile ini(path);
        const ServerSettings s = readServerSettings(ini, secrets);
        EXPECT_EQ(s.host, QStringLiteral("db.local"));
        // The file gives no port or prefix, so these come from defaults.
        EXPECT_EQ(s.port, 5432);
        EXPECT_EQ(s.databasePrefix, QStringLiteral("tradivo_"));
        EXPECT_EQ(s.password, QStringLiteral("s3cret=;x"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reading rewrote the file with the password protected, so the clear text is gone, while a
    // second read still returns the password.
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("s3cret")) << "the password stays in the clear";
    tdv::os::IniFile again(path);
    EXPECT_EQ(readServerSettings(again, secrets).password, QStringLiteral("s3cret=;x"));

    // Another machine's key cannot open it: the message says what to do.
    const tdv::os::SecretStore otherMachine(dir.path() + QStringLiteral("/other"));
    // A store with another key can't unprotect it: readServerSettings throws a Config error that
    // tells the user to enter the password again.
    try {
        readServerSettings(again, otherMachine);
        FAIL() << "read a password protected with another key";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::Config);
        EXPECT_TRUE(e.message().contains(QStringLiteral("enter it again")));
    }
    // A file with no settings throws.
    tdv::os::IniFile empty(dir.path() + QStringLiteral("/none.ini"));
    EXPECT_THROW(readServerSettings(empty, secrets), EngineError);
}

} // namespace
