#pragma once
// Landed costs: the charge categories and charges kept in the common
// database, the charges of a supplier invoice (charge_piece, "FF"), their
// distribution over the invoice's lines and the cost prices that follow.
//
//   using namespace tdv::data;
//   LandedSave cat = saveChargeCategory(*DataModule1, 0, "Transport");         // level 5
//   ChargeDefinition d{.categoryId = cat.id, .name = "Fret", .mode = "Volume"};
//   LandedSave c = saveCharge(*DataModule1, d);
//   addGlobalCharges(*DataModule1, invoiceId, {c.id});                           // level 4
//   setGlobalChargeAmount(*DataModule1, invoiceId, invoiceGlobalCharges(*DataModule1, invoiceId)[0].ligneId,
//   90); LandedResult r = recalculateLandedCosts(*DataModule1, invoiceId); if (!r.ok()) show(r.text());   //
//   nothing written: a zero volume, a missing price…
//
// Every global charge of an invoice is spread: its share rows are keyed by
// the charge and the article, so a second charge never overwrites the
// first one's. Each invoice line gets its own cost price (net unit price +
// its line charges per unit + its shares of the global charges per unit),
// even when its article is on two lines. Refusals are of module
// "LandedCosts"; nothing is written when a routine refuses.

#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TDataModule1;

namespace tdv::data {

// The distribution modes as stored ("Prix Unitaire", "Volume", "Poids").
extern const char *const kModeUnitPrice;
extern const char *const kModeVolume;
extern const char *const kModeWeight;

// A charge may carry a formula (platform/formula) that takes the place of
// its distribution rule:
// - on a line charge it gives the amount per unit, reading PU (net unit
//   price), QTE, VOLUME, POIDS (the article's unit volume and gross
//   weight), TAUX (the row's rate), GLOBAL (the line's share of the global
//   charges per unit), PRECEDENT (the amounts of the order just before)
//   and BASE (PU + GLOBAL + PRECEDENT): "BASE * TAUX / 100 + 0.5";
// - on a global charge it gives each line's distribution key, the line
//   taking MONTANT x key / sum of the keys, reading MONTANT (the charge's
//   amount), PU, QTE, MONTANT_LIGNE (the line's net amount), VOLUME, POIDS,
//   TOTAL_HT, TOTAL_VOLUME and TOTAL_POIDS: "QTE * POIDS".
// A formula that cannot run is refused when the charge is saved; one that
// gives no number of at least 0 refuses the recalculation, nothing written.
extern const char *const kChargeFormulaVariables[13];

struct ChargeCategory {
    int id = 0;
    QString name;
};

struct ChargeDefinition {
    int id = 0; // 0: a new charge
    int categoryId = 0;
    QString name;
    QString mode = QString::fromLatin1(kModeUnitPrice);
    int order = 0;
    bool vat = false;
    double vatRate = 0; // stored even when `vat` is false
    QString debit, credit;
    QString formula;      // empty: the distribution rule of `mode`
    QString categoryName; // read only
};

struct LandedSave : Refusal {
    int id = 0;
};

QList<ChargeCategory> chargeCategories(TDataModule1 &dm);
// The charges whose category exists, ordered by category name.
QList<ChargeDefinition> chargeDefinitions(TDataModule1 &dm);

// Level 5. An empty name is refused; id 0 creates (greatest id + 1), any
// other modifies and keeps the id.
LandedSave saveChargeCategory(TDataModule1 &dm, int id, const QString &name);
// Level 5; refused while a charge uses the category.
Refusal deleteChargeCategory(TDataModule1 &dm, int id);
// Level 5. Refused: no name, no existing category, VAT on with a rate not
// above 0, an unknown mode.
LandedSave saveCharge(TDataModule1 &dm, const ChargeDefinition &charge);
// Level 5; refused while the open company folder's invoices, families or
// articles use it (the first reference found names it).
Refusal deleteCharge(TDataModule1 &dm, int id);

// ---- the charges of one supplier invoice -----------------------------------------------

struct InvoiceCharge {
    int ligneId = 0, chargeId = 0, articleId = 0;
    QString articleCode, articleName, chargeName, mode;
    int order = 0;
    double rate = 0, quantity = 0;
    tdv::db::Currency unitPrice, amountHt, amountTva;
    bool vat = false;
    double vatRate = 0;
};
// Line charges ordered by article code then order; global charges (their
// typed amounts, share rows left out) by id.
QList<InvoiceCharge> invoiceLineCharges(TDataModule1 &dm, const QString &invoiceId);
QList<InvoiceCharge> invoiceGlobalCharges(TDataModule1 &dm, const QString &invoiceId);

// The commands below check level 4 and refuse a validated or blocked
// invoice. `articleCode` empty: every line's article.
Refusal addLineCharges(TDataModule1 &dm, const QString &invoiceId, const QList<int> &chargeIds,
                       const QString &articleCode = {});
Refusal addGlobalCharges(TDataModule1 &dm, const QString &invoiceId, const QList<int> &chargeIds);
// The amount of a global charge: refused when not above 0 (nothing changes).
Refusal setGlobalChargeAmount(TDataModule1 &dm, const QString &invoiceId, int ligneId, double amount);
struct LineChargeParameters {
    int chargeId = 0;
    QString mode;
    int order = 0;
    double rate = 0;
    bool vat = false;
    double vatRate = 0;
};
Refusal setLineChargeParameters(TDataModule1 &dm, const QString &invoiceId, int ligneId,
                                const LineChargeParameters &p);
Refusal deleteInvoiceCharge(TDataModule1 &dm, const QString &invoiceId, int ligneId);

// The charges set on the articles of the invoice's lines, each charge once
// per article; lines whose article has none are passed over.
struct ChargeImport : Refusal {
    int added = 0;
    QStringList withoutCharges; // article codes
};
ChargeImport importArticleCharges(TDataModule1 &dm, const QString &invoiceId);

// The line charges' quantities and prices from the invoice lines.
struct QuantityUpdate : Refusal {
    int lines = 0;
};
QuantityUpdate updateChargeQuantitiesPrices(TDataModule1 &dm, const QString &invoiceId);

// Spreads the global charges, computes the line charges (each order on
// the amounts of the order before it), writes each line's cost price, the
// articles' cost and purchase prices and the header's charge_ht /
// charge_tva, in one transaction. Level 3; a validated invoice is refused.
// Refused before anything is written: a line charge without quantity or
// price, a zero net total, quantity, total volume or total weight that a
// spread would divide by, an article without the volume or weight its
// charge needs.
struct LandedResult : Refusal {
    tdv::db::Currency chargeHt, chargeTva;
};
LandedResult recalculateLandedCosts(TDataModule1 &dm, const QString &invoiceId);
// The same after a save, inside the save's transaction (no level, no
// locks of its own): quantities and prices first; nothing when the invoice
// has no charge. A refusal writes nothing and leaves the charges to
// recalculate.
LandedResult refreshLandedCostsInSave(TDataModule1 &dm, const QString &invoiceId);

// The supplier's number of the invoice (its `Num_Fact`), to name it in a
// message; none when the invoice no longer exists.
std::optional<QString> landedInvoiceNumber(TDataModule1 &dm, const QString &invoiceId);

} // namespace tdv::data
