#pragma once
// The article picker of the documents: the article table with a designation
// search, a panel of criteria (family, brand, supplier, stock managed or
// not), sorting by the code, designation and family titles, rows coloured by
// stock level, and the quick creation of an article. It writes nothing; the
// caller reads the chosen article (tblArticle's current row, or the data
// module's Article with SetLocateArticle(true)) when Execute returns 1.
//
//   TFmQuickListeArticle picker(this);
//   picker.StockGereOnly = true;                  // non-managed articles are refused
//   if (picker.Execute() == 1)
//       code = picker.tblArticle.fieldByName("Code_article")->asString();
//
// Execute gives 1 on a choice, 7 on "&Annuler", 2 on Escape or the close box.

#include "platform/db/dataset/Predicate.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/kit/ListWindow.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tdv::ui {
class DataSource;
class DataGrid;
} // namespace tdv::ui

class TFmQuickListeArticle : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TFmQuickListeArticle(QWidget *owner = nullptr);
    ~TFmQuickListeArticle() override;

    // Written by the caller before Execute.
    bool StockGereOnly = false;
    void SetLocateArticle(bool value) { LocateArticle = value; }
    // "production": composed articles only; "article": never moves the data
    // module's Article.
    void SetMode(const QString &mode) { Mode = mode; }
    int Execute();

    // Grid columns by their index (0 code … 7 family): callers show or hide
    // some before a pick.
    void setColumnShown(int index, bool shown);

    // The choice ("&OK", double-click): refused (the picker stays open) for
    // an article whose stock is not managed while StockGereOnly is on.
    void choose();
    // F11 and the filter button.
    void toggleFilterPanel();
    // "&Exécuter": the panel's criteria.
    void applyCriteria();
    // "Création rapide": the quick creation dialog, under the article
    // table's write lock.
    void quickCreation();

    tdv::db::Table tblArticle;
    tdv::ui::DataSource *dsArticle = nullptr;
    tdv::ui::DataGrid *ItemsGrid = nullptr;

    QPushButton *cmdShowFilter = nullptr;
    QLabel *lblSearch1 = nullptr;
    QLineEdit *edSearch1 = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

    QFrame *Panel3 = nullptr;
    QRadioButton *rbAllArticle = nullptr;
    QRadioButton *rbCodeArticle = nullptr;
    QRadioButton *rbDesignation = nullptr;
    QRadioButton *rbCritere = nullptr;
    QGroupBox *gbCriteres = nullptr;
    QCheckBox *chkFamille = nullptr;
    QCheckBox *chkMarque = nullptr;
    QCheckBox *chkFour = nullptr;
    QLineEdit *edCboFamille = nullptr;
    QLineEdit *edCboMarque = nullptr;
    QLineEdit *edCboFour = nullptr;
    QToolButton *cmdCboFamille = nullptr;
    QToolButton *cmdCboMarque = nullptr;
    QToolButton *cmdCboFour = nullptr;
    QGroupBox *gbStock = nullptr;
    QRadioButton *rbGerer = nullptr;
    QRadioButton *rbNonGerer = nullptr;
    QRadioButton *rbAny = nullptr;
    QLineEdit *edSearch = nullptr;
    QPushButton *cmdFiltre = nullptr;

    // The last criteria applied.
    QString FilterFamille, FilterFour, FilterMarque;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildPanel();
    void setFilter(const tdv::db::Predicate &filter);
    void searchDesignation(const QString &text);
    void selectAll();
    void selectCriteria();
    void selectDesignation();
    void searchCode();
    void pickFamily();
    void pickBrand();
    void pickSupplier();
    void hidePanel();
    void sortBy(const QString &fieldName);
    void updateCounts();
    void recount();

    bool LocateArticle = false;
    QString Mode;
    tdv::db::Predicate filter_;
    int count_ = -1; // -1 while being counted
    int countGeneration_ = 0;
};
