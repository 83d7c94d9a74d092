// The stock library: the movement journal and the stock regulation. Each
// entry runs in the frame of libs/common/EntryPoint.h: the caller token is
// checked (a version handshake), the user's level is read from `users`, the
// call's data module (StocksModule: the frame's TDM1 and the program's own
// data layer over the same company) is made, one modal window is shown and
// everything is closed before the entry returns.
#include "libs/common/EntryPoint.h"
#include "libs/stocks/ui/StocksModule.h"
#include "libs/stocks/ui/TfmMvtStock.h"
#include "libs/stocks/ui/TfmRegulationStock.h"

namespace {

template <class Window> void runStockWindow(const char *entry, const tdv::libs::EntryArgs &args)
{
    tdv::libs::EntryOptions options;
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
