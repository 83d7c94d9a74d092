#pragma once
// The storage places of the stock library ("Liste des emplacements de
// stockage", entry fmEmplacement): every place of the company with its type
// and warehouse; "Créer", "Modifier...", "Consulter", "Supprimer" through
// the library's editor. The writes are tdv::data::StoragePlaces' (the main
// program's): codes unique across warehouses whatever the case, a place
// holding stock not deleted.
//
//   TfrmListeEmplacement list(owner, dm);
//   list.sortByColumn(1);                    // by code, the direction switching at every load
//   list.create();                           // the editor in mode 1, then StoragePlaces::add

#include "datalayer/stock/StoragePlaces.h"
#include "platform/ui/Form.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tdv::ui {
class NumericEdit;
}

namespace stocks {

class StocksModule;

// The library's storage-place editor: modes 0 consult (read only, OK only
// closes), 1 create (empty), 2 edit (the list's current place).
class TfrmEmplacementLib : public tdv::ui::Form {
    Q_OBJECT
public:
    TfrmEmplacementLib(QWidget *owner, StocksModule &dm);
    void setMode(int mode, const tdv::data::StoragePlace &place = {});
    tdv::data::StoragePlace place() const;
    // OK: the checks in the editor's order (type, code, label, warehouse),
    // the editor kept open on a refusal; mode 0 only closes.
    void cmdOkClick();

    QComboBox *cbType = nullptr;
    QLineEdit *edCode = nullptr;
    QLineEdit *edLibelle = nullptr;
    QComboBox *cbDepot = nullptr;
    tdv::ui::NumericEdit *edCapacite = nullptr;
    tdv::ui::NumericEdit *edVolume = nullptr;
    tdv::ui::NumericEdit *edSurface = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdAnnuler = nullptr;

private:
    StocksModule &dm_;
    int mode_ = 0;
    int id_ = 0;
};

class TfrmListeEmplacement : public tdv::ui::Form {
    Q_OBJECT
public:
    TfrmListeEmplacement(QWidget *owner, StocksModule &dm);

    // Loads the list ordered by `order`, switching the direction first
    // (ascending at the first load); without an order, by identifier.
    void load(std::optional<tdv::data::PlaceOrder> order = std::nullopt);
    // A click on a column title (the warehouse-name column does not sort).
    void sortByColumn(int column);
    void create();
    void modify();
    void consult();
    void remove();

    const QList<tdv::data::StoragePlace> &places() const { return places_; }
    int currentRow() const;
    void setCurrentRow(int row);
    TfrmEmplacementLib &editor() { return *editor_; }
    // Shows the editor (tests answer it); its modal result.
    std::function<int(TfrmEmplacementLib &)> runEditor;

    QTableWidget *dbgEmplacement = nullptr;
    QPushButton *cmdCreer = nullptr;
    QPushButton *cmdModifier = nullptr;
    QPushButton *cmdConsulter = nullptr;
    QPushButton *cmdSupprimer = nullptr;

private:
    void fill();
    std::optional<tdv::data::StoragePlace> current() const;

    StocksModule &dm_;
    QList<tdv::data::StoragePlace> places_;
    bool descending_ = true; // switched before the first load
    TfrmEmplacementLib *editor_ = nullptr;
};

} // namespace stocks
