// The first run as the README describes it, on a program folder laid out
// afresh: start, log in, open the sample company without any box, create a
// second company and open it, switch the interface language both ways; and
// a copy of the program folder that works on its own data only.
#include "MainFormFixture.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/ProgramFolderSetup.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"
#include "shell/LibraryCall.h"
#include "shell/app/CommandDispatch.h"
#include "shell/app/ProgramStart.h"
#include "shell/app/TfrmLanguage.h"
#include "shell/tests/DialogTestSupport.h"

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using tdv::db::EngineConfig;

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QStringLiteral("/Tradivo");
        // What `tradivo-setup` and the first `run.sh` do.
        tdv::data::layOutProgramFolder(root, QStringLiteral("admin1"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/share")));
        QApplication::setQuitOnLastWindowClosed(false);
        // The program's libraries, built beside the tests as beside the program.
        CommandDispatch::ForgetLibraryEntries();
        useProgramFolder(root);
        options.splashMinimumMs = 0;
        options.instanceLockFolder = dir.path();
    }
    void TearDown() override
    {
        start.reset();
        SetLibraryFolder(QString());
        CommandDispatch::ForgetLibraryEntries();
        tdv::os::setProgramFolder(QString());
        qunsetenv("TRADIVO_HOME");
        qunsetenv("TRADIVO_ENGINE_CONFIG");
    }
    static void useProgramFolder(const QString &folder)
    {
        tdv::os::setProgramFolder(folder);
        EngineConfig::redirect(folder + QStringLiteral("/engine.cfg"));
        // The libraries the program loads find the installation as a
        // started program's do: from its environment.
        qputenv("TRADIVO_HOME", QFile::encodeName(folder));
        qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(folder + QStringLiteral("/engine.cfg")));
    }

    // Starts the program on the current program folder up to its main window.
    TMainForm &startProgram()
    {
        start.reset();
        UserLevel = 0;
        UserName.clear();
        start = std::make_unique<ProgramStart>(QStringList{QStringLiteral("tradivo")}, options);
        EXPECT_TRUE(start->checkInstallation());
        EXPECT_TRUE(start->showSplashAndMainWindow());
        auto *main = qobject_cast<TMainForm *>(start->mainWindow());
        main->closingPauseMs = 0;
        return *main;
    }
    // Runs the event loop until the script has answered every window.
    static bool runScript(ModalScript &script, const std::function<void()> &action = {})
    {
        if (action)
            action();
        QElapsedTimer clock;
        clock.start();
        while (!script.done() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return script.done() && script.unexpected() == 0;
    }
    // The main window's first activation: the login, then the folder list;
    // the installation's first opening of a company also shows the
    // first-start assistant, which the user may cancel.
    static bool logInAndOpen(TMainForm &main, const QString &company, bool firstOpening = false)
    {
        ModalScript script;
        script.login(QStringLiteral("admin"), QStringLiteral("admin1")).folder(company);
        if (firstOpening)
            script.closeWindow(QStringLiteral("TfrmFirstStartAssist"));
        return runScript(script, [&main] {
            main.show();
            main.activateWindow();
            QApplication::setActiveWindow(&main);
        });
    }
    void switchLanguage(TMainForm &main, bool english)
    {
        ModalScript script;
        script.then([english](QWidget *w) {
            auto *language = qobject_cast<TfrmLanguage *>(w);
            if (!language)
                return false;
            (english ? language->rbEnglish : language->rbFrench)->setChecked(true);
            QTest::mouseClick(language->cmdOk, Qt::LeftButton);
            return true;
        });
        EXPECT_TRUE(runScript(script, [&main] { CommandDispatch::Run(main, QStringLiteral("mnLang")); }));
    }
    QString companyFolderOfTheOpenDatabase() const
    {
        return QFileInfo(DataModule1->mydb.directory()).absolutePath();
    }

    tdv::test::SavedGlobals globals; // every global setting back as it was, also the language
    QTemporaryDir dir;
    QString root;
    StartOptions options;
    std::unique_ptr<ProgramStart> start;
};

TEST_F(FirstRun, FollowsTheReadme)
{
    dialogtest::BoxRecorder boxes(tdv::ui::mrYes);
    TMainForm &main = startProgram();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Tradivo"));

    // Log in as admin and open the sample company "Societe": the first-start
    // assistant (cancelled here), then only the advice to restart.
    ASSERT_TRUE(logInAndOpen(main, QStringLiteral("Societe"), true));
    EXPECT_TRUE(DossierOpen);
    EXPECT_EQ(AliasName, QStringLiteral("Societe"));
    EXPECT_EQ(companyFolderOfTheOpenDatabase(), QDir(root).absoluteFilePath(QStringLiteral("Societe")));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Après l'assistant, vous devez redémarrer le programme."));
    boxes.boxes.clear();
    EXPECT_FALSE(FirstStart);

    // A second company from the folder menu, then opened: the list starts on it.
    {
        ModalScript script;
        script.login(QStringLiteral("admin"), QStringLiteral("admin1"))
            .then([](QWidget *w) {
                auto *list = qobject_cast<TfmListeDossier *>(w);
                if (!list || list->mode() != TfmListeDossier::Create)
                    return false;
                list->edNomDossier->setText(QStringLiteral("Negoce"));
                list->cmdOkClick();
                return true;
            })
            // The assistant of a new company asks the administrator's
            // password first: declined, it shows nothing.
            .closeWindow(QStringLiteral("TfrmLogin"))
            .login(QStringLiteral("admin"), QStringLiteral("admin1"))
            .then([](QWidget *w) {
                auto *list = qobject_cast<TfmListeDossier *>(w);
                if (!list || list->mode() != TfmListeDossier::Open ||
                    DataModule1->table_alias.fieldByName(QStringLiteral("Nom_alias"))->asString() !=
                        QLatin1String("Negoce"))
                    return false;
                list->cmdOkClick();
                return true;
            });
        EXPECT_TRUE(
            runScript(script, [&main] { CommandDispatch::Run(main, QStringLiteral("mnNewDossier")); }));
    }
    EXPECT_TRUE(DossierOpen);
    EXPECT_EQ(AliasName, QStringLiteral("Negoce"));
    EXPECT_EQ(companyFolderOfTheOpenDatabase(), QDir(root).absoluteFilePath(QStringLiteral("Negoce")));
    for (const auto &box : boxes.boxes)
        ADD_FAILURE() << box.caption.toStdString() << ": " << box.text.toStdString();

    // English from the next start on, then French again.
    switchLanguage(main, true);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("La nouvelle langue s'appliquera au prochain démarrage du programme."));
    {
        TMainForm &english = startProgram();
        EXPECT_EQ(Language, 2);
        EXPECT_EQ(english.menuItem(QStringLiteral("mnQuit"))->text(), QStringLiteral("Quit"));
        QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No);
        EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text(), QStringLiteral("&No"));
        ASSERT_TRUE(logInAndOpen(english, QStringLiteral("Negoce")));
        EXPECT_EQ(english.windowTitle(), QStringLiteral("Tradivo - Advanced edition"));
        boxes.boxes.clear();
        switchLanguage(english, false);
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text,
                  QStringLiteral("The new language applies the next time the program starts."));
    }
    TMainForm &french = startProgram();
    EXPECT_EQ(Language, 1);
    EXPECT_EQ(french.menuItem(QStringLiteral("mnQuit"))->text(), QStringLiteral("Quitter"));
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text(), QStringLiteral("&Non"));
}

// A copy of a program folder (another installation, or the same one moved)
// reads and writes its own companies only. The folder list is relative to
// the program folder; the engine configuration's aliases must be too before
// this holds: enable the test together with them (today the copy's aliases
// still name the original's databases).
TEST_F(FirstRun, ACopiedProgramFolderWorksOnItsOwnData)
{
    dialogtest::BoxRecorder boxes(tdv::ui::mrYes);
    {
        TMainForm &main = startProgram();
        ASSERT_TRUE(logInAndOpen(main, QStringLiteral("Societe"), true));
    }
    start.reset();

    // The copy, with every file of the original.
    const QString copy = dir.path() + QStringLiteral("/Copie");
    // The folder itself first: the listing may give a file before any folder.
    ASSERT_TRUE(QDir().mkpath(copy));
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = copy + path.mid(root.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            ASSERT_TRUE(QFile::copy(path, target)) << target.toStdString();
    }

    useProgramFolder(copy);
    TMainForm &main = startProgram();
    ASSERT_TRUE(logInAndOpen(main, QStringLiteral("Societe")));
    EXPECT_EQ(companyFolderOfTheOpenDatabase(), QDir(copy).absoluteFilePath(QStringLiteral("Societe")));
    EXPECT_TRUE(DataModule1->Session1.openDatabase(QStringLiteral("quelsor"))->directory().startsWith(copy));
    DataModule1->mydb.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES (?, ?)"),
                           {QStringLiteral("CL0001"), QStringLiteral("Copie")});
    start.reset();

    // The original has not seen the copy's client.
    tdv::db::Database original(nullptr, QStringLiteral("original"));
    original.setDirectory(root + QStringLiteral("/Societe/data"));
    original.open();
    EXPECT_EQ(original.scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 0);
}

} // namespace

namespace {

// The pictures of the README: the login, the main window with a company
// open and the company creation dialog, written into the folder
// TRADIVO_SCREENS_DIR names, in the language TRADIVO_SCREENS_LANGUAGE gives
// ("FR" or "EN"); TRADIVO_SCREENS_HOME is the program folder to lay out.
TEST(Screens, DISABLED_RendersTheReadmePictures)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    const QString home = qEnvironmentVariable("TRADIVO_SCREENS_HOME");
    if (target.isEmpty() || home.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR and TRADIVO_SCREENS_HOME name where to work";
    const QString language = qEnvironmentVariable("TRADIVO_SCREENS_LANGUAGE", QStringLiteral("FR"));
    const QString suffix = language == QLatin1String("EN") ? QStringLiteral("-en") : QStringLiteral("-fr");
    QDir(home).removeRecursively();
    tdv::data::layOutProgramFolder(home, QStringLiteral("admin1"));
    tdv::os::IniFile setup(home + QStringLiteral("/setup.ini"));
    setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), language);
    setup.save();
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.path() + QStringLiteral("/share")));
    QApplication::setQuitOnLastWindowClosed(false);
    CommandDispatch::ForgetLibraryEntries();
    tdv::os::setProgramFolder(home);
    EngineConfig::redirect(home + QStringLiteral("/engine.cfg"));
    StartOptions options;
    options.splashMinimumMs = 0;
    options.instanceLockFolder = work.path();
    dialogtest::BoxRecorder boxes(tdv::ui::mrYes);
    auto settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    auto run = [](ModalScript &script) {
        QElapsedTimer clock;
        clock.start();
        while (!script.done() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return script.done();
    };
    {
        ProgramStart start({QStringLiteral("tradivo")}, options);
        ASSERT_TRUE(start.checkInstallation());
        ASSERT_TRUE(start.showSplashAndMainWindow());
        auto &main = *qobject_cast<TMainForm *>(start.mainWindow());
        main.resize(1100, 680);
        ModalScript script;
        script
            .then([&](QWidget *w) {
                auto *login = qobject_cast<TfmPassWord *>(w);
                if (!login)
                    return false;
                login->cboUserName->setCurrentText(QStringLiteral("admin"));
                login->edPassWord->setText(QStringLiteral("admin1"));
                EXPECT_TRUE(
                    login->grab().save(target + QStringLiteral("/login") + suffix + QStringLiteral(".png")));
                login->cmdOkClick();
                return true;
            })
            .folder(QStringLiteral("Societe"));
        main.show();
        main.activateWindow();
        QApplication::setActiveWindow(&main);
        ASSERT_TRUE(run(script));
        settle();
        EXPECT_TRUE(
            main.grab().save(target + QStringLiteral("/main-window") + suffix + QStringLiteral(".png")));

        // The creation dialog as the folder menu's New shows it.
        TfmListeDossier list(&main);
        list.SetMode(TfmListeDossier::Create);
        list.SetPicture(QStringLiteral("NEW1"));
        list.setWindowTitle(TMainForm::Text(QStringLiteral("strstrCreationDossier")));
        DataModule1->table_alias.open();
        list.show();
        list.edNomDossier->setText(QStringLiteral("Negoce"));
        settle();
        EXPECT_TRUE(
            list.grab().save(target + QStringLiteral("/new-company") + suffix + QStringLiteral(".png")));
        list.close();
        DataModule1->table_alias.close();
    }
    for (const auto &box : boxes.boxes)
        ADD_FAILURE() << box.text.toStdString();
    SetLibraryFolder(QString());
    CommandDispatch::ForgetLibraryEntries();
    tdv::os::setProgramFolder(QString());
    Language = 1;
    tdv::i18n::setLanguage(1);
    UserLevel = 0;
    DossierOpen = false;
}

} // namespace
