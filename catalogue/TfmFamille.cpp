/*
 * Shows and edits article families: a form page and a charges tab on one side, and a tree of every
 * family on the other, where dragging one family onto another reparents it. The card follows
 * CardWindow modes. Consultation shows one family, chosen from the optional list window, a tree
 * click or the navigation buttons. Creation and modification unlock the fields and hold the
 * "famille" and "Article" locks until the save or the cancel. showFamily loads a family into the
 * boxes and reopens its charges. mnPostClick validates the boxes, builds FamilyValues and calls
 * createFamily or saveFamily. afterChange then re-sorts the list, refreshes the family dataset,
 * rebuilds the tree and reloads the card. currentId_, parentTag_ and the stored* fields carry the
 * shown family between these steps.
 */
#include "catalogue/TfmFamille.h"

#include "catalogue/TfmListeFamille.h"
#include "datalayer/ReferenceTables.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/Families.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/ListWindow.h"
#include "shell/HelpLinks.h"
#include "shell/TfrmDialogTree.h"
#include "shell/TfrmInputBoxNumeric.h"
#include "shell/kit/DataModule.h"

#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace tdv::ui;
using namespace tdv::ui::kit;
using tdv::data::FamilyValues;

namespace {

// One picker is shared by every family card and is set through setChargePicker. Until it is set it
// is empty, and cmnAddChargeClick shows a message instead of opening a list.
std::function<QList<int>(QWidget *)> &chargePicker()
{
    static std::function<QList<int>(QWidget *)> picker;
    return picker;
}

// Item data role that holds the family id on column 0 of each tree item. It is read by dropEvent,
// tree clicks, navigate and showFamily.
constexpr int kIdRole = Qt::UserRole + 1;

} // namespace

// ---- the tree --------------------------------------------------------------------------------

FamilyTreeWidget::FamilyTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    // InternalMove lets the user drag an item inside this tree only; dropEvent below turns the
    // drop into a callback.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
}

void FamilyTreeWidget::dropEvent(QDropEvent *event)
{
    // The tree is rebuilt from the stored families after the move: the
    // widget never moves an item by itself.
    QTreeWidgetItem *source = currentItem();
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    // Accepting the event with IgnoreAction stops the view from moving or removing the dragged
    // item itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The dragged item is the current one. A drop outside any item, or a tree with no handler,
    // does nothing.
    if (!source || !target || !onDrop)
        return;
    onDrop(source->data(0, kIdRole).toInt(), target->data(0, kIdRole).toInt());
}

// ---- the card --------------------------------------------------------------------------------

TfmFamille::TfmFamille(QWidget *owner, TfmListeFamille *list)
    : CardWindow(owner, QStringLiteral("TfmFamille")), list_(list)
{
    setWindowTitle(QStringLiteral("Familles d'articles - Consultation"));
    resize(960, 560);
    QVBoxLayout *outer = mainLayout();

    auto *toolbar = new QHBoxLayout;
    cmdCreer = named(new QPushButton(QStringLiteral("Créer"), this), QStringLiteral("cmdCreer"));
    cmdModifier = named(new QPushButton(QStringLiteral("Modifier"), this), QStringLiteral("cmdModifier"));
    cmdSupprimer = named(new QPushButton(QStringLiteral("Supprimer"), this), QStringLiteral("cmdSupprimer"));
    cmdSauvegarder =
        named(new QPushButton(QStringLiteral("Sauvegarder"), this), QStringLiteral("cmdSauvegarder"));
    cmdAnnuler = named(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("cmdAnnuler"));
    // F2 to F5 trigger create, modify, save and cancel from anywhere in the card.
    cmdCreer->setShortcut(QKeySequence(Qt::Key_F2));
    cmdModifier->setShortcut(QKeySequence(Qt::Key_F3));
    cmdSauvegarder->setShortcut(QKeySequence(Qt::Key_F4));
    cmdAnnuler->setShortcut(QKeySequence(Qt::Key_F5));
    for (QPushButton *b : {cmdCreer, cmdModifier, cmdSupprimer, cmdSauvegarder, cmdAnnuler})
        toolbar->addWidget(b);
    toolbar->addStretch();
    outer->addLayout(toolbar);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(splitter, 1);

    PageControl1 = named(new QTabWidget(splitter), QStringLiteral("PageControl1"));
    auto *page = new QWidget(PageControl1);
    PageControl1->addTab(page, QStringLiteral("&Famille"));
    auto *pageLayout = new QVBoxLayout(page);
    auto *typeBox = named(new QGroupBox(QStringLiteral("Type "), page), QStringLiteral("gbType"));
    auto *typeRow = new QHBoxLayout(typeBox);
    rbFamille =
        named(new QRadioButton(QStringLiteral("Famille racine ?"), typeBox), QStringLiteral("rbFamille"));
    rbSousFamille =
        named(new QRadioButton(QStringLiteral("Sous-Famille ?"), typeBox), QStringLiteral("rbSousFamille"));
    typeRow->addWidget(rbFamille);
    typeRow->addWidget(rbSousFamille);
    typeRow->addStretch();
    pageLayout->addWidget(typeBox);

    auto *fields = new QWidget(page);
    kit::FormRows rows(fields);
    edCodeBase = named(new QLineEdit(fields), QStringLiteral("edCodeBase"));
    // The prefix allows at most two letters or dots, and the number below allows at most six
    // digits or dots; mnPostClick joins the two into the family code.
    edCodeBase->setMaxLength(2);
    edCodeBase->setFixedWidth(50);
    edCodeBase->setToolTip(QStringLiteral("préfixe du code de la famille"));
    edCodeBase->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z.]*")), edCodeBase));
    edCodeFamille = named(new QLineEdit(fields), QStringLiteral("edCodeFamille"));
    edCodeFamille->setMaxLength(6);
    edCodeFamille->setToolTip(QStringLiteral("le code de la famille"));
    edCodeFamille->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edCodeFamille));
    for (QLineEdit *e : {edCodeBase, edCodeFamille})
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            if (t != t.toUpper())
                e->setText(t.toUpper());
        });
    edLibelle = named(new QLineEdit(fields), QStringLiteral("edLibelle"));
    edLibelle->setMaxLength(70);
    edDescription = named(new QLineEdit(fields), QStringLiteral("edDescription"));
    edDescription->setMaxLength(30);
    edFamilleParent = named(new QLineEdit(fields), QStringLiteral("edFamilleParent"));
    // The parent's label is shown read-only. Its id lives in parentTag_ and is set only by
    // showFamily, the parent picker or a switch to root family.
    edFamilleParent->setReadOnly(true);
    spdFamilleParent = named(new QToolButton(fields), QStringLiteral("spdFamilleParent"));
    spdFamilleParent->setText(QStringLiteral("…"));
    cboEdTaxe = named(new QComboBox(fields), QStringLiteral("cboEdTaxe"));
    cboEdTaxe->setMinimumWidth(220);
    edCompteAchat = named(new QLineEdit(fields), QStringLiteral("edCompteAchat"));
    edCompteAchat->setMaxLength(14);
    edCompteVente = named(new QLineEdit(fields), QStringLiteral("edCompteVente"));
    edCompteVente->setMaxLength(14);
    rows.add(QStringLiteral("lblCode"), QStringLiteral("Code famille :"), {edCodeBase, edCodeFamille});
    rows.add(QStringLiteral("lblLibelle"), QStringLiteral("Libellé :"), edLibelle);
    rows.add(QStringLiteral("lblDescription"), QStringLiteral("Description :"), edDescription);
    rows.add(QStringLiteral("lblFamilleParente"), QStringLiteral("Famille parente :"),
             {edFamilleParent, spdFamilleParent});
    rows.add(QStringLiteral("lblTaxe"), QStringLiteral("Taux taxe :"), cboEdTaxe);
    rows.add(QStringLiteral("lblCompteAchat"), QStringLiteral("Compte achat :"), edCompteAchat);
    rows.add(QStringLiteral("lblCompteVente"), QStringLiteral("Compte vente :"), edCompteVente);
    pageLayout->addWidget(fields);
    auto *updateRow = new QHBoxLayout;
    cmdUpdate = named(new QPushButton(QStringLiteral("Mettre à jour"), page), QStringLiteral("cmdUpdate"));
    auto *updateNote =
        named(new QLabel(QStringLiteral("Mettre à jour la taxe des articles liés à cette famille"), page),
              QStringLiteral("lblUpdate"));
    updateNote->setStyleSheet(QStringLiteral("color:#0000c0;"));
    updateRow->addWidget(cmdUpdate);
    updateRow->addWidget(updateNote, 1);
    pageLayout->addLayout(updateRow);
    pageLayout->addStretch();

    auto *chargesPage = new QWidget(PageControl1);
    PageControl1->addTab(chargesPage, QStringLiteral("&Charges"));
    auto *chargesLayout = new QVBoxLayout(chargesPage);
    // The charges grid only displays rows. Adding, removing and setting a rate go through the
    // buttons and a double click, each of which reopens QryCharge.
    dsCharge = new DataSource(&QryCharge, this, QStringLiteral("dsCharge"));
    dbgCharge = new DataGrid(dsCharge, chargesPage, QStringLiteral("dbgCharge"));
    dbgCharge->setReadOnly(true);
    kit::setColumns(dbgCharge, objectName(),
                    {{"Ligne_id", "ID", 50},
                     {"Cat_name", "Catégorie", 150},
                     {"Charge_name", "Charge", 180},
                     {"Taux", "Taux (%)", 80, "#0.00"}});
    chargesLayout->addWidget(dbgCharge, 1);
    auto *chargeButtons = new QHBoxLayout;
    cmdAddCharge =
        named(new QPushButton(QStringLiteral("Ajouter charge"), chargesPage), QStringLiteral("cmdAddCharge"));
    cmdDeleteCharge = named(new QPushButton(QStringLiteral("Supprimer charge"), chargesPage),
                            QStringLiteral("cmdDeleteCharge"));
    chargeButtons->addWidget(cmdAddCharge);
    chargeButtons->addWidget(cmdDeleteCharge);
    chargeButtons->addStretch();
    chargesLayout->addLayout(chargeButtons);

    auto *treePanel = new QWidget(splitter);
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    DTTableTree2 = named(new FamilyTreeWidget(treePanel), QStringLiteral("DTTableTree2"));
    DTTableTree2->setColumnCount(2);
    DTTableTree2->setHeaderLabels({QStringLiteral("Familles"), QStringLiteral("Code famille")});
    DTTableTree2->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    DTTableTree2->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    DTTableTree2->header()->setStretchLastSection(false);
    DTTableTree2->setStyleSheet(QStringLiteral("QTreeWidget{background:#d9f2ff;}"));
    treeLayout->addWidget(DTTableTree2, 1);
    auto *note =
        named(new QLabel(QStringLiteral("Cliquez sur une famille et faites-la glisser sur une autre\npour "
                                        "modifier la structure."),
                         treePanel),
              QStringLiteral("lblTreeNote"));
    treeLayout->addWidget(note);
    auto *navRow = new QHBoxLayout;
    // The button index is passed to navigate(): 0 first top-level family, 1 first sub-family, 2
    // parent, 3 next item below.
    const char *navNames[] = {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"};
    const char *navTexts[] = {"Première", "Sous-famille", "Parente", "Suivante"};
    for (int i = 0; i < 4; ++i) {
        auto *b = named(new QToolButton(treePanel), QString::fromLatin1(navNames[i]));
        b->setText(QString::fromUtf8(navTexts[i]));
        navRow->addWidget(b);
        connectAction(b, &QToolButton::clicked, this, [this, i] { navigate(i); });
    }
    navRow->addStretch();
    treeLayout->addLayout(navRow);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto *help = addButton(QStringLiteral("cmdHelp"), QStringLiteral("&Aide"));
    buttonRow()->addStretch();
    addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), mrCancel);
    connectAction(help, &QPushButton::clicked, this,
                  [] { OpenHelpPage(QStringLiteral("/famille-darticles")); });

    connectAction(cmdCreer, &QPushButton::clicked, this, [this] { mnCreerClick(); });
    connectAction(cmdModifier, &QPushButton::clicked, this, [this] { mnEditClick(); });
    connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { mnDeleteClick(); });
    connectAction(cmdSauvegarder, &QPushButton::clicked, this, [this] { mnPostClick(); });
    connectAction(cmdAnnuler, &QPushButton::clicked, this, [this] { mnCancelClick(); });
    connectAction(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdateClick(); });
    connectAction(spdFamilleParent, &QToolButton::clicked, this, [this] { edFamilleParentButtonClick(); });
    connectAction(cmdAddCharge, &QPushButton::clicked, this, [this] { cmnAddChargeClick(); });
    connectAction(cmdDeleteCharge, &QPushButton::clicked, this, [this] { cmnDeleteChargeClick(); });
    connectAction(dbgCharge, &DataGrid::recordDoubleClicked, this, [this] { chargeRateClick(); });
    // Switching to root family while editing drops the parent (box and parentTag_). The parent
    // button is enabled only for a sub-family in an editing mode.
    connect(rbFamille, &QRadioButton::toggled, this, [this](bool on) {
        if (on && isEditing())
            edFamilleParent->clear(), parentTag_ = 0;
        spdFamilleParent->setEnabled(!on && isEditing());
    });
    connect(rbSousFamille, &QRadioButton::toggled, this,
            [this](bool on) { spdFamilleParent->setEnabled(on && isEditing()); });
    // Clicks are ignored while editing, so choosing in the tree cannot overwrite boxes that are
    // being typed into.
    connect(DTTableTree2, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        guarded([&] {
            if (!isEditing() && item)
                showFamily(item->data(0, kIdRole).toInt());
        });
    });
    // Drops are handled under guarded, so an error raised while moving is reported there rather
    // than escaping the drop event.
    DTTableTree2->onDrop = [this](int id, int target) { guarded([&] { moveFamily(id, target); }); };

    // The tax list is filled once, at construction; later tax changes appear only in a new card.
    fillTaxes();
    // The modes. The tree picker's card (no list) creates a family and
    // nothing else.
    for (QWidget *w : std::initializer_list<QWidget *>{
             edCodeBase, edCodeFamille, edLibelle, edDescription, cboEdTaxe, edCompteAchat, edCompteVente,
             rbFamille, rbSousFamille, edFamilleParent, cmdSauvegarder, cmdAnnuler})
        enableIn(w, InEditing);
    // The extra condition keeps the parent button off in editing unless the family is marked as a
    // sub-family.
    enableIn(spdFamilleParent, InEditing, [this] { return rbSousFamille->isChecked(); });
    enableIn(cmdCreer, InConsultation);
    // Without a list window these commands are disabled, and cmdCreer is the only editing command
    // left.
    for (QWidget *w : std::initializer_list<QWidget *>{cmdModifier, cmdSupprimer, cmdUpdate})
        enableIn(w, InConsultation, [this] { return list_ != nullptr; });
    // The tree is usable only in consultation, so drags and clicks cannot start during an edit.
    enableIn(DTTableTree2, InConsultation);
    setConsultationWording(QStringLiteral("Veuillez effectuer cette opération en mode consultation."));
    // One workstation at a time edits families: the save may rewrite the
    // articles' family code and tax.
    lockWhileEditing(&dm().mydb, QStringLiteral("famille"), QStringLiteral("Familles d'articles"));
    lockWhileEditing(&dm().mydb, QStringLiteral("Article"), QStringLiteral("Articles"));
    onCancelEditing = [this] { mnCancelClick(); };
    translateCard([this] { retranslateModes(); });
}

// Creation and modification share the same caption, and leaving with changes pending asks the
// question set here.
void TfmFamille::retranslateModes()
{
    const QString treatment = text("strstrTraitementFamille", QStringLiteral("Traitement famille"));
    setModeCaptions({}, treatment, treatment);
    setLeaveQuestion(QStringLiteral("Attention"),
                     QStringLiteral("Les modifications en cours seront perdues.\nVoulez-vous quitter ?"),
                     Icon::Question);
}

TfmFamille::~TfmFamille() = default;

// Replaces the picker for every family card in the process, not just this one.
void TfmFamille::setChargePicker(std::function<QList<int>(QWidget *)> picker)
{
    chargePicker() = std::move(picker);
}

int TfmFamille::Execute()
{
    // The tree is rebuilt before showing, and the card reloads the current family unless it was
    // put into an editing mode before Execute.
    rebuildTree();
    if (!isEditing())
        RefreshFamilleCard();
    return execute();
}

void TfmFamille::fillTaxes()
{
    cboEdTaxe->clear();
    // The blank entry carries code 0 at index 0. selectTax falls back to it for unknown codes, and
    // mnPostClick refuses a save with it selected.
    cboEdTaxe->addItem(QString(), 0);
    try {
        for (const tdv::data::TaxChoice &t :
             tdv::data::taxChoices(*dm().Session1.openDatabase(QStringLiteral("quelsor"))))
            cboEdTaxe->addItem(t.label + QStringLiteral(" ") + QString::number(t.rate, 'f', 2) +
                                   QStringLiteral(" (%)"),
                               t.code);
    } catch (const tdv::db::EngineError &e) {
        // If the tax table cannot be read, the error is logged and the combo keeps the blank entry
        // plus any taxes added before the failure.
        WriteErrorLog(e.message(), QStringLiteral("TfmFamille.fillTaxes"));
    }
}

void TfmFamille::selectTax(int code)
{
    // A code missing from the list, such as 0 or a deleted tax, selects the blank entry.
    const int index = cboEdTaxe->findData(code);
    cboEdTaxe->setCurrentIndex(index < 0 ? 0 : index);
}

int TfmFamille::chosenTax() const
{
    // Returns 0 for the blank entry.
    return cboEdTaxe->currentData().toInt();
}

void TfmFamille::clearBoxes()
{
    for (QLineEdit *e :
         {edCodeBase, edCodeFamille, edLibelle, edDescription, edFamilleParent, edCompteAchat, edCompteVente})
        e->clear();
    selectTax(0);
    parentTag_ = 0;
}

void TfmFamille::showCode(const QString &code)
{
    // The prefix is made of the leading capital letters (two at most).
    int letters = 0;
    while (letters < 2 && letters < code.size() && code.at(letters) >= QLatin1Char('A') &&
           code.at(letters) <= QLatin1Char('Z'))
        ++letters;
    edCodeBase->setText(code.left(letters));
    QString digits;
    for (const QChar c : code.mid(letters))
        if (c.isDigit() || c == QLatin1Char('.'))
            digits += c;
    edCodeFamille->setText(digits);
}

void TfmFamille::RefreshFamilleCard()
{
    if (isEditing())
        return;
    // Without a list the card reshows currentId_. With a list it follows the list's current row
    // and adds its position, such as "(3/12)", to the title.
    int id = currentId_;
    QString position;
    if (list_) {
        id = list_->currentId();
        tdv::db::Query &q = list_->QryListFamille;
        if (q.isActive())
            position = QStringLiteral("  (") + QString::number(q.recNo()) + QLatin1Char('/') +
                       QString::number(q.recordCount()) + QLatin1Char(')');
    }
    setWindowTitle(text("strmsgFamilleBrowseMode", QStringLiteral("Familles d'articles - consultation")) +
                   position);
    showFamily(id);
}

void TfmFamille::showFamily(int id)
{
    WaitCursor wait;
    // Boxes and currentId_ are reset first, so an id of 0 or one that cannot be read leaves an
    // empty card with currentId_ at 0.
    clearBoxes();
    currentId_ = 0;
    FamilyValues v;
    if (id > 0 && tdv::data::readFamily(dm().mydb, id, v)) {
        currentId_ = id;
        showCode(v.code);
        edLibelle->setText(v.label);
        edDescription->setText(v.description);
        edCompteAchat->setText(v.purchaseAccount);
        edCompteVente->setText(v.salesAccount);
        selectTax(v.taxCode);
        parentTag_ = v.parent;
        FamilyValues parent;
        if (v.parent > 0 && tdv::data::readFamily(dm().mydb, v.parent, parent))
            edFamilleParent->setText(parent.label);
        (v.parent > 0 ? rbSousFamille : rbFamille)->setChecked(true);
        // Keeps the list on the shown family. It first tries locate, and reopens the list on the
        // id only if the family is not in its current rows.
        if (list_ && list_->currentId() != id && !list_->QryListFamille.locate(QStringLiteral("id"), id))
            list_->reopenOn(id);
    }
    // Charges are reopened even when no family was read, with id 0.
    tdv::data::openFamilyCharges(QryCharge, dm(), currentId_);
    // Follow in the tree.
    for (QTreeWidgetItemIterator it(DTTableTree2); *it; ++it)
        if ((*it)->data(0, kIdRole).toInt() == currentId_) {
            // Signals are blocked so selecting the item raises no tree signal while the card is
            // being loaded.
            const QSignalBlocker block(DTTableTree2);
            DTTableTree2->setCurrentItem(*it);
            break;
        }
}

void TfmFamille::rebuildTree()
{
    // Signals stay blocked for the whole rebuild, so clearing and refilling the tree does not
    // reach the card's handlers.
    const QSignalBlocker block(DTTableTree2);
    DTTableTree2->clear();
    const QList<tdv::data::FamilyNode> nodes = tdv::data::familyTree(dm().mydb);
    QHash<int, QTreeWidgetItem *> items;
    QHash<int, int> parents;
    // Every item is created in a first pass, because a child may come before its parent in the
    // node list.
    for (const tdv::data::FamilyNode &n : nodes) {
        auto *item = new QTreeWidgetItem(QStringList{n.label, n.code});
        item->setData(0, kIdRole, n.id);
        items.insert(n.id, item);
        parents.insert(n.id, n.parent);
    }
    // A family whose parent chain is broken or loops shows at the top level.
    const auto reachesTop = [&](int id) {
        QSet<int> seen;
        // Walks up the parents until a root (id 0 or less). Example: B with parent A and A with
        // parent 0 reach the top; C with a parent absent from the nodes fails; D with parent E and
        // E with parent D fails when E is met a second time.
        for (int p = parents.value(id); p > 0; p = parents.value(p)) {
            if (seen.contains(p) || !items.contains(p))
                return false;
            seen.insert(p);
        }
        return true;
    };
    for (const tdv::data::FamilyNode &n : nodes) {
        QTreeWidgetItem *item = items.value(n.id);
        // A family is attached under its parent only when that parent exists and the chain reaches
        // the top, so the widget never receives a cycle.
        if (n.parent > 0 && items.contains(n.parent) && reachesTop(n.id))
            items.value(n.parent)->addChild(item);
        else
            DTTableTree2->addTopLevelItem(item);
    }
    DTTableTree2->expandAll();
    // Reselects the shown family after the rebuild, if it is still in the tree.
    if (QTreeWidgetItem *current = items.value(currentId_))
        DTTableTree2->setCurrentItem(current);
}

bool TfmFamille::readCurrent(FamilyValues &values) const
{
    // False when no family is shown or its row can no longer be read.
    return currentId_ > 0 && tdv::data::readFamily(dm().mydb, currentId_, values);
}

void TfmFamille::mnCreerClick()
{
    requireConsultation();
    beginCreation();
    clearBoxes();
    // Auto-exclusive radio buttons cannot be unchecked through setChecked(false) alone, so
    // exclusivity is turned off while both are cleared. The user must then pick a type, which
    // mnPostClick checks.
    rbFamille->setAutoExclusive(false);
    rbFamille->setChecked(false);
    rbSousFamille->setChecked(false);
    rbFamille->setAutoExclusive(true);
    // The next free code is proposed, and the stored values are reset because a new family has no
    // previous tax or parent to compare against.
    showCode(tdv::data::nextFamilyCode(dm()));
    storedCode_.clear();
    storedTax_ = 0;
    storedParent_ = 0;
    // The parent button stays off until "Sous-Famille" is chosen.
    spdFamilleParent->setEnabled(false);
    edLibelle->setFocus();
}

void TfmFamille::mnEditClick()
{
    requireConsultation();
    FamilyValues v;
    if (!readCurrent(v))
        return;
    beginModification();
    // The values as read are kept for the save: storedTax_ decides whether articles are asked to
    // take a new tax, and storedParent_ decides which parent is kept.
    storedCode_ = v.code;
    storedTax_ = v.taxCode;
    storedParent_ = v.parent;
    parentTag_ = v.parent;
    edLibelle->setFocus();
}

void TfmFamille::mnDeleteClick()
{
    requireConsultation();
    if (!list_)
        return;
    // The list performs the deletion. currentId_ is cleared so that the reload shows whatever row
    // the list is on next.
    list_->mnSupprimerClick();
    currentId_ = 0;
    rebuildTree();
    RefreshFamilleCard();
}

bool TfmFamille::mnPostClick()
{
    if (!isEditing())
        return false;
    // Each check below stops the save with a message and leaves the card in its editing mode.
    if (!rbFamille->isChecked() && !rbSousFamille->isChecked())
        return warnBox(
            text("strstrNiveau", QStringLiteral("Niveau de famille")),
            text("strmsgEnterTypeFamille", QStringLiteral("Veuillez préciser le type de famille.")));
    if (edCodeFamille->text().trimmed().isEmpty())
        return warnBox(QStringLiteral("Impossible"),
                       text("strmsgEnterCategoryId", QStringLiteral("Code de la famille obligatoire !")));
    if (edLibelle->text().trimmed().isEmpty())
        return warnBox(
            QStringLiteral("Impossible"),
            text("strmsgEnterCategoryName", QStringLiteral("Libellé de la famille obligatoire !")));
    if (chosenTax() <= 0)
        return warnBox(
            QStringLiteral("Information"),
            text("strmsgEnterCategoryTax", QStringLiteral("Veuillez affecter une taxe à la famille")));
    if (rbSousFamille->isChecked() && parentTag_ <= 0)
        return warnBox(text("strstrSousFamille", QStringLiteral("Sous famille")),
                       text("strmsgMustHaveParent",
                            QStringLiteral("Veuillez indiquer la famille parente pour la sous famille")));
    FamilyValues v;
    // Prefix and number are joined, so "AB" and "12" give the code "AB12".
    v.code = edCodeBase->text().trimmed() + edCodeFamille->text().trimmed();
    v.label = edLibelle->text();
    v.description = edDescription->text();
    v.taxCode = chosenTax();
    v.purchaseAccount = edCompteAchat->text();
    v.salesAccount = edCompteVente->text();
    // In edit state the tree moves a family; the type buttons only make it
    // a top-level one.
    if (rbFamille->isChecked())
        v.parent = 0;
    else
        v.parent =
            mode() == CardMode::Creation ? parentTag_ : (storedParent_ > 0 ? storedParent_ : parentTag_);

    // The locks taken when editing began are checked before anything is written.
    checkLocksHeld();
    tdv::data::FamilyResult out;
    if (mode() == CardMode::Creation) {
        out = tdv::data::createFamily(dm(), v);
    } else {
        auto tax = tdv::data::FamilyTaxToArticles::Keep;
        // A changed tax needs confirmation. Answering No leaves the card in modification, and
        // answering Yes makes the family's articles take the new tax.
        if (v.taxCode != storedTax_) {
            warningBeep();
            if (messageBox(
                    QStringLiteral("Confirmation"),
                    text("strmsgChangeVatRate",
                         QStringLiteral("La taxe de la famille a changé.\nLes articles de cette famille vont "
                                        "prendre la nouvelle taxe.\nVoulez-vous continuer ?")),
                    Icon::Question, Buttons::YesNo) != mrYes)
                return false;
            tax = tdv::data::FamilyTaxToArticles::Update;
        }
        out = tdv::data::saveFamily(dm(), currentId_, v, tax);
    }
    if (!out.ok()) {
        // A refusal for a changed id is titled "Erreur"; every other refusal is titled
        // "Impossible".
        return warnBox(out.refusal.is("strmsgChangeId") ? QStringLiteral("Erreur")
                                                        : QStringLiteral("Impossible"),
                       out.refusal.text());
    }
    // The save is logged with the upper-cased code; then editing ends and the card reloads on the
    // id returned by the data layer.
    dm().LogTransaction(QStringLiteral("Mise à jour famille : ") + v.code.trimmed().toUpper());
    endEditing();
    afterChange(out.id);
    return true;
}

void TfmFamille::mnCancelClick()
{
    if (!isEditing())
        return;
    endEditing();
    RefreshFamilleCard();
}

void TfmFamille::afterChange(int id)
{
    currentId_ = id;
    // The list is re-sorted by family code and then repositioned on the changed family.
    if (list_)
        list_->SortFamilleList(QStringLiteral("F1.Code_famille"));
    if (list_)
        list_->reopenOn(id);
    // The shared family dataset is refreshed only if it is open, so other users of it see the
    // change.
    if (dm().famille.isActive())
        dm().famille.refresh();
    rebuildTree();
    RefreshFamilleCard();
}

void TfmFamille::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window here instead of going to the base key handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    CardWindow::keyPressEvent(event);
}

void TfmFamille::cmdUpdateClick()
{
    requireConsultation();
    FamilyValues v;
    if (!readCurrent(v))
        return;
    if (!askYesNo(QStringLiteral("Attention"),
                  QStringLiteral("Ce traitement met à jour la taxe des articles liés à la famille courante.\n"
                                 "Ne l'effectuez que si la taxe de la famille courante a changé.\n"
                                 "Voulez-vous continuer ?"),
                  true))
        return;
    {
        WaitCursor wait;
        // Articles are matched by the family's code. The wait cursor lasts only for the update,
        // not for the message that follows.
        tdv::data::updateArticlesTaxOfFamily(dm(), v.code);
    }
    warningBeep();
    messageBox(QStringLiteral("Confirmation"),
               text("strmsgProcessSuccessfully", QStringLiteral("Traitement bien effectué !")),
               Icon::Information);
}

void TfmFamille::edFamilleParentButtonClick()
{
    if (!isEditing())
        return;
    TfrmDialogTree picker(this);
    // The picker must return 1 and have a dataset; otherwise the parent stays as it is.
    if (picker.Execute() != 1 || !picker.dataSet())
        return;
    const int id = picker.dataSet()->fieldByName(QStringLiteral("id"))->asInteger();
    // In modification, choosing the family itself or one of its descendants as parent is refused.
    if (mode() == CardMode::Modification && tdv::data::isFamilyOrDescendant(dm().mydb, currentId_, id))
        refuseBox(QStringLiteral("Impossible"), tdv::data::familyRefusal("strmsgParentIsDescendant").text());
    FamilyValues parent;
    if (!tdv::data::readFamily(dm().mydb, id, parent))
        return;
    parentTag_ = id;
    edFamilleParent->setText(parent.label);
    // Copying the parent's tax and accounts is optional; answering No keeps the values already
    // typed.
    if (askYesNo(
            text("strstrTaxeCompte", QStringLiteral("Taxe et comptes")),
            text("strmsgReprendreInfo",
                 QStringLiteral("Reprendre les informations de la famille parente (taxe, comptes) ?")))) {
        selectTax(parent.taxCode);
        edCompteAchat->setText(parent.purchaseAccount);
        edCompteVente->setText(parent.salesAccount);
    }
}

void TfmFamille::moveFamily(int id, int targetId)
{
    // Drops are ignored while editing, for invalid ids, or when a family is dropped onto itself.
    if (isEditing() || id <= 0 || targetId <= 0 || id == targetId)
        return;
    FamilyValues moved, target;
    if (!tdv::data::readFamily(dm().mydb, id, moved) || !tdv::data::readFamily(dm().mydb, targetId, target))
        return;
    // A family cannot be moved under itself or one of its own descendants.
    if (tdv::data::isFamilyOrDescendant(dm().mydb, id, targetId))
        refuseBox(QStringLiteral("Impossible"), tdv::data::familyRefusal("strmsgParentIsDescendant").text());
    if (messageBox(QStringLiteral("Confirmation"),
                   text("strmsgMoveFamille", QStringLiteral("Déplacer l'item %1 vers le noeud %2 ?"))
                       .arg(moved.label, target.label),
                   Icon::Question, Buttons::YesNo) != mrYes) {
        rebuildTree();
        return;
    }
    // The new parent is written directly through the database, without entering an editing mode.
    const tdv::data::FamilyResult out = tdv::data::reparentFamily(dm().mydb, id, targetId);
    if (!out.ok()) {
        rebuildTree();
        refuseBox(QStringLiteral("Impossible"), out.refusal.text());
    }
    afterChange(id);
}

void TfmFamille::navigate(int step)
{
    if (isEditing())
        return;
    QTreeWidgetItem *current = DTTableTree2->currentItem();
    QTreeWidgetItem *next = nullptr;
    // Moves from the current tree item. With no current item only "first" works. Case 3 takes the
    // next visible item, which may be a child or an item of another branch.
    switch (step) {
    case 0:
        next = DTTableTree2->topLevelItem(0);
        break;
    case 1:
        next = current && current->childCount() > 0 ? current->child(0) : nullptr;
        break;
    case 2:
        next = current ? current->parent() : nullptr;
        break;
    default:
        next = current ? DTTableTree2->itemBelow(current) : nullptr;
        break;
    }
    // A missing target, such as a leaf with no child or a top-level item with no parent, leaves
    // the selection and card as they are.
    if (!next)
        return;
    DTTableTree2->setCurrentItem(next);
    showFamily(next->data(0, kIdRole).toInt());
}

void TfmFamille::cmnAddChargeClick()
{
    requireConsultation();
    if (currentId_ == 0)
        return;
    // Charges belong to root families. A shown family with a parent gets a message instead.
    if (parentTag_ > 0) {
        informBox(QStringLiteral("Information"),
                  text("strmsgAddChargeFamilleRacine",
                       QStringLiteral("Les charges doivent être insérées dans la famille racine.")));
        return;
    }
    tdv::ui::kit::ListWindow::checkAccess(tdv::data::kFamilyChargeLevel);
    if (!chargePicker()) {
        messageBox(QStringLiteral("Information"),
                   text("strmsgNoChargePicker", QStringLiteral("La liste des charges n'est pas disponible.")),
                   Icon::Information);
        return;
    }
    // The picker returns the chosen charge ids; an empty list means nothing was chosen, and
    // nothing is written.
    const QList<int> chosen = chargePicker()(this);
    if (chosen.isEmpty())
        return;
    // The wait cursor is scoped to the lambda, so it is gone before any refusal message is shown.
    const tdv::data::FamilyResult out = [&] {
        WaitCursor wait;
        return tdv::data::attachFamilyCharges(dm(), currentId_, chosen);
    }();
    if (!out.ok())
        refuseBox(QStringLiteral("Information"), out.refusal.text());
    // The charges are reopened whether or not the attach succeeded.
    tdv::data::openFamilyCharges(QryCharge, dm(), currentId_);
}

void TfmFamille::cmnDeleteChargeClick()
{
    requireConsultation();
    // A dataset that is closed or empty, where bof and eof are both true, has no row to remove.
    if (!QryCharge.isActive() || (QryCharge.bof() && QryCharge.eof()))
        return;
    // The charge on the grid's current row is detached from the shown family, then the grid is
    // reloaded.
    tdv::data::detachFamilyCharge(dm(), QryCharge.fieldByName(QStringLiteral("Charge_id"))->asInteger(),
                                  currentId_);
    tdv::data::openFamilyCharges(QryCharge, dm(), currentId_);
}

void TfmFamille::chargeRateClick()
{
    requireConsultation();
    if (!QryCharge.isActive() || (QryCharge.bof() && QryCharge.eof())) {
        informBox(QStringLiteral("Information"),
                  text("strmsgThereIsNoChargeToSet", QStringLiteral("Aucune charge à paramétrer.")));
        return;
    }
    tdv::ui::kit::ListWindow::checkAccess(tdv::data::kFamilyChargeLevel);
    // Ligne_id identifies the row to update; the box opens with the row's current Taux.
    const int ligne = QryCharge.fieldByName(QStringLiteral("Ligne_id"))->asInteger();
    TfrmInputBoxNumeric box(this);
    box.setWindowTitle(text("strstrTauxCharge", QStringLiteral("Taux de la charge")) + QStringLiteral(" : ") +
                       QryCharge.fieldByName(QStringLiteral("Charge_name"))->asString());
    box.Label1->setText(
        text("strmsgEnterTauxCharge", QStringLiteral("Veuillez indiquer le taux de la charge en (%)")));
    box.edNumeric->setValue(QryCharge.fieldByName(QStringLiteral("Taux"))->asFloat());
    if (box.Execute() != 1)
        return;
    // The grid is reloaded only when the data layer reports that the rate was stored.
    if (tdv::data::setFamilyChargeRate(dm(), ligne, box.edNumeric->value()))
        tdv::data::openFamilyCharges(QryCharge, dm(), currentId_);
}
