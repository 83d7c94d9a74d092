/*
 * Maintains a register of numbered inventory items through a grid of rows, an entry panel to add
 * or change one row, a filter panel and a print preview. items_, built on the program's data
 * layer, supplies the rows for the current filter_ and the lists of brands and conditions. It also
 * performs add, change, remove and the filter check, each returning a Refusal whose text is shown
 * when it fails. state_ drives the panel: in Browse the disabled fields show the current grid row,
 * while Adding and Editing enable the fields and lock the grid until save or cancel returns to
 * Browse. Article and location codes are picked through TfmListeElement windows opened by
 * pickElement.
 */
#include "libs/stocks/ui/TfmListeInventaire.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/stocks/ui/StocksModule.h"
#include "libs/stocks/ui/TfmListeElement.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/TPrevi.h"
#include "shell/kit/Pickers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace stocks {

namespace {

using tdv::data::NumberedItem;

// A missing or invalid date is shown as empty text.
QString dateText(const std::optional<QDate> &d)
{
    return d && d->isValid() ? d->toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// A blank box gives nullopt. Text that does not follow dd/MM/yyyy gives an invalid QDate rather
// than nullopt, and that invalid date is what reaches items_.
std::optional<QDate> dateOf(const QLineEdit *box)
{
    const QString typed = box->text().trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    return QDate::fromString(typed, QStringLiteral("dd/MM/yyyy"));
}

// The blank first entry means "no choice", and add() selects it by resetting to index 0; entry i
// of the list is therefore combo index i + 1.
void fillNames(QComboBox *box, const QList<tdv::data::NamedId> &list)
{
    box->clear();
    box->addItem(QString());
    for (const tdv::data::NamedId &n : list)
        box->addItem(n.name);
}

} // namespace

TfmListeInventaire::TfmListeInventaire(QWidget *owner, StocksModule &dm)
    : Form(owner, QStringLiteral("TfmListeInventaire")), dm_(dm),
      items_((dm.OpenLibraryDatabase(), dm.program()))
{
    // Both lists are read once. They fill the entry combos and the filter combo, and fromPanel
    // maps the chosen names back to ids through them.
    conditions_ = items_.conditions();
    brands_ = items_.brands();
    auto *layout = new QVBoxLayout(this);
    auto *commands = new QHBoxLayout;
    layout->addLayout(commands);
    cmdSupprimer =
        addButton(QStringLiteral("cmdSupprimer"), QStringLiteral("Supprimer"), tdv::ui::mrNone, commands);
    cmdFiltre = addButton(QStringLiteral("cmdFiltre"), QStringLiteral("Recherche filtrée"), tdv::ui::mrNone,
                          commands);
    cmdApercu = addButton(QStringLiteral("cmdApercu"), QStringLiteral("Aperçu"), tdv::ui::mrNone, commands);
    commands->addStretch();

    auto *middle = new QHBoxLayout;
    layout->addLayout(middle, 1);
    dbgInventaire = tdv::ui::named(new QTableWidget(this), "dbgInventaire");
    dbgInventaire->setColumnCount(12);
    dbgInventaire->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Nouveau n°"), QStringLiteral("Ancien n°"),
         QStringLiteral("Date inv."), QStringLiteral("Article"), QStringLiteral("Emplacement"),
         QStringLiteral("Etat"), QStringLiteral("Marque"), QStringLiteral("Pu achat"),
         QStringLiteral("Facture n°"), QStringLiteral("Date"), QStringLiteral("N° mouvement")});
    dbgInventaire->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgInventaire->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgInventaire->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgInventaire->verticalHeader()->hide();
    middle->addWidget(dbgInventaire, 1);

    // The entry panel.
    auto *entry = tdv::ui::named(new QGroupBox(QStringLiteral("Sélection"), this), "pnlSaisie");
    auto *form = new QFormLayout(entry);
    edNouveau = tdv::ui::named(new QLineEdit(entry), "edNouveau");
    edAncien = tdv::ui::named(new QLineEdit(entry), "edAncien");
    edDateInv = tdv::ui::named(new QLineEdit(entry), "edDateInv");
    lkArticle = new tdv::ui::kit::LookupField(entry, QStringLiteral("lkArticle"));
    cbMarque = tdv::ui::named(new QComboBox(entry), "cbMarque");
    lkDepot = new tdv::ui::kit::LookupField(entry, QStringLiteral("lkDepot"));
    bindLookup(lkArticle, QStringLiteral("article"));
    bindLookup(lkDepot, QStringLiteral("depot"));
    // Opens a modal picker in the given mode. It returns the chosen code with its purchase price,
    // or nothing on cancel or when the chosen code is empty.
    pickElement = [this](const QString &mode) -> std::optional<Picked> {
        TfmListeElement picker(this, dm_);
        picker.SetMode(mode);
        if (picker.Execute() != tdv::ui::mrOk || picker.currentCode().isEmpty())
            return std::nullopt;
        return Picked{picker.currentCode(), picker.currentPurchasePrice()};
    };
    // Articles are picked among the stock-managed ones ("gerer"), and choosing one also copies its
    // purchase price into edPrix. edPrix is created further down, but this lambda only runs when
    // the user picks, after the constructor has finished.
    lkArticle->setPicker([this](const QString &) -> std::optional<QString> {
        const std::optional<Picked> chosen = pickElement(QStringLiteral("gerer"));
        if (!chosen)
            return std::nullopt;
        edPrix->setValue(chosen->purchasePrice);
        return chosen->code;
    });
    // Locations are picked from the depot list, and only their code is used.
    lkDepot->setPicker([this](const QString &) -> std::optional<QString> {
        const std::optional<Picked> chosen = pickElement(QStringLiteral("depot"));
        return chosen ? std::optional<QString>(chosen->code) : std::nullopt;
    });
    edPrix = new tdv::ui::NumericEdit(entry, QStringLiteral("edPrix"));
    edFacture = tdv::ui::named(new QLineEdit(entry), "edFacture");
    edDateFact = tdv::ui::named(new QLineEdit(entry), "edDateFact");
    edMouvement = tdv::ui::named(new QLineEdit(entry), "edMouvement");
    cbEtat = tdv::ui::named(new QComboBox(entry), "cbEtat");
    // Numbers, invoice, movement and location codes accept 8 characters; the article code accepts
    // 25.
    for (QLineEdit *e : {edNouveau, edAncien, edFacture, edMouvement, lkDepot->codeEdit()})
        e->setMaxLength(8);
    lkArticle->codeEdit()->setMaxLength(25);
    // The brand and condition combos are editable so a name can be typed; fromPanel resolves the
    // typed text to an id with idOf.
    cbMarque->setEditable(true);
    cbEtat->setEditable(true);
    fillNames(cbMarque, brands_);
    fillNames(cbEtat, conditions_);
    form->addRow(QStringLiteral("Nouveau n° :"), edNouveau);
    form->addRow(QStringLiteral("Ancien n° :"), edAncien);
    form->addRow(QStringLiteral("Date inv. :"), edDateInv);
    form->addRow(QStringLiteral("Article :"), lkArticle);
    form->addRow(QStringLiteral("Marque :"), cbMarque);
    form->addRow(QStringLiteral("Emplacement :"), lkDepot);
    form->addRow(QStringLiteral("Prix d'achat :"), edPrix);
    form->addRow(QStringLiteral("Facture n° :"), edFacture);
    form->addRow(QStringLiteral("Date fact. :"), edDateFact);
    form->addRow(QStringLiteral("N° mouvement :"), edMouvement);
    form->addRow(QStringLiteral("Etat du materiel :"), cbEtat);
    lblEtat = tdv::ui::named(new QLabel(entry), "lblEtat");
    form->addRow(lblEtat);
    auto *entryButtons = new QHBoxLayout;
    cmdAjouter = addButton(QStringLiteral("cmdAjouter"), QStringLiteral("Ajouter  (F2)"), tdv::ui::mrNone,
                           entryButtons);
    cmdModifier = addButton(QStringLiteral("cmdModifier"), QStringLiteral("Modifier (F3)"), tdv::ui::mrNone,
                            entryButtons);
    form->addRow(entryButtons);
    auto *entryButtons2 = new QHBoxLayout;
    cmdSauvegarder = addButton(QStringLiteral("cmdSauvegarder"), QStringLiteral("Sauvegarder (F4)"),
                               tdv::ui::mrNone, entryButtons2);
    cmdAnnuler = addButton(QStringLiteral("cmdAnnuler"), QStringLiteral("Annuler (F6)"), tdv::ui::mrNone,
                           entryButtons2);
    form->addRow(entryButtons2);
    entry->setFixedWidth(300);
    middle->addWidget(entry);

    // The filter panel.
    pnlFiltre = tdv::ui::named(new QGroupBox(QStringLiteral("Recherche filtrée"), this), "pnlFiltre");
    auto *filter = new QVBoxLayout(pnlFiltre);
    auto *which = new QButtonGroup(pnlFiltre);
    rbTous = tdv::ui::named(new QRadioButton(QStringLiteral("tous les inventaires"), pnlFiltre), "rbTous");
    rbCriteres = tdv::ui::named(
        new QRadioButton(QStringLiteral("sinon, précisez le(s) critère(s)"), pnlFiltre), "rbCriteres");
    which->addButton(rbTous);
    which->addButton(rbCriteres);
    rbTous->setChecked(true);
    chkArticle = tdv::ui::named(new QCheckBox(QStringLiteral("Article"), pnlFiltre), "chkArticle");
    edFiltreArticle = tdv::ui::named(new QLineEdit(pnlFiltre), "edFiltreArticle");
    chkDepot = tdv::ui::named(new QCheckBox(QStringLiteral("Emplacement"), pnlFiltre), "chkDepot");
    edFiltreDepot = tdv::ui::named(new QLineEdit(pnlFiltre), "edFiltreDepot");
    auto *states = new QButtonGroup(pnlFiltre);
    rbTousEtats =
        tdv::ui::named(new QRadioButton(QStringLiteral("tous les états"), pnlFiltre), "rbTousEtats");
    rbUnEtat = tdv::ui::named(new QRadioButton(QStringLiteral("d'un état"), pnlFiltre), "rbUnEtat");
    states->addButton(rbTousEtats);
    states->addButton(rbUnEtat);
    rbTousEtats->setChecked(true);
    cbFiltreEtat = tdv::ui::named(new QComboBox(pnlFiltre), "cbFiltreEtat");
    // The filter's condition list carries each id as item data for filterFromPanel; unlike the
    // entry combos, it has no blank first entry.
    for (const tdv::data::NamedId &n : conditions_)
        cbFiltreEtat->addItem(n.name, n.id);
    auto *execute = tdv::ui::named(new QPushButton(QStringLiteral("&Executer"), pnlFiltre), "cmdExecuter");
    for (QWidget *w :
         std::initializer_list<QWidget *>{rbTous, rbCriteres, chkArticle, edFiltreArticle, chkDepot,
                                          edFiltreDepot, rbTousEtats, rbUnEtat, cbFiltreEtat, execute})
        filter->addWidget(w);
    filter->addStretch();
    pnlFiltre->setFixedWidth(240);
    // The filter panel stays hidden until "Recherche filtrée" toggles it.
    pnlFiltre->hide();
    middle->addWidget(pnlFiltre);

    auto *close = addButton(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"));

    using tdv::ui::connectAction;
    connectAction(cmdAjouter, &QPushButton::clicked, this, [this] { add(); });
    connectAction(cmdModifier, &QPushButton::clicked, this, [this] { modify(); });
    connectAction(cmdSauvegarder, &QPushButton::clicked, this, [this] { save(); });
    connectAction(cmdAnnuler, &QPushButton::clicked, this, [this] { cancel(); });
    connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { remove(); });
    connectAction(cmdApercu, &QPushButton::clicked, this, [this] { preview(); });
    connectAction(execute, &QPushButton::clicked, this, [this] { executeFilter(); });
    connectAction(close, &QPushButton::clicked, this, [this] { reject(); });
    connectAction(cmdFiltre, &QPushButton::clicked, this, [this] {
        if (state_ != State::Browse)
            refuseBox(text("strstrInformation", QStringLiteral("Information")),
                      text("strmsgFinishEntry", QStringLiteral("Terminez d'abord la saisie en cours.")));
        pnlFiltre->setVisible(!pnlFiltre->isVisible());
    });
    // The panel follows the grid only while browsing; during entry the grid is disabled, so the
    // typed values cannot be overwritten.
    connect(dbgInventaire, &QTableWidget::currentCellChanged, this, [this] {
        if (state_ == State::Browse)
            showCurrent();
    });
    // Leaving "Ancien n°" empty takes the new number.
    connect(edAncien, &QLineEdit::editingFinished, this, [this] {
        if (edAncien->text().trimmed().isEmpty())
            edAncien->setText(edNouveau->text());
    });
    // F2, F3 and F6 call member functions through pointers. run is copied into each lambda because
    // the initializer list it comes from is gone once the loop ends.
    for (const auto &[key, run] : std::initializer_list<std::pair<Qt::Key, void (TfmListeInventaire::*)()>>{
             {Qt::Key_F2, &TfmListeInventaire::add},
             {Qt::Key_F3, &TfmListeInventaire::modify},
             {Qt::Key_F6, &TfmListeInventaire::cancel}}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connectAction(shortcut, &QShortcut::activated, this, [this, run = run] { (this->*run)(); });
    }
    // F4 is wired on its own because save returns bool and does not fit the void() member pointer
    // type of the table above.
    auto *f4 = new QShortcut(QKeySequence(Qt::Key_F4), this);
    connectAction(f4, &QShortcut::activated, this, [this] { save(); });
    translate();
    resize(1200, 560);
    // The rows are loaded before setState, which reads rows_.empty() to decide whether "Modifier"
    // is enabled.
    reload();
    setState(State::Browse);
    // An empty register opens in entry at once.
    if (rows_.empty())
        tdv::ui::guarded([this] { add(); });
}

// Fetches the rows for the applied filter_, rebuilds the grid and selects the row whose id
// matches; when none matches, row 0 is selected. The ID is zero-padded to six digits (42 shows
// "000042") and the price is shown with two decimals.
void TfmListeInventaire::reload(int id)
{
    rows_ = items_.rows(filter_);
    dbgInventaire->setRowCount(int(rows_.size()));
    int current = 0;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const NumberedItem &r = rows_[size_t(i)];
        if (r.id == id)
            current = i;
        const QStringList cells{QString::number(r.id).rightJustified(6, QLatin1Char('0')),
                                r.newNum,
                                r.prevNum,
                                dateText(r.dateInv),
                                r.article,
                                r.depot,
                                r.conditionName,
                                r.brandName,
                                QString::number(r.price, 'f', 2),
                                r.invoice,
                                dateText(r.invoiceDate),
                                r.movement};
        for (int c = 0; c < cells.size(); ++c)
            dbgInventaire->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    dbgInventaire->resizeColumnsToContents();
    // showCurrent is also called directly, because currentCellChanged does not fire when the
    // current cell stays the same, for example after a reload that keeps row 0.
    setCurrentRow(current);
    showCurrent();
}

int TfmListeInventaire::currentRow() const
{
    return dbgInventaire->currentRow();
}

// Selects the "Nouveau n°" column of the row. A row out of range is ignored, so an empty grid
// keeps no current row.
void TfmListeInventaire::setCurrentRow(int row)
{
    if (row >= 0 && row < dbgInventaire->rowCount())
        dbgInventaire->setCurrentCell(row, 1);
}

void TfmListeInventaire::showCurrent()
{
    const int row = currentRow();
    // The title shows "position/total"; with no current row it reads "0/total".
    setWindowTitle(text("strstrTitle", QStringLiteral("Inventaire comptable")) + QStringLiteral("  ") +
                   QString::number(row + 1) + QLatin1Char('/') + QString::number(rows_.size()));
    // With no current row, a default NumberedItem clears every field of the panel.
    const NumberedItem r = row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : NumberedItem{};
    edNouveau->setText(r.newNum);
    edAncien->setText(r.prevNum);
    edDateInv->setText(dateText(r.dateInv));
    lkArticle->setCode(r.article);
    lkDepot->setCode(r.depot);
    edPrix->setValue(r.price);
    edFacture->setText(r.invoice);
    edDateFact->setText(dateText(r.invoiceDate));
    edMouvement->setText(r.movement);
    cbMarque->setCurrentText(r.brandName);
    cbEtat->setCurrentText(r.conditionName);
}

// Only entry enables the fields and the save and cancel buttons. "Ajouter" is off during entry,
// and "Modifier" also needs at least one row. The grid is disabled so the current row cannot move
// while a row is being entered.
void TfmListeInventaire::setState(State s)
{
    state_ = s;
    const bool entering = s != State::Browse;
    for (QWidget *w : std::initializer_list<QWidget *>{edNouveau, edAncien, edDateInv, lkArticle, cbMarque,
                                                       lkDepot, edPrix, edFacture, edDateFact, edMouvement,
                                                       cbEtat, cmdSauvegarder, cmdAnnuler})
        w->setEnabled(entering);
    cmdAjouter->setEnabled(!entering);
    cmdModifier->setEnabled(!entering && !rows_.empty());
    dbgInventaire->setEnabled(!entering);
    lblEtat->setText(s == State::Browse   ? text("strstrBrowse", QStringLiteral("Consultation"))
                     : s == State::Adding ? text("strstrAdding", QStringLiteral("Ajout"))
                                          : text("strstrEditing", QStringLiteral("Modification")));
}

// Clears the panel for a new item and takes the default inventory date from
// NumberedItems::blank(). editedId_ set to 0 marks the entry as new for fromPanel.
void TfmListeInventaire::add()
{
    if (state_ != State::Browse)
        refuseBox(text("strstrInformation", QStringLiteral("Information")),
                  text("strmsgAlreadyEditing", QStringLiteral("Une saisie est déjà en cours.")));
    CheckAccessLevel(3);
    const NumberedItem blank = tdv::data::NumberedItems::blank();
    for (QLineEdit *e : {edNouveau, edAncien, edFacture, edDateFact, edMouvement})
        e->clear();
    lkArticle->setCode(QString());
    lkDepot->setCode(QString());
    edPrix->setValue(0);
    cbMarque->setCurrentIndex(0);
    cbEtat->setCurrentIndex(0);
    edDateInv->setText(dateText(blank.dateInv));
    editedId_ = 0;
    setState(State::Adding);
    edNouveau->setFocus();
}

// Keeps the values that showCurrent put in the panel and remembers the row's id, so save changes
// that row; with no current row nothing happens.
void TfmListeInventaire::modify()
{
    if (state_ != State::Browse)
        refuseBox(text("strstrInformation", QStringLiteral("Information")),
                  text("strmsgAlreadyEditing", QStringLiteral("Une saisie est déjà en cours.")));
    const int row = currentRow();
    if (row < 0 || row >= int(rows_.size()))
        return;
    CheckAccessLevel(3);
    editedId_ = rows_[size_t(row)].id;
    setState(State::Editing);
    edNouveau->setFocus();
}

// The brand and condition are saved as the ids whose names match the combo text. The id is
// editedId_, which is 0 when adding.
NumberedItem TfmListeInventaire::fromPanel() const
{
    NumberedItem i;
    i.id = editedId_;
    i.newNum = edNouveau->text();
    i.prevNum = edAncien->text();
    i.dateInv = dateOf(edDateInv);
    i.article = lkArticle->code();
    i.depot = lkDepot->code();
    i.brand = tdv::data::NumberedItems::idOf(brands_, cbMarque->currentText());
    i.condition = tdv::data::NumberedItems::idOf(conditions_, cbEtat->currentText());
    i.price = edPrix->value();
    i.invoice = edFacture->text();
    i.invoiceDate = dateOf(edDateFact);
    i.movement = edMouvement->text();
    return i;
}

// Does nothing while browsing. On a refusal it shows the text and stays in entry so the values can
// be corrected. On success it returns to Browse, reloads with the saved row selected and, after an
// add, starts the next add at once.
bool TfmListeInventaire::save()
{
    if (state_ == State::Browse)
        return false;
    const NumberedItem item = fromPanel();
    int id = item.id;
    // add writes the new row's id into id so that the reload selects it; change keeps the edited
    // id.
    const tdv::data::Refusal out = state_ == State::Adding ? items_.add(item, &id) : items_.change(item);
    if (!out.ok())
        return warnBox(text("strstrError", QStringLiteral("Erreur")), out.text());
    const bool added = state_ == State::Adding;
    setState(State::Browse);
    reload(id);
    if (added)
        add(); // the next row at once
    return true;
}

void TfmListeInventaire::cancel()
{
    if (state_ == State::Browse)
        return;
    setState(State::Browse);
    showCurrent();
}

// Any entry in progress is cancelled first, so the row being deleted is the one the panel shows.
// The grid is reloaded even when the removal is refused.
void TfmListeInventaire::remove()
{
    cancel();
    const int row = currentRow();
    if (row < 0 || row >= int(rows_.size()))
        return;
    const NumberedItem r = rows_[size_t(row)];
    if (!askYesNo(text("strstrConfirm", QStringLiteral("Confirmation")),
                  text("strmsgDeleteItem", QStringLiteral("Supprimer l'inventaire n° ")) + r.newNum +
                      QStringLiteral("  ?")))
        return;
    if (const tdv::data::Refusal out = items_.remove(r.id); !out.ok())
        warnBox(text("strstrImpossible", QStringLiteral("Impossible")), out.text());
    reload();
}

// Copies the panel's choices into a filter without checking them. The condition's id comes from
// the item data, and its name is kept next to it.
tdv::data::ItemFilter TfmListeInventaire::filterFromPanel() const
{
    tdv::data::ItemFilter f;
    f.all = rbTous->isChecked();
    f.byArticle = chkArticle->isChecked();
    f.article = edFiltreArticle->text();
    f.byDepot = chkDepot->isChecked();
    f.depot = edFiltreDepot->text();
    f.oneCondition = rbUnEtat->isChecked();
    f.condition = cbFiltreEtat->currentData().toInt();
    f.conditionName = cbFiltreEtat->currentText();
    return f;
}

// The filter is checked before it is used; a refused filter leaves filter_ and the grid unchanged.
bool TfmListeInventaire::executeFilter()
{
    const tdv::data::ItemFilter f = filterFromPanel();
    if (const tdv::data::Refusal r = items_.checkFilter(f); !r.ok())
        return warnBox(text("strstrError", QStringLiteral("Erreur")), r.text());
    filter_ = f;
    reload();
    return true;
}

// The title describes filter_, the filter last applied, not what the panel shows now.
QStringList TfmListeInventaire::printTitle() const
{
    return tdv::data::NumberedItems::printTitle(filter_);
}

// The report covers the rows of the applied filter_, under the report name "QrInventaire".
void TfmListeInventaire::preview()
{
    if (state_ != State::Browse)
        refuseBox(text("strstrInformation", QStringLiteral("Information")),
                  text("strmsgFinishEntry", QStringLiteral("Terminez d'abord la saisie en cours.")));
    TPrevi window(this);
    window.setReportName(QStringLiteral("QrInventaire"));
    window.setPages(tdv::data::numberedItemsReport(dm_.program(), filter_));
    window.execute();
}

// Closing through reject is refused while a row is being entered: a warning is shown and the
// window stays open.
void TfmListeInventaire::reject()
{
    if (state_ != State::Browse) {
        warnBox(text("strstrInformation", QStringLiteral("Information")),
                text("strmsgFinishEntry", QStringLiteral("Terminez d'abord la saisie en cours.")));
        return;
    }
    Form::reject();
}

} // namespace stocks
