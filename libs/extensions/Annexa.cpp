// The extensions library: the statistics dashboard, the mail composer, the
// mail settings and the per-user preferences. Each entry runs in the frame of
// libs/common/EntryPoint.h: the caller token is checked (the mail entry's
// too), the user's level is read from `users`, one modal window is shown and
// everything is closed before the entry returns.
#include "datalayer/folders/EngineVersion.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/common/EntryPoint.h"
#include "libs/extensions/ui/ProgramModule.h"
#include "libs/extensions/ui/TfmAbout.h"
#include "libs/extensions/ui/TfmConfigMail.h"
#include "libs/extensions/ui/TfmInfoSysteme.h"
#include "libs/extensions/ui/TfmMaintenance.h"
#include "libs/extensions/ui/TfmMessagerie.h"
#include "libs/extensions/ui/TfmPreference.h"
#include "libs/extensions/ui/TfmTableauBord.h"
#include "libs/extensions/ui/TfrmFirstStartAssist.h"

#include <QDir>

TRADIVO_ENTRY void fmTabBord(quintptr appHandle, qint32 userId, qint32 language, qint32 captionNumber,
                             const char *alias, const char *userName, const char *token, const char *edition,
                             quintptr imageModule, quintptr stringModule)
{
    // Like every entry here, this one drops the EntryResult, so the caller learns nothing of the
    // outcome. The passed-level slot gets 0, and token and edition are reordered into EntryArgs
    // order.
    tdv::libs::RunEntryPoint(
        "fmTabBord",
        {appHandle, userId, 0, language, alias, userName, edition, token, imageModule, stringModule}, {},
        [captionNumber](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            // captionNumber is captured by value and reaches only the window, unchecked.
            return std::make_unique<annexa::TfmTableauBord>(owner, dm, captionNumber);
        });
}
// Fails the build when the type of fmTabBord differs from TTabBordEntry, and exports the string
// fmTabBord_TradivoShape beside the entry.
TRADIVO_ENTRY_SHAPE(fmTabBord, TTabBordEntry)

TRADIVO_ENTRY void fmPreference(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                const char *userName, const char *token, const char *edition,
                                quintptr imageModule, quintptr stringModule)
{
    tdv::libs::RunEntryPoint(
        "fmPreference",
        {appHandle, userId, 0, language, alias, userName, edition, token, imageModule, stringModule}, {},
        [](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            // Both database references stay valid for the window's whole life, since RunEntryPoint
            // frees the window before the data module.
            return std::make_unique<annexa::TfmPreference>(owner, dm.Database1, dm.Common());
        });
}
TRADIVO_ENTRY_SHAPE(fmPreference, TPreferenceEntry)

TRADIVO_ENTRY void fmConfigMail(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                const char *userName, const char *token, quintptr imageModule,
                                quintptr stringModule)
{
    // A null edition leaves the Edition global as a previous call set it, or "expert" when it is
    // empty.
    tdv::libs::RunEntryPoint(
        "fmConfigMail",
        {appHandle, userId, 0, language, alias, userName, nullptr, token, imageModule, stringModule}, {},
        [](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            // Here Common() comes first and Database1 second, the reverse of the order
            // fmPreference uses.
            return std::make_unique<annexa::TfmConfigMail>(owner, dm.Common(), dm.Database1);
        });
}
TRADIVO_ENTRY_SHAPE(fmConfigMail, TAnnexaEntry)

TRADIVO_ENTRY void fmMessagerie(quintptr appHandle, qint32 userId, qint32 language, const char *recipient,
                                const char *mode, const char *attachment, const char *alias,
                                const char *userName, const char *edition, const char *token,
                                quintptr imageModule, quintptr stringModule)
{
    // The texts of the caller, copied now: they live for the call only.
    const QString to = tdv::libs::EntryText(recipient, 255);
    // The recipient is cut to 255 characters and the mode to 30; the attachment path is kept
    // whole.
    const QString how = tdv::libs::EntryText(mode, 30);
    const QString file = tdv::libs::EntryText(attachment);
    tdv::libs::RunEntryPoint(
        "fmMessagerie",
        {appHandle, userId, 0, language, alias, userName, edition, token, imageModule, stringModule}, {},
        [to, how, file](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            auto window = std::make_unique<annexa::TfmMessagerie>(owner, dm.Common(), dm.Database1);
            // The captured copies reach the window here, before RunEntryPoint shows it.
            window->setCall(to, how, file);
            return window;
        });
}
TRADIVO_ENTRY_SHAPE(fmMessagerie, TMessagerieEntry)

// ---- set-up and maintenance ----------------------------------------------------------------------

TRADIVO_ENTRY void fmMaintenance(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                 const char *userName, const char *token, quintptr imageModule,
                                 quintptr stringModule)
{
    tdv::libs::EntryOptions options;
    // The maker's unique_ptr<ProgramModule> converts to the unique_ptr<TDM1> the option expects,
    // and RunEntryPoint uses it instead of a plain TDM1.
    options.makeDataModule = [] { return std::make_unique<annexa::ProgramModule>(); };
    // companyDatabase stays true, so OpenCompany also runs on the ProgramModule before the window
    // is made.
    tdv::libs::RunEntryPoint(
        "fmMaintenance",
        {appHandle, userId, 0, language, alias, userName, nullptr, token, imageModule, stringModule}, options,
        [](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            // The downcast holds because this entry's data module always comes from the maker set
            // above.
            auto &pm = static_cast<annexa::ProgramModule &>(dm);
            return std::make_unique<annexa::TfmMaintenance>(owner, pm.program(), pm.Common());
        });
}
TRADIVO_ENTRY_SHAPE(fmMaintenance, TAnnexaEntry)

TRADIVO_ENTRY void fmInfoSysteme(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                 const char *userName, const char *token, quintptr imageModule,
                                 quintptr stringModule)
{
    tdv::libs::EntryOptions options;
    options.companyDatabase = false; // called without a company
    tdv::libs::RunEntryPoint(
        "fmInfoSysteme",
        {appHandle, userId, 0, language, alias, userName, nullptr, token, imageModule, stringModule}, options,
        [](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            // Only the common database is used. The list holds the program folder (AppDir, with
            // its trailing slash) and the process's current directory.
            return std::make_unique<annexa::TfmInfoSysteme>(owner, tdv::data::engineVersion(dm.Common()),
                                                            QStringList{AppDir, QDir::currentPath()});
        });
}
TRADIVO_ENTRY_SHAPE(fmInfoSysteme, TAnnexaEntry)

TRADIVO_ENTRY void fmAbout(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                           const char *userName, const char *token, quintptr imageModule,
                           quintptr stringModule)
{
    tdv::libs::EntryOptions options;
    // As with fmInfoSysteme, the company database is never opened for this window.
    options.companyDatabase = false;
    tdv::libs::RunEntryPoint(
        "fmAbout",
        {appHandle, userId, 0, language, alias, userName, nullptr, token, imageModule, stringModule}, options,
        [language](QWidget *owner, TDM1 &) -> std::unique_ptr<tdv::ui::Form> {
            // The window gets the language exactly as the caller passed it, not the Language
            // global, which falls back to 1 for an invalid value.
            return std::make_unique<annexa::TfmAbout>(owner, language);
        });
}
TRADIVO_ENTRY_SHAPE(fmAbout, TAnnexaEntry)

// No caller token and no user: the assistant itself admits the call (the
// installation's first-start state, or a level-5 login typed again).
TRADIVO_ENTRY void frmFirstStartAssist(quint8 newDossier, quintptr appHandle, qint32 language,
                                       const char *alias, quintptr imageModule, quintptr stringModule)
{
    // UserId and UserLevel stay 0. companyDatabase stays true, so the company database on the
    // alias is opened before the assistant is made.
    tdv::libs::EntryOptions options;
    options.checkToken = false;
    options.identifiesUser = false;
    tdv::libs::RunEntryPoint(
        "frmFirstStartAssist",
        {appHandle, 0, 0, language, alias, nullptr, nullptr, nullptr, imageModule, stringModule}, options,
        [newDossier, language](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            // newDossier is treated as a flag: any non-zero value counts as true.
            auto window = std::make_unique<annexa::TfrmFirstStartAssist>(owner, dm.Database1, dm.Common(),
                                                                         newDossier != 0, language);
            // A refused admission returns no window, so RunEntryPoint ends with NoWindow and
            // nothing is shown.
            if (!window->admit())
                return nullptr;
            return window;
        });
}
TRADIVO_ENTRY_SHAPE(frmFirstStartAssist, TFirstStartEntry)
