#pragma once
// Article families: a tree (`parent` is the `id` of the parent family, 0 for
// a top-level family) and the landed-cost charges of the top-level families.
// Every routine is one unit of work under the write locks of the tables it
// writes; a busy table raises EngineError TableBusy with nothing written.
//
//   using namespace tdv::data;
//   FamilyValues v{.code = "FA0003", .label = "Outillage", .taxCode = 1};
//   FamilyResult out = createFamily(dm, v);                 // out.id
//   v.code = "OU0001";
//   out = saveFamily(dm, out.id, v, FamilyTaxToArticles::Update); // articles follow the code and the tax
//   reparentFamily(dm.mydb, child, out.id);                  // refused under itself or a descendant
//   deleteFamily(dm, out.id);                                // sub-families go to its parent
//   attachFamilyCharges(dm, topId, {3, 5});                  // top-level families only, once each

#include "datalayer/routines/Refusal.h"

#include <QHash>
#include <QList>
#include <QString>

class TDataModule1;

namespace tdv::db {
class Database;
class Query;
} // namespace tdv::db

namespace tdv::data {

struct FamilyValues {
    QString code;
    QString label;
    QString description;
    int taxCode = 0;
    QString purchaseAccount;
    QString salesAccount;
    int parent = 0; // 0: top-level family
};

// What a change of families answers: `refusal`, a Refusal of the family
// card's section "TfmFamille" (strmsgEnterCategoryId, strmsgEnterCategoryName,
// strmsgEnterCategoryTax, strmsgCategoryIdUsed: another family has the code,
// strmsgMustHaveParent: the parent family does not exist,
// strmsgParentIsDescendant: the parent is the family itself or one of its
// descendants, strmsgChangeId: a code change rewrites the articles and nobody
// else may be connected, strmsgDeletetingNotAllowed: articles belong to the
// family, strmsgAddChargeFamilleRacine: charges go to top-level families
// only, strmsgFamilleGone), the family's id and how many articles followed.
struct FamilyResult {
    Refusal refusal;
    int id = 0;
    int articles = 0; // articles renamed or given the new tax
    bool ok() const { return refusal.ok(); }
};

// A refusal of the family card's section, for a window that checks first.
Refusal familyRefusal(const char *key);

// The family's values as stored; false when `id` is none.
bool readFamily(db::Database &company, int id, FamilyValues &values);
// The id of the family `code`, 0 when none.
int familyIdOf(db::Database &company, const QString &code);

// The code a new family is offered: the next free one of the family
// codification prefix.
QString nextFamilyCode(TDataModule1 &dm);

// A new family; out.id is its id.
FamilyResult createFamily(TDataModule1 &dm, const FamilyValues &values);

enum class FamilyTaxToArticles { Keep, Update };
// Writes the family `id`. A changed code is refused while other users are
// connected (or their number cannot be read) and rewrites the family code of
// its articles in the same transaction; with Update, a changed tax gives its
// articles the tax code and its rate, in the same transaction too.
FamilyResult saveFamily(TDataModule1 &dm, int id, const FamilyValues &values,
                        FamilyTaxToArticles tax = FamilyTaxToArticles::Keep);

// Gives the articles of the family `code` the family's tax code and rate
// (sub-families' articles keep theirs); returns how many changed.
int updateArticlesTaxOfFamily(TDataModule1 &dm, const QString &code);

// Moves the family `id` under `newParent` (0: top level).
FamilyResult reparentFamily(db::Database &company, int id, int newParent);

// True when `candidate` is `id` or lies below it.
bool isFamilyOrDescendant(db::Database &company, int id, int candidate);

int countArticlesOfFamily(db::Database &company, const QString &code);

// Every family's label by its code in capitals (the article list's family
// column).
QHash<QString, QString> familyLabels(db::Database &company);

// One family of the tree.
struct FamilyNode {
    int id = 0;
    int parent = 0;
    QString code;
    QString label;
};
// Every family, by label.
QList<FamilyNode> familyTree(db::Database &company);

// Access level 4 first (box and silent abort); refused while articles
// belong to it; its sub-families take its parent, its charge rows go with
// it; one transaction.
FamilyResult deleteFamily(TDataModule1 &dm, int id);

// ---- the family list ----
// Column of the list a click on the title sorts by; empty when none.
QString familyListSortColumn(const QString &fieldName);
// Opens `query` on every family with its parent's label and its tax (label,
// rate), ordered by `sortColumn` (one of familyListSortColumn's answers;
// anything else: by code) ascending or descending.
void openFamilyList(db::Query &query, TDataModule1 &dm, const QString &sortColumn, bool ascending);

// ---- landed-cost charges of a top-level family ----
inline constexpr int kFamilyChargeLevel = 3;
bool isChargeOfFamily(db::Database &company, int chargeId, int familyId);
// Access level first; refused for a sub-family; charges already attached are
// skipped; each new row gets the next line number and rate 0. out.articles
// holds how many rows were added.
FamilyResult attachFamilyCharges(TDataModule1 &dm, int familyId, const QList<int> &chargeIds);
// Access level first; removes the charge from the family.
void detachFamilyCharge(TDataModule1 &dm, int chargeId, int familyId);
// Access level first; a rate of 0 or below changes nothing (false).
bool setFamilyChargeRate(TDataModule1 &dm, int ligneId, double rate);
// Opens `query` on the family's charges: Ligne_id, famille_id, Charge_id,
// Taux, Charge_name, Cat_name.
void openFamilyCharges(db::Query &query, TDataModule1 &dm, int familyId);

} // namespace tdv::data
