#pragma once
// The register of numbered items ("Inventaire comptable", entry
// fmInventaire): the grid of the register, an entry panel (Ajouter (F2),
// Modifier (F3), Sauvegarder (F4), Annuler (F6)) and a filter panel. An
// empty register opens in Add with today's date; saving an added row starts
// the next one at once. Every read and write is tdv::data::NumberedItems'.
//
//   TfmListeInventaire w(owner, dm);
//   w.add();  w.edNouveau->setText("T-1"); ...; w.save();   // the next row begins
//   w.cancel();

#include "datalayer/stock/NumberedItems.h"
#include "platform/ui/Form.h"

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tdv::ui {
class NumericEdit;
namespace kit {
class LookupField;
}
} // namespace tdv::ui

namespace stocks {

class StocksModule;

class TfmListeInventaire : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmListeInventaire(QWidget *owner, StocksModule &dm);

    enum class State { Browse, Adding, Editing };
    State state() const { return state_; }
    void add();
    void modify();
    // True when saved (an added row: the next one begins).
    bool save();
    void cancel();
    void remove();
    // "&Executer" of the filter panel; false when refused.
    bool executeFilter();
    // The title lines the print carries for the filter set.
    QStringList printTitle() const;
    // "Aperçu": the register as filtered, in the print preview.
    void preview();

    const std::vector<tdv::data::NumberedItem> &rows() const { return rows_; }
    void setCurrentRow(int row);
    int currentRow() const;

    QTableWidget *dbgInventaire = nullptr;
    QLabel *lblEtat = nullptr;
    QLineEdit *edNouveau = nullptr;
    QLineEdit *edAncien = nullptr;
    QLineEdit *edDateInv = nullptr;
    // The article and the warehouse: typed, or chosen in the element picker
    // ("…" or F4; modes "gerer" and "depot"), their names beside them. A
    // picked article proposes its purchase price.
    tdv::ui::kit::LookupField *lkArticle = nullptr;
    QComboBox *cbMarque = nullptr;
    tdv::ui::kit::LookupField *lkDepot = nullptr;
    tdv::ui::NumericEdit *edPrix = nullptr;
    QLineEdit *edFacture = nullptr;
    QLineEdit *edDateFact = nullptr;
    QLineEdit *edMouvement = nullptr;
    QComboBox *cbEtat = nullptr;
    // The element picker in `mode` (tests answer it): the chosen code and
    // its purchase price; nothing when cancelled.
    struct Picked {
        QString code;
        double purchasePrice = 0;
    };
    std::function<std::optional<Picked>(const QString &mode)> pickElement;
    QPushButton *cmdAjouter = nullptr;
    QPushButton *cmdModifier = nullptr;
    QPushButton *cmdSauvegarder = nullptr;
    QPushButton *cmdAnnuler = nullptr;
    QPushButton *cmdSupprimer = nullptr;
    QPushButton *cmdFiltre = nullptr;
    QPushButton *cmdApercu = nullptr;
    QGroupBox *pnlFiltre = nullptr;
    QRadioButton *rbTous = nullptr;
    QRadioButton *rbCriteres = nullptr;
    QCheckBox *chkArticle = nullptr;
    QLineEdit *edFiltreArticle = nullptr;
    QCheckBox *chkDepot = nullptr;
    QLineEdit *edFiltreDepot = nullptr;
    QRadioButton *rbTousEtats = nullptr;
    QRadioButton *rbUnEtat = nullptr;
    QComboBox *cbFiltreEtat = nullptr;

protected:
    void reject() override;

private:
    void reload(int id = 0);
    void showCurrent();
    void setState(State s);
    tdv::data::NumberedItem fromPanel() const;
    tdv::data::ItemFilter filterFromPanel() const;

    StocksModule &dm_;
    tdv::data::NumberedItems items_;
    QList<tdv::data::NamedId> conditions_;
    QList<tdv::data::NamedId> brands_;
    std::vector<tdv::data::NumberedItem> rows_;
    tdv::data::ItemFilter filter_;
    State state_ = State::Browse;
    int editedId_ = 0;
};

} // namespace stocks
