#pragma once
// The few SQL forms that differ between engines, kept in one place so that a
// PostgreSQL backend replaces them here: how a stored record is identified,
// the folding collation, paging, LIKE escapes.

#include "platform/db/Server.h"

#include <QString>
#include <QVariant>

namespace tdv::db {

class SqlDialect {
public:
    // The column that identifies a stored record for updates and deletes:
    // SQLite's own rowid, or on the server the hidden identity column of the
    // same name every table gets (see Database::ensureRowIds).
    static QString rowIdColumn() { return QStringLiteral("rowid"); }
    static bool onServer() { return processEngine() == Engine::PostgreSQL; }
    // Appended to a SELECT that reads a record before writing it in the
    // same transaction: on the server the row stays locked until commit, so
    // that no other session's write comes in between (SQLite's write
    // transactions run one at a time already).
    static QString forUpdate() { return onServer() ? QStringLiteral(" FOR UPDATE") : QString(); }
    // Appended to an insert so that it answers the new record's rowid (the
    // server has no "last insert id" of its own).
    static QString returningRowId() { return onServer() ? QStringLiteral(" RETURNING rowid") : QString(); }
    // Appended to a column or value to compare folded (É = é). The same
    // text on both engines (the server's collation bears the name folded),
    // so statements built once at start are right whichever engine runs.
    static QString foldCollate() { return QStringLiteral(" COLLATE NOCASE_FR"); }
    // Paging clause; bind limit (noLimit() for all rows) then offset.
    static QString limitOffset() { return QStringLiteral(" LIMIT ? OFFSET ?"); }
    static QVariant noLimit()
    {
        return onServer() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(qint64(-1));
    }
    // LIKE with '\' as escape character; escapeLike() protects % _ and '\'.
    static QString likeEscape() { return QStringLiteral(" ESCAPE '\\'"); }
    static QString escapeLike(const QString &text);
    // Largest text under the folding collation that starts with `prefix`
    // folded (upper bound of a prefix range).
    static QString prefixUpperBound(const QString &prefix) { return prefix + QChar(0xFFFF); }
};

} // namespace tdv::db
