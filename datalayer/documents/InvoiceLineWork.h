#pragma once
// Work on the lines of a saved client invoice from its card in consultation,
// each one unit of work that writes the database at once.
//
//   using namespace tdv::data;
//   if (Refusal out = checkUpdateInvoiceLineVat(dm, id); !out.ok()) return show(out.text());
//   if (ask()) updateInvoiceLineVat(dm, id);            // then recalculateInvoice(dm, id)
//   ArticleCancellation what = checkCancelInvoiceArticle(dm, id, lineId);   // nothing written
//   if (what.ok() && ask(what.name, what.deletesInvoice)) cancelInvoiceArticle(dm, id, lineId);

#include "datalayer/documents/Invoices.h"

#include <QString>

class TDataModule1;

namespace tdv::data {

// "Mettre à jour la TVA des lignes": each line of saved invoice `invoiceId`
// takes its article's VAT rate as the article card says it today, in one
// transaction. The stored totals are left as they are until the invoice is
// recalculated or saved again. Refused below level 3, for a client exempt
// from VAT (strmsgCannotEditClientExempt) and for a validated invoice.
Refusal updateInvoiceLineVat(TDataModule1 &dm, int invoiceId);
// Its refusals alone, for the question asked before (nothing written).
Refusal checkUpdateInvoiceLineVat(TDataModule1 &dm, int invoiceId);

// Cancelling the invoicing of one article of a saved invoice: every line of
// the invoice that carries the article of line `lineId` goes, with its
// pending-stock rows, and the stored totals and the open payment line follow.
// When no other article remains, the whole invoice is deleted as
// deleteInvoice does. One transaction; success only once committed.
struct ArticleCancellation : Refusal {
    QString article, name;       // the article's code and name
    bool deletesInvoice = false; // no other article remains: the invoice goes
};
// The checks alone, for the question asked before (nothing written): level
// 3 (4 when the invoice would go), not validated (strmsgFactureValider), not
// blocked, no delivered quantity on the article's lines (strmsgCannotDeleteItem),
// none of them posted to stock (strmsgCannotDeleteLine); the line must still be
// on the invoice (strmsgInvoiceLineGone).
ArticleCancellation checkCancelInvoiceArticle(TDataModule1 &dm, int invoiceId, int lineId);
// The same checks again under the locks, then the work.
ArticleCancellation cancelInvoiceArticle(TDataModule1 &dm, int invoiceId, int lineId);

} // namespace tdv::data
