#pragma once
// The dialog of a manual stock movement of the journal: label, article,
// price, warehouse and quantity, checked on "&OK" in the journal's order
// (tdv::data::StockJournal::checkManual), then the stock questions: an exit
// above the warehouse's stock is confirmed, and refused while negative
// stock is not allowed.
//
//   TfrmAddMouvement d(owner, dm, "S", caption);
//   if (d.execute() == tdv::ui::mrOk) journal.addManual(d.movement(), &number);

#include "datalayer/stock/StockJournal.h"
#include "platform/ui/Form.h"

class QLabel;
class QLineEdit;
class QDoubleSpinBox;
namespace tdv::ui::kit {
class LookupField;
}

namespace stocks {

class StocksModule;

class TfrmAddMouvement : public tdv::ui::Form {
    Q_OBJECT
public:
    // `kind` "E", "S", or empty when it edits a row.
    TfrmAddMouvement(QWidget *owner, StocksModule &dm, const QString &kind, const QString &caption);

    // Shows an existing row for editing.
    void setMovement(const tdv::data::ManualMovement &m);
    tdv::data::ManualMovement movement() const;
    // "&OK": the checks; true (and closed with mrOk) when they pass.
    bool confirm();

    QLineEdit *edLibelle = nullptr;
    tdv::ui::kit::LookupField *edArticle = nullptr;
    QDoubleSpinBox *edPuRevient = nullptr;
    tdv::ui::kit::LookupField *edDepot = nullptr;
    QDoubleSpinBox *edQuantite = nullptr;
    QLabel *lblInfoStock = nullptr;

private:
    void showDepotStock();

    StocksModule &dm_;
    QString kind_;
};

} // namespace stocks
