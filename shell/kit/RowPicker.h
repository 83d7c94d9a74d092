#pragma once
// A modal pick-list of rows the data layer returned: a kit::RowTable with
// OK and Cancel, a double-click choosing. The cards use it where a choice is
// among a document's own rows (the invoices a credit note may credit, the
// order lines a delivery note may deliver).
//
//   RowPick pick{"dlgFactures", "Factures du client CL01", "dbgFactures", "TfmAvoir", columns, rows};
//   pick.size = {560, 320};
//   if (const std::optional<QVariant> key = pickRow(this, pick)) use(key->toInt());

#include "platform/ui/kit/RowTable.h"

#include <QSize>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

struct RowPick {
    QString dialogName, title;
    QString gridName, section; // the grid's name and its titles' translation section
    QList<tdv::ui::kit::Column> columns;
    QList<tdv::ui::kit::RowTable::Row> rows;
    QSize size{600, 320};
    // Colours the rows once they are in the grid.
    std::function<void(tdv::ui::kit::RowTable &)> decorate;
};

// The chosen row's key; nothing when cancelled or when no row is current.
std::optional<QVariant> pickRow(QWidget *owner, const RowPick &pick);
