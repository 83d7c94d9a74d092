#pragma once
// The serial-number list of the stock library ("Numéros de série
// d'articles", entry fmListeNumeroSerie) and its entry dialog TfmNumSerie.
// The list shows the numbers of one article or of all; its filter panel
// finds a number (letter case aside) or filters by manufacturer, storage
// place and stock state; a click on a column title sorts, the next click on
// it reverses; "&Exporter la liste" writes the text file. Every read and
// write is tdv::data::SerialList's.
//
//   TfmListeNumSerie list(owner, dm);
//   list.showArticle("A1");          // title "Numéros de série de l'articleA1"
//   list.sortByColumn(1);            // "N° de série", descending first
//   list.createNumber();             // the dialog in insert mode
//   list.exportList(path);           // false when refused (box shown)

#include "datalayer/stock/SerialList.h"
#include "platform/ui/Form.h"

#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tdv::ui::kit {
class LookupField;
class RowTable;
} // namespace tdv::ui::kit

namespace stocks {

class StocksModule;
class TfmNumSerie;

class TfmListeNumSerie : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmListeNumSerie(QWidget *owner, StocksModule &dm);
    ~TfmListeNumSerie() override;

    // The numbers of `article`, or of every article (empty).
    void showArticle(const QString &article);
    void showAll() { showArticle({}); }
    // A click on column title `column`: with two rows or more, the list of
    // the shown article ordered by it, in the other direction than the last
    // click (descending first). The titles that do not sort do nothing.
    void sortByColumn(int column);
    // "Chercher un n°": the row made current; false (box) when none.
    bool searchNumber(const QString &number);
    // "&Executer" of the criteria; false when refused or nothing found.
    bool executeFilter();
    void createNumber();
    void modifyNumber();
    // "&Supprimer": the question, then the delete.
    void deleteNumber();
    // "Fichier texte" into `path` (an existing file: the question first).
    bool exportList(const QString &path);

    // The article panel ("&Articles" shows or hides it, hiding the filter
    // panel): every article with its designation, stock and family; its
    // counter "Articles - n/count". "&Voir les n° " (a double click, Enter)
    // lists the current article's numbers. Its "Filtre" keeps the articles
    // whose designation begins with `text` (letter case aside, taken
    // literally); empty: every article; none matching: a box and every
    // article (false).
    void toggleArticles();
    void showCurrentArticle();
    bool filterArticles(const QString &text);
    QString currentArticle() const;
    void setCurrentArticle(const QString &code);

    const std::vector<tdv::data::SerialRow> &rows() const { return rows_; }
    int currentRow() const;
    void setCurrentRow(int row);
    QString title() const;
    TfmNumSerie &entryDialog() { return *entry_; }
    // How the export's file is chosen (tests answer it); empty: cancelled.
    std::function<QString(QWidget *)> chooseExportPath;

    QTableWidget *dbgNumSerie = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblRecordNumSerie = nullptr;
    QPushButton *cmdCreer = nullptr;
    QPushButton *cmdModifier = nullptr;
    QPushButton *cmdSupprimer = nullptr;
    QPushButton *cmdFiltre = nullptr;
    QPushButton *cmdTous = nullptr;
    QPushButton *cmdExporter = nullptr;
    QPushButton *cmdArticles = nullptr;
    QGroupBox *pnlArticle = nullptr;
    tdv::ui::kit::RowTable *dbgArticle = nullptr;
    QLabel *lblArticleCount = nullptr;
    QPushButton *cmdVoir = nullptr;
    QPushButton *cmdFiltreArticle = nullptr;
    QGroupBox *pnlFiltre = nullptr;
    QLabel *lblDansArticle = nullptr;
    QRadioButton *rbChercher = nullptr;
    QRadioButton *rbCriteres = nullptr;
    QLineEdit *edChercher = nullptr;
    // The criteria's manufacturer and storage place, typed or chosen in the
    // program's pickers.
    QCheckBox *chkFabricant = nullptr;
    tdv::ui::kit::LookupField *lkFabricant = nullptr;
    QCheckBox *chkEmplacement = nullptr;
    tdv::ui::kit::LookupField *lkEmplacement = nullptr;
    QRadioButton *rbLesDeux = nullptr;
    QRadioButton *rbEnStock = nullptr;
    QRadioButton *rbSortie = nullptr;
    QPushButton *cmdExecuter = nullptr;

    // The list read again for the shown article, the row `id` kept current
    // when it is there (the dialog calls it after a save).
    void reload(int id = 0);

private:
    void fill();
    void fillArticles();
    void showArticleCounter();
    void setTitles();

    StocksModule &dm_;
    tdv::data::SerialList serials_;
    std::vector<tdv::data::SerialRow> rows_;
    QString article_;
    QString articleFilter_;
    bool descending_ = false;
    TfmNumSerie *entry_ = nullptr;
};

// The entry dialog: "Ajout de numéros de séries" (insert) or "Modification
// numéro de séries" (edit). Valider checks in the dialog's order, asks
// before a number the article already has, saves, then (insert) empties
// the boxes for the next number.
class TfmNumSerie : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmNumSerie(QWidget *owner, StocksModule &dm, TfmListeNumSerie &list);

    void SetMode(tdv::data::SerialMode mode);
    tdv::data::SerialMode mode() const { return mode_; }
    // Edit: the boxes filled from the stored row `id`.
    void load(int id);
    // Insert: the article shown by the list (the box then disabled).
    void setArticle(const QString &article);
    // "&Valider"; true when saved.
    bool valider();
    // The navigator (edit mode): the list's row `delta` away, loaded.
    void move(int delta);
    tdv::data::SerialEntry entry() const;

    QLineEdit *edNumSerie = nullptr;
    QLineEdit *edFabLe = nullptr;
    // The manufacturer, storage place and article: a code typed or chosen
    // in the program's pickers ("…" or F4), the name beside it. A missing
    // one at "&Valider" opens its picker after the refusal.
    tdv::ui::kit::LookupField *lkFabricant = nullptr;
    tdv::ui::kit::LookupField *lkEmplacement = nullptr;
    tdv::ui::kit::LookupField *lkArticle = nullptr;
    QLineEdit *edPiece = nullptr;
    QLineEdit *edDatePiece = nullptr;
    QCheckBox *chkEnStock = nullptr;
    QPushButton *cmdValider = nullptr;
    QPushButton *cmdPrior = nullptr;
    QPushButton *cmdNext = nullptr;

private:
    void clearBoxes();

    StocksModule &dm_;
    TfmListeNumSerie &list_;
    tdv::data::SerialList serials_;
    tdv::data::SerialMode mode_ = tdv::data::SerialMode::Insert;
    tdv::data::SerialEntry loaded_;
};

} // namespace stocks
