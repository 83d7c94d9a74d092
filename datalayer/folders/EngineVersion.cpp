/*
 * Names the engine of a database with the version the engine reports. It asks PostgreSQL through
 * SHOW server_version and SQLite through sqlite_version(). It falls back to the bare name when the
 * answer is empty or the query raises an EngineError.
 */
#include "datalayer/folders/EngineVersion.h"

#include "platform/db/Database.h"
#include "platform/db/Errors.h"

namespace tdv::data {

QString engineVersion(tdv::db::Database &db)
{
    const bool server = db.engine() == tdv::db::Engine::PostgreSQL;
    const QString name = server ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    try {
        const QString version = db.scalar(server ? QStringLiteral("SHOW server_version")
                                                 : QStringLiteral("SELECT sqlite_version()"))
                                    .toString()
                                    .trimmed();
        // An empty answer gives "SQLite" or "PostgreSQL" without a trailing space.
        return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
    } catch (const tdv::db::EngineError &) {
        return name;
    }
}

} // namespace tdv::data
