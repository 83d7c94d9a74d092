#include "libs/common/EntryPoint.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Server.h"
#include "platform/i18n/FileFormatError.h"
#include "platform/i18n/Translator.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SecretStore.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "shell/LibraryCall.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

#include <cstring>

namespace tdv::libs {

namespace {

// One call at a time per library: the globals and the session name are the
// library's own.
bool g_running = false;

class RunningFlag {
public:
    RunningFlag() { g_running = true; }
    ~RunningFlag() { g_running = false; }
    RunningFlag(const RunningFlag &) = delete;
    RunningFlag &operator=(const RunningFlag &) = delete;
};

// The translator of this library sets the application's layout direction
// when its language changes; the application (the caller's windows) gets its
// own back when the call ends.
class LayoutDirectionKeeper {
public:
    LayoutDirectionKeeper() : direction_(QGuiApplication::layoutDirection()) {}
    ~LayoutDirectionKeeper() { QGuiApplication::setLayoutDirection(direction_); }
    LayoutDirectionKeeper(const LayoutDirectionKeeper &) = delete;
    LayoutDirectionKeeper &operator=(const LayoutDirectionKeeper &) = delete;

private:
    Qt::LayoutDirection direction_;
};

// DM1 designates the call's data module while the call runs.
class CurrentDataModule {
public:
    explicit CurrentDataModule(TDM1 *dm) { DM1 = dm; }
    ~CurrentDataModule() { DM1 = nullptr; }
    CurrentDataModule(const CurrentDataModule &) = delete;
    CurrentDataModule &operator=(const CurrentDataModule &) = delete;
};

void keepArguments(const EntryArgs &args, const EntryOptions &options)
{
    AppDir = tdv::os::programFolder() + QLatin1Char('/');
    HelpDir = AppDir + QStringLiteral("aide/");
    AppHandle = args.appHandle;
    UserId = options.identifiesUser ? args.userId : 0;
    UserLevel = 0; // read from `users` below, never taken from the caller
    Language = tdv::i18n::isValidLanguage(args.language) ? args.language : 1;
    AliasName = EntryText(args.alias);
    UserName = EntryText(args.userName);
    if (args.edition)
        Edition = EntryText(args.edition, 30);
    if (Edition.isEmpty())
        Edition = QStringLiteral("expert");
    ImageModule = args.imageModule;
    StringModule = args.stringModule;
}

// The main program may have changed the configuration (a new folder's alias)
// and the texts since this library last ran.
void reloadSettings()
{
    tdv::db::EngineConfig::redirect(tdv::db::EngineConfig::defaultPath());
    // This library carries its own copy of the engine: on a server or client
    // installation it reaches the same database server as the program, never
    // files of the folders (a missing setting fails the call with its cause).
    ReadWriteNetParams(QStringLiteral("r"), {}, {}, {}, {}, {}, {}, {}, {});
    if (InstallType == QLatin1String("S") || InstallType == QLatin1String("C")) {
        tdv::os::IniFile ini(AppDir + QStringLiteral("quelsor.ini"));
        tdv::db::setServer(tdv::db::readServerSettings(ini, tdv::os::SecretStore()));
    } else {
        tdv::db::setServer(std::nullopt);
    }
    auto &translator = tdv::i18n::Translator::instance();
    const QString store = AppDir + QStringLiteral("base/lang.sib");
    if (QFileInfo::exists(store)) {
        try {
            translator.loadStore(store);
        } catch (const tdv::i18n::FileFormatError &) {
            // The windows keep their built-in captions.
        }
    }
    translator.setLanguage(Language);
}

void logFailure(const QString &message, const char *entryName)
{
    try {
        WriteErrorLog(message, QString::fromLatin1(entryName));
    } catch (...) {
    }
}

} // namespace

bool TokenMatches(const char *token)
{
    return token && std::strcmp(token, CallerToken()) == 0;
}

QWidget *OwnerFromHandle(quintptr handle)
{
    if (handle == 0 || !QApplication::instance())
        return nullptr;
    // Compared as a pointer value only: a stale or foreign handle is never
    // dereferenced.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets)
        if (reinterpret_cast<quintptr>(widget) == handle)
            return widget->window();
    return nullptr;
}

QString EntryText(const char *text, int maxLength)
{
    if (!text)
        return {};
    QString value = QString::fromUtf8(text);
    if (maxLength >= 0 && value.size() > maxLength)
        value.truncate(maxLength);
    return value;
}

EntryResult RunEntryPoint(const char *entryName, const EntryArgs &args, const EntryOptions &options,
                          const WindowMaker &makeWindow, const WindowClosed &closed)
{
    EntryResult result;
    if (options.checkToken && !TokenMatches(args.token)) {
        result.outcome = EntryOutcome::WrongToken;
        return result;
    }
    if (g_running) {
        result.outcome = EntryOutcome::Busy;
        return result;
    }
    RunningFlag running;
    LayoutDirectionKeeper direction;
    try {
        keepArguments(args, options);
        reloadSettings();

        // Declared before the window: destroyed after it.
        std::unique_ptr<TDM1> dm =
            options.makeDataModule ? options.makeDataModule() : std::make_unique<TDM1>();
        if (!dm) {
            result.outcome = EntryOutcome::Failed;
            return result;
        }
        CurrentDataModule current(dm.get());
        if (options.identifiesUser) {
            UserLevel = dm->ReadUserLevel(UserId);
            if (UserLevel == 0) {
                result.outcome = EntryOutcome::UnknownUser;
                return result;
            }
        }
        if (options.companyDatabase)
            dm->OpenCompany(AliasName);

        std::unique_ptr<tdv::ui::Form> window =
            makeWindow ? makeWindow(OwnerFromHandle(args.appHandle), *dm) : nullptr;
        if (!window) {
            result.outcome = EntryOutcome::NoWindow;
            return result;
        }
        result.modalResult = window->execute();
        if (closed)
            closed(*window);
        result.outcome = EntryOutcome::Shown;
    } catch (const tdv::SilentAbort &) {
        result.outcome = EntryOutcome::Failed;
    } catch (const tdv::db::EngineError &e) {
        logFailure(e.message(), entryName);
        tdv::ui::handleCurrentException();
        result.outcome = EntryOutcome::Failed;
    } catch (const std::exception &e) {
        logFailure(QString::fromUtf8(e.what()), entryName);
        tdv::ui::handleCurrentException();
        result.outcome = EntryOutcome::Failed;
    } catch (...) {
        tdv::ui::handleCurrentException();
        result.outcome = EntryOutcome::Failed;
    }
    return result;
}

} // namespace tdv::libs
