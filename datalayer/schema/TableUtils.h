#pragma once
// Routines that act on whole tables: the table password (kept as a contract:
// this engine stores no per-table password, so they protect nothing, but they
// still need the table alone), packing, and deleting files by wildcard.

#include <QString>

namespace tdv::db {
class Table;
}

// Reopens `table` exclusively in the session "MaSession" on `databaseName`
// and puts the table password on it. The table is left closed, not
// exclusive, bound to `databaseName`. Engine errors propagate.
void AddTablePassword(tdv::db::Table &table, const QString &password, const QString &databaseName);
// Same, taking the password off. Raises "Table must be opened in exclusive
// mode to remove passwords" when the table cannot be had alone.
void RemoveTablePassword(tdv::db::Table &table, const QString &databaseName);
// Compacts a table. Raises "Table must be opened to pack" / "Table must be
// opened exclusively to pack"; other engine errors propagate.
void PackTable(const QString &databaseName, const QString &tableName);
// Deletes the files matching a wildcard path ("/x/data/*.tmp"). True when no
// file matches or every one was deleted; stops at the first failure.
bool DeleteFilesByMask(const QString &mask);
