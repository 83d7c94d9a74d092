#pragma once
// The start of the main program: everything from the moment the program file
// runs until the main window's message loop runs.
//
//   int main(int argc, char **argv) { return RunTradivo(argc, argv, StartOptions{}); }
//
// The sequence: interface language (setup.ini), one instance per user
// session, quelsor.ini and the installation type, the network checks of a
// client, the shared folder of a client or server, the local folders of a
// single workstation, the central data module, an optional restore request
// from the command line, the splash window and the main window. A client or
// server installation keeps its data on a database server: its settings are
// read from quelsor.ini (section [DatabaseServer], the password protected by
// the secret store) and the server is reached before any database opens.
// Each refusal
// shows one box (and writes it to the error log when it can) and ends the
// program; no window of the program is shown before the splash. A second
// start in the same user session brings the running program's window to the
// front and ends without a box.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLocalServer;
class TDataModule1;

namespace tdv::os {
class SingleInstance;
}

// The splash window stays at least this long on screen.
inline constexpr int kSplashMinimumMs = 7001;

struct StartOptions {
    // Minimum time the splash stays on screen. Only the tests and the start-up
    // benchmark shorten it; the program itself always uses the default.
    int splashMinimumMs = kSplashMinimumMs;
    // Folder of the single-instance lock; empty: the user's runtime folder.
    // Tests give their own so that they never meet a running program.
    QString instanceLockFolder;
    // Called once the main window exists, before the message loop runs.
    std::function<void(QWidget *mainWindow)> onMainWindow;
};

// Where the start ended.
enum class StartStage {
    NotStarted,
    NoProgramFolder,    // the program folder is missing or cannot be read
    LanguageRefused,    // setup.ini: APP_LANG is not "FR" or "EN"
    AlreadyRunning,     // another instance holds the lock
    NoSettingsFile,     // quelsor.ini is missing or cannot be read
    NoNetwork,          // client: the computer is not on a network
    HostNotAnswering,   // client: the server does not answer
    SharedFolderError,  // client or server: the shared folder check failed
    NoServerSettings,   // client or server: quelsor.ini names no usable database server
    ServerNotReachable, // client or server: the database server does not answer
    ServerRefused,      // client or server: the server refuses the user, its password or its rights
    NoServerData,       // client or server: the server holds no common tables of the program yet
    NoBaseFolder,       // single workstation: AppDir + "base" is missing
    DataModuleFailed,   // the central data module could not be created (the box names the database file)
    RestoreDeclined,    // "restore <file>" on the command line, answered No
    MainWindowShown,    // the main window exists: the program runs
};

class ProgramStart {
public:
    ProgramStart(const QStringList &arguments, StartOptions options = {});
    // Frees the main window, the login dialog and the data module, in that
    // order, releases the instance lock and takes back the error reporter and
    // the progress display it installed.
    ~ProgramStart();
    ProgramStart(const ProgramStart &) = delete;
    ProgramStart &operator=(const ProgramStart &) = delete;

    // Steps 2 to 12: true when the program may go on to the splash. False
    // when it must end: the box has been shown (stage() tells which step).
    bool checkInstallation();
    // Steps 13 to 16: the splash for its minimum time, then the main window,
    // shown. False when the main window could not be created (reported).
    bool showSplashAndMainWindow();

    StartStage stage() const { return stage_; }
    // The exit code the program ends with when the start stops.
    int exitCode() const { return exitCode_; }
    TDataModule1 *dataModule() const { return dataModule_.get(); }
    QWidget *mainWindow() const { return mainWindow_; }

private:
    // Shows the step's box (with `detail` on its own line), writes it to
    // the error log when the program folder takes it, and ends the start.
    void refuse(StartStage stage, bool error, const QString &detail = {});
    void refuseWith(StartStage stage, bool error, const QString &text);
    // Another instance runs: asks it to come to the front; true when it
    // took the request.
    bool bringRunningInstanceToFront();
    // This instance answers the requests of later starts.
    void listenForLaterStarts();
    // Client or server: reads the server's settings, makes every database
    // of the process open there and checks the server answers, accepts the
    // user and holds the common tables. False when refused (box shown).
    bool connectToServer();
    bool createDataModule();
    bool askRestore();
    void wireServices();

    QStringList arguments_;
    StartOptions options_;
    StartStage stage_ = StartStage::NotStarted;
    int exitCode_ = 0;
    bool servicesWired_ = false;
    bool serverSet_ = false; // this start chose the database server: undone at the end
    std::unique_ptr<tdv::os::SingleInstance> instance_;
    std::unique_ptr<QLocalServer> frontRequests_;
    std::unique_ptr<TDataModule1> dataModule_;
    QPointer<QWidget> mainWindow_;
};

// The whole program: makes the application object when none exists, runs the
// start and then the message loop; returns the program's exit code.
int RunTradivo(int argc, char **argv, const StartOptions &options);
