// The reports library: each statement's entry point shows its page in the
// statement frame (libs/reports/ui/TfmStatement.h), through the frame of
// libs/common/EntryPoint.h. A statement without a page here exports no
// entry, so its menu command stays unavailable.
#include "libs/common/EntryPoint.h"
#include "libs/reports/ui/StatementPages.h"

namespace {

// Runs one statement entry. RunEntryPoint receives the entry's name, its arguments and a factory
// that makes the statement frame. page is called inside the factory, so the page description is
// built only when the frame is made, with the owner and data module given there.
void runStatement(const char *entry, const tdv::libs::EntryArgs &args, StatementPage (*page)())
{
    tdv::libs::RunEntryPoint(entry, args, {},
                             [page](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
                                 return std::make_unique<TfmStatement>(owner, dm, page());
                             });
}

} // namespace

// Defines one exported entry with the standard signature. Its name is stringized for runStatement,
// and its ten arguments are packed into EntryArgs in declaration order. TRADIVO_ENTRY_SHAPE
// publishes its shape as TStandardEntry, so a caller can check it before calling.
#define TRADIVO_STATEMENT_ENTRY(entry, page)                                                                 \
    TRADIVO_ENTRY void entry(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,          \
                             const char *alias, const char *userName, const char *edition,                   \
                             const char *token, quintptr imageModule, quintptr stringModule)                 \
    {                                                                                                        \
        runStatement(#entry,                                                                                 \
                     {appHandle, userId, userLevel, language, alias, userName, edition, token, imageModule,  \
                      stringModule},                                                                         \
                     page);                                                                                  \
    }                                                                                                        \
    TRADIVO_ENTRY_SHAPE(entry, TStandardEntry)

// Each line exports one entry tied to its page function, sixteen in all. Adding a statement's
// entry takes one line naming its page.
TRADIVO_STATEMENT_ENTRY(fmEtatCommande, ordersPage)
TRADIVO_STATEMENT_ENTRY(fmEtatStock, stockPage)
TRADIVO_STATEMENT_ENTRY(fmEtatInventaire, inventoryPage)
TRADIVO_STATEMENT_ENTRY(fmListeTiers, partyListPage)
TRADIVO_STATEMENT_ENTRY(fmEtatCapaciteProduction, capacityPage)
TRADIVO_STATEMENT_ENTRY(fmEtatRapportProduction, productionPage)
TRADIVO_STATEMENT_ENTRY(fmEtatNomenclature, billPage)
TRADIVO_STATEMENT_ENTRY(fmEtatNumSerie, serialPage)
TRADIVO_STATEMENT_ENTRY(fmEtatMouvement, movementPage)
TRADIVO_STATEMENT_ENTRY(fmEtatFacturation, invoicingPage)
TRADIVO_STATEMENT_ENTRY(fmEtatRecette, receiptsPage)
TRADIVO_STATEMENT_ENTRY(fmEtatStatistique, salesStatisticsPage)
TRADIVO_STATEMENT_ENTRY(fmEtatCreance, receivablesPage)
TRADIVO_STATEMENT_ENTRY(fmEtatReliquat, remaindersPage)
TRADIVO_STATEMENT_ENTRY(fmEtatReglement, paymentsPage)
TRADIVO_STATEMENT_ENTRY(fmEtatBordereau, remittancePage)
