#pragma once
// The storage-place editor and the list of storage-place types.
//
// TfrmEmplacement edits one new place of a warehouse: its type (picked in
// the types list, which also suggests the code: warehouse-TY-), code, label,
// surface, volume and capacity. OK checks what the editor itself checks
// (StoragePlaces::checkEditor) and closes; the caller stores the place.
//
//   TfrmEmplacement editor(owner, *DataModule1);
//   editor.setDepot("M0001");
//   if (editor.execute() == tdv::ui::mrOk) places.add(editor.place());
//
// TfrmTypeEmplacement keeps the types of the common database (every company
// shares them): add, rename, delete through StoragePlaces; as a picker OK
// or a double click gives the current type.
//
//   TfrmTypeEmplacement types(owner, *DataModule1);
//   if (types.execute() == tdv::ui::mrOk) use(types.current());

#include "datalayer/stock/StoragePlaces.h"
#include "platform/ui/Form.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;
class TDataModule1;
namespace tdv::ui {
class NumericEdit;
}
namespace tdv::ui::kit {
class RowTable;
}

class TfrmTypeEmplacement : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    TfrmTypeEmplacement(QWidget *owner, TDataModule1 &module);

    // The main menu's keeper has no "&Annuler".
    void setPicker(bool picker);
    // Reads the types again, the current one kept.
    void reloadTypes();
    std::optional<tdv::data::PlaceType> current() const;

    void cmdAjouterClick();
    void cmdModifierClick();
    void cmdSupprimerClick();

    // The input box (tests answer it): the text typed, empty when cancelled.
    std::function<QString(const QString &caption, const QString &prompt, const QString &value)> ask;

    tdv::ui::kit::RowTable *dbgTypes = nullptr;
    QPushButton *cmdAjouter = nullptr;
    QPushButton *cmdModifier = nullptr;
    QPushButton *cmdSupprimer = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdAnnuler = nullptr;

private:
    TDataModule1 &module_;
    QList<tdv::data::PlaceType> types_;
};

class TfrmEmplacement : public tdv::ui::Form {
    Q_OBJECT
public:
    TfrmEmplacement(QWidget *owner, TDataModule1 &module);

    // The warehouse of the new place (its code starts the suggestion).
    void setDepot(const QString &depot) { depot_ = depot; }
    tdv::data::StoragePlace place() const;

    void pickType();
    void cmdOkClick();

    // How a type is picked (default: the types list); tests answer it.
    std::function<std::optional<tdv::data::PlaceType>(QWidget *)> choosePlaceType;

    QLineEdit *edType = nullptr;
    QToolButton *cmdType = nullptr;
    QLineEdit *edCode = nullptr;
    QLineEdit *edLibelle = nullptr;
    tdv::ui::NumericEdit *edSurface = nullptr;
    tdv::ui::NumericEdit *edVolume = nullptr;
    tdv::ui::NumericEdit *edCapacite = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdAnnuler = nullptr;

private:
    TDataModule1 &module_;
    QString depot_;
    int typeId_ = 0;
};

// The main menu's "Types d'emplacements de stockage".
void ShowPlaceTypes(QWidget *owner);
