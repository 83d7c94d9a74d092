/*
 * Builds prefix and criteria predicates on the Article table, drives the picker's dataset, counts
 * matches, and searches the database directly. A picker opens its table with openArticleTable,
 * then filterArticles and orderArticles close and reopen it, the latter returning to the same
 * article through locateArticleCode. countArticles and findArticles run SQL themselves: when the
 * database's condition can select extra rows, those rows are checked again in code, by the
 * predicate's own matches or by startsWithFolded. articleColumn and articleFieldType describe the
 * columns a counted predicate may use.
 */
#include "datalayer/articles/ArticleSearch.h"

#include "datalayer/TDataModule1.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/db/dataset/Table.h"

#include <QSqlQuery>

namespace tdv::data {

using db::Predicate;

namespace {

// The empty fallback is reached only by a value outside the four enumerators.
QString fieldName(ArticleField field)
{
    switch (field) {
    case ArticleField::Code:
        return QStringLiteral("Code_article");
    case ArticleField::Designation:
        return QStringLiteral("Nom_Article");
    case ArticleField::Reference:
        return QStringLiteral("Reference");
    case ArticleField::Barcode:
        return QStringLiteral("Code_barre");
    }
    return {};
}

// Only these ten columns may appear in a counted predicate; the match ignores letter case and
// returns the listed spelling quoted, so "code_article" gives the quoted Code_article, and any
// other name throws NotFound.
QString articleColumn(const QString &field)
{
    static const QStringList known = {QStringLiteral("Code_article"), QStringLiteral("Nom_Article"),
                                      QStringLiteral("Reference"),    QStringLiteral("Code_famille"),
                                      QStringLiteral("Code_Four"),    QStringLiteral("Code_Marque"),
                                      QStringLiteral("STOCK_GERE"),   QStringLiteral("Compose"),
                                      QStringLiteral("BLOQUE"),       QStringLiteral("Stock_actuel")};
    for (const QString &k : known)
        if (k.compare(field, Qt::CaseInsensitive) == 0)
            return db::Database::quote(k);
    throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("Field '%1' not found").arg(field));
}

// Tells countArticles how to convert a raw column value before matching; a field not named here is
// read as text.
db::FieldType articleFieldType(const QString &field)
{
    for (const char *flag : {"STOCK_GERE", "Compose", "BLOQUE"})
        if (field.compare(QLatin1String(flag), Qt::CaseInsensitive) == 0)
            return db::FieldType::Logical;
    if (field.compare(QLatin1String("Code_Marque"), Qt::CaseInsensitive) == 0)
        return db::FieldType::Long;
    if (field.compare(QLatin1String("Stock_actuel"), Qt::CaseInsensitive) == 0)
        return db::FieldType::Number;
    return db::FieldType::Alpha;
}

} // namespace

// ---- conditions --------------------------------------------------------------------------------

Predicate designationSearch(const QString &typed)
{
    return beginsWith(ArticleField::Designation, typed);
}

Predicate beginsWith(ArticleField field, const QString &typed)
{
    // An empty text gives the always-true predicate, which filterArticles turns into no filter at
    // all.
    if (typed.isEmpty())
        return Predicate();
    return Predicate::startsWith(fieldName(field), typed, true);
}

Predicate criteriaFilter(const ArticleCriteria &criteria)
{
    QList<Predicate> parts;
    if (!criteria.family.isEmpty())
        parts << Predicate::eq(QStringLiteral("Code_famille"), criteria.family, true);
    if (!criteria.supplier.isEmpty())
        parts << Predicate::eq(QStringLiteral("Code_Four"), criteria.supplier, true);
    if (criteria.brand > 0)
        parts << Predicate::eq(QStringLiteral("Code_Marque"), criteria.brand);
    if (criteria.stock == StockKind::Managed)
        parts << Predicate::eq(QStringLiteral("STOCK_GERE"), true);
    else if (criteria.stock == StockKind::NotManaged)
        // A flag never set counts as "not managed".
        parts << (Predicate::ne(QStringLiteral("STOCK_GERE"), true) ||
                  Predicate::isNull(QStringLiteral("STOCK_GERE")));
    if (parts.isEmpty())
        return Predicate();
    return parts.size() == 1 ? parts.first() : Predicate::allOf(parts);
}

Predicate composedOnly()
{
    return Predicate::eq(QStringLiteral("Compose"), true);
}

// ---- the picker's dataset ------------------------------------------------------------------------

void openArticleTable(TDataModule1 &dm, db::Table &articles)
{
    articles.close();
    articles.setDatabase(&dm.mydb);
    articles.setTableName(QStringLiteral("Article"));
    articles.setReadOnly(true);
    // The calculated fields are attached only while VnomArticleReferencer is missing, so opening
    // the same table again does not attach them twice.
    if (!articles.findField(QStringLiteral("VnomArticleReferencer")))
        dm.AttachMasterRules(articles, QStringLiteral("Article"));
    articles.open();
}

void filterArticles(db::DataSet &articles, const Predicate &filter)
{
    // Read again from the start: the list shows the first matches at once,
    // without looking for the record it stood on among every match.
    const bool active = articles.isActive();
    // A closed dataset gets the new filter but stays closed.
    if (active)
        articles.close();
    // An always-true filter switches filtering off rather than being set.
    if (filter.isAlways()) {
        articles.setFiltered(false);
    } else {
        articles.setFilter(filter);
        articles.setFiltered(true);
    }
    if (active)
        articles.open();
}

void orderArticles(db::Table &articles, ArticleOrder order)
{
    QString index;
    switch (order) {
    case ArticleOrder::Key:
        break;
    case ArticleOrder::Code:
        index = QStringLiteral("CodeArticle");
        break;
    case ArticleOrder::Designation:
        index = QStringLiteral("NomArticle");
        break;
    case ArticleOrder::Family:
        index = QStringLiteral("CodeFamille");
        break;
    }
    // Key order is the empty index name; asking for the index already in use returns without
    // reading again.
    if (articles.indexName().compare(index, Qt::CaseInsensitive) == 0)
        return;
    const bool active = articles.isActive();
    // The code is taken before closing; a closed or empty table gives an empty code, and then
    // nothing is located after reopening.
    const QString code = active && !articles.isEmpty()
                             ? articles.fieldByName(QStringLiteral("Code_article"))->asString()
                             : QString();
    articles.close();
    articles.setIndexName(index);
    // A table that was closed gets the index and stays closed.
    if (!active)
        return;
    articles.open();
    if (!code.isEmpty())
        locateArticleCode(articles, code);
}

bool locateArticleCode(db::DataSet &articles, const QString &code)
{
    // A closed dataset returns false without moving.
    if (!articles.isActive())
        return false;
    return articles.locate(QStringLiteral("Code_article"), code, db::LocateOption::CaseInsensitive);
}

int countArticles(db::Database &db, const Predicate &filter)
{
    if (filter.isAlways())
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Article")).toInt();
    const Predicate::Sql where = filter.toSql(articleColumn);
    // An exact condition lets the database count alone.
    if (where.exact)
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Article WHERE ") + where.text, where.params)
            .toInt();
    // The database's form selects a few rows too many (a folded prefix
    // range); the rows it selects are checked as the dataset checks them.
    const QStringList fields = filter.fieldNames();
    QStringList columns;
    for (const QString &f : fields)
        columns << articleColumn(f);
    QSqlQuery q = db.run(
        QStringLiteral("SELECT %1 FROM Article WHERE %2").arg(columns.join(QLatin1Char(',')), where.text),
        where.params);
    int count = 0;
    while (q.next()) {
        // A NULL value, or a field not selected, leaves the value unset with only its type.
        const bool kept = filter.matches([&](const QString &field) {
            const int i = int(fields.indexOf(field));
            Predicate::FieldValue v;
            v.type = articleFieldType(field);
            if (i >= 0 && !q.value(i).isNull())
                v.value = v.type == db::FieldType::Logical  ? QVariant(q.value(i).toInt() != 0)
                          : v.type == db::FieldType::Long   ? QVariant(q.value(i).toInt())
                          : v.type == db::FieldType::Number ? QVariant(q.value(i).toDouble())
                                                            : QVariant(q.value(i).toString());
            return v;
        });
        if (kept)
            ++count;
    }
    return count;
}

namespace {
const RefusalTexts
    kChoiceTexts("TFmQuickListeArticle",
                 {{"strmsgItemInexistant", "Désolé, article inexistant !"},
                  {"strmsgProductGerer", "Seuls les articles gérés en stock peuvent être insérés."}});
} // namespace

Refusal choiceRefusal(const db::DataSet &articles, bool stockManagedOnly)
{
    // Tested before any field is read, so fieldByName below always has a current record.
    if (!articles.isActive() || articles.isEmpty())
        return Refusal::refused("TFmQuickListeArticle", "strmsgItemInexistant");
    // The STOCK_GERE flag is read only when stockManagedOnly asks for it.
    if (stockManagedOnly && !articles.fieldByName(QStringLiteral("STOCK_GERE"))->asBoolean())
        return Refusal::refused("TFmQuickListeArticle", "strmsgProductGerer");
    return {};
}

// ---- direct searches ---------------------------------------------------------------------------

QList<ArticleMatch> findArticles(db::Database &db, ArticleField field, const QString &typed, int limit,
                                 bool stockManagedOnly)
{
    QList<ArticleMatch> out;
    // An empty text or a limit of zero or less returns an empty list without querying.
    if (typed.isEmpty() || limit <= 0)
        return out;
    const QString select = QStringLiteral("SELECT a.Code_article, a.Nom_Article, a.Reference, a.STOCK_GERE, "
                                          "a.BLOQUE FROM Article a");
    const QString managed = stockManagedOnly ? QStringLiteral(" AND a.STOCK_GERE = ?") : QString();
    QVariantList params;
    QString sql;
    // Exact equality on the annex table; an article without annex row is never found by bar code.
    if (field == ArticleField::Barcode) {
        sql = select +
              QStringLiteral(" JOIN Art_anx x ON x.Code_article = a.Code_article WHERE x.Code_barre = ?") +
              managed + QStringLiteral(" ORDER BY a.Code_article");
        params << typed;
    } else {
        // A folded range on the field (the case-insensitive index serves
        // it); the few rows it keeps beyond the prefix are dropped below.
        const QString column = QStringLiteral("a.") + db::Database::quote(fieldName(field));
        const QString fold = db::SqlDialect::foldCollate();
        sql = select + QStringLiteral(" WHERE %1 >= ?%2 AND %1 < ?%2").arg(column, fold) + managed +
              QStringLiteral(" ORDER BY %1%2, a.Code_article").arg(column, fold);
        // The typed text and prefixUpperBound's result bound the folded range, lower inclusive,
        // upper exclusive.
        params << typed << db::SqlDialect::prefixUpperBound(typed);
    }
    // Appended last because the stock condition follows the range or bar code condition in the
    // SQL.
    if (stockManagedOnly)
        params << true;
    QSqlQuery q = db.run(sql, params);
    // Position of the searched field in the SELECT list: code 0, designation 1, reference 2; bar
    // code rows are not checked against it.
    const int column = field == ArticleField::Code ? 0 : field == ArticleField::Designation ? 1 : 2;
    // Rows skipped by the prefix check do not count toward the limit; reading stops once limit
    // matches are kept.
    while (q.next() && out.size() < limit) {
        if (field != ArticleField::Barcode && !db::startsWithFolded(q.value(column).toString(), typed))
            continue;
        out << ArticleMatch{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toBool(), q.value(4).toBool()};
    }
    return out;
}

QString articleCodeForBarcode(db::Database &db, const QString &barcode)
{
    // A blank or whitespace-only text returns empty; otherwise the text is matched as given,
    // untrimmed.
    if (barcode.trimmed().isEmpty())
        return {};
    // With limit 1 and the search ordered by article code, several articles sharing the bar code
    // give the first code in that order.
    const QList<ArticleMatch> found = findArticles(db, ArticleField::Barcode, barcode, 1);
    return found.isEmpty() ? QString() : found.first().code;
}

} // namespace tdv::data
