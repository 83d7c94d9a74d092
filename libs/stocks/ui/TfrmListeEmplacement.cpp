/*
 * Lists the storage places and edits them through a second form. TfrmListeEmplacement reads the
 * places with placeList from the program database and the "quelsor" database, fills a read-only
 * grid, and offers create, modify, consult and delete on the current row. One TfrmEmplacementLib
 * is built with the list and reused by each command: setMode loads a place and picks the mode (0
 * consult, 1 create, 2 modify), runEditor runs it, and place() hands the edited values to
 * StoragePlaces. Every write ends with a reload, whose sort direction alternates on each call.
 */
#include "libs/stocks/ui/TfrmListeEmplacement.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockElements.h"
#include "libs/stocks/ui/StocksModule.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace stocks {

namespace {

using tdv::data::PlaceOrder;
using tdv::data::StoragePlace;

tdv::db::Database &commonOf(StocksModule &dm)
{
    // The "quelsor" database holds the place types and is read alongside the program database by
    // placeList.
    return *dm.program().Session1.openDatabase(QStringLiteral("quelsor"));
}

QString number(double v)
{
    // Numbers show in French format with two decimals: 12.5 shows as "12,50".
    return QLocale(QLocale::French).toString(v, 'f', 2);
}

} // namespace

// ---- the editor ----------------------------------------------------------------

TfrmEmplacementLib::TfrmEmplacementLib(QWidget *owner, StocksModule &dm)
    : Form(owner, QStringLiteral("TfrmEmplacement")), dm_(dm)
{
    setWindowTitle(text("strstrTitle", QStringLiteral("Emplacement de stockage")));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    cbType = tdv::ui::named(new QComboBox(this), "cbType");
    edCode = tdv::ui::named(new QLineEdit(this), "edCode");
    edCode->setMaxLength(20);
    edLibelle = tdv::ui::named(new QLineEdit(this), "edLibelle");
    edLibelle->setMaxLength(30);
    cbDepot = tdv::ui::named(new QComboBox(this), "cbDepot");
    edCapacite = new tdv::ui::NumericEdit(this, QStringLiteral("edCapacite"));
    edVolume = new tdv::ui::NumericEdit(this, QStringLiteral("edVolume"));
    edSurface = new tdv::ui::NumericEdit(this, QStringLiteral("edSurface"));
    form->addRow(QStringLiteral("Type :"), cbType);
    form->addRow(CapitalizeWords(EntityWord) + QStringLiteral(" :"), cbDepot);
    form->addRow(QStringLiteral("Code :"), edCode);
    form->addRow(QStringLiteral("Libellé :"), edLibelle);
    form->addRow(QStringLiteral("Capacité :"), edCapacite);
    form->addRow(QStringLiteral("Volume (m3) :"), edVolume);
    form->addRow(QStringLiteral("Surface (m2) :"), edSurface);
    // The first entry of each box is empty (type id 0, empty warehouse code); index 0 means
    // nothing chosen, and suggest and setMode rely on it.
    cbType->addItem(QString(), 0);
    for (const tdv::data::PlaceType &t : tdv::data::placeTypes(commonOf(dm_)))
        cbType->addItem(t.name, t.id);
    cbDepot->addItem(QString(), QString());
    for (const tdv::data::DepotElement &d : tdv::data::elementDepots(dm_.program().mydb))
        cbDepot->addItem(d.code + QStringLiteral(" - ") + d.name, d.code);
    // A type or a warehouse chosen proposes the code: warehouse-TY-.
    const auto suggest = [this] {
        // A code is proposed only outside consult mode with both a type and a warehouse chosen,
        // and only over an empty code or one still ending in '-': "D1-AB-" is replaced on the next
        // change, "D1-AB-01" is kept.
        if (mode_ == 0 || cbType->currentIndex() <= 0 || cbDepot->currentIndex() <= 0)
            return;
        if (edCode->text().isEmpty() || edCode->text().endsWith(QLatin1Char('-')))
            edCode->setText(
                tdv::data::suggestedPlaceCode(cbDepot->currentData().toString(), cbType->currentText()));
    };
    connect(cbType, &QComboBox::currentIndexChanged, this, suggest);
    connect(cbDepot, &QComboBox::currentIndexChanged, this, suggest);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdAnnuler = addButton(QStringLiteral("cmdAnnuler"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
    translate();
}

void TfrmEmplacementLib::setMode(int mode, const StoragePlace &place)
{
    mode_ = 0; // no suggestion while the boxes are filled
    // id_ is kept apart from the boxes so place() returns the same id and change() updates that
    // place.
    id_ = place.id;
    // A type or warehouse not found in its box falls back to the empty first entry.
    const int type = cbType->findData(place.type);
    cbType->setCurrentIndex(type < 0 ? 0 : type);
    const int depot = cbDepot->findData(place.depot);
    cbDepot->setCurrentIndex(depot < 0 ? 0 : depot);
    edCode->setText(place.code);
    edLibelle->setText(place.label);
    edCapacite->setValue(place.capacity);
    edVolume->setValue(place.volume);
    edSurface->setValue(place.surface);
    // mode_ is restored only after every box is filled, so those changes proposed no code.
    mode_ = mode;
    // In consult mode every field is disabled and Annuler hidden, leaving OK as the way out.
    for (QWidget *w : std::initializer_list<QWidget *>{cbType, cbDepot, edCode, edLibelle, edCapacite,
                                                       edVolume, edSurface})
        w->setEnabled(mode != 0);
    cmdAnnuler->setVisible(mode != 0);
}

StoragePlace TfrmEmplacementLib::place() const
{
    StoragePlace p;
    p.id = id_;
    // The type id and the warehouse code come from the data of the chosen entries, the type name
    // from its text.
    p.type = cbType->currentData().toInt();
    p.typeName = cbType->currentText();
    p.depot = cbDepot->currentData().toString();
    p.code = edCode->text();
    p.label = edLibelle->text();
    p.capacity = edCapacite->value();
    p.volume = edVolume->value();
    p.surface = edSurface->value();
    return p;
}

void TfrmEmplacementLib::cmdOkClick()
{
    // In consult mode OK closes at once with mrOk, without any check.
    if (mode_ != 0) {
        const StoragePlace p = place();
        // checkEditor is applied first, then a place with no warehouse gets refuseBox with its own
        // message.
        if (const tdv::data::Refusal r = tdv::data::StoragePlaces::checkEditor(p); !r.ok())
            refuseBox(text("strstrEmplacement", QStringLiteral("Emplacement")), r.text());
        if (p.depot.isEmpty())
            refuseBox(text("strstrDepot", QStringLiteral("Dépôt/magasin")),
                      text("strmsgDepotRequired", QStringLiteral("Vous devez affecter l'emplacement à un "
                                                                 "dépôt/magasin")));
    }
    done(tdv::ui::mrOk);
}

// ---- the list ------------------------------------------------------------------

TfrmListeEmplacement::TfrmListeEmplacement(QWidget *owner, StocksModule &dm)
    : Form(owner, QStringLiteral("TfrmListeEmplacement")), dm_(dm)
{
    // The library database is opened before the grid is loaded.
    dm_.OpenLibraryDatabase();
    setWindowTitle(text("strstrTitle", QStringLiteral("Liste des emplacements de stockage")));
    auto *layout = new QVBoxLayout(this);
    auto *commands = new QHBoxLayout;
    layout->addLayout(commands);
    cmdCreer = addButton(QStringLiteral("cmdCreer"), QStringLiteral("Créer"), tdv::ui::mrNone, commands);
    cmdModifier =
        addButton(QStringLiteral("cmdModifier"), QStringLiteral("Modifier..."), tdv::ui::mrNone, commands);
    cmdConsulter =
        addButton(QStringLiteral("cmdConsulter"), QStringLiteral("Consulter"), tdv::ui::mrNone, commands);
    cmdSupprimer =
        addButton(QStringLiteral("cmdSupprimer"), QStringLiteral("Supprimer"), tdv::ui::mrNone, commands);
    commands->addStretch();
    dbgEmplacement = tdv::ui::named(new QTableWidget(this), "dbgEmplacement");
    dbgEmplacement->setColumnCount(9);
    dbgEmplacement->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Code"), QStringLiteral("Libellé"),
         QStringLiteral("Type emplacement"), QStringLiteral("Nom du  ") + EntityWord,
         QStringLiteral("Code  ") + EntityWord, QStringLiteral("Capacité"), QStringLiteral("Volume (m3)"),
         QStringLiteral("Surface (m2)")});
    dbgEmplacement->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgEmplacement->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgEmplacement->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgEmplacement->verticalHeader()->hide();
    layout->addWidget(dbgEmplacement, 1);
    addButton(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), tdv::ui::mrOk);
    // The one editor is a child of the list and is reused by every command; runEditor, set here to
    // execute(), is how each command runs it.
    editor_ = new TfrmEmplacementLib(this, dm_);
    runEditor = [](TfrmEmplacementLib &e) { return e.execute(); };

    using tdv::ui::connectAction;
    connectAction(cmdCreer, &QPushButton::clicked, this, [this] { create(); });
    connectAction(cmdModifier, &QPushButton::clicked, this, [this] { modify(); });
    connectAction(cmdConsulter, &QPushButton::clicked, this, [this] { consult(); });
    connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { remove(); });
    // A double click acts like "Modifier...".
    connectAction(dbgEmplacement, &QTableWidget::cellDoubleClicked, this, [this] { modify(); });
    connectAction(dbgEmplacement->horizontalHeader(), &QHeaderView::sectionClicked, this,
                  [this](int column) { sortByColumn(column); });
    translate();
    resize(900, 480);
    load(PlaceOrder::Id);
}

void TfrmListeEmplacement::load(std::optional<PlaceOrder> order)
{
    // descending_ flips on every load but applies only when an order is given: two clicks on the
    // same header sort one way then the other, and a call without an order sorts by id ascending
    // while still flipping the flag.
    descending_ = !descending_;
    places_ = tdv::data::placeList(dm_.program().mydb, commonOf(dm_), order.value_or(PlaceOrder::Id),
                                   order ? descending_ : false);
    fill();
}

void TfrmListeEmplacement::fill()
{
    dbgEmplacement->setRowCount(places_.size());
    for (int i = 0; i < places_.size(); ++i) {
        const StoragePlace &p = places_.at(i);
        const QStringList cells{
            QString::number(p.id), p.code,           p.label,          p.typeName, p.depotName, p.depot,
            number(p.capacity),    number(p.volume), number(p.surface)};
        for (int c = 0; c < cells.size(); ++c)
            dbgEmplacement->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    dbgEmplacement->resizeColumnsToContents();
    // The first row is made current after each fill, and the commands that need a current row are
    // disabled when the list is empty.
    setCurrentRow(0);
    for (QPushButton *b : {cmdModifier, cmdConsulter, cmdSupprimer})
        b->setEnabled(!places_.isEmpty());
}

int TfrmListeEmplacement::currentRow() const
{
    return dbgEmplacement->currentRow();
}

void TfrmListeEmplacement::setCurrentRow(int row)
{
    // Rows outside the grid are ignored, so an empty list leaves no current row.
    if (row >= 0 && row < dbgEmplacement->rowCount())
        dbgEmplacement->setCurrentCell(row, 1);
}

std::optional<StoragePlace> TfrmListeEmplacement::current() const
{
    const int row = currentRow();
    // No current row, or one past places_, gives no place, and modify, consult and remove then
    // return without doing anything.
    if (row < 0 || row >= places_.size())
        return std::nullopt;
    return places_.at(row);
}

void TfrmListeEmplacement::sortByColumn(int column)
{
    // One entry per header column: the warehouse name (column 4) has no order, so a click on it is
    // ignored, while column 5 sorts by warehouse code; a click on column 1 reloads ordered by
    // code.
    static const std::optional<PlaceOrder> orders[] = {
        PlaceOrder::Id,    PlaceOrder::Code,     PlaceOrder::Label,  PlaceOrder::Type,   std::nullopt,
        PlaceOrder::Depot, PlaceOrder::Capacity, PlaceOrder::Volume, PlaceOrder::Surface};
    if (column >= 0 && column < int(std::size(orders)) && orders[column])
        load(orders[column]);
}

void TfrmListeEmplacement::create()
{
    // refuseBox is raised when no warehouse exists, since cmdOkClick requires one for each place.
    if (tdv::data::elementDepots(dm_.program().mydb).empty())
        refuseBox(text("strstrError", QStringLiteral("Erreur")),
                  text("strmsgCreateDepotFirst", QStringLiteral("Vous devez créer au moins un")) +
                      QLatin1Char(' ') + EntityWord);
    editor_->setMode(1);
    // Any result other than mrOk returns without writing.
    if (runEditor(*editor_) != tdv::ui::mrOk)
        return;
    tdv::data::Refusal out;
    tdv::ui::guarded([&] { out = tdv::data::StoragePlaces(dm_.program()).add(editor_->place()); });
    // A refused add shows its text under "Code emplacement"; the list is then reloaded by id
    // whatever the outcome.
    if (!out.ok())
        warnBox(text("strstrCode", QStringLiteral("Code emplacement")), out.text());
    load(PlaceOrder::Id);
}

void TfrmListeEmplacement::modify()
{
    const std::optional<StoragePlace> p = current();
    if (!p)
        return;
    // The current place goes to the editor, so its id is carried through to change().
    editor_->setMode(2, *p);
    if (runEditor(*editor_) != tdv::ui::mrOk)
        return;
    tdv::data::Refusal out;
    tdv::ui::guarded([&] { out = tdv::data::StoragePlaces(dm_.program()).change(editor_->place()); });
    if (!out.ok())
        warnBox(text("strstrCode", QStringLiteral("Code emplacement")), out.text());
    load(PlaceOrder::Id);
}

void TfrmListeEmplacement::consult()
{
    const std::optional<StoragePlace> p = current();
    if (!p)
        return;
    editor_->setMode(0, *p);
    // The result is ignored; consulting writes nothing.
    runEditor(*editor_);
}

void TfrmListeEmplacement::remove()
{
    const std::optional<StoragePlace> p = current();
    if (!p)
        return;
    tdv::data::Refusal out;
    // The place is removed by id with no question first; a refusal shows its text with the place's
    // label on the next line.
    tdv::ui::guarded([&] { out = tdv::data::StoragePlaces(dm_.program()).remove(p->id); });
    if (!out.ok())
        warnBox(text("strstrImpossible", QStringLiteral("Impossible")),
                out.text() + QLatin1Char('\r') + p->label);
    // load() without an order sorts by id ascending.
    load();
}

} // namespace stocks
