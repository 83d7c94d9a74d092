/*
 * Reads and writes an article's bill of materials (Compose), the prices its elements add up to,
 * and its landed-cost charges (article_charge). Each write first checks the access level. It then
 * takes table locks, opens a transaction, runs every check and change inside it and commits only
 * at the end, so an early return writes nothing. Journal entries are written after the locked
 * block has ended. Article codes are matched through sameCode, whose condition binds the code
 * twice. Charge definitions come from the common database, opened through the session, while the
 * rows that attach them live in the company database.
 */
#include "datalayer/articles/Composition.h"

#include "datalayer/articles/Articles.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"

#include <QHash>
#include <QSqlQuery>

#include <cmath>

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::TableLocks;
using tdv::db::Transaction;
using namespace tdv::data::dm;

namespace tdv::data {

namespace {

// The access level every write in this file checks before it takes a lock.
constexpr int kWriteLevel = 3;

// Builds the parameters for a sameCode condition, which takes the same code in two positions.
QVariantList twice(const QString &code)
{
    return {code, code};
}

// The article's Num_Ligne; nothing when no article has the code.
std::optional<int> articleId(Database &db, const QString &code)
{
    // Only the first matching row is read, so a code matched by several articles yields the first
    // one the query returns.
    QSqlQuery q = db.run(QStringLiteral("SELECT Num_Ligne FROM Article WHERE ") + sameCode("Code_article"),
                         twice(code));
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

// exceptRow lets modifyBomElement skip the row it is changing, so keeping the same element with a
// new quantity is not taken for a duplicate. addBomElement passes 0.
bool isElementOf(Database &db, const QString &codeArticle, const QString &codeElement, int exceptRow)
{
    return anyRow(db,
                  QStringLiteral("SELECT num_ligne FROM Compose WHERE ") + sameCode("Code_Article") +
                      QStringLiteral(" AND ") + sameCode("Code_Element") +
                      QStringLiteral(" AND num_ligne <> ?"),
                  {codeArticle, codeArticle, codeElement, codeElement, exceptRow});
}

// The article and its summary row composed or not.
void setComposed(Database &db, const QString &codeArticle, bool composed)
{
    // Both updates run in the caller's transaction. The Stocks row is found through the article's
    // Num_Ligne, so it follows the same code match as the Article row.
    db.exec(QStringLiteral("UPDATE Article SET Compose = ? WHERE ") + sameCode("Code_article"),
            {composed, codeArticle, codeArticle});
    db.exec(QStringLiteral("UPDATE Stocks SET Compose = ? WHERE Num_Ligne IN (SELECT Num_Ligne FROM Article "
                           "WHERE ") +
                sameCode("Code_article") + QStringLiteral(")"),
            {composed, codeArticle, codeArticle});
}

// Rejects NaN, infinities and negatives but accepts 0: -1 gives false, 0 and 2.5 give true.
bool validQuantity(double q)
{
    return std::isfinite(q) && q >= 0;
}

// The journal wording is taken from the language strings by id, so the text follows the interface
// language.
QString journalText(int id)
{
    return LoadLangString(id);
}

} // namespace

// ---- bill of materials ----------------------------------------------------------------

QList<BomElement> bomElements(Database &company, const QString &codeArticle)
{
    // The LEFT JOIN keeps a row whose element article has been deleted: its name comes back empty
    // and its prices and stock through asDouble.
    QList<BomElement> out;
    QSqlQuery q = company.run(
        QStringLiteral("SELECT C.num_ligne, C.Code_Article, C.Code_Element, C.Quantite, A.Nom_Article, "
                       "A.Pu_achat_HT, A.Pu_Vente_HT, A.Stock_actuel FROM Compose C LEFT JOIN Article A ON "
                       "A.Code_article = C.Code_Element WHERE ") +
            sameCode("C.Code_Article") + QStringLiteral(" ORDER BY C.num_ligne"),
        twice(codeArticle));
    while (q.next()) {
        BomElement e;
        e.numLigne = q.value(0).toInt();
        e.codeArticle = q.value(1).toString();
        e.codeElement = q.value(2).toString();
        e.quantite = asDouble(q.value(3));
        e.nomArticle = q.value(4).toString();
        e.puAchatHt = asDouble(q.value(5));
        e.puVenteHt = asDouble(q.value(6));
        e.stockActuel = asDouble(q.value(7));
        out << e;
    }
    return out;
}

// The INNER JOIN on Famille drops an article whose family code matches no family, so such an
// article is not offered as an element. The code is compared with a plain equality here.
std::optional<ElementCandidate> elementCandidate(Database &company, const QString &code)
{
    QSqlQuery q = company.run(
        QStringLiteral("SELECT A.Code_article, A.Nom_Article, A.Pu_achat_HT FROM Article A INNER JOIN "
                       "Famille F ON F.Code_famille = A.Code_famille WHERE A.Code_article = ?"),
        {code});
    if (!q.next())
        return std::nullopt;
    return ElementCandidate{q.value(0).toString(), q.value(1).toString(), asDouble(q.value(2))};
}

BomChange addBomElement(TDataModule1 &dm, const QString &codeArticle, const QString &codeElement,
                        double quantite)
{
    // The self and quantity checks come before the locks, so these refusals never wait on a busy
    // table.
    CheckAccessLevel(kWriteLevel);
    if (codeElement == codeArticle)
        return BomChange::SelfElement;
    if (!validQuantity(quantite))
        return BomChange::BadQuantity;
    Database &db = dm.mydb;
    // Stocks is locked as well because setComposed updates the summary row in the same
    // transaction.
    TableLocks locks(db, {QStringLiteral("Article"), QStringLiteral("Compose"), QStringLiteral("Stocks")});
    Transaction tx(db);
    if (!articleId(db, codeArticle))
        return BomChange::UnknownArticle;
    if (!articleId(db, codeElement))
        return BomChange::UnknownElement;
    // The duplicate check is made under the Compose lock, so another workstation cannot add the
    // same element between the check and the insert.
    if (isElementOf(db, codeArticle, codeElement, 0))
        return BomChange::AlreadyElement;
    // The number is taken while Compose is locked, so reading the greatest number and inserting
    // the new row are not interleaved with another writer.
    const int numLigne = dm.GetNextNumber(QStringLiteral("select max(num_ligne) as numero from Compose"));
    db.exec(QStringLiteral(
                "INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES (?, ?, ?, "
                "?)"),
            {numLigne, codeArticle, codeElement, quantite});
    // Runs on every add, even when the article was already composed; setting the flag again
    // changes nothing.
    setComposed(db, codeArticle, true);
    tx.commit();
    return BomChange::Done;
}

// Only Article and Compose are locked: the number of elements does not change, so the Compose
// flags stay as they are.
BomChange modifyBomElement(TDataModule1 &dm, int numLigne, const QString &codeElement, double quantite)
{
    CheckAccessLevel(kWriteLevel);
    if (!validQuantity(quantite))
        return BomChange::BadQuantity;
    Database &db = dm.mydb;
    TableLocks locks(db, {QStringLiteral("Article"), QStringLiteral("Compose")});
    Transaction tx(db);
    const auto rows =
        db.rows(QStringLiteral("SELECT Code_Article FROM Compose WHERE num_ligne = ?"), {numLigne});
    if (rows.empty())
        return BomChange::RowGone;
    const QString codeArticle = rows.front().value(0).toString();
    // The composed article is read from the stored row rather than taken from the caller, so the
    // self check holds even if the caller's view is stale.
    if (codeElement == codeArticle)
        return BomChange::SelfElement;
    if (!articleId(db, codeElement))
        return BomChange::UnknownElement;
    if (isElementOf(db, codeArticle, codeElement, numLigne))
        return BomChange::AlreadyElement;
    db.exec(QStringLiteral("UPDATE Compose SET Code_Element = ?, Quantite = ? WHERE num_ligne = ?"),
            {codeElement, quantite, numLigne});
    tx.commit();
    return BomChange::Done;
}

// The inner block ends the transaction and releases the locks before the journal entry is written,
// so journalling never holds the tables.
BomChange removeBomElement(TDataModule1 &dm, int numLigne, bool *wasLast)
{
    CheckAccessLevel(kWriteLevel);
    Database &db = dm.mydb;
    QString codeArticle;
    bool last = false;
    {
        TableLocks locks(db,
                         {QStringLiteral("Article"), QStringLiteral("Compose"), QStringLiteral("Stocks")});
        Transaction tx(db);
        const auto rows =
            db.rows(QStringLiteral("SELECT Code_Article FROM Compose WHERE num_ligne = ?"), {numLigne});
        if (rows.empty())
            return BomChange::RowGone;
        codeArticle = rows.front().value(0).toString();
        db.exec(QStringLiteral("DELETE FROM Compose WHERE num_ligne = ?"), {numLigne});
        // The count is taken after the delete, so last is true exactly when the deleted row was
        // the article's only element.
        last = !anyRow(db, QStringLiteral("SELECT num_ligne FROM Compose WHERE ") + sameCode("Code_Article"),
                       twice(codeArticle));
        if (last)
            setComposed(db, codeArticle, false);
        tx.commit();
    }
    if (wasLast)
        *wasLast = last;
    // The two outcomes are journalled under different texts; only the second has two spaces before
    // the code.
    dm.LogTransaction(last ? journalText(2121) + codeArticle
                           : journalText(2122) + QStringLiteral("  ") + codeArticle);
    return BomChange::Done;
}

// ---- composed-article prices ----------------------------------------------------------

ComposedPrices composedPrices(Database &company, const QString &codeArticle)
{
    // When the article is missing, its own prices stay at the default Currency value and only the
    // element sums are filled.
    ComposedPrices p;
    const auto own = company.rows(QStringLiteral("SELECT Pu_achat_HT, Pu_Vente_HT FROM Article WHERE ") +
                                      sameCode("Code_article"),
                                  twice(codeArticle));
    if (!own.empty()) {
        p.articleAchat = Currency::fromDouble(asDouble(own.front().value(0)));
        p.articleVente = Currency::fromDouble(asDouble(own.front().value(1)));
    }
    // Each product is rounded to the currency unit before it is summed, halves away from zero. For
    // example, quantity 3 at 0.33335 gives 1.00005, which is stored as 1.0001.
    const auto product = [](double quantity, double price) {
        return (ExactDecimal::of(quantity) * ExactDecimal::of(price))
            .toCurrency(ExactDecimal::Halves::AwayFromZero);
    };
    // The elements come from bomElements, so an element whose article is gone adds 0 to both sums.
    for (const BomElement &e : bomElements(company, codeArticle)) {
        p.elementsAchat += product(e.quantite, e.puAchatHt);
        p.elementsVente += product(e.quantite, e.puVenteHt);
    }
    return p;
}

// The price that is not asked for keeps the article's own value, so the UPDATE can always write
// both columns.
bool copyComposedPrices(TDataModule1 &dm, const QString &codeArticle, bool purchase, bool sale)
{
    CheckAccessLevel(kWriteLevel);
    if (!purchase && !sale)
        return false;
    Database &db = dm.mydb;
    {
        TableLocks locks(db,
                         {QStringLiteral("Article"), QStringLiteral("Stocks"), QStringLiteral("Compose")});
        Transaction tx(db);
        const auto id = articleId(db, codeArticle);
        if (!id)
            return false;
        const ComposedPrices p = composedPrices(db, codeArticle);
        // With purchase true and sale false, the element purchase sum is written next to the
        // article's unchanged sale price.
        const Currency achat = purchase ? p.elementsAchat : p.articleAchat;
        const Currency vente = sale ? p.elementsVente : p.articleVente;
        // Type_Calcul is set to 1 whichever prices are copied.
        db.exec(QStringLiteral("UPDATE Article SET Pu_achat_HT = ?, Pu_Vente_HT = ?, Type_Calcul = 1 WHERE "
                               "Num_Ligne = ?"),
                {achat.toDouble(), vente.toDouble(), *id});
        // A purchase price of 0 leaves the margin as it was.
        if (achat != Currency())
            db.exec(QStringLiteral("UPDATE Article SET Marge = ? WHERE Num_Ligne = ?"),
                    {(vente - achat).toDouble() * 100 / achat.toDouble(), *id});
        // The summary row gets the same two prices as the article, found by the same Num_Ligne.
        db.exec(QStringLiteral("UPDATE Stocks SET Pu_achat_HT = ?, Pu_Vente_HT = ? WHERE Num_Ligne = ?"),
                {achat.toDouble(), vente.toDouble(), *id});
        tx.commit();
    }
    // The journal entry is written only after the commit, once the locks are released.
    dm.LogTransaction(journalText(2155) + QStringLiteral(" : ") + codeArticle);
    return true;
}

// ---- landed-cost charges --------------------------------------------------------------

QList<ArticleCharge> articleCharges(TDataModule1 &dm, int articleId)
{
    // The rows are read from the company database, ordered by ligne_id.
    QList<ArticleCharge> out;
    QSqlQuery q = dm.mydb.run(
        QStringLiteral(
            "SELECT ligne_id, article_id, charge_id, taux FROM article_charge WHERE article_id = ? ORDER "
            "BY ligne_id"),
        {articleId});
    while (q.next())
        out << ArticleCharge{
            q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), asDouble(q.value(3)), {}, {}};
    // An article without charges returns before the common database is opened.
    if (out.isEmpty())
        return out;
    // The definitions live in the common database.
    Database &common = *dm.Session1.openDatabase(QStringLiteral("quelsor"));
    // The definitions are loaded in one query and matched in memory by charge id. A charge id
    // missing from the map gets an empty pair, so both names stay empty.
    QHash<int, QPair<QString, QString>> names;
    for (const QVariantList &r :
         common.rows(QStringLiteral("SELECT C.Charge_id, C.Charge_name, K.Cat_name FROM charge C LEFT JOIN "
                                    "categorie_charge K ON K.Cat_id = C.Cat_id")))
        names.insert(r.value(0).toInt(), {r.value(1).toString(), r.value(2).toString()});
    for (ArticleCharge &c : out) {
        const auto n = names.value(c.chargeId);
        c.chargeName = n.first;
        c.categoryName = n.second;
    }
    return out;
}

// The header title of the category column is chosen from Language, so the same statement serves
// both interface languages.
QString chargePickerSql()
{
    return QStringLiteral(
               // The column names are the pick list's headers: quoted, they keep
               // their case on the server too.
               "SELECT A.charge_id as \"ID\", A.charge_name as \"Charge\", B.cat_name as \"%1\" from charge "
               "A "
               "INNER JOIN categorie_charge B ON A.CAT_ID=B.CAT_ID ORDER BY A.charge_id")
        .arg(Language == 2 ? QStringLiteral("Category") : QStringLiteral("Categorie"));
}

// The charge is looked up in the common database before any lock is taken, so an unknown charge is
// refused without waiting.
ChargeAdd addArticleCharge(TDataModule1 &dm, int articleId, int chargeId)
{
    CheckAccessLevel(kWriteLevel);
    Database &db = dm.mydb;
    Database &common = *dm.Session1.openDatabase(QStringLiteral("quelsor"));
    const auto charge =
        common.rows(QStringLiteral("SELECT Repartir_charge FROM charge WHERE Charge_id = ?"), {chargeId});
    if (charge.empty())
        return ChargeAdd::UnknownCharge;
    // An entry of a supplier invoice's landed-cost lines that has no invoice
    // number yet holds the charge for this article.
    if (dm.ChargePieceExists(chargeId, articleId, QStringLiteral(""), QStringLiteral("FF"),
                             QStringLiteral("L")))
        return ChargeAdd::RecordedUnfiled;
    // Only article_charge is locked. The article's volume and weight are read inside the
    // transaction but under no lock of their own.
    TableLocks locks(db, {QStringLiteral("article_charge")});
    Transaction tx(db);
    const auto article =
        db.rows(QStringLiteral("SELECT VOLUME, POID_BRUT FROM Article WHERE Num_Ligne = ?"), {articleId});
    if (article.empty())
        return ChargeAdd::UnknownArticle;
    // The distribution mode is compared trimmed and ignoring case, so " Volume " counts as volume.
    // Any other mode needs neither value.
    const QString mode = charge.front().value(0).toString().trimmed();
    // The negated comparison also refuses a volume stored as 0 or as a value that reads as not a
    // number.
    if (mode.compare(QLatin1String("volume"), Qt::CaseInsensitive) == 0 &&
        !(asDouble(article.front().value(0)) > 0))
        return ChargeAdd::NeedsVolume;
    if (mode.compare(QLatin1String("poids"), Qt::CaseInsensitive) == 0 &&
        !(asDouble(article.front().value(1)) > 0))
        return ChargeAdd::NeedsGrossWeight;
    if (anyRow(db,
               QStringLiteral("SELECT ligne_id FROM article_charge WHERE charge_id = ? AND article_id = ?"),
               {chargeId, articleId}))
        return ChargeAdd::AlreadyAttached;
    // The id is taken under the article_charge lock, so reading the greatest id and inserting are
    // not interleaved with another writer.
    const int ligneId = dm.GetNextId(QStringLiteral("database"),
                                     QStringLiteral("select max(ligne_id) as numero from article_charge"));
    db.exec(QStringLiteral(
                "INSERT INTO article_charge (ligne_id, charge_id, article_id, taux) VALUES (?, ?, ?, 0)"),
            {ligneId, chargeId, articleId});
    tx.commit();
    return ChargeAdd::Added;
}

// The lock and transaction are taken only after the rate passes the check, so a refused rate never
// waits on a busy table.
RateChange setArticleChargeRate(TDataModule1 &dm, int ligneId, double taux)
{
    CheckAccessLevel(kWriteLevel);
    // Refuses NaN, infinities, 0 and negatives. The negated comparison catches NaN, which fails
    // every comparison.
    if (!std::isfinite(taux) || !(taux > 0))
        return RateChange::Refused;
    Database &db = dm.mydb;
    TableLocks locks(db, {QStringLiteral("article_charge")});
    Transaction tx(db);
    const int changed =
        db.exec(QStringLiteral("UPDATE article_charge SET taux = ? WHERE ligne_id = ?"), {taux, ligneId});
    tx.commit();
    // exec returns the number of rows changed, so 0 means no row has this ligne_id.
    return changed > 0 ? RateChange::Changed : RateChange::RowGone;
}

void removeArticleCharge(TDataModule1 &dm, int chargeId, int articleId)
{
    CheckAccessLevel(kWriteLevel);
    // The module does the delete and any refusal, with the access level already checked here.
    dm.DeleteChargeFromTableArticle(chargeId, articleId, 0);
}

int importFamilyCharges(TDataModule1 &dm, int articleId)
{
    CheckAccessLevel(kWriteLevel);
    // The result is null both for an article that does not exist and for one with no family, and
    // either case returns 0 without importing anything.
    const QVariant family =
        dm.mydb.scalar(QStringLiteral("SELECT Code_famille FROM Article WHERE Num_Ligne = ?"), {articleId});
    if (family.isNull())
        return 0;
    return importChargeFromFamille(dm, articleId, family.toString());
}

} // namespace tdv::data
