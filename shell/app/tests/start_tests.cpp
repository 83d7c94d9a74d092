// The program start: refusals, installation types, the restore request and
// the way to the main window, on a fresh program folder.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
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
