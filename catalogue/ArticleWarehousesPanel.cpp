/*
 * Builds the Stocks tab: a read-only main-warehouse line, a grid of the article's warehouse rows
 * from articleWarehouses, and the command buttons. rows_ mirrors the grid row for row, so
 * currentRow maps the grid cursor back to a data row. Each writing command calls ArticleStock,
 * reloads the grid, then hands the outcome to refuseFor, whose refuse ends the command. setMode
 * and refreshArticle drive enableCommands, which reads STOCK_GERE of the current article.
 * pickWarehouse and runPlacementDialog get their defaults in the constructor and can be replaced
 * afterwards.
 */
#include "catalogue/ArticleWarehousesPanel.h"

#include "catalogue/TfrmAffectionArticle.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/ListWindow.h"
#include "shell/kit/Pickers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tdv::catalogue {

using tdv::data::StockRefusal;

namespace {
const QString kModule = QStringLiteral("ArticleWarehousesPanel");
constexpr int kRowHeight = 23;
} // namespace

// One function-local static shared by every panel. While it is empty the Transfer button stays
// disabled and Transfer returns early.
ArticleWarehousesPanel::TransferDialog &ArticleWarehousesPanel::transferDialogHook()
{
    static TransferDialog hook;
    return hook;
}

ArticleWarehousesPanel::ArticleWarehousesPanel(QWidget *parent) : ArticlePanel(parent)
{
    setObjectName(kModule);
    pickWarehouse = [] { return pickCode(QStringLiteral("depot")); };
    runPlacementDialog = [](TfrmAffectionArticle &dialog) { return dialog.Execute(); };

    auto *root = new QVBoxLayout(this);
    auto *main = new QHBoxLayout;
    edCodeDepot = tdv::ui::named(new QLineEdit(this), QStringLiteral("edCodeDepot"));
    edCodeDepot->setReadOnly(true);
    edCodeDepot->setMaximumWidth(100);
    edNomDepot = tdv::ui::named(new QLineEdit(this), QStringLiteral("edNomDepot"));
    edNomDepot->setReadOnly(true);
    lblCodeDepot =
        tdv::ui::named(new QLabel(QStringLiteral("Dépôt principal :"), this), QStringLiteral("lblCodeDepot"));
    lblCodeDepot->setBuddy(edCodeDepot);
    cmdModifierDepot = tdv::ui::named(new QPushButton(QStringLiteral("&Modifier"), this),
                                      QStringLiteral("cmdModifierDepot"));
    main->addWidget(lblCodeDepot);
    main->addWidget(edCodeDepot);
    main->addWidget(edNomDepot, 1);
    main->addWidget(cmdModifierDepot);
    root->addLayout(main);

    auto *body = new QHBoxLayout;
    grdDepots = tdv::ui::named(new QTableWidget(this), QStringLiteral("grdDepots"));
    // LoadArticleDepots fills cells in this same column order and aligns by index (0 for ID, 5 to
    // 7 for quantities), so adding or moving a column means changing those indexes too.
    tdv::ui::kit::setColumns(grdDepots, kModule,
                             {{"num_ligne", "ID", 40},
                              {"Code_depot", "Code dépôt", 80},
                              {"Nom_Depot", "Dépôt", 140},
                              {"Code_article", "Code article", 90},
                              {"EMPL_LIBELLE", "Emplacement de l'article", 150},
                              {"StockDepot", "Stock à l'emplacement", 90},
                              {"MinDepot", "Min. au dépôt", 80},
                              {"MaxDepot", "Max au dépôt", 80}});
    // No in-place editing: the rows change only through the commands.
    grdDepots->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDepots->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDepots->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDepots->setAlternatingRowColors(true);
    grdDepots->verticalHeader()->hide();
    grdDepots->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grdDepots->horizontalHeader()->setStretchLastSection(true);
    body->addWidget(grdDepots, 1);

    auto *buttons = new QVBoxLayout;
    const auto button = [&](const char *name, const char *caption, const char *hint) {
        auto *b =
            tdv::ui::named(new QPushButton(QString::fromUtf8(caption), this), QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        buttons->addWidget(b);
        return b;
    };
    cmdAjouter = button("cmdAjouter", "&Ajouter",
                        "affecte le stock de l'article courant dans un dépôt ou une structure");
    cmdSupprimer = button("cmdSupprimer", "&Supprimer", "supprime l'article du dépôt");
    cmdTransferer = button("cmdTransferer", "&Transférer...",
                           "transfert entre dépôts (structures) du stock de l'article courant");
    cmdPlacer =
        button("cmdPlacer", "&Placer l'article...", "place l'article courant à un emplacement de son dépôt");
    buttons->addStretch();
    body->addLayout(buttons);
    root->addLayout(body, 1);

    tdv::ui::connectAction(cmdAjouter, &QPushButton::clicked, this, [this] { Add(); });
    tdv::ui::connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { Remove(); });
    tdv::ui::connectAction(cmdTransferer, &QPushButton::clicked, this, [this] { Transfer(); });
    tdv::ui::connectAction(cmdModifierDepot, &QPushButton::clicked, this, [this] { ChangeMainWarehouse(); });
    tdv::ui::connectAction(cmdPlacer, &QPushButton::clicked, this, [this] { PlaceArticle(); });

    tdv::i18n::attachTranslation(this, kModule);
    // mode_ starts as Consultation, so the first state of the buttons depends only on the current
    // Article row.
    enableCommands();
}

QString ArticleWarehousesPanel::codeArticle() const
{
    tdv::db::Table &article = DataModule1->Article;
    if (!article.isActive() || article.isEmpty())
        return {};
    return article.fieldByName(QStringLiteral("Code_article"))->asString();
}

const tdv::data::ArticleWarehouse *ArticleWarehousesPanel::currentRow() const
{
    const int r = grdDepots->currentRow();
    // The bounds check covers a cursor of -1 (no current cell) and a cursor past rows_.
    return r >= 0 && r < rows_.size() ? &rows_[r] : nullptr;
}

void ArticleWarehousesPanel::setMode(ArticleMode mode)
{
    mode_ = mode;
    // A new article has no warehouse rows, so the grid is emptied. Other modes keep what it shows
    // until refreshArticle.
    if (mode == ArticleMode::Creation) {
        rows_.clear();
        grdDepots->setRowCount(0);
    }
    enableCommands();
}

void ArticleWarehousesPanel::enableCommands()
{
    tdv::db::Table &article = DataModule1->Article;
    // False when there is no article row, so no STOCK_GERE field is read then.
    const bool managed = article.isActive() && !article.isEmpty() &&
                         article.fieldByName(QStringLiteral("STOCK_GERE"))->asBoolean();
    // For example, Consultation with STOCK_GERE false leaves Add, Remove and Transfer off, but
    // main-warehouse change and Placer on. Any mode other than Consultation and Creation enables
    // only Placer.
    const bool browse = mode_ == ArticleMode::Consultation && managed;
    cmdAjouter->setEnabled(browse);
    cmdSupprimer->setEnabled(browse);
    cmdModifierDepot->setEnabled(mode_ == ArticleMode::Consultation);
    cmdTransferer->setEnabled(browse && bool(transferDialogHook()));
    cmdPlacer->setEnabled(mode_ != ArticleMode::Creation);
}

void ArticleWarehousesPanel::refreshArticle()
{
    // Outside consultation the article row may be in edit, so the tab keeps what it already shows.
    if (mode_ != ArticleMode::Consultation)
        return;
    showMainWarehouse();
    LoadArticleDepots();
    enableCommands();
}

void ArticleWarehousesPanel::showMainWarehouse()
{
    tdv::db::Table &article = DataModule1->Article;
    const QString code = article.isActive() && !article.isEmpty()
                             ? article.fieldByName(QStringLiteral("Code_depot"))->asString()
                             : QString();
    edCodeDepot->setText(code);
    // The name is looked up only for a non-empty code.
    edNomDepot->setText(code.isEmpty() ? QString() : pickerName(QStringLiteral("depot"), code));
}

void ArticleWarehousesPanel::LoadArticleDepots()
{
    tdv::ui::WaitCursor wait;
    // The cursor row is restored after the reload, clamped to the new size. With the cursor on row
    // 4 and 3 rows read back, qBound(0, 4, 2) gives 2; with no cursor (-1) it gives 0.
    const int keep = grdDepots->currentRow();
    const QString code = codeArticle();
    // No article gives an empty list, which clears the grid.
    rows_ = code.isEmpty() ? QList<tdv::data::ArticleWarehouse>{}
                           : tdv::data::articleWarehouses(DataModule1->mydb, code);
    grdDepots->setRowCount(int(rows_.size()));
    const QLocale locale;
    for (int r = 0; r < rows_.size(); ++r) {
        const tdv::data::ArticleWarehouse &w = rows_[r];
        const QStringList cells{QString::number(w.numLigne),
                                w.codeDepot,
                                w.nomDepot,
                                w.codeArticle,
                                w.emplacement,
                                locale.toString(w.stock, 'f', DecimalQuantity),
                                locale.toString(w.minimum, 'f', DecimalQuantity),
                                locale.toString(w.maximum, 'f', DecimalQuantity)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // The ID and the three quantity columns are right-aligned.
            if (c == 0 || c >= 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only a negative stock is shown in red; the limits keep the normal colour.
            if (c == 5 && w.stock < 0)
                item->setForeground(Qt::red);
            grdDepots->setItem(r, c, item);
        }
    }
    // Titles and values whole, whatever the language and the figures.
    grdDepots->resizeColumnsToContents();
    // An empty grid keeps no current cell, so currentRow returns null.
    if (!rows_.isEmpty())
        grdDepots->setCurrentCell(qBound(0, keep, int(rows_.size()) - 1), 0);
}

// refuse ends the calling command, so every line after a call to this runs only in consultation.
void ArticleWarehousesPanel::consultationOnly() const
{
    if (mode_ != ArticleMode::Consultation)
        tdv::ui::kit::refuse(text("strstrInformation", "Information"),
                             text("strmsgMustExecuteOnBrowseMode",
                                  "Vous devez effectuer cette opération en mode consultation."));
}

// Each case relies on refuse ending the call, so none falls into the next. None shows nothing,
// UnknownPlace and PlaceElsewhere share one message, and any unlisted value gets the
// article-not-found text.
void ArticleWarehousesPanel::refuseFor(StockRefusal refusal, const QString &codeDepot) const
{
    const QString error = text("strstrError", "Erreur");
    switch (refusal) {
    case StockRefusal::None:
        return;
    case StockRefusal::AlreadyPlaced:
        tdv::ui::kit::refuse(error, text("strmsgArticleDejaAffecter", "L'article est déjà affecté à ce") +
                                        QLatin1Char(' ') + EntityWord + QLatin1Char('.'));
    case StockRefusal::HoldsStock:
        tdv::ui::kit::refuse(
            text("strstrImpossible", "Impossible"),
            text("strmsgYouMustTransferToAnotherStore",
                 "Vous devez d'abord transférer le stock de cet article vers un autre dépôt."));
    case StockRefusal::NotInWarehouse:
        tdv::ui::kit::refuse(error,
                             text("strmsgProductDoesntExistsInStore",
                                  "L'article n'existe pas dans ce dépôt. Vous devez d'abord effectuer un "
                                  "transfert de cet article."));
    case StockRefusal::RowGone:
        tdv::ui::kit::refuse(
            text("strstrInformation", "Information"),
            text("strmsgRowGone", "Cette ligne n'existe plus : un autre poste l'a modifiée."));
    case StockRefusal::UnknownWarehouse:
        tdv::ui::kit::refuse(error, text("strmsgUnknownStore", "Ce dépôt n'existe pas.") + QLatin1Char(' ') +
                                        codeDepot);
    case StockRefusal::UnknownPlace:
    case StockRefusal::PlaceElsewhere:
        tdv::ui::kit::refuse(
            error, text("strmsgPlaceNotInStore", "Cet emplacement n'appartient pas au dépôt de la ligne."));
    default:
        tdv::ui::kit::refuse(error, text("strmsgArticleNotFound", "Article inexistant..."));
    }
}

// Nullopt when there is no current article, when the picker is cancelled or when it returns an
// empty code.
std::optional<QString> ArticleWarehousesPanel::chooseWarehouse()
{
    consultationOnly();
    if (codeArticle().isEmpty())
        return std::nullopt;
    const std::optional<QString> depot = pickWarehouse();
    if (!depot || depot->isEmpty())
        return std::nullopt;
    return depot;
}

void ArticleWarehousesPanel::Add()
{
    const std::optional<QString> depot = chooseWarehouse();
    if (!depot)
        return;
    // The grid is reloaded before the refusal box, so it shows the database state even when the
    // write was refused.
    const StockRefusal out = tdv::data::ArticleStock(*DataModule1).placeInWarehouse(codeArticle(), *depot);
    LoadArticleDepots();
    refuseFor(out, *depot);
    // Reached only when nothing was refused. If several rows have this warehouse, the last one
    // stays current.
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].codeDepot == *depot)
            grdDepots->setCurrentCell(r, 0);
}

void ArticleWarehousesPanel::Remove()
{
    consultationOnly();
    const tdv::data::ArticleWarehouse *row = currentRow();
    if (!row)
        return;
    // A copy, because LoadArticleDepots replaces rows_ and would leave the pointer dangling.
    const tdv::data::ArticleWarehouse chosen = *row;
    const StockRefusal out =
        tdv::data::ArticleStock(*DataModule1).removeFromWarehouse(chosen.codeArticle, chosen.numLigne);
    LoadArticleDepots();
    refuseFor(out, chosen.codeDepot);
}

void ArticleWarehousesPanel::Transfer()
{
    consultationOnly();
    const QString code = codeArticle();
    // With no article, no rows or no installed dialog, the command silently does nothing.
    if (code.isEmpty() || rows_.isEmpty() || !transferDialogHook())
        return;
    tdv::ui::warningBeep();
    transferDialogHook()(this, code);
    // The dialog may have moved stock, so the rows are read again.
    LoadArticleDepots();
}

void ArticleWarehousesPanel::ChangeMainWarehouse()
{
    const std::optional<QString> depot = chooseWarehouse();
    if (!depot)
        return;
    const StockRefusal out = tdv::data::ArticleStock(*DataModule1).setMainWarehouse(codeArticle(), *depot);
    // Article.refresh and showMainWarehouse run only when nothing was refused, and re-read
    // Code_depot for the main-warehouse line.
    refuseFor(out, *depot);
    DataModule1->Article.refresh();
    showMainWarehouse();
}

void ArticleWarehousesPanel::PlaceArticle()
{
    const tdv::data::ArticleWarehouse *row = currentRow();
    if (!row)
        return;
    // Copied before the reload, which replaces rows_.
    const tdv::data::ArticleWarehouse chosen = *row;
    int placeId = 0;
    {
        TfrmAffectionArticle dialog(window());
        // Only the places of the row's own warehouse (and those of none).
        dialog.SqlEmplacement = tdv::data::storagePlaceLookupSql(true);
        dialog.RestrictToDepot = true;
        dialog.CodeDepot = chosen.codeDepot;
        // The scope radios are disabled: only this row's article is placed.
        dialog.rbArticleSelected->setEnabled(false);
        dialog.rbAll->setEnabled(false);
        dialog.lblCodeArticle->setText(chosen.codeArticle);
        // Anything but OK returns with nothing written.
        if (runPlacementDialog(dialog) != tdv::ui::mrOk)
            return;
        placeId = dialog.PlaceId();
    }
    // Only the row's own line number is sent, in a one-element list.
    const StockRefusal out = tdv::data::ArticleStock(*DataModule1)
                                 .assignStoragePlace(chosen.codeDepot, {chosen.numLigne}, placeId);
    LoadArticleDepots();
    refuseFor(out, chosen.codeDepot);
}

} // namespace tdv::catalogue
