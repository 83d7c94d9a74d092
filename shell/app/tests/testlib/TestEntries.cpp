// Entries for the tests of the library calls. Each writes one JSON line per
// event to the file TRADIVO_TEST_ENTRY_RECORD names: what the entry received,
// what the frame had set up when the window was made, and what was left once
// the frame had returned.

#include "datalayer/routines/Uroutine.h"
#include "libs/common/EntryPoint.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Session.h"
#include "platform/ui/Form.h"
#include "shell/LibraryCall.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

#include <type_traits>

namespace {

// Appends one compact JSON object and a newline per call; with the variable unset or the file not
// openable, the event is silently dropped.
void record(const QJsonObject &event)
{
    const QString path = qEnvironmentVariable("TRADIVO_TEST_ENTRY_RECORD");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
}

// Each time the file is loaded into a process.
__attribute__((constructor)) void recordLoad()
{
    // Written as the library is loaded into a process, before any entry is called, so tests can
    // tell a load from a call.
    record({{QStringLiteral("event"), QStringLiteral("loaded")}});
}

QString text(const char *value)
{
    // A null pointer becomes "<null>", which keeps it apart from an empty string in the recorded
    // arguments.
    return value ? QString::fromUtf8(value) : QStringLiteral("<null>");
}

QString number(quint64 value)
{
    // Pointer-sized handles are widened to quint64 and written as decimal text.
    return QString::number(value);
}

// Made by the frame once the token, the user and the data module are settled.
std::unique_ptr<tdv::ui::Form> makeWindow(const char *entry, QWidget *owner, TDM1 &dm)
{
    // The form is parented to the owner the frame passes in; ownerIsParent below records whether
    // that took hold.
    auto form = std::make_unique<tdv::ui::Form>(owner, QStringLiteral("TfmTestEntry"));
    auto *layout = new QVBoxLayout(form.get());
    layout->addWidget(new QLabel(QStringLiteral("Test entry"), form.get()));

    // tablePasswordHeld below is true only when the session holds exactly one password and it
    // equals the engine's table password.
    const QStringList passwords = dm.SessionDll.passwords();
    QJsonObject event{
        {QStringLiteral("event"), QStringLiteral("window")},
        {QStringLiteral("entry"), QString::fromLatin1(entry)},
        {QStringLiteral("owner"), number(reinterpret_cast<quintptr>(owner))},
        {QStringLiteral("ownerIsParent"), form->parentWidget() == owner},
        {QStringLiteral("rightToLeft"), form->layoutDirection() == Qt::RightToLeft},
        {QStringLiteral("UserLevel"), int(UserLevel)},
        {QStringLiteral("UserId"), UserId},
        {QStringLiteral("UserName"), UserName},
        {QStringLiteral("AliasName"), AliasName},
        {QStringLiteral("Edition"), Edition},
        {QStringLiteral("Language"), Language},
        {QStringLiteral("AppHandle"), number(AppHandle)},
        {QStringLiteral("ImageModule"), number(ImageModule)},
        {QStringLiteral("StringModule"), number(StringModule)},
        {QStringLiteral("session"), dm.SessionDll.name()},
        {QStringLiteral("sessionFound"),
         tdv::db::Session::find(QStringLiteral("SessionDll")) == &dm.SessionDll},
        {QStringLiteral("sessionActive"), dm.SessionDll.isActive()},
        {QStringLiteral("tablePasswordHeld"),
         passwords.size() == 1 && passwords.first() == tdv::db::EngineConfig::instance().tablePassword()},
        {QStringLiteral("companyOpen"), dm.Database1.isOpen()},
        {QStringLiteral("companyAlias"), dm.Database1.aliasName()},
        {QStringLiteral("DM1"), DM1 == &dm},
    };
    // Recorded before the form is returned, so it shows the state while the frame is still set up
    // around the entry.
    record(event);
    return form;
}

void recordReturn(const char *entry, tdv::libs::EntryOutcome outcome)
{
    // Recorded after RunEntryPoint has returned, showing whether the session named SessionDll and
    // DM1 are still present afterwards.
    record(QJsonObject{
        {QStringLiteral("event"), QStringLiteral("return")},
        {QStringLiteral("entry"), QString::fromLatin1(entry)},
        {QStringLiteral("outcome"), int(outcome)},
        {QStringLiteral("sessionLeft"), tdv::db::Session::find(QStringLiteral("SessionDll")) != nullptr},
        {QStringLiteral("DM1Left"), DM1 != nullptr},
    });
}

} // namespace

TRADIVO_ENTRY void fmEtatCommande(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                  const char *alias, const char *userName, const char *edition,
                                  const char *token, quintptr imageModule, quintptr stringModule)
{
    // The ten arguments are joined with "|" in the order received, so a test can compare the whole
    // call as one string.
    record(QJsonObject{
        {QStringLiteral("event"), QStringLiteral("call")},
        {QStringLiteral("entry"), QStringLiteral("fmEtatCommande")},
        {QStringLiteral("args"),
         QStringList{number(appHandle), QString::number(userId), QString::number(userLevel),
                     QString::number(language), text(alias), text(userName), text(edition), text(token),
                     number(imageModule), number(stringModule)}
             .join(QLatin1Char('|'))},
    });
    // EntryArgs takes the arguments in this positional order; the other entries assign fields one
    // by one because their shapes lack some of them.
    tdv::libs::EntryArgs args{appHandle, userId,  userLevel, language,    alias,
                              userName,  edition, token,     imageModule, stringModule};
    // Empty options keep the frame's defaults; the factory runs only once the frame has set up
    // owner and data module.
    const auto result = tdv::libs::RunEntryPoint("fmEtatCommande", args, {}, [](QWidget *owner, TDM1 &dm) {
        return makeWindow("fmEtatCommande", owner, dm);
    });
    recordReturn("fmEtatCommande", result.outcome);
}

TRADIVO_ENTRY void fmEmplacement(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                 const char *alias, const char *userName, quintptr imageModule,
                                 quintptr stringModule)
{
    record(QJsonObject{
        {QStringLiteral("event"), QStringLiteral("call")},
        {QStringLiteral("entry"), QStringLiteral("fmEmplacement")},
        {QStringLiteral("args"),
         QStringList{number(appHandle), QString::number(userId), QString::number(userLevel),
                     QString::number(language), text(alias), text(userName), number(imageModule),
                     number(stringModule)}
             .join(QLatin1Char('|'))},
    });
    tdv::libs::EntryArgs args;
    args.appHandle = appHandle;
    args.userId = userId;
    // The level passed in goes to passedLevel.
    args.passedLevel = userLevel;
    args.language = language;
    args.alias = alias;
    args.userName = userName;
    args.imageModule = imageModule;
    args.stringModule = stringModule;
    tdv::libs::EntryOptions options;
    // Unlike the other entries, this one has no token parameter at all.
    options.checkToken = false; // the storage places take no caller token
    const auto result =
        tdv::libs::RunEntryPoint("fmEmplacement", args, options, [](QWidget *owner, TDM1 &dm) {
            return makeWindow("fmEmplacement", owner, dm);
        });
    recordReturn("fmEmplacement", result.outcome);
}

namespace {
// The entries of the serial list's shape (one unused text after the token).
void serialShaped(const char *entry, quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                  const char *alias, const char *userName, const char *edition, const char *token,
                  const char *unused, quintptr imageModule, quintptr stringModule)
{
    // The unused text is recorded among the arguments but never reaches EntryArgs.
    record(QJsonObject{
        {QStringLiteral("event"), QStringLiteral("call")},
        {QStringLiteral("entry"), QString::fromLatin1(entry)},
        {QStringLiteral("args"),
         QStringList{number(appHandle), QString::number(userId), QString::number(userLevel),
                     QString::number(language), text(alias), text(userName), text(edition), text(token),
                     text(unused), number(imageModule), number(stringModule)}
             .join(QLatin1Char('|'))},
    });
    tdv::libs::EntryArgs args{appHandle, userId,  userLevel, language,    alias,
                              userName,  edition, token,     imageModule, stringModule};
    // The entry name is captured by value, so the window event names whichever of the two entries
    // was called.
    const auto result = tdv::libs::RunEntryPoint(
        entry, args, {}, [entry](QWidget *owner, TDM1 &dm) { return makeWindow(entry, owner, dm); });
    recordReturn(entry, result.outcome);
}
} // namespace

TRADIVO_ENTRY void fmListeNumeroSerie(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                      const char *alias, const char *userName, const char *edition,
                                      const char *token, const char *unused, quintptr imageModule,
                                      quintptr stringModule)
{
    // Both serial-list-shaped entries share one body and differ only in the name recorded and run.
    serialShaped("fmListeNumeroSerie", appHandle, userId, userLevel, language, alias, userName, edition,
                 token, unused, imageModule, stringModule);
}

TRADIVO_ENTRY void fmInventaire(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                const char *alias, const char *userName, const char *edition,
                                const char *token, const char *unused, quintptr imageModule,
                                quintptr stringModule)
{
    serialShaped("fmInventaire", appHandle, userId, userLevel, language, alias, userName, edition, token,
                 unused, imageModule, stringModule);
}

TRADIVO_ENTRY void fmConfigMail(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                const char *userName, const char *token, quintptr imageModule,
                                quintptr stringModule)
{
    // This shape takes no user level and no edition, so those EntryArgs fields keep their
    // defaults.
    record(QJsonObject{
        {QStringLiteral("event"), QStringLiteral("call")},
        {QStringLiteral("entry"), QStringLiteral("fmConfigMail")},
        {QStringLiteral("args"),
         QStringList{number(appHandle), QString::number(userId), QString::number(language), text(alias),
                     text(userName), text(token), number(imageModule), number(stringModule)}
             .join(QLatin1Char('|'))},
    });
    tdv::libs::EntryArgs args;
    args.appHandle = appHandle;
    args.userId = userId;
    args.language = language;
    args.alias = alias;
    args.userName = userName;
    args.token = token;
    args.imageModule = imageModule;
    args.stringModule = stringModule;
    // The token is passed on and the default options are used.
    const auto result = tdv::libs::RunEntryPoint("fmConfigMail", args, {}, [](QWidget *owner, TDM1 &dm) {
        return makeWindow("fmConfigMail", owner, dm);
    });
    recordReturn("fmConfigMail", result.outcome);
}

// The entries have exactly the shapes the program calls them through, and
// say so beside each entry.
static_assert(std::is_same_v<decltype(&fmEtatCommande), TStandardEntry>);
// A change to an entry's parameter list fails the build here instead of at run time.
static_assert(std::is_same_v<decltype(&fmEmplacement), TEmplacementEntry>);
static_assert(std::is_same_v<decltype(&fmListeNumeroSerie), TNumSerieEntry>);
static_assert(std::is_same_v<decltype(&fmConfigMail), TAnnexaEntry>);
TRADIVO_ENTRY_SHAPE(fmEtatCommande, TStandardEntry)
TRADIVO_ENTRY_SHAPE(fmListeNumeroSerie, TNumSerieEntry)
TRADIVO_ENTRY_SHAPE(fmInventaire, TNumSerieEntry)
TRADIVO_ENTRY_SHAPE(fmConfigMail, TAnnexaEntry)
#ifdef TRADIVO_TEST_OLD_SHAPE
// A library of an older build that kept the contract version: its
// fmEmplacement took neither picture nor text module.
using TOldEmplacementEntry = void (*)(quintptr, qint32, quint16, qint32, const char *, const char *);
// Built with TRADIVO_TEST_OLD_SHAPE, the library describes fmEmplacement by the six-parameter
// type, while the function itself keeps its eight parameters.
TRADIVO_ENTRY const char *const fmEmplacement_TradivoShape = EntryShape<TOldEmplacementEntry>();
#else
// The normal build describes fmEmplacement by its true type.
TRADIVO_ENTRY_SHAPE(fmEmplacement, TEmplacementEntry)
#endif
