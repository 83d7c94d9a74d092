#pragma once
// Sales representatives (TfmListeCommerciaux, dialog TfrmCommerciaux): the
// list, and on its "&Commandes" tab the client orders of the current
// representative with the commission each earns and the totals.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabBar;
class QToolButton;
namespace tdv::db {
class Query;
}
namespace tdv::ui {
class DataSource;
}

class TfrmCommerciaux : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfrmCommerciaux(QWidget *owner = nullptr);
    int Execute();
    QVariantMap values() const;
    QLineEdit *edNom = nullptr;
    QLineEdit *edPrenom = nullptr;
    QLineEdit *edAdresse = nullptr;
    QSpinBox *edCp = nullptr;
    QLineEdit *edVille = nullptr;
    QLineEdit *edTel = nullptr;
    QLineEdit *edFax = nullptr;
    QLineEdit *edMail = nullptr;
    QDoubleSpinBox *edComission = nullptr;
    QLineEdit *edCboPays = nullptr; // the country's name; picked, never typed
    QToolButton *cmdPays = nullptr;
    QString countryCode;
    // The country's code and name picked by the user; nothing when the pick
    // was cancelled. Tests replace it.
    std::function<std::optional<std::pair<QString, QString>>()> pickCountry;

protected:
    bool validate() override;
};

class TfmListeCommerciaux : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmListeCommerciaux(QWidget *owner = nullptr);
    ~TfmListeCommerciaux() override;
    int Execute();
    std::function<int(TfrmCommerciaux &)> onEntry;
    tdv::db::Query &QryCommerciaux;
    tdv::db::Query &QryCommande;
    QLabel *lblTotalHt = nullptr;
    QLabel *lblTotalCommission = nullptr;
    QTabBar *tabs = nullptr;

private:
    void Create();
    void Modify();
    void followRepresentative();
    void reopen();
    // Before the representatives: their country names are looked up here.
    std::unique_ptr<tdv::db::Query> countries_;
    std::unique_ptr<tdv::db::Query> representatives_;
    std::unique_ptr<tdv::db::Query> orders_;
    std::unique_ptr<tdv::ui::DataSource> representativesSource_;
    std::unique_ptr<tdv::ui::DataSource> ordersSource_;
};
