#pragma once
// The serial numbers of one document line's article ("N° de séries
// d'articles"): every number of the article, whatever document it belongs
// to; "A&jouter" starts a new number in the grid (stored in stock with the
// line's document number and date at "&Valider" or "&OK"), "&Etat du n°"
// sends the current number out with the document and back into stock,
// "&Supprimer" drops the row being entered or deletes the current number
// after a question, "&Localiser" finds a number letter case aside. Every
// read and write is tdv::data's (SerialNumbers.h).
//
//   TfmNumeroSerie dialog(owner, *DataModule1);
//   dialog.SetMode("FactureClient");       // "commande", "SortieStock", "factureAchat", "BonLivraison"
//   if (dialog.SetLine(lineId)) dialog.execute();
//
// The cards reach it through ShowSerialNumbers (their static hooks).

#include "datalayer/stock/SerialNumbers.h"
#include "platform/ui/Form.h"

#include <QList>

class QLabel;
class QPushButton;
class QTimer;
class TDataModule1;
namespace tdv::ui::kit {
class RowTable;
}

class TfmNumeroSerie : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmNumeroSerie(QWidget *owner, TDataModule1 &dm);
    ~TfmNumeroSerie() override;

    // The caller's mode word (letter case included).
    void SetMode(const QString &mode) { mode_ = mode; }
    QString mode() const { return mode_; }
    // The stored line of the mode's card (its num_ligne): its article's
    // numbers are shown. A delivery-note line delivering an order or invoice
    // line takes that line and its mode. False (told) when there is none.
    bool SetLine(int lineId);
    // A caller that has the line's document and article at hand.
    void SetDocument(const tdv::data::SerialDocument &document);
    const tdv::data::SerialDocument &document() const { return doc_; }

    // The commands of the buttons.
    void add();
    bool valider();
    void supprimer();
    void toggleState();
    bool locate();
    void ok();
    void cancelDialog();

    // The list as shown, and whether a new number is being entered (its row
    // is the last; the number and date cells are editable).
    const QList<tdv::data::SerialNumber> &numbers() const { return numbers_; }
    bool entering() const { return entering_; }
    int currentIndex() const;
    void setCurrentIndex(int row);
    // The row being entered: its number and date cells.
    void typeNumber(const QString &number);
    void typeDate(const QDate &date);

    tdv::ui::kit::RowTable *dbgNumSerie = nullptr;
    QLabel *BlinkingArticle = nullptr;
    QLabel *lblRecord = nullptr;
    QPushButton *cmdAjouter = nullptr;
    QPushButton *cmdSupprimer = nullptr;
    QPushButton *cmdValider = nullptr;
    QPushButton *cmdEtat = nullptr;
    QPushButton *cmdLocaliser = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdAnnuler = nullptr;
    QPushButton *cmdAide = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool canClose() override;

private:
    void activate();
    void reload(int selectId = 0);
    void showCounter();
    void updateButtons();
    void endEntry();
    QString caption() const;
    bool told(const tdv::data::Refusal &out);

    TDataModule1 &dm_;
    QString mode_;
    tdv::data::SerialDocument doc_;
    QList<tdv::data::SerialNumber> numbers_;
    bool entering_ = false;
    QTimer *blink_ = nullptr;
};

// Opens the dialog modally on the stored line `lineId` of the card of
// `mode` (nothing when the line is gone: told).
void ShowSerialNumbers(QWidget *owner, const QString &mode, int lineId);
