#pragma once
// The stock box of the article card: whether the article's stock is
// managed, its initial, minimum and maximum stock (bound to the data
// module's current article row), its real stock, what client and supplier
// documents still have to move, and the theoretical stock those give
// (signed: a shortage shows below 0). It also carries the card's command
// "Corriger le PAMP" (menu "&Traitement").

#include "catalogue/ArticlePanel.h"
#include "datalayer/articles/ArticleStock.h"
#include "platform/ui/Form.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace tdv::ui {
class DBCheckBox;
class DBNumericEdit;
} // namespace tdv::ui

namespace tdv::catalogue {

class ArticleStockPanel : public ArticlePanel {
    Q_OBJECT
public:
    explicit ArticleStockPanel(QWidget *parent = nullptr);

    void refreshArticle() override;
    void setMode(ArticleMode mode) override;
    QList<PanelCommand> commands() override;

    // "Gestion Stock" ticked while the article is created or modified: only
    // for an article with a designation.
    void StockManagementClicked();
    // "Corriger le PAMP": in consultation, after the user's Yes.
    void CorrectPamp();
    // The figures shown.
    tdv::data::StockFigures figures() const { return figures_; }

    tdv::ui::DBCheckBox *chkGestionStock = nullptr;
    tdv::ui::DBNumericEdit *edStockInitial = nullptr;
    tdv::ui::DBNumericEdit *edStockMin = nullptr;
    tdv::ui::DBNumericEdit *edStockMax = nullptr;
    QLineEdit *edStockReel = nullptr;
    QLabel *lblReserveClient = nullptr;
    QLineEdit *edReserveClient = nullptr;
    QLineEdit *edReserveFour = nullptr;
    QLineEdit *edTheorique = nullptr;
    tdv::ui::DBCheckBox *chkCompose = nullptr;
    QAction *mnCorrigerPamp = nullptr;

private:
    void show(const tdv::data::StockFigures &f);
    void enableLimits();
    // The panel's texts (its section of the translation store).
    tdv::ui::Texts text{QStringLiteral("ArticleStockPanel")};

    ArticleMode mode_ = ArticleMode::Consultation;
    tdv::data::StockFigures figures_;
};

} // namespace tdv::catalogue
