#pragma once
// The payment modes every company shares (table REGLEMENT): the list
// TfmReglement (also the picker of the pro-forma and order cards: a
// double-click chooses, the caller reads the current row of
// DataModule1->Reglement) and the card TfmFicheModeReglement. A mode used by
// a payment line of any company folder is kept.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>
#include <memory>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace tdv::ui {
class DataSource;
class DBNavigator;
} // namespace tdv::ui

class TfmFicheModeReglement : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmFicheModeReglement(QWidget *owner = nullptr);
    ~TfmFicheModeReglement() override;
    int Execute();
    // Empty for a new mode; otherwise loads the current row of Reglement.
    // The navigator moves through the modes (each move loads the new
    // current one) until the card's fields are edited or a creation starts.
    void load(bool create);
    // "&Insérer": a new mode in the card (level 5 first).
    void Create();
    // "Supprimer": the list's delete (onDelete) on the mode shown, then the
    // card shows the mode that is current afterwards.
    void Delete();
    std::function<void()> onDelete;
    // The mode's code as it was when the card opened (empty: a creation).
    QString previousCode() const { return previousCode_; }

    QLineEdit *edLibelle = nullptr;
    QLineEdit *edCode = nullptr;
    QLineEdit *edJournal = nullptr;
    QLineEdit *edCompte = nullptr;
    QButtonGroup *types = nullptr;
    tdv::ui::DBNavigator *navigator = nullptr;
    QPushButton *cmdCreate = nullptr;
    QPushButton *cmdDelete = nullptr;

protected:
    bool validate() override;
    void apply() override;

private:
    // An entry is open (fields edited or a creation): the navigator waits.
    void setEntryOpen(bool open);

    QString previousCode_;
    bool loading_ = false;
    std::unique_ptr<tdv::ui::DataSource> source_;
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
};
