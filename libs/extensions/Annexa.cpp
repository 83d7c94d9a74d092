// The extensions library: the statistics dashboard, the mail composer, the
// mail settings and the per-user preferences. Each entry runs in the frame of
// libs/common/EntryPoint.h: the caller token is checked (the mail entry's
// too), the user's level is read from `users`, one modal window is shown and
// everything is closed before the entry returns.
#include "libs/common/EntryPoint.h"
#include "libs/extensions/ui/TfmConfigMail.h"
#include "libs/extensions/ui/TfmMessagerie.h"
#include "libs/extensions/ui/TfmPreference.h"
#include "libs/extensions/ui/TfmTableauBord.h"

TRADIVO_ENTRY void fmTabBord(quintptr appHandle, qint32 userId, qint32 language, qint32 captionNumber,
                             const char *alias, const char *userName, const char *token, const char *edition,
                             quintptr imageModule, quintptr stringModule)
{
    tdv::libs::RunEntryPoint(
        "fmTabBord",
        {appHandle, userId, 0, language, alias, userName, edition, token, imageModule, stringModule}, {},
        [captionNumber](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            return std::make_unique<annexa::TfmTableauBord>(owner, dm, captionNumber);
        });
}
TRADIVO_ENTRY_SHAPE(fmTabBord, TTabBordEntry)

TRADIVO_ENTRY void fmPreference(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                const char *userName, const char *token, const char *edition,
                                quintptr imageModule, quintptr stringModule)
{
    tdv::libs::RunEntryPoint(
        "fmPreference",
        {appHandle, userId, 0, language, alias, userName, edition, token, imageModule, stringModule}, {},
        [](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            return std::make_unique<annexa::TfmPreference>(owner, dm.Database1, dm.Common());
        });
}
TRADIVO_ENTRY_SHAPE(fmPreference, TPreferenceEntry)

TRADIVO_ENTRY void fmConfigMail(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                const char *userName, const char *token, quintptr imageModule,
                                quintptr stringModule)
{
    tdv::libs::RunEntryPoint(
        "fmConfigMail",
        {appHandle, userId, 0, language, alias, userName, nullptr, token, imageModule, stringModule}, {},
        [](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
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
    const QString how = tdv::libs::EntryText(mode, 30);
    const QString file = tdv::libs::EntryText(attachment);
    tdv::libs::RunEntryPoint(
        "fmMessagerie",
        {appHandle, userId, 0, language, alias, userName, edition, token, imageModule, stringModule}, {},
        [to, how, file](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            auto window = std::make_unique<annexa::TfmMessagerie>(owner, dm.Common(), dm.Database1);
            window->setCall(to, how, file);
            return window;
        });
}
TRADIVO_ENTRY_SHAPE(fmMessagerie, TMessagerieEntry)
