/*
 * Maintains whole tables through the session's dataset Table. An exclusive reopen checks that the
 * table is not shared; packing goes through TableAdmin once the dataset has closed; and files
 * matching a wildcard are deleted with QDir.
 */
#include "datalayer/schema/TableUtils.h"

#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace tdv::db;

namespace {

void reopenExclusive(Table &table, const QString &databaseName)
{
    // The table is closed first so that the new database, session and exclusive flag take effect
    // when it opens again.
    table.close();
    table.setDatabaseName(databaseName);
    table.setSessionName(QStringLiteral("masession"));
    table.setExclusive(true);
    table.open();
}

void leaveClosed(Table &table)
{
    table.close();
    // The exclusive flag is cleared so that the table's next open is shared.
    table.setExclusive(false);
}

} // namespace

void AddTablePassword(Table &table, const QString &password, const QString &databaseName)
{
    Q_UNUSED(password); // SQLite keeps no per-table password; the session holds the setting
    // The password is ignored, but the exclusive reopen still happens, so a table in use elsewhere
    // fails just as it would if a password were being set.
    reopenExclusive(table, databaseName);
    leaveClosed(table);
}

void RemoveTablePassword(Table &table, const QString &databaseName)
{
    try {
        reopenExclusive(table, databaseName);
    } catch (const EngineError &e) {
        // The exclusive flag is reset before any error leaves, so the caller's table is not left
        // asking for exclusive access.
        table.setExclusive(false);
        // A busy table and a refused exclusive open both become the same NotExclusive message. Any
        // other engine error is rethrown unchanged.
        if (e.code() == ErrorCode::NotExclusive || e.code() == ErrorCode::TableBusy)
            throw EngineError(ErrorCode::NotExclusive,
                              QStringLiteral("Table must be opened in exclusive mode to remove passwords"),
                              table.tableName());
        throw;
    }
    // An open that succeeds but is not active or not exclusive is refused as well. The table is
    // closed first.
    if (!table.isActive() || !table.isExclusive()) {
        leaveClosed(table);
        throw EngineError(ErrorCode::NotExclusive,
                          QStringLiteral("Table must be opened in exclusive mode to remove passwords"),
                          table.tableName());
    }
    leaveClosed(table);
}

void PackTable(const QString &databaseName, const QString &tableName)
{
    Table table;
    table.setSessionName(QStringLiteral("MaSession"));
    table.setDatabaseName(databaseName);
    table.setTableName(tableName);
    table.setExclusive(true);
    try {
        table.open();
    } catch (const EngineError &e) {
        if (e.code() == ErrorCode::NotExclusive || e.code() == ErrorCode::TableBusy)
            throw EngineError(ErrorCode::NotExclusive,
                              QStringLiteral("Table must be opened exclusively to pack"), tableName);
        throw;
    }
    if (!table.isActive())
        throw EngineError(ErrorCode::NotOpen, QStringLiteral("Table must be opened to pack"), tableName);
    // The database pointer is taken while the table is still open. The dataset is then closed, so
    // it holds nothing open while TableAdmin packs the table.
    Database *db = table.database();
    table.close();
    TableAdmin::packTable(*db, tableName);
}

bool DeleteFilesByMask(const QString &mask)
{
    const QFileInfo fi(mask);
    QDir dir = fi.dir();
    // Hidden and system entries are matched too. NoDotAndDotDot keeps the "." and ".." entries
    // out.
    const QFileInfoList entries = dir.entryInfoList(
        {fi.fileName()}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    bool ok = true;
    for (const QFileInfo &e : entries) {
        // A directory that matches counts as a failure and stops the loop. Files deleted before it
        // stay deleted. With no match, the loop never runs and the result is true.
        ok = !e.isDir() && QFile::remove(dir.filePath(e.fileName()));
        if (!ok)
            break;
    }
    return ok;
}
