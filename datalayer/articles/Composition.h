#pragma once
// What an article is made of and what it costs to bring in: the elements of
// a composed article (its bill of materials, Compose), the prices its
// elements add up to, and the landed-cost charges attached to it
// (article_charge, with the charge definitions of the common database).
//
// Every write is one unit of work: the user's level is checked first
// (CheckAccessLevel(3): box and SilentAbort below it), then the write locks
// are taken (a busy table raises EngineError TableBusy, nothing written),
// then every row changes in one transaction, checks included, or none does.
// Refusals that are the user's to correct come back as a result the window
// turns into its message.
//
//   using namespace tdv::data;
//   if (addBomElement(dm, "AR0003", "AR0001", 2) == BomChange::AlreadyElement) ...
//   removeBomElement(dm, rowId);                  // the last one clears Compose
//   ComposedPrices p = composedPrices(dm.mydb, "AR0003");
//   copyComposedPrices(dm, "AR0003", true, true); // purchase and sale price from the elements
//   addArticleCharge(dm, articleId, chargeId);    // NeedsVolume while the article has none
//   setArticleChargeRate(dm, ligneId, 2.5);

#include "platform/db/Currency.h"

#include <QList>
#include <QString>

#include <optional>

class TDataModule1;
namespace tdv::db {
class Database;
}

namespace tdv::data {

// ---- bill of materials ----------------------------------------------------------------

// One element of a composed article, with the element article's name,
// prices and stock (empty and 0 when the element article is gone).
struct BomElement {
    int numLigne = 0;
    QString codeArticle; // the composed article
    QString codeElement;
    double quantite = 0;
    QString nomArticle;
    double puAchatHt = 0;
    double puVenteHt = 0;
    double stockActuel = 0;
};

// The elements of `codeArticle`, in the order they were added.
QList<BomElement> bomElements(db::Database &company, const QString &codeArticle);

// An article that may be chosen as an element: it exists and its family
// does. Nothing otherwise.
struct ElementCandidate {
    QString code;
    QString nomArticle;
    double puAchatHt = 0;
};
std::optional<ElementCandidate> elementCandidate(db::Database &company, const QString &code);

enum class BomChange {
    Done,
    SelfElement,    // the element is the composed article itself
    AlreadyElement, // the element is already in the bill of materials
    UnknownElement, // no article has the element's code
    UnknownArticle, // the composed article is gone
    BadQuantity,    // negative or not a number
    RowGone,        // the row to change or remove no longer exists
};

// Appends an element (num_ligne greatest + 1) and marks the article and its
// summary row composed. Locks Article, Compose and Stocks.
BomChange addBomElement(TDataModule1 &dm, const QString &codeArticle, const QString &codeElement,
                        double quantite);
// Changes the element and the quantity of row `numLigne`; keeping the
// element and changing only the quantity is accepted.
BomChange modifyBomElement(TDataModule1 &dm, int numLigne, const QString &codeElement, double quantite);
// Deletes row `numLigne`; when it was the article's last element, the
// article and its summary row are no longer composed. Journalled after the
// commit. `wasLast` tells which happened.
BomChange removeBomElement(TDataModule1 &dm, int numLigne, bool *wasLast = nullptr);

// ---- composed-article prices ----------------------------------------------------------

// The article's own prices against the sums of its elements' prices, each
// element's quantity times its price rounded to the currency unit of four
// decimals before it is added.
struct ComposedPrices {
    db::Currency articleAchat;
    db::Currency articleVente;
    db::Currency elementsAchat;
    db::Currency elementsVente;
    db::Currency differenceAchat() const { return elementsAchat - articleAchat; }
    db::Currency differenceVente() const { return elementsVente - articleVente; }
};
ComposedPrices composedPrices(db::Database &company, const QString &codeArticle);

// Writes the elements' sums into the article (`purchase`: Pu_achat_HT,
// `sale`: Pu_Vente_HT) and its summary row, recomputes Marge from the stored
// purchase price when it is not 0, sets Type_Calcul to 1 (sale price
// excluding tax typed), and journals it. False when the article is gone or
// neither price is asked for (nothing written).
bool copyComposedPrices(TDataModule1 &dm, const QString &codeArticle, bool purchase, bool sale);

// ---- landed-cost charges --------------------------------------------------------------

struct ArticleCharge {
    int ligneId = 0;
    int articleId = 0;
    int chargeId = 0;
    double taux = 0;
    QString chargeName; // empty when the charge definition is gone
    QString categoryName;
};

// The charges attached to article `articleId` (its Num_Ligne), by row id.
QList<ArticleCharge> articleCharges(TDataModule1 &dm, int articleId);

// The statement of the charge pick list (ID, Charge, category), for the
// common database, with column titles in the interface language.
QString chargePickerSql();

enum class ChargeAdd {
    Added,
    AlreadyAttached,  // the article already has this charge: nothing added
    RecordedUnfiled,  // a supplier-invoice line entry without a number holds it
    NeedsVolume,      // distributed by volume and the stored article has none
    NeedsGrossWeight, // distributed by weight and the stored article has no gross weight
    UnknownCharge,
    UnknownArticle,
};

// Attaches charge `chargeId` to the article at rate 0 (ligne_id greatest + 1)
// under the write lock of article_charge.
ChargeAdd addArticleCharge(TDataModule1 &dm, int articleId, int chargeId);

enum class RateChange {
    Changed,
    Refused, // not above 0, or not a number: nothing changes
    RowGone,
};
// Sets the rate (percent) of the charge row `ligneId`.
RateChange setArticleChargeRate(TDataModule1 &dm, int ligneId, double taux);

// Detaches charge `chargeId` from the article; refused with its box
// (SilentAbort) while a document's landed-cost line uses it.
void removeArticleCharge(TDataModule1 &dm, int chargeId, int articleId);

// Attaches the charges of the article's top family (the root of its family
// tree) that it does not have yet, at the family's rates. Returns how many
// were added; 0 for an article without a family.
int importFamilyCharges(TDataModule1 &dm, int articleId);

} // namespace tdv::data
