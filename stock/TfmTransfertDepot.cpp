/*
 * Builds and drives a dialog that moves a quantity of one article from one warehouse to another.
 * The constructor creates the widgets and wires the buttons. SetArticle and the two pickers fill
 * the article and the warehouse codes, and each change calls RefreshPanels to reread the stock
 * figures of both warehouses. cmdOkClick copies the fields into a TransferRequest and runs
 * WarehouseTransfer::transfer. If the destination lacks the article it asks, then retries once
 * with createDestination set. It then turns the outcome into either a success message and mrOk, or
 * a refusal message that leaves the dialog open.
 */
#include "stock/TfmTransfertDepot.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/WarehouseTransfer.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "shell/HelpLinks.h"
#include "shell/kit/Pickers.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using tdv::data::TransferRefusal;

namespace {
const QString kModule = QStringLiteral("TfmTransfertDepot");

// Formats a quantity with the global QuantityFormat, or with a fixed default pattern when that
// format is empty, so both panels show figures even before any format is configured.
QString quantity(double value)
{
    return tdv::db::formatNumber(value,
                                 QuantityFormat.isEmpty() ? QStringLiteral("# ##0.00") : QuantityFormat);
}
} // namespace

TfmTransfertDepot::TfmTransfertDepot(QWidget *owner, TDataModule1 &module)
    : Form(owner, kModule), module_(module)
{
    // cmdSourceClick and cmdDestClick call this; an empty optional counts as a cancel and leaves
    // the warehouse field unchanged.
    pickWarehouse = [] { return pickCode(QStringLiteral("depot")); };
    const QString entity = CapitalizeWords(EntityWord);
    setWindowTitle(text("strstrTransferFrom", "Transfert de") + QLatin1Char(' ') + EntityWord +
                   QLatin1Char(' ') + text("strstrTo", "à") + QLatin1Char(' ') + EntityWord);
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Creates a read-only edit beside a picker button and writes both pointers back through the
    // references, so edSource/cmdSource and edDest/cmdDest are set before the connections below
    // use them; warehouse codes can only arrive through the picker.
    const auto pickRow = [&](QLineEdit *&edit, QPushButton *&button, const char *editName,
                             const char *buttonName) {
        auto *row = new QHBoxLayout;
        edit = tdv::ui::named(new QLineEdit(this), QString::fromLatin1(editName));
        edit->setReadOnly(true);
        button = tdv::ui::named(new QPushButton(QStringLiteral("…"), this), QString::fromLatin1(buttonName));
        row->addWidget(edit);
        row->addWidget(button);
        return row;
    };
    form->addRow(entity + QStringLiteral(" source :"), pickRow(edSource, cmdSource, "edSource", "cmdSource"));
    form->addRow(entity + QStringLiteral(" destination :"), pickRow(edDest, cmdDest, "edDest", "cmdDest"));
    auto *article = new QHBoxLayout;
    edArticle = tdv::ui::named(new QLineEdit(this), QStringLiteral("edArticle"));
    // The article is never typed here: only SetArticle sets its code and name.
    edArticle->setEnabled(false);
    lblNomArticle = tdv::ui::named(new QLabel(this), QStringLiteral("lblNomArticle"));
    article->addWidget(edArticle);
    article->addWidget(lblNomArticle, 1);
    form->addRow(text("lblArticle.Caption", "Article :"), article);
    edQuantite = new tdv::ui::NumericEdit(this, QStringLiteral("edQuantite"));
    edQuantite->setDisplayFormat(QStringLiteral("0.00"));
    edQuantite->setDecimals(DecimalQuantity);
    edQuantite->setTag(10);
    form->addRow(text("lblQuantite.Caption", "Quantité :"), edQuantite);
    edLibelle = tdv::ui::named(new QLineEdit(this), QStringLiteral("edLibelle"));
    // The label is prefilled, so the NoLabel refusal only arises if the user clears it; typing is
    // capped at 70 characters.
    edLibelle->setMaxLength(70);
    edLibelle->setText(text("strstrTransferBetween", "Transfert entre") + QStringLiteral("  ") + EntityWord);
    form->addRow(text("lblLibelle.Caption", "Libellé :"), edLibelle);
    root->addLayout(form);

    auto *panels = new QHBoxLayout;
    // Builds one stock group box with three right-aligned labels. Label names join the prefix and
    // a suffix, e.g. "lblSource" + "Reel" gives "lblSourceReel", and the caption key is the box
    // name plus ".Caption", e.g. "grpSource.Caption".
    const auto panel = [&](QGroupBox *&box, const char *boxName, const char *title, QLabel *&real,
                           QLabel *&max, QLabel *&min, const char *prefix) {
        box = tdv::ui::named(new QGroupBox(text((QByteArray(boxName) + ".Caption").constData(), title), this),
                             QString::fromLatin1(boxName));
        auto *rows = new QFormLayout(box);
        const QString p = QString::fromLatin1(prefix);
        real = tdv::ui::named(new QLabel(box), p + QStringLiteral("Reel"));
        max = tdv::ui::named(new QLabel(box), p + QStringLiteral("Max"));
        min = tdv::ui::named(new QLabel(box), p + QStringLiteral("Min"));
        for (QLabel *l : {real, max, min})
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rows->addRow(text("lblStockReel.Caption", "Stock réel"), real);
        rows->addRow(text("lblStockMax.Caption", "Stock Max."), max);
        rows->addRow(text("lblStockMin.Caption", "Stock Min."), min);
        panels->addWidget(box);
    };
    panel(grpSource, "grpSource", "Source  ", lblSourceReel, lblSourceMax, lblSourceMin, "lblSource");
    panel(grpDest, "grpDest", "Destination  ", lblDestReel, lblDestMax, lblDestMin, "lblDest");
    root->addLayout(panels);

    cmdOk = addButton(QStringLiteral("cmdOk"), text("cmdOk.Caption", "&OK"));
    cmdOk->setDefault(true);
    cmdAnnuler =
        addButton(QStringLiteral("cmdAnnuler"), text("cmdAnnuler.Caption", "A&nnuler"), tdv::ui::mrCancel);
    // Help at the left end of the row.
    cmdAide =
        tdv::ui::named(new QPushButton(text("cmdAide.Caption", "&Aide"), this), QStringLiteral("cmdAide"));
    buttonRow()->insertWidget(0, cmdAide);

    tdv::ui::connectAction(cmdSource, &QPushButton::clicked, this, [this] { cmdSourceClick(); });
    tdv::ui::connectAction(cmdDest, &QPushButton::clicked, this, [this] { cmdDestClick(); });
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
    tdv::ui::connectAction(cmdAide, &QPushButton::clicked, this,
                           [] { OpenHelpPage(QStringLiteral("/transfertentredepot")); });
    // RefreshPanels runs after translate; with no article and no warehouses yet, both panels show
    // the figures of a default WarehouseRow.
    translate();
    RefreshPanels();
}

QString TfmTransfertDepot::text(const char *key, const char *french) const
{
    // Looks the text up by module and key, with the French literal as fallback; fromUtf8 keeps its
    // accented characters intact.
    return tdv::i18n::message(kModule, QString::fromLatin1(key), QString::fromUtf8(french));
}

// Shared path for every refusal: warning beep, then an error box with a single OK; the dialog
// stays open so the user can correct the fields.
void TfmTransfertDepot::refuse(const char *titleKey, const char *title, const QString &message)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text(titleKey, title), message, tdv::ui::Icon::Error, tdv::ui::Buttons::Ok, this);
}

void TfmTransfertDepot::SetArticle(const QString &codeArticle, const QString &nomArticle)
{
    // The stored code, not edArticle's text, feeds both RefreshPanels and the transfer request.
    codeArticle_ = codeArticle;
    edArticle->setText(codeArticle);
    lblNomArticle->setText(nomArticle);
    RefreshPanels();
}

void TfmTransfertDepot::RefreshPanels()
{
    const auto show = [&](const QString &depot, QLabel *real, QLabel *max, QLabel *min) {
        // No database read when either the warehouse or the article is empty; the panel then shows
        // the default row's figures.
        const std::optional<tdv::data::WarehouseRow> row =
            depot.isEmpty() || codeArticle_.isEmpty() ? std::nullopt
                                                      : tdv::data::warehouseRow(module_, codeArticle_, depot);
        const tdv::data::WarehouseRow r = row.value_or(tdv::data::WarehouseRow{});
        real->setText(quantity(r.stock));
        max->setText(quantity(r.maximum));
        min->setText(quantity(r.minimum));
    };
    show(edSource->text(), lblSourceReel, lblSourceMax, lblSourceMin);
    show(edDest->text(), lblDestReel, lblDestMax, lblDestMin);
}

void TfmTransfertDepot::cmdSourceClick()
{
    if (const std::optional<QString> picked = pickWarehouse ? pickWarehouse() : std::nullopt) {
        edSource->setText(*picked);
        RefreshPanels();
    }
}

void TfmTransfertDepot::cmdDestClick()
{
    if (const std::optional<QString> picked = pickWarehouse ? pickWarehouse() : std::nullopt) {
        edDest->setText(*picked);
        RefreshPanels();
    }
}

void TfmTransfertDepot::cmdOkClick()
{
    // The request copies the fields as they are; checking the label, quantity, warehouses and
    // stock is left to transfer(), whose refusal codes drive the switch below.
    tdv::data::TransferRequest request{codeArticle_, edSource->text(), edDest->text(), edQuantite->value(),
                                       edLibelle->text()};
    tdv::data::WarehouseTransfer transfer(module_);
    TransferRefusal out = transfer.transfer(request);
    // The only retried case: answering anything but Yes returns silently; Yes reruns the same
    // request with createDestination set, and that second outcome goes through the switch like any
    // other.
    if (out == TransferRefusal::NoDestinationRow) {
        tdv::ui::warningBeep();
        if (tdv::ui::messageBox(text("strstrImpossible", "Impossible"),
                                text("strmsgItemDontExists",
                                     "L'article n'existe pas dans le dépôt destination.\r"
                                     "Voulez-vous que je le crée ?"),
                                tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) != tdv::ui::mrYes)
            return;
        request.createDestination = true;
        out = transfer.transfer(request);
    }
    const QString entity = CapitalizeWords(EntityWord);
    switch (out) {
    case TransferRefusal::None:
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(text("strstrConfirm", "Confirmation"),
                            text("strmsgSuccessfully", "Traitement bien effectué !"),
                            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
        // Closing with mrOk tells the caller the stock has moved; every refusal branch below
        // leaves the dialog open.
        setModalResult(tdv::ui::mrOk);
        return;
    case TransferRefusal::NotAlone:
        return refuse(
            "strstrError", "Erreur",
            text("strmsgUserConnected", "Ce traitement exige qu'aucun utilisateur ne soit connecté"));
    case TransferRefusal::NoLabel:
        return refuse("strstrImpossible", "Impossible",
                      text("strmsgLibelleTransfert", "Veuillez indiquer le libellé du transfert"));
    case TransferRefusal::NoSource:
    case TransferRefusal::SourceShort:
        // The panels are reread before the message so the user sees the source stock that caused
        // the refusal.
        RefreshPanels();
        return refuse(
            "strstrImpossible", "Impossible",
            text("strmsgCannotTransfert1", "La quantité à transférer du dépôt source est insuffisante.\r") +
                QLatin1Char(' ') +
                text("strmsgCannotTransfert2",
                     "Vous devez réalimenter le dépôt source en effectuant\rune des opérations "
                     "suivantes :\r\r- entrée manuelle de stocks (Commande Stocks->Mouvements)\r- "
                     "Réalimenter le dépôt source depuis un autre dépôt.\rEnsuite, réexécutez la "
                     "commande Transfert."));
    case TransferRefusal::NoDestination:
        return refuse("strstrImpossible", "Impossible",
                      entity + QStringLiteral("  ") +
                          text("strmsgDepotDestObligatoire", "de destination obligatoire !"));
    case TransferRefusal::SameWarehouse:
        return refuse(
            "strstrImpossible", "Impossible",
            text("strmsgMustNotBeSame", "Les dépôts source et destination doivent être différents !"));
    case TransferRefusal::BadQuantity:
        return refuse("strstrError", "Erreur", text("strmsgIncorrectQty", "Quantité incorrecte"));
    case TransferRefusal::NoSourceRow:
        return refuse("strstrImpossible", "Impossible",
                      text("strmsgItemDontExistsSource", "L'article n'existe pas dans le dépôt source."));
    // Any outcome not named above, including a request with no article, ends with the prompt to
    // select the article.
    default:
        return refuse("strstrImpossible", "Impossible",
                      text("strmsgSelectProductToTransfer", "Sélectionnez l'article à transférer"));
    }
}
