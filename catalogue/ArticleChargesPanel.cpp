/*
 * Runs the "Charges" tab. The constructor builds a read-only grid and a popup menu. Each menu
 * command checks consultation and access level 3, calls one data-layer routine for the current
 * article's line id, and then calls reload, which rebuilds rows and the grid from the database. A
 * click in the rate column changes that charge's rate. The charge choice and the typed rate go
 * through the pickCharge and askRate hooks when they are set, and otherwise through the search
 * dialog and the numeric input box.
 */
#include "catalogue/ArticleChargesPanel.h"

#include "catalogue/ArticleTabSupport.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/db/dataset/Query.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/ListWindow.h"
#include "shell/TfrmInputBoxNumeric.h"
#include "shell/TfrmSearchDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

using namespace tdv::ui;
using tdv::data::ChargeAdd;

namespace tdv::catalogue {

ArticleChargesPanel::ArticleChargesPanel(QWidget *parent) : ArticlePanel(parent)
{
    setObjectName(QStringLiteral("ArticleChargesPanel"));
    auto *layout = new QVBoxLayout(this);
    dbgCharges = named(new QTableWidget(this), QStringLiteral("dbgCharges"));
    // Kept as a lambda because the translation hook below calls it again to reapply the column
    // captions in the current language.
    const auto columns = [this] {
        kit::setColumns(dbgCharges, objectName(),
                        {{"Ligne_id", "ID", 50},
                         {"Cat_name", "Catégorie", 160},
                         {"Charge_name", "Charge", 200},
                         {"Taux", "Taux (%)", 70}});
    };
    columns();
    // Cells are never edited in place; the rate changes only through a click in RateColumn,
    // handled below.
    dbgCharges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUpArticleGrid(dbgCharges);
    dbgCharges->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    dbgCharges->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(dbgCharges);

    popCharges = named(new QMenu(this), QStringLiteral("popCharges"));
    mnAjouterCharges = popCharges->addAction(QStringLiteral("Ajouter charges"));
    mnAjouterCharges->setObjectName(QStringLiteral("mnAjouterCharges"));
    mnSupprimerCharge = popCharges->addAction(QStringLiteral("Supprimer charge"));
    mnSupprimerCharge->setObjectName(QStringLiteral("mnSupprimerCharge"));
    popCharges->addSeparator();
    mnImporterFamille = popCharges->addAction(QStringLiteral("Importer depuis famille"));
    mnImporterFamille->setObjectName(QStringLiteral("mnImporterFamille"));
    connect(dbgCharges, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popCharges->popup(dbgCharges->viewport()->mapToGlobal(at)); });
    connectAction(mnAjouterCharges, &QAction::triggered, this, [this] { addCharge(); });
    connectAction(mnSupprimerCharge, &QAction::triggered, this, [this] { deleteCharge(); });
    connectAction(mnImporterFamille, &QAction::triggered, this, [this] { importFromFamily(); });
    connectAction(dbgCharges, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == RateColumn)
            changeRate(row);
    });
    tdv::i18n::attachTranslation(this, objectName(), [this, columns] {
        columns();
        // Actions carry no objectName the store can reach through widgets.
        mnAjouterCharges->setText(text("mnAjouterCharges.Caption", "Ajouter charges"));
        mnSupprimerCharge->setText(text("mnSupprimerCharge.Caption", "Supprimer charge"));
        mnImporterFamille->setText(text("mnImporterFamille.Caption", "Importer depuis famille"));
    });
}

int ArticleChargesPanel::articleId() const
{
    // A new article has no charges until it is saved.
    return mode_ == ArticleMode::Creation ? 0 : currentArticleInteger("Num_Ligne");
}

void ArticleChargesPanel::refreshArticle()
{
    reload();
}

void ArticleChargesPanel::setMode(ArticleMode mode)
{
    mode_ = mode;
    const bool consultation = mode == ArticleMode::Consultation;
    for (QAction *a : {mnAjouterCharges, mnSupprimerCharge, mnImporterFamille})
        a->setEnabled(consultation);
    reload();
}

void ArticleChargesPanel::reload()
{
    // The selected row survives a reload: -1 (no selection) counts as 0, and the selection is then
    // clamped to the new last row. For example, with row 4 selected and one charge deleted so that
    // four rows remain, row 3 is selected.
    const int keep = std::max(dbgCharges->currentRow(), 0);
    const int id = articleId();
    // Id 0 means an unsaved article or no article line, so the grid is emptied without querying
    // the database.
    rows = id == 0 ? QList<tdv::data::ArticleCharge>{} : tdv::data::articleCharges(*DataModule1, id);
    dbgCharges->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const tdv::data::ArticleCharge &c = rows.at(r);
        const QStringList cells{QString::number(c.ligneId), c.categoryName, c.chargeName,
                                tdv::db::formatNumber(c.taux, QStringLiteral("0.00"))};
        for (int col = 0; col < cells.size(); ++col) {
            auto *item = new QTableWidgetItem(cells.at(col));
            // The ID column and the rate column are right-aligned as numbers; the names stay
            // left-aligned.
            if (col == 0 || col == RateColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            dbgCharges->setItem(r, col, item);
        }
    }
    if (!rows.isEmpty())
        dbgCharges->selectRow(std::min(keep, int(rows.size()) - 1));
}

std::optional<int> ArticleChargesPanel::pickFromList()
{
    // An existing shared search dialog is reused; otherwise a temporary one is created and owned
    // by the unique_ptr, which deletes it when the method returns.
    std::unique_ptr<TfrmSearchDialog> own;
    TfrmSearchDialog *dialog = frmSearchDialog;
    if (!dialog) {
        own = std::make_unique<TfrmSearchDialog>(window());
        dialog = own.get();
    }
    dialog->OpenQuery(QStringLiteral("quelsor"), tdv::data::chargePickerSql(),
                      text("strstrCharges", "Charges"), {});
    dialog->setAlternateRowColor(QColor(255, 255, 215));
    // A cancelled dialog, a missing query or an empty result all give nullopt. Otherwise the first
    // field of the query's current row is the charge id.
    if (dialog->Execute() != mrOk || !dialog->query() || dialog->query()->isEmpty())
        return std::nullopt;
    return dialog->query()->field(0)->asInteger();
}

std::optional<double> ArticleChargesPanel::typeRate(double current)
{
    TfrmInputBoxNumeric box(window());
    box.setWindowTitle(text("strstrTauxCharge", "Taux de la charge"));
    box.Label1->setText(text("strmsgPleaseEnterTauxCharge", "Veuillez indiquer le taux de la charge en (%)"));
    box.edNumeric->setValue(current);
    if (box.Execute() != mrOk)
        return std::nullopt;
    return box.edNumeric->value();
}

void ArticleChargesPanel::addCharge()
{
    // Both checks run before any dialog opens, so a refused command asks the user nothing.
    requireConsultation(mode_, objectName());
    CheckAccessLevel(3);
    const int id = articleId();
    if (id == 0)
        return;
    // The test hook, when set, replaces the search dialog.
    const std::optional<int> charge = pickCharge ? pickCharge() : pickFromList();
    if (!charge)
        return;
    const ChargeAdd outcome = tdv::data::addArticleCharge(*DataModule1, id, *charge);
    // The data layer refuses a charge that is spread by volume or by gross weight when the article
    // lacks that value, and each refusal gets its own message.
    if (outcome == ChargeAdd::NeedsVolume)
        kit::refuse(
            text("strstrVolume", "Volume"),
            text("strstrErreurChargeVolume",
                 "La charge (frais d'approche) est paramétrée en répartition par volume.\rVous devez donc "
                 "renseigner la zone volume de l'article. Traitement annulé...."));
    if (outcome == ChargeAdd::NeedsGrossWeight)
        kit::refuse(
            text("strstrPoidBrut", "Poids brut"),
            text("strstrErreurChargePoid",
                 "La charge (frais d'approche) est paramétrée en répartition par poids.\rVous devez donc "
                 "renseigner la zone Poids Brut de l'article. Traitement annulé...."));
    // The grid reloads whatever the outcome. Only a successful add selects the last row.
    reload();
    if (outcome == ChargeAdd::Added)
        dbgCharges->selectRow(dbgCharges->rowCount() - 1);
}

void ArticleChargesPanel::deleteCharge()
{
    requireConsultation(mode_, objectName());
    CheckAccessLevel(3);
    const int r = dbgCharges->currentRow();
    if (r < 0 || r >= rows.size())
        return;
    // The row is copied before removal, because reload replaces rows.
    const tdv::data::ArticleCharge chosen = rows.at(r);
    // If the removal fails, the grid is reloaded so that it matches the database, and the error is
    // rethrown to the caller.
    try {
        tdv::data::removeArticleCharge(*DataModule1, chosen.chargeId, chosen.articleId);
    } catch (...) {
        reload();
        throw;
    }
    reload();
}

void ArticleChargesPanel::importFromFamily()
{
    requireConsultation(mode_, objectName());
    CheckAccessLevel(3);
    const int id = articleId();
    if (id == 0)
        return;
    defaultBeep();
    if (messageBox(text("strstrFraisApproche", "Frais d'approches"),
                   text("strmsgImportCharges",
                        "Cette commande va vous permettre d'importer les charges depuis la "
                        "famille de l'article courant.\rAimeriez-vous continuer ?"),
                   Icon::Question, Buttons::YesNo) != mrYes)
        return;
    // The routine returns the number of charge lines it inserted, and that count is reported after
    // the reload.
    const int added = tdv::data::importFamilyCharges(*DataModule1, id);
    reload();
    defaultBeep();
    messageBox(text("strstrConfirm", "Confirmation"), tdv::db::formatNumber(added, QStringLiteral("##00")) +
                                                          QStringLiteral("  ") +
                                                          text("strstrLineInserted", "lignes insérées."));
}

void ArticleChargesPanel::changeRate(int row)
{
    // Clicks outside the loaded rows are ignored. Unlike the menu commands, this one checks only
    // the access level, not the mode.
    if (row < 0 || row >= rows.size())
        return;
    CheckAccessLevel(3);
    const tdv::data::ArticleCharge chosen = rows.at(row);
    // The charge's current rate is the starting value of the input, so confirming without typing
    // sends back the same rate.
    const std::optional<double> rate = askRate ? askRate(chosen.taux) : typeRate(chosen.taux);
    if (!rate)
        return;
    // A rate not above 0 changes nothing.
    tdv::data::setArticleChargeRate(*DataModule1, chosen.ligneId, *rate);
    reload();
}

} // namespace tdv::catalogue
