#pragma once
// The stock movement journal ("Mouvements de stocks (tous le mouvements)",
// entry fmMvtStock): the rows of Mvt_Stk, the filter panel, and the manual
// movements of a user of level 4, entered, edited, deleted and validated
// through tdv::data::StockJournal. Closing deletes the unvalidated rows this
// window created (never another workstation's), after a question.
//
//   TfmMvtStock w(owner, dm);
//   w.loadData();                                  // "&Charger les données"
//   w.addMovement({"A1", "D1", "E", 5, 8, "Entrée manuelle de stocks"});
//   w.validateCurrent();                           // asks, then posts

#include "datalayer/stock/StockJournal.h"
#include "platform/ui/Form.h"

#include <vector>

class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

namespace stocks {

class StocksModule;

class TfmMvtStock : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmMvtStock(QWidget *owner, StocksModule &dm);

    // "&Charger les données": reads the journal (the active filter kept)
    // and enables the commands.
    void loadData();
    // "&Créer une entrée" / "C&réer une sortie": the dialog, then the row.
    void newMovement(const QString &kind);
    // The row the dialog gives; false when refused (box shown).
    bool addMovement(const tdv::data::ManualMovement &m);
    void editCurrent();
    bool editMovement(const tdv::data::ManualMovement &m);
    bool deleteCurrent();
    // "&Valider mouvement": the question, then the posting.
    bool validateCurrent();
    // "&Executer" of the filter panel; false when refused (box shown).
    bool applyFilter();
    // "Filtre": shows the panel, or removes an active filter.
    void toggleFilter();
    // A click on the title of the number, date, type or article column
    // orders the journal by it.
    void sortByColumn(int column);
    tdv::data::JournalOrder order() const { return order_; }
    // The pop-up menu of the grid (right click, F10): the commands again.
    QMenu *popupMenu() const { return popup_; }
    // Enter and Delete in the grid only say why the current row cannot be
    // edited or deleted; they change nothing.
    void enterPressed();
    void deletePressed();
    // Selects the row of `number`; false when it is not listed.
    bool selectNumber(const QString &number);
    QString currentNumber() const;
    const std::vector<tdv::data::JournalRow> &rows() const { return rows_; }
    const QStringList &createdHere() const { return created_; }

    QTableWidget *ItemGrid = nullptr;
    QPushButton *cmdLoadData = nullptr;
    QPushButton *cmdEntreeStock = nullptr;
    QPushButton *cmdSortieStock = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdValider = nullptr;
    QPushButton *cmdFilter = nullptr;
    QWidget *Panel3 = nullptr;
    QButtonGroup *grpKind = nullptr;      // 0 entry, 1 exit, 2 both
    QButtonGroup *grpSelection = nullptr; // 0 every movement, 1 one article
    QButtonGroup *grpPeriod = nullptr;    // 0 every date, 1 the period
    QLineEdit *edCboArticle = nullptr;
    QDateEdit *edDateFrom = nullptr;
    QDateEdit *edDateTo = nullptr;

protected:
    bool canClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    bool refusedBy(const tdv::data::Refusal &r);
    const tdv::data::JournalRow *current() const;
    void pickArticle();

    StocksModule &dm_;
    tdv::data::StockJournal journal_;
    tdv::data::JournalFilter filter_;
    bool filtered_ = false;
    bool loaded_ = false;
    tdv::data::JournalOrder order_ = tdv::data::JournalOrder::Number;
    QMenu *popup_ = nullptr;
    std::vector<tdv::data::JournalRow> rows_;
    QStringList created_;
};

} // namespace stocks
