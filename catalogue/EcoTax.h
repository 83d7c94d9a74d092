#pragma once
// Eco-tax categories and their lines (TfrmEcotaxe), common to every
// company, with the two entry dialogs. A line's category is chosen from the
// list of categories (no typed label without a number); a category with
// lines, and a line an article of any company folder carries, are kept.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
namespace tdv::db {
class Query;
class Table;
} // namespace tdv::db
namespace tdv::ui {
class DataSource;
}

class TfrmAddEcoTaxeCategorie : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmAddEcoTaxeCategorie(QWidget *owner = nullptr);
    QLineEdit *edCategorie = nullptr;
    QLineEdit *edDescription = nullptr;

protected:
    bool validate() override;
};

class TfrmAddEcoTaxeLigne : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmAddEcoTaxeLigne(QWidget *owner = nullptr);
    QLineEdit *edCode = nullptr;
    QComboBox *edCategorie = nullptr; // the categories; its data is CAT_ID
    QLineEdit *edLibelle = nullptr;
    QDoubleSpinBox *edTaxe = nullptr;
    QDoubleSpinBox *edPuHt = nullptr;
    int categoryId() const;

protected:
    bool validate() override;
};

class TfrmEcotaxe : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfrmEcotaxe(QWidget *owner = nullptr);
    ~TfrmEcotaxe() override;
    int Execute();
    tdv::db::Table &ecoTaxeCategorie;
    tdv::db::Query &QryEcoLigne;
    std::function<int(TfrmAddEcoTaxeCategorie &)> onCategory;
    std::function<int(TfrmAddEcoTaxeLigne &)> onLine;

private:
    void saveCategory(bool create);
    void saveLine(bool create);
    void removeCategory();
    void removeLine();
    void followCategory();
    std::unique_ptr<tdv::db::Table> categories_;
    std::unique_ptr<tdv::db::Query> lines_;
    std::unique_ptr<tdv::ui::DataSource> categoriesSource_;
    std::unique_ptr<tdv::ui::DataSource> linesSource_;
};
