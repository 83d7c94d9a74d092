#pragma once
// The family card: code, label, description, tax, accounts and place in the
// tree of one family, its landed-cost charges (top-level families only) and,
// beside it, the whole family tree, in which dragging a family onto another
// moves it there after a question. The family list owns the card and the
// card shows the list's current row; the tree picker creates one for a new
// family only.

#include "platform/db/dataset/Query.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/kit/CardWindow.h"

#include <QList>
#include <QTreeWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TfmListeFamille;
namespace tdv::ui {
class DataGrid;
}
namespace tdv::data {
struct FamilyValues;
}

// The family tree: a drop asks the card instead of moving the item itself.
class FamilyTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit FamilyTreeWidget(QWidget *parent = nullptr);
    std::function<void(int id, int targetId)> onDrop;

protected:
    void dropEvent(QDropEvent *event) override;
};

class TfmFamille : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    // `list`: the family list whose current row the card shows; null for
    // the tree picker's creation-only card.
    explicit TfmFamille(QWidget *owner = nullptr, TfmListeFamille *list = nullptr);
    ~TfmFamille() override;
    int Execute();

    int currentId() const { return currentId_; }

    // Fills the card from the list's current row (or the family shown).
    void RefreshFamilleCard();
    void showFamily(int id);
    void rebuildTree();

    void mnCreerClick();
    void mnEditClick();
    void mnDeleteClick();
    // False when the save was refused (the card stays in its state).
    bool mnPostClick();
    void mnCancelClick();
    void cmdUpdateClick();
    void edFamilleParentButtonClick();
    // Moves the family `id` under `targetId` after asking (the tree's drop).
    void moveFamily(int id, int targetId);
    // Navigation in the tree: 0 first top-level family, 1 first
    // sub-family, 2 parent, 3 next in tree order.
    void navigate(int step);

    void cmnAddChargeClick();
    void cmnDeleteChargeClick();
    void chargeRateClick();

    // The charge picker of the purchasing side: the ids chosen, empty when
    // cancelled. Until it exists, nothing can be chosen.
    static void setChargePicker(std::function<QList<int>(QWidget *owner)> picker);

    QRadioButton *rbFamille = nullptr;
    QRadioButton *rbSousFamille = nullptr;
    QLineEdit *edCodeBase = nullptr;
    QLineEdit *edCodeFamille = nullptr;
    QLineEdit *edLibelle = nullptr;
    QLineEdit *edDescription = nullptr;
    QLineEdit *edFamilleParent = nullptr;
    QToolButton *spdFamilleParent = nullptr;
    QComboBox *cboEdTaxe = nullptr;
    QLineEdit *edCompteAchat = nullptr;
    QLineEdit *edCompteVente = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdCreer = nullptr;
    QPushButton *cmdModifier = nullptr;
    QPushButton *cmdSupprimer = nullptr;
    QPushButton *cmdSauvegarder = nullptr;
    QPushButton *cmdAnnuler = nullptr;
    QTabWidget *PageControl1 = nullptr;
    FamilyTreeWidget *DTTableTree2 = nullptr;
    tdv::ui::DataGrid *dbgCharge = nullptr;
    QPushButton *cmdAddCharge = nullptr;
    QPushButton *cmdDeleteCharge = nullptr;
    tdv::db::Query QryCharge;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslateModes();
    void clearBoxes();
    void showCode(const QString &code);
    void fillTaxes();
    void selectTax(int code);
    int chosenTax() const;
    void afterChange(int id);
    // The family shown, read again; false when there is none.
    bool readCurrent(tdv::data::FamilyValues &values) const;

    TfmListeFamille *list_ = nullptr;
    int currentId_ = 0;
    int parentTag_ = 0;
    int storedParent_ = 0;
    int storedTax_ = 0;
    QString storedCode_;
    tdv::ui::DataSource *dsCharge = nullptr;
};
