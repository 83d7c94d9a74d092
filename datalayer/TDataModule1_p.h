#pragma once
// Small helpers shared by the data module's routine files (not part of its
// interface).

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/SqlDialect.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace tdv::data::dm {

// The company database "database" of the module's session, opened when it
// is not.
inline tdv::db::Database &companyDb(tdv::db::Session &session)
{
    return *session.openDatabase(QStringLiteral("database"));
}

// The module's text in the active language; its French default while the
// texts have not been loaded.
inline QString textOr(const QString &text, const char *french)
{
    return text.isEmpty() ? QString::fromUtf8(french) : text;
}

// A missing value reads as 0.
inline double asDouble(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

inline bool anyRow(tdv::db::Database &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = db.run(sql, params);
    return q.next();
}

// A code compared exactly and found through its case-insensitive index: the
// folded comparison lets the engine use the index, the plain one keeps the
// match exact. Bind the value twice.
inline QString sameCode(const char *column)
{
    return QStringLiteral("%1%2 = ? AND %1 = ?")
        .arg(QLatin1String(column), tdv::db::SqlDialect::foldCollate());
}

} // namespace tdv::data::dm
