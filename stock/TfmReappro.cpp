/*
 * Handles a shortage of an article at its main warehouse by offering two ways out: transfer the
 * quantity from another warehouse into the main one, or make another warehouse the article's main
 * one. The caller sets the article, which also reads its total stock, the main warehouse's stock
 * and the quantity to move, and each setter redisplays the four figures. cmdDepotClick picks the
 * other warehouse through the pickWarehouse hook and reads its stock. cmdOkClick checks the pick
 * and then calls WarehouseTransfer::restock or ArticleStock::setMainWarehouse, confirms and closes
 * with mrOk; every refusal keeps the dialog open.
 */
#include "stock/TfmReappro.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleStock.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/WarehouseTransfer.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"
#include "shell/kit/Pickers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The same name is the form's object name and the translation module of text.
const QString kModule = QStringLiteral("TfmReappro");

QString quantity(double value)
{
    // With no QuantityFormat set, quantities use the "# ##0.00" pattern.
    return tdv::db::formatNumber(value,
                                 QuantityFormat.isEmpty() ? QStringLiteral("# ##0.00") : QuantityFormat);
}

QLabel *boldLabel(QWidget *parent, const QString &name)
{
    auto *label = tdv::ui::named(new QLabel(parent), name);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}
} // namespace

TfmReappro::TfmReappro(QWidget *owner, TDataModule1 &module) : Form(owner, kModule), module_(module)
{
    // The default hook opens the depot picker; a test can replace it to return a code directly.
    pickWarehouse = [] { return pickCode(QStringLiteral("depot")); };
    setWindowTitle(text("Caption", "Quantité en stock insuffisante"));
    // The entity word is put into several captions below, between double spaces.
    const QString entity = EntityWord;
    auto *root = new QVBoxLayout(this);

    lblTexte1 = boldLabel(this, QStringLiteral("lblTexte1"));
    lblTexte1->setText(text("lblTexte1.Caption", "La quantité en stock de l'article  est insuffisante"));
    lblTexte2 = tdv::ui::named(
        new QLabel(text("lblTexte2.Caption", "Deux possibilités vous sont présentées : "), this),
        QStringLiteral("lblTexte2"));
    root->addWidget(lblTexte1);
    root->addWidget(lblTexte2);

    lblEffectuer = boldLabel(this, QStringLiteral("lblEffectuer"));
    lblEffectuer->setText(text("lblEffectuer.Caption", "Effectuer un transfert"));
    lblTexte5 = tdv::ui::named(new QLabel(this), QStringLiteral("lblTexte5"));
    lblTexte5->setText(text("strmsgNewStoreToUse", "Vous devez indiquer le nouveau") + QStringLiteral("  ") +
                       entity + QStringLiteral("  ") + text("strmsgToUse", "à utiliser"));
    lblUtiliser = boldLabel(this, QStringLiteral("lblUtiliser"));
    lblUtiliser->setText(text("strstrUseAnotherStore", "Utiliser un autre") + QStringLiteral("  ") + entity);
    lblTexte3 = tdv::ui::named(new QLabel(text("lblTexte3.Caption", "où la quantité est disponible"), this),
                               QStringLiteral("lblTexte3"));
    root->addWidget(lblEffectuer);
    root->addWidget(lblTexte5);
    root->addWidget(lblUtiliser);
    root->addWidget(lblTexte3);

    grpArticle = tdv::ui::named(new QGroupBox(text("grpArticle.Caption", "Article   "), this),
                                QStringLiteral("grpArticle"));
    auto *figures = new QGridLayout(grpArticle);
    lblTotalQte = tdv::ui::named(new QLabel(this), QStringLiteral("lblTotalQte"));
    lblTotalQte->setText(text("strstrTotalQty", "Quantité total en stock") + QStringLiteral("  ") +
                         text("strstrAll", "(tous)") + entity);
    lblQteStockee = tdv::ui::named(new QLabel(this), QStringLiteral("lblQteStockee"));
    lblQteStockee->setText(text("strstrQtyStocker", "Quantité en stock au") + QStringLiteral("  ") + entity +
                           QStringLiteral("  ") + text("strstrMainStore", "(principal)"));
    lblQteATransferer =
        tdv::ui::named(new QLabel(text("lblQteATransferer.Caption", "Quantité à transférer -->"), this),
                       QStringLiteral("lblQteATransferer"));
    lblTotalStock = boldLabel(this, QStringLiteral("lblTotalStock"));
    lblStockDepot = boldLabel(this, QStringLiteral("lblStockDepot"));
    lblQteToMove = boldLabel(this, QStringLiteral("lblQteToMove"));
    int row = 0;
    // Each caption is put in column 0 and its right-aligned figure in column 1, one pair per row.
    for (auto [label, value] :
         {std::pair{lblTotalQte, lblTotalStock}, std::pair{lblQteStockee, lblStockDepot},
          std::pair{lblQteATransferer, lblQteToMove}}) {
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figures->addWidget(label, row, 0);
        figures->addWidget(value, row++, 1);
    }
    root->addWidget(grpArticle);

    rbTransfert =
        tdv::ui::named(new QRadioButton(text("rbTransfert.Caption", "Effectuer un transfert"), this),
                       QStringLiteral("rbTransfert"));
    rbAutreDepot = tdv::ui::named(
        new QRadioButton(text("strstrUseAnotherStore", "Utiliser un autre") + QStringLiteral("  ") + entity,
                         this),
        QStringLiteral("rbAutreDepot"));
    // Using another warehouse is the choice selected at start.
    rbAutreDepot->setChecked(true);
    root->addWidget(rbTransfert);
    root->addWidget(rbAutreDepot);
    auto *pick = new QHBoxLayout;
    edDepot = tdv::ui::named(new QLineEdit(this), QStringLiteral("edDepot"));
    // The warehouse field is read-only; cmdDepotClick is the only way to fill it.
    edDepot->setReadOnly(true);
    cmdDepot = tdv::ui::named(new QPushButton(QStringLiteral("…"), this), QStringLiteral("cmdDepot"));
    pick->addWidget(edDepot);
    pick->addWidget(cmdDepot);
    pick->addStretch();
    root->addLayout(pick);
    auto *source = new QHBoxLayout;
    lblQteEnStock = tdv::ui::named(new QLabel(text("lblQteEnStock.Caption", "Quantité en stock :"), this),
                                   QStringLiteral("lblQteEnStock"));
    lblStockSource = boldLabel(this, QStringLiteral("lblStockSource"));
    source->addWidget(lblQteEnStock);
    source->addWidget(lblStockSource);
    source->addStretch();
    root->addLayout(source);
    lblTexte4 = boldLabel(this, QStringLiteral("lblTexte4"));
    // This line stays hidden until the transfer choice is clicked.
    lblTexte4->hide();
    root->addWidget(lblTexte4);

    // OK has no modal result of its own; only cmdOkClick closes the dialog, after a success.
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("OK"));
    cmdOk->setDefault(true);
    cmdAnnuler =
        addButton(QStringLiteral("cmdAnnuler"), text("cmdAnnuler.Caption", "&Annuler"), tdv::ui::mrCancel);
    // Help at the left end of the row.
    cmdAide =
        tdv::ui::named(new QPushButton(text("cmdAide.Caption", "&Aide"), this), QStringLiteral("cmdAide"));
    // Help is put at position 0 of the shared button row, before OK and Annuler.
    buttonRow()->insertWidget(0, cmdAide);

    tdv::ui::connectAction(cmdDepot, &QPushButton::clicked, this, [this] { cmdDepotClick(); });
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
    tdv::ui::connectAction(cmdAide, &QPushButton::clicked, this,
                           [] { OpenHelpPage(QStringLiteral("/reappro")); });
    connect(rbTransfert, &QRadioButton::clicked, this, [this] { rbTransfertClick(); });
    connect(rbAutreDepot, &QRadioButton::clicked, this, [this] { rbAutreDepotClick(); });
    translate();
}

QString TfmReappro::text(const char *key, const char *french) const
{
    // The French text is the fallback when the module has no translation for the key.
    return tdv::i18n::message(kModule, QString::fromLatin1(key), QString::fromUtf8(french));
}

void TfmReappro::box(const char *titleKey, const char *title, const QString &message) const
{
    // Every error box beeps first; const_cast is needed because the box wants a non-const parent.
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text(titleKey, title), message, tdv::ui::Icon::Error, tdv::ui::Buttons::Ok,
                        const_cast<TfmReappro *>(this));
}

void TfmReappro::SetQteToMove(double quantity)
{
    qteToMove_ = quantity;
    showFigures();
}

void TfmReappro::SetStockDepot(double quantity)
{
    stockDepot_ = quantity;
    showFigures();
}

void TfmReappro::SetArticle(const QString &codeArticle, const QString &mainDepot)
{
    codeArticle_ = codeArticle;
    mainDepot_ = mainDepot;
    const int id = module_.GetArticleId(codeArticle);
    // The total shown is the real stock figure of the article's id, read once here.
    totalStock_ = tdv::data::articleStockFigures(module_.mydb, id).real;
    showFigures();
}

void TfmReappro::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // The figures are shown again on show, in case the setters ran before the labels were visible.
    showFigures();
}

void TfmReappro::showFigures()
{
    lblTotalStock->setText(quantity(totalStock_));
    lblStockDepot->setText(quantity(stockDepot_));
    lblQteToMove->setText(quantity(qteToMove_));
    lblStockSource->setText(quantity(stockSource_));
}

void TfmReappro::rbTransfertClick()
{
    // Choosing transfer shows the note on the missing quantity, and names the picked warehouse in
    // the stock caption when there is one.
    lblStockSource->setText(quantity(stockSource_));
    lblTexte4->setText(text("strmsgOnlyMissingQtyToTransfer",
                            "Seule la quantité manquante sera transférée vers le principal(e)") +
                       QStringLiteral("  ") + EntityWord);
    lblTexte4->setVisible(true);
    if (!edDepot->text().isEmpty())
        lblQteEnStock->setText(text("strstrQtyStocker", "Quantité en stock au") + QStringLiteral("  ") +
                               edDepot->text());
}

void TfmReappro::rbAutreDepotClick()
{
    // Only the note's text changes; it stays visible if the transfer choice showed it before.
    lblTexte4->setText(text("strmsgNewStoreToUse", "Vous devez indiquer le nouveau") + QStringLiteral("  ") +
                       EntityWord + QStringLiteral("  ") + text("strmsgToUse", "à utiliser"));
}

void TfmReappro::cmdDepotClick()
{
    // A cancelled or empty pick leaves the field and the figures as they were.
    const std::optional<QString> picked = pickWarehouse ? pickWarehouse() : std::nullopt;
    if (!picked || picked->isEmpty())
        return;
    // The main warehouse itself cannot be the other warehouse.
    if (*picked == mainDepot_) {
        box("strstrError", "Erreur",
            text("strmsgMustEneterAnotherStore", "Vous devez indiquer un autre dépôt"));
        return;
    }
    edDepot->setText(*picked);
    const std::optional<tdv::data::WarehouseRow> row =
        tdv::data::warehouseRow(module_, codeArticle_, *picked);
    // A warehouse with no row for the article counts as 0 in stock.
    stockSource_ = row ? row->stock : 0.0;
    // The warning compares the picked stock with the main warehouse's figure, and the pick is kept
    // either way: with stockDepot_ 5 and a source of 3 the box shows and edDepot still holds the
    // code.
    if (stockSource_ < stockDepot_)
        box("strstrImpossible", "Impossible",
            text("strmsgQtyInsuffisante", "La quantité est insuffisante dans le dépôt indiqué"));
    lblStockSource->setText(quantity(stockSource_));
    if (rbTransfert->isChecked())
        lblQteEnStock->setText(text("strstrQtyStocker", "Quantité en stock au") + QStringLiteral("  ") +
                               *picked);
}

void TfmReappro::cmdOkClick()
{
    const QString picked = edDepot->text();
    if (picked.isEmpty()) {
        box("strstrError", "Erreur", text("strmsgDepotObligatoire", "Le dépôt est obligatoire !"));
        return;
    }
    if (rbTransfert->isChecked()) {
        // The quantity to move must fit in the picked stock: 4 to move against 3 stored is refused
        // here.
        if (qteToMove_ > stockSource_) {
            box("strstrImpossible", "Impossible",
                text("strmsgStockExcede", "La quantité à transférer excède\rla quantité stockée au") +
                    QStringLiteral("  ") + picked);
            return;
        }
        const tdv::data::TransferRefusal out =
            tdv::data::WarehouseTransfer(module_).restock(codeArticle_, picked, qteToMove_);
        // The data layer refuses the main warehouse too, with the same message as at picking time.
        if (out == tdv::data::TransferRefusal::MainWarehouse) {
            box("strstrError", "Erreur",
                text("strmsgMustEneterAnotherStore", "Vous devez indiquer un autre dépôt"));
            return;
        }
        if (out != tdv::data::TransferRefusal::None) {
            // The warehouse gave stock away since it was picked.
            box("strstrImpossible", "Impossible",
                text("strmsgStockExcede", "La quantité à transférer excède\rla quantité stockée au") +
                    QStringLiteral("  ") + picked);
            return;
        }
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(
            text("strstrConfirm", "Confirmation"),
            text("strmsgConfirmReapro", "Réapprovisionnement bien effectué\rQuantité transférée :") +
                QStringLiteral("  ") + quantity(qteToMove_),
            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
    } else {
        // Any refusal from setMainWarehouse is told with the "article missing at this location"
        // message.
        const tdv::data::StockRefusal out =
            tdv::data::ArticleStock(module_).setMainWarehouse(codeArticle_, picked);
        if (out != tdv::data::StockRefusal::None) {
            box("strstrImpossible", "Impossible",
                text("strmsgArticleInexistant",
                     "Le traitement ne peut être effectué. Article inexistant à cet emplacement."));
            return;
        }
        // Only a change of main warehouse is logged here; the transfer path logs nothing in this
        // method.
        module_.LogTransaction(text("strstrChangeStore", "Changement dépôt sur quantité manquante") +
                               QStringLiteral("  ") + picked);
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(
            text("strstrConfirm", "Confirmation"),
            picked + QStringLiteral("  ") +
                text("strmsgIsMainStoreNow", "est désormais le dépôt principal de l'article") +
                QStringLiteral("  ") + codeArticle_,
            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
    }
    // Reached only after one of the two paths succeeded; every refusal above returned with the
    // dialog open.
    setModalResult(tdv::ui::mrOk);
}
