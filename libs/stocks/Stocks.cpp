// The stock library: the movement journal and the stock regulation. Each
// entry runs in the frame of libs/common/EntryPoint.h: the caller token is
// checked (a version handshake), the user's level is read from `users`, the
// call's data module (StocksModule: the frame's TDM1 and the program's own
// data layer over the same company) is made, one modal window is shown and
// everything is closed before the entry returns.
#include "libs/common/EntryPoint.h"
#include "libs/stocks/ui/StocksModule.h"
#include "libs/stocks/ui/TfmListeInventaire.h"
#include "libs/stocks/ui/TfmListeNumSerie.h"
#include "libs/stocks/ui/TfmMvtStock.h"
#include "libs/stocks/ui/TfmRegulationStock.h"
#include "libs/stocks/ui/TfrmListeEmplacement.h"

namespace {

template <class Window>
void runStockWindow(const char *entry, const tdv::libs::EntryArgs &args, bool checkToken = true)
{
    tdv::libs::EntryOptions options;
    options.checkToken = checkToken;
    options.makeDataModule = [] { return std::make_unique<stocks::StocksModule>(); };
    tdv::libs::RunEntryPoint(
        entry, args, options, [](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            return std::make_unique<Window>(owner, static_cast<stocks::StocksModule &>(dm));
        });
}

} // namespace

TRADIVO_ENTRY void fmMvtStock(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                              const char *alias, const char *userName, const char *edition, const char *token,
                              quintptr imageModule, quintptr stringModule)
{
    runStockWindow<stocks::TfmMvtStock>("fmMvtStock", {appHandle, userId, userLevel, language, alias,
                                                       userName, edition, token, imageModule, stringModule});
}
TRADIVO_ENTRY_SHAPE(fmMvtStock, TStandardEntry)

TRADIVO_ENTRY void fmRegulationStock(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                     const char *alias, const char *userName, const char *edition,
                                     const char *token, quintptr imageModule, quintptr stringModule)
{
    runStockWindow<stocks::TfmRegulationStock>(
        "fmRegulationStock",
        {appHandle, userId, userLevel, language, alias, userName, edition, token, imageModule, stringModule});
}
TRADIVO_ENTRY_SHAPE(fmRegulationStock, TStandardEntry)

// The serial-number list: one unused text between the token and the
// picture module.
TRADIVO_ENTRY void fmListeNumeroSerie(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                      const char *alias, const char *userName, const char *edition,
                                      const char *token, const char * /*unused*/, quintptr imageModule,
                                      quintptr stringModule)
{
    runStockWindow<stocks::TfmListeNumSerie>(
        "fmListeNumeroSerie",
        {appHandle, userId, userLevel, language, alias, userName, edition, token, imageModule, stringModule});
}
TRADIVO_ENTRY_SHAPE(fmListeNumeroSerie, TNumSerieEntry)

// The register of numbered items: the serial-number list's arguments.
TRADIVO_ENTRY void fmInventaire(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                const char *alias, const char *userName, const char *edition,
                                const char *token, const char * /*unused*/, quintptr imageModule,
                                quintptr stringModule)
{
    runStockWindow<stocks::TfmListeInventaire>(
        "fmInventaire",
        {appHandle, userId, userLevel, language, alias, userName, edition, token, imageModule, stringModule});
}
TRADIVO_ENTRY_SHAPE(fmInventaire, TNumSerieEntry)

// The storage places: no caller token and no edition (the edition of an
// earlier call stays).
TRADIVO_ENTRY void fmEmplacement(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                 const char *alias, const char *userName, quintptr imageModule,
                                 quintptr stringModule)
{
    runStockWindow<stocks::TfrmListeEmplacement>("fmEmplacement",
                                                 {appHandle, userId, userLevel, language, alias, userName,
                                                  nullptr, nullptr, imageModule, stringModule},
                                                 false);
}
TRADIVO_ENTRY_SHAPE(fmEmplacement, TEmplacementEntry)
