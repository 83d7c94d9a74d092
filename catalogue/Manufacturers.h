#pragma once
// The company's manufacturers: the list TfmListeLabo and the card TfmLabo.
// A manufacturer a serial number uses is kept; a new one gets the first free
// code ("0001" in an empty company); a changed code follows into the brands
// and serial numbers, and only while nobody else is connected. The web
// button opens http and https addresses only.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>

class QLineEdit;
class QToolButton;

class TfmLabo : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmLabo(QWidget *owner = nullptr);
    int Execute();
    // A new manufacturer (with the next free code) or the current row.
    void load(bool create);
    QString previousCode() const { return previousCode_; }

    QLineEdit *edCodeLabo = nullptr;
    QLineEdit *edNom = nullptr;
    QLineEdit *edMail = nullptr;
    QLineEdit *edSiteWeb = nullptr;
    QToolButton *cmdWeb = nullptr;

protected:
    bool validate() override;
    void apply() override;

private:
    QString previousCode_;
    QString countryCode_;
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
    QString text(const char *key, const QString &fallback) const;
};
