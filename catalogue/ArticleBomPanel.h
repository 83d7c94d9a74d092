#pragma once
// The "&Nomenclature" tab of the article card: the elements of the current
// article (a composed one) with their names, prices and stock, and the
// commands that add, correct and remove an element and compare the article's
// prices with its elements'. Each command is one unit of work of the data
// layer; the commands run in consultation only.

#include "catalogue/ArticlePanel.h"
#include "datalayer/articles/Composition.h"
#include "platform/ui/Form.h"

#include <functional>

class QPushButton;
class QTableWidget;
class TfrmAddElement;
class TfmCalculPrix;

namespace tdv::catalogue {

class ArticleBomPanel : public ArticlePanel {
    Q_OBJECT
public:
    explicit ArticleBomPanel(QWidget *parent = nullptr);

    void refreshArticle() override;
    void setMode(ArticleMode mode) override;

    // The commands ("&Ajouter", "&Modifier" and a double-click, "&Supprimer",
    // "Calcul prix  ...").
    void addElement();
    void modifyElement();
    void deleteElement();
    void computePrices();
    // The quantity typed in the grid's "Qté" cell of `row`.
    void typeQuantity(int row, const QString &typed);

    // How the dialogs are shown (tests answer them here): the result of
    // Execute().
    std::function<int(TfrmAddElement &)> runElementDialog;
    std::function<int(TfmCalculPrix &)> runPriceDialog;
    // Run after a command changed the article row itself (its composed flag
    // or its prices): the card reloads what it shows.
    std::function<void()> articleChanged;

    QTableWidget *dbgCompose = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdModify = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdCalcul = nullptr;
    QList<tdv::data::BomElement> rows;

private:
    // The panel's texts (its section of the translation store).
    tdv::ui::Texts text{QStringLiteral("ArticleBomPanel")};
    QString articleCode() const;
    void report(tdv::data::BomChange change);
    void reload(int selectRow = -1);
    const tdv::data::BomElement *currentRow() const;
    ArticleMode mode_ = ArticleMode::Consultation;
    bool filling_ = false;
};

} // namespace tdv::catalogue
