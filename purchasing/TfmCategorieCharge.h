#pragma once
// "Frais d'approches (charges)": the charge categories and the charges
// (common database), one tab each with its list and its fields, and the
// tool bar Insérer / Supprimer / Modifier / Valider / Annuler working on
// the tab shown (level 5, checked by the data layer); and the charge
// picker of the supplier invoice card.
//
//   TfmCategorieCharge w(owner);  w.Execute();
//   std::optional<ChargeChoice> c = TfrmListeCharge::choose(owner, /*with the articles' choice*/ true);
//
// The writes are datalayer/purchasing/LandedCosts.h's.

#include "purchasing/LandedCostPages.h"

#include "platform/ui/Form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

class TfmCategorieCharge : public tdv::ui::Form {
public:
    explicit TfmCategorieCharge(QWidget *owner);
    int Execute() { return execute(); }

    void newItem();
    void editItem();
    bool save();
    void cancel();
    void deleteItem();
    void showCategories(); // the lists read again
    bool onCharges() const;

    QTabWidget *tabs() const { return tabs_; }
    tdv::ui::kit::RowTable *categoryGrid() const { return categories_; }
    tdv::ui::kit::RowTable *chargeGrid() const { return charges_; }
    QLineEdit *categoryName() const { return catName_; }
    QLineEdit *chargeName() const { return chargeName_; }
    QComboBox *chargeCategory() const { return chargeCat_; }
    QSpinBox *order() const { return order_; }
    QCheckBox *vat() const { return vat_; }
    QDoubleSpinBox *vatRate() const { return vatRate_; }
    QLineEdit *formula() const { return formula_; }
    QRadioButton *mode(int i) const { return modes_[i]; } // Prix Unitaire, Poids, Volume

private:
    void showCurrent();
    void setEditing(bool on);
    void caption();

    QTabWidget *tabs_ = nullptr;
    tdv::ui::kit::RowTable *categories_ = nullptr, *charges_ = nullptr;
    QLineEdit *catName_ = nullptr, *chargeName_ = nullptr, *debit_ = nullptr, *credit_ = nullptr;
    QLineEdit *formula_ = nullptr;
    QComboBox *chargeCat_ = nullptr;
    QSpinBox *order_ = nullptr;
    QCheckBox *vat_ = nullptr;
    QDoubleSpinBox *vatRate_ = nullptr;
    QRadioButton *modes_[3] = {};
    enum class State { Browse, Create, Modify } catState_ = State::Browse, chargeState_ = State::Browse;
    int editedId_ = 0;
};

// Gives the family card (catalogue) this picker for "Ajouter charge",
// without the choice of articles. Called once where the program sets up
// its windows.
void InstallFamilyChargePicker();

// The charge picker: several charges ticked; with the group "Appliquer à
// ..." the choice between every article of the invoice and the current one.
class TfrmListeCharge : public tdv::ui::Form {
public:
    TfrmListeCharge(QWidget *owner, bool withArticles);
    static std::optional<ChargeChoice> choose(QWidget *owner, bool withArticles);

    tdv::ui::kit::RowTable *grid() const { return grid_; }
    QRadioButton *allArticles() const { return all_; }
    QRadioButton *currentArticle() const { return current_; }
    ChargeChoice chosen() const;
    void confirm(); // "&OK": refused (told, stays open) when the group shows and nothing is chosen

private:
    void reload();
    tdv::ui::kit::RowTable *grid_ = nullptr;
    QRadioButton *all_ = nullptr, *current_ = nullptr;
    bool withArticles_;
};
