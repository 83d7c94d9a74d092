#pragma once
// The frame of every document list (invoices, orders, delivery notes,
// pro-formas, credit notes): a filter panel (all documents or one client;
// validated, not validated or both; every date or a period), a grid whose
// rows come from a data-layer list, coloured by the window, ticked with a
// check box in the first column, sorted by a click on any title (the data
// layer sorts by that column's own value), footers with the totals of the
// money columns, a legend and a row of command buttons. The frame holds no
// SQL: the window gives it the routine that reads the rows.
//
//   auto *list = new DocumentListFrame(owner, "TfmListeLivraison", "Livraisons clients",
//       {{"Num_Livraison", "BL n°", 80}, {"Date_Livraison", "Date", 80, DocumentListColumn::Date},
//        {"Total_ht", "Total HT", 90, DocumentListColumn::Money, true}});
//   list->loadRows = [](const DocumentListFilter &f, int column, bool ascending) { ... };
//   list->checkFilter = [](const DocumentListFilter &f) { return QString(); };  // a refusal's text
//   list->addCommand("mnValider", "Valider", [list] { validate(list->currentId()); });
//   list->refresh();

#include "platform/ui/Form.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;
class QToolButton;

struct DocumentListColumn {
    enum Kind { Text, Integer, Date, Money, YesNo };
    QString field; // the column's system name (translation key "<grid>.Column<N>")
    QString title; // French title
    int width = 80;
    Kind kind = Text;
    bool total = false; // summed in the footer
};

struct DocumentListRow {
    int id = 0;
    QList<QVariant> values;        // one per column, as the column's kind reads it
    QColor background, foreground; // invalid: the grid's own
};

struct DocumentListFilter {
    enum State { Both, Validated, NotValidated };
    QString client; // empty: every client
    State state = Both;
    QDate from, to; // invalid: every date
};

class DocumentListFrame : public tdv::ui::Form {
    Q_OBJECT
public:
    DocumentListFrame(QWidget *owner, const QString &systemName, const QString &caption,
                      const QList<DocumentListColumn> &columns);

    // The rows the filter keeps, sorted by `column` (index in the columns).
    std::function<QList<DocumentListRow>(const DocumentListFilter &, int column, bool ascending)> loadRows;
    // The text refusing a filter; empty: accepted.
    std::function<QString(const DocumentListFilter &)> checkFilter;
    // The first day a period filter proposes (the fiscal year's start).
    QDate periodStart;

    // A command button; `run` runs inside the action boundary.
    QPushButton *addCommand(const QString &name, const QString &caption, std::function<void()> run);
    // A coloured square with its text under the grid.
    void addLegend(const QColor &colour, const QString &name, const QString &text);

    // Reads the rows again, keeping the current document and the ticks.
    void refresh();
    // The filter as chosen in the panel; applying refuses a wrong one with
    // the box "Erreur" and keeps the previous filter.
    DocumentListFilter filter() const { return filter_; }
    void setFilterControls(const DocumentListFilter &f);
    bool applyFilter();
    void clearFilter();
    void sortBy(int column, bool ascending);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return ascending_; }

    int rowCount() const;
    int currentId() const; // 0: no row
    void setCurrentId(int id);
    QList<int> tickedIds() const; // in list order
    void tick(int id, bool on);
    // A footer's amount as shown; empty for a column without total.
    QString footerText(int column) const;
    const QList<DocumentListRow> &rows() const { return rows_; }

    QTableWidget *grid = nullptr;
    QWidget *filterPanel = nullptr;
    QToolButton *tlbShowFilter = nullptr;
    QLineEdit *edClient = nullptr;
    QRadioButton *rbAllClients = nullptr, *rbClient = nullptr;
    QComboBox *cbState = nullptr;
    QCheckBox *chkPeriod = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;

protected:
    QString text(const char *key, const char *french) const;
    // Runs when the current row changes (caption counts by default).
    virtual void currentChanged();

private:
    void fill();
    void updateCaption();

    QString caption_;
    QList<DocumentListColumn> columns_;
    QList<DocumentListRow> rows_;
    QList<QLabel *> footers_;
    DocumentListFilter filter_;
    int sortColumn_ = 0;
    bool ascending_ = true;
    QVBoxLayout *commands_ = nullptr; // rows of command buttons
    QHBoxLayout *legend_ = nullptr;
};
