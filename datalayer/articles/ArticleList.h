#pragma once
// The article list's filters and sort orders, as conditions with bound
// values on the article table (a typed text is always literal).
//
//   ArticleListCriteria c;
//   c.mode = ArticleListCriteria::Criteria;
//   c.family = "FA0001"; c.managed = StockManagement::Managed;
//   DataModule1->Article.setFilter(articleListFilter(c));
//   DataModule1->Article.setFiltered(!articleListFilter(c).isAlways());
//   DataModule1->Article.setIndexName(articleListIndex("VnomFamille"));

#include "platform/db/dataset/Predicate.h"

#include <QString>

class TDataModule1;

namespace tdv::data {

enum class StockManagement { Managed, NotManaged, Both };

struct ArticleListCriteria {
    enum Mode {
        All,         // every article, by stock management and stock
        Designation, // designation begins with `text`
        Reference,   // reference begins with `text`
        Criteria,    // family, brand, supplier (each when set)
    };
    Mode mode = All;
    QString text;
    QString family;   // family code; empty: any
    int brand = 0;    // brand number; 0: any
    QString supplier; // supplier code; empty: any
    StockManagement managed = StockManagement::Both;
    bool nonZeroStock = false; // All and Criteria only
};

// The condition; the always-true predicate when nothing narrows the list.
db::Predicate articleListFilter(const ArticleListCriteria &criteria);

// The article table's index for a click on the title of a column of the
// list (field name of the column); empty when that column does not sort.
QString articleListIndex(const QString &columnField);

// Why the criteria cannot run (translation key of the list window, with the
// French text in `text`); empty when they can. A family or supplier that
// does not exist, or criteria mode with nothing chosen, is refused.
QString articleListRefusal(TDataModule1 &dm, const ArticleListCriteria &criteria, QString *text = nullptr);

} // namespace tdv::data
