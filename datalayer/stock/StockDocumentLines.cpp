/*
 * Checks an article chosen for a stock entry or exit line and fills the line's proposed values,
 * reading the article row through lineArticle. The entry check refuses an unknown article, a
 * blocked one while ArticleBloque is set, and an article already on the entry; the exit check
 * applies only the blocked test itself and leaves the rest to exitArticleRefusal.
 * addStockLineFields adds two calculated fields to a lines table and chains a handler that fills
 * them on each calculation.
 */
#include "datalayer/stock/StockDocumentLines.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"

namespace tdv::data {

namespace {

using db::Currency;

// Gives strstrArticleBloquer a text under each of the two module names the checks use.
const RefusalTexts kEntryTexts("StockEntries", {{"strstrArticleBloquer", "Article bloqué"}});
const RefusalTexts kExitTexts("StockExits", {{"strstrArticleBloquer", "Article bloqué"}});

struct LineArticle {
    bool exists = false;
    bool blocked = false;
    QString depot;
    Currency puAchat, puRevient;
};

LineArticle lineArticle(TDataModule1 &dm, const QString &code)
{
    // sameCode binds the code twice; ordered by Num_Ligne, the first of several matching rows is
    // taken.
    const auto rows = dm.mydb.rows(
        QStringLiteral("SELECT BLOQUE, Code_depot, Pu_achat_HT, PU_REVIENT FROM Article WHERE ") +
            dm::sameCode("Code_article") + QStringLiteral(" ORDER BY Num_Ligne"),
        {code, code});
    LineArticle a;
    // No row leaves exists false and every other field at its default.
    if (rows.empty())
        return a;
    const QVariantList &r = rows.front();
    a.exists = true;
    a.blocked = r.value(0).toBool();
    a.depot = r.value(1).toString();
    a.puAchat = Currency::fromDouble(dm::asDouble(r.value(2)));
    a.puRevient = Currency::fromDouble(dm::asDouble(r.value(3)));
    return a;
}

} // namespace

Refusal entryArticleLine(TDataModule1 &dm, const StockEntry &entry, const QString &code, StockEntryLine *line)
{
    const LineArticle a = lineArticle(dm, code);
    if (!a.exists)
        return Refusal::refused("StockEntries", "strmsgUnknownArticle", code);
    if (ArticleBloque && a.blocked)
        return Refusal::refused("StockEntries", "strstrArticleBloquer");
    // Letter case aside: "a1" is refused when "A1" is already on the entry.
    for (const StockEntryLine &l : entry.lines)
        if (l.codeArticle.compare(code, Qt::CaseInsensitive) == 0)
            return Refusal::refused("StockEntries", "strstrItemAlreadyInserted");
    // With a null line only the checks run; otherwise *line = {} clears every field before the
    // four proposed values.
    if (line) {
        *line = {};
        line->codeArticle = code;
        line->quantite = 1;
        line->pu = a.puAchat;
        line->codeDepot = a.depot;
    }
    return {};
}

Refusal exitArticleLine(TDataModule1 &dm, const StockExit &exit, const QString &code, StockExitLine *line)
{
    const LineArticle a = lineArticle(dm, code);
    // An unknown article skips the blocked test here; exitArticleRefusal decides on it, and a
    // passing unknown article proposes the default PU.
    if (a.exists && ArticleBloque && a.blocked)
        return Refusal::refused("StockExits", "strstrArticleBloquer");
    if (const Refusal out = exitArticleRefusal(dm, exit, code); !out.ok())
        return out;
    if (line) {
        *line = {};
        line->codeArticle = code;
        line->quantite = 1;
        line->pu = a.puRevient;
    }
    return {};
}

bool hasArticlesAndSuppliers(TDataModule1 &dm)
{
    // && stops early: the supplier query runs only when an article exists; the warehouse check
    // below works the same way.
    return dm::anyRow(dm.mydb, QStringLiteral("SELECT Code_article FROM Article"), {}) &&
           dm::anyRow(dm.mydb, QStringLiteral("SELECT Code_four FROM Four"), {});
}

bool hasArticlesAndWarehouses(TDataModule1 &dm)
{
    return dm::anyRow(dm.mydb, QStringLiteral("SELECT Code_article FROM Article"), {}) &&
           dm::anyRow(dm.mydb, QStringLiteral("SELECT Code_depot FROM Depot"), {});
}

void addStockLineFields(tdv::db::Table &lines, const char *quantityField)
{
    lines.addCalculatedField(QStringLiteral("Designation"), tdv::db::FieldType::Alpha, 160);
    lines.addCalculatedField(QStringLiteral("Montant"), tdv::db::FieldType::Currency);
    const QString quantity = QString::fromLatin1(quantityField);
    // quantity is captured by value, so the handler keeps the field name after the caller's
    // pointer is gone.
    TDataModule1::chainEvent(lines.onCalcFields, [quantity](tdv::db::DataSet &ds) {
        const QString code = ds.fieldByName(QStringLiteral("Code_article"))->asString();
        ds.fieldByName(QStringLiteral("Designation"))
            ->setAsString(code.isEmpty() || !DataModule1 ? QString() : DataModule1->ArticleDesignation(code));
        // Montant is Pu times the quantity field, passed through RoundToStep: Pu 2.50 and quantity
        // 3 give 7.5 before rounding.
        const double amount = ds.fieldByName(QStringLiteral("Pu"))->asCurrency().toDouble() *
                              ds.fieldByName(quantity)->asFloat();
        ds.fieldByName(QStringLiteral("Montant"))->setAsCurrency(Currency::fromDouble(RoundToStep(amount)));
    });
}

} // namespace tdv::data
