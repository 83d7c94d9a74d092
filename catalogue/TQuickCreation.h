#pragma once
// Quick creation of articles from the article picker: code (proposed under
// the company's prefix), family, designation, reference, purchase price and a
// sale price fixed by its TTC or HT amount or by a margin; the tax and the
// margin show as they are worked out. "&Valider" creates the article (its
// annex and stock rows with it), "&Ajouter" starts another one, "&Terminer"
// or Escape closes. The writes are the data layer's
// (datalayer/articles/QuickArticle.h).
//
//   TQuickCreation dialog(this);
//   dialog.SetMode("quickliste");                  // proposes the next code when shown
//   dialog.execute();
//   for (const QString &code : dialog.createdCodes()) …

#include "datalayer/articles/QuickArticle.h"
#include "platform/ui/Form.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tdv::ui {
class NumericEdit;
}

class TQuickCreation : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TQuickCreation(QWidget *owner = nullptr);
    ~TQuickCreation() override;

    void SetMode(const QString &mode) { Mode = mode; }

    // The prices from the boxes, shown in the summary ("Calculer prix").
    void calculate();
    // "&Valider": refusals in a box (boxes kept as typed), else the article.
    void validate();
    // "&Ajouter": empty boxes, the next code.
    void addAnother();
    // Takes the family (its tax rate) as if chosen in the family picker.
    void setFamily(const QString &code);

    // The codes of the articles created while the dialog was open.
    const QStringList &createdCodes() const { return created_; }

    QLineEdit *edCodeBase = nullptr;
    QLineEdit *edCode = nullptr;
    QLineEdit *edFamille = nullptr;
    QToolButton *cmdFamille = nullptr;
    QLineEdit *edDesignation = nullptr;
    QLineEdit *edReference = nullptr;
    QRadioButton *rbTtc = nullptr;
    QRadioButton *rbHt = nullptr;
    QRadioButton *RbMarge = nullptr;
    tdv::ui::NumericEdit *edPuTtc = nullptr;
    tdv::ui::NumericEdit *edPuHt = nullptr;
    tdv::ui::NumericEdit *edMarge = nullptr;
    tdv::ui::NumericEdit *edPuAchat = nullptr;
    QLabel *lblMarge = nullptr;
    QLabel *lblTva = nullptr;
    QLabel *lblMontantTva = nullptr;
    QListWidget *ItemsGrid = nullptr;
    QPushButton *cmdCalc = nullptr;
    QPushButton *cmdValider = nullptr;
    QPushButton *cmdTerminer = nullptr;
    QPushButton *cmdAjouter = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void proposeCode();
    void pickFamily();
    void modeChanged();
    void suggest(const QString &typed);
    void takeSuggestion();
    tdv::data::QuickArticle typed() const;
    QString money(double value) const;

    QString Mode;
    double TauxTaxe = 0;
    int CodeTaxe = 0;
    tdv::data::QuickPrices prices_;
    QStringList created_;
};
