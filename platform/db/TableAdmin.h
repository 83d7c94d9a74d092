#pragma once
// Table maintenance on a database: create from definitions, add a field,
// change a field's type, pack, verify and rebuild, empty, delete, list.
// Each multi-statement change runs in one transaction.

#include "Database.h"
#include "Schema.h"

namespace tdv::db::TableAdmin {

// CREATE TABLE with the definition's fields (and, when withAdded, the fields
// the upgrade appends) and its indexes. An existing table of that name is
// replaced (dropped first), as the old engine did.
void createTable(Database &db, const TableDef &def, bool withAdded = false);
QString createTableSql(const TableDef &def, bool withAdded = false);
void createIndex(Database &db, const QString &table, const IndexDef &index);
// Renames a table; its indexes keep their physical names. On the server the
// name as defined ("Art_Four") follows.
void renameTable(Database &db, const QString &from, const QString &to);
// Drops an index of `table` by its definition (its physical name keeps its
// case on both engines).
void dropIndex(Database &db, const QString &table, const IndexDef &index);

// SQLite keeps a text of any length in a VARCHAR column where the server
// refuses one longer than the column. The same rule on both engines: on a
// SQLite database the table gets triggers that refuse a new or changed text
// longer than its alpha field (ErrorCode::TooLong, nothing written), whatever
// statement writes it; a value already stored is not checked again until it
// changes. Nothing to do on the server. createTable, addField, changeField
// and rebuildTable call it; the folder upgrade calls it on older folders.
//
//   TableAdmin::guardTextLengths(db, "Article");
//   db.exec("UPDATE Article SET Code_article = ?", {QString(26, 'x')}); // EngineError(TooLong)
void guardTextLengths(Database &db, const QString &table);

// Appends a field (ALTER TABLE ADD). The field must not exist.
void addField(Database &db, const QString &table, const FieldDef &field);

// What a rebuild does with rows a unique index refuses.
enum class DuplicateRows {
    Refuse,         // the rebuild fails and rolls back, naming the index (restructures)
    DropDuplicates, // the repair of a damaged table keeps the first row of each key
};

// Changes one field in place: every non-empty member of `change` (name, type,
// size) replaces the field's current one; other fields, indexes and rows are
// kept, values converted by the new type. Needs the table alone (exclusive).
// A change that would make rows share a unique key (a shortened key field)
// fails with KeyViolation and changes nothing: no row is ever dropped.
void changeField(Database &db, const QString &table, const QString &field, const FieldDef &change);

// Compacts the database file that holds the table. Needs the table alone.
void packTable(Database &db, const QString &table);

struct VerifyResult {
    bool ok = true;
    QStringList problems; // one line each, in English, for logs and the repair report
};
// Checks the file's integrity and, when `expected` is given, that the table
// has its fields (names, order, types, sizes) and indexes.
VerifyResult verifyTable(Database &db, const QString &table, const TableDef *expected = nullptr);
// Rebuilds the table from its definition: a new table with the definition's
// current layout, rows copied by field name, indexes recreated. Rows a unique
// index refuses make it fail (KeyViolation, nothing changed), unless the
// repair asks to drop them (DropDuplicates; the count is returned). Rows
// whose key is empty are kept either way.
int rebuildTable(Database &db, const TableDef &def, DuplicateRows policy = DuplicateRows::Refuse);

void emptyTable(Database &db, const QString &table);
void deleteTable(Database &db, const QString &table);
QStringList listTables(Database &db);

} // namespace tdv::db::TableAdmin
