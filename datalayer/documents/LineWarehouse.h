#pragma once
// Changing the warehouse a sales document's lines are taken from, with their
// pending-stock rows, as one unit of work (the line warehouse dialog).
//
//   using namespace tdv::data;
//   WarehouseChange c{.depot = "DP0002", .documentKey = invoiceId, .lineId = line, .allLines = false};
//   if (auto out = changeLineWarehouse(*DataModule1, *documentKind(u"FC"), c); !out.ok()) show(out.text());
//   // the card then reads its lines again
//
// Every line concerned is checked before any is written: none may have moved
// stock, its article must be held in the chosen warehouse, and (negative
// stock not allowed) the chosen warehouse must have stock available for it.
// Then the lines and their pending rows move together. Refused below access
// level 4. A busy table raises EngineError TableBusy, nothing written.

#include "datalayer/documents/Invoices.h"
#include "datalayer/schema/DocumentKind.h"

#include <QString>
#include <QVariant>

class TDataModule1;

namespace tdv::data {

struct WarehouseChange {
    QString depot;        // the chosen warehouse's code
    QVariant documentKey; // the document's header key
    int lineId = 0;       // the current line (num_ligne) when not every line
    bool allLines = false;
};

Refusal changeLineWarehouse(TDataModule1 &dm, const DocumentKind &kind, const WarehouseChange &change);

} // namespace tdv::data
