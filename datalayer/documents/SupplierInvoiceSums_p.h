#pragma once
// The one way a supplier invoice's lines add up to its stored totals, shared
// by the stored recalculation (RecalculerFactureAchat) and the figures of an
// invoice being edited (SupplierInvoiceEdit::draftTotals).

#include "datalayer/TDataModule1.h"

namespace tdv::data {

// Adds one line to totalHt, remise and totalTva of f as the stored totals
// count it: each amount rounded to the amount decimals (the sums are
// step-rounded once every line is in, RoundToStep).
void addSupplierInvoiceLine(TDataModule1::SupplierInvoiceFigures &f, double quantity, tdv::db::Currency pu,
                            double discountRate, double taxRate);

} // namespace tdv::data
