/*
 * Manages the landed-cost charges on two tabs, charge categories and charges, each with its own
 * Browse, Create or Modify state and one toolbar acting on whichever tab is current.
 * showCategories reloads both grids and the category combo from the data layer, keeping the
 * selected rows. showCurrent then copies the selected row into the fields of each tab still in
 * Browse. newItem or editItem switches the current tab to editing, and save builds a record for
 * saveChargeCategory or saveCharge, returns to Browse and selects the saved id. TfrmListeCharge is
 * a tickable picker of charges that returns a ChargeChoice, and InstallFamilyChargePicker hooks it
 * into the family window.
 */
#include "purchasing/TfmCategorieCharge.h"

#include "catalogue/TfmFamille.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/LandedCosts.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/ui/Guard.h"
#include "platform/ui/kit/RowTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace d = tdv::data;
using tdv::ui::kit::RowTable;

namespace {

// Indexed like modes_: button 0 unit price, 1 weight, 2 volume; a charge's mode string checks the
// matching button and is read back from it on save.
const char *const kModes[3] = {d::kModeUnitPrice, d::kModeWeight, d::kModeVolume};

} // namespace

TfmCategorieCharge::TfmCategorieCharge(QWidget *owner) : Form(owner, QStringLiteral("TfrmCategorieCharge"))
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Tool buttons carry mrNone so a click runs its command without closing the window.
    const auto tool = [&](const char *name, const char *caption, std::function<void()> run) {
        QPushButton *b =
            addButton(QString::fromLatin1(name), QString::fromUtf8(caption), tdv::ui::mrNone, bar);
        tdv::ui::connectAction(b, &QPushButton::clicked, this, std::move(run));
    };
    tool("tblNew", "&Insérer", [this] { newItem(); });
    tool("tblDelete", "&Supprimer", [this] { deleteItem(); });
    tool("tblEdit", "&Modifier", [this] { editItem(); });
    tool("tblSave", "&Valider", [this] { save(); });
    tool("tblCancel", "&Annuler", [this] { cancel(); });
    bar->addStretch();
    layout->addLayout(bar);

    tabs_ = tdv::ui::named(new QTabWidget(this), QStringLiteral("PageControl1"));
    layout->addWidget(tabs_, 1);
    auto *catPage = tdv::ui::named(new QWidget(tabs_), QStringLiteral("tsCategorie"));
    auto *catLayout = new QVBoxLayout(catPage);
    auto *catRows = new QFormLayout;
    catName_ = tdv::ui::named(new QLineEdit(catPage), QStringLiteral("edCategorie"));
    catName_->setMaxLength(30);
    catRows->addRow(text("lblCategorie", QStringLiteral("Catégorie :")), catName_);
    catLayout->addLayout(catRows);
    categories_ = new RowTable(
        catPage, QStringLiteral("dbgCategorie"), objectName(),
        {{"id", "ID", 50, nullptr, "colCatId"}, {"name", "Catégorie", -1, nullptr, "colCatNom"}});
    categories_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    catLayout->addWidget(categories_, 1);
    tabs_->addTab(catPage, text("tsCategorie", QStringLiteral("&Catégories de charges")));

    auto *chargePage = tdv::ui::named(new QWidget(tabs_), QStringLiteral("tsCharge"));
    auto *chargeLayout = new QHBoxLayout(chargePage);
    auto *fields = new QFormLayout;
    chargeCat_ = tdv::ui::named(new QComboBox(chargePage), QStringLiteral("edCatCharge"));
    chargeName_ = tdv::ui::named(new QLineEdit(chargePage), QStringLiteral("edCharge"));
    chargeName_->setMaxLength(30);
    order_ = tdv::ui::named(new QSpinBox(chargePage), QStringLiteral("spOrdre"));
    // The processing order is limited to 0 to 999.
    order_->setRange(0, 999);
    debit_ = tdv::ui::named(new QLineEdit(chargePage), QStringLiteral("edDebit"));
    credit_ = tdv::ui::named(new QLineEdit(chargePage), QStringLiteral("edCredit"));
    for (QLineEdit *e : {debit_, credit_})
        e->setMaxLength(15);
    formula_ = tdv::ui::named(new QLineEdit(chargePage), QStringLiteral("edFormule"));
    formula_->setMaxLength(255);
    formula_->setPlaceholderText(text("strstrFormuleVide", QStringLiteral("vide : la répartition choisie")));
    formula_->setToolTip(text(
        "strstrFormuleAide", QStringLiteral("Charge par article : PU, QTE, VOLUME, POIDS, TAUX, GLOBAL, "
                                            "PRECEDENT, BASE (montant par unité).\nCharge globale : MONTANT, "
                                            "PU, QTE, MONTANT_LIGNE, VOLUME, POIDS, TOTAL_HT, TOTAL_VOLUME, "
                                            "TOTAL_POIDS (clé de répartition de la ligne).")));
    auto *modeBox = tdv::ui::named(
        new QGroupBox(text("gbRepartition", QStringLiteral("Répartition de la charge par ...")), chargePage),
        QStringLiteral("gbRepartition"));
    auto *modeLayout = new QVBoxLayout(modeBox);
    const char *captions[3] = {"&Prix Unitaire", "P&oids", "&Volume"};
    const char *names[3] = {"rbPrixUnitaire", "rbPoids", "rbVolume"};
    for (int i = 0; i < 3; ++i) {
        modes_[i] = tdv::ui::named(new QRadioButton(text(names[i], QString::fromUtf8(captions[i])), modeBox),
                                   QString::fromLatin1(names[i]));
        modeLayout->addWidget(modes_[i]);
    }
    // Unit price is the split preset before any charge is shown.
    modes_[0]->setChecked(true);
    vat_ = tdv::ui::named(new QCheckBox(text("chkTva", QStringLiteral("Inclure la TVA")), modeBox),
                          QStringLiteral("chkTva"));
    vatRate_ = tdv::ui::named(new QDoubleSpinBox(modeBox), QStringLiteral("edTaux"));
    vatRate_->setRange(0, 100);
    vatRate_->setEnabled(false);
    // The rate is enabled only while the charge tab edits and VAT is ticked; setEditing recomputes
    // the same rule on entering and leaving editing, and this handler covers ticking during an
    // edit.
    connect(vat_, &QCheckBox::toggled, this,
            [this](bool on) { vatRate_->setEnabled(on && chargeState_ != State::Browse); });
    modeLayout->addWidget(vat_);
    auto *rateRow = new QFormLayout;
    rateRow->addRow(text("lblTaux", QStringLiteral("Taux :")), vatRate_);
    modeLayout->addLayout(rateRow);
    fields->addRow(text("lblCatCharge", QStringLiteral("Catégorie :")), chargeCat_);
    fields->addRow(text("lblCharge", QStringLiteral("Charge :")), chargeName_);
    fields->addRow(text("lblOrdre", QStringLiteral("Ordre de traitement :")), order_);
    fields->addRow(text("lblDebit", QStringLiteral("Débit :")), debit_);
    fields->addRow(text("lblCredit", QStringLiteral("Crédit :")), credit_);
    fields->addRow(text("lblFormule", QStringLiteral("Formule :")), formula_);
    fields->addRow(modeBox);
    chargeLayout->addLayout(fields);
    charges_ = new RowTable(chargePage, QStringLiteral("dbgCharge"), objectName(),
                            {{"id", "ID", 40, nullptr, "colChargeId"},
                             {"name", "Charge", -1, nullptr, "colChargeNom"},
                             {"cat", "Catégorie", -1, nullptr, "colChargeCategorie"},
                             {"mode", "Répartition", -1, nullptr, "colChargeRepartition"},
                             {"order", "Ordre", 50, nullptr, "colChargeOrdre"},
                             {"vat", "TVA (%)", 60, "0.00", "colChargeTva"}});
    charges_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    chargeLayout->addWidget(charges_, 1);
    tabs_->addTab(chargePage, text("tsCharge", QStringLiteral("C&harges")));

    // A row change in either grid, or a tab change, shows the current row again; a tab change also
    // retitles the window.
    connect(categories_, &QTableWidget::currentCellChanged, this, [this] { showCurrent(); });
    connect(charges_, &QTableWidget::currentCellChanged, this, [this] { showCurrent(); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        caption();
        showCurrent();
    });
    addButton(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), tdv::ui::mrOk);
    resize(860, 480);
    // The grids and combo are filled before setEditing sets the read-only states and the title.
    showCategories();
    setEditing(false);
    caption();
    translate();
}

bool TfmCategorieCharge::onCharges() const
{
    // Index 1 is the charges tab, fixed by the order the tabs are added.
    return tabs_->currentIndex() == 1;
}

void TfmCategorieCharge::caption()
{
    // Only the current tab's state is shown: a category still in Modify reads "Charges -
    // Consultation" once the Charges tab is opened.
    const State s = onCharges() ? chargeState_ : catState_;
    if (onCharges())
        setWindowTitle(s == State::Create ? text("strstrCreationCharge", QStringLiteral("Charges - Création"))
                       : s == State::Modify
                           ? text("strstrChargeEditMode", QStringLiteral("Charges - Modification"))
                           : text("strstrChargeBrowseMode", QStringLiteral("Charges - Consultation")));
    else
        setWindowTitle(
            s == State::Create
                ? text("strstrCreationCategorie", QStringLiteral("Catégories de charges - Création"))
            : s == State::Modify
                ? text("strstrCatEditMode", QStringLiteral("Catégories de charges - Modification"))
                : text("strstrCatChargeBrowseMode", QStringLiteral("Catégories de charges - Consultation")));
}

void TfmCategorieCharge::showCategories()
{
    // The current keys are taken before the grids are refilled and selected again afterwards, so a
    // reload keeps the selection.
    const QVariant cat = categories_->currentKey(), charge = charges_->currentKey();
    QList<RowTable::Row> rows;
    chargeCat_->clear();
    for (const d::ChargeCategory &c : d::chargeCategories(*DataModule1)) {
        rows.append({c.id, {c.id, c.name}});
        // Each category's id is stored as the item's data, which showCurrent finds and save()
        // reads back.
        chargeCat_->addItem(c.name, c.id);
    }
    categories_->setRows(rows);
    rows.clear();
    for (const d::ChargeDefinition &c : d::chargeDefinitions(*DataModule1))
        rows.append({c.id, {c.id, c.name, c.categoryName, c.mode, c.order, c.vat ? c.vatRate : QVariant()}});
    charges_->setRows(rows);
    if (!cat.isNull())
        categories_->selectKey(cat);
    if (!charge.isNull())
        charges_->selectKey(charge);
    showCurrent();
}

void TfmCategorieCharge::showCurrent()
{
    // Only a tab in Browse is refreshed, so moving between rows or tabs never overwrites fields
    // being edited; both lists are read again on every call.
    if (catState_ == State::Browse) {
        const QVariant key = categories_->currentKey();
        catName_->clear();
        for (const d::ChargeCategory &c : d::chargeCategories(*DataModule1))
            if (!key.isNull() && c.id == key.toInt())
                catName_->setText(c.name);
    }
    if (chargeState_ == State::Browse) {
        const QVariant key = charges_->currentKey();
        // With no selected row the default definition clears the charge fields.
        d::ChargeDefinition shown;
        for (const d::ChargeDefinition &c : d::chargeDefinitions(*DataModule1))
            if (!key.isNull() && c.id == key.toInt())
                shown = c;
        chargeName_->setText(shown.name);
        // An unknown category gives index -1, which leaves the combo empty.
        chargeCat_->setCurrentIndex(chargeCat_->findData(shown.categoryId));
        order_->setValue(shown.order);
        debit_->setText(shown.debit);
        credit_->setText(shown.credit);
        formula_->setText(shown.formula);
        for (int i = 0; i < 3; ++i)
            modes_[i]->setChecked(shown.mode == QLatin1String(kModes[i]));
        vat_->setChecked(shown.vat);
        vatRate_->setValue(shown.vatRate);
    }
}

// The argument is ignored: the read-only and enabled states come from both tab states.
void TfmCategorieCharge::setEditing(bool)
{
    const bool cat = catState_ != State::Browse, charge = chargeState_ != State::Browse;
    catName_->setReadOnly(!cat);
    for (QLineEdit *e : {chargeName_, debit_, credit_, formula_})
        e->setReadOnly(!charge);
    for (QWidget *w :
         std::initializer_list<QWidget *>{chargeCat_, order_, vat_, modes_[0], modes_[1], modes_[2]})
        w->setEnabled(charge);
    vatRate_->setEnabled(charge && vat_->isChecked());
    // The grid of a tab being edited is disabled so its selection cannot change under the edit.
    categories_->setEnabled(!cat);
    charges_->setEnabled(!charge);
    caption();
}

void TfmCategorieCharge::newItem()
{
    CheckAccessLevel(5);
    const QString impossible = text("strstrImpossible", QStringLiteral("Impossible"));
    if (!onCharges()) {
        if (catState_ != State::Browse)
            return;
        catState_ = State::Create;
        catName_->clear();
        catName_->setFocus();
    } else {
        if (chargeState_ != State::Browse)
            return;
        // A charge needs a category, so the refusal comes before the state changes.
        if (d::chargeCategories(*DataModule1).isEmpty())
            refuseBox(impossible, text("strmsgAtLeast",
                                       QStringLiteral("Au moins une catégorie de charge doit exister.")));
        chargeState_ = State::Create;
        for (QLineEdit *e : {chargeName_, debit_, credit_, formula_})
            e->clear();
        // No category is preselected; if none is chosen, save() sends category id 0.
        chargeCat_->setCurrentIndex(-1);
        order_->setValue(0);
        modes_[0]->setChecked(true);
        vat_->setChecked(false);
        vatRate_->setValue(0);
        chargeName_->setFocus();
    }
    setEditing(true);
}

void TfmCategorieCharge::editItem()
{
    CheckAccessLevel(5);
    if (!onCharges()) {
        if (catState_ != State::Browse || categories_->currentKey().isNull())
            return;
        catState_ = State::Modify;
        // The id under modification is kept in editedId_ for save().
        editedId_ = categories_->currentKey().toInt();
    } else {
        if (chargeState_ != State::Browse || charges_->currentKey().isNull())
            return;
        chargeState_ = State::Modify;
        editedId_ = charges_->currentKey().toInt();
    }
    setEditing(true);
}

bool TfmCategorieCharge::save()
{
    if (!onCharges()) {
        if (catState_ == State::Browse)
            return false;
        const d::LandedSave s =
            d::saveChargeCategory(*DataModule1, catState_ == State::Modify ? editedId_ : 0, catName_->text());
        // On refusal the state stays, so the user can correct and save again; warnBox's result is
        // returned.
        if (!s.ok())
            return warnBox(text("strstrError", QStringLiteral("Erreur")), s.text());
        // Browse is set before reloading, so showCurrent fills the fields from the saved row, and
        // the saved id is selected afterwards.
        catState_ = State::Browse;
        setEditing(false);
        showCategories();
        categories_->selectKey(s.id);
        return true;
    }
    if (chargeState_ == State::Browse)
        return false;
    d::ChargeDefinition c;
    c.id = chargeState_ == State::Modify ? editedId_ : 0;
    c.categoryId = chargeCat_->currentData().toInt();
    c.name = chargeName_->text();
    // With no split button checked the mode stays empty.
    for (int i = 0; i < 3; ++i)
        if (modes_[i]->isChecked())
            c.mode = QString::fromLatin1(kModes[i]);
    c.order = order_->value();
    c.vat = vat_->isChecked();
    c.vatRate = vatRate_->value();
    c.debit = debit_->text();
    c.credit = credit_->text();
    c.formula = formula_->text();
    const d::LandedSave s = d::saveCharge(*DataModule1, c);
    if (!s.ok())
        return warnBox(text("strstrImpossible", QStringLiteral("Impossible")), s.text());
    chargeState_ = State::Browse;
    setEditing(false);
    showCategories();
    charges_->selectKey(s.id);
    return true;
}

void TfmCategorieCharge::cancel()
{
    (onCharges() ? chargeState_ : catState_) = State::Browse;
    setEditing(false);
    showCurrent();
}

void TfmCategorieCharge::deleteItem()
{
    CheckAccessLevel(5);
    const RowTable *grid = onCharges() ? charges_ : categories_;
    const QVariant key = grid->currentKey();
    if (key.isNull())
        return;
    // No question is asked before deleting; a refusal is shown, and both grids are reloaded either
    // way.
    const d::Refusal r = onCharges() ? d::deleteCharge(*DataModule1, key.toInt())
                                     : d::deleteChargeCategory(*DataModule1, key.toInt());
    if (!r.ok())
        refuseBox(text("strstrError", QStringLiteral("Erreur")), r.text(), tdv::ui::Icon::Error);
    showCategories();
}

// ---- the picker ------------------------------------------------------------------------------

TfrmListeCharge::TfrmListeCharge(QWidget *owner, bool withArticles)
    : Form(owner, QStringLiteral("TfrmListeCharge")), withArticles_(withArticles)
{
    setWindowTitle(text("Caption", QStringLiteral("Liste des charges")));
    auto *layout = new QVBoxLayout(this);
    grid_ = new RowTable(this, QStringLiteral("dbgCharges"), objectName(),
                         {{"id", "ID", 50, nullptr, "colId"},
                          {"name", "Charge", -1, nullptr, "colCharge"},
                          {"cat", "Catégorie", -1, nullptr, "colCategorie"},
                          {"mode", "Répartition", -1, nullptr, "colRepartition"}});
    // Rows can be ticked, so several charges can be chosen at once.
    grid_->setTickable(true);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(grid_, 1);
    auto *group = tdv::ui::named(new QGroupBox(text("gbAppliquer", QStringLiteral("Appliquer à ...")), this),
                                 QStringLiteral("gbAppliquer"));
    auto *g = new QVBoxLayout(group);
    all_ = tdv::ui::named(
        new QRadioButton(text("rbTous", QStringLiteral("&tous les articles de la pièce")), group),
        QStringLiteral("rbTous"));
    current_ =
        tdv::ui::named(new QRadioButton(text("rbCourant", QStringLiteral("&l'article sélectionné")), group),
                       QStringLiteral("rbCourant"));
    g->addWidget(all_);
    g->addWidget(current_);
    // Neither "apply to" button starts checked, so confirm() makes the user choose one when the
    // group is shown.
    group->setVisible(withArticles);
    layout->addWidget(group);
    auto *bar = new QHBoxLayout;
    layout->addLayout(bar);
    QPushButton *create =
        addButton(QStringLiteral("cmdCharge"), QStringLiteral("&Créer charge...."), tdv::ui::mrNone, bar);
    // The charge editor opens modally and the list is reloaded when it closes, so new charges
    // appear at once.
    tdv::ui::connectAction(create, &QPushButton::clicked, this, [this] {
        CheckAccessLevel(5);
        TfmCategorieCharge w(this);
        w.Execute();
        reload();
    });
    bar->addStretch();
    QPushButton *ok = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrNone, bar);
    // OK carries mrNone; only confirm() sets the modal result.
    tdv::ui::connectAction(ok, &QPushButton::clicked, this, [this] { confirm(); });
    addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel, bar);
    resize(560, 400);
    reload();
    translate();
}

void TfrmListeCharge::reload()
{
    QList<RowTable::Row> rows;
    for (const d::ChargeDefinition &c : d::chargeDefinitions(*DataModule1))
        rows.append({c.id, {c.id, c.name, c.categoryName, c.mode}});
    grid_->setRows(rows);
}

ChargeChoice TfrmListeCharge::chosen() const
{
    ChargeChoice c;
    for (const QVariant &k : grid_->tickedKeys())
        c.chargeIds << k.toInt();
    // Ticked rows win; with none ticked the current row is used, so the list is empty only with no
    // tick and no current row.
    if (c.chargeIds.isEmpty() && !grid_->currentKey().isNull())
        c.chargeIds << grid_->currentKey().toInt();
    // Without the articles group the choice always covers all articles; with it, only "tous les
    // articles" gives true.
    c.allArticles = !withArticles_ || all_->isChecked();
    return c;
}

void TfrmListeCharge::confirm()
{
    if (withArticles_ && !all_->isChecked() && !current_->isChecked()) {
        warnBox(text("strstrError", QStringLiteral("Erreur")),
                text("strstrSelect", QStringLiteral("Veuillez cocher une sélection (Appliquer à ...)")),
                tdv::ui::Icon::Error);
        return;
    }
    setModalResult(tdv::ui::mrOk);
}

std::optional<ChargeChoice> TfrmListeCharge::choose(QWidget *owner, bool withArticles)
{
    TfrmListeCharge picker(owner, withArticles);
    // Any result but mrOk, such as Annuler's mrCancel, gives no choice.
    if (picker.execute() != tdv::ui::mrOk)
        return std::nullopt;
    return picker.chosen();
}

void InstallFamilyChargePicker()
{
    TfmFamille::setChargePicker([](QWidget *owner) {
        const std::optional<ChargeChoice> c = TfrmListeCharge::choose(owner, false);
        // A cancelled picker and an empty choice both reach the family window as an empty list.
        return c ? c->chargeIds : QList<int>();
    });
}
