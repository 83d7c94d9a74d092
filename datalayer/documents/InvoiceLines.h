#pragma once
// The lines of a client invoice being edited and the figures it shows
// before it is saved.
//
//   using namespace tdv::data;
//   if (auto out = addInvoiceArticle(*DataModule1, inv, code); !out.ok()) show(out.text());
//   InvoiceTotals t = draftInvoiceTotals(*DataModule1, inv, freight, freightRate);
//   auto [prefix, digits] = splitInvoiceNumber(u"FC000123");   // "FC", "000123"

#include "datalayer/documents/Invoices.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace tdv::db {
class Table;
}

namespace tdv::data {

// What choosing client `code` for an invoice gives: a refusal (unknown
// client; a client under the suspended-VAT regime on a new invoice, whose
// sale goes through an order; a blocked client when the user's setting
// refuses them), or the client's credit to show first when credit is
// allowed with a positive limit.
struct InvoiceClientChoice : Refusal {
    bool askCredit = false;
    tdv::db::Currency credit, balance, available;
};
InvoiceClientChoice invoiceClientChoice(TDataModule1 &dm, const QString &code, bool creating);

// Appends a line for article `code` to the open invoice: quantity 1 (the
// kind's quantity rule checks the stock and sets the price from the
// article's price grid, else its sale price), its VAT rate (0 for a
// VAT-exempt client) and its warehouse. A shortage the user refuses adds
// nothing (SilentAbort). Refused (nothing added) when the invoice is blocked or has no
// client yet, the article is unknown or blocked, or it stands on the
// invoice already (key strmsgAlreadyInserted). Writes nothing to the
// database.
Refusal addInvoiceArticle(TDataModule1 &dm, InvoiceEdit &inv, const QString &code);

// Whether adding article `code` asks first whether to go on ("… est
// soumis à la gestion des tarifs."): its price grid is enabled and the
// user's price-grid alert is on.
bool asksPriceGrid(TDataModule1 &dm, const QString &code);

// The eco-tax of each cached line whose article carries an eco-tax line:
// quantity x the line's price before tax, and that amount's tax at the
// line's rate; both 0 when `none` ("Ne pas calculer l'eco-taxe"). Lines of
// articles without eco-tax are left as they are. Writes nothing to the
// database.
void applyEcoTax(TDataModule1 &dm, tdv::db::Table &lines, bool none);

// The figures of the invoice as its cached lines stand now: each line's
// amounts rounded once, each total to the rounding step, the freight and its
// tax added as the saved invoice will show them, the eco-tax as the save
// will set it (none with `noEcoTax`). The stored tax rows and
// payments of a saved invoice are counted.
InvoiceTotals draftInvoiceTotals(TDataModule1 &dm, InvoiceEdit &inv, tdv::db::Currency freight,
                                 double freightRate, bool noEcoTax = false);

// A stored invoice shown without being edited (the kind's DocumentView with
// the lines' shown fields); null when there is no such invoice.
using InvoiceView = DocumentView;
std::unique_ptr<InvoiceView> openInvoiceView(tdv::db::Database &db, int invoiceId);
// The fields an invoice's lines show beside the stored ones: "Designation"
// (the article's name with its reference) and "Montant_HT" (net of the
// line's discount), on a lines dataset not yet open.
void addInvoiceLineFields(tdv::db::DataSet &lines);
// The name of client `code`; empty when there is none.
QString clientNameOf(tdv::db::Database &db, const QString &code);
// Every invoice id in the order the card steps through them (documentKeys).
QList<int> invoiceIds(tdv::db::Database &db);

// An invoice number as its two boxes show it: the leading capital letters
// (at most two) and the rest.
std::pair<QString, QString> splitInvoiceNumber(QStringView number);

} // namespace tdv::data
