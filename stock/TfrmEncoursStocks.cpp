/*
 * Lists the pending stock movements (encours), lets the user filter and tick them, and then post,
 * delete, relocate or reprice them. LoadEncoursStock asks PendingStock to recompute and load every
 * pending row into rows_ under a wait window, and keeps only the ticks whose ids are still listed.
 * cmdExecuteClick then filters rows_ into shown_, a list of indexes into rows_, and fill rebuilds
 * the grid from shown_. Ticks live in ticked_ by encours id, kept current by the itemChanged
 * handler, so they outlive refills and filter changes. Every action that changes the database
 * catches only the TableBusy engine error and reloads afterwards.
 */
#include "stock/TfrmEncoursStocks.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/db/dataset/Query.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TableBusy.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "shell/TfmWait.h"
#include "shell/TfrmSearchDialog.h"
#include "shell/kit/Pickers.h"

#include <QAction>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using tdv::data::PendingRefusal;
using tdv::data::PendingStock;
using tdv::data::PendingStockRow;

namespace {

const QString kModule = QStringLiteral("TfrmEncoursStocks");

// The grid's columns, in order.
enum Column {
    cId,
    cNomArticle,
    cCodeArticle,
    cMin,
    cMax,
    cReel,
    cCdeFour,
    cCdeClient,
    cTheorique,
    cQuantite,
    cPu,
    cTypeMvt,
    cNomenclature,
    cNomDepot,
    cCodeDepot,
    cTypePiece,
    cNumPiece,
    cDatePiece,
    cNomTiers,
    cCodeTiers,
    cUtilisateur,
    cModified,
};

// Like money below, falls back to a fixed pattern when the global format string is empty.
QString quantity(double v)
{
    return tdv::db::formatNumber(v, QuantityFormat.isEmpty() ? QStringLiteral("# ##0.00") : QuantityFormat);
}
QString money(double v)
{
    return tdv::db::formatNumber(v, MoneyFormat.isEmpty() ? QStringLiteral("# ### ##0.00") : MoneyFormat);
}

} // namespace

TfrmEncoursStocks::TfrmEncoursStocks(QWidget *owner, TDataModule1 &module)
    : ListWindow(owner, kModule), module_(module)
{
    setWindowTitle(text("Caption", "Encours des stocks"));
    pickWarehouse = [] { return pickCode(QStringLiteral("depot")); };
    // Opens the search dialog on article codes or piece numbers depending on the radio choice. It
    // returns field 0 as the value to filter on and field 1 as the text to display, or nothing
    // when the dialog is cancelled or has no query.
    pickFilter = [this](bool byArticle) -> std::optional<std::pair<QString, QString>> {
        TfrmSearchDialog picker(this);
        picker.OpenQuery(QStringLiteral("database"), tdv::data::pendingFilterSql(byArticle, Language == 2),
                         byArticle ? text("strstrArticles", "Articles")
                                   : text("strstrNumPiece", "N° de pièce"),
                         QString());
        if (picker.Execute() != tdv::ui::mrOk || !picker.query())
            return std::nullopt;
        return std::pair{picker.query()->field(0)->asString(), picker.query()->field(1)->asString()};
    };

    // ---- the load button and the filter ----
    auto *top = new QHBoxLayout;
    cmdLoadData = addButton(QStringLiteral("cmdLoadData"),
                            text("cmdLoadData.Caption", "&Charger les données"), tdv::ui::mrNone, top);
    grpFiltre = tdv::ui::named(new QGroupBox(text("grpFiltre.Caption", "Filtre  par   "), this),
                               QStringLiteral("grpFiltre"));
    auto *filter = new QHBoxLayout(grpFiltre);
    rbArticle = tdv::ui::named(new QRadioButton(text("rbArticle.Caption", "&Article"), grpFiltre),
                               QStringLiteral("rbArticle"));
    rbPiece = tdv::ui::named(new QRadioButton(text("rbPiece.Caption", "&N° de pièce"), grpFiltre),
                             QStringLiteral("rbPiece"));
    rbArticle->setChecked(true);
    edArticle = tdv::ui::named(new QLineEdit(grpFiltre), QStringLiteral("edArticle"));
    cmdPickFilter =
        tdv::ui::named(new QPushButton(QStringLiteral("…"), grpFiltre), QStringLiteral("cmdPickFilter"));
    filter->addWidget(rbArticle);
    filter->addWidget(rbPiece);
    filter->addWidget(edArticle, 1);
    filter->addWidget(cmdPickFilter);
    top->addWidget(grpFiltre, 1);
    grpTypeMvt = tdv::ui::named(new QGroupBox(text("grpTypeMvt.Caption", "Type de mouvement  "), this),
                                QStringLiteral("grpTypeMvt"));
    auto *types = new QHBoxLayout(grpTypeMvt);
    rbEntree = tdv::ui::named(new QRadioButton(text("rbEntree.Caption", "Entrée"), grpTypeMvt),
                              QStringLiteral("rbEntree"));
    rbSortie = tdv::ui::named(new QRadioButton(text("rbSortie.Caption", "&Sortie"), grpTypeMvt),
                              QStringLiteral("rbSortie"));
    rbTous = tdv::ui::named(new QRadioButton(text("rbTous.Caption", "&Tous"), grpTypeMvt),
                            QStringLiteral("rbTous"));
    rbTous->setChecked(true);
    types->addWidget(rbEntree);
    types->addWidget(rbSortie);
    types->addWidget(rbTous);
    top->addWidget(grpTypeMvt);
    cmdExecute =
        addButton(QStringLiteral("cmdExecute"), text("cmdExecute.Caption", "Filtrer"), tdv::ui::mrNone, top);
    topArea()->addLayout(top);

    // ---- the grid ----
    dbgEncours = tdv::ui::named(new QTableWidget(gridPages()), QStringLiteral("dbgEncours"));
    tdv::ui::kit::setColumns(dbgEncours, kModule,
                             {{"ENCOURS_ID", "ID", 55},
                              {"NOM_ARTICLE", "Article", 160},
                              {"CODE_ARTICLE", "Code", 70},
                              {"STOCK_MIN", "Min.", 50},
                              {"STOCK_MAX", "Max.", 50},
                              {"STOCK_ACTUEL", "Réel", 55},
                              {"EN_CDE_FOUR", "Commande fournisseur", 70},
                              {"EN_CDE_CLIENT", "Commande client", 70},
                              {"THEORIQUE", "Théorique", 60},
                              {"QUANTITE", "Quantité", 60},
                              {"PU", "P/U ", 60},
                              {"TYPE_MVT", "Mouvement", 60},
                              {"NOMENCLATURE", "Nomenclature", 100},
                              {"NOM_DEPOT", "Dépôt/Magasin", 100},
                              {"CODE_DEPOT", "Code dépôt", 60},
                              {"TYPE_PIECE", "Pièce", 110},
                              {"NUM_PIECE", "N° pièce", 70},
                              {"DATE_PIECE", "Date", 70},
                              {"NOM_TIERS", "Tiers", 120},
                              {"CODE_TIERS", "Code tiers", 60},
                              {"UTILISATEUR", "Utilisateur", 70},
                              {"MODIFIED", "Modifié le", 110}});
    dbgEncours->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgEncours->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgEncours->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgEncours->verticalHeader()->hide();
    // Only a positive RowHeight overrides the header's default row height.
    if (RowHeight > 0)
        dbgEncours->verticalHeader()->setDefaultSectionSize(RowHeight);
    dbgEncours->setContextMenuPolicy(Qt::CustomContextMenu);
    gridPages()->addWidget(dbgEncours);
    gridPages()->show();
    // Columns depend on the edition: nomenclature and depot name only show in the expert edition,
    // and the customer-order column is hidden in the stock edition.
    const bool expert = Edition == QLatin1String("expert");
    dbgEncours->setColumnHidden(cNomenclature, !expert);
    dbgEncours->setColumnHidden(cNomDepot, !expert);
    dbgEncours->setColumnHidden(cCdeClient, Edition == QLatin1String("stock"));

    // ---- the footer and the stages ----
    lblTotal = tdv::ui::named(new QLabel(this), QStringLiteral("lblTotal"));
    QFont bold = lblTotal->font();
    bold.setBold(true);
    bold.setPointSize(9);
    lblTotal->setFont(bold);
    lblTotal->setAlignment(Qt::AlignRight);
    bottomArea()->addWidget(lblTotal);
    lblModeVente = tdv::ui::named(new QLabel(this), QStringLiteral("lblModeVente"));
    lblModeAchat = tdv::ui::named(new QLabel(this), QStringLiteral("lblModeAchat"));
    lblModeVente->setText(text("lblModeVente.Caption", "Mode de mouvement de stocks vente,  par pièce de :") +
                          QLatin1Char(' ') + ValidationStockVente);
    lblModeAchat->setText(text("lblModeAchat.Caption", "Mode de mouvement de stocks achat,  par pièce de :") +
                          QLatin1Char(' ') + ValidationStockAchat);
    for (QLabel *l : {lblModeVente, lblModeAchat}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(p);
        bottomArea()->addWidget(l);
    }

    // ---- commands ----
    addStandardButton(tdv::ui::kit::StandardButton::Help, QStringLiteral("cmdAide"),
                      text("cmdAide.Caption", "&Aide"));
    onHelp = [] { OpenHelpPage(QStringLiteral("/encours-de-stocks")); };
    addButtonGap();
    cmdValider =
        addButton(QStringLiteral("cmdValider"), text("cmdValider.Caption", "&Mouvementer la sélection"));
    addStandardButton(tdv::ui::kit::StandardButton::Close, QStringLiteral("cmdFermer"),
                      text("cmdFermer.Caption", "&Fermer"));
    pmnEncours = new QMenu(this);
    pmnEncours->setObjectName(QStringLiteral("pmnEncours"));
    cmnLoad = pmnEncours->addAction(text("cmnLoad.Caption", "Charger les données"));
    cmnValider = pmnEncours->addAction(text("cmnValider.Caption", "Mouvementer la sélection"));
    cmnDelete = pmnEncours->addAction(text("cmnDelete.Caption", "Supprimer la sélection"));
    cmnChangeLocation = pmnEncours->addAction(text("cmnChangeLocation.Caption", "Modifier l'emplacement"));
    cmnMajPu = pmnEncours->addAction(text("cmnMajPu.Caption", "Mise à jour du PU Achat"));

    tdv::ui::connectAction(cmdLoadData, &QPushButton::clicked, this, [this] { LoadEncoursStock(); });
    tdv::ui::connectAction(cmnLoad, &QAction::triggered, this, [this] { LoadEncoursStock(); });
    tdv::ui::connectAction(cmdExecute, &QPushButton::clicked, this, [this] { cmdExecuteClick(); });
    tdv::ui::connectAction(cmdPickFilter, &QPushButton::clicked, this, [this] { cmdPickFilterClick(); });
    // F12 in the filter edit opens the same picker as the button, without leaving the edit.
    auto *f12 = new QShortcut(QKeySequence(Qt::Key_F12), edArticle, nullptr, nullptr, Qt::WidgetShortcut);
    tdv::ui::connectAction(f12, &QShortcut::activated, this, [this] { cmdPickFilterClick(); });
    // Clearing the edit by hand also drops the stored filter key, so the next Filtrer shows all
    // rows again; other typing leaves the key as it was.
    connect(edArticle, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t.isEmpty())
            filterValue_.clear();
    });
    tdv::ui::connectAction(cmdValider, &QPushButton::clicked, this, [this] { cmdValiderClick(); });
    tdv::ui::connectAction(cmnValider, &QAction::triggered, this, [this] { cmdValiderClick(); });
    tdv::ui::connectAction(cmnDelete, &QAction::triggered, this, [this] { cmnDeleteClick(); });
    tdv::ui::connectAction(cmnChangeLocation, &QAction::triggered, this,
                           [this] { cmnChangeLocationClick(); });
    tdv::ui::connectAction(cmnMajPu, &QAction::triggered, this, [this] { cmnMajPuClick(); });
    connect(dbgEncours, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmnEncours->popup(dbgEncours->viewport()->mapToGlobal(at)); });
    // Only the id column carries a check box; its UserRole data holds the encours id, so ticks
    // follow the row's id rather than its grid position. fill blocks signals while rebuilding, so
    // only user clicks and setTicked reach this handler.
    connect(dbgEncours, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() != cId)
            return;
        const int id = item->data(Qt::UserRole).toInt();
        if (item->checkState() == Qt::Checked)
            ticked_.insert(id);
        else
            ticked_.remove(id);
    });
    translate();
    resize(1000, 560);
    // Before the first load only the load commands are enabled.
    enableCommands();
}

QString TfrmEncoursStocks::text(const char *key, const char *french) const
{
    return tdv::i18n::message(kModule, QString::fromLatin1(key), QString::fromUtf8(french));
}

void TfrmEncoursStocks::box(tdv::ui::Icon icon, const char *titleKey, const char *title,
                            const QString &message)
{
    // Error and warning boxes get the warning beep, all others the default beep.
    if (icon == tdv::ui::Icon::Error || icon == tdv::ui::Icon::Warning)
        tdv::ui::warningBeep();
    else
        tdv::ui::defaultBeep();
    tdv::ui::messageBox(text(titleKey, title), message, icon, tdv::ui::Buttons::Ok, this);
}

bool TfrmEncoursStocks::ask(const char *titleKey, const char *title, const QString &message)
{
    tdv::ui::defaultBeep();
    return tdv::ui::messageBox(text(titleKey, title), message, tdv::ui::Icon::Question,
                               tdv::ui::Buttons::YesNo, this) == tdv::ui::mrYes;
}

void TfrmEncoursStocks::showBusy()
{
    tdv::ui::showTableBusy(text("strstrEncoursStocks", "Encours des stocks"));
}

void TfrmEncoursStocks::enableCommands()
{
    // Filtering, picking and posting need loaded rows; the load command itself stays enabled.
    for (QWidget *w : {static_cast<QWidget *>(edArticle), static_cast<QWidget *>(cmdPickFilter),
                       static_cast<QWidget *>(cmdExecute), static_cast<QWidget *>(cmdValider)})
        w->setEnabled(loaded_);
    for (QAction *a : {cmnValider, cmnDelete, cmnMajPu})
        a->setEnabled(loaded_);
    // Relocating additionally needs an edition other than commercial.
    cmnChangeLocation->setEnabled(loaded_ && Edition != QLatin1String("commercial"));
    if (loaded_) {
        // Once data is loaded, the load captions switch to "reload"; they are never switched back.
        cmdLoadData->setText(text("strstrReloadData", "&Recharger les données"));
        cmnLoad->setText(text("strstrReloadDataMenu", "Recharger les données"));
    }
}

void TfrmEncoursStocks::LoadEncoursStock()
{
    // The theoretical stock is recomputed first, under the wait window.
    TfmWait wait(this);
    wait.setWindowTitle(text("strstrTraitementStocks", "Traitement des stocks") + QStringLiteral("  "));
    wait.Label1->setText(text("strstrCalculTheoric", "Calcul des stocks théoriques....."));
    // The progress bar has 7 steps: the load callback advances it on each of its steps, and one
    // more step follows the load itself.
    wait.PbProgress->setMaximum(7);
    wait.PbProgress->show();
    wait.show();
    rows_ = PendingStock(module_).load([&] { wait.SetProgress(wait.PbProgress->value() + 1); });
    wait.Label1->setText(text("strstrLoadingData", "Chargement des données......"));
    wait.SetProgress(wait.PbProgress->value() + 1);
    wait.hide();
    // Ticks of rows still listed stay.
    QSet<int> still;
    for (const PendingStockRow &r : rows_)
        if (ticked_.contains(r.encoursId))
            still.insert(r.encoursId);
    ticked_ = still;
    loaded_ = true;
    enableCommands();
    // Reapplies the current filter, so the grid is rebuilt from the fresh rows after every load.
    cmdExecuteClick();
}

void TfrmEncoursStocks::cmdPickFilterClick()
{
    if (!pickFilter)
        return;
    const auto picked = pickFilter(rbArticle->isChecked());
    if (!picked)
        return;
    // The key (field 0) is what cmdExecuteClick compares against; the edit only displays field 1.
    filterValue_ = picked->first;
    edArticle->setText(picked->second);
}

void TfrmEncoursStocks::cmdExecuteClick()
{
    // "E" keeps entries, "S" keeps exits, and an empty type (Tous) keeps every movement kind.
    const QString type = rbEntree->isChecked()   ? QStringLiteral("E")
                         : rbSortie->isChecked() ? QStringLiteral("S")
                                                 : QString();
    // The value filter applies only when both the edit text and the stored key are non-empty.
    // Example: piece chosen with key "P1" keeps only rows whose numPiece is "P1"; with Article
    // checked it compares codeArticle instead.
    const bool byValue = !edArticle->text().isEmpty() && !filterValue_.isEmpty();
    shown_.clear();
    for (int i = 0; i < rows_.size(); ++i) {
        const PendingStockRow &r = rows_.at(i);
        if (!type.isEmpty() && r.typeMvt != type)
            continue;
        if (byValue && (rbArticle->isChecked() ? r.codeArticle : r.numPiece) != filterValue_)
            continue;
        // shown_ stores indexes into rows_, so grid row n always shows rows_[shown_[n]].
        shown_.append(i);
    }
    fill();
}

void TfrmEncoursStocks::fill()
{
    // Blocks itemChanged while items are rebuilt, so setting check states from ticked_ cannot feed
    // back into ticked_.
    const QSignalBlocker block(dbgEncours);
    dbgEncours->setRowCount(int(shown_.size()));
    const QLocale locale;
    footerSum_ = 0;
    QFont bold = dbgEncours->font();
    bold.setBold(true);
    for (int row = 0; row < shown_.size(); ++row) {
        const PendingStockRow &r = rows_.at(shown_.at(row));
        // The footer total sums the quantity of every shown row, entries and exits alike, and is
        // formatted as money.
        footerSum_ += r.quantite;
        const bool exit = r.typeMvt == QLatin1String("S");
        const QStringList cells{QString::number(r.encoursId),
                                r.nomArticle,
                                r.codeArticle,
                                quantity(r.stockMin),
                                quantity(r.stockMax),
                                quantity(r.stockActuel),
                                quantity(r.enCdeFour),
                                quantity(r.enCdeClient),
                                quantity(r.theorique),
                                quantity(r.quantite),
                                money(r.pu),
                                exit ? text("strstrSortie", "Sortie") : text("strstrEntree", "Entrée"),
                                r.nomenclature,
                                r.nomDepot,
                                r.codeDepot,
                                tdv::data::pendingKindName(r.typePiece),
                                r.numPiece,
                                locale.toString(r.datePiece, QLocale::ShortFormat),
                                r.nomTiers,
                                r.codeTiers,
                                r.utilisateur,
                                locale.toString(r.modified, QLocale::ShortFormat)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Columns cMin through cPu (min, max, real, supplier and customer orders, theoretical,
            // quantity, unit price) are numeric and right-aligned.
            if ((c >= cMin && c <= cPu))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == cId) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                // The check state is restored from ticked_, so ticks survive refiltering and
                // reloading.
                item->setCheckState(ticked_.contains(r.encoursId) ? Qt::Checked : Qt::Unchecked);
                item->setData(Qt::UserRole, r.encoursId);
            }
            // Movement cells are bold and colour-coded: exits white on red, entries black on
            // green.
            if (c == cTypeMvt) {
                item->setFont(bold);
                item->setBackground(exit ? QColor(Qt::red) : QColor(0, 255, 0));
                item->setForeground(exit ? QColor(Qt::white) : QColor(Qt::black));
            }
            if (c == cReel) {
                item->setFont(bold);
                item->setBackground(QColor(0, 255, 0));
                item->setForeground(QColor(Qt::black));
            }
            dbgEncours->setItem(row, c, item);
        }
    }
    lblTotal->setText(text("lblTotal.Caption", "Total quantité :") + QLatin1Char(' ') + money(footerSum_));
}

QList<PendingStockRow> TfrmEncoursStocks::shownRows() const
{
    QList<PendingStockRow> out;
    for (const int i : shown_)
        out.append(rows_.at(i));
    return out;
}

void TfrmEncoursStocks::setTicked(int gridRow, bool ticked)
{
    // Ticking through the item fires itemChanged, so ticked_ follows; a row outside the grid is
    // ignored.
    if (QTableWidgetItem *item = dbgEncours->item(gridRow, cId))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QList<PendingStockRow> TfrmEncoursStocks::tickedRows() const
{
    QList<PendingStockRow> out;
    for (const int i : shown_)
        if (ticked_.contains(rows_.at(i).encoursId))
            out.append(rows_.at(i));
    return out;
}

int TfrmEncoursStocks::currentRow() const
{
    const int row = dbgEncours->currentRow();
    // Returns -1 when no row is current or the index lies beyond shown_.
    return row >= 0 && row < shown_.size() ? row : -1;
}

void TfrmEncoursStocks::cmdValiderClick()
{
    PendingStock pending(module_);
    // Posting is refused outright while other users are connected.
    if (pending.mayPost() == PendingRefusal::NotAlone)
        return box(tdv::ui::Icon::Error, "strstrError", "Erreur",
                   text("strmsgOnlyUser", "Pour pouvoir effectuer cette opération,\rtous les utilisateurs "
                                          "doivent être déconnectés de la base de données."));
    if (!ask("strstrConfirm", "Confirmation",
             text("strmsgAreYouSur", "Êtes-vous sûr de vouloir mouvementer la sélection ?")))
        return;
    // The selection is checked only after the confirmation, so an empty selection still asks
    // first.
    const QList<PendingStockRow> ticked = tickedRows();
    if (ticked.isEmpty())
        return box(
            tdv::ui::Icon::Information, "strstrInformation", "Information",
            text("strmsgNoSelection", "La liste ne comporte aucune sélection pour le traitement demandé."));
    tdv::data::PendingPostResult result;
    try {
        result = pending.post(ticked);
    } catch (const tdv::db::EngineError &e) {
        // Only a busy table gets the busy notice; any other engine error propagates to the caller.
        if (e.code() != tdv::db::ErrorCode::TableBusy)
            throw;
        return showBusy();
    }
    // Read again whatever happened: a row posted is never listed twice.
    LoadEncoursStock();
    // A non-empty error text from post replaces the count message; the reload above has already
    // run either way.
    if (!result.error.isEmpty())
        return box(tdv::ui::Icon::Error, "strstrError", "Erreur", result.error);
    box(tdv::ui::Icon::Information, "strstrInformation", "Information",
        text("strstrProcessedLines", "lignes traitées.") + QStringLiteral("  ") +
            QStringLiteral("%1").arg(result.processed, 3, 10, QLatin1Char('0')));
}

void TfrmEncoursStocks::cmnDeleteClick()
{
    // The access-level check runs before the confirmation and before any database work.
    CheckAccessLevel(5);
    if (!ask("strstrConfirm", "Confirmation",
             text("strmsgConfirmDeleting", "Attention, vous êtes sur le point de supprimer les lignes de "
                                           "stocks à valider.\rCette opération "
                                           "pourrait fausser l'état de vos stocks. Voulez-vous continuer ?")))
        return;
    QList<int> ids;
    // Only ticked rows that are shown are deleted; their ids are gathered before the call.
    for (const PendingStockRow &r : tickedRows())
        ids.append(r.encoursId);
    int deleted = 0;
    try {
        deleted = PendingStock(module_).deleteRows(ids);
    } catch (const tdv::db::EngineError &e) {
        if (e.code() != tdv::db::ErrorCode::TableBusy)
            throw;
        return showBusy();
    }
    LoadEncoursStock();
    box(tdv::ui::Icon::Information, "strstrInformation", "Information",
        text("strstrProcessedLines", "lignes traitées.") + QStringLiteral("  ") +
            QStringLiteral("%1").arg(deleted, 3, 10, QLatin1Char('0')));
}

void TfrmEncoursStocks::cmnChangeLocationClick()
{
    CheckAccessLevel(4);
    const int current = currentRow();
    if (current < 0 || !pickWarehouse)
        return;
    // The row is copied before picking, because the reload after the move replaces rows_.
    const PendingStockRow row = rows_.at(shown_.at(current));
    const std::optional<QString> picked = pickWarehouse();
    if (!picked || picked->isEmpty())
        return;
    PendingStock pending(module_);
    // Choosing the warehouse the row already uses is refused with an error box.
    if (*picked == row.codeDepot)
        return box(tdv::ui::Icon::Error, "strstrError", "Erreur",
                   text("strmsgAlreadyAffected", "Article déjà affecté à :") + QStringLiteral(" : ") +
                       *picked);
    const bool placed = pending.articleInWarehouse(row.codeArticle, *picked);
    bool create = false;
    // An exit cannot be moved to a warehouse where the article does not exist yet; only an entry
    // may create the article there.
    if (!placed && row.typeMvt == QLatin1String("S"))
        return box(tdv::ui::Icon::Warning, "strstrImpossible", "Impossible",
                   text("strmsgMustCreateItem",
                        "Article inexistant à cet emplacement. L'article doit d'abord être "
                        "créé \ravec une entrée de stocks pour l'emplacement spécifié."));
    // For an entry, answering No ends with a warning; Yes sets create so moveRow also places the
    // article in the chosen warehouse.
    if (!placed) {
        if (!ask("strstrInformation", "Information",
                 row.codeArticle + QStringLiteral("  ") + text("strmsgItemNotExists", "inexistant dans") +
                     QStringLiteral("   ") + pickerName(QStringLiteral("depot"), *picked) +
                     QLatin1Char('\r') +
                     text("strmsgDoYouWantToAffect", "Voulez-vous l'affecter à cet emplacement ?")))
            return box(tdv::ui::Icon::Warning, "strstrImpossible", "Impossible",
                       text("strmsgArticleInexistant",
                            "Le traitement ne peut être effectué. Article inexistant à cet emplacement."));
        create = true;
    }
    PendingRefusal out = PendingRefusal::None;
    try {
        out = pending.moveRow(row, *picked, create);
    } catch (const tdv::db::EngineError &e) {
        if (e.code() != tdv::db::ErrorCode::TableBusy)
            throw;
        return showBusy();
    }
    LoadEncoursStock();
    // The confirmation appears only when the article was created and the move reported no refusal;
    // a plain move ends silently after the reload.
    if (out == PendingRefusal::None && create)
        box(tdv::ui::Icon::Information, "strstrConfirm", "Confirmation",
            text("strmsgItemCreated", "Article créé à l'emplacement spécifié."));
}

void TfrmEncoursStocks::cmnMajPuClick()
{
    PendingStock pending(module_);
    // Repricing is refused outright while other users are connected, as posting is.
    if (pending.mayPost() == PendingRefusal::NotAlone)
        return box(tdv::ui::Icon::Error, "strstrError", "Erreur",
                   text("strmsgOnlyUser", "Pour pouvoir effectuer cette opération,\rtous les utilisateurs "
                                          "doivent être déconnectés de la base de données."));
    if (!ask("strstrUpdatePu", "Mise à jour PU",
             text("strmsgUpdatePamp",
                  "Ce traitement va vous permettre de mettre à jour les PU nécessaires au calcul du "
                  "PAMP.\rVous ne "
                  "devez l'exécuter que si les PU ont été modifiés après enregistrement de vos pièces.\r"
                  "Voulez-vous continuer ?")))
        return;
    try {
        // Works on every row that passes the current filter, not only the ticked ones, and the
        // grid is not reloaded afterwards.
        pending.recomputePrices(shownRows());
    } catch (const tdv::db::EngineError &e) {
        if (e.code() != tdv::db::ErrorCode::TableBusy)
            throw;
        return showBusy();
    }
}
