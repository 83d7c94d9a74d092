#pragma once
// The few SQL forms that differ between engines, kept in one place so that a
// PostgreSQL backend replaces them here: how a stored record is identified,
// the folding collation, paging, LIKE escapes.

#include <QString>
#include <QVariant>

namespace tdv::db {

class SqlDialect {
public:
    // The column that identifies a stored record for updates and deletes.
    static QString rowIdColumn() { return QStringLiteral("rowid"); }
    // Appended to a column or value to compare folded (É = é).
    static QString foldCollate() { return QStringLiteral(" COLLATE NOCASE_FR"); }
    // Paging clause; bind limit (noLimit() for all rows) then offset.
    static QString limitOffset() { return QStringLiteral(" LIMIT ? OFFSET ?"); }
    static QVariant noLimit() { return QVariant(qint64(-1)); }
    // LIKE with '\' as escape character; escapeLike() protects % _ and '\'.
    static QString likeEscape() { return QStringLiteral(" ESCAPE '\\'"); }
    static QString escapeLike(const QString &text);
    // Largest text under the folding collation that starts with `prefix`
    // folded (upper bound of a prefix range).
    static QString prefixUpperBound(const QString &prefix) { return prefix + QChar(0xFFFF); }
};

} // namespace tdv::db
