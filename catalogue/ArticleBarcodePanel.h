#pragma once
// The article card's bar-code box: the yellow box "Code à barre " with its
// clear button, the list "Type code barre " (chosen with the mouse only), a
// hint under it, and the drawn bar code with its popup menu ("Imprimer..."
// prints labels, "Sauvegarder..." writes the drawn symbol as a picture).
//
// In consultation, Enter looks the typed code up: the article that has it
// is shown (articleFound), or the code can be given to the article shown
// (access level 3, then one write under the annex table's lock). During
// creation and modification the code goes into the annex row the card is
// editing; checkBeforeSave refuses a code another article has.

#include "catalogue/ArticlePanel.h"
#include "platform/report/ReportModel.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tdv::catalogue {

// The drawn bar code: the symbol of code() in symbology(), its text under
// the bars; a code the symbology cannot draw shows why instead.
class BarcodeView : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeView(QWidget *parent = nullptr);
    QString code() const { return code_; }
    void setCode(const QString &code);
    tdv::report::Symbology symbology() const { return symbology_; }
    void setSymbology(tdv::report::Symbology symbology);
    QString problem() const { return problem_; }
    QSize sizeHint() const override { return {220, 90}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString code_;
    tdv::report::Symbology symbology_ = tdv::report::Symbology::Code128;
    QString problem_;
};

class ArticleBarcodePanel : public ArticlePanel {
    Q_OBJECT
public:
    explicit ArticleBarcodePanel(QWidget *parent);

    void refreshArticle() override;
    void setMode(ArticleMode mode) override;
    // The bar code must belong to no other article; the box's code and the
    // chosen type go into the annex row (an empty box empties it).
    void checkBeforeSave() override;
    // "O&utils" > "Code à barre" > "Imprimer...", "Sauvegarder...".
    QList<PanelCommand> commands() override;

    // The stored name of the chosen symbology ("bcEAN_13", "bcQRCode"...);
    // empty when none is chosen.
    QString typeName() const;
    // Chooses the list entry of a stored name (none for an empty or unknown one).
    void selectType(const QString &typeName);
    // Enter in the box, as the key does.
    void enterPressed();
    // The label sheet of the article shown; "Sauvegarder...".
    void printLabels();
    void saveBarcodePicture();

    QLabel *lblCodeBarre = nullptr;
    QLineEdit *edCodeBarre = nullptr;
    QToolButton *btnClear = nullptr;
    QLabel *lblType = nullptr;
    QComboBox *cbTypeCodeBarre = nullptr;
    QLabel *lblHint = nullptr;
    BarcodeView *Barcode1 = nullptr;
    QMenu *popBarcode = nullptr;

Q_SIGNALS:
    // Consultation: the scanned code belongs to this article, now the data
    // module's current article and annex row (the card shows it and makes
    // its designation blink).
    void articleFound(const QString &codeArticle);
    // Consultation: the annex row was written and read again (the card
    // refreshes its navigator, warehouse grid and panels).
    void annexChanged();

private:
    void typeChosen(int index);
    void textChanged(const QString &text);
    void textEdited(const QString &text);
    void setAnnexBarcode(const QString &code);
    void drawCode(const QString &code);
    QString currentArticle() const;

    ArticleMode mode_ = ArticleMode::Consultation;
    QString loaded_; // the bar code read with the article (a change is recognised against it)
    tdv::report::Symbology symbology_ = tdv::report::Symbology::Code128;
    bool noType_ = true;
    QAction *mnBarcode_ = nullptr;
};

} // namespace tdv::catalogue
