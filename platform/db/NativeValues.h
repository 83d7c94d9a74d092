#pragma once
// Values between QVariant and a SQLite statement, exactly as Qt's SQLite
// driver exchanges them, for the statements the engine runs on the native
// handle: a value bound or read there is the one a QSqlQuery would have
// bound or read (a null text is NULL, a NULL column a null text, an
// integer a qlonglong, text UTF-16).

#include <QVariant>

struct sqlite3_stmt;

namespace tdv::db {

// Binds `value`, in its storage form (storageValue), to parameter `index`
// (from 1); the SQLite result code.
int bindLikeQt(sqlite3_stmt *stmt, int index, const QVariant &value);

// Column `column` of the statement's current row.
QVariant columnLikeQt(sqlite3_stmt *stmt, int column);

} // namespace tdv::db
