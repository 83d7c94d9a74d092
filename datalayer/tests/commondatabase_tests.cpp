// The delivered common database and the program-folder layout.
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/ProgramFolderSetup.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/TableAdmin.h"
#include "platform/os/IniFile.h"
#include "platform/os/PasswordHash.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace tdv::db;
using tdv::test::ProgramFolder;
using tdv::test::ProgramFolderTest;

namespace {

// Every table of the common schema must exist and pass verifyTable against its definition. The
// reference data must then be present: one config_db row, non-empty tax and payment tables, over
// 200 countries, postal codes for each of ag, fr, ts and mo, and fr as the configured postal-code
// set.
TEST_F(ProgramFolderTest, CommonDatabaseHasEveryTableAndTheReferenceRows)
{
    Database &db = folder->common();
    for (const TableDef &t : tdv::data::commonSchema().tables()) {
        ASSERT_TRUE(db.tableExists(t.name)) << t.name;
        EXPECT_TRUE(TableAdmin::verifyTable(db, t.name, &t).ok) << t.name;
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM config_db")).toInt(), 1);
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM taxe")).toInt(), 0);
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM REGLEMENT")).toInt(), 0);
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pays")).toInt(), 200);
    for (const char *set : {"ag", "fr", "ts", "mo"})
        EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM code_postaux WHERE CODE_PAYS = ?"),
                            {QString::fromLatin1(set)})
                      .toInt(),
                  0)
            << set;
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Table_code_postaux FROM config_db")).toString(),
              QStringLiteral("fr"));
}

// The admin row must hold a hash that does not contain the plain password, is recognised by
// isHashedForm and verifies only the right password. It must fit in 150 characters, and the
// account is level 5 and not connected.
TEST_F(ProgramFolderTest, AdministratorPasswordIsStoredHashedOnly)
{
    Database &db = folder->common();
    const auto rows =
        db.rows(QStringLiteral("SELECT Pwd, Level, Connected, account_locked FROM users WHERE UserName = ?"),
                {QStringLiteral("admin")});
    ASSERT_EQ(rows.size(), 1u);
    const QString stored = rows[0][0].toString();
    EXPECT_FALSE(stored.contains(QString::fromLatin1(ProgramFolder::AdminPassword)));
    EXPECT_TRUE(tdv::os::isHashedForm(stored));
    EXPECT_TRUE(tdv::os::verifyPassword(QString::fromLatin1(ProgramFolder::AdminPassword), stored));
    EXPECT_FALSE(tdv::os::verifyPassword(QStringLiteral("wrong"), stored));
    EXPECT_LE(stored.size(), 150);
    EXPECT_EQ(rows[0][1].toInt(), 5);
    EXPECT_EQ(rows[0][2].toInt(), 0);
}

// After a row is added to status, a second build over the same folder throws EngineError, and the
// "Mine" row is still there afterwards.
TEST_F(ProgramFolderTest, BuildingOverAnExistingDatabaseReplacesNothing)
{
    folder->common().exec(QStringLiteral("INSERT INTO status (Code_status, Libelle) VALUES (99, 'Mine')"));
    folder->common().close();
    EXPECT_THROW(tdv::data::buildCommonDatabase(folder->basePath(), QStringLiteral("x")), EngineError);
    EXPECT_EQ(folder->common()
                  .scalar(QStringLiteral("SELECT Libelle FROM status WHERE Code_status = 99"))
                  .toString(),
              QStringLiteral("Mine"));
}

// An empty password and one of kMaxPasswordLength + 1 characters both throw EngineError.
TEST(CommonDatabaseTest, AdministratorPasswordMustFitTheLoginBox)
{
    QTemporaryDir dir;
    EXPECT_THROW(tdv::data::buildCommonDatabase(dir.path(), QString()), EngineError);
    EXPECT_THROW(tdv::data::buildCommonDatabase(dir.path(), QString(tdv::data::kMaxPasswordLength + 1, 'x')),
                 EngineError);
}

// The cases cover LF and CRLF line ends, an empty last field, a quoted comma, doubled quotes
// giving one quote, a newline inside quotes, and a last record with no line end.
TEST(CommonDatabaseTest, CsvRecordsFollowTheQuotingRules)
{
    struct Case {
        QString text;
        QList<QStringList> records;
    } cases[] = {
        {QStringLiteral("a,b\n1,2\n"), {{"a", "b"}, {"1", "2"}}},
        {QStringLiteral("a,b\r\n1,\r\n"), {{"a", "b"}, {"1", ""}}},
        {QStringLiteral("a\n\"x, y\"\n"), {{"a"}, {"x, y"}}},
        {QStringLiteral("a\n\"say \"\"hi\"\"\"\n"), {{"a"}, {"say \"hi\""}}},
        {QStringLiteral("a\n\"two\nlines\"\n"), {{"a"}, {"two\nlines"}}},
        {QStringLiteral("a,b\n1,2"), {{"a", "b"}, {"1", "2"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tdv::data::parseCsv(c.text), c.records) << c.text.toStdString();
}

// Two rows load and 2 is returned. The empty Libelle after "51," is stored as NULL, not as an
// empty string. An unknown column, a label too long for its column and a non-numeric code each
// throw EngineError.
TEST_F(ProgramFolderTest, CsvRowsAreCheckedAgainstTheColumns)
{
    Database &db = folder->common();
    EXPECT_EQ(tdv::data::loadCsvRows(db, QStringLiteral("status"),
                                     QStringLiteral("Code_status,Libelle\n50,\"Coop, SCOP\"\n51,\n")),
              2);
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT Libelle FROM status WHERE Code_status = 51")).isNull());
    EXPECT_THROW(tdv::data::loadCsvRows(db, QStringLiteral("status"), QStringLiteral("Nope\n1\n")),
                 EngineError);
    EXPECT_THROW(tdv::data::loadCsvRows(db, QStringLiteral("status"),
                                        QStringLiteral("Code_status,Libelle\n52,Far too long a label\n")),
                 EngineError);
    EXPECT_THROW(tdv::data::loadCsvRows(db, QStringLiteral("status"), QStringLiteral("Code_status\nabc\n")),
                 EngineError);
}

// A single workstation's program folder ("M"): its common database is the
// SQLite file under base/, so it is not registered on the server run.
TEST(ProgramFolderSetupTest, LaysOutOnceAndKeepsTheFolderAfterwards)
{
    QTemporaryDir dir;
    // Per-user configuration locations resolve inside the temporary directory for the rest of this
    // test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    const QString root = dir.path() + QStringLiteral("/prog");
    EXPECT_TRUE(tdv::data::layOutProgramFolder(root, QStringLiteral("pw"))); // laid out now
    tdv::os::IniFile quelsor(root + QStringLiteral("/quelsor.ini"));
    EXPECT_EQ(quelsor.readString(QStringLiteral("NET_PARAM"), QStringLiteral("InstallType")),
              QStringLiteral("M"));
    // InstallType must be the first key written under NET_PARAM, not merely present.
    EXPECT_EQ(quelsor.keys(QStringLiteral("NET_PARAM")).first(), QStringLiteral("InstallType"));
    tdv::os::IniFile setup(root + QStringLiteral("/setup.ini"));
    EXPECT_EQ(setup.readString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG")),
              QStringLiteral("FR"));
    for (const char *f : {"lang.sib", "textorin.txt", "glyphova.map"})
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/base/") + QLatin1String(f))) << f;
    {
        // This Database is scoped to the block, so it is destroyed before the second layout runs.
        // It adds marie as a second user, whose survival shows the existing database is kept.
        Database db(nullptr, QStringLiteral("x"));
        db.setDirectory(root + QStringLiteral("/base"));
        db.open();
        db.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (2, 'marie', 3)"));
    }
    // The second call returns false and, even with an empty password, leaves both users in place.
    EXPECT_FALSE(tdv::data::layOutProgramFolder(root, QString())); // already laid out
    Database db(nullptr, QStringLiteral("y"));
    db.setDirectory(root + QStringLiteral("/base"));
    db.open();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 2);
    EngineConfig cfg(root + QStringLiteral("/engine.cfg"));
    EXPECT_EQ(cfg.aliasPath(QStringLiteral("quelsor")), root + QStringLiteral("/base"));
    const QString tablePassword = cfg.tablePassword();
    // The table password read back through EngineConfig has 11 characters, and the check below
    // confirms that this text does not appear in the file's raw bytes.
    EXPECT_EQ(tablePassword.size(), 11);
    QFile raw(root + QStringLiteral("/engine.cfg"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(raw.readAll()).contains(tablePassword))
        << "kept protected, never in the clear";
}

} // namespace
