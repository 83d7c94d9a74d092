#pragma once
// The "&Charges" tab of the article card: the landed-cost charges attached
// to the current article with their rates. Its popup menu adds a charge,
// removes one and imports those of the article's family; a click in a rate
// cell changes the rate. Each command is one unit of work of the data layer.

#include "catalogue/ArticlePanel.h"
#include "datalayer/articles/Composition.h"
#include "platform/ui/Form.h"

#include <functional>
#include <optional>

class QMenu;
class QTableWidget;

namespace tdv::catalogue {

class ArticleChargesPanel : public ArticlePanel {
    Q_OBJECT
public:
    explicit ArticleChargesPanel(QWidget *parent = nullptr);

    void refreshArticle() override;
    void setMode(ArticleMode mode) override;

    // The popup menu's commands and the rate cell's.
    void addCharge();
    void deleteCharge();
    void importFromFamily();
    void changeRate(int row);

    // The choices the commands ask for (tests answer them here): the charge
    // picked from the pick list, the rate typed in the numeric input box.
    std::function<std::optional<int>()> pickCharge;
    std::function<std::optional<double>(double current)> askRate;

    QTableWidget *dbgCharges = nullptr;
    QMenu *popCharges = nullptr;
    QAction *mnAjouterCharges = nullptr;
    QAction *mnSupprimerCharge = nullptr;
    QAction *mnImporterFamille = nullptr;
    QList<tdv::data::ArticleCharge> rows;

    static constexpr int RateColumn = 3;

private:
    // The panel's texts (its section of the translation store).
    tdv::ui::Texts text{QStringLiteral("ArticleChargesPanel")};
    int articleId() const;
    void reload();
    std::optional<int> pickFromList();
    std::optional<double> typeRate(double current);
    ArticleMode mode_ = ArticleMode::Consultation;
};

} // namespace tdv::catalogue
