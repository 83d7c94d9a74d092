#pragma once
// Copies a database to another, of either engine (a company folder moved from
// its SQLite file onto the server and back): every table with the same
// fields, types, sizes and indexes, row for row, and the autoincrement marks.

#include "Database.h"

namespace tdv::db {

struct TableCopy {
    QString table;
    qint64 rows = 0;
    QString checksum; // the same on both sides once copied
};

// The rows of `table` as a count and a checksum that does not depend on the
// order rows are read in nor on the engine: each value is taken by its
// field's type (texts as text, integers as integers, numbers to 17 digits,
// binary as bytes, empty apart from every value).
QString tableChecksum(Database &db, const QString &table, qint64 *rows = nullptr);

// Copies every table of `source` into `target`, replacing a table of the
// same name there. One transaction per table on the target; after each table
// its count and checksum are compared on both sides and a difference rolls
// that table back and throws EngineError(General), naming it. Tables copied
// before stay copied. Neither database may be inside a transaction.
QList<TableCopy> copyDatabase(Database &source, Database &target);

// Replaces the tables of `target` with every table of `source` (a company
// restored from its backup onto the server), all in one transaction on the
// target: a table that does not copy whole leaves every table as it was.
// Tables of `target` that `source` lacks are left alone. Neither database
// may be inside a transaction.
QList<TableCopy> replaceTables(Database &source, Database &target);

// Copies `source` into a new SQLite database file at `targetPath`, every
// table read in one snapshot transaction (Isolation::Snapshot): the copy is
// the database as one commit left it while other sessions go on committing.
// Checked table by table as copyDatabase; written beside the target and
// moved over it only when whole (nothing is left behind on failure).
// Database::snapshotTo of a server database comes here.
QList<TableCopy> copySnapshotToFile(Database &source, const QString &targetPath);

// What copyOver does with a target that holds rows already.
enum class ExistingData {
    Refuse,  // nothing is copied (EngineError(InvalidState), naming what is there)
    Replace, // the target's tables are replaced as a whole
};

// Copies every table of `source` over the database `target` names (its
// engine and alias or folder set; opened and closed here), all or nothing:
// - a target holding rows is refused unless `existing` is Replace;
// - a target anyone else is connected to (a table open on a workstation, on
//   the server any session of its schema) is refused (NotExclusive);
// - the copy is made beside the target (a schema of its own on the server,
//   a file of its own on SQLite), checked table by table by count and
//   checksum, and only then put in the target's place in one step; a
//   failure leaves the target as it was and removes the partial copy.
// The source is read in one snapshot, so that a company in use copies as
// one commit left it. Neither database may be inside a transaction.
QList<TableCopy> copyOver(Database &source, Database &target, ExistingData existing);

} // namespace tdv::db
