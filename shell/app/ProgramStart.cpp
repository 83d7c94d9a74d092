#include "shell/app/ProgramStart.h"

#include "catalogue/ArticleSheet.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/folders/DatabaseFileCheck.h"
#include "datalayer/folders/FolderList.h"
#include "datalayer/reports/ReportFunctions.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/TfmCreateTable.h"
#include "libs/backup/ops/CompanyBackup.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Server.h"
#include "platform/i18n/StandardTexts.h"
#include "platform/i18n/Translator.h"
#include "platform/os/IniFile.h"
#include "platform/os/Network.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SecretStore.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "purchasing/LandedCostPages.h"
#include "purchasing/TfmCategorieCharge.h"
#include "shell/LibraryCall.h"
#include "shell/ShellReportHooks.h"
#include "shell/TfmWait.h"
#include "shell/app/SerialNumberHooks.h"
#include "shell/app/TMainForm.h"
#include "shell/app/TfmPassWord.h"
#include "shell/app/TfmSplashScreen.h"
#include "stock/StockWindows.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProgressBar>

namespace {

// The texts of the start, chosen once by Language (step 4).
struct Refusal {
    const char *french;
    const char *english;
};

const Refusal kAlreadyRunning{"Tradivo est déjà lancé.", "Tradivo is already running."};
const Refusal kNoSettingsFile{"Impossible de lancer le programme : le fichier quelsor.ini est introuvable ou "
                              "illisible.",
                              "Cannot start the program: the file quelsor.ini is missing or cannot be read."};
const Refusal kNoNetwork{
    "Votre ordinateur n'est pas connecté au réseau.\rVérifiez que le câble n'est pas débranché.",
    "Your computer is not connected to the network"};
const Refusal kHostNotAnswering{
    "Erreur. La machine hôte ne répond pas, pour l'une des raisons suivantes : \r1) - votre machine n'est "
    "pas "
    "connectée au réseau ;\r2) - le nom de la machine hôte n'est pas correctement paramétré ;\r3) - la "
    "machine "
    "hôte n'est pas démarrée et connectée au réseau.",
    "Error. Host not responding. Maybe hostname not set correctly or not connected"};
const Refusal kSharedFolderError{
    "Erreur. Le dossier partagé n'est pas accessible. Vérifiez vos paramètres de connexion.",
    "Error. The shared folder is not reachable. Please check your connection settings."};
const Refusal kNoBaseFolder{"Chargement impossible. Dossier BASE introuvable",
                            "Cannot load, BASE folder not found. Please, restore it"};

// The database server of a client or server installation. {host}, {port} and {user}
// stand for the settings.
const Refusal kNoServerSettings{
    "Les paramètres du serveur de base de données manquent ou sont incomplets dans quelsor.ini (section "
    "[DatabaseServer] : Host, Port, User, Password).",
    "The database server settings are missing or incomplete in quelsor.ini (section [DatabaseServer]: Host, "
    "Port, User, Password)."};
const Refusal kServerNotReachable{"Le serveur de base de données {host} (port {port}) ne répond pas. "
                                  "Vérifiez qu'il est démarré et que ce poste "
                                  "peut le joindre.",
                                  "The database server {host} (port {port}) does not answer. Check that it "
                                  "is running and that this workstation "
                                  "can reach it."};
const Refusal kServerRefused{
    "Le serveur de base de données {host} refuse l'utilisateur « {user} » ou ne lui donne pas les droits "
    "nécessaires. Vérifiez l'utilisateur, son mot de passe et ses droits sur le serveur.",
    "The database server {host} refuses the user \"{user}\" or does not give it the rights it needs. Check "
    "the "
    "user, its password and its rights on the server."};
const Refusal kServerUnusable{"Le serveur de base de données {host} ne peut pas être utilisé.",
                              "The database server {host} cannot be used."};
const Refusal kNoServerData{
    "Le serveur de base de données {host} ne contient pas encore les tables communes de Tradivo. Copiez-les "
    "depuis le poste qui les détient : tradivo-setup copy-to-server <dossier base> quelsor ...",
    "The database server {host} does not hold the common tables of Tradivo yet. Copy them from the "
    "workstation "
    "that holds them: tradivo-setup copy-to-server <base folder> quelsor ..."};

// Said before the interface language is known: both languages.
const char *const kNoProgramFolder =
    "Impossible de lancer le programme : son dossier est introuvable ou illisible.\r"
    "Cannot start the program: its folder is missing or cannot be read.";

// The request a later start sends to the running program.
const QByteArray kFrontRequest("front\n");

QString frontRequestsPath(const tdv::os::SingleInstance &instance)
{
    return instance.lockFilePath() + QStringLiteral(".front");
}

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    // A dialog the user left open stays above its window.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

QString chosen(const Refusal &r)
{
    return QString::fromUtf8(Language == 2 ? r.english : r.french);
}

const Refusal &refusalOf(StartStage stage)
{
    switch (stage) {
    case StartStage::AlreadyRunning:
        return kAlreadyRunning;
    case StartStage::NoSettingsFile:
        return kNoSettingsFile;
    case StartStage::NoNetwork:
        return kNoNetwork;
    case StartStage::HostNotAnswering:
        return kHostNotAnswering;
    case StartStage::SharedFolderError:
        return kSharedFolderError;
    case StartStage::NoServerSettings:
        return kNoServerSettings;
    case StartStage::ServerNotReachable:
        return kServerNotReachable;
    case StartStage::ServerRefused:
        return kServerRefused;
    case StartStage::NoServerData:
        return kNoServerData;
    default:
        return kNoBaseFolder;
    }
}

// The wait window as the progress display of folder creation.
class WaitWindowProgress : public tdv::data::CreationProgress {
public:
    explicit WaitWindowProgress(QWidget *owner) : wait_(new TfmWait(owner)) { fmWait = wait_.get(); }
    void begin(const QString &caption, int maximum) override
    {
        wait_->setWindowTitle(caption);
        wait_->PbProgress->setRange(0, maximum);
        wait_->PbProgress->setValue(0);
        wait_->PbProgress->show();
        wait_->show();
    }
    void setText(const QString &text) override { wait_->Label1->setText(text); }
    void setPosition(int position) override { wait_->SetProgress(position); }

private:
    std::unique_ptr<TfmWait> wait_;
};

} // namespace

ProgramStart::ProgramStart(const QStringList &arguments, StartOptions options)
    : arguments_(arguments), options_(std::move(options))
{
}

ProgramStart::~ProgramStart()
{
    delete mainWindow_.data();
    if (fmPassWord) {
        delete fmPassWord;
        fmPassWord = nullptr;
    }
    dataModule_.reset();
    if (serverSet_)
        tdv::db::setServer(std::nullopt);
    if (servicesWired_) {
        tdv::ui::setErrorReporter({});
        tdv::data::setCreationProgressFactory({});
        TDataModule1::setLineProgressHook({});
    }
}

void ProgramStart::refuse(StartStage stage, bool error, const QString &detail)
{
    QString text = chosen(refusalOf(stage));
    if (!detail.isEmpty())
        text += QLatin1Char('\r') + detail;
    refuseWith(stage, error, text);
}

void ProgramStart::refuseWith(StartStage stage, bool error, const QString &text)
{
    stage_ = stage;
    exitCode_ = 1;
    // The log is a file of the program folder: written when there is one.
    if (QFileInfo(AppDir).isDir())
        WriteErrorLog(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')),
                      QStringLiteral("ProgramStart"));
    tdv::ui::warningBeep();
    const QString caption = error ? (Language == 2 ? QStringLiteral("Error") : QStringLiteral("Erreur"))
                                  : QStringLiteral("Information");
    tdv::ui::messageBox(caption, text, error ? tdv::ui::Icon::Error : tdv::ui::Icon::Information);
}

bool ProgramStart::bringRunningInstanceToFront()
{
    QLocalSocket socket;
    socket.connectToServer(frontRequestsPath(*instance_));
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kFrontRequest);
    if (!socket.waitForBytesWritten(1000))
        return false;
    // The running program answers once its window has been brought up.
    return socket.waitForReadyRead(2000) && socket.readAll().startsWith("ok");
}

void ProgramStart::listenForLaterStarts()
{
    const QString path = frontRequestsPath(*instance_);
    // This instance holds the lock: a socket file left there is a dead one's.
    QLocalServer::removeServer(path);
    frontRequests_ = std::make_unique<QLocalServer>();
    frontRequests_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!frontRequests_->listen(path)) {
        frontRequests_.reset(); // later starts then show their box
        return;
    }
    QObject::connect(frontRequests_.get(), &QLocalServer::newConnection, frontRequests_.get(), [this] {
        while (QLocalSocket *client = frontRequests_->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (!client->readAll().startsWith(kFrontRequest.trimmed()))
                    return;
                bringToFront(mainWindow_);
                client->write(mainWindow_ ? "ok\n" : "starting\n");
                client->flush();
            });
        }
    });
}

bool ProgramStart::checkInstallation()
{
    // 2. The program folder (TRADIVO_HOME, else the executable's folder):
    //    without it nothing else can be read, not even the language.
    AppDir = tdv::os::programFolder() + QLatin1Char('/');
    {
        const QFileInfo folder(AppDir);
        if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable()) {
            refuseWith(StartStage::NoProgramFolder, true,
                       QString::fromUtf8(kNoProgramFolder) + QLatin1Char('\r') +
                           QDir::toNativeSeparators(AppDir));
            return false;
        }
    }

    // 3. The interface language: a refused value has shown its own box.
    if (!ReadWriteLanguage(Language, QStringLiteral("r"))) {
        stage_ = StartStage::LanguageRefused;
        exitCode_ = 1;
        return false;
    }
    // Qt's own texts (standard buttons, edit menus) in that language too.
    tdv::i18n::installStandardTexts();

    // 5. One instance per user session. A lock that cannot be taken for
    //    another reason than a running instance (no runtime folder) does not
    //    keep the program from starting. A running instance is brought to the
    //    front; the box shows only when it cannot be reached.
    instance_ = std::make_unique<tdv::os::SingleInstance>(tdv::os::SingleInstance::defaultName(),
                                                          options_.instanceLockFolder);
    if (instance_->tryAcquire()) {
        listenForLaterStarts();
    } else if (instance_->errorString().startsWith(QLatin1String("another instance"))) {
        if (bringRunningInstanceToFront()) {
            stage_ = StartStage::AlreadyRunning;
            exitCode_ = 0;
            return false;
        }
        refuse(StartStage::AlreadyRunning, false);
        return false;
    }

    // 6. The installation's settings file must exist and be readable.
    {
        const QFileInfo settings(AppDir + QStringLiteral("quelsor.ini"));
        if (!settings.isFile() || !settings.isReadable()) {
            refuse(StartStage::NoSettingsFile, true, QDir::toNativeSeparators(settings.filePath()));
            return false;
        }
    }

    // 7. Installation type ("M" when the file gives none).
    ReadWriteNetParams(QStringLiteral("r"), {}, {}, {}, {}, {}, {}, {}, {});
    if (InstallType.isEmpty())
        InstallType = QStringLiteral("M");

    // 8. A client needs the network and its server.
    if (InstallType == QLatin1String("C")) {
        if (!tdv::os::networkPresent()) {
            refuse(StartStage::NoNetwork, true);
            return false;
        }
        double averageMs = 0;
        if (!PingHost(Host, 4, averageMs)) {
            refuse(StartStage::HostNotAnswering, true);
            return false;
        }
    }

    // 9. Clients and servers use the shared folder; its state is not
    //    examined here (an earlier start may have connected it already).
    if (InstallType == QLatin1String("C") || InstallType == QLatin1String("S")) {
        try {
            MapNetworkDrive(NetworkDrive, NetAppPath, NetUserName, true, NetPassword);
        } catch (...) {
            refuse(StartStage::SharedFolderError, true);
            return false;
        }
    }

    // 9b. Clients and servers keep their data on the database server,
    //     chosen before any database opens.
    if (InstallType == QLatin1String("C") || InstallType == QLatin1String("S")) {
        if (!connectToServer())
            return false;
    }

    // 10. A single workstation keeps its folders beside the program.
    if (InstallType == QLatin1String("M")) {
        QDir().mkpath(AppDir + QStringLiteral("temp")); // a failure shows later, where it matters
        if (!QFileInfo(AppDir + QStringLiteral("base")).isDir()) {
            refuse(StartStage::NoBaseFolder, true);
            return false;
        }
    }

    // A backup or restore a crash interrupted: its company put back, its
    // work folders removed, before any company opens.
    const tdv::backup::LeftoverCleanup leftovers = tdv::backup::cleanBackupLeftovers(AppDir);
    for (const QString &company : leftovers.putBack)
        WriteErrorLog(QStringLiteral("Interrupted restore undone: ") + company,
                      QStringLiteral("ProgramStart"));
    for (const QString &work : leftovers.removed)
        WriteErrorLog(QStringLiteral("Work folder removed: ") + work, QStringLiteral("ProgramStart"));

    // 11. The central data module.
    if (!createDataModule())
        return false;
    wireServices();
    // Companies listed with the absolute path of this program folder are
    // listed relative to it, as new ones are.
    try {
        MakeFolderListRelative(*dataModule_->Session1.openDatabase(QStringLiteral("quelsor")));
    } catch (const std::exception &e) {
        WriteErrorLog(QString::fromUtf8(e.what()), QStringLiteral("ProgramStart"));
    }
    // A missing, damaged or foreign library: said in a box, the program goes on.
    ReportLibraryProblemsAtStart();

    // 12. A restore request from the command line.
    return askRestore();
}

bool ProgramStart::connectToServer()
{
    tdv::db::ServerSettings settings;
    try {
        tdv::os::IniFile ini(AppDir + QStringLiteral("quelsor.ini"));
        settings = tdv::db::readServerSettings(ini, tdv::os::SecretStore());
    } catch (const std::exception &e) {
        // A missing host or user, a port that is none, a password this
        // machine cannot open, a key store that cannot be read.
        refuse(StartStage::NoServerSettings, true, QString::fromUtf8(e.what()));
        return false;
    }
    tdv::db::setServer(settings);
    serverSet_ = true;
    const auto refuseServer = [&](StartStage stage, const QString &detail, const Refusal *lead = nullptr) {
        tdv::db::setServer(std::nullopt);
        serverSet_ = false;
        QString text = chosen(lead ? *lead : refusalOf(stage));
        text.replace(QLatin1String("{port}"), QString::number(settings.port))
            .replace(QLatin1String("{user}"), settings.user)
            .replace(QLatin1String("{host}"), settings.host);
        refuseWith(stage, true, detail.isEmpty() ? text : text + QLatin1Char('\r') + detail);
    };
    // The common database tells at once whether the server answers, takes
    // the user and holds the program's tables.
    try {
        tdv::db::Database common(nullptr, QStringLiteral("quelsor_check"));
        common.setAliasName(QStringLiteral("quelsor"));
        common.open();
        if (!common.tableExists(QStringLiteral("config_db"))) {
            refuseServer(StartStage::NoServerData, {});
            return false;
        }
    } catch (const tdv::db::EngineError &e) {
        switch (e.code()) {
        case tdv::db::ErrorCode::ServerUnreachable:
            refuseServer(StartStage::ServerNotReachable, e.message());
            break;
        case tdv::db::ErrorCode::AccessDenied:
            refuseServer(StartStage::ServerRefused, e.message());
            break;
        default: // the driver missing, a server failing in its own way
            refuseServer(StartStage::ServerNotReachable, e.message(), &kServerUnusable);
            break;
        }
        return false;
    }
    return true;
}

bool ProgramStart::createDataModule()
{
    try {
        dataModule_ = std::make_unique<TDataModule1>();
        dataModule_->DataModuleCreate();
        return true;
    } catch (...) {
        // Without its data the program cannot run: say why and end. A file
        // that is missing, unreadable or no database is named with its cause.
        const std::exception_ptr error = std::current_exception();
        dataModule_.reset();
        const QString file =
            DatabaseFileOf(tdv::db::EngineConfig::instance().aliasPath(QStringLiteral("quelsor")));
        const QString cause = DatabaseFileProblem(file);
        if (!cause.isEmpty()) {
            refuseWith(
                StartStage::DataModuleFailed, true,
                tdv::i18n::byLanguage(QStringLiteral("Impossible d'ouvrir la base de données commune :"),
                                      QStringLiteral("Cannot open the common database:")) +
                    QLatin1Char('\r') + QDir::toNativeSeparators(file) + QLatin1Char('\r') + cause);
            return false;
        }
        tdv::ui::warningBeep();
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            WriteErrorLog(QString::fromUtf8(e.what()), QStringLiteral("ProgramStart"));
        } catch (...) {
        }
        tdv::ui::handleException(error);
        stage_ = StartStage::DataModuleFailed;
        exitCode_ = 1;
        return false;
    }
}

void ProgramStart::wireServices()
{
    servicesWired_ = true;
    // Errors that reach the boundary of a user action go to ErrorLog.txt too.
    tdv::ui::setErrorReporter([](const QString &message) {
        WriteErrorLog(message, QStringLiteral("Application.HandleException"));
    });
    RegisterReportFunctions();
    InstallFormShowHook();
    tdv::data::setCreationProgressFactory([](QWidget *owner) -> std::unique_ptr<tdv::data::CreationProgress> {
        return std::make_unique<WaitWindowProgress>(owner);
    });
    InstallShellReportHooks();
    InstallStockWindows();
    InstallSerialNumberHooks();
    InstallSupplierInvoicePages();
    InstallFamilyChargePicker();
    tdv::catalogue::setArticleSheetPasswordCheck([](const QString &caption) {
        return MainForm ? MainForm->AskPassword(caption) : AskPassword(caption);
    });
    // Long recomputations name each line in the wait window while one shows.
    TDataModule1::setLineProgressHook([](const QString &text) {
        if (!fmWait || !fmWait->isVisible())
            return;
        fmWait->Label1->setText(text);
        fmWait->SetProgress(fmWait->PbProgress->value() + 1);
    });
}

bool ProgramStart::askRestore()
{
    if (arguments_.size() < 2 || arguments_.at(1).compare(QLatin1String("restore"), Qt::CaseInsensitive) != 0)
        return true;
    const QString file = arguments_.value(2);
    const QString question = Language == 2
                                 ? QStringLiteral("is a backup file. Would you like to restore it?")
                                 : QStringLiteral("est un fichier de sauvegarde. Voulez-vous le restaurer ?");
    tdv::ui::defaultBeep();
    const int answer = tdv::ui::messageBox(QStringLiteral("Information"), file + QLatin1Char('\r') + question,
                                           tdv::ui::Icon::Information, tdv::ui::Buttons::YesNo);
    if (answer != tdv::ui::mrYes) {
        stage_ = StartStage::RestoreDeclined;
        exitCode_ = 0;
        return false;
    }
    // The main window acts on it at its first activation, where the user
    // chooses the folder to restore into.
    RestoreAtStart = true;
    RestoreFile = file;
    return true;
}

bool ProgramStart::showSplashAndMainWindow()
{
    try {
        // 13 to 16: the database-wait cursor until the main window exists.
        tdv::ui::WaitCursor wait;

        // 14. The splash, for its minimum time.
        {
            auto splash = std::make_unique<TfmSplashScreen>(nullptr);
            splash->show();
            splash->repaint();
            splash->HoldOnScreen(options_.splashMinimumMs);
            splash->close();
        }

        // 15. The main window.
        mainWindow_ = new TMainForm(nullptr);
    } catch (...) {
        tdv::ui::warningBeep();
        tdv::ui::handleCurrentException();
        exitCode_ = 1;
        return false;
    }
    stage_ = StartStage::MainWindowShown;
    if (options_.onMainWindow)
        options_.onMainWindow(mainWindow_);
    return true;
}

int RunTradivo(int argc, char **argv, const StartOptions &options)
{
    // 1. The application object: every event runs inside the action boundary.
    std::unique_ptr<tdv::ui::Application> ownApp;
    if (!QCoreApplication::instance())
        ownApp = std::make_unique<tdv::ui::Application>(argc, argv);

    int exitCode = 0;
    {
        ProgramStart start(QCoreApplication::arguments(), options);
        if (!start.checkInstallation() || !start.showSplashAndMainWindow())
            return start.exitCode();
        // 17. The main window shows and the message loop runs until it closes.
        start.mainWindow()->show();
        exitCode = QApplication::exec();
    }
    return exitCode;
}
