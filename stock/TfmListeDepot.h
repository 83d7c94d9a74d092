#pragma once
// The warehouse list: the company's warehouses (the data module's Depot
// table, in code order), the warehouse card to create or view one, and the
// deletion under the usage checks of Warehouses::remove. The window holds no
// SQL.
//
//   TfmListeDepot list(owner, *DataModule1);
//   list.Execute();                                 // the main menu's command
//   list.openCard = [](TfmDepot &card) { ... };     // tests answer the card

#include "platform/ui/kit/ListWindow.h"

#include <functional>

class QPushButton;
class TDataModule1;
class TfmDepot;

class TfmListeDepot : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    TfmListeDepot(QWidget *owner, TDataModule1 &module);
    int Execute();

    void cmdCreerClick();
    void cmdVoirClick();
    void cmdSupprimerClick();
    QString currentCode() const;

    // Shows the card (default: modally); tests replace it.
    std::function<void(TfmDepot &)> openCard;

    QPushButton *cmdCreer = nullptr;
    QPushButton *cmdVoir = nullptr;
    QPushButton *cmdSupprimer = nullptr;

private:
    void relocate(const QString &code);
    TDataModule1 &module_;
};

// The list's delete (the card's delete runs it too): question, then
// Warehouses::remove, each refusal worded; true when the warehouse is gone.
bool DeleteWarehouse(TDataModule1 &module, const QString &code, const QString &name);

// The main menu's warehouse command.
void ShowWarehouses(QWidget *owner);
