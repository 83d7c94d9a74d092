/*
 * A family picker that mirrors a family dataset in a QTreeWidget and keeps both on the same
 * family. showEvent opens the dataset, creating its own table when none was set. It then bookmarks
 * the current record and builds the tree from every row. followTable moves the tree selection when
 * the dataset's record changes, and itemChosen moves the dataset when the user picks a node;
 * syncing_ stops each from triggering the other. done restores the bookmark on any result other
 * than OK. The tool buttons step through the visible tree, not through the table.
 */
#include "shell/TfrmDialogTree.h"

#include "platform/db/dataset/Table.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using tdv::db::DataSet;
using tdv::ui::named;

namespace {
// This role holds the family id on column 0 of each node, and itemChosen locates the table record
// by it.
constexpr int IdRole = Qt::UserRole;
}

TfrmDialogTree::TfrmDialogTree(QWidget *owner) : Form(owner, QStringLiteral("TfrmDialogTree"))
{
    setWindowTitle(QStringLiteral("Familles"));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);

    auto *tools = new QHBoxLayout;
    const auto flatButton = [this, tools](const QString &name, QStyle::StandardPixmap icon) {
        auto *button = named(new QToolButton(this), name);
        button->setAutoRaise(true);
        button->setIcon(style()->standardIcon(icon, nullptr, this));
        tools->addWidget(button);
        return button;
    };
    sbFirst = flatButton(QStringLiteral("sbFirst"), QStyle::SP_MediaSkipBackward);
    sbPrior = flatButton(QStringLiteral("sbPrior"), QStyle::SP_ArrowUp);
    sbNext = flatButton(QStringLiteral("sbNext"), QStyle::SP_ArrowDown);
    sbLast = flatButton(QStringLiteral("sbLast"), QStyle::SP_MediaSkipForward);
    tools->addStretch(1);
    layout->addLayout(tools);

    DBTreeView1 = named(new QTreeWidget(this), QStringLiteral("DBTreeView1"));
    DBTreeView1->setColumnCount(2);
    DBTreeView1->setHeaderLabels({QStringLiteral("Familles"), QStringLiteral("Code")});
    DBTreeView1->header()->setStretchLastSection(false);
    DBTreeView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBTreeView1->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    DBTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBTreeView1->setMinimumSize(360, 320);
    layout->addWidget(DBTreeView1, 1);

    dsFamille = new tdv::ui::DataSource(this);
    dsFamille->setObjectName(QStringLiteral("dsFamille"));
    dsFamille->setAutoEdit(false);

    auto *bottom = new QHBoxLayout;
    DBNavigator1 = new tdv::ui::DBNavigator(dsFamille, this, QStringLiteral("DBNavigator1"));
    DBNavigator1->setVisibleButtons(tdv::ui::NavigateButton::First | tdv::ui::NavigateButton::Prior |
                                    tdv::ui::NavigateButton::Next | tdv::ui::NavigateButton::Last);
    bottom->addWidget(DBNavigator1);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrOk, bottom);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel, bottom);
    cmdOk->setDefault(true);

    // Only notifications that carry no field re-sync the tree; those naming a field are ignored.
    connect(dsFamille, &tdv::ui::DataSource::dataChanged, this, [this](tdv::db::Field *field) {
        if (!field)
            followTable();
    });
    connect(DBTreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { tdv::ui::guarded([&] { itemChosen(item); }); });
    connect(DBTreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        // The family double-clicked is the one chosen, whatever was current.
        DBTreeView1->setCurrentItem(item);
        setModalResult(tdv::ui::mrOk);
    });
    connect(sbFirst, &QToolButton::clicked, this, [this] { moveToEnd(false); });
    connect(sbPrior, &QToolButton::clicked, this, [this] { moveInTree(-1); });
    connect(sbNext, &QToolButton::clicked, this, [this] { moveInTree(1); });
    connect(sbLast, &QToolButton::clicked, this, [this] { moveToEnd(true); });

    resize(460, 480);
    translate();
}

TfrmDialogTree::~TfrmDialogTree()
{
    // dsFamille is a Qt child and is deleted after members such as ownTable_, so it is detached
    // first and never holds a destroyed table.
    dsFamille->setDataSet(nullptr);
}

void TfrmDialogTree::SetDataSet(DataSet *families)
{
    dsFamille->setDataSet(families);
    // A table from the caller replaces the dialog's own table, which is freed. Passing null keeps
    // any own table but leaves the source without a dataset, so the next show creates a new one.
    if (families)
        ownTable_.reset();
}

DataSet *TfrmDialogTree::dataSet() const
{
    return dsFamille->dataSet();
}

void TfrmDialogTree::showEvent(QShowEvent *event)
{
    tdv::ui::guarded([this] {
        // The dialog's own table is created only when no dataset was set, and it is read-only.
        if (!dataSet()) {
            ownTable_ = std::make_unique<tdv::db::Table>();
            ownTable_->setObjectName(QStringLiteral("tblFamille"));
            ownTable_->setSessionName(QStringLiteral("MaSession"));
            ownTable_->setDatabaseName(QStringLiteral("database"));
            ownTable_->setTableName(QStringLiteral("Famille.db"));
            ownTable_->setReadOnly(true);
            dsFamille->setDataSet(ownTable_.get());
        }
        DataSet *ds = dataSet();
        if (!ds->isActive())
            ds->open();
        // The bookmark is taken after the dataset opens, so cancelling returns to the record that
        // was current when the dialog was shown.
        start_ = std::make_unique<tdv::db::Bookmark>(ds->bookmark());
        rebuildTree();
    });
    Form::showEvent(event);
    DBTreeView1->setFocus();
}

void TfrmDialogTree::done(int result)
{
    // Cancelling leaves the table on the record it was on.
    if (result != tdv::ui::mrOk) {
        tdv::ui::guarded([this] {
            DataSet *ds = dataSet();
            // Each test protects gotoBookmark: the table may have been closed, the dialog may
            // never have been shown, or the record may have gone since.
            if (ds && ds->isActive() && start_ && !start_->isNull() && ds->bookmarkValid(*start_))
                ds->gotoBookmark(*start_);
        });
    }
    Form::done(result);
}

void TfrmDialogTree::rebuildTree()
{
    // Signals stay blocked for the whole rebuild, so clearing and refilling the tree never fires
    // currentItemChanged and moves the table.
    const QSignalBlocker block(DBTreeView1);
    DBTreeView1->clear();
    // The tree owned the nodes, and clear() deleted them, so the stale pointers are dropped too.
    items_.clear();
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive())
        return;
    const tdv::db::Field *id = ds->fieldByName(QStringLiteral("id"));
    const tdv::db::Field *parent = ds->fieldByName(QStringLiteral("parent"));
    const tdv::db::Field *label = ds->fieldByName(QStringLiteral("Libelle"));
    const tdv::db::Field *code = ds->fieldByName(QStringLiteral("Code_famille"));

    // Every record, read through the grid access so the cursor stays put.
    ds->recordCount();
    QHash<int, int> parentOf;
    QList<int> order;
    for (int row = 0; row < ds->rowCount(); ++row) {
        const QVariant key = ds->rowValue(row, id->index());
        if (!key.isValid())
            continue;
        const int familyId = key.toInt();
        // When several rows share an id, only the first one gets a node.
        if (items_.contains(familyId))
            continue;
        QString text = ds->rowValue(row, label->index()).toString();
        if (text.isEmpty())
            text = defaultText();
        auto *item = new QTreeWidgetItem(QStringList{text, ds->displayTextAt(row, code->index())});
        item->setData(0, IdRole, familyId);
        items_.insert(familyId, item);
        // A null parent reads as 0, which puts the family at the top level.
        parentOf.insert(familyId, ds->rowValue(row, parent->index()).toInt());
        order << familyId;
    }
    // A family hangs under its parent; those whose parent is 0, missing, or
    // that would end up under themselves stay at the top.
    const auto reachesTop = [&](int familyId) {
        QSet<int> seen{familyId};
        for (int p = parentOf.value(familyId); p != 0; p = parentOf.value(p)) {
            if (!items_.contains(p))
                return true;
            if (seen.contains(p))
                return false;
            seen.insert(p);
        }
        return true;
    };
    // Iterating in row order keeps siblings in table order; each parent node already exists, since
    // every node was created in the first pass.
    for (int familyId : order) {
        QTreeWidgetItem *item = items_.value(familyId);
        const int p = parentOf.value(familyId);
        if (p != 0 && items_.contains(p) && reachesTop(familyId))
            items_.value(p)->addChild(item);
        else
            DBTreeView1->addTopLevelItem(item);
    }
    DBTreeView1->expandAll();
    // This still runs inside the signal block, so selecting the current record does not call
    // itemChosen.
    followTable();
}

void TfrmDialogTree::followTable()
{
    DataSet *ds = dataSet();
    if (syncing_ || !ds || !ds->isActive() || ds->isEmpty())
        return;
    const QVariant key = ds->fieldByName(QStringLiteral("id"))->value();
    QTreeWidgetItem *item = key.isValid() ? items_.value(key.toInt()) : nullptr;
    if (!item)
        return;
    // syncing_ makes itemChosen return at once if currentItemChanged arrives, so the same record
    // is not located again.
    syncing_ = true;
    DBTreeView1->setCurrentItem(item);
    DBTreeView1->scrollToItem(item);
    syncing_ = false;
}

void TfrmDialogTree::itemChosen(QTreeWidgetItem *item)
{
    DataSet *ds = dataSet();
    if (syncing_ || !item || !ds || !ds->isActive())
        return;
    syncing_ = true;
    // The scope guard resets syncing_ even if locate throws. While it is set, the dataChanged that
    // locate causes does not call followTable back.
    const auto release = qScopeGuard([this] { syncing_ = false; });
    ds->locate(QStringLiteral("id"), item->data(0, IdRole));
}

void TfrmDialogTree::moveInTree(int step)
{
    QTreeWidgetItem *current = DBTreeView1->currentItem();
    if (!current) {
        // With no current node, Up selects the last visible node and Down selects the first.
        moveToEnd(step < 0);
        return;
    }
    // itemAbove and itemBelow follow the visible order across levels; at either end, nothing
    // changes.
    QTreeWidgetItem *next = step < 0 ? DBTreeView1->itemAbove(current) : DBTreeView1->itemBelow(current);
    if (next)
        DBTreeView1->setCurrentItem(next);
}

void TfrmDialogTree::moveToEnd(bool last)
{
    if (DBTreeView1->topLevelItemCount() == 0)
        return;
    // "First" is the first top-level node. "Last" starts from the last top-level node and then
    // goes down.
    QTreeWidgetItem *item = DBTreeView1->topLevelItem(last ? DBTreeView1->topLevelItemCount() - 1 : 0);
    // The last node shown: go down through the last expanded children.
    while (last && item->childCount() > 0 && item->isExpanded())
        item = item->child(item->childCount() - 1);
    // Making the node current triggers itemChosen, which moves the table to that family.
    DBTreeView1->setCurrentItem(item);
}
