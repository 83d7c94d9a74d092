/*
 * Shows the stock movement journal in a grid and lets the user load it, add manual entries or
 * exits, edit, cancel or validate a movement, sort and filter. Each command except loading stays
 * disabled until loadData, which reads rows_ from journal_ using filter_ (only while filtered_ is
 * set) and order_, then fill rewrites the grid and keeps the same movement selected. The numbers
 * of movements created here are kept in created_. canClose uses them so that a movement entered in
 * this window and not validated is not left behind silently. Any Refusal from the journal goes
 * through refusedBy, which shows it in one error box.
 */
#include "libs/stocks/ui/TfmMvtStock.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/stocks/ui/StocksModule.h"
#include "libs/stocks/ui/TfmListeElement.h"
#include "libs/stocks/ui/TfrmAddMouvement.h"
#include "platform/ui/Guard.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace stocks {

namespace {

// Adds one radio per caption to `into`, and the button's id in the group is its caption index.
// Callers compare checkedId() against those indexes, so the caption order is part of the filter's
// meaning. Only the button at `checked` starts on; a `checked` outside the range leaves none on.
QButtonGroup *radios(QWidget *parent, QVBoxLayout *into, const QStringList &captions, int checked)
{
    auto *group = new QButtonGroup(parent);
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions.at(i), parent);
        group->addButton(b, i);
        into->addWidget(b);
        b->setChecked(i == checked);
    }
    return group;
}

} // namespace

// The comma expression calls OpenLibraryDatabase first and discards its result, then builds
// journal_ from dm.program(), so the database is opened before the journal exists.
TfmMvtStock::TfmMvtStock(QWidget *owner, StocksModule &dm)
    : Form(owner, QStringLiteral("TfmMvtStock")), dm_(dm), journal_((dm.OpenLibraryDatabase(), dm.program()))
{
    setWindowTitle(text("strstrCaption", QStringLiteral("Mouvements de stocks (tous le mouvements)")));
    auto *layout = new QVBoxLayout(this);
    auto *commands = new QHBoxLayout;
    layout->addLayout(commands);
    cmdLoadData = addButton(QStringLiteral("cmdLoadData"), QStringLiteral("&Charger les données"),
                            tdv::ui::mrNone, commands);
    cmdEntreeStock = addButton(QStringLiteral("cmdEntreeStock"), QStringLiteral("&Créer une entrée"),
                               tdv::ui::mrNone, commands);
    cmdSortieStock = addButton(QStringLiteral("cmdSortieStock"), QStringLiteral("C&réer une sortie"),
                               tdv::ui::mrNone, commands);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler insertion"), tdv::ui::mrNone,
                          commands);
    cmdEdit = addButton(QStringLiteral("cmdEdit"), QStringLiteral("&Modifier un mouvement"), tdv::ui::mrNone,
                        commands);
    cmdValider = addButton(QStringLiteral("cmdValider"), QStringLiteral("&Valider mouvement"),
                           tdv::ui::mrNone, commands);
    cmdFilter = addButton(QStringLiteral("cmdFilter"), QStringLiteral("Filtre"), tdv::ui::mrNone, commands);
    // These stay off until loadData turns them on. Only "&Charger les données" and "&Fermer" work
    // on a fresh window.
    for (QPushButton *b : {cmdEntreeStock, cmdSortieStock, cmdCancel, cmdEdit, cmdValider, cmdFilter})
        b->setEnabled(false);

    auto *body = new QHBoxLayout;
    layout->addLayout(body, 1);
    ItemGrid = new QTableWidget(this);
    ItemGrid->setObjectName(QStringLiteral("ItemGrid"));
    ItemGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemGrid->verticalHeader()->setDefaultSectionSize(23);
    ItemGrid->verticalHeader()->hide();
    // The 13 titles must stay in the same order as the 13 cells fill writes per row.
    // sortByColumn's indexes 0, 2, 6 and 7 also point at these positions.
    ItemGrid->setColumnCount(13);
    ItemGrid->setHorizontalHeaderLabels(
        {QStringLiteral("N° mouvement"), QStringLiteral("Libellé"), QStringLiteral("Code article"),
         QStringLiteral("Pu d'achat HT"), QStringLiteral("Code ") + EntityWord,
         QStringLiteral("Quantité Mvt"), QStringLiteral("Type"), QStringLiteral("Date"),
         QStringLiteral("Valider"), QStringLiteral("Qté avant mvt"), QStringLiteral("Qté aprés mvt"),
         QStringLiteral("Pamp avant mvt"), QStringLiteral("Pamp aprés mvt")});
    body->addWidget(ItemGrid, 1);

    // The filter panel, hidden until "Filtre".
    Panel3 = new QGroupBox(text("strstrFiltre", QStringLiteral("Filtre")), this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *panel = new QVBoxLayout(Panel3);
    // Ids 0 "entrée", 1 "sortie", 2 "les deux", starting on 2. applyFilter maps them to
    // Kind::Entry, Kind::Exit and Kind::Both in that order.
    grpKind = radios(Panel3, panel,
                     {QStringLiteral("entrée"), QStringLiteral("sortie"), QStringLiteral("les deux")}, 2);
    grpSelection =
        radios(Panel3, panel, {QStringLiteral("tous les mouvements"), QStringLiteral("de l'article")}, 0);
    auto *articleRow = new QHBoxLayout;
    edCboArticle = new QLineEdit(Panel3);
    edCboArticle->setObjectName(QStringLiteral("edCboArticle"));
    auto *pick = new QToolButton(Panel3);
    pick->setText(QStringLiteral("…"));
    articleRow->addWidget(edCboArticle);
    articleRow->addWidget(pick);
    panel->addLayout(articleRow);
    grpPeriod =
        radios(Panel3, panel, {QStringLiteral("toutes les dates"), QStringLiteral("de la période :")}, 0);
    edDateFrom = new QDateEdit(QDate::currentDate(), Panel3);
    edDateFrom->setObjectName(QStringLiteral("edDateFrom"));
    edDateTo = new QDateEdit(QDate::currentDate(), Panel3);
    edDateTo->setObjectName(QStringLiteral("edDateTo"));
    panel->addWidget(edDateFrom);
    panel->addWidget(edDateTo);
    auto *cmdFiltre = new QPushButton(QStringLiteral("&Executer"), Panel3);
    cmdFiltre->setObjectName(QStringLiteral("cmdFiltre"));
    panel->addWidget(cmdFiltre);
    panel->addStretch();
    body->addWidget(Panel3);
    Panel3->hide();
    // The article box and its picker are enabled only with "de l'article" (id 1), and the two
    // dates only with "de la période :" (id 1). Calling it once here matches the boxes to the
    // default choices.
    const auto enableFilterBoxes = [this, pick] {
        const bool article = grpSelection->checkedId() == 1;
        edCboArticle->setEnabled(article);
        pick->setEnabled(article);
        const bool period = grpPeriod->checkedId() == 1;
        edDateFrom->setEnabled(period);
        edDateTo->setEnabled(period);
    };
    enableFilterBoxes();
    connect(grpSelection, &QButtonGroup::idClicked, this, enableFilterBoxes);
    // Choosing the period resets the range to DebutExercice (or today when that date is invalid)
    // through today. Going back to "toutes les dates" leaves the dates as they were, only
    // disabled.
    connect(grpPeriod, &QButtonGroup::idClicked, this, [this, enableFilterBoxes](int id) {
        enableFilterBoxes();
        if (id == 1) {
            edDateFrom->setDate(DebutExercice.isValid() ? DebutExercice : QDate::currentDate());
            edDateTo->setDate(QDate::currentDate());
        }
    });

    auto *close = addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"));
    using tdv::ui::connectAction;
    connectAction(close, &QPushButton::clicked, this, [this] { reject(); });
    connectAction(cmdLoadData, &QPushButton::clicked, this, [this] { loadData(); });
    connectAction(cmdEntreeStock, &QPushButton::clicked, this, [this] { newMovement(QStringLiteral("E")); });
    connectAction(cmdSortieStock, &QPushButton::clicked, this, [this] { newMovement(QStringLiteral("S")); });
    connectAction(cmdCancel, &QPushButton::clicked, this, [this] { deleteCurrent(); });
    connectAction(cmdEdit, &QPushButton::clicked, this, [this] { editCurrent(); });
    connectAction(ItemGrid, &QTableWidget::cellDoubleClicked, this, [this] { editCurrent(); });
    connectAction(cmdValider, &QPushButton::clicked, this, [this] { validateCurrent(); });
    connectAction(cmdFilter, &QPushButton::clicked, this, [this] { toggleFilter(); });
    connectAction(cmdFiltre, &QPushButton::clicked, this, [this] { applyFilter(); });
    connectAction(pick, &QToolButton::clicked, this, [this] { pickArticle(); });
    connectAction(ItemGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                  [this](int column) { sortByColumn(column); });

    // The pop-up menu repeats the commands; its items follow the buttons'
    // state, so nothing runs before "&Charger les données".
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu1"));
    // Each menu action clicks its button instead of calling the handler directly. The menu
    // therefore runs exactly what the button's connection runs.
    const auto item = [this](const char *key, const char *caption, QPushButton *button) {
        QAction *a = popup_->addAction(text(key, QString::fromUtf8(caption)));
        connectAction(a, &QAction::triggered, this, [button] { button->click(); });
        return a;
    };
    const QList<QPair<QAction *, QPushButton *>> items = {
        {item("mnEntreeStock", "Créer une entrée de stock", cmdEntreeStock), cmdEntreeStock},
        {item("mnSortieStock", "Créer une sortie de stock", cmdSortieStock), cmdSortieStock},
        {item("mnSupprimer", "Annuler une entrée/sortie", cmdCancel), cmdCancel},
        {item("mnEdit", "Modifier un mouvement", cmdEdit), cmdEdit},
        {item("mnValidStock", "Valider stock", cmdValider), cmdValider},
    };
    popup_->addSeparator();
    item("mnFermer", "Fermer", close);
    // Each time the menu opens, its five command items copy their buttons' enabled state. Before
    // the first load they are all greyed out, while "Fermer" is not in the list and stays enabled.
    connect(popup_, &QMenu::aboutToShow, this, [items] {
        for (const auto &[action, button] : items)
            action->setEnabled(button->isEnabled());
    });
    ItemGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ItemGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popup_->popup(ItemGrid->viewport()->mapToGlobal(at)); });
    // Routes the grid's key presses through eventFilter, so F10, Enter and Delete are handled
    // before the table sees them.
    ItemGrid->installEventFilter(this);
    translate();
    resize(1100, 600);
}

// Returns true after showing the refusal's text in an error box, and false with no box when the
// refusal is ok. Callers write `if (refusedBy(...)) return false;`.
bool TfmMvtStock::refusedBy(const tdv::data::Refusal &r)
{
    if (r.ok())
        return false;
    warnBox(text("strstrError", QStringLiteral("Erreur")), r.text(), tdv::ui::Icon::Error);
    return true;
}

void TfmMvtStock::loadData()
{
    // order_ always applies, but filter_ only while filtered_ is set. Otherwise a default
    // JournalFilter is passed, which presumably returns everything.
    rows_ = journal_.rows(filtered_ ? filter_ : tdv::data::JournalFilter{}, order_);
    loaded_ = true;
    fill();
    for (QPushButton *b : {cmdEntreeStock, cmdSortieStock, cmdCancel, cmdEdit, cmdValider, cmdFilter})
        b->setEnabled(true);
}

void TfmMvtStock::fill()
{
    // Taken before the cells are rewritten so the same movement can be selected again afterwards.
    // It is read from the grid's current row index within rows_.
    const QString keep = currentNumber();
    ItemGrid->setRowCount(int(rows_.size()));
    // Fixed-point text: 12.5 with 2 decimals gives "12.50". Prices and quantities use 2 decimals,
    // and the two pamp columns use 4, e.g. 3.14159 gives "3.1416".
    const auto number = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
    for (int i = 0; i < int(rows_.size()); ++i) {
        const tdv::data::JournalRow &r = rows_[size_t(i)];
        const QStringList cells = {r.numMvt,
                                   r.libelle,
                                   r.codeArticle,
                                   number(r.puHt, 2),
                                   r.codeDepot,
                                   number(r.quantite, 2),
                                   r.typeMvt,
                                   r.dateMvt.toString(QStringLiteral("dd/MM/yyyy")),
                                   r.valider ? QStringLiteral("✓") : QString(),
                                   number(r.quantiteAvant, 2),
                                   number(r.quantiteApres, 2),
                                   number(r.pampAvant, 4),
                                   number(r.pampApres, 4)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Only the movement number cell is bold.
            if (c == 0) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            ItemGrid->setItem(i, c, item);
        }
    }
    ItemGrid->resizeColumnsToContents();
    // When the kept number is empty or no longer listed, the last row is selected instead: with 5
    // rows, row 4. An empty list selects nothing.
    if (!selectNumber(keep) && !rows_.empty())
        ItemGrid->selectRow(int(rows_.size()) - 1);
}

// Only the number, article, type and date columns sort; any other title returns with order_
// unchanged. The order is stored even before a load and takes effect at the next loadData.
// Clicking the same title twice gives the same order.
void TfmMvtStock::sortByColumn(int column)
{
    using tdv::data::JournalOrder;
    // By what the column shows: number, article, type, date.
    static const QMap<int, JournalOrder> orders = {{0, JournalOrder::Number},
                                                   {2, JournalOrder::Article},
                                                   {6, JournalOrder::Type},
                                                   {7, JournalOrder::Date}};
    if (!orders.contains(column))
        return;
    order_ = orders.value(column);
    if (loaded_)
        loadData();
}

// Enter neither edits nor opens anything. It shows the box only when checkEditable refuses the
// current row.
void TfmMvtStock::enterPressed()
{
    if (const tdv::data::JournalRow *r = current())
        refusedBy(tdv::data::StockJournal::checkEditable(*r));
}

// Delete does not delete either. It only shows checkDeletable's refusal for the current row, so
// the user learns why the row cannot go.
void TfmMvtStock::deletePressed()
{
    if (const tdv::data::JournalRow *r = current())
        refusedBy(tdv::data::StockJournal::checkDeletable(*r));
}

bool TfmMvtStock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ItemGrid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_F10:
            // The menu opens at the fixed point (300, 300) of the grid's viewport, whatever the
            // current cell. Returning true keeps the key from the table.
            popup_->popup(ItemGrid->viewport()->mapToGlobal(QPoint(300, 300)));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            enterPressed();
            return true;
        case Qt::Key_Delete:
            // Ctrl+Delete does nothing; Delete only says why a row stays.
            if (!(key->modifiers() & Qt::ControlModifier))
                deletePressed();
            return true;
        default:
            break;
        }
    }
    // Every other key or event, and every other watched object, goes to the base form.
    return Form::eventFilter(watched, event);
}

// An empty number never matches, so it returns false. This is how fill falls back to the last row
// when nothing was current.
bool TfmMvtStock::selectNumber(const QString &number)
{
    for (int i = 0; i < int(rows_.size()); ++i)
        if (!number.isEmpty() && rows_[size_t(i)].numMvt == number) {
            ItemGrid->selectRow(i);
            ItemGrid->setCurrentCell(i, 0);
            return true;
        }
    return false;
}

const tdv::data::JournalRow *TfmMvtStock::current() const
{
    const int row = ItemGrid->currentRow();
    // Null when the grid has no current row (-1) or its row lies past rows_. Every command uses
    // this as its "nothing selected" test.
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

QString TfmMvtStock::currentNumber() const
{
    const tdv::data::JournalRow *r = current();
    return r ? r->numMvt : QString();
}

void TfmMvtStock::newMovement(const QString &kind)
{
    CheckAccessLevel(4);
    // "E" gives the entry caption; any other kind gives the exit caption. The kind itself goes on
    // to TfrmAddMouvement.
    const QString caption = kind == QLatin1String("E")
                                ? text("strstrManualStockIn", QStringLiteral("Entrée manuelle de stocks"))
                                : text("strstrManualStockOut", QStringLiteral("Sortie manuelle de stocks"));
    TfrmAddMouvement dialog(this, dm_, kind, caption);
    if (dialog.execute() != tdv::ui::mrOk)
        return;
    addMovement(dialog.movement());
}

// addManual fills `number` with the new movement's number. It is recorded in created_ for
// canClose, and filtered_ is dropped so that the reload shows the new row and selectNumber can
// find it.
bool TfmMvtStock::addMovement(const tdv::data::ManualMovement &m)
{
    QString number;
    if (refusedBy(journal_.addManual(m, &number)))
        return false;
    created_ << number;
    filtered_ = false;
    loadData();
    selectNumber(number);
    return true;
}

void TfmMvtStock::editCurrent()
{
    const tdv::data::JournalRow *r = current();
    if (!r)
        return;
    if (r->valider)
        refuseBox(
            text("strstrImpossible", QStringLiteral("Impossible")),
            text("strmsgEditNotAllowed",
                 QStringLiteral("La modification d'un mouvement n'est pas autorisée lorsqu'il est valider")));
    TfrmAddMouvement dialog(this, dm_, r->typeMvt,
                            text("strstrEditMvt", QStringLiteral("Editer un mouvement")));
    // The dialog is prefilled from the current row, and the movement keeps the row's own type as
    // its kind.
    dialog.setMovement({r->codeArticle, r->codeDepot, r->typeMvt, r->quantite, r->puHt, r->libelle});
    if (dialog.execute() != tdv::ui::mrOk)
        return;
    editMovement(dialog.movement());
}

bool TfmMvtStock::editMovement(const tdv::data::ManualMovement &m)
{
    // The number is read when the dialog has closed, from whatever row is current then. An empty
    // number returns false without any box.
    const QString number = currentNumber();
    if (number.isEmpty() || refusedBy(journal_.editManual(number, m)))
        return false;
    loadData();
    selectNumber(number);
    return true;
}

bool TfmMvtStock::deleteCurrent()
{
    const QString number = currentNumber();
    if (number.isEmpty() || refusedBy(journal_.deleteManual(number)))
        return false;
    // No longer tracked, so canClose will not try to discard it again.
    created_.removeAll(number);
    loadData();
    return true;
}

bool TfmMvtStock::validateCurrent()
{
    const QString number = currentNumber();
    if (number.isEmpty())
        return false;
    // Answering no returns false with nothing sent to the journal.
    if (!askYesNo(
            text("strstrValidationStock", QStringLiteral("Validation stock")),
            text("strmsgConfirmValidation",
                 QStringLiteral("La validation de stock est une opération irréversible\rConfirmez-vous ?"))))
        return false;
    // The result is kept while the list is reloaded and the row selected again. The grid thus
    // shows the journal's state before any error box appears.
    const tdv::data::Refusal r = journal_.validate(number);
    loadData();
    selectNumber(number);
    if (refusedBy(r))
        return false;
    informBox(text("strstrConfirm", QStringLiteral("Confirmation")),
              text("strmsgSuccessfully", QStringLiteral("Traitement bien effectué !")));
    return true;
}

bool TfmMvtStock::applyFilter()
{
    tdv::data::JournalFilter f;
    f.kind = grpKind->checkedId() == 0   ? tdv::data::JournalFilter::Kind::Entry
             : grpKind->checkedId() == 1 ? tdv::data::JournalFilter::Kind::Exit
                                         : tdv::data::JournalFilter::Kind::Both;
    // The article is trimmed and used only with "de l'article"; the dates are used only with "de
    // la période :". Left unset, they stay at JournalFilter's defaults.
    if (grpSelection->checkedId() == 1)
        f.article = edCboArticle->text().trimmed();
    if (grpPeriod->checkedId() == 1) {
        f.from = edDateFrom->date();
        f.to = edDateTo->date();
    }
    // On a refusal, filter_ and filtered_ keep their previous values and the grid is not reloaded.
    if (refusedBy(journal_.checkFilter(f)))
        return false;
    filter_ = f;
    filtered_ = true;
    loadData();
    return true;
}

void TfmMvtStock::toggleFilter()
{
    // A visible panel is left as it is. While a filter is active, the click drops it and reloads
    // everything without showing the panel. Only otherwise does the panel appear.
    if (Panel3->isVisible())
        return;
    if (filtered_) {
        filtered_ = false;
        loadData();
        return;
    }
    Panel3->show();
}

void TfmMvtStock::pickArticle()
{
    // The element list opens in "gerer" mode. OK copies its current code into the box, and any
    // other result empties the box.
    TfmListeElement picker(this, dm_);
    picker.SetMode(QStringLiteral("gerer"));
    if (picker.Execute() == tdv::ui::mrOk)
        edCboArticle->setText(picker.currentCode());
    else
        edCboArticle->clear();
}

// Reads the whole journal unfiltered and keeps the created_ numbers whose rows are still
// unvalidated. If there are any, a no to the question returns false and the window stays open.
// Otherwise the unvalidated ones are passed to discard, which also runs with an empty list, and
// created_ is emptied.
bool TfmMvtStock::canClose()
{
    // Only the rows this window entered and left unvalidated go.
    QStringList open;
    if (!created_.isEmpty())
        for (const tdv::data::JournalRow &r : journal_.rows({}))
            if (!r.valider && created_.contains(r.numMvt))
                open << r.numMvt;
    if (!open.isEmpty() &&
        !askYesNo(
            text("strstrConfirm", QStringLiteral("Confirmation")),
            text("strmsgValidateBeforeQuit",
                 QStringLiteral("Vous devez valider les lignes de stocks crées.\rSi vous quitter sans les "
                                "validées, ces lignes seront supprimer.\rVoulez-vous quitter ?")),
            true))
        return false;
    journal_.discard(open);
    created_.clear();
    return true;
}

} // namespace stocks
