#pragma once
// The number a new purchase document takes from its kind's counter: the
// counter's next value that no document of the kind bears in the year of
// `date` (numbers typed by hand or given elsewhere are skipped), the counter
// moved to it. Runs inside the caller's transaction, which holds the
// counters' write lock; every way a document of the kind is made (its card,
// a conversion, a grouping) numbers through it.
//
//   tdv::db::TableLocks locks(db, {"compteur", "Reception", "Detail_Reception"});
//   tdv::db::Transaction tx(db);
//   const QString code = takeNextFreeNumber(dm, *documentKind(u"BR"), "BR", date);   // "BR0004"

#include <QDate>
#include <QString>

class TDataModule1;

namespace tdv::data {

struct DocumentKind;

QString takeNextFreeNumber(TDataModule1 &dm, const DocumentKind &kind, const QString &prefix,
                           const QDate &date);

} // namespace tdv::data
