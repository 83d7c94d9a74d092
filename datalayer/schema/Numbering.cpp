/*
 * Derives numbers from stored company rows: the lowest free prefixed code of a table, and the
 * first value of the movement counter, taken from the journal. Table and field names are looked up
 * in the company schema by companyTableDef and quotedCompanyField before they are spliced into a
 * statement, so an unknown name throws NotFound and never reaches the engine. numberAfterPrefix
 * and greatestMovementNumber accept only ASCII digit strings of at most 18 characters, so
 * toLongLong always fits a qint64. Each function reads the Database it is given, so nothing here
 * needs a session or a data module.
 */
#include "datalayer/schema/Numbering.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"

#include <QSqlQuery>

#include <algorithm>
#include <vector>

using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::TableDef;
using tdv::db::Transaction;

namespace tdv::data {

QString zeroFilledNumber(qint64 value, int width)
{
    // The sign is set aside so that only the digits are padded: -5 at width 4 gives "5", then
    // "0005", then "-0005".
    const QString digits =
        QString::number(value < 0 ? -value : value).rightJustified(width, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

const TableDef &companyTableDef(const QString &table)
{
    const TableDef *def = companySchema().table(table);
    if (!def)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table '%1' not found").arg(table), table);
    return *def;
}

QString quotedCompanyField(const TableDef &def, const QString &field)
{
    const tdv::db::FieldDef *f = def.field(field);
    if (!f)
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("Field '%1' not found in table %2").arg(field, def.name), def.name);
    return Database::quote(f->name);
}

std::optional<qint64> numberAfterPrefix(const QString &code, const QString &prefix)
{
    // The prefix is compared without regard to case: "dp0003" with the prefix "DP" gives 3.
    if (!code.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    // Trailing spaces are trimmed away so that a padded field still counts as a number. Eighteen
    // digits at most keeps the value below 10^18, which is within the qint64 range.
    const QString rest = code.mid(prefix.size()).trimmed();
    if (rest.isEmpty() || rest.size() > 18)
        return std::nullopt;
    // Only the ASCII digits 0 to 9 are accepted, so "DP12A" and "DP-3" give nothing.
    for (const QChar c : rest)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return rest.toLongLong();
}

QString nextFreeCode(Database &db, const QString &table, const QString &field, const QString &prefix)
{
    const TableDef &def = companyTableDef(table);
    const QString column = quotedCompanyField(def, field);

    // The numbers in use under this prefix. Codes of another prefix, or whose
    // rest is not a number, cannot collide with a code made here and are left
    // out; the prefix is compared ignoring case, as codes are looked up.
    std::vector<qint64> used;
    {
        // The scan runs inside a Transaction on the given database. During folder creation, that
        // database already has the creation's transaction open.
        Transaction tx(db);
        QSqlQuery q = db.run(QStringLiteral("SELECT %1 FROM %2").arg(column, Database::quote(def.name)));
        while (q.next())
            if (const auto n = numberAfterPrefix(q.value(0).toString(), prefix))
                used.push_back(*n);
        tx.commit();
    }
    std::sort(used.begin(), used.end());
    // The list is deduplicated so that the gap walk below compares distinct numbers. With [1, 2,
    // 2, 4] and no deduplication, the walk would stop at the second 2 and return 2, a number
    // already in use.
    used.erase(std::unique(used.begin(), used.end()), used.end());

    // The number just below the smallest one in use while that is above 1
    // (0005 and 0007 give 0004: the codes below fill downwards), else the
    // first gap above 1 (0001, 0002, 0004 give 0003; 0001 to 0003 give 0004).
    qint64 result = 1;
    if (!used.empty()) {
        // Example: [5, 7] gives 4. A stored 0 (such as "DP0000") is below 2, so the gap walk
        // handles it.
        if (used.front() >= 2) {
            result = used.front() - 1;
        } else {
            result = used.front() + 1;
            // The walk advances while the numbers run on without a gap: [1, 2, 4] gives 2, then 3,
            // then stops at 4 and returns 3. [1, 2, 3] returns 4.
            for (size_t i = 1; i < used.size() && used[i] == result; ++i)
                result = used[i] + 1;
        }
    }
    // Four is only the minimum width: the number 12345 gives "DP12345".
    return prefix + zeroFilledNumber(result, 4);
}

qint64 greatestMovementNumber(Database &db)
{
    qint64 greatest = 0;
    // Every journal row is read. There is no ordering, and the maximum is kept in the loop.
    QSqlQuery q = db.run(QStringLiteral("SELECT Num_Mvt FROM Mvt_Stk"));
    while (q.next()) {
        const QString n = q.value(0).toString().trimmed();
        // Empty numbers, and numbers longer than 18 characters, are skipped for the same overflow
        // reason as in numberAfterPrefix.
        if (n.isEmpty() || n.size() > 18)
            continue;
        bool digits = true;
        for (const QChar c : n)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // Example: the numbers "000120", "000121" and "M5" give 121, because "M5" is not all
        // digits.
        if (digits)
            greatest = std::max(greatest, n.toLongLong());
    }
    return greatest;
}

void seedMovementCounter(Database &db)
{
    // A folder without the counter table is left as it is and no error is raised.
    if (!db.tableExists(QStringLiteral("compteur_mvt")))
        return;
    Transaction tx(db);
    // The insert runs only when the stored counter reads as null. A counter that already holds a
    // value is never overwritten.
    if (db.scalar(QStringLiteral("SELECT dernier_num FROM compteur_mvt")).isNull())
        db.exec(QStringLiteral("INSERT INTO compteur_mvt (dernier_num) VALUES (?)"),
                {greatestMovementNumber(db)});
    tx.commit();
}

} // namespace tdv::data
