/*
 * Shows the warehouse list over the data module's dsDepot source, with columns, Create, View and
 * Delete buttons, a navigator, Help and Close. Create and View open a TfmDepot card through the
 * replaceable openCard, then refresh and move to the card's code. Delete reads the current code
 * and name, then runs DeleteWarehouse under guarded: it asks for confirmation, calls
 * Warehouses::remove through unlessBusy and shows each refusal in a box. ShowWarehouses builds the
 * list on the global DataModule1 and runs it.
 */
#include "stock/TfmListeDepot.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/Warehouses.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TableBusy.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "stock/TfmDepot.h"
#include "stock/UnlessBusy.h"

#include <QPushButton>

using namespace tdv::ui;
using tdv::data::Refusal;

TfmListeDepot::TfmListeDepot(QWidget *owner, TDataModule1 &module)
    : ListWindow(owner, QStringLiteral("TfmListeDepot")), module_(module)
{
    setWindowTitle(CapitalizeWords(EntityWord));
    addGrid(&module_.dsDepot, QStringLiteral("dbgDepot"));
    grid()->setAlternateRowColor(QColor(0xd5, 0xff, 0xd5));
    // The name column's caption joins the translated "Nom du " with the storage-entity word, so it
    // follows that word.
    kit::setColumns(
        grid(), objectName(),
        {{"Code_depot", "Code", 70},
         kit::Column(QStringLiteral("nom_depot"), text("strstrNomDu", "Nom du ") + EntityWord, 180),
         {"localisation_depot", "Localisation", 160},
         {"responsable", "Responsable", 130},
         {"fonction", "Fonction", 100},
         {"tel", "Tél.", 90}});
    onHelp = [] { OpenHelpPage(QStringLiteral("/entites-de-stockages")); };
    addStandardButton(kit::StandardButton::Help, QStringLiteral("cmdAide"), QStringLiteral("&Aide"));
    cmdCreer = addButton(QStringLiteral("cmdCreer"), QStringLiteral("Créer"));
    cmdCreer->setShortcut(QKeySequence(Qt::Key_F2));
    cmdVoir = addButton(QStringLiteral("cmdVoir"), QStringLiteral("Voir..."));
    cmdSupprimer = addButton(QStringLiteral("cmdSupprimer"), QStringLiteral("Supprimer"));
    addNavigator();
    addButtonGap();
    // Close carries mrOk as the window's result.
    addStandardButton(kit::StandardButton::Close, QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"),
                      mrOk);
    showCounts([] { return CapitalizeWords(QStringLiteral("entités")); });
    connectAction(cmdCreer, &QPushButton::clicked, this, [this] { cmdCreerClick(); });
    connectAction(cmdVoir, &QPushButton::clicked, this, [this] { cmdVoirClick(); });
    connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { cmdSupprimerClick(); });
    connectAction(grid(), &DataGrid::recordDoubleClicked, this, [this] { cmdVoirClick(); });
    // By default the card just runs execute; tests replace openCard to answer the card themselves.
    openCard = [](TfmDepot &card) { card.execute(); };
    translate();
    resize(780, 420);
}

// The Depot table is opened only when inactive, and always set to its first record before the
// window runs.
int TfmListeDepot::Execute()
{
    if (!module_.depot.isActive())
        module_.depot.open();
    module_.depot.first();
    return execute();
}

// An empty string covers a missing, inactive or empty dataset; the View and Delete commands treat
// empty as "do nothing".
QString TfmListeDepot::currentCode() const
{
    tdv::db::DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return {};
    return ds->fieldByName(QStringLiteral("Code_depot"))->asString();
}

// The list is re-read first, then moved to the code. An empty code, such as a cancelled creation,
// leaves the position wherever refresh put it.
void TfmListeDepot::relocate(const QString &code)
{
    refresh();
    if (tdv::db::DataSet *ds = dataSet(); ds && !code.isEmpty())
        ds->locate(QStringLiteral("Code_depot"), code);
}

// The access check runs before the card is built. The card starts in creation, and the list then
// moves to whatever code the card ends on.
void TfmListeDepot::cmdCreerClick()
{
    CheckAccessLevel(4);
    TfmDepot card(this, module_);
    card.mnCreerClick();
    openCard(card);
    relocate(card.currentCode());
}

void TfmListeDepot::cmdVoirClick()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    TfmDepot card(this, module_);
    card.showWarehouse(code);
    openCard(card);
    relocate(card.currentCode());
}

// The list is re-read before the current code and name are taken, so the deletion targets a row
// that still exists.
void TfmListeDepot::cmdSupprimerClick()
{
    CheckAccessLevel(4);
    refresh();
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    const QString name = dataSet()->fieldByName(QStringLiteral("nom_depot"))->asString();
    // Read again whatever happened (refused, or deleted).
    guarded([&] { DeleteWarehouse(module_, code, name); });
    refresh();
}

bool DeleteWarehouse(TDataModule1 &module, const QString &code, const QString &name)
{
    // Texts is looked up under the list's own name, so the card's delete shows the same wording.
    const Texts text(QStringLiteral("TfmListeDepot"));
    if (!Form::askYesNo(text("strstrConfirm", "Confirmation"),
                        text("strmsgDelete", "Supprimer") + QStringLiteral(" : ") + EntityWord +
                            QStringLiteral(" ?  ") + name + QStringLiteral("   ?"),
                        true))
        return false;
    Refusal out;
    // The removal runs through unlessBusy with a label naming the storage entities; out holds the
    // data layer's answer afterwards.
    unlessBusy(QStringLiteral("des ") + EntityWord,
               [&] { out = tdv::data::Warehouses(module).remove(code); });
    if (out.ok())
        return true;
    if (out.is("strmsgIsUsedOntable"))
        Form::refuseBox(text("strmsgDeletingNotAllowed", "Suppression non autorisée"),
                        code + QStringLiteral("      ") + out.text());
    if (out.is("strmsgCannotDeleteStock"))
        Form::refuseBox(text("strstrImpossible", "Impossible"), out.text());
    Form::refuseBox(text("strstrError", "Erreur"), out.text());
}

// This uses the global data module, and its result is not returned.
void ShowWarehouses(QWidget *owner)
{
    TfmListeDepot list(owner, *DataModule1);
    list.Execute();
}
