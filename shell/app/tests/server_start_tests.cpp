// The start of a server installation: its data is on the database server
// named in quelsor.ini. The cases needing a running server use the
// throw-away cluster of the "pg." registration (TRADIVO_TEST_PG_STATE).
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/Server.h"
#include "platform/db/tests/server_env.h"
#include "platform/os/IniFile.h"
#include "shell/app/ProgramStart.h"
#include "shell/tests/DialogTestSupport.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <optional>

using namespace tdv::db;

namespace {

// The test cluster's connection, without making it the process's server.
std::optional<ServerSettings> testCluster()
{
    if (!tdv::db::testing::useTestServer())
        return std::nullopt;
    ServerSettings s = *server();
    setServer(std::nullopt);
    // Each test its own databases: the cluster serves the whole run.
    s.databasePrefix = QStringLiteral("tdvstart_%1_").arg(QRandomGenerator::global()->generate());
    return s;
}

class ServerStart : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        previousHook = setTerminateHook([](int) {});
        options.splashMinimumMs = 0;
        options.instanceLockFolder = lockFolder.path();
        cluster = testCluster();
    }
    void TearDown() override
    {
        setServer(std::nullopt);
        setTerminateHook(previousHook);
        InstallType = QStringLiteral("M");
        ProgramFolderTest::TearDown();
    }
    // setup.ini in French, quelsor.ini of a server installation with the
    // section [DatabaseServer] when `server` is given.
    void writeSettings(const std::optional<ServerSettings> &server)
    {
        tdv::os::IniFile setup(folder->root() + QStringLiteral("/setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), QStringLiteral("FR"));
        setup.save();
        tdv::os::IniFile quelsor(folder->root() + QStringLiteral("/quelsor.ini"));
        quelsor.writeString(QStringLiteral("NET_PARAM"), QStringLiteral("InstallType"), QStringLiteral("S"));
        if (server) {
            const QString section = QStringLiteral("DatabaseServer");
            quelsor.writeString(section, QStringLiteral("Host"), server->host);
            quelsor.writeInteger(section, QStringLiteral("Port"), server->port);
            quelsor.writeString(section, QStringLiteral("Prefix"), server->databasePrefix);
            quelsor.writeString(section, QStringLiteral("User"), server->user);
        }
        quelsor.save();
    }
    QStringList folderEntries() const
    {
        QStringList entries;
        QDirIterator it(folder->root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            entries << path + QLatin1Char(' ') +
                           QString::number(QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly)
                                               ? qHash(f.readAll())
                                               : 0);
        }
        entries.sort();
        return entries;
    }
    // Runs on the cluster as its administrator.
    void onCluster(const std::function<void(Database &)> &work)
    {
        setServer(*cluster);
        {
            Database db(nullptr, QStringLiteral("admin"));
            db.setAliasName(QStringLiteral("quelsor"));
            db.open();
            work(db);
        }
        setServer(std::nullopt);
    }

    QTemporaryDir lockFolder;
    StartOptions options;
    TerminateHook previousHook;
    std::optional<ServerSettings> cluster;
};

} // namespace

// Each way the server can fail the start ends it with one box saying what is
// wrong, before the data module, with nothing written but the error log and
// no database server left chosen.
TEST_F(ServerStart, EachServerRefusalSaysWhatIsWrongAndWritesNothing)
{
    struct Case {
        const char *name;
        bool needsCluster;
        std::function<std::optional<ServerSettings>()> settings;
        StartStage stage;
        const char *text;
    };
    const auto unreachable = [] {
        ServerSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = 1; // nothing listens there
        s.databasePrefix = QStringLiteral("tradivo_");
        s.user = QStringLiteral("tradivo");
        return std::optional<ServerSettings>(s);
    };
    const auto asUser = [this](const QString &user) {
        ServerSettings s = *cluster;
        s.user = user;
        s.databasePrefix += QStringLiteral("new_"); // databases the user would have to make
        return std::optional<ServerSettings>(s);
    };
    const Case cases[] = {
        {"no server section", false, [] { return std::nullopt; }, StartStage::NoServerSettings,
         "Les paramètres du serveur de base de données manquent ou sont incomplets dans quelsor.ini"},
        {"nothing listening", false, unreachable, StartStage::ServerNotReachable,
         "Le serveur de base de données 127.0.0.1 (port 1) ne répond pas."},
        {"unknown role", true, [&] { return asUser(QStringLiteral("tdv_nobody")); },
         StartStage::ServerRefused, "refuse l'utilisateur « tdv_nobody »"},
        {"role that may not log in", true, [&] { return asUser(QStringLiteral("tdv_nologin")); },
         StartStage::ServerRefused, "refuse l'utilisateur « tdv_nologin »"},
        {"role without the right to make the databases", true,
         [&] { return asUser(QStringLiteral("tdv_norights")); }, StartStage::ServerRefused,
         "refuse l'utilisateur « tdv_norights »"},
        {"server without the program's tables", true, [this] { return cluster; }, StartStage::NoServerData,
         "ne contient pas encore les tables communes de Tradivo"},
    };
    if (cluster)
        onCluster([](Database &db) {
            for (const char *role : {"tdv_nologin NOLOGIN", "tdv_norights LOGIN NOCREATEDB"}) {
                try {
                    db.exec(QStringLiteral("CREATE ROLE %1").arg(QLatin1String(role)));
                } catch (const EngineError &) {
                    // made by an earlier test of the run
                }
            }
        });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsCluster && !cluster)
            continue; // the "pg." registration runs it
        folder.reset();
        folder = std::make_unique<tdv::test::ProgramFolder>();
        writeSettings(c.settings());
        const QStringList before = folderEntries();
        dialogtest::BoxRecorder boxes;
        {
            ProgramStart start({QStringLiteral("tradivo")}, options);
            EXPECT_FALSE(start.checkInstallation());
            EXPECT_EQ(start.stage(), c.stage);
            EXPECT_EQ(start.exitCode(), 1);
            EXPECT_EQ(start.dataModule(), nullptr);
            EXPECT_EQ(DataModule1, nullptr);
        }
        EXPECT_FALSE(server().has_value());
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes[0].text.contains(QString::fromUtf8(c.text)))
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[0].icon, tdv::ui::Icon::Error);
        QStringList after = folderEntries();
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [&](const QString &e) {
                                       return e.startsWith(folder->root() + QStringLiteral("/ErrorLog.txt "));
                                   }),
                    after.end());
        EXPECT_EQ(after, before);
    }
}

// With the common tables on the server, the start reads them there: the data
// module's databases open on the server, and what it copies into the global
// settings is the server's, not the files' beside the program.
TEST_F(ServerStart, TheDataModuleReadsTheCommonTablesOnTheServer)
{
    if (!cluster)
        GTEST_SKIP() << "needs the test server (the pg. registration runs it)";
    Database &files = folder->common(); // the delivered common database, opened on its file
    ASSERT_EQ(files.engine(), Engine::SQLite);
    setServer(*cluster);
    {
        Database common(nullptr, QStringLiteral("copy"));
        common.setAliasName(QStringLiteral("quelsor"));
        common.open();
        copyDatabase(files, common);
        common.exec(QStringLiteral("UPDATE config_db SET DECIMAL_CURRENCY = 7"));
    }
    setServer(std::nullopt);
    writeSettings(cluster);
    dialogtest::BoxRecorder boxes;
    {
        ProgramStart start({QStringLiteral("tradivo")}, options);
        ASSERT_TRUE(start.checkInstallation())
            << (boxes.boxes.isEmpty() ? std::string() : boxes.boxes[0].text.toStdString());
        ASSERT_NE(start.dataModule(), nullptr);
        EXPECT_EQ(DecimalCurrency, 7);
        Database *opened = start.dataModule()->Session1.openDatabase(QStringLiteral("quelsor"));
        EXPECT_EQ(opened->engine(), Engine::PostgreSQL);
        EXPECT_EQ(server()->host, cluster->host);
    }
    EXPECT_FALSE(server().has_value()) << "the server outlived the start that chose it";
}
