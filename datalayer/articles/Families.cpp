/*
 * Keeps the product families of the company database: it checks and writes family rows, walks and
 * changes the parent tree, and carries code and tax changes over to the articles of a family. It
 * also manages the charges attached to root families and opens the list and charge queries shown
 * in the family window. Codes are stored trimmed, in upper case and at most 8 characters long, and
 * are compared through byFamilyCode, which applies the dialect's folding collation. Writes take
 * their table locks before opening the transaction and check the row again inside it. Refusals are
 * returned as TfmFamille refusal keys.
 */
#include "datalayer/articles/Families.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleDeletion.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/i18n/Translator.h"

#include <QSet>

namespace tdv::data {

namespace {

using db::Database;

const QString kFamille = QStringLiteral("Famille");
const QString kArticle = QStringLiteral("Article");
const QString kCharges = QStringLiteral("famille_charge");

// A statement whose family-code condition (%1) matches codes as the
// tables' indexes do, letter case aside.
QString byFamilyCode(const char *sql)
{
    // foldCollate is inserted right after the column name, in place of %1, so the comparison
    // ignores letter case.
    return QString::fromLatin1(sql).arg(db::SqlDialect::foldCollate());
}

QString trimmedCode(const QString &code)
{
    // "  ab12 " becomes "AB12", and "abcdefghij" becomes "ABCDEFGH".
    return code.trimmed().toUpper().left(8);
}

// Pairs each refusal key used under TfmFamille in this file with its French text.
const RefusalTexts kTexts(
    "TfmFamille",
    {{"strmsgEnterCategoryId", "Code de la famille obligatoire !"},
     {"strmsgEnterCategoryName", "Libellé de la famille obligatoire !"},
     {"strmsgEnterCategoryTax", "Veuillez affecter une taxe à la famille"},
     {"strmsgCategoryIdUsed", "Code famille déjà utilisé"},
     {"strmsgMustHaveParent", "Veuillez indiquer la famille parente pour la sous famille"},
     {"strmsgParentIsDescendant",
      "Une famille ne peut pas être placée sous elle-même ni sous une de ses sous-familles."},
     {"strmsgChangeId", "Pour modifier les identifiants, tous les utilisateurs doivent être déconnectés"},
     {"strmsgDeletetingNotAllowed",
      "Suppression non autorisée. La famille est utilisée dans la table article"},
     {"strmsgAddChargeFamilleRacine", "Les charges doivent être insérées dans la famille racine."},
     {"strmsgFamilleGone", "Cette famille n'existe plus."}});

// Only refusal is set; the id and article count keep their defaults.
FamilyResult failed(const char *key)
{
    FamilyResult out;
    out.refusal = Refusal::refused("TfmFamille", key);
    return out;
}

bool familyExists(Database &db, int id)
{
    // True as soon as the query returns a row.
    return db.scalar(QStringLiteral("SELECT 1 FROM Famille WHERE id = ?"), {id}).isValid();
}

bool codeTaken(Database &db, const QString &code, int exceptId)
{
    // exceptId skips the family's own row, so saving a family under its unchanged code is not a
    // clash; createFamily passes 0.
    return db
        .scalar(byFamilyCode("SELECT 1 FROM Famille WHERE Code_famille%1 = ? AND id <> ?"), {code, exceptId})
        .isValid();
}

// The checks run in a fixed order and the first failure is returned: code, label, tax, code
// uniqueness, then the parent. A parent of 0 or less means a root family and skips the parent
// checks. The cycle check needs an existing id, so a new family skips it.
Refusal checkValues(Database &db, const FamilyValues &v, int id)
{
    if (trimmedCode(v.code).isEmpty())
        return Refusal::refused("TfmFamille", "strmsgEnterCategoryId");
    if (v.label.trimmed().isEmpty())
        return Refusal::refused("TfmFamille", "strmsgEnterCategoryName");
    if (v.taxCode <= 0)
        return Refusal::refused("TfmFamille", "strmsgEnterCategoryTax");
    if (codeTaken(db, trimmedCode(v.code), id))
        return Refusal::refused("TfmFamille", "strmsgCategoryIdUsed");
    if (v.parent > 0) {
        if (!familyExists(db, v.parent))
            return Refusal::refused("TfmFamille", "strmsgMustHaveParent");
        if (id > 0 && isFamilyOrDescendant(db, id, v.parent))
            return Refusal::refused("TfmFamille", "strmsgParentIsDescendant");
    }
    return {};
}

// The order matches the first eight columns of both the INSERT and the UPDATE, and callers append
// the id as the last parameter. Texts are trimmed and cut to the column widths, and a negative
// parent is stored as 0.
QVariantList rowValues(const FamilyValues &v, double rate)
{
    return {trimmedCode(v.code),
            v.label.trimmed().left(70),
            v.description.trimmed().left(30),
            v.taxCode,
            v.purchaseAccount.trimmed().left(14),
            v.salesAccount.trimmed().left(14),
            rate,
            qMax(0, v.parent)};
}

// Returns the number of articles whose tax code and rate were rewritten.
int setArticlesTax(Database &db, const QString &code, int taxCode, double rate)
{
    return db.exec(byFamilyCode("UPDATE Article SET code_taxe = ?, Taux_Taxe = ? WHERE Code_famille%1 = ?"),
                   {taxCode, rate, code});
}

// The query on the module's company database, the common tables joined.
void bindToCompany(db::Query &query, TDataModule1 &dm)
{
    // Probes the common taxe table through the quelsor alias with a query that returns no rows.
    // Only when that probe throws is the alias attached, so an alias that already works is not
    // attached twice.
    query.close();
    Database &db = dm.mydb;
    if (!db.isOpen())
        db.open();
    try {
        db.scalar(QStringLiteral("SELECT 1 FROM quelsor.taxe WHERE 1 = 0"));
    } catch (const db::EngineError &) {
        db.attachAlias(QStringLiteral("quelsor"), QStringLiteral("quelsor"));
    }
    query.setDatabase(&db);
}

} // namespace

Refusal familyRefusal(const char *key)
{
    return Refusal::refused("TfmFamille", key);
}

// Returns false and leaves v unchanged when no family has this id.
bool readFamily(Database &db, int id, FamilyValues &v)
{
    const auto rows = db.rows(
        QStringLiteral("SELECT Code_famille, Libelle, description, Code_Taxe, Compte_Achat, Compte_Vente, "
                       "parent FROM Famille WHERE id = ?"),
        {id});
    if (rows.empty())
        return false;
    const QVariantList &r = rows.front();
    v.code = r.value(0).toString();
    v.label = r.value(1).toString();
    v.description = r.value(2).toString();
    v.taxCode = r.value(3).toInt();
    v.purchaseAccount = r.value(4).toString();
    v.salesAccount = r.value(5).toString();
    v.parent = r.value(6).toInt();
    return true;
}

int familyIdOf(Database &db, const QString &code)
{
    // An unknown code gives 0, because the query then returns no value and toInt turns that into
    // 0.
    return db.scalar(byFamilyCode("SELECT id FROM Famille WHERE Code_famille%1 = ?"), {code}).toInt();
}

QString nextFamilyCode(TDataModule1 &dm)
{
    // Cut to 8 characters, the width trimmedCode keeps, so the generated code is stored as it is
    // shown.
    return dm
        .GetNextCode(QStringLiteral("database"), QStringLiteral("FAMILLE"), QStringLiteral("CODE_FAMILLE"),
                     dm.codificationPrefix("Code_famille"))
        .left(8);
}

// Every check runs under the Famille lock inside the transaction, so the uniqueness check and the
// insert cannot interleave with another writer.
FamilyResult createFamily(TDataModule1 &dm, const FamilyValues &values)
{
    Database &db = dm.mydb;
    db::TableLocks locks(db, {kFamille});
    db::Transaction tx(db);
    if (Refusal r = checkValues(db, values, 0); !r.ok())
        return {r};
    const int id = db.nextAutoIncrement(kFamille, QStringLiteral("id"));
    // The family stores the rate of its tax code as well as the code.
    QVariantList params = rowValues(values, dm.GetTauxTaxe(values.taxCode));
    params << id;
    db.exec(
        QStringLiteral("INSERT INTO Famille (Code_famille, Libelle, description, Code_Taxe, Compte_Achat, "
                       "Compte_Vente, Taux_Taxe, parent, id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        params);
    tx.commit();
    FamilyResult out;
    out.id = id;
    return out;
}

FamilyResult saveFamily(TDataModule1 &dm, int id, const FamilyValues &values, FamilyTaxToArticles tax)
{
    Database &db = dm.mydb;
    FamilyValues before;
    // This first read, taken before any lock, only decides whether the code changes and so whether
    // other users must be absent.
    if (!readFamily(db, id, before))
        return failed("strmsgFamilleGone");
    const QString code = trimmedCode(values.code);
    const bool renamed = code != before.code;
    // A new code rewrites the articles other workstations may be showing.
    if (renamed) {
        // A negative count means the number of users could not be learned, and that is refused
        // like a count above 1.
        const int users = connectedUsersOrUnknown(dm);
        if (users < 0 || users > 1)
            return failed("strmsgChangeId");
    }
    const double rate = dm.GetTauxTaxe(values.taxCode);
    db::TableLocks locks(db, {kFamille, kArticle});
    db::Transaction tx(db);
    // The family is read again under the lock, because it may have been deleted since the first
    // read.
    if (!readFamily(db, id, before))
        return failed("strmsgFamilleGone");
    if (Refusal r = checkValues(db, values, id); !r.ok())
        return {r};
    QVariantList params = rowValues(values, rate);
    params << id;
    db.exec(
        QStringLiteral("UPDATE Famille SET Code_famille = ?, Libelle = ?, description = ?, Code_Taxe = ?, "
                       "Compte_Achat = ?, Compte_Vente = ?, Taux_Taxe = ?, parent = ? WHERE id = ?"),
        params);
    FamilyResult out;
    out.id = id;
    // The articles are moved to the new code before the tax update, so setArticlesTax, which
    // matches the new code, reaches them as well.
    if (renamed)
        out.articles = db.exec(byFamilyCode("UPDATE Article SET Code_famille = ? WHERE Code_famille%1 = ?"),
                               {code, before.code});
    // When both the code and the tax change, the tax update's count replaces the rename's count in
    // articles.
    if (tax == FamilyTaxToArticles::Update && values.taxCode != before.taxCode)
        out.articles = setArticlesTax(db, code, values.taxCode, rate);
    tx.commit();
    return out;
}

int updateArticlesTaxOfFamily(TDataModule1 &dm, const QString &code)
{
    Database &db = dm.mydb;
    // The tax code is read before the lock. An unknown family code gives tax code 0.
    const int taxCode =
        db.scalar(byFamilyCode("SELECT Code_Taxe FROM Famille WHERE Code_famille%1 = ?"), {code}).toInt();
    const double rate = dm.GetTauxTaxe(taxCode);
    db::TableLocks locks(db, {kArticle});
    db::Transaction tx(db);
    const int n = setArticlesTax(db, code, taxCode, rate);
    tx.commit();
    return n;
}

// Walks up the parents from the candidate and answers true when it reaches id, meaning the
// candidate is id or lies beneath it. If 2's parent is 1 and 3's parent is 2, then (1, 3) visits
// 3, 2, 1 and gives true. The walk ends at parent 0, at a missing row (read as 0) or at an id
// already seen.
bool isFamilyOrDescendant(Database &db, int id, int candidate)
{
    // Walk up from the candidate; a loop already stored ends the walk.
    QSet<int> seen;
    int current = candidate;
    while (current > 0 && !seen.contains(current)) {
        if (current == id)
            return true;
        seen.insert(current);
        current = db.scalar(QStringLiteral("SELECT parent FROM Famille WHERE id = ?"), {current}).toInt();
    }
    return false;
}

FamilyResult reparentFamily(Database &db, int id, int newParent)
{
    db::TableLocks locks(db, {kFamille});
    db::Transaction tx(db);
    if (!familyExists(db, id))
        return failed("strmsgFamilleGone");
    if (newParent > 0) {
        if (!familyExists(db, newParent))
            return failed("strmsgMustHaveParent");
        if (isFamilyOrDescendant(db, id, newParent))
            return failed("strmsgParentIsDescendant");
    }
    // A new parent of 0 or less makes the family a root and is stored as 0.
    db.exec(QStringLiteral("UPDATE Famille SET parent = ? WHERE id = ?"), {qMax(0, newParent), id});
    tx.commit();
    FamilyResult out;
    out.id = id;
    return out;
}

int countArticlesOfFamily(Database &db, const QString &code)
{
    return db.scalar(byFamilyCode("SELECT COUNT(*) FROM Article WHERE Code_famille%1 = ?"), {code}).toInt();
}

QHash<QString, QString> familyLabels(Database &db)
{
    QHash<QString, QString> out;
    // Keys are upper-cased so lookups ignore case. When two codes differ only in case, the later
    // row overwrites the earlier one.
    for (const QVariantList &r : db.rows(QStringLiteral("SELECT Code_famille, Libelle FROM Famille")))
        out.insert(r.value(0).toString().toUpper(), r.value(1).toString());
    return out;
}

QList<FamilyNode> familyTree(Database &db)
{
    QList<FamilyNode> out;
    // A flat list ordered by label then id, each node carrying its parent id for the caller to
    // build the tree.
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT id, parent, Code_famille, Libelle FROM Famille ORDER BY Libelle, id")))
        out.append({r.value(0).toInt(), r.value(1).toInt(), r.value(2).toString(), r.value(3).toString()});
    return out;
}

FamilyResult deleteFamily(TDataModule1 &dm, int id)
{
    // Deleting needs access level 4.
    CheckAccessLevel(4);
    Database &db = dm.mydb;
    QString code;
    {
        db::TableLocks locks(db, {kFamille, kCharges});
        db::Transaction tx(db);
        FamilyValues v;
        if (!readFamily(db, id, v))
            return failed("strmsgFamilleGone");
        code = v.code;
        // The family is refused while any article still carries its code.
        if (countArticlesOfFamily(db, v.code) > 0)
            return failed("strmsgDeletetingNotAllowed");
        db.exec(QStringLiteral("DELETE FROM Famille WHERE id = ?"), {id});
        // The deleted family's children move up to its parent, or become roots when it had none.
        db.exec(QStringLiteral("UPDATE Famille SET parent = ? WHERE parent = ?"), {qMax(0, v.parent), id});
        // Charges of a family that no longer exists could never be reached again.
        db.exec(QStringLiteral("DELETE FROM famille_charge WHERE famille_id = ?"), {id});
        tx.commit();
    }
    // Journalled after the block, once the commit is done and the locks are released.
    dm.LogTransaction(QStringLiteral("Suppression famille : ") + code);
    FamilyResult out;
    out.id = id;
    return out;
}

QString familyListSortColumn(const QString &fieldName)
{
    // Field names are matched ignoring case. An unknown field returns an empty column, which
    // openFamilyList replaces with the code.
    const QString f = fieldName.toLower();
    if (f == QLatin1String("code_famille"))
        return QStringLiteral("F1.Code_famille");
    if (f == QLatin1String("libelle"))
        return QStringLiteral("F1.Libelle");
    if (f == QLatin1String("familleparente"))
        return QStringLiteral("FamilleParente");
    if (f == QLatin1String("description"))
        return QStringLiteral("F1.description");
    if (f == QLatin1String("taux"))
        return QStringLiteral("Taux");
    return {};
}

void openFamilyList(db::Query &query, TDataModule1 &dm, const QString &sortColumn, bool ascending)
{
    // The order column is one of a fixed set, never text from outside.
    static const QStringList allowed{QStringLiteral("F1.Code_famille"), QStringLiteral("F1.Libelle"),
                                     QStringLiteral("FamilleParente"), QStringLiteral("F1.description"),
                                     QStringLiteral("Taux")};
    // A column outside the list falls back to the family code.
    const QString column = allowed.contains(sortColumn) ? sortColumn : QStringLiteral("F1.Code_famille");
    // Binding closes any open result first and makes sure the quelsor alias used by the taxe join
    // is available.
    bindToCompany(query, dm);
    // The family code is added as a second sort key so rows with equal values in the chosen column
    // keep a stable order.
    query.setSql(
        QStringLiteral("SELECT F1.Code_famille, F1.Libelle, F2.Libelle AS FamilleParente, F1.id, F1.parent, "
                       "F1.description, F1.Compte_Achat, F1.Compte_Vente, Taxe.Taux AS Taux, "
                       "Taxe.Libelle AS LibelleTaxe, F1.Code_Taxe "
                       "FROM Famille F1 LEFT JOIN Famille F2 ON (F1.parent = F2.id) "
                       "LEFT JOIN quelsor.taxe Taxe ON (F1.Code_Taxe = Taxe.Code_taxe) ORDER BY ") +
        column + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")) +
        QStringLiteral(", F1.Code_famille"));
    query.open();
}

bool isChargeOfFamily(Database &db, int chargeId, int familyId)
{
    return db
        .scalar(QStringLiteral("SELECT 1 FROM famille_charge WHERE charge_id = ? AND famille_id = ?"),
                {chargeId, familyId})
        .isValid();
}

FamilyResult attachFamilyCharges(TDataModule1 &dm, int familyId, const QList<int> &chargeIds)
{
    // The same level constant guards all three charge writes.
    CheckAccessLevel(kFamilyChargeLevel);
    Database &db = dm.mydb;
    db::TableLocks locks(db, {kCharges});
    db::Transaction tx(db);
    FamilyValues v;
    if (!readFamily(db, familyId, v))
        return failed("strmsgFamilleGone");
    // Charges may only be attached to a root family, one whose parent is 0 or less.
    if (v.parent > 0)
        return failed("strmsgAddChargeFamilleRacine");
    FamilyResult out;
    out.id = familyId;
    for (int chargeId : chargeIds) {
        if (isChargeOfFamily(db, chargeId, familyId))
            continue;
        // The next id is read again before every insert, so each new row takes the id after the
        // one just inserted. On an empty table MAX is null, which gives 0 and so a first id of 1.
        const int ligne = db.scalar(QStringLiteral("SELECT MAX(ligne_id) FROM famille_charge")).toInt() + 1;
        db.exec(QStringLiteral(
                    "INSERT INTO famille_charge (ligne_id, charge_id, famille_id, taux) VALUES (?, ?, ?, ?)"),
                {ligne, chargeId, familyId, 0.0});
        // The articles field here counts the charges actually added, not counting those skipped as
        // already attached.
        ++out.articles;
    }
    tx.commit();
    return out;
}

void detachFamilyCharge(TDataModule1 &dm, int chargeId, int familyId)
{
    CheckAccessLevel(kFamilyChargeLevel);
    Database &db = dm.mydb;
    db::TableLocks locks(db, {kCharges});
    // A single statement under the lock, with no separate transaction. A pair that is not attached
    // deletes nothing.
    db.exec(QStringLiteral("DELETE FROM famille_charge WHERE charge_id = ? AND famille_id = ?"),
            {chargeId, familyId});
}

bool setFamilyChargeRate(TDataModule1 &dm, int ligneId, double rate)
{
    CheckAccessLevel(kFamilyChargeLevel);
    // Refuses 0, negatives and NaN. The result is also false when no row has this ligne_id.
    if (!(rate > 0))
        return false;
    Database &db = dm.mydb;
    db::TableLocks locks(db, {kCharges});
    return db.exec(QStringLiteral("UPDATE famille_charge SET taux = ? WHERE ligne_id = ?"), {rate, ligneId}) >
           0;
}

void openFamilyCharges(db::Query &query, TDataModule1 &dm, int familyId)
{
    bindToCompany(query, dm);
    // The inner joins leave out a charge whose definition or category is missing from the common
    // database.
    query.setSql(
        QStringLiteral("SELECT FC.ligne_id AS Ligne_id, FC.famille_id, FC.charge_id AS Charge_id, FC.taux AS "
                       "Taux, C.Charge_name, CC.Cat_name FROM famille_charge FC "
                       "INNER JOIN quelsor.charge C ON (FC.charge_id = C.Charge_id) "
                       "INNER JOIN quelsor.categorie_charge CC ON (C.Cat_id = CC.Cat_id) "
                       "WHERE FC.famille_id = :famille ORDER BY FC.ligne_id"));
    query.setParam(QStringLiteral("famille"), familyId);
    query.open();
}

} // namespace tdv::data
