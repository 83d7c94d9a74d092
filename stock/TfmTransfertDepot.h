#pragma once
// The one-article transfer between warehouses, as the article card opens it:
// the article is fixed, the user picks the source and the destination, types
// the quantity and the label, and sees the stock, maximum and minimum of the
// article in both warehouses. OK runs WarehouseTransfer::transfer (one unit
// of work; refusals worded here, the destination row made after a question).
//
//   TfmTransfertDepot dialog(owner, *DataModule1);
//   dialog.SetArticle("A1", "Vis 4 mm");
//   dialog.execute();                     // mrOk once the stock has moved

#include "platform/ui/Form.h"

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataModule1;
namespace tdv::ui {
class NumericEdit;
}

class TfmTransfertDepot : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmTransfertDepot(QWidget *owner, TDataModule1 &module);

    void SetArticle(const QString &codeArticle, const QString &nomArticle);

    void cmdSourceClick();
    void cmdDestClick();
    void cmdOkClick();
    // Reads the article's rows in both warehouses again.
    void RefreshPanels();

    // How a warehouse is picked (default: the warehouse picker); tests
    // replace it.
    std::function<std::optional<QString>()> pickWarehouse;

    QLineEdit *edSource = nullptr;
    QPushButton *cmdSource = nullptr;
    QLineEdit *edDest = nullptr;
    QPushButton *cmdDest = nullptr;
    QLineEdit *edArticle = nullptr;
    QLabel *lblNomArticle = nullptr;
    tdv::ui::NumericEdit *edQuantite = nullptr;
    QLineEdit *edLibelle = nullptr;
    QGroupBox *grpSource = nullptr;
    QLabel *lblSourceReel = nullptr;
    QLabel *lblSourceMax = nullptr;
    QLabel *lblSourceMin = nullptr;
    QGroupBox *grpDest = nullptr;
    QLabel *lblDestReel = nullptr;
    QLabel *lblDestMax = nullptr;
    QLabel *lblDestMin = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdAnnuler = nullptr;
    QPushButton *cmdAide = nullptr;

private:
    QString text(const char *key, const char *french) const;
    void refuse(const char *titleKey, const char *title, const QString &message);

    TDataModule1 &module_;
    QString codeArticle_;
};
