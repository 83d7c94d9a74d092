/*
 * Provides the storage-place types list and the editor for one place. The types list reads
 * `PlaceType` rows from the "quelsor" database into `types_` and the table. Adding, renaming and
 * deleting go through `StoragePlaces` inside `unlessBusy`, and the rows are read again after each.
 * The editor gathers its boxes into a `StoragePlace`. Its type comes from `choosePlaceType`, which
 * by default opens the types list as a picker and also proposes a code. OK checks the gathered
 * place with `StoragePlaces::checkEditor`.
 */
#include "stock/StoragePlaceWindows.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/TableBusy.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/RowTable.h"
#include "shell/HelpLinks.h"
#include "stock/UnlessBusy.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tdv::ui;
using tdv::data::PlaceType;
using tdv::data::Refusal;

namespace {

const QString kHelp = QStringLiteral("/emplacement-de-stockage");

} // namespace

// ---- the types -----------------------------------------------------------------------------

TfrmTypeEmplacement::TfrmTypeEmplacement(QWidget *owner, TDataModule1 &module)
    : ListWindow(owner, QStringLiteral("TfrmTypeEmplacement")), module_(module)
{
    setWindowTitle(text("Caption", "Type d'emplacement"));
    // Each row's key is the type id, which `current`, `reloadTypes` and `cmdAjouterClick` use to
    // find and select rows.
    dbgTypes = new kit::RowTable(gridPages(), QStringLiteral("dbgTypes"), objectName(),
                                 {{"TYPE_EMPL_ID", "ID", 50}, {"TYPE_EMPLACEMENT", "Type emplacement", 240}});
    dbgTypes->horizontalHeader()->setStretchLastSection(true);
    gridPages()->addWidget(dbgTypes);
    gridPages()->show();
    onHelp = [] { OpenHelpPage(kHelp); };
    addStandardButton(kit::StandardButton::Help, QStringLiteral("cmdAide"), QStringLiteral("A&ide"));
    cmdAjouter = addButton(QStringLiteral("cmdAjouter"), QStringLiteral("A&jouter"));
    cmdModifier = addButton(QStringLiteral("cmdModifier"), QStringLiteral("&Modifier"));
    cmdSupprimer = addButton(QStringLiteral("cmdSupprimer"), QStringLiteral("&Supprimer"));
    addButtonGap();
    cmdOk = addStandardButton(kit::StandardButton::Ok, QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdAnnuler = addStandardButton(kit::StandardButton::Cancel, QStringLiteral("cmdAnnuler"),
                                   QStringLiteral("&Annuler"), mrNo);
    connectAction(cmdAjouter, &QPushButton::clicked, this, [this] { cmdAjouterClick(); });
    connectAction(cmdModifier, &QPushButton::clicked, this, [this] { cmdModifierClick(); });
    connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { cmdSupprimerClick(); });
    // A double click closes with OK, so a caller using the list as a picker reads `current()` for
    // the clicked row.
    connect(dbgTypes, &QTableWidget::cellDoubleClicked, this, [this] { setModalResult(mrOk); });
    // The default asks through the input box; `ask` can be replaced with another answerer.
    ask = [](const QString &caption, const QString &prompt, const QString &value) {
        return inputBox(caption, prompt, value);
    };
    translate();
    resize(420, 380);
    reloadTypes();
}

void TfrmTypeEmplacement::setPicker(bool picker)
{
    // "&Annuler" is shown only when the list is used as a picker; `ShowPlaceTypes` passes false.
    cmdAnnuler->setVisible(picker);
}

void TfrmTypeEmplacement::reloadTypes()
{
    // The current key is kept before the rows are replaced. It is selected again only when a row
    // was current.
    const QVariant keep = dbgTypes->currentKey();
    types_ = tdv::data::placeTypes(*module_.Session1.openDatabase(QStringLiteral("quelsor")));
    QList<kit::RowTable::Row> rows;
    for (const PlaceType &t : std::as_const(types_))
        rows << kit::RowTable::Row{t.id, {t.id, t.name}};
    dbgTypes->setRows(rows);
    if (keep.isValid())
        dbgTypes->selectKey(keep);
}

std::optional<PlaceType> TfrmTypeEmplacement::current() const
{
    const QVariant key = dbgTypes->currentKey();
    // An invalid key matches no type, so a list with no current row gives nothing.
    for (const PlaceType &t : types_)
        if (key.isValid() && t.id == key.toInt())
            return t;
    return std::nullopt;
}

void TfrmTypeEmplacement::cmdAjouterClick()
{
    // Adding checks level 5 before anything is asked.
    CheckAccessLevel(5);
    const QString name = ask(text("strstrTypeEmplacement", "Type d'emplacement"),
                             text("strstrEnterType", "Veuillez saisir un type d'emplacement"), QString());
    // A cancelled box or a name of only spaces adds nothing. Otherwise the name is passed on as
    // typed, without trimming.
    if (name.trimmed().isEmpty())
        return;
    int id = 0;
    unlessBusy(text("strstrTypeEmplacement", "Type d'emplacement"),
               [&] { id = tdv::data::StoragePlaces(module_).addType(name); });
    reloadTypes();
    // The new type becomes the current row through the id that `addType` returned.
    dbgTypes->selectKey(id);
}

void TfrmTypeEmplacement::cmdModifierClick()
{
    // With no current type, Modifier returns before the level check.
    const std::optional<PlaceType> type = current();
    if (!type)
        return;
    CheckAccessLevel(5);
    const QString name = ask(text("strstrTypeEmplacement", "Type d'emplacement"),
                             text("strstrEditType", "Modifier type d'emplacement"), type->name);
    if (name.trimmed().isEmpty())
        return;
    Refusal out;
    unlessBusy(text("strstrTypeEmplacement", "Type d'emplacement"),
               [&] { out = tdv::data::StoragePlaces(module_).renameType(type->id, name); });
    // The rows are read again before any refusal is shown, so the list reflects what was stored
    // either way.
    reloadTypes();
    if (!out.ok())
        refuseBox(text("strstrError", "Erreur"), out.text());
}

void TfrmTypeEmplacement::cmdSupprimerClick()
{
    const std::optional<PlaceType> type = current();
    if (!type)
        return;
    Refusal out;
    unlessBusy(text("strstrTypeEmplacement", "Type d'emplacement"),
               [&] { out = tdv::data::StoragePlaces(module_).removeType(type->id); });
    // The list is read again before a refused delete is told.
    reloadTypes();
    if (!out.ok()) {
        // Said without a beep.
        messageBox(text("strstrImpossible", "Impossible"), out.text(), Icon::Warning, Buttons::Ok, this);
        // After the box, the command is ended silently, so no other message follows.
        tdv::abortSilently();
    }
}

// ---- the place editor -------------------------------------------------------------------------

TfrmEmplacement::TfrmEmplacement(QWidget *owner, TDataModule1 &module)
    : Form(owner, QStringLiteral("TfrmEmplacement")), module_(module)
{
    setWindowTitle(text("Caption", "Emplacement"));
    auto *root = new QVBoxLayout(this);
    auto *group = named(new QGroupBox(text("grpEmplacement.Caption", "Emplacement  "), this),
                        QStringLiteral("grpEmplacement"));
    kit::FormRows rows(group);
    edType = named(new QLineEdit(group), QStringLiteral("edType"));
    edType->setReadOnly(true);
    cmdType = named(new QToolButton(group), QStringLiteral("cmdType"));
    cmdType->setText(QStringLiteral("…"));
    cmdType->setShortcut(QKeySequence(Qt::Key_F12));
    edCode = named(new QLineEdit(group), QStringLiteral("edCode"));
    // Typing stops at 20 characters for the code and 30 for the label.
    edCode->setMaxLength(20);
    edLibelle = named(new QLineEdit(group), QStringLiteral("edLibelle"));
    edLibelle->setMaxLength(30);
    const auto number = [&](const char *name) {
        auto *e = new NumericEdit(group, QString::fromLatin1(name));
        // Surface, volume and capacity all use the currency's number of decimals.
        e->setDecimals(DecimalCurrency);
        return e;
    };
    edSurface = number("edSurface");
    edVolume = number("edVolume");
    edCapacite = number("edCapacite");
    rows.add(QStringLiteral("lblType"), QStringLiteral("Type :"), {edType, cmdType});
    rows.add(QStringLiteral("lblCode"), QStringLiteral("Code  :"), edCode);
    rows.add(QStringLiteral("lblLibelle"), QStringLiteral("Libellé :"), edLibelle);
    rows.add(QStringLiteral("lblSurface"), QStringLiteral("Surface :"), edSurface);
    rows.add(QStringLiteral("lblVolume"), QStringLiteral("Volume :"), edVolume);
    rows.add(QStringLiteral("lblCapacite"), QStringLiteral("Capacité :"), edCapacite);
    auto *example =
        named(new QLabel(text("lblExemple.Caption", "Ex: magasin+rayon+numéro    M0001-RA-1"), group),
              QStringLiteral("lblExemple"));
    example->setStyleSheet(QStringLiteral("color:#0000c0;"));
    rows.addWide(example);
    root->addWidget(group);

    auto *help = addButton(QStringLiteral("cmdAide"), text("cmdAide.Caption", "&Aide"));
    buttonRow()->addStretch();
    cmdOk = addButton(QStringLiteral("cmdOk"), text("cmdOk.Caption", "&OK"));
    cmdOk->setDefault(true);
    cmdAnnuler = addButton(QStringLiteral("cmdAnnuler"), text("cmdAnnuler.Caption", "&Annuler"), mrCancel);
    connectAction(help, &QPushButton::clicked, this, [] { OpenHelpPage(kHelp); });
    connectAction(cmdType, &QToolButton::clicked, this, [this] { pickType(); });
    connectAction(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
    // A type is returned only when the list closes with OK. Even then, `current()` gives nothing
    // if no row was current.
    choosePlaceType = [this](QWidget *owner) -> std::optional<PlaceType> {
        TfrmTypeEmplacement types(owner, module_);
        types.setPicker(true);
        if (types.execute() != mrOk)
            return std::nullopt;
        return types.current();
    };
    translate();
}

tdv::data::StoragePlace TfrmEmplacement::place() const
{
    tdv::data::StoragePlace p;
    p.code = edCode->text().trimmed();
    p.depot = depot_;
    p.label = edLibelle->text().trimmed();
    // An empty type box stores type 0, whatever `typeId_` holds.
    p.type = edType->text().isEmpty() ? 0 : typeId_;
    p.typeName = edType->text();
    p.surface = edSurface->value();
    p.volume = edVolume->value();
    p.capacity = edCapacite->value();
    return p;
}

void TfrmEmplacement::pickType()
{
    const std::optional<PlaceType> type = choosePlaceType ? choosePlaceType(this) : std::nullopt;
    if (!type)
        return;
    typeId_ = type->id;
    edType->setText(type->name);
    // Picking a type replaces any code already typed with the suggestion built from the warehouse
    // and the type's name.
    edCode->setText(tdv::data::suggestedPlaceCode(depot_, type->name));
    edCode->setFocus();
}

void TfrmEmplacement::cmdOkClick()
{
    // The check looks only at the place gathered from the boxes.
    const Refusal out = tdv::data::StoragePlaces::checkEditor(place());
    if (!out.ok())
        refuseBox(text("strstrImpossible", "Impossible"), out.text());
    setModalResult(mrOk);
}

void ShowPlaceTypes(QWidget *owner)
{
    // The menu's list opens without "&Annuler" and ignores how it closes.
    TfrmTypeEmplacement types(owner, *DataModule1);
    types.setPicker(false);
    types.execute();
}
