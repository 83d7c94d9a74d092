#pragma once
// The article list: every article of the company over the data module's
// article table, with its search and criteria panel, the serial numbers and
// the composed articles. Creating and opening go to the article card;
// deleting refuses an article that documents, kits or pending stock use.
//
//   TfmListeArticle list(mainWindow);
//   list.Execute();

#include "datalayer/articles/ArticleList.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QToolButton;

class TfmListeArticle : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmListeArticle(QWidget *owner = nullptr);
    ~TfmListeArticle() override;
    int Execute();
    // Opens what the list shows (Execute does it before showing).
    void prepare();

    // "Voir fiche..." and "Supprimer" only while the list has articles.
    void UpdateMenus();
    // Called by the article card after saving; the list follows the table's
    // commits by itself.
    void RefreshListe() {}

    void mnCreerClick();
    void mnConsulterClick();
    void mnSupprimerClick();
    // "&Exécuter": the criteria of the panel.
    void cmdExecuterClick();
    void toggleSearchPanel();
    // The criteria the panel shows now.
    tdv::data::ArticleListCriteria criteria() const;

    tdv::ui::DataGrid *dbGridArticle = nullptr;
    tdv::ui::DataGrid *dbgNumSerie = nullptr;
    tdv::ui::DataGrid *dbgNomenclature = nullptr;
    QTabBar *PageControl1 = nullptr;
    QPushButton *cmdCreate = nullptr;
    QPushButton *cmdView = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdSearchPanel = nullptr;
    QGroupBox *Panel3 = nullptr;
    QRadioButton *rbTous = nullptr;
    QRadioButton *rbCode = nullptr;
    QRadioButton *rbDesignation = nullptr;
    QRadioButton *rbReference = nullptr;
    QRadioButton *rbCriteres = nullptr;
    QCheckBox *cbFamille = nullptr;
    QCheckBox *cbMarque = nullptr;
    QCheckBox *cbFournisseur = nullptr;
    QLineEdit *edFamille = nullptr;
    QLineEdit *edMarque = nullptr;
    QLineEdit *edFournisseur = nullptr;
    QToolButton *spdFamille = nullptr;
    QToolButton *spdMarque = nullptr;
    QToolButton *spdFournisseur = nullptr;
    QRadioButton *rbGerer = nullptr;
    QRadioButton *rbNonGerer = nullptr;
    QRadioButton *rbLesDeux = nullptr;
    QCheckBox *cbStockNonNul = nullptr;
    QLineEdit *edRecherche = nullptr;
    QPushButton *cmdExecuter = nullptr;

    QString FilterFamille;
    QString FilterMarque;
    QString FilterFour;

    // Picks a brand name for the criteria (the brand list by default).
    std::function<QString()> pickBrand;

private:
    void buildPanel();
    void modeChanged();
    void searchTextChanged(const QString &text);
    void applyFilter(const tdv::data::ArticleListCriteria &c);
    void sortBy(const QString &fieldName);
    void showPage(int index);

    tdv::db::Table tblNumSerie;
    tdv::db::Table tblComposer;
    tdv::ui::DataSource *dsNumSerie = nullptr;
    tdv::ui::DataSource *dsComposer = nullptr;
    int count_ = 0;
};
