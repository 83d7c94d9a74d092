// The program start: refusals, installation types, the restore request and
// the way to the main window, on a fresh program folder.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/Server.h"
#include "platform/db/tests/server_env.h"
#include "platform/os/IniFile.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Cursors.h"
#include "shell/app/ProgramStart.h"
#include "shell/app/TMainForm.h"
#include "shell/app/TfmPassWord.h"
#include "shell/app/TfmSplashScreen.h"
#include "shell/tests/DialogTestSupport.h"
#include "testsupport/ProgramFolderFixture.h"

#include "platform/os/ProgramFolder.h"
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

using tdv::ui::Icon;

namespace {

class StartTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        previousHook = setTerminateHook([](int) {});
        options.splashMinimumMs = 0;
        options.instanceLockFolder = lockFolder.path();
    }
    void TearDown() override
    {
        setTerminateHook(previousHook);
        Language = 1;
        InstallType = QStringLiteral("M");
        RestoreAtStart = false;
        RestoreFile.clear();
        tdv::i18n::setLanguage(1);
        ProgramFolderTest::TearDown();
    }
    void writeSettings(const QString &language, std::optional<QString> installType)
    {
        tdv::os::IniFile setup(folder->root() + QStringLiteral("/setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), language);
        setup.save();
        if (installType) {
            tdv::os::IniFile quelsor(folder->root() + QStringLiteral("/quelsor.ini"));
            quelsor.writeString(QStringLiteral("NET_PARAM"), QStringLiteral("InstallType"), *installType);
            quelsor.save();
        }
    }
    QStringList folderEntries() const
    {
        QStringList entries;
        QDirIterator it(folder->root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries;
    }
    static bool splashExists()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfmSplashScreen *>(w))
                return true;
        return false;
    }
    bool lockIsFree() const
    {
        tdv::os::SingleInstance probe(tdv::os::SingleInstance::defaultName(), lockFolder.path());
        return probe.tryAcquire();
    }

    QTemporaryDir lockFolder;
    StartOptions options;
    TerminateHook previousHook;
};

// The test cluster's connection, without making it the process's server.
std::optional<tdv::db::ServerSettings> testCluster()
{
    std::optional<tdv::db::ServerSettings> cluster = tdv::db::testing::testClusterOnly();
    if (!cluster)
        return std::nullopt;
    tdv::db::ServerSettings s = *cluster;
    // Each test its own databases: the cluster serves the whole run.
    s.databasePrefix = QStringLiteral("tdvstart_%1_").arg(QRandomGenerator::global()->generate());
    return s;
}

// A server installation: quelsor.ini names the database server; the cases
// needing a running server use the throw-away cluster of the "pg."
// registration (TRADIVO_TEST_PG_STATE).
class ServerStartTest : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        cluster = testCluster();
    }
    void TearDown() override
    {
        tdv::db::setServer(std::nullopt);
        StartTest::TearDown();
    }
    // setup.ini in French, quelsor.ini of a server installation with the
    // section [DatabaseServer] when `server` is given.
    void writeServerSettings(const std::optional<tdv::db::ServerSettings> &server)
    {
        writeSettings(QStringLiteral("FR"), QStringLiteral("S"));
        if (!server)
            return;
        tdv::os::IniFile quelsor(folder->root() + QStringLiteral("/quelsor.ini"));
        const QString section = QStringLiteral("DatabaseServer");
        quelsor.writeString(section, QStringLiteral("Host"), server->host);
        quelsor.writeInteger(section, QStringLiteral("Port"), server->port);
        quelsor.writeString(section, QStringLiteral("Prefix"), server->databasePrefix);
        quelsor.writeString(section, QStringLiteral("User"), server->user);
        quelsor.save();
    }
    QByteArray settingsFile() const
    {
        QFile f(folder->root() + QStringLiteral("/quelsor.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs on the cluster as its administrator.
    void onCluster(const std::function<void(tdv::db::Database &)> &work)
    {
        tdv::db::setServer(*cluster);
        {
            tdv::db::Database db(nullptr, QStringLiteral("admin"));
            db.setAliasName(QStringLiteral("quelsor"));
            db.open();
            work(db);
        }
        tdv::db::setServer(std::nullopt);
    }

    std::optional<tdv::db::ServerSettings> cluster;
};

struct RefusalCase {
    const char *name;
    const char *language;
    std::optional<QString> installType; // nullopt: no quelsor.ini
    bool anotherInstance;
    bool withoutBase;
    StartStage stage;
    const char *text;
    Icon icon;
    bool lockTaken; // the start got as far as the instance lock
};

} // namespace

// Each refusal ends the start with its one box, before the data module; a
// refusal before step 10 leaves the program folder as it was.
TEST_F(StartTest, EachRefusalShowsItsBoxAndCreatesNothing)
{
    const RefusalCase cases[] = {
        {"second instance", "FR", QStringLiteral("M"), true, false, StartStage::AlreadyRunning,
         "Tradivo est déjà lancé.", Icon::Information, false},
        {"second instance in English", "EN", QStringLiteral("M"), true, false, StartStage::AlreadyRunning,
         "Tradivo is already running.", Icon::Information, false},
        {"no quelsor.ini", "FR", std::nullopt, false, false, StartStage::NoSettingsFile,
         "Impossible de lancer le programme : le fichier quelsor.ini est introuvable ou illisible.\n",
         Icon::Error, true},
        {"Arabic interface", "AR", QStringLiteral("M"), false, false, StartStage::LanguageRefused,
         "Cannot load application. APP_LANG section is not a correct value.\nImpossible de charger le "
         "programme : "
         "la valeur APP_LANG de setup.ini n'est pas correcte.",
         Icon::Error, false},
        {"unknown language", "DE", QStringLiteral("M"), false, false, StartStage::LanguageRefused,
         "Cannot load application. APP_LANG section is not a correct value.\nImpossible de charger le "
         "programme : "
         "la valeur APP_LANG de setup.ini n'est pas correcte.",
         Icon::Error, false},
        {"single workstation without base", "EN", QString(), false, true, StartStage::NoBaseFolder,
         "Cannot load, BASE folder not found. Please, restore it", Icon::Error, true},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        folder.reset(); // the old folder's end must not undo the new one's settings
        folder = std::make_unique<tdv::test::ProgramFolder>();
        writeSettings(QString::fromLatin1(c.language), c.installType);
        if (c.withoutBase)
            QDir(folder->basePath()).removeRecursively();
        std::optional<tdv::os::SingleInstance> running;
        if (c.anotherInstance) {
            running.emplace(tdv::os::SingleInstance::defaultName(), lockFolder.path());
            ASSERT_TRUE(running->tryAcquire());
        }
        const QStringList before = folderEntries();
        dialogtest::BoxRecorder boxes;
        {
            ProgramStart start({QStringLiteral("tradivo")}, options);
            EXPECT_FALSE(start.checkInstallation());
            EXPECT_EQ(start.stage(), c.stage);
            EXPECT_EQ(start.exitCode(), 1);
            EXPECT_EQ(DataModule1, nullptr);
            EXPECT_EQ(start.dataModule(), nullptr);
            if (!c.anotherInstance) {
                EXPECT_EQ(lockIsFree(), !c.lockTaken);
            }
        }
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromUtf8(c.text)))
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[0].icon, c.icon);
        EXPECT_FALSE(splashExists());
        QStringList after = folderEntries();
        // The refusal is in the error log too.
        const QString log = folder->root() + QStringLiteral("/ErrorLog.txt");
        EXPECT_TRUE(after.removeOne(log));
        if (c.stage == StartStage::NoBaseFolder) {
            // A single workstation gets its temp folder before the base check.
            EXPECT_TRUE(after.removeOne(folder->root() + QStringLiteral("/temp")));
        }
        EXPECT_EQ(after, before);
    }
}

// A common database that cannot be opened ends the start with the engine's
// message, after the data module and before any window.
TEST_F(StartTest, DataModuleFailureEndsTheStart)
{
    writeSettings(QStringLiteral("FR"), QStringLiteral("M"));
    QDir(folder->basePath()).removeRecursively();
    QDir().mkpath(folder->basePath()); // the folder is there, its tables are not
    dialogtest::BoxRecorder boxes;
    {
        ProgramStart start({QStringLiteral("tradivo"), QStringLiteral("restore"), QStringLiteral("x.bkp")},
                           options);
        EXPECT_FALSE(start.checkInstallation());
        EXPECT_EQ(start.stage(), StartStage::DataModuleFailed);
        EXPECT_EQ(start.exitCode(), 1);
        EXPECT_EQ(DataModule1, nullptr);
    }
    ASSERT_EQ(boxes.boxes.size(), 1); // no restore question after it
    EXPECT_EQ(boxes.boxes[0].icon, Icon::Error);
    EXPECT_FALSE(RestoreAtStart);
    EXPECT_FALSE(splashExists());
}

// From the installation type to the restore question: an empty type is a
// single workstation, an unknown one skips every check; "restore <file>"
// asks, No ends after the data module and before the splash, Yes records
// the request for the main window.
TEST_F(StartTest, InstallationTypeAndRestoreRequest)
{
    struct Case {
        const char *name;
        const char *language;
        QString installType;
        QStringList arguments;
        int answer;
        bool goesOn;
        QString expectedType;
        bool tempCreated;
        const char *question; // null: no box
        bool restoreAtStart;
        QString restoreFile;
    };
    const QString file = QStringLiteral("/media/usb/Societe.10-03-2025.(01).bkp");
    const Case cases[] = {
        {"empty type, restore declined",
         "FR",
         QString(),
         {"tradivo", "restore", file},
         tdv::ui::mrNo,
         false,
         "M",
         true,
         "\nest un fichier de sauvegarde. Voulez-vous le restaurer ?",
         false,
         QString()},
        {"unknown type, restore in capitals accepted",
         "EN",
         "X",
         {"tradivo", "RESTORE", file},
         tdv::ui::mrYes,
         true,
         "X",
         false,
         "\nis a backup file. Would you like to restore it?",
         true,
         file},
        {"restore without a file",
         "FR",
         "M",
         {"tradivo", "restore"},
         tdv::ui::mrYes,
         true,
         "M",
         true,
         "\nest un fichier de sauvegarde. Voulez-vous le restaurer ?",
         true,
         QString()},
        {"another first argument",
         "FR",
         "M",
         {"tradivo", "--restore", file},
         tdv::ui::mrYes,
         true,
         "M",
         true,
         nullptr,
         false,
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.reset(); // the old folder's end must not undo the new one's settings
        folder = std::make_unique<tdv::test::ProgramFolder>();
        writeSettings(QString::fromLatin1(c.language), c.installType);
        RestoreAtStart = false;
        RestoreFile = QStringLiteral("left over");
        dialogtest::BoxRecorder boxes(c.answer);
        {
            ProgramStart start(c.arguments, options);
            EXPECT_EQ(start.checkInstallation(), c.goesOn);
            EXPECT_EQ(InstallType, c.expectedType);
            EXPECT_NE(DataModule1, nullptr); // created before the question
            EXPECT_EQ(start.stage(), c.goesOn ? StartStage::NotStarted : StartStage::RestoreDeclined);
            EXPECT_EQ(start.exitCode(), 0);
            EXPECT_FALSE(splashExists());
        }
        EXPECT_EQ(DataModule1, nullptr);
        EXPECT_EQ(QFileInfo::exists(folder->root() + QStringLiteral("/temp")), c.tempCreated);
        if (!c.question) {
            EXPECT_TRUE(boxes.boxes.isEmpty());
            EXPECT_FALSE(RestoreAtStart);
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Information"));
        EXPECT_EQ(boxes.boxes[0].buttons, tdv::ui::Buttons::YesNo);
        EXPECT_EQ(boxes.boxes[0].text, c.arguments.value(2) + QString::fromUtf8(c.question));
        EXPECT_EQ(RestoreAtStart, c.restoreAtStart);
        if (c.restoreAtStart) {
            EXPECT_EQ(RestoreFile, c.restoreFile);
        }
    }
}

// The whole way to the main window: the splash stays its minimum time and
// is gone, the shared login dialog and the main window exist, the cursor is
// back to normal.
TEST_F(StartTest, ReachesTheMainWindowAfterTheSplash)
{
    writeSettings(QStringLiteral("FR"), QStringLiteral("M"));
    options.splashMinimumMs = 300;
    QWidget *reported = nullptr;
    options.onMainWindow = [&reported](QWidget *w) { reported = w; };
    dialogtest::BoxRecorder boxes;
    ProgramStart start({QStringLiteral("tradivo")}, options);
    ASSERT_TRUE(start.checkInstallation());
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(start.showSplashAndMainWindow());
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_EQ(start.stage(), StartStage::MainWindowShown);
    EXPECT_NE(qobject_cast<TMainForm *>(start.mainWindow()), nullptr);
    EXPECT_EQ(reported, start.mainWindow());
    EXPECT_NE(fmPassWord, nullptr);
    EXPECT_NE(ImageModule, 0u);
    EXPECT_FALSE(splashExists());
    EXPECT_EQ(tdv::ui::currentCursorShape(), Qt::ArrowCursor);
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

// The splash's mode and edition lines.
TEST(SplashScreen, ModeAndEditionLines)
{
    struct Case {
        const char *value;
        int language;
        const char *mode;
        const char *edition;
    };
    const Case cases[] = {
        {"M", 1, "Configuration : mono-poste", nullptr},    {"C", 2, "Client mode", nullptr},
        {"S", 1, "Configuration : serveur", nullptr},       {"X", 2, "", nullptr},
        {"expert", 2, nullptr, "Advanced edition"},         {"commercial", 1, nullptr, "Édition standard"},
        {"facturation", 2, nullptr, "Invoicing and sales"}, {"other", 1, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        if (c.mode) {
            EXPECT_EQ(TfmSplashScreen::InstallModeText(QString::fromLatin1(c.value), c.language),
                      QString::fromUtf8(c.mode));
        }
        if (c.edition) {
            EXPECT_EQ(TfmSplashScreen::EditionText(QString::fromLatin1(c.value), c.language),
                      QString::fromUtf8(c.edition));
        }
    }
}

// Causes a user can act on: a program folder that is not there is said
// before anything else (its language included), a common database file that
// is not a database is named.
TEST_F(StartTest, StartFailuresNameTheirCause)
{
    {
        const QString missing = folder->root() + QStringLiteral("/gone");
        tdv::os::setProgramFolder(missing);
        dialogtest::BoxRecorder boxes;
        {
            ProgramStart start({QStringLiteral("tradivo")}, options);
            EXPECT_FALSE(start.checkInstallation());
            EXPECT_EQ(start.stage(), StartStage::NoProgramFolder);
            EXPECT_EQ(start.exitCode(), 1);
        }
        tdv::os::setProgramFolder(folder->root());
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("son dossier est introuvable ou illisible")));
        EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("its folder is missing")));
        EXPECT_TRUE(boxes.boxes[0].text.contains(missing));
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
    {
        writeSettings(QStringLiteral("EN"), QStringLiteral("M"));
        const QString file = folder->basePath() + QStringLiteral("/tables.sqlite");
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        dialogtest::BoxRecorder boxes;
        {
            ProgramStart start({QStringLiteral("tradivo")}, options);
            EXPECT_FALSE(start.checkInstallation());
            EXPECT_EQ(start.stage(), StartStage::DataModuleFailed);
        }
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].icon, Icon::Error);
        EXPECT_TRUE(boxes.boxes[0].text.contains(file)) << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("not a database")));
        EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("network"), Qt::CaseInsensitive));
        QFile log(folder->root() + QStringLiteral("/ErrorLog.txt"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(file));
    }
}

#ifdef TRADIVO_PROGRAM_PATH
// A second start of the program in the same session brings the running
// window to the front and ends at once, without a box.
TEST_F(StartTest, ASecondStartBringsTheRunningWindowToTheFront)
{
    writeSettings(QStringLiteral("FR"), QStringLiteral("M"));
    dialogtest::BoxRecorder boxes;
    ProgramStart start({QStringLiteral("tradivo")}, options);
    ASSERT_TRUE(start.checkInstallation());
    // A user is logged in: the window coming up asks for nothing.
    UserLevel = 5;
    ASSERT_TRUE(start.showSplashAndMainWindow());
    QWidget *window = start.mainWindow();
    window->showMinimized();
    QCoreApplication::processEvents();

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRADIVO_HOME"), folder->root());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), lockFolder.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TRADIVO_PROGRAM_PATH), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    QElapsedTimer clock;
    clock.start();
    // The running program serves the request from its event loop.
    while (second.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(20);
    }
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished(2000);
        FAIL() << "the second start did not end";
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(boxes.boxes.isEmpty());
    UserLevel = 0;
}
#endif

// Each way the server can fail the start ends it with one box saying what is
// wrong, before the data module, with nothing written but the error log and
// no database server left chosen.
TEST_F(ServerStartTest, EachServerRefusalSaysWhatIsWrongAndWritesNothing)
{
    struct Case {
        const char *name;
        bool needsCluster;
        std::function<std::optional<tdv::db::ServerSettings>()> settings;
        StartStage stage;
        const char *text;
    };
    const auto unreachable = [] {
        tdv::db::ServerSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = 1; // nothing listens there
        s.databasePrefix = QStringLiteral("tradivo_");
        s.user = QStringLiteral("tradivo");
        return std::optional<tdv::db::ServerSettings>(s);
    };
    const auto asUser = [this](const QString &user) {
        tdv::db::ServerSettings s = *cluster;
        s.user = user;
        s.databasePrefix += QStringLiteral("new_"); // databases the user would have to make
        return std::optional<tdv::db::ServerSettings>(s);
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
        onCluster([](tdv::db::Database &db) {
            for (const char *role : {"tdv_nologin NOLOGIN", "tdv_norights LOGIN NOCREATEDB"}) {
                try {
                    db.exec(QStringLiteral("CREATE ROLE %1").arg(QLatin1String(role)));
                } catch (const tdv::db::EngineError &) {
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
        writeServerSettings(c.settings());
        const QStringList before = folderEntries();
        const QByteArray settings = settingsFile();
        dialogtest::BoxRecorder boxes;
        {
            ProgramStart start({QStringLiteral("tradivo")}, options);
            EXPECT_FALSE(start.checkInstallation());
            EXPECT_EQ(start.stage(), c.stage);
            EXPECT_EQ(start.exitCode(), 1);
            EXPECT_EQ(start.dataModule(), nullptr);
            EXPECT_EQ(DataModule1, nullptr);
        }
        EXPECT_FALSE(tdv::db::server().has_value());
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes[0].text.contains(QString::fromUtf8(c.text)))
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[0].icon, tdv::ui::Icon::Error);
        QStringList after = folderEntries();
        EXPECT_TRUE(after.removeOne(folder->root() + QStringLiteral("/ErrorLog.txt")));
        EXPECT_EQ(after, before);
        EXPECT_EQ(settingsFile(), settings);
    }
}

// With the common tables on the server, the start reads them there: the data
// module's databases open on the server, and what it copies into the global
// settings is the server's, not the files' beside the program.
TEST_F(ServerStartTest, TheDataModuleReadsTheCommonTablesOnTheServer)
{
    if (!cluster)
        GTEST_SKIP() << "needs the test server (the pg. registration runs it)";
    tdv::db::Database &files = folder->common(); // the delivered common database, opened on its file
    ASSERT_EQ(files.engine(), tdv::db::Engine::SQLite);
    tdv::db::setServer(*cluster);
    {
        tdv::db::Database common(nullptr, QStringLiteral("copy"));
        common.setAliasName(QStringLiteral("quelsor"));
        common.open();
        tdv::db::copyDatabase(files, common);
        common.exec(QStringLiteral("UPDATE config_db SET DECIMAL_CURRENCY = 7"));
    }
    tdv::db::setServer(std::nullopt);
    writeServerSettings(cluster);
    dialogtest::BoxRecorder boxes;
    {
        ProgramStart start({QStringLiteral("tradivo")}, options);
        ASSERT_TRUE(start.checkInstallation())
            << (boxes.boxes.isEmpty() ? std::string() : boxes.boxes[0].text.toStdString());
        ASSERT_NE(start.dataModule(), nullptr);
        EXPECT_EQ(DecimalCurrency, 7);
        tdv::db::Database *opened = start.dataModule()->Session1.openDatabase(QStringLiteral("quelsor"));
        EXPECT_EQ(opened->engine(), tdv::db::Engine::PostgreSQL);
        EXPECT_EQ(tdv::db::server()->host, cluster->host);
    }
    EXPECT_FALSE(tdv::db::server().has_value()) << "the server outlived the start that chose it";
}
