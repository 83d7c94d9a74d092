#pragma once
// The frame of every document list (invoices, orders, delivery notes,
// pro-formas, credit notes): a dockable filter panel whose fields each list
// declares (every document, one party picked by code or a search by number;
// the document's two states or both; every date or a period; choice groups
// of its own), a grid whose
// rows come from a data-layer list, coloured by the window, ticked with a
// check box in the first column, sorted by a click on any title (the data
// layer sorts by that column's own value), footers with the totals of the
// money columns, a legend and a row of command buttons. The frame holds no
// SQL: the window gives it the routine that reads the rows.
//
//   QList<DocumentListColumn> columns{{"Num_Livraison", "BL n°", 80},
//       {"Date_Livraison", "Date", 80, DocumentListColumn::Date},
//       {"Total_ht", "Total HT", 90, DocumentListColumn::Money, true}};
//   DocumentFilterFields fields;                  // the panel as this list offers it
//   fields.allDocuments = "toutes les livraisons";
//   fields.byNumber = "de la cde";                // run by list->searchByNumber
//   fields.choices = {{"grpKind", "Type", {"entrée", "sortie", "les deux"}, 2}};
//   auto *list = new DocumentListFrame(owner, "TfmListeLivraison", "Livraisons clients", columns, fields);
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
#include <optional>

class QButtonGroup;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;
class QToolButton;
class SidePanel;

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

// The rows in the order of `column`'s values (ties keep their order): what
// a list's loadRows gives back for a click on that column's title.
void sortDocumentRows(QList<DocumentListRow> &rows, int column, bool ascending);

struct DocumentListFilter {
    enum State { Both, Validated, NotValidated };
    QString client;        // the party's code; empty: every party
    bool oneParty = false; // "du client" chosen (a code must then be given)
    State state = Both;
    QDate from, to;     // invalid: every date
    QList<int> choices; // the option chosen in each of the list's own groups
    // Whether the filter keeps fewer documents than the whole list.
    bool active(const QList<int> &defaultChoices = {}) const;
};

// A group of choices a list adds to its filter panel (one radio button per
// option); the chosen index goes into DocumentListFilter::choices.
struct DocumentFilterChoice {
    QString name;  // the group's system name; its buttons are name + index
    QString title; // French title
    QStringList options;
    int defaultIndex = 0;
};

// The fields of a list's filter panel, in the list's own words.
struct DocumentFilterFields {
    QString title = QStringLiteral("Recherche");
    // "Sélection": every document, the documents of one party (a code box
    // with a picker of shell/kit/Pickers.h), a search by number (when given).
    QString allDocuments = QStringLiteral("toutes les pièces");
    QString oneParty = QStringLiteral("du client");
    QString partyPicker = QStringLiteral("client");
    QString byNumber;
    // "Etat": the three choices, in the order of DocumentListFilter::State;
    // no state group when `states` is empty.
    QStringList states{QStringLiteral("les deux"), QStringLiteral("validée"), QStringLiteral("non validée")};
    bool period = true; // "Période": every date or from..to
    QList<DocumentFilterChoice> choices;
    int snapDistance = 60; // how near a dropped panel docks
};

class DocumentListFrame : public tdv::ui::Form {
    Q_OBJECT
public:
    DocumentListFrame(QWidget *owner, const QString &systemName, const QString &caption,
                      const QList<DocumentListColumn> &columns, const DocumentFilterFields &fields = {});

    // The rows the filter keeps, sorted by `column` (index in the columns).
    std::function<QList<DocumentListRow>(const DocumentListFilter &, int column, bool ascending)> loadRows;
    // The text refusing a filter; empty: accepted.
    std::function<QString(const DocumentListFilter &)> checkFilter;
    // The first day a period filter proposes (the fiscal year's start).
    QDate periodStart;
    // The party's picker (default: the shared search dialog on the
    // fields' picker entry); nothing when cancelled.
    std::function<std::optional<QString>()> pickParty;
    // Runs when the user chooses the search by number.
    std::function<void()> searchByNumber;

    // A command button; `run` runs inside the action boundary.
    QPushButton *addCommand(const QString &name, const QString &caption, std::function<void()> run);
    // A coloured square with its text under the grid.
    void addLegend(const QColor &colour, const QString &name, const QString &text);
    // The confirmation dialog (TfmTransfert) of an irreversible operation on
    // one document: `body` under the title "Confirmez-vous le traitement de
    // 1 pièce(s) ?" (key strmsgConfirmParts), after `beep`; true on "&Oui".
    bool confirmOneDocument(const QString &caption, const QString &body, void (*beep)());

    // Reads the rows again, keeping the current document and the ticks.
    void refresh();
    // The filter in force (the panel's controls may say otherwise until
    // "&Exécuter").
    DocumentListFilter filter() const { return filter_; }
    bool filterActive() const;
    // The filter the panel's controls describe.
    DocumentListFilter filterFromControls() const;
    void setFilterControls(const DocumentListFilter &f);
    // "&Exécuter": refuses a wrong filter with the box "Erreur" and keeps
    // the previous one; else lists what the filter keeps from the first row
    // (telling when nothing is left).
    bool applyFilter();
    // Every document again; the panel keeps its choices.
    void clearFilter();
    // The "recherche filtrée" button: switches an active filter off, else
    // hides the panel when shown or shows it docked beside the grid.
    void filterButtonClick();
    // The navigator's buttons: 0 first, 1 prior, 2 next, 3 last, 4 refresh.
    void navigate(int step);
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
    SidePanel *filterPanel = nullptr;
    QToolButton *tlbShowFilter = nullptr;
    QLineEdit *edClient = nullptr;
    QToolButton *btnClient = nullptr; // the party's picker
    QRadioButton *rbAllClients = nullptr, *rbClient = nullptr, *rbNumber = nullptr;
    QRadioButton *rbAny = nullptr, *rbValider = nullptr, *rbNonValider = nullptr;
    QRadioButton *rbAllDates = nullptr, *rbPeriod = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QPushButton *cmdFiltre = nullptr;
    // The list's own choice groups, in the order declared.
    QList<QButtonGroup *> choiceGroups;

protected:
    QString text(const char *key, const char *french) const;
    // Runs when the current row changes (caption counts by default).
    virtual void currentChanged();

private:
    QWidget *buildFilterPanel(const DocumentFilterFields &fields);
    void showFilterState();
    void fill();
    void updateCaption();

    QString caption_;
    QList<DocumentListColumn> columns_;
    QList<DocumentListRow> rows_;
    QList<QLabel *> footers_;
    DocumentListFilter filter_;
    DocumentFilterFields fields_;
    QList<int> defaultChoices_;
    int sortColumn_ = 0;
    bool ascending_ = true;
    QVBoxLayout *commands_ = nullptr; // rows of command buttons
    QHBoxLayout *legend_ = nullptr;
};
