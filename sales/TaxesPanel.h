#pragma once
// The other taxes of a saved document, as a page of its card: the tax rows
// in a kit::RowTable, "Insérer une taxe" and "Annuler insertion", and their
// total. The card runs the commands (its own checks and units of work) and
// shows the rows again after each.
//
//   auto *taxes = new TaxesPanel(card, "TfmFacture", tabs);
//   tabs->addTab(taxes, "Autres taxes");
//   taxes->onAdd = [&] { card.addTax(); };  taxes->onRemove = [&] { card.removeTax(); };
//   taxes->showRows(tdv::data::invoiceTaxes(dm, id));   // or showRows({}) while editing
//   taxes->grid()->currentKey();                          // the current tax row

#include "datalayer/documents/Invoices.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
namespace tdv::ui {
class Form;
namespace kit {
class RowTable;
}
} // namespace tdv::ui

class TaxesPanel : public QWidget {
public:
    // `section`: the translation section of the card's texts.
    TaxesPanel(tdv::ui::Form &card, const QString &section, QWidget *parent);

    // The document's tax rows and their total; nothing (not even a total)
    // while no stored document is shown.
    void showRows(const std::optional<QList<tdv::data::InvoiceTaxRow>> &rows);
    tdv::ui::kit::RowTable *grid() const { return grid_; }

    std::function<void()> onAdd, onRemove;

private:
    tdv::ui::kit::RowTable *grid_ = nullptr;
    QLabel *total_ = nullptr;
};
