#pragma once
// The tab "&Stocks" of the article card: the article's main warehouse and
// its rows in the warehouses (stock, limits, storage place), with the
// commands that place the article in a warehouse, remove it from one, make
// one its main warehouse and give a row its storage place. Moving stock
// between warehouses is the transfer dialog's (transferDialogHook).

#include "catalogue/ArticlePanel.h"
#include "datalayer/articles/ArticleStock.h"
#include "platform/ui/Form.h"

#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TfrmAffectionArticle;

namespace tdv::catalogue {

class ArticleWarehousesPanel : public ArticlePanel {
    Q_OBJECT
public:
    explicit ArticleWarehousesPanel(QWidget *parent = nullptr);

    void refreshArticle() override;
    void setMode(ArticleMode mode) override;

    // Reads the article's warehouse rows again.
    void LoadArticleDepots();
    const QList<tdv::data::ArticleWarehouse> &rows() const { return rows_; }
    // The row under the grid's cursor; null when the grid is empty.
    const tdv::data::ArticleWarehouse *currentRow() const;

    // The commands of the tab's buttons.
    void Add();
    void Remove();
    void Transfer();
    void ChangeMainWarehouse();
    void PlaceArticle();

    // The warehouse transfer dialog for the article of this code; the
    // button stays disabled until one is installed.
    using TransferDialog = std::function<void(QWidget *owner, const QString &codeArticle)>;
    static TransferDialog &transferDialogHook();

    // How a warehouse is chosen (default: the warehouse picker) and how the
    // storage-place dialog is run (default: its Execute); tests replace them.
    std::function<std::optional<QString>()> pickWarehouse;
    std::function<int(TfrmAffectionArticle &)> runPlacementDialog;

    QLabel *lblCodeDepot = nullptr;
    QLineEdit *edCodeDepot = nullptr;
    QLineEdit *edNomDepot = nullptr;
    QPushButton *cmdModifierDepot = nullptr;
    QTableWidget *grdDepots = nullptr;
    QPushButton *cmdAjouter = nullptr;
    QPushButton *cmdSupprimer = nullptr;
    QPushButton *cmdTransferer = nullptr;
    QPushButton *cmdPlacer = nullptr;

private:
    void consultationOnly() const;
    // The box saying why a command wrote nothing (none for None).
    void refuseFor(tdv::data::StockRefusal refusal, const QString &codeDepot) const;
    // In consultation, the warehouse the user picks for the current article.
    std::optional<QString> chooseWarehouse();
    void showMainWarehouse();
    void enableCommands();
    QString codeArticle() const;
    // The panel's texts (its section of the translation store).
    tdv::ui::Texts text{QStringLiteral("ArticleWarehousesPanel")};

    ArticleMode mode_ = ArticleMode::Consultation;
    QList<tdv::data::ArticleWarehouse> rows_;
};

} // namespace tdv::catalogue
