#pragma once
// The warehouse card: one warehouse (store, any storage entity: the word
// shown is the global parameters' EntityWord) in consultation, creation or
// modification, its stock rows (tab "Articles") and its storage places (tab
// "&Emplacements"), and the entries to the transfers. The card shows the
// data layer's lists (tdv::data::warehouseList, warehouseArticles,
// storagePlaces) and saves through Warehouses, ArticleStock and
// StoragePlaces; it holds no SQL. From Create or Modify to Save or Cancel
// the warehouse and stock-row tables are write-locked (lockWhileEditing).
//
//   TfmDepot card(owner, *DataModule1);
//   card.showWarehouse("W2");       // or card.mnCreerClick() for a new one
//   card.execute();

#include "datalayer/stock/StoragePlaces.h"
#include "datalayer/stock/Warehouses.h"
#include "platform/ui/kit/CardWindow.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDataModule1;

namespace tdv::ui::kit {
class RowTable;
}

class TfmDepot : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    TfmDepot(QWidget *owner, TDataModule1 &module);

    // Shows the warehouse of that code (the first when it does not exist).
    void showWarehouse(const QString &code);
    QString currentCode() const;

    // The commands.
    void mnCreerClick();
    void mnModifierClick();
    void mnSupprimerClick();
    void mnSauvegarderClick();
    void mnAnnulerClick();
    void navigate(int step); // -2 first, -1 prior, 1 next, 2 last, 0 refresh
    void cmdAjouterArticleClick();
    void cmdSupprimerArticleClick();
    void cmdTransfererClick();
    void cmdTousTransfererClick();
    void cmdPlacementClick();
    void cmdAjouterEmplacementClick();
    void cmdSupprimerEmplacementClick();

    // Hooks the tests answer (defaults: the real dialogs).
    std::function<QString(QWidget *)> pickArticle;
    // The place editor: false when cancelled.
    std::function<bool(QWidget *, tdv::data::StoragePlace &)> editPlace;
    // The placing dialog: the chosen place (0: cancelled) and which rows.
    struct PlacingChoice {
        int placeId = 0;
        tdv::data::Placing which = tdv::data::Placing::Current;
    };
    std::function<PlacingChoice(QWidget *, const QString &depot, const QString &codeArticle, int selected)>
        choosePlacing;
    // The transfer dialogs (source = this warehouse).
    std::function<void(QWidget *, const QString &depot, const QString &codeArticle, const QString &name)>
        transferOne;
    std::function<void(QWidget *, const QString &depot)> transferAll;

    QLineEdit *edPrefixe = nullptr;
    QLineEdit *edNumero = nullptr;
    QLineEdit *edNom = nullptr;
    QLineEdit *edLocalisation = nullptr;
    QLineEdit *edVille = nullptr;
    QLineEdit *edCodePost = nullptr;
    QLineEdit *edResponsable = nullptr;
    QLineEdit *edFonction = nullptr;
    QLineEdit *edAdresseResp = nullptr;
    QLineEdit *edVilleResp = nullptr;
    QLineEdit *edTel = nullptr;
    QLabel *lblTitre = nullptr;
    QTabWidget *PageControl1 = nullptr;
    tdv::ui::kit::RowTable *dbgArticles = nullptr;
    tdv::ui::kit::RowTable *dbgEmplacements = nullptr;
    QLabel *lblArticles = nullptr;
    QLabel *lblEmplacements = nullptr;
    QPushButton *cmdCreer = nullptr;
    QPushButton *cmdModifier = nullptr;
    QPushButton *cmdSupprimer = nullptr;
    QPushButton *cmdSauvegarder = nullptr;
    QPushButton *cmdAnnuler = nullptr;
    QToolButton *navFirst = nullptr;
    QToolButton *navPrior = nullptr;
    QToolButton *navNext = nullptr;
    QToolButton *navLast = nullptr;
    QToolButton *navRefresh = nullptr;
    QPushButton *cmdAjouterArticle = nullptr;
    QPushButton *cmdSupprimerArticle = nullptr;
    QPushButton *cmdTransferer = nullptr;
    QPushButton *cmdTousTransferer = nullptr;
    QPushButton *cmdPlacement = nullptr;
    QPushButton *cmdAjouterEmplacement = nullptr;
    QPushButton *cmdSupprimerEmplacement = nullptr;

private:
    void reload(const QString &code);
    void fillBoxes(const tdv::data::WarehouseFields &w);
    void clearBoxes();
    tdv::data::WarehouseFields typed() const;
    void fillGrids();
    void refuse(const tdv::data::Refusal &r, const QString &caption);
    const tdv::data::WarehouseArticle *currentArticle() const;
    QString entity() const;

    TDataModule1 &module_;
    QList<tdv::data::WarehouseFields> warehouses_;
    int index_ = -1;
    QString storedCode_;
    QList<tdv::data::WarehouseArticle> articles_;
    QList<tdv::data::StoragePlace> places_;
};
