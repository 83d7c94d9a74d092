#pragma once
// The insufficient-stock dialog ("Quantité en stock insuffisante"): a sales
// line asks for more than the article's main warehouse holds. The user either
// moves the missing quantity into the main warehouse from another one (a
// restock: WarehouseTransfer::restock) or makes another warehouse the
// article's main one (ArticleStock::setMainWarehouse). The line keeps the
// typed quantity whatever happens here.
//
//   TfmReappro dialog(owner, *DataModule1);
//   dialog.SetMode("commande");
//   dialog.SetArticle("A1", "W1");          // the article and its main warehouse
//   dialog.SetQteToMove(3);                 // typed quantity - available stock
//   dialog.SetStockDepot(2);                // available stock of the main warehouse
//   dialog.execute();

#include "platform/ui/Form.h"

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDataModule1;

class TfmReappro : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmReappro(QWidget *owner, TDataModule1 &module);

    void SetMode(const QString &mode) { mode_ = mode; }
    void SetQteToMove(double quantity);
    void SetStockDepot(double quantity);
    void SetArticle(const QString &codeArticle, const QString &mainDepot);

    // The commands of the dialog.
    void cmdDepotClick();
    void cmdOkClick();
    void rbTransfertClick();
    void rbAutreDepotClick();

    // How a warehouse is picked (default: the warehouse picker); tests
    // replace it.
    std::function<std::optional<QString>()> pickWarehouse;

    QLabel *lblTexte1 = nullptr;
    QLabel *lblTexte2 = nullptr;
    QLabel *lblEffectuer = nullptr;
    QLabel *lblTexte5 = nullptr;
    QLabel *lblUtiliser = nullptr;
    QLabel *lblTexte3 = nullptr;
    QGroupBox *grpArticle = nullptr;
    QLabel *lblTotalQte = nullptr;
    QLabel *lblTotalStock = nullptr;
    QLabel *lblQteStockee = nullptr;
    QLabel *lblStockDepot = nullptr;
    QLabel *lblQteATransferer = nullptr;
    QLabel *lblQteToMove = nullptr;
    QRadioButton *rbTransfert = nullptr;
    QRadioButton *rbAutreDepot = nullptr;
    QLineEdit *edDepot = nullptr;
    QPushButton *cmdDepot = nullptr;
    QLabel *lblQteEnStock = nullptr;
    QLabel *lblStockSource = nullptr;
    QLabel *lblTexte4 = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdAnnuler = nullptr;
    QPushButton *cmdAide = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showFigures();
    QString text(const char *key, const char *french) const;
    void box(const char *titleKey, const char *title, const QString &message) const;

    TDataModule1 &module_;
    QString mode_ = QStringLiteral("commande");
    QString codeArticle_;
    QString mainDepot_;
    double qteToMove_ = 0;
    double stockDepot_ = 0;
    double stockSource_ = 0;
    double totalStock_ = 0;
};
