#pragma once
// The payment modes every company shares (table REGLEMENT): the list
// TfmReglement (also the picker of the pro-forma and order cards: a
// double-click chooses, the caller reads the current row of
// DataModule1->Reglement) and the card TfmFicheModeReglement. A mode used by
// a payment line of any company folder is kept.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

class TfmFicheModeReglement : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmFicheModeReglement(QWidget *owner = nullptr);
    int Execute();
    // Empty for a new mode; otherwise loads the current row of Reglement.
    void load(bool create);
    // The mode's code as it was when the card opened (empty: a creation).
    QString previousCode() const { return previousCode_; }

    QLineEdit *edLibelle = nullptr;
    QLineEdit *edCode = nullptr;
    QLineEdit *edJournal = nullptr;
    QLineEdit *edCompte = nullptr;
    QButtonGroup *types = nullptr;

protected:
    bool validate() override;
    void apply() override;

private:
    QString previousCode_;
};

class TfmReglement : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmReglement(QWidget *owner = nullptr);
    int Execute();
    // A picker closes on a double-click; otherwise it opens the card.
    bool picker = false;
    // Runs the card (tests fill it here); default: shown modally.
    std::function<int(TfmFicheModeReglement &)> onCard;

private:
    void Create();
    void View();
    void Remove();
    QString text(const char *key, const QString &fallback) const;
};
