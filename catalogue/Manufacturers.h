#pragma once
// The company's manufacturers: the list TfmListeLabo and the card TfmLabo.
// A manufacturer a serial number uses is kept; a new one gets the first free
// code ("0001" in an empty company); a changed code follows into the brands
// and serial numbers, and only while nobody else is connected. The web
// button opens http and https addresses only; the mail button hands the
// stored address to the mail assistant, and stays disabled while the
// extensions library offers none.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include "platform/db/dataset/Query.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLineEdit;
class QToolButton;
namespace tdv::ui {
class DataGrid;
class DataSource;
} // namespace tdv::ui

class TfmLabo : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmLabo(QWidget *owner = nullptr);
    ~TfmLabo() override;
    int Execute();
    // A new manufacturer (with the next free code) or the current row.
    void load(bool create);
    QString previousCode() const { return previousCode_; }

    QLineEdit *edCodeLabo = nullptr;
    QLineEdit *edNom = nullptr;
    QLineEdit *edMail = nullptr;
    QLineEdit *edSiteWeb = nullptr;
    QToolButton *cmdWeb = nullptr;
    QToolButton *cmdMail = nullptr;
    QLineEdit *edCboPays = nullptr; // the country's name; picked, never typed
    QToolButton *cmdPays = nullptr;
    tdv::ui::DataGrid *dbgNumSerie = nullptr;
    // The manufacturer's serial numbers (its stored code), by article name.
    tdv::db::Query QryNumSerie;

    // The country's code and name picked by the user; nothing when the pick
    // was cancelled. Tests replace it; by default the shared search dialog
    // lists the common countries by name.
    std::function<std::optional<std::pair<QString, QString>>()> pickCountry;
    // The country button: the picked country (code and name) replaces the
    // card's one.
    void PickCountry();
    // The mail button: refused for a manufacturer not stored yet and for an
    // empty address; otherwise the mail assistant opens on the address.
    void SendMail();
    QString countryCode() const { return countryCode_; }

protected:
    bool validate() override;
    void apply() override;

private:
    void refreshSerials();

    QString previousCode_;
    QString countryCode_;
    std::unique_ptr<tdv::ui::DataSource> serialsSource_;
};

class TfmListeLabo : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmListeLabo(QWidget *owner = nullptr);
    int Execute();
    bool picker = false;
    std::function<int(TfmLabo &)> onCard;

private:
    void Create();
    void View();
    void Remove();
};
