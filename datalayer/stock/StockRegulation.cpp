/*
 * Handles the physical-inventory regulation: counts typed per stock row, then turned into manual
 * stock movements. A row is either a det_dep line (per-warehouse editions) or the Article itself,
 * and rowTable, oneRow and oneRowValues pick the table and key to match. setCount stores a typed
 * count and sets or clears the row's Valid_raz_stock flag. regulate moves every flagged row to its
 * count, writing one validated Mvt_Stk line per change. reportRows rebuilds the stock each row had
 * before its last regulation. resetCounts, clearCounts and regulate run as locked units of work
 * over Article, Mvt_Stk and det_dep, so a busy table comes back as a refusal and nothing is
 * written.
 */
#include "datalayer/stock/StockRegulation.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockLibraryWork_p.h"
#include "datalayer/stock/StockPostings.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <cmath>

namespace tdv::data {

namespace {

using db::Database;
using dm::asDouble;
using dm::sameCode;

constexpr const char *kModule = "StockRegulation";
// Numbered texts of the string library: the company journal's lines.
constexpr int kTextRegulated = 2017;
constexpr int kTextReset = 2019;

// Refusal texts of this module with their French defaults; strmsgAccessLevel takes the required
// level as its detail, and strmsgRowGone takes the article code.
const RefusalTexts
    kTexts(kModule,
           {{"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
            {"strmsgNotAlone", "La régulation exige que vous soyez seul connecté au dossier."},
            {"strmsgTableBusy", "Une des tables concernée par le traitement est en cours d'utilisation."},
            {"strmsgInfo1", "Pour stock = zéro, saisissez la valeur négative -1"},
            {"strmsgRowGone", "Cette ligne de stock n'existe plus : "}});

Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// The rows of the edition with their article's figures.
QString rowsSql(bool flaggedOnly)
{
    // Column order must match rowFrom. In the Article-only edition, Stock_actuel is selected
    // twice, so stockArticle and stock hold the same value.
    QString sql =
        stocklib::perWarehouseEdition()
            ? QStringLiteral(
                  "SELECT D.Code_depot, D.Code_article, A.Nom_Article, A.Reference, A.Stock_actuel, "
                  "D.Stock_actuel, D.Raz_stock, D.Valid_raz_stock, D.Ecart, D.Theorique, D.Stock_Min, "
                  "D.Stock_Max FROM det_dep D LEFT JOIN Article A ON A.Code_article = D.Code_article")
            : QStringLiteral(
                  "SELECT A.Code_depot, A.Code_article, A.Nom_Article, A.Reference, A.Stock_actuel, "
                  "A.Stock_actuel, A.Raz_stock, A.Valid_raz_stock, A.Ecart, A.Theorique, "
                  "A.Stock_Min, A.Stock_Max FROM Article A");
    // The flag is bound as a parameter; rows passes true when only flagged rows are wanted.
    if (flaggedOnly)
        sql += stocklib::perWarehouseEdition() ? QStringLiteral(" WHERE D.Valid_raz_stock = ?")
                                               : QStringLiteral(" WHERE A.Valid_raz_stock = ?");
    sql += stocklib::perWarehouseEdition()
               ? QStringLiteral(" ORDER BY D.Code_depot, D.Code_article, D.num_ligne")
               : QStringLiteral(" ORDER BY A.Code_article, A.Num_Ligne");
    return sql;
}

RegulationRow rowFrom(const QVariantList &v)
{
    RegulationRow r;
    r.codeDepot = v.value(0).toString();
    r.codeArticle = v.value(1).toString();
    r.nomArticle = v.value(2).toString();
    r.reference = v.value(3).toString();
    r.stockArticle = asDouble(v.value(4));
    r.stock = asDouble(v.value(5));
    r.count = asDouble(v.value(6));
    r.flagged = v.value(7).toBool();
    r.ecart = asDouble(v.value(8));
    r.theorique = asDouble(v.value(9));
    r.minimum = asDouble(v.value(10));
    r.maximum = asDouble(v.value(11));
    // before starts as the current stock; only reportRows may replace it with the stock before the
    // last regulation.
    r.before = r.stock;
    return r;
}

// The table of the rows and the condition naming one row.
QString rowTable()
{
    return stocklib::perWarehouseEdition() ? QStringLiteral("det_dep") : QStringLiteral("Article");
}
QString oneRow()
{
    return stocklib::perWarehouseEdition()
               ? QStringLiteral(" WHERE Code_depot = ? AND ") + sameCode("Code_article")
               : QStringLiteral(" WHERE ") + sameCode("Code_article");
}
// The warehouse is bound only in per-warehouse editions. The article code is appended twice
// because the sameCode condition in oneRow takes it twice.
QVariantList oneRowValues(const QString &codeDepot, const QString &codeArticle)
{
    QVariantList v;
    if (stocklib::perWarehouseEdition())
        v << codeDepot;
    v << codeArticle << codeArticle;
    return v;
}

// Locks all three tables in every edition, including det_dep where rows live in Article.
template <class Work> Refusal lockedWork(TDataModule1 &module, const char *label, Work &&work)
{
    return stocklib::refusingUnitOfWork(
        module, kModule, label,
        {QStringLiteral("Article"), QStringLiteral("Mvt_Stk"), QStringLiteral("det_dep")},
        std::forward<Work>(work));
}

} // namespace

// How a typed count changes the row's flag. -1 stands for a count of zero and flags the row. Any
// other negative, and NaN or infinity, is refused. 0 clears the flag. A value equal to the stock
// leaves the flag as it is. Example: stock 5, typed 5 gives Unchanged; typed 7 gives Flag.
CountEffect countEffect(double typed, double stock)
{
    if (!std::isfinite(typed))
        return CountEffect::Refused;
    if (typed == -1)
        return CountEffect::Flag;
    if (typed < 0)
        return CountEffect::Refused;
    if (typed == 0)
        return CountEffect::Unflag;
    return typed == stock ? CountEffect::Unchanged : CountEffect::Flag;
}

// The stock change a count implies. Example: count -1 with stock 4 gives 0 - 4 = -4; count 6 with
// stock 4 gives 2.
double countDifference(double count, double stock)
{
    // A count of 0 means nothing was counted, so it implies no change.
    if (count == 0)
        return 0;
    return (count == -1 ? 0.0 : count) - stock;
}

StockRegulation::StockRegulation(TDataModule1 &module) : module_(module) {}

QString StockRegulation::movementLabel()
{
    return tdv::i18n::message(QString::fromLatin1(kModule), QStringLiteral("strstrRegulSurInv"),
                              QStringLiteral("Régulation sur inventaire physique"));
}

std::vector<RegulationRow> StockRegulation::rows(bool flaggedOnly) const
{
    std::vector<RegulationRow> out;
    QVariantList values;
    if (flaggedOnly)
        values << true;
    for (const QVariantList &v : dm::companyDb(module_.Session1).rows(rowsSql(flaggedOnly), values))
        out.push_back(rowFrom(v));
    return out;
}

// Not a locked unit of work: one read, then one UPDATE. The stock is re-read here, not taken from
// the grid, so a row deleted meanwhile is refused with its article code.
Refusal StockRegulation::setCount(const QString &codeDepot, const QString &codeArticle, double typed)
{
    Database &db = dm::companyDb(module_.Session1);
    const QVariant stock = db.scalar(QStringLiteral("SELECT Stock_actuel FROM ") + rowTable() + oneRow(),
                                     oneRowValues(codeDepot, codeArticle));
    if (!stock.isValid())
        return refused("strmsgRowGone", codeArticle);
    const CountEffect effect = countEffect(typed, asDouble(stock));
    if (effect == CountEffect::Refused)
        return refused("strmsgInfo1");
    // Raz_stock always takes the typed value, even when unchanged. Valid_raz_stock is written only
    // for Flag or Unflag, so an Unchanged count keeps whatever flag the row had.
    QVariantList values{typed};
    QString set = QStringLiteral("Raz_stock = ?");
    if (effect != CountEffect::Unchanged) {
        set += QStringLiteral(", Valid_raz_stock = ?");
        values << (effect == CountEffect::Flag);
    }
    values << oneRowValues(codeDepot, codeArticle);
    db.exec(QStringLiteral("UPDATE ") + rowTable() + QStringLiteral(" SET ") + set + oneRow(), values);
    return {};
}

// Zeroes the count and clears the flag on every row of the edition's table. The company journal
// line is written only after the unit of work succeeds.
Refusal StockRegulation::resetCounts()
{
    Refusal out = lockedWork(module_, "TfmRegulationStock.cmdRazStockClick", [&](Database &db) -> Refusal {
        db.exec(QStringLiteral("UPDATE ") + rowTable() +
                    QStringLiteral(" SET Raz_stock = 0, Valid_raz_stock = ?"),
                {false});
        return {};
    });
    if (out.ok())
        module_.LogTransaction(LoadLangString(kTextReset));
    return out;
}

// Zeroes counts and differences in Article, and also in det_dep in per-warehouse editions. It
// leaves Valid_raz_stock as it is and writes no journal line.
Refusal StockRegulation::clearCounts()
{
    return lockedWork(module_, "TfmRegulationStock.cmdRefreshClick", [&](Database &db) -> Refusal {
        db.exec(QStringLiteral("UPDATE Article SET Raz_stock = 0, Ecart = 0"));
        if (stocklib::perWarehouseEdition())
            db.exec(QStringLiteral("UPDATE det_dep SET Raz_stock = 0, Ecart = 0"));
        return {};
    });
}

// Refused, with nothing written, unless the user is level 4 or above and alone in the folder. Both
// checks run before any lock is taken.
RegulationResult StockRegulation::regulate(const std::function<void(int done, int total)> &progress)
{
    RegulationResult result;
    if (UserLevel < 4) {
        result.refusal = refused("strmsgAccessLevel", QStringLiteral("4"));
        return result;
    }
    if (!dm::userAlone(module_, QStringLiteral("TfmRegulationStock.cmdUpdateRegulationClick"))) {
        result.refusal = refused("strmsgNotAlone");
        return result;
    }
    const bool perWarehouse = stocklib::perWarehouseEdition();
    // Cut to 50 characters. reportRows looks movements up by this same truncated label.
    const QString label = movementLabel().left(50);
    result.refusal = lockedWork(module_, "TfmRegulationStock.cmdUpdateRegulationClick", [&](Database &db) {
        // The flagged rows as they stand under the locks, with their
        // article's prices.
        const QString sql =
            perWarehouse
                ? QStringLiteral("SELECT D.num_ligne, D.Code_depot, D.Code_article, D.Stock_actuel, "
                                 "D.Raz_stock, A.PAMP, A.Pu_achat_HT FROM det_dep D LEFT JOIN Article A "
                                 "ON A.Code_article = D.Code_article WHERE D.Valid_raz_stock = ? "
                                 "ORDER BY D.num_ligne")
                : QStringLiteral("SELECT A.Num_Ligne, A.Code_depot, A.Code_article, A.Stock_actuel, "
                                 "A.Raz_stock, A.PAMP, A.Pu_achat_HT FROM Article A WHERE "
                                 "A.Valid_raz_stock = ? ORDER BY A.Num_Ligne");
        const std::vector<QVariantList> flagged = db.rows(sql, {true});
        // Rows already at their count move nothing and write nothing.
        std::vector<const QVariantList *> moving;
        // Only counts of -1 or of 0 and above can move a row; -1 targets 0. A flagged row whose
        // count differs from its stock moves, including one whose Raz_stock is 0, which is brought
        // to 0. Other negative counts are skipped.
        for (const QVariantList &v : flagged) {
            const double before = asDouble(v.value(3));
            const double count = asDouble(v.value(4));
            const double after = count == -1 ? 0.0 : count;
            if (count >= 0 || count == -1)
                if (after != before)
                    moving.push_back(&v);
        }
        if (moving.empty())
            return Refusal{};
        // One movement number per moving row, taken in the same order as moving, so numbers.at(i)
        // belongs to moving[i].
        const QStringList numbers = takeMovementNumbers(module_, int(moving.size()));
        // Each inserted row gets the next Row_No after the current maximum.
        qint64 rowNo = qint64(asDouble(db.scalar(QStringLiteral("SELECT MAX(Row_No) FROM Mvt_Stk"))));
        const QString writeRow =
            QStringLiteral("UPDATE ") +
            (perWarehouse ? QStringLiteral("det_dep") : QStringLiteral("Article")) +
            (perWarehouse ? QStringLiteral(" SET Stock_actuel = ?, Ecart = ? WHERE num_ligne = ?")
                          : QStringLiteral(" SET Stock_actuel = ?, Ecart = ? WHERE Num_Ligne = ?"));
        const QString insert = QStringLiteral(
            "INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Type_Mvt, Date_Mvt, Libelle, Operation, Code_Article, "
            "Quantite, "
            "Quantite_Avant_Mvt, Quantite_Stock, Pu_Ht, Code_Depot, valider, Pamp_Avant_Mvt, Pamp_Apres_Mvt) "
            "VALUES (?, ?, ?, ?, ?, 'M', ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QDate today = QDate::currentDate();
        QSet<QString> articles;
        QStringList order;
        for (size_t i = 0; i < moving.size(); ++i) {
            const QVariantList &v = *moving[i];
            const double before = asDouble(v.value(3));
            const double count = asDouble(v.value(4));
            const double after = count == -1 ? 0.0 : count;
            const double difference = after - before;
            const QString code = v.value(2).toString();
            // The stock row takes the count as its stock and keeps the difference in Ecart.
            db.exec(writeRow, {after, difference, v.value(0)});
            const double pamp = asDouble(v.value(5));
            // The type is "E" for a rise and "S" for a fall, and the quantity is the absolute
            // difference. Example: stock 10, count 7 gives "S", quantity 3, before 10, after 7.
            // Rows are inserted validated, priced at Pu_achat_HT, with the PAMP equal before and
            // after, so regulation never changes the PAMP.
            db.exec(insert, {++rowNo, numbers.at(int(i)), QString::fromLatin1(difference >= 0 ? "E" : "S"),
                             today, label, code, std::abs(difference), before, after, asDouble(v.value(6)),
                             v.value(1).toString(), true, pamp, pamp});
            // Collects each article once, in first-seen order, so its total is recomputed once
            // even when several of its warehouses moved.
            if (!articles.contains(code)) {
                articles.insert(code);
                order << code;
            }
            if (progress)
                progress(int(i) + 1, int(moving.size()));
        }
        // Only per-warehouse editions need this step; in the others the updated row is the Article
        // itself.
        if (perWarehouse) {
            // Each article holds the sum of its warehouse rows, the other
            // warehouses included.
            // Each code found through the case-insensitive indexes, then
            // compared exactly (as the postings do).
            const QString total =
                QStringLiteral("UPDATE Article SET Stock_actuel = (SELECT COALESCE(SUM(Stock_actuel), "
                               "0) FROM det_dep WHERE ") +
                sameCode("Code_article") + QStringLiteral(") WHERE ") + sameCode("Code_article");
            // sameCode appears twice in the statement and binds the code twice each time, hence
            // four values.
            for (const QString &code : order)
                db.exec(total, {code, code, code, code});
        }
        result.regulated = int(moving.size());
        result.numbers = numbers;
        return Refusal{};
    });
    // Journal line with the number of rows moved; a run that moved nothing logs nothing.
    if (result.refusal.ok() && result.regulated > 0)
        module_.LogTransaction(LoadLangString(kTextRegulated) + QStringLiteral(" ") +
                               QString::number(result.regulated));
    // A refused unit of work, such as a busy table, reports no rows and no numbers, even if the
    // work had begun filling them.
    if (!result.refusal.ok()) {
        result.regulated = 0;
        result.numbers.clear();
    }
    return result;
}

// Lists the flagged rows, or every row when none is flagged.
std::vector<RegulationRow> StockRegulation::reportRows() const
{
    std::vector<RegulationRow> out = rows(true);
    // When no row is flagged, the report lists every row, and before stays equal to the current
    // stock.
    if (out.empty())
        out = rows(false);
    Database &db = dm::companyDb(module_.Session1);
    const QString label = movementLabel().left(50);
    // Newest first, so moves.front() is the row's last regulation movement in this warehouse.
    const QString last =
        QStringLiteral(
            "SELECT Quantite_Avant_Mvt, Quantite_Stock FROM Mvt_Stk WHERE Libelle = ? AND Operation = "
            "'M' AND Code_Depot = ? AND ") +
        sameCode("Code_Article") + QStringLiteral(" ORDER BY Num_Mvt DESC");
    for (RegulationRow &r : out) {
        if (!r.flagged)
            continue;
        // Regulated already when its last regulation left the stock as it is.
        const auto moves = db.rows(last, {label, r.codeDepot, r.codeArticle, r.codeArticle});
        // If that movement left the current stock and the count still equals it, the row counts as
        // regulated. before then shows the stock before that movement. Example: regulated from 10
        // to 7 with count 7 and stock 7 gives before 10.
        if (!moves.empty() && asDouble(moves.front().value(1)) == r.stock &&
            (r.count == -1 ? 0.0 : r.count) == r.stock)
            r.before = asDouble(moves.front().value(0));
    }
    return out;
}

} // namespace tdv::data
