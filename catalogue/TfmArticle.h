#pragma once
// The article card: one article of the open folder, shown from the data
// module's current Article row with its annex (Art_Anx) and summary (Stocks)
// rows. Consultation, creation and modification follow the Article dataset's
// state; creation and modification hold the card's write locks until the
// save or the cancel (tdv::data::ArticleEdit does the work).
//
// Tabs and boxes of their own (bill of materials, charges, stock panel,
// warehouses, bar code, photo, history) are ArticlePanel widgets put into
// their slot with addPanel(); the card keeps them in step.

#include "catalogue/ArticlePanel.h"
#include "datalayer/articles/Articles.h"
#include "platform/ui/kit/CardWindow.h"

#include <QMap>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;

namespace tdv::ui {
class DBEdit;
class DBNavigator;
class DBNumericEdit;
class NumericEdit;
namespace kit {
class LookupField;
}
} // namespace tdv::ui

class TfmArticle : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmArticle(QWidget *owner = nullptr);
    ~TfmArticle() override;

    // Slots for the panels: the pages "tsNomenclature", "tsStocks",
    // "tsCharges", "tsHistoriques" and the boxes "gbStock", "gbPhoto",
    // "gbCodeBarre". A panel put there is told of every reload and mode
    // change, asked before every save, and its commands go into the menus
    // it names ("mnOperations", "mnTraitement", "mnOutils", "mnImpression"
    // or a menu of its own).
    void addPanel(const QString &slot, tdv::catalogue::ArticlePanel *panel);
    QStringList panelSlots() const { return slots_.keys(); }

    tdv::catalogue::ArticleMode mode() const;

    // Reloads every unbound control from the current article row
    // (consultation only).
    void RefreshArticle();
    void mnCreerClick();
    void mnModifierClick();
    void mnSauvegarderClick();
    void mnCancelClick();
    void mnSupprimerClick();

    // The article list's delete command (set by the list).
    std::function<void()> onDelete;
    // The family card's creation (set once families have their window).
    std::function<void()> onCreateFamily;
    // The designation entry dialog ("..." beside the code).
    std::function<void()> onDesignationEntry;
    // The family picker; by default the shared search dialog on families.
    std::function<std::optional<QString>(const QString &current)> pickFamily;
    // Yes/No questions of the save and the price grid (tests answer here).
    tdv::data::ArticleQuestion ask;

    // Controls (named as the system knows them).
    QLineEdit *edCodeBase = nullptr;
    QLineEdit *edCodeArticle = nullptr;
    tdv::ui::DBEdit *edDesignation = nullptr;
    tdv::ui::DBEdit *edReference = nullptr;
    tdv::ui::kit::LookupField *lkFamille = nullptr;
    QPushButton *cmdCreateFamily = nullptr;
    QLabel *lblLastUsed = nullptr;
    QLabel *lblEcotaxe = nullptr;
    QLineEdit *edEcotaxe = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QRadioButton *rbPuVenteHT = nullptr;
    QRadioButton *rbCoeffMarge = nullptr;
    QRadioButton *rbPuVenteTTC = nullptr;
    tdv::ui::DBNumericEdit *edPuAchat = nullptr;
    tdv::ui::DBNumericEdit *edMarge = nullptr;
    tdv::ui::DBNumericEdit *edPuVenteHT = nullptr;
    tdv::ui::NumericEdit *edPuVenteTTC = nullptr;
    tdv::ui::DBNumericEdit *edTauxTaxe = nullptr;
    QLineEdit *edMontantTVA = nullptr;
    QLineEdit *edMargeBenef = nullptr;
    QCheckBox *cbEnableTarif = nullptr;
    QTableWidget *grdTarif = nullptr;
    QPushButton *cmdInsererTarif = nullptr;
    QPushButton *cmdValiderTarif = nullptr;
    QPushButton *cmdSupprimerTarif = nullptr;
    QPushButton *cmdVerifierPrix = nullptr;
    QLineEdit *edCompteVente = nullptr;
    QLineEdit *edCompteAchat = nullptr;
    tdv::ui::DBNavigator *DBNavigator1 = nullptr;
    QMenuBar *menuBar = nullptr;

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildHeader();
    void buildPrices();
    void buildDivers();
    void buildMenus();
    QWidget *addSlotPage(const QString &name, const QString &title);
    QGroupBox *addSlotBox(const QString &name, const QString &title);
    void setMode(tdv::catalogue::ArticleMode mode);
    void applyPriceMode(int mode, bool store);
    // Checks the button of the price mode (none for 0) without running it.
    void showPriceMode(int mode);
    void setStocksTabEnabled(bool on);
    void includingTaxTyped(double ttc);
    void saleTyped();
    void chooseFamily();
    void loadPriceGrid();
    void priceGridEnabled(bool on);
    void insertPriceRow();
    void validatePriceRow();
    void deletePriceRow();
    void checkPriceRanges();
    void searchByCode();
    bool askYesNo(const QString &caption, const QString &text);
    void showRefusal(const tdv::data::Refusal &refusal);
    QString currentCode() const;

    tdv::data::ArticleEdit edit_;
    QMap<QString, QWidget *> slots_;
    QList<tdv::catalogue::ArticlePanel *> panels_;
    QMap<QString, QMenu *> menus_;
    QAction *actCreer = nullptr, *actModifier = nullptr, *actSauvegarder = nullptr, *actAnnuler = nullptr,
            *actSupprimer = nullptr;
    double taxFraction_ = 0;
    bool loading_ = false;
    std::pair<bool, bool> autoEdit_{true, true};
};
