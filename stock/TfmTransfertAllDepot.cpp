/*
 * Empties one warehouse into another: the source is fixed when the dialog is built, the
 * destination comes from pickWarehouse and the label from edLibelle. cmdOkClick asks two
 * confirmations, then runs WarehouseTransfer::transferAll under unlessBusy. The checks on the
 * label, the destination, the same warehouse and negative stock are made by transferAll; the
 * dialog only words the refusal it returns. A successful run closes the dialog with mrOk.
 */
#include "stock/TfmTransfertAllDepot.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/WarehouseTransfer.h"
#include "datalayer/stock/Warehouses.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TableBusy.h"
#include "shell/kit/Pickers.h"
#include "stock/UnlessBusy.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tdv::ui;
using tdv::data::TransferRefusal;

TfmTransfertAllDepot::TfmTransfertAllDepot(QWidget *owner, TDataModule1 &module, const QString &source)
    : Form(owner, QStringLiteral("TfmTransfertAllDepot")), module_(module), source_(source)
{
    // By default the warehouse pick-list is used; replacing this function changes where
    // cmdDestClick gets its code.
    pickWarehouse = [] { return pickCode(QStringLiteral("depot")); };
    setWindowTitle(text("Caption", "Transférer tous les articles"));
    auto *root = new QVBoxLayout(this);
    lblTexte = named(
        new QLabel(text("strmsgTransferAllStock",
                        "Ce traitement vous permet de transférer\nla totalité du stock vers un autre : ") +
                       QLatin1Char(' ') + EntityWord,
                   this),
        QStringLiteral("lblTexte"));
    root->addWidget(lblTexte);
    auto *form = new QFormLayout;
    // The label is held to 70 characters and starts with the generic wording followed by the
    // entity word.
    edLibelle = named(new QLineEdit(this), QStringLiteral("edLibelle"));
    edLibelle->setMaxLength(70);
    edLibelle->setText(text("strstrTransferTotal", "Transfert total d'un") + QLatin1Char(' ') + EntityWord);
    form->addRow(text("lblLibelle.Caption", "Libellé :"), edLibelle);
    auto *dest = new QHBoxLayout;
    edDest = named(new QLineEdit(this), QStringLiteral("edDest"));
    // The destination box is read-only, so destination_ changes only through cmdDestClick.
    edDest->setReadOnly(true);
    cmdDest = named(new QPushButton(QStringLiteral("…"), this), QStringLiteral("cmdDest"));
    dest->addWidget(edDest);
    dest->addWidget(cmdDest);
    form->addRow(
        CapitalizeWords(EntityWord) + QLatin1Char(' ') + text("strstrEntiteDest", "de destination :"), dest);
    root->addLayout(form);
    buttonRow()->addStretch();
    cmdOk = addButton(QStringLiteral("cmdOk"), text("cmdOk.Caption", "&OK"));
    cmdAnnuler = addButton(QStringLiteral("cmdAnnuler"), text("cmdAnnuler.Caption", "&Annuler"), mrCancel);
    connectAction(cmdDest, &QPushButton::clicked, this, [this] { cmdDestClick(); });
    connectAction(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
    translate();
    resize(460, 170);
}

void TfmTransfertAllDepot::cmdDestClick()
{
    // No picker or a cancelled pick leaves the earlier destination as it was.
    const std::optional<QString> picked = pickWarehouse ? pickWarehouse() : std::nullopt;
    if (!picked)
        return;
    destination_ = *picked;
    const std::optional<tdv::data::WarehouseFields> w = tdv::data::warehouse(module_.mydb, destination_);
    // An unknown code is shown as it stands, instead of an empty box.
    edDest->setText(w ? w->name : destination_);
}

void TfmTransfertAllDepot::cmdOkClick()
{
    const QString impossible = text("strstrImpossible", "Impossible");
    // A "no" to the backup question beeps and says the run was cancelled; a "no" to the second
    // question returns without a message.
    if (!askYesNo(text("strstrConfirm", "Confirmation"),
                  text("strmsgHaveYouDoneBackup", "Avez-vous fait une sauvegarde de vos données ?"))) {
        defaultBeep();
        informBox(text("strstrInformation", "Information"),
                  text("strmsgCanceledByUser", "Traitement annulé par l'utilisateur..."));
        return;
    }
    if (!askYesNo(text("strstrConfirm", "Confirmation"),
                  text("strmsgContinue", "Etes-vous sûr de vouloir continuer ?")))
        return;
    tdv::data::TransferAllResult out;
    // The transfer runs only through unlessBusy; out keeps its default value unless the lambda
    // runs.
    unlessBusy(QStringLiteral(" des ") + EntityWord, [&] {
        out = tdv::data::WarehouseTransfer(module_).transferAll(source_, destination_, edLibelle->text());
    });
    switch (out.refusal) {
    case TransferRefusal::None:
        defaultBeep();
        messageBox(text("strstrConfirm", "Confirmation"),
                   text("strmsgSuccessfully", "Traitement bien effectué !"), Icon::Information, Buttons::Ok,
                   this);
        // Only success sets mrOk, which is how the caller learns the stock has moved.
        setModalResult(mrOk);
        return;
    case TransferRefusal::NotAlone:
        refuseBox(
            text("strstrError", "Erreur"),
            text("strmsgUserConnected", "Ce traitement exige qu'aucun autre utilisateur ne soit connecté"),
            Icon::Error);
    case TransferRefusal::NoLabel:
        refuseBox(impossible, text("strmsgLibelleTransfert", "Veuillez indiquer le libellé du transfert"));
    case TransferRefusal::NoDestination:
        refuseBox(impossible, CapitalizeWords(EntityWord) + QStringLiteral("  ") +
                                  text("strmsgDepotDestObligatoire", "de destination obligatoire !"));
    case TransferRefusal::SameWarehouse:
        refuseBox(impossible,
                  text("strmsgMustNotBeSame", "Les dépôts source et destination doivent être différents !"));
    // The articles with negative stock are listed after a line break, for example A1 and A2 as
    // "A1, A2".
    case TransferRefusal::NegativeRows:
        refuseBox(impossible,
                  text("strmsgNegativeRows", "Ces articles ont un stock négatif dans ce dépôt :") +
                      QLatin1Char('\n') + out.negative.join(QStringLiteral(", ")));
    // Any other refusal is worded with the destination-required text.
    default:
        refuseBox(impossible, text("strmsgDepotDestObligatoire", "de destination obligatoire !"));
    }
}
