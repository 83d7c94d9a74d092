#pragma once
// The family picker ("Familles"): the article families as a tree (key id,
// parent `parent`, top-level families have parent 0), labels and codes. The
// tree follows the family table's current record and moves it:
//
//   TfrmDialogTree tree(this);
//   tree.SetDataSet(&tblFamille);          // else the dialog opens its own
//   if (tree.Execute() == 1)
//       code = tblFamille.fieldByName("Code_famille")->asString();
//
// Cancelling puts the table back on the record it was on.

#include "platform/ui/Form.h"

#include <QHash>

#include <memory>

class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace tdv::db {
class Bookmark;
class DataSet;
class Table;
} // namespace tdv::db
namespace tdv::ui {
class DataSource;
class DBNavigator;
} // namespace tdv::ui

class TfrmDialogTree : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmDialogTree(QWidget *owner = nullptr);
    ~TfrmDialogTree() override;

    // The family table to show and move; null: the dialog's own table
    // (Famille.db of the company database "database" in session "MaSession").
    void SetDataSet(tdv::db::DataSet *families);
    tdv::db::DataSet *dataSet() const;
    // 1 on OK or a double-click in the tree, 2 on "&Annuler" (or Escape).
    int Execute() { return execute(); }
    void done(int result) override;

    // Text of a family without a label.
    static QString defaultText() { return QStringLiteral("Racine"); }

    // Reads the families again into the tree.
    void rebuildTree();
    // The node of a family id; null when none.
    QTreeWidgetItem *itemOf(int id) const { return items_.value(id); }

    tdv::ui::DataSource *dsFamille = nullptr;
    QTreeWidget *DBTreeView1 = nullptr;
    QToolButton *sbFirst = nullptr;
    QToolButton *sbPrior = nullptr;
    QToolButton *sbNext = nullptr;
    QToolButton *sbLast = nullptr;
    tdv::ui::DBNavigator *DBNavigator1 = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void followTable();
    void itemChosen(QTreeWidgetItem *item);
    void moveInTree(int step);
    void moveToEnd(bool last);

    std::unique_ptr<tdv::db::Table> ownTable_;
    std::unique_ptr<tdv::db::Bookmark> start_;
    QHash<int, QTreeWidgetItem *> items_;
    bool syncing_ = false;
};
