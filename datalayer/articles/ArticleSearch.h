#pragma once
// Finding articles: the conditions of the article picker and of any window
// that lets the user type the start of a code, a designation or a reference,
// and the look-up of a bar code.
//
// Every typed text is bound as a value, matched from its start, letter case
// (and accents) aside, and literally: quotes, "%", "_" and "*" are plain
// characters. Filters are applied to a dataset that reads its records in
// batches, so the first matches show at once on a large article table.
//
//   using namespace tdv::data;
//   tdv::db::Table articles;
//   openArticleTable(*DataModule1, articles);                 // key order, calculated fields
//   filterArticles(articles, designationSearch(typed));       // "ab" keeps "ABRASIF", "Abat-jour"
//   filterArticles(articles, criteriaFilter({.family = "F01", .stock = StockKind::NotManaged}));
//   if (choiceRefusal(articles, stockManagedOnly).is("strmsgProductGerer")) …
//
//   for (const ArticleMatch &m : findArticles(db, ArticleField::Reference, typed, 20)) …
//   QString code = articleCodeForBarcode(db, scanned);        // empty when no article has it

#include "datalayer/routines/Refusal.h"
#include "platform/db/dataset/Predicate.h"

#include <QList>
#include <QString>

class TDataModule1;

namespace tdv::db {
class DataSet;
class Database;
class Table;
} // namespace tdv::db

namespace tdv::data {

// ---- conditions --------------------------------------------------------------------------------

enum class StockKind { Any, Managed, NotManaged };

// The criteria of the picker's filter panel; empty texts and brand 0 mean
// "any".
struct ArticleCriteria {
    QString family;
    QString supplier;
    int brand = 0;
    StockKind stock = StockKind::Any;
};

enum class ArticleField { Code, Designation, Reference, Barcode };

// Articles whose designation begins with `typed` (letter case aside,
// literally); every article for an empty text.
db::Predicate designationSearch(const QString &typed);
// The same on the code, the designation or the reference. The bar code lives
// in the annex table: use findArticles or articleCodeForBarcode for it.
db::Predicate beginsWith(ArticleField field, const QString &typed);
// The criteria joined with "and", in the order family, supplier, brand,
// stock kind.
db::Predicate criteriaFilter(const ArticleCriteria &criteria);
// Composed articles only (production orders pick among them).
db::Predicate composedOnly();

// ---- the picker's dataset ------------------------------------------------------------------------

// Opens `articles` on the Article table of the data module's company
// database, in key order, read-only, with the article's calculated fields
// (displayed designation with its reference, sale price with tax).
void openArticleTable(TDataModule1 &dm, db::Table &articles);

// Replaces the dataset's filter by `filter` (a predicate matching every
// record removes it) and reads it again from its first record.
void filterArticles(db::DataSet &articles, const db::Predicate &filter);

enum class ArticleOrder { Key, Code, Designation, Family };
// Re-reads the table in that order, staying on the same article.
void orderArticles(db::Table &articles, ArticleOrder order);

// Moves to the article whose code equals `code` letter case aside; false
// (cursor unchanged) when the list holds none.
bool locateArticleCode(db::DataSet &articles, const QString &code);

// How many articles of the company database `filter` keeps (for a caption;
// counted by the database, not by reading the rows).
int countArticles(db::Database &db, const db::Predicate &filter);

// Why the current article of the picker cannot be taken, in the picker's
// section "TFmQuickListeArticle": strmsgItemInexistant (no article),
// strmsgProductGerer (not stock managed while only those may be taken).
Refusal choiceRefusal(const db::DataSet &articles, bool stockManagedOnly);

// ---- direct searches ---------------------------------------------------------------------------

struct ArticleMatch {
    QString code;
    QString designation;
    QString reference;
    bool stockManaged = false;
    bool blocked = false;
};

// At most `limit` articles whose field begins with `typed` (bar code: equals
// it), in that field's order; `stockManagedOnly` keeps the managed ones.
QList<ArticleMatch> findArticles(db::Database &db, ArticleField field, const QString &typed, int limit = 50,
                                 bool stockManagedOnly = false);

// The code of the article carrying `barcode` in its annex; empty when none.
QString articleCodeForBarcode(db::Database &db, const QString &barcode);

} // namespace tdv::data
