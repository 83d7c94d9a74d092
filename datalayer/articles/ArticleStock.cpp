/*
 * Reads an article's stock figures and warehouse rows, and runs the article card's warehouse
 * commands. Each command checks the access level, then hands a lambda to unitOfWork, which takes
 * the listed table locks and runs the lambda in one transaction. The lambda returns
 * StockRefusal::None to keep its writes, or any other value to have them rolled back. Journal
 * entries are written only after a command returns None, so a command that refused leaves none.
 * The helpers take the Database of the running call and bind article codes through the sameCode
 * fragment.
 */
#include "datalayer/articles/ArticleStock.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockWork_p.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace tdv::data {

namespace {

using db::Database;
using db::EngineError;
using db::ErrorCode;
using dm::asDouble;
using dm::sameCode;

// Journal texts (numbered texts of the string library).
constexpr int kTextRemoved = 2137;
constexpr int kTextPlaced = 2139;

// Column 0 is Num_Ligne and column 1 Pu_achat_HT; setMainWarehouse and correctPamp read them by
// these positions. Ordering by Num_Ligne makes the first row the lowest one when several rows
// match the code.
const QString kArticleByCode = QStringLiteral("SELECT Num_Ligne, Pu_achat_HT FROM Article WHERE ") +
                               sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne");
const QString kDepotExists = QStringLiteral("SELECT Code_depot FROM Depot WHERE Code_depot = ?");
const QString kRowInDepot =
    QStringLiteral("SELECT num_ligne FROM det_dep WHERE Code_depot = ? AND ") + sameCode("Code_article");

// Runs the statement and copies only the first result row, column by column in select order. No
// row gives nullopt, so callers can tell a missing row from one whose columns are null.
std::optional<QVariantList> firstRow(Database &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = db.run(sql, params);
    if (!q.next())
        return std::nullopt;
    QVariantList row;
    for (int i = 0; i < q.record().count(); ++i)
        row << q.value(i);
    return row;
}

std::optional<QVariantList> article(Database &db, const QString &code)
{
    // The code is bound twice, as at every use of sameCode in this file.
    return firstRow(db, kArticleByCode, {code, code});
}

bool depotExists(Database &db, const QString &codeDepot)
{
    // An empty code is answered false without querying.
    return !codeDepot.isEmpty() && dm::anyRow(db, kDepotExists, {codeDepot});
}

bool placedIn(Database &db, const QString &codeArticle, const QString &codeDepot)
{
    // The warehouse is bound before the code because its placeholder comes first in kRowInDepot.
    return dm::anyRow(db, kRowInDepot, {codeDepot, codeArticle, codeArticle});
}

QString journalText(int number, const char *french, const QString &codeArticle, const QString &codeDepot)
{
    // The numbered text from the string library wins; the French literal is used only when that
    // text comes back empty. Example: warehouse "DP02" and article "A1" give the text followed by
    // " DP02 : A1".
    QString text = LoadLangString(number);
    if (text.isEmpty())
        text = QString::fromUtf8(french);
    // The journal keeps 50 characters: the longest codes still fit.
    return text + QLatin1Char(' ') + codeDepot + QStringLiteral(" : ") + codeArticle;
}

// One command under its locks and in one transaction, kept when it refuses
// nothing.
template <class Work>
StockRefusal unitOfWork(TDataModule1 &module, const QString &label, const QStringList &tables, Work &&work)
{
    // The second lambda is the keep test: only None commits, so a refusal returned after an
    // earlier write inside the command still undoes that write.
    return dm::lockedUnitOfWork(module, label, tables, std::forward<Work>(work),
                                [](StockRefusal out) { return out == StockRefusal::None; });
}

} // namespace

// ---- reading --------------------------------------------------------------------------------

StockFigures articleStockFigures(Database &company, int articleId)
{
    StockFigures f;
    const std::optional<QVariantList> row =
        firstRow(company, QStringLiteral("SELECT STOCK_GERE, Stock_actuel FROM Article WHERE Num_Ligne = ?"),
                 {articleId});
    if (!row)
        return f;
    f.managed = row->at(0).toBool();
    f.real = asDouble(row->at(1));
    // An unmanaged article stops here, so its pending and theoretical figures keep their zero
    // defaults.
    if (!f.managed)
        return f;
    static const QString pending =
        QStringLiteral("SELECT SUM(quantite) FROM encours_stock WHERE article_id = ? AND type_mvt = ?");
    // The same sum runs twice: type "S" totals client exits, type "E" supplier entries.
    f.pendingClient = asDouble(company.scalar(pending, {articleId, QStringLiteral("S")}));
    f.pendingSupplier = asDouble(company.scalar(pending, {articleId, QStringLiteral("E")}));
    // Example: real 10, pending supplier 5 and pending client 20 give a theoretical stock of -5.
    f.theoretical = f.real + f.pendingSupplier - f.pendingClient;
    return f;
}

QList<ArticleWarehouse> articleWarehouses(Database &company, const QString &codeArticle)
{
    static const QString sql =
        QStringLiteral("SELECT d.num_ligne, d.Code_depot, w.nom_depot, d.Code_article, d.EMPL_ID, "
                       "e.EMPL_LIBELLE, d.Stock_actuel, d.Stock_Min, d.Stock_Max FROM det_dep d "
                       "LEFT OUTER JOIN Depot w ON d.Code_depot = w.Code_depot "
                       "LEFT OUTER JOIN emplacement e ON d.EMPL_ID = e.EMPL_ID WHERE ") +
        sameCode("d.Code_article") + QStringLiteral(" ORDER BY d.Code_depot, d.num_ligne");
    QList<ArticleWarehouse> rows;
    // The outer joins keep a row whose warehouse or storage place is gone; its null columns read
    // as empty strings and id 0.
    for (const QVariantList &r : company.rows(sql, {codeArticle, codeArticle})) {
        ArticleWarehouse w;
        w.numLigne = r.at(0).toInt();
        w.codeDepot = r.at(1).toString();
        w.nomDepot = r.at(2).toString();
        w.codeArticle = r.at(3).toString();
        w.emplacementId = r.at(4).toInt();
        w.emplacement = r.at(5).toString();
        w.stock = asDouble(r.at(6));
        w.minimum = asDouble(r.at(7));
        w.maximum = asDouble(r.at(8));
        rows << w;
    }
    return rows;
}

QString storagePlaceLookupSql(bool restrictToDepot)
{
    QString sql = QStringLiteral("SELECT EMPL_ID AS ID, EMPL_LIBELLE AS Emplacement, EMPL_CODE AS Code, "
                                 "EMPL_CAPACITE AS Capacite, EMPL_VOLUME AS Volume, EMPL_SURFACE AS Surface "
                                 "FROM emplacement");
    // The caller binds :param1; places with a null or empty CODE_DEPOT are listed alongside the
    // warehouse's own.
    if (restrictToDepot)
        sql += QStringLiteral(" WHERE CODE_DEPOT = :param1 OR CODE_DEPOT IS NULL OR CODE_DEPOT = ''");
    return sql + QStringLiteral(" ORDER BY EMPL_LIBELLE");
}

// ---- commands -------------------------------------------------------------------------------

ArticleStock::ArticleStock(TDataModule1 &module) : module_(module) {}

QString ArticleStock::placedJournalText(const QString &codeArticle, const QString &codeDepot)
{
    return journalText(kTextPlaced, "Ajout dépôt", codeArticle, codeDepot);
}

QString ArticleStock::removedJournalText(const QString &codeArticle, const QString &codeDepot)
{
    return journalText(kTextRemoved, "Retrait dépôt", codeArticle, codeDepot);
}

StockRefusal ArticleStock::placeInWarehouse(const QString &codeArticle, const QString &codeDepot)
{
    // The level is checked before any lock is taken.
    CheckAccessLevel(4);
    const StockRefusal out = unitOfWork(
        module_, QStringLiteral("TfmArticle.cmdAjouterDepotClick"),
        {QStringLiteral("Article"), QStringLiteral("Depot"), QStringLiteral("det_dep")}, [&](Database &db) {
            // The checks run under the locks, inside the same transaction as the insert below.
            if (!article(db, codeArticle))
                return StockRefusal::UnknownArticle;
            if (!depotExists(db, codeDepot))
                return StockRefusal::UnknownWarehouse;
            if (placedIn(db, codeArticle, codeDepot))
                return StockRefusal::AlreadyPlaced;
            // Nests in this transaction: the row commits with the checks above.
            module_.InsertIntoDetailDepot(codeDepot, codeArticle, 0);
            return StockRefusal::None;
        });
    // Journalled only once the unit of work has kept its writes.
    if (out == StockRefusal::None)
        module_.LogTransaction(placedJournalText(codeArticle, codeDepot));
    return out;
}

StockRefusal ArticleStock::removeFromWarehouse(const QString &codeArticle, int numLigne)
{
    CheckAccessLevel(4);
    // Filled inside the lambda from the deleted row, since the caller passes only the row number.
    // It is read for the journal only when the command returned None.
    QString codeDepot;
    const StockRefusal out = unitOfWork(
        module_, QStringLiteral("TfmArticle.cmdSupprimerDepotClick"),
        {QStringLiteral("Depot"), QStringLiteral("det_dep")}, [&](Database &db) {
            // Matching both num_ligne and the code means a row number that belongs to another
            // article is treated as gone.
            const std::optional<QVariantList> row = firstRow(
                db,
                QStringLiteral("SELECT Code_depot, Stock_actuel FROM det_dep WHERE num_ligne = ? AND ") +
                    sameCode("Code_article"),
                {numLigne, codeArticle, codeArticle});
            if (!row)
                return StockRefusal::RowGone;
            // Stock below 0 is stock owed to the warehouse: it goes with a
            // transfer too, never with the row.
            if (asDouble(row->at(1)) != 0.0)
                return StockRefusal::HoldsStock;
            // Read only after the stock test, so a refused row leaves codeDepot empty.
            codeDepot = row->at(0).toString();
            db.exec(QStringLiteral("DELETE FROM det_dep WHERE num_ligne = ?"), {numLigne});
            return StockRefusal::None;
        });
    if (out == StockRefusal::None)
        module_.LogTransaction(removedJournalText(codeArticle, codeDepot));
    return out;
}

StockRefusal ArticleStock::setMainWarehouse(const QString &codeArticle, const QString &codeDepot)
{
    CheckAccessLevel(4);
    return unitOfWork(
        module_, QStringLiteral("TfmArticle.cmdModifierDepotClick"),
        {QStringLiteral("Article"), QStringLiteral("Stocks"), QStringLiteral("det_dep")}, [&](Database &db) {
            const std::optional<QVariantList> row = article(db, codeArticle);
            if (!row)
                return StockRefusal::UnknownArticle;
            if (!depotExists(db, codeDepot))
                return StockRefusal::UnknownWarehouse;
            // In the edition "commercial" (any case) the article may take a main warehouse it has
            // no row in; every other edition requires the row.
            if (Edition.compare(QLatin1String("commercial"), Qt::CaseInsensitive) != 0 &&
                !placedIn(db, codeArticle, codeDepot))
                return StockRefusal::NotInWarehouse;
            // The article's Num_Ligne also keys its Stocks summary row, so the same id updates
            // both tables.
            const QVariant id = row->at(0);
            db.exec(QStringLiteral("UPDATE Article SET Code_depot = ? WHERE Num_Ligne = ?"), {codeDepot, id});
            db.exec(QStringLiteral("UPDATE Stocks SET Code_depot = ? WHERE Num_Ligne = ?"), {codeDepot, id});
            return StockRefusal::None;
        });
}

StockRefusal ArticleStock::assignStoragePlace(const QString &codeDepot, const QList<int> &numLignes,
                                              int placeId)
{
    CheckAccessLevel(4);
    return unitOfWork(
        module_, QStringLiteral("TfmArticle.cmdPlacerArticleClick"),
        {QStringLiteral("Depot"), QStringLiteral("det_dep")}, [&](Database &db) {
            // Place 0 clears the place and needs no check.
            if (placeId != 0) {
                const std::optional<QVariantList> place = firstRow(
                    db, QStringLiteral("SELECT CODE_DEPOT FROM emplacement WHERE EMPL_ID = ?"), {placeId});
                if (!place)
                    return StockRefusal::UnknownPlace;
                // A place with an empty warehouse code fits any warehouse. Otherwise the codes
                // must match, ignoring case and the spaces around the place's code.
                const QString placeDepot = place->at(0).toString().trimmed();
                if (!placeDepot.isEmpty() && placeDepot.compare(codeDepot, Qt::CaseInsensitive) != 0)
                    return StockRefusal::PlaceElsewhere;
            }
            for (int numLigne : numLignes) {
                // The warehouse condition stops a row number of another warehouse from being
                // changed. Such a number changes nothing and ends the command with RowGone, which
                // rolls back the rows already updated. An empty list returns None without writing.
                const int changed = db.exec(
                    QStringLiteral("UPDATE det_dep SET EMPL_ID = ? WHERE Code_depot = ? AND num_ligne = ?"),
                    {placeId, codeDepot, numLigne});
                if (changed == 0)
                    return StockRefusal::RowGone;
            }
            return StockRefusal::None;
        });
}

StockRefusal ArticleStock::correctPamp(const QString &codeArticle)
{
    static const QString label = QStringLiteral("TfmArticle.mnCorrigerPampClick");
    // Both the level 5 check and the alone check run before any lock is taken.
    CheckAccessLevel(5);
    // Every workstation's figures are rewritten: only a user alone may do it.
    if (!dm::userAlone(module_, label))
        return StockRefusal::NotAlone;
    return unitOfWork(
        module_, label,
        {QStringLiteral("Article"), QStringLiteral("Mvt_Stk"), QStringLiteral("facture_ligne")},
        [&](Database &db) {
            const std::optional<QVariantList> row = article(db, codeArticle);
            if (!row)
                return StockRefusal::UnknownArticle;
            // Example: with Pu_achat_HT 12.5, every stock movement of the article gets 12.5 as
            // unit price and in both PAMP columns, each invoice line gets PAMP 12.5, and the
            // article's PAMP and PU_REVIENT become 12.5.
            const double pu = asDouble(row->at(1));
            db.exec(QStringLiteral(
                        "UPDATE Mvt_Stk SET Pu_Ht = ?, Pamp_Avant_Mvt = ?, Pamp_Apres_Mvt = ? WHERE ") +
                        sameCode("Code_Article"),
                    {pu, pu, pu, codeArticle, codeArticle});
            db.exec(QStringLiteral("UPDATE facture_ligne SET Pamp = ? WHERE ") + sameCode("Code_article"),
                    {pu, codeArticle, codeArticle});
            db.exec(QStringLiteral("UPDATE Article SET PAMP = ?, PU_REVIENT = ? WHERE Num_Ligne = ?"),
                    {pu, pu, row->at(0)});
            return StockRefusal::None;
        });
}

} // namespace tdv::data
