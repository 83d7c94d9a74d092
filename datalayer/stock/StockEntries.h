#pragma once
// Stock entries ("bons d'entrée", BE): goods that come into stock outside
// the purchase cycle, saved as a document, moved into stock by their
// validation, and turned into supplier orders once validated.
//
// Every write is one unit of work under the write locks of its tables, in
// one transaction; the user's level is checked before any lock. Refusals
// come back as a Refusal of module "StockEntries", nothing written. A table
// held by another workstation: EngineError TableBusy, nothing written. Any
// other engine error is rolled back, logged, shown, then SilentAbort.
//
//   StockEntry e = newStockEntry(dm);                 // "BE" + "0001", today
//   e.codeFour = "F1"; e.lines.append({.codeArticle = "A1", .quantite = 4, .pu = Currency(250)});
//   if (Refusal out = saveStockEntry(dm, e); !out.ok()) tell(out.text());   // e.id set
//   validateStockEntry(dm, e.id, /*updateSupplier*/ false);  // movements, stock, PAMP, flags
//   QString order;
//   transferStockEntries(dm, {e.id}, &order);         // one supplier order "CF0001"

#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TDataModule1;

namespace tdv::data {

struct StockEntryLine {
    int numLigne = 0; // 0: a new line
    QString codeArticle;
    double quantite = 0;
    db::Currency pu;
    QString codeDepot; // empty: the article's default warehouse
    // Written by the validation, read only here.
    QString numMvt;
    double pamp = 0;
    bool valider = false;
};

struct StockEntry {
    QString id; // empty: not stored yet
    QString prefix;
    QString number; // the digits of the request number
    QDate dateRequete;
    QString numBe;
    QDate dateBe;
    QString codeFour;
    QString note;
    QList<StockEntryLine> lines;
    // Set by the validation and the transfer, read only here.
    bool valider = false;
    bool transferer = false;
    QString numCommande;
    // The request number as stored: prefix then digits.
    QString numRequete() const { return prefix.trimmed() + number.trimmed(); }
};

// A new entry: the entry prefix of the codification table and its next
// number ("BE" + "0001"), split into prefix and digits; dates today.
StockEntry newStockEntry(TDataModule1 &dm);
// The stored entry with its lines; nothing when it is gone.
std::optional<StockEntry> stockEntry(TDataModule1 &dm, const QString &id);
// Every entry (lines left empty), in key order.
QList<StockEntry> stockEntries(TDataModule1 &dm);

// Stores header and lines together (level 3). Refused, nothing written:
// strmsgAccessLevel, strmsgRequeteObligatoire (no digits), strstrDateRequeteObligaoire,
// strmsgMissingIDorQty (no line, a line without article or quantity above 0),
// strmsgMissingPirce (a unit price of 0 or below), strstrItemAlreadyInserted
// (an article twice), strmsgNumBeAlreadyUsed (the voucher number of another
// entry of the same supplier), strstrNumRequeteAlreadyUsed (the request
// number of another entry, letter case aside), strEntreeAlreadyValidated,
// strmsgEntryGone. Sets entry.id and each line's numLigne; the lines keep
// the request digits and date.
Refusal saveStockEntry(TDataModule1 &dm, StockEntry &entry);

// Deletes an entry that moved no stock (level 3). Refused:
// strmsgAlreadyValidated, strmsgCannotDeleteLine (a line already posted),
// strmsgEntryGone.
Refusal deleteStockEntry(TDataModule1 &dm, const QString &id);

// Validates the entry (level 4): under the write locks of the entries, their
// lines, Article, Art_anx, Mvt_Stk and det_dep, in one transaction, each line
// of a stock-managed article posts an entry movement "M" labelled
// "Entrées de stock BE n°  <request number>" at the line's warehouse (else the
// article's), its warehouse row made when missing, the stock and PAMP moved
// through the ledger; every line gets its movement number, the PAMP after the
// postings and its flag, then the header its flag. With updateSupplier the
// articles' annex rows name the entry's supplier. Refused:
// strmsgAlreadyValidated (with the request number), strmsgEntryGone,
// strmsgNoLine. A failure half-way leaves nothing posted.
Refusal validateStockEntry(TDataModule1 &dm, const QString &id, bool updateSupplier);

// Copies the entry into a new one (level 3): new key, next request number of
// the current year, today's request date, neither validated nor transferred,
// note emptied; supplier, voucher number and date kept. *newId gets its key.
Refusal duplicateStockEntry(TDataModule1 &dm, const QString &id, QString *newId = nullptr);

// Turns validated entries of one supplier into one supplier order (level 3):
// one entry gives one order line per entry line; several give one line per
// article with the quantities summed at the price of the first entry (in the
// order given) that has it. The number comes from the "CF" counter with the
// year's uniqueness check; header, lines (fully received), totals and the
// entries' transferred flag and order number (and, for a grouping, their
// note) in one transaction. Refused, nothing written: strmsgThereIsNoSelection,
// strmsgThatIsDifferentSupplier, strmsgSelectionHasMultiValidation,
// strmsgSelectionHasMultiTransfer, strmsgEntryGone. *numCommande gets the number.
Refusal transferStockEntries(TDataModule1 &dm, const QStringList &ids, QString *numCommande = nullptr);

// Whether the request dates of the entries are not all of the first one's
// month (the year is not compared): the grouping asks before going on.
bool entriesOfSeveralMonths(TDataModule1 &dm, const QStringList &ids);

// The label of an entry's movements.
QString stockEntryMovementLabel(const QString &numRequete);

} // namespace tdv::data
