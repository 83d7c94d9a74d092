/*
 * Builds the SQL behind the pickers from a PickerSource. Every table and field name passes through
 * identifier before it is put into the text, and values stay as bound parameters (:param1 or ?).
 * pickerSql writes the search or list statement. withOrderBy replaces the top-level ORDER BY of
 * any statement with one on a given field. pickerName runs a one-row lookup of the name for a key.
 */
#include "datalayer/PickerQueries.h"

#include "platform/db/Database.h"
#include "platform/db/Errors.h"

#include <QRegularExpression>

namespace tdv::data {

namespace {

// Returns its argument unchanged when it is a letter or underscore followed by letters, digits or
// underscores. Anything else, an empty name included, throws EngineError InvalidValue, so no
// statement is ever built from it.
const QString &identifier(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw db::EngineError(db::ErrorCode::InvalidValue,
                              QStringLiteral("'%1' is not a table or field name.").arg(name));
    return name;
}

} // namespace

QString pickerSql(const PickerSource &s, PickerShape shape)
{
    // A non-empty nameTable takes the name from the joined alias n; the source table is always
    // aliased t.
    const bool joined = !s.nameTable.isEmpty();
    const QString t = QStringLiteral("t.");
    const QString nameColumn = (joined ? QStringLiteral("n.") : t) + identifier(s.name);
    QString sql = QStringLiteral("SELECT ");
    // Search yields exactly two columns, key then name, which the search dialog expects. List
    // yields t.*, plus the name column only when it comes from a joined table.
    if (shape == PickerShape::Search)
        sql += t + identifier(s.key) + QStringLiteral(", ") + nameColumn;
    else
        sql += joined ? QStringLiteral("t.*, ") + nameColumn : QStringLiteral("t.*");
    sql += QStringLiteral(" FROM ") + identifier(s.table) + QStringLiteral(" t");
    // LEFT JOIN keeps source rows with no matching name row; their name column is null.
    if (joined)
        sql += QStringLiteral(" LEFT JOIN ") + identifier(s.nameTable) + QStringLiteral(" n ON n.") +
               identifier(s.nameKey) + QStringLiteral(" = t.") + identifier(s.joinField);
    // The filter value is never written into the text: the caller binds :param1.
    if (!s.filterField.isEmpty())
        sql += QStringLiteral(" WHERE t.") + identifier(s.filterField) + QStringLiteral(" = :param1");
    if (s.orderByKey)
        sql += QStringLiteral(" ORDER BY t.") + identifier(s.key);
    return sql;
}

// Scans the statement character by character, skipping quoted text and tracking parenthesis depth,
// so an ORDER BY inside a subquery or a literal is ignored. The last top-level one that starts a
// word marks the cut. Example: "SELECT * FROM (SELECT a FROM b ORDER BY a) x ORDER BY c" with
// field Name gives "SELECT * FROM (SELECT a FROM b ORDER BY a) x ORDER BY Name".
QString withOrderBy(const QString &sql, const QString &field)
{
    int depth = 0;
    QChar quote;
    int cut = -1;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside a quote, only the same quote character ends it; brackets and keywords are ignored
        // there.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (c == u'o' || c == u'O') && (i == 0 || sql.at(i - 1).isSpace())) {
            static const QRegularExpression orderBy(QStringLiteral("^ORDER\\s+BY\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (orderBy.match(QStringView(sql).mid(i)).hasMatch())
                cut = i;
        }
    }
    // With no top-level ORDER BY, the whole trimmed statement is kept and the clause is appended.
    const QString head = (cut >= 0 ? sql.left(cut) : sql).trimmed();
    return head + QStringLiteral(" ORDER BY ") + identifier(field);
}

QString pickerName(db::Database &db, const PickerSource &s, const QString &code)
{
    QString sql;
    // Without a name table, the name is read from the row itself. With one, an INNER JOIN is used:
    // an unknown code and a key whose joined name row is missing both give the empty result.
    if (s.nameTable.isEmpty())
        sql = QStringLiteral("SELECT ") + identifier(s.name) + QStringLiteral(" FROM ") +
              identifier(s.table) + QStringLiteral(" WHERE ") + identifier(s.key) + QStringLiteral(" = ?");
    else
        sql = QStringLiteral("SELECT n.") + identifier(s.name) + QStringLiteral(" FROM ") +
              identifier(s.table) + QStringLiteral(" t INNER JOIN ") + identifier(s.nameTable) +
              QStringLiteral(" n ON n.") + identifier(s.nameKey) + QStringLiteral(" = t.") +
              identifier(s.joinField) + QStringLiteral(" WHERE t.") + identifier(s.key) +
              QStringLiteral(" = ?");
    return db.scalar(sql, {code}).toString();
}

} // namespace tdv::data
