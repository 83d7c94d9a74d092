#pragma once
// Production orders: a quantity of a composed article assembled from its
// elements (type "A") or dismantled back into them (type "D"), following its
// bill of materials (Compose).
//
// Every write is one unit of work under the write locks of its tables, in
// one transaction, journalled once committed; the user's level is checked
// before any lock. Refusals come back as a Refusal of module "Production",
// nothing written. A table held by another workstation: EngineError
// TableBusy with nothing written. Any other engine error is rolled back,
// logged, shown, then SilentAbort.
//
//   ProductionOrder order = newProductionOrder(dm);         // number proposed, today
//   order.typeOrdre = "A"; order.codeArticle = "K1"; order.quantite = 3; order.libelle = "Lot 12";
//   Refusal out = saveProductionOrder(dm, order);            // order.numLigne set
//   ProductionAnswers answers;
//   out = validateProductionOrder(dm, order.numLigne, answers);
//   if (isProductionQuestion(out) && askYesNo(out.text())) { answers.accept(out); out = validate…; }

#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class TDataModule1;

namespace tdv::data {

struct ProductionOrder {
    int numLigne = 0; // 0: not stored yet
    QString noOrdre;
    // The number was proposed, not typed: when another workstation stored
    // it meanwhile, the save takes the next free one instead of refusing.
    bool numberProposed = false;
    QDate dateOrdre;
    QString typeOrdre; // "A" assembly, "D" dismantling, "C" supplier order
    QString codeArticle;
    double quantite = 0;
    QString libelle;
    QString idSortieStock; // the linked stock-exit note, empty when none
    // Set by the validation, read only here.
    bool valider = false;
    db::Currency puRevient;
};

// A new order: the next free number of the production prefix (proposed), today.
ProductionOrder newProductionOrder(TDataModule1 &dm);
// The stored order; nothing when it is gone.
std::optional<ProductionOrder> productionOrder(TDataModule1 &dm, int numLigne);

// Whether `code` may be produced: it exists, its stock is managed and it has
// a bill of materials. Refusal keys: strmsgCodeArticleObligatoire,
// strmsgCodeInexistant, strmsgStockNotManaged, strmsgIsNotComposed.
Refusal composedArticleRefusal(TDataModule1 &dm, const QString &code);

// What the card shows of the composed article: its name and real stock
// (empty and 0 for an unknown code).
struct ComposedSituation {
    QString name;
    double stock = 0;
    db::Currency puRevient;
};
ComposedSituation composedSituation(TDataModule1 &dm, const QString &code);

// Stores the order (level 3). Refused: strmsgAccessLevel, strstrOrdreProduction
// (no number), the composed article's refusals, strmsgIncorrectQty (0),
// strmsgLibelleObligatoire, strmsgSelectTypeOrdre, strstrOrdreAlreadyUsed
// (another order has the number), strmsgPieceValider (a validated order's
// composed article or quantity changed), strmsgOrderGone. Under the write
// lock of Production; sets numLigne (and noOrdre when a proposed number was
// taken meanwhile).
Refusal saveProductionOrder(TDataModule1 &dm, ProductionOrder &order);

// Deletes a not validated order (level 3). Refused: strmsgAccessLevel,
// strmsgAlreadyValider (with the number), strmsgOrderGone.
Refusal deleteProductionOrder(TDataModule1 &dm, int numLigne);

// The questions the validation asks; a window asks the user and runs the
// validation again with the answer given.
struct ProductionAnswers {
    bool unmanagedElements = false; // go on although an element's stock is not managed
    bool notAlone = false;          // go on although other users are connected
    bool surplus = false;           // go on although an element's stock goes above its maximum
    // Records the user's Yes to the question `question` asked.
    void accept(const Refusal &question);
};
// Whether the refusal is a question the user may answer Yes to.
bool isProductionQuestion(const Refusal &out);

// Validates the order: level 4 first, then (all before any lock) the order
// not validated (strmsgPieceValider), its type "A" or "D"
// (strmsgSelectTypeOrdre), its quantity above 0 (strmsgIncorrectQty), a bill
// of materials (strmsgIsNotComposed), the questions strmsgItemStockNotManaged
// and strmsgCannotModifyCodeBase (a users count that cannot be read is not
// alone). Then, under the write locks of Production, Article, Mvt_Stk,
// det_dep and Compose and in one transaction:
// - assembly: an element short of stock refuses (strmsgQtyInsuffisante with
//   its code); each stock-managed element goes out by q × Q at its
//   PU_REVIENT, the composed article comes in by Q at the unit cost (the
//   sum of every element's PU_REVIENT × q rounded to the step), which
//   becomes its PU_REVIENT before the entry so that the PAMP takes it, and
//   the order's pu_revient;
// - dismantling: a stock below Q refuses (strmsgInfoStock); an element
//   whose stock would go above its non-zero maximum asks
//   (strmsgSurplusStock with its code); each stock-managed element comes in
//   by q × Q at its purchase price, the composed article goes out by Q at
//   its PU_REVIENT;
// the order is marked validated in the same transaction: a retry after a
// failure posts once, a second validation is refused. The stock postings are
// the ledger's (postStockGroup): numbers from the movement counter, stock,
// warehouse rows and PAMP. Journalled once committed.
Refusal validateProductionOrder(TDataModule1 &dm, int numLigne, const ProductionAnswers &answers = {});

// The orders a list shows, in key order; `state` as the list's filter
// (0 both, 1 validated, 2 not validated), an invalid date: no bound, an
// empty type or composed article: any.
struct ProductionFilter {
    int state = 0;
    QDate from, to;
    QString typeOrdre;
    QString codeArticle;
};
QList<ProductionOrder> productionOrders(TDataModule1 &dm, const ProductionFilter &filter = {});

// The label of the order's movements ("Assemblage ordre n°  0007").
QString productionMovementLabel(const QString &typeOrdre, const QString &noOrdre);

} // namespace tdv::data
