#pragma once
// Creating an article in one step from a document (code, family, designation,
// reference, purchase price and a sale price fixed one of three ways). The
// rest of the article (limits, warehouses, photo, price grid) is completed on
// the article card later.
//
//   using namespace tdv::data;
//   ArticleCodeProposal next = proposeArticleCode(dm);        // "AR" + "0005"
//   QuickArticle a{next.prefix, next.number, "F01", "Vis 4x40", "", SalePriceMode::Ttc, 119};
//   QuickPrices p = quickArticlePrices(a, familyTax(dm, "F01").rate);   // HT 100, tax 19 at 19 %
//   QuickArticleCreated out = createQuickArticle(dm, a);      // article, annex and stock rows, or nothing
//   if (!out.refusal.ok()) … out.refusal.text()               // nothing written; say why
//
// Amounts are rounded to the company's money decimals; the tax is always the
// rounded amount of price × rate, never an amount at a rounded rate.

#include "datalayer/routines/Refusal.h"

#include <QString>

class TDataModule1;

namespace tdv::db {
class Table;
}

namespace tdv::data {

// How the sale price is fixed; the stored price mode is 3, 1 and 2.
enum class SalePriceMode { Ttc, Ht, Margin };
int priceModeCode(SalePriceMode mode);

struct QuickArticle {
    QString prefix; // letters before the number ("AR")
    QString number; // the rest of the code ("0005")
    QString family;
    QString designation;
    QString reference;
    SalePriceMode mode = SalePriceMode::Ttc;
    double typedPrice = 0;    // the TTC price, the HT price or the margin percent, as the mode says
    double purchasePrice = 0; // excluding tax

    QString code() const { return prefix + number; }
};

struct QuickPrices {
    double priceHt = 0;
    double priceTtc = 0;
    double taxAmount = 0;
    double marginAmount = 0;  // sale price excluding tax minus purchase price
    double marginPercent = 0; // on the purchase price; 0 without one
};

// The sale prices for `article` at `ratePercent`.
QuickPrices quickArticlePrices(const QuickArticle &article, double ratePercent);

// The next free code under the company's article prefix, split as the
// dialog shows it: the leading capitals, then the rest.
struct ArticleCodeProposal {
    QString prefix;
    QString number;
    QString code() const { return prefix + number; }
};
ArticleCodeProposal proposeArticleCode(TDataModule1 &dm);

// The family's label and tax; found is false for an unknown family.
struct FamilyTax {
    bool found = false;
    QString label;
    int taxCode = 0;
    double rate = 0;
};
FamilyTax familyTax(TDataModule1 &dm, const QString &family);

// Refusals of section "TQuickCreation": strmsgAccessLevel (the user's level
// is below 3, detail "3"), strmsgCodeObligatoire (no number after the
// prefix), strmsgDesObligatoire, strmsgFamilleObligatoire,
// strmsgItemIdAlreadyUsed (an article has this code, letter case aside),
// strmsgItemNameAlreadyUsed (no reference, and an article has this
// designation), strmsgWithSameRef (an article has this designation with this
// reference), strmsgCatItemNotExists (unknown family), strmsgUndefinedPriceHt
// / strmsgUndefinedPriceTTC (a price not above 0 in that mode).

// The first reason `article` cannot be created as typed (done when it can).
// Asked again inside createQuickArticle's transaction.
Refusal quickArticleRefusal(TDataModule1 &dm, const QuickArticle &article);

struct QuickArticleCreated {
    Refusal refusal;
    QString code; // the code stored
    int numLigne = 0;
    QuickPrices prices;
};

// Checks the user's level (3) first, then, under the write locks of the
// article, annex and stock tables and in one transaction, the refusals above,
// and writes the article (stock managed, main warehouse), its annex row and
// its stock summary row (with the article's stock-managed flag). A refusal or
// an engine error writes nothing (a busy table raises EngineError TableBusy).
QuickArticleCreated createQuickArticle(TDataModule1 &dm, const QuickArticle &article);

// Before the quick creation dialog opens over the article list `articles`:
// refused at once, with the busy-table box and the silent abort, while
// another workstation holds the article table; the lock is given back at
// once (each creation takes its locks in its own unit of work).
void checkArticlesFreeForQuickCreation(tdv::db::Table &articles);

} // namespace tdv::data
