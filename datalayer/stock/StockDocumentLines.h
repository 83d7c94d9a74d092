#pragma once
// What the entry and exit cards need of an article when it becomes a line:
// the refusals of the choice and the line's proposed values, and the shown
// fields of their lines (the article's designation and the line's amount).
//
//   StockEntryLine line;
//   if (Refusal out = entryArticleLine(dm, entry, "A1", &line); !out.ok()) tell(out.text());
//   // line: quantity 1, the article's purchase price and default warehouse
//   addStockLineFields(lines, "Qte_entree");   // "Designation", "Montant" on a lines table

#include "datalayer/routines/Refusal.h"
#include "datalayer/stock/StockEntries.h"
#include "datalayer/stock/StockExits.h"

class TDataModule1;
namespace tdv::db {
class Table;
}

namespace tdv::data {

// The line an entry takes for the article `code`: quantity 1, the article's
// PU_ACHAT_HT and default warehouse. Refused (module "StockEntries"):
// strmsgArticleInexistant, strstrArticleBloquer (a blocked article while
// the user's setting refuses them), strstrItemAlreadyInserted.
Refusal entryArticleLine(TDataModule1 &dm, const StockEntry &entry, const QString &code,
                         StockEntryLine *line);

// The line an exit takes for the article `code`: quantity 1, the article's
// PU_REVIENT. Refused as exitArticleRefusal, and a blocked article
// (strstrArticleBloquer of module "StockExits") while the user's setting
// refuses them.
Refusal exitArticleLine(TDataModule1 &dm, const StockExit &exit, const QString &code, StockExitLine *line);

// Whether the company has an article and a supplier (a new entry needs
// both), an article and a warehouse (a new exit).
bool hasArticlesAndSuppliers(TDataModule1 &dm);
bool hasArticlesAndWarehouses(TDataModule1 &dm);

// Calculated fields of a stock document's lines: "Designation" (the
// article's name and reference as the user joins them) and "Montant"
// (quantity × PU).
void addStockLineFields(tdv::db::Table &lines, const char *quantityField);

} // namespace tdv::data
