// Settings files (quelsor.ini, setup.ini), the per-user settings of SysDb and
// the hint settings applied to the application.
#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/routines/Uroutine_p.h"

#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/os/IniFile.h"
#include "platform/os/SecretStore.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QToolTip>

using namespace tdv::db;

// ---- quelsor.ini -----------------------------------------------------------------------

namespace {

// The section that holds every network and installation key written below.
const QString kNetSection = QStringLiteral("NET_PARAM");

} // namespace

void ReadWriteNetParams(const QString &mode, const QString &installType, const QString &networkDrive,
                        const QString &shared, const QString &password, const QString &userName,
                        const QString &host, const QString &localAppPath, const QString &netAppPath)
{
    // Only the modes "r" and "w" act; any other mode returns before the file is even opened.
    const bool reading = mode == QLatin1String("r");
    const bool writing = mode == QLatin1String("w");
    if (!reading && !writing)
        return;
    tdv::ui::BusyCursor busy;
    tdv::os::IniFile ini(AppDir + QStringLiteral("quelsor.ini"));
    if (reading) {
        tdv::data::loadInstallationGlobals(ini);
    } else {
        // Protect first: a key that cannot be made must not leave a file half
        // written, nor the password in the clear.
        const QString protectedPassword = tdv::os::SecretStore().protect(password);
        ini.writeString(kNetSection, QStringLiteral("InstallType"), installType);
        ini.writeString(kNetSection, QStringLiteral("NetworkDrive"), networkDrive);
        // The network file directory is always derived from the drive with a backslash appended,
        // rather than passed in.
        ini.writeString(kNetSection, QStringLiteral("NetFileDir"), networkDrive + QLatin1Char('\\'));
        ini.writeString(kNetSection, QStringLiteral("LocalAppPath"), localAppPath);
        ini.writeString(kNetSection, QStringLiteral("NetAppPath"), netAppPath);
        ini.writeString(kNetSection, QStringLiteral("Shared"), shared);
        ini.writeString(kNetSection, QStringLiteral("Host"), host);
        ini.writeString(kNetSection, QStringLiteral("UserName"), userName);
        ini.writeString(kNetSection, QStringLiteral("PassWord"), protectedPassword);
        // Nothing reaches the disk until save. A failed save throws, naming the full path of the
        // file.
        if (!ini.save())
            throw EngineError(ErrorCode::General, QStringLiteral("Cannot write the file ") + AppDir +
                                                      QStringLiteral("quelsor.ini"));
    }
    // Both after reading and after writing, an empty InstallType global becomes "M". The global is
    // not changed by the write branch itself.
    if (InstallType.isEmpty())
        InstallType = QStringLiteral("M");
}

// ---- setup.ini -------------------------------------------------------------------------

namespace {

TerminateHook &terminateHook()
{
    // A function-local static, so the hook exists before its first use, whatever the order of
    // initialisation.
    static TerminateHook hook;
    return hook;
}

void requestTermination(int exitCode)
{
    // An installed hook replaces the default exit completely and receives the exit code.
    if (terminateHook()) {
        terminateHook()(exitCode);
        return;
    }
    // Posted, so that a request made before the event loop runs ends the
    // program as soon as the loop starts.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace

TerminateHook setTerminateHook(TerminateHook hook)
{
    // The old hook is moved out before the new one is stored, so the caller can later restore or
    // chain it.
    TerminateHook previous = std::move(terminateHook());
    terminateHook() = std::move(hook);
    return previous;
}

bool ReadWriteLanguage(int language, const QString &mode)
{
    const QString error =
        QStringLiteral("Cannot load application. APP_LANG section is not a correct value.\r") +
        QStringLiteral(
            "Impossible de charger le programme : la valeur APP_LANG de setup.ini n'est pas correcte.");
    tdv::ui::BusyCursor busy;
    tdv::os::IniFile ini(AppDir + QStringLiteral("setup.ini"));
    const QString section = QStringLiteral("INTERFACE");
    const QString key = QStringLiteral("APP_LANG");
    if (mode == QLatin1String("r")) {
        const QString value = ini.readString(section, key);
        // Values are matched exactly and with case: "fr" is not accepted and maps to 0.
        if (value == QLatin1String("FR"))
            Language = 1;
        else if (value == QLatin1String("EN"))
            Language = 2;
        else if (value == QLatin1String("AR"))
            Language = 3;
        else
            Language = 0;
        // Arabic is read as 3 but refused just like an unknown value. The error is logged on one
        // line with the '\r' replaced by a space, shown, and termination is requested before
        // returning false.
        if (Language == 0 || Language == 3) {
            WriteErrorLog(QString(error).replace(QLatin1Char('\r'), QLatin1Char(' ')),
                          QStringLiteral("ReadWriteLanguage"));
            tdv::ui::warningBeep();
            tdv::ui::messageBox(QStringLiteral("Error"), error, tdv::ui::Icon::Error);
            requestTermination(1);
            return false;
        }
        // The translator is switched only for an accepted language.
        tdv::i18n::setLanguage(Language);
    } else if (mode == QLatin1String("w")) {
        QString value;
        switch (language) {
        case 1:
            value = QStringLiteral("FR");
            break;
        case 2:
            value = QStringLiteral("EN");
            break;
        case 3:
            value = QStringLiteral("AR");
            break;
        // Any other language number writes an empty value, which the read branch then refuses.
        default:
            break;
        }
        ini.writeString(section, key, value);
        if (!ini.save())
            throw EngineError(ErrorCode::General, QStringLiteral("Cannot write the file ") + AppDir +
                                                      QStringLiteral("setup.ini"));
    }
    // True is also returned for a mode that is neither "r" nor "w", which does nothing.
    return true;
}

// ---- SysDb ------------------------------------------------------------------------------

void LoadUserSettings(int userId)
{
    // The user's settings are read through the "database" connection of the session.
    tdv::data::loadUserGlobals(tdv::data::sessionDatabase(QStringLiteral("database")), userId);
}

// ---- hints -------------------------------------------------------------------------------

namespace {

// Swallows tool-tip requests while hints are off.
class HintSwitch : public QObject {
public:
    bool enabled = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Consuming the ToolTip event stops the tip from showing while every other event passes
        // on.
        if (!enabled && event->type() == QEvent::ToolTip)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

HintSwitch *hintSwitch()
{
    // The QPointer becomes null if the filter is destroyed, for example along with its parent
    // application. The next call then creates and installs a new one.
    static QPointer<HintSwitch> filter;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Without a QApplication, for example under a plain QCoreApplication, there are no tool tips
    // to filter and callers get null.
    if (!app)
        return nullptr;
    if (!filter) {
        filter = new HintSwitch;
        filter->setParent(app);
        app->installEventFilter(filter);
    }
    return filter;
}

} // namespace

void ApplyHintSettings()
{
    HintSwitch *hints = hintSwitch();
    if (!hints)
        return;
    // Turning hints off leaves the tool-tip font and colour as they were.
    if (!ShowHints) {
        hints->enabled = false;
        return;
    }
    hints->enabled = true;
    ApplyHintFont();
    // An invalid HintColor keeps the current tool-tip background.
    if (HintColor.isValid()) {
        QPalette palette = QToolTip::palette();
        palette.setColor(QPalette::ToolTipBase, HintColor);
        QToolTip::setPalette(palette);
    }
}

void ApplyHintFont()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QFont font = QToolTip::font();
    if (!HintFontName.isEmpty())
        font.setFamily(HintFontName);
    // An empty name or a size of 0 or less keeps the current family or size.
    if (HintFontSize > 0)
        font.setPointSize(HintFontSize);
    // "G" sets bold and "N" clears it; any other style leaves the weight as it is.
    if (HintFontStyle == QLatin1String("G"))
        font.setBold(true);
    else if (HintFontStyle == QLatin1String("N"))
        font.setBold(false);
    QToolTip::setFont(font);
}

QColor ColorFromSettingText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // The old system's colour values: 0x00BBGGRR.
    auto fromBgr = [](quint32 v) {
        // The low byte is red and the third byte is blue, so 0x0000FF gives pure red. Any fourth
        // byte is ignored.
        return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
    };
    static const QHash<QString, quint32> names{
        {QStringLiteral("clblack"), 0x000000},      {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000},      {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000},       {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000},       {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},     {QStringLiteral("clred"), 0x0000FF},
        {QStringLiteral("cllime"), 0x00FF00},       {QStringLiteral("clyellow"), 0x00FFFF},
        {QStringLiteral("clblue"), 0xFF0000},       {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0xFFFF00},       {QStringLiteral("clltgray"), 0xC0C0C0},
        {QStringLiteral("cldkgray"), 0x808080},     {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clmoneygreen"), 0xC0DCC0}, {QStringLiteral("clskyblue"), 0xF0CAA6},
        {QStringLiteral("clcream"), 0xF0FBFF},      {QStringLiteral("clmedgray"), 0xA4A0A0},
        {QStringLiteral("clinfobk"), 0xE1FFFF},     {QStringLiteral("clinfotext"), 0x000000},
    };
    // Names are matched without regard to case, after trimming.
    const auto named = names.constFind(t.toLower());
    if (named != names.constEnd())
        return fromBgr(named.value());
    if (t.startsWith(QLatin1Char('#')))
        return QColor::fromString(t);
    QString hex = t;
    if (hex.startsWith(QLatin1Char('$')))
        hex.remove(0, 1);
    bool ok = false;
    // Bare text is read as hexadecimal, so "255" means 0x255, not 255. At most eight digits are
    // accepted, after an optional '$'.
    const quint32 v = hex.toUInt(&ok, 16);
    if (ok && hex.size() <= 8)
        return fromBgr(v);
    // Last of all, colour names that Qt knows. Anything else yields an invalid colour.
    const QColor svg = QColor::fromString(t);
    return svg.isValid() ? svg : QColor();
}

// ---- company parameters ------------------------------------------------------------------

void LoadCompanySettings(tdv::db::Table &parametre)
{
    // Closing and reopening makes the first row come from a fresh read, not from an earlier open.
    parametre.close();
    parametre.open();
    parametre.first();
    // The flag says whether a row exists. The table is closed again once the globals are loaded.
    tdv::data::loadCompanyGlobals(parametre, !parametre.isEmpty());
    parametre.close();
}
