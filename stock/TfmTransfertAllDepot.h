#pragma once
// Emptying a warehouse into another one, as the warehouse card opens it: the
// source is the card's warehouse, the user picks the destination and types
// the label. OK asks twice (a backup made? go on?) and runs
// WarehouseTransfer::transferAll (one unit of work; refusals worded here).
//
//   TfmTransfertAllDepot dialog(owner, *DataModule1, "W2");
//   dialog.execute();                     // mrOk once the stock has moved

#include "platform/ui/Form.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TDataModule1;

class TfmTransfertAllDepot : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmTransfertAllDepot(QWidget *owner, TDataModule1 &module, const QString &source);

    void cmdDestClick();
    void cmdOkClick();
    QString destination() const { return destination_; }

    // How the destination is picked (default: the warehouse picker); tests
    // replace it.
    std::function<std::optional<QString>()> pickWarehouse;

    QLabel *lblTexte = nullptr;
    QLineEdit *edLibelle = nullptr;
    QLineEdit *edDest = nullptr;
    QPushButton *cmdDest = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdAnnuler = nullptr;

private:
    TDataModule1 &module_;
    QString source_;
    QString destination_;
};
