#pragma once
// The composed article's prices against what its elements add up to
// (quantity times each element's price), with the differences; the ticked
// sums can be written into the article. Works on the data module's current
// article; the card reloads the article afterwards.

#include "datalayer/articles/Composition.h"
#include "platform/ui/Form.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TfmCalculPrix : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmCalculPrix(QWidget *owner = nullptr);

    // Shows the window modally; nothing to read back.
    int Execute();
    // Reads the article and its elements again and shows the six amounts.
    void compare();
    // "&Affecter le calcul dans l'article": writes the ticked sums and closes.
    void assign();

    QCheckBox *chkPuHt = nullptr;
    QCheckBox *chkPuVenteHt = nullptr;
    QCheckBox *chkPuVenteTTc = nullptr;
    // Row 0 purchase, row 1 sale; columns article, elements, difference.
    QLabel *amounts[2][3] = {};
    QPushButton *cmdAffecter = nullptr;
    QPushButton *cmdCancel = nullptr;
    tdv::data::ComposedPrices prices;

protected:
    void showEvent(QShowEvent *event) override;

private:
};
