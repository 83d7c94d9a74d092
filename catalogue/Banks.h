#pragma once
// The banks every company shares: the list TfmListeBanque (also a picker:
// with `picker` set a double-click closes it with 1 and the caller reads the
// current row of DataModule1->banque) and the card TfmBanque. Payments hold a
// bank by its Initial: a bank whose Initial a payment of any company folder
// holds is neither deleted nor given another Initial.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>

class QLineEdit;

class TfmBanque : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmBanque(QWidget *owner = nullptr);
    int Execute();
    // Empty for a new bank; otherwise loads the current row of banque.
    void load(bool create);
    int savedCode() const { return code_; }

    QLineEdit *edNom = nullptr;
    QLineEdit *edCompte = nullptr;
    QLineEdit *edInitial = nullptr;
    QLineEdit *edAgence = nullptr;
    QLineEdit *edAdresse = nullptr;
    QLineEdit *edVille = nullptr;
    QLineEdit *edTitulaire = nullptr;

protected:
    bool validate() override;
    void apply() override;

private:
    int code_ = 0;
};

class TfmListeBanque : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmListeBanque(QWidget *owner = nullptr);
    int Execute();
    bool picker = false;
    std::function<int(TfmBanque &)> onCard;

private:
    void Create();
    void View();
    void Remove();
};
