#pragma once
// "Mettre à jour la TVA des lignes", shared by the sales documents with
// lines (the client invoice, the client order): every line of the document
// takes its article's current VAT rate. Inside the caller's transaction,
// under its lock of the lines table; the caller checks the document first
// and brings its totals in line afterwards.
//
//   applyArticleVatRates(dm, *documentKind(u"CC"), QStringLiteral("CC0007"));
//   storeOrderTotals(dm, "CC0007");

#include <QVariant>

class TDataModule1;

namespace tdv::data {

struct DocumentKind;

void applyArticleVatRates(TDataModule1 &dm, const DocumentKind &kind, const QVariant &key);

} // namespace tdv::data
