#pragma once
// Manual stock exits ("bons de sortie", BS): articles taken out of their own
// main warehouse and put into a destination structure (a warehouse of the
// company). Saving moves nothing; the validation posts, for each line, an
// entry at the destination and an exit from the article's main warehouse.
//
// Every write is one unit of work under the write locks of its tables, in
// one transaction; the level is checked before any lock. Refusals come back
// as a Refusal of module "StockExits", nothing written. A busy table:
// EngineError TableBusy. Any other engine error: rolled back, logged, shown,
// SilentAbort.
//
//   StockExit x = newStockExit(dm);                   // "BS" + "0001", today
//   x.codeDepot = "D2"; x.lines.append({.codeArticle = "A1", .quantite = 2});
//   if (Refusal out = saveStockExit(dm, x); !out.ok()) tell(out.text());
//   validateStockExit(dm, x.id);                       // D2 +2, A1's main warehouse -2

#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class TDataModule1;

namespace tdv::data {

struct StockExitLine {
    int numLigne = 0; // 0: a new line
    QString codeArticle;
    double quantite = 0;
    db::Currency pu; // empty: the article's PU_REVIENT when saved
    // Written by the validation, read only here.
    QString numMvt;
    double pamp = 0;
    bool valider = false;
};

struct StockExit {
    QString id; // empty: not stored yet
    QString prefix;
    QString number; // the digits of the exit number
    QDate dateBs;
    QString codeDepot; // the destination
    QString note;
    QList<StockExitLine> lines;
    bool valider = false; // read only
    // The request the exit answers (read only: neither the card nor the
    // list writes them).
    QString numRequete;
    QDate dateRequete;
    QString numBs() const { return prefix.trimmed() + number.trimmed(); }
};

// A new exit: the exit prefix of the codification table and the next number
// of the current year, split; today.
StockExit newStockExit(TDataModule1 &dm);
std::optional<StockExit> stockExit(TDataModule1 &dm, const QString &id);
QList<StockExit> stockExits(TDataModule1 &dm);

// Whether `code` may be taken out to `destination` by `exit` (the card asks
// when the article is chosen, the save again): strmsgArticleInexistant,
// strmsgStockNotManaged, strmsgMainStore (the destination is the article's
// main warehouse), strstrItemAlreadyInserted (already a line of the exit).
Refusal exitArticleRefusal(TDataModule1 &dm, const StockExit &exit, const QString &code);

// Stores header and lines (level 3). Refused, nothing written:
// strmsgAccessLevel, strmsgEnterNumBs (no digits), strmsgDateBsObligatoire,
// strmsgDestination (no destination), strmsgBsAlreadyUsed (the number of
// another exit of the same year), strmsgMissingQtyOrId, the article's
// refusals, strmsgAlreadyValidated, strmsgExitGone.
Refusal saveStockExit(TDataModule1 &dm, StockExit &exit);

// Deletes an exit (level 3). Refused: strmsgAlreadyValider,
// strmsgCannotDeleteLine (a line already moved stock), strmsgExitGone.
Refusal deleteStockExit(TDataModule1 &dm, const QString &id);

// Validates the exit (level 4), under the write locks of the exit tables,
// Article, Mvt_Stk, Compose and det_dep, in one transaction. Every check
// comes before any write: an article without a stock row at its main
// warehouse (strmsgArticleInexistant with its code), a main warehouse short
// of the quantity while negative stock is off (strmsgStockInsuffisant with
// its code). Then each line: a stock-managed article enters the destination
// and leaves its main warehouse by the line quantity; a composite article
// with the bills of materials expanded (mode "v") moves each stock-managed
// element by element quantity × line quantity instead, out of the composite's
// main warehouse. Each movement through the ledger (its own before and after
// values); a missing destination row is made. Lines get the PAMP before the
// exit, their last entry movement and their flag; the header its flag.
// Refused: strmsgAlreadyValider, strmsgExitGone, strmsgNoLine.
Refusal validateStockExit(TDataModule1 &dm, const QString &id);

QString stockExitEntryLabel(const QString &numBs);
QString stockExitElementLabel(const QString &composite, const QString &numBs);
QString stockExitLabel(const QString &numBs);

} // namespace tdv::data
