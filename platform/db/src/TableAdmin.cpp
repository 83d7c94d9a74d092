/*
 * Creates, alters, checks and repairs tables through a Database that runs either SQLite or
 * PostgreSQL, choosing the SQL for each engine. Structural changes other than adding a field copy
 * the rows into a freshly made table under a transaction, drop the old table, rename the copy and
 * rebuild the indexes. On the server, each table and column carries a comment holding its defined
 * name and declared type, and case-insensitive indexes are marked with a comment. On SQLite,
 * triggers enforce Alpha field lengths and are regenerated after each change of layout.
 * Restructures first take an exclusive open lock on the table.
 */
#include "platform/db/TableAdmin.h"

#include "platform/db/Collation.h"
#include "platform/db/Errors.h"

#include <QSet>
#include <QSqlQuery>

namespace tdv::db::TableAdmin {

namespace {

// Quotes through the static Database::quote, which does not depend on how any one database keeps
// name case.
QString q(const QString &id)
{
    return Database::quote(id);
}

bool onServer(const Database &db)
{
    return db.engine() == Engine::PostgreSQL;
}

// Index names keep their case on both engines (the catalogue reads the
// logical name back from them).
QString exactQuote(const QString &id)
{
    QString s = id;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A text literal for the server's catalogue comments (no parameters there).
QString literal(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The comment a case-insensitive index carries on the server: its
// collation is only on text columns (the server refuses it on numbers),
// while the definition says "ci" for the whole index.
constexpr const char *kServerFoldedIndexComment = "ci";

// Creates `index` on `table` (which exists).
void makeIndex(Database &db, const QString &table, const IndexDef &index)
{
    // On the server, the folding collation goes only on Alpha and Memo columns, so in a ci index
    // over a text column and a number column only the text column is collated. On SQLite every
    // column gets the fold collation.
    QSet<QString> textFields;
    if (index.caseInsensitive && onServer(db))
        for (const FieldDef &f : db.fieldDefs(table))
            if (f.type == FieldType::Alpha || f.type == FieldType::Memo)
                textFields.insert(f.name.toLower());
    QStringList cols;
    for (const QString &f : index.fields) {
        QString c = db.ident(f);
        if (index.caseInsensitive && (!onServer(db) || textFields.contains(f.toLower())))
            c += QStringLiteral(" COLLATE ") +
                 QLatin1String(onServer(db) ? kServerFoldCollation : kFoldCollation);
        if (index.descending)
            c += QStringLiteral(" DESC");
        cols << c;
    }
    // A primary index is created unique even without the unique flag.
    const bool unique = index.primary || index.unique;
    const QString physical = exactQuote(Database::physicalIndexName(table, index));
    db.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                .arg(unique ? QStringLiteral("UNIQUE ") : QString(), physical,
                     db.ident(stripTableExtension(table)), cols.join(QStringLiteral(", "))));
    // The comment is needed because the collation alone, missing from non-text columns, cannot
    // tell that the whole index is ci.
    if (index.caseInsensitive && onServer(db))
        db.exec(QStringLiteral("COMMENT ON INDEX %1 IS %2")
                    .arg(physical, literal(QLatin1String(kServerFoldedIndexComment))));
}

// Returns the table's name as the database holds it, or throws NotFound.
QString requireTable(Database &db, const QString &table)
{
    const QString name = db.canonicalTableName(table);
    if (name.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table does not exist: %1").arg(table), table);
    return name;
}

// Exclusive use of a table for a restructure: nobody else may have it open.
std::unique_ptr<Database::OpenLock> exclusive(Database &db, const QString &table)
{
    return db.acquireOpenLock(table, true);
}

// The server keeps the declared type and the name as defined of each field
// as the column's comment (its own column types are fewer, its names lower case) and the table's name as
// defined as the table's comment (the table itself is named in lower case).
void describeOnServer(Database &db, const QString &table, const QList<FieldDef> &fields)
{
    db.exec(QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(db.ident(table), literal(table)));
    for (const FieldDef &f : fields)
        db.exec(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                    .arg(db.ident(table), db.ident(f.name), literal(serverFieldComment(f))));
}

// The SQLite form for `db`: names quoted as that database keeps them (a
// SQLite copy made in a server process keeps the names' case).
QString sqliteCreateSql(const Database &db, const TableDef &def, bool withAdded)
{
    QStringList cols;
    const QList<FieldDef> fields = withAdded ? def.currentFields() : def.fields;
    for (const FieldDef &f : fields)
        cols << db.ident(f.name) + QLatin1Char(' ') + declaredSqlType(f.type, f.size);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(db.ident(def.name), cols.join(QStringLiteral(", ")));
}

// CREATE TABLE `name` with `fields` in the engine's own column types.
void createBare(Database &db, const QString &name, const QList<FieldDef> &fields)
{
    if (!onServer(db)) {
        TableDef def;
        def.name = name;
        def.fields = fields;
        db.exec(sqliteCreateSql(db, def, false));
        return;
    }
    QStringList cols{QLatin1String(kServerRowIdDefinition)};
    for (const FieldDef &f : fields)
        cols << db.ident(f.name) + QLatin1Char(' ') + serverColumnType(f.type, f.size);
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(db.ident(name), cols.join(QStringLiteral(", "))));
    describeOnServer(db, name, fields);
}

// Recreates `name` with `fields`, copying the columns whose names both
// layouts share (source expression per target field given in `sources`).
// Every row is kept: when a unique index refuses the rows as they now are
// (a shortened key, duplicates left by a lost index) the restructure fails,
// rolls back and names the index, unless `policy` is the repair's
// DropDuplicates, which keeps the first row of each duplicated key. Rows
// whose key is empty are never merged.
void rebuildWith(Database &db, const QString &name, const QList<FieldDef> &fields, const QStringList &sources,
                 const QList<IndexDef> &indexes, DuplicateRows policy, int *dropped)
{
    const QString tmp = name + QStringLiteral("__rebuild");
    // The order rows were written in: the rowid on both engines.
    const QString rowOrder = QStringLiteral("rowid");
    Transaction tx(db);
    // The copy is ordered by rowid and duplicates are judged by it, so the table needs row ids
    // first.
    db.ensureRowIds(name);
    // A copy left over from an earlier failed attempt is dropped before the new one is made.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(db.ident(tmp)));
    createBare(db, tmp, fields);
    QStringList targetCols, sourceExprs;
    // A field with an empty source is not copied and starts empty in every row.
    for (int i = 0; i < fields.size(); ++i)
        if (!sources[i].isEmpty()) {
            targetCols << db.ident(fields[i].name);
            sourceExprs << sources[i];
        }
    // Counting before and after the copy catches any rows lost in it.
    const int before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(db.ident(name))).toInt();
    if (!targetCols.isEmpty())
        db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY %5")
                    .arg(db.ident(tmp), targetCols.join(QStringLiteral(", ")),
                         sourceExprs.join(QStringLiteral(", ")), db.ident(name), rowOrder));
    const int copied = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(db.ident(tmp))).toInt();
    if (copied != before)
        throw EngineError(ErrorCode::General,
                          QStringLiteral("Table %1 cannot be restructured: %2 of its %3 rows could not be "
                                         "copied; nothing was changed")
                              .arg(name)
                              .arg(before - copied)
                              .arg(before),
                          name);
    // Reached only when the counts match. The old table goes and the copy takes its name, and the
    // indexes are then built on the filled table.
    db.exec(QStringLiteral("DROP TABLE %1").arg(db.ident(name)));
    renameTable(db, tmp, name);
    int removed = 0;
    for (const IndexDef &idx : indexes) {
        QStringList cols, present;
        for (const QString &f : idx.fields) {
            cols << db.ident(f);
            present << db.ident(f) + QStringLiteral(" IS NOT NULL");
        }
        // For duplicates, rows with rowids 1, 2 and 3 holding keys A, A and B lose rowid 2, while
        // rowids 1 and 3 stay.
        if ((idx.primary || idx.unique) && policy == DuplicateRows::DropDuplicates) {
            // The repair keeps the first row of each key; rows with an empty
            // key are not duplicates of one another.
            if (onServer(db)) {
                QStringList same;
                for (const QString &c : std::as_const(cols))
                    same << QStringLiteral("later.%1 = earlier.%1").arg(c);
                // NULL never equals NULL, so rows with a NULL key field are not matched as
                // duplicates.
                removed += db.exec(QStringLiteral("DELETE FROM %1 AS later USING %1 AS earlier WHERE %2 AND "
                                                  "later.rowid > earlier.rowid")
                                       .arg(db.ident(name), same.join(QStringLiteral(" AND "))));
            } else {
                // Keeps the lowest rowid for each key among rows whose key fields are all
                // non-NULL, and deletes the other rows of each group.
                removed +=
                    db.exec(QStringLiteral("DELETE FROM %1 WHERE %3 AND rowid NOT IN (SELECT MIN(rowid) "
                                           "FROM %1 WHERE %3 GROUP BY %2)")
                                .arg(q(name), cols.join(QStringLiteral(", ")),
                                     present.join(QStringLiteral(" AND "))));
            }
        }
        try {
            makeIndex(db, name, idx);
        } catch (const EngineError &e) {
            if (e.code() != ErrorCode::KeyViolation)
                throw;
            throw EngineError(
                ErrorCode::KeyViolation,
                QStringLiteral("Table %1 cannot be restructured without losing rows: several rows "
                               "would share the key (%2) of index %3; nothing was changed")
                    .arg(name, idx.fields.join(QStringLiteral(", ")),
                         idx.name.isEmpty() ? QStringLiteral("primary") : idx.name),
                name);
        }
    }
    // The table was replaced, so on SQLite the length triggers are made again for the new layout.
    guardTextLengths(db, name);
    tx.commit();
    // dropped may be null, and it is set only after the commit succeeds.
    if (dropped)
        *dropped = removed;
}

// Builds the expression that converts an old column to a changed field's type. Alpha is cut to its
// size, so size 10 gives substr(CAST(col AS TEXT), 1, 10). Integer-like types and Logical are cast
// to INTEGER, Number and Currency to the engine's floating type, and Memo to TEXT. Any other type
// copies the column unchanged.
QString castFor(const Database &db, const FieldDef &to, const QString &sourceColumn)
{
    const QString col = db.ident(sourceColumn);
    switch (to.type) {
    case FieldType::Alpha:
        return QStringLiteral("substr(CAST(%1 AS TEXT), 1, %2)").arg(col).arg(to.size);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Logical:
        return QStringLiteral("CAST(%1 AS INTEGER)").arg(col);
    case FieldType::Number:
    case FieldType::Currency:
        return onServer(db) ? QStringLiteral("CAST(%1 AS DOUBLE PRECISION)").arg(col)
                            : QStringLiteral("CAST(%1 AS REAL)").arg(col);
    case FieldType::Memo:
        return QStringLiteral("CAST(%1 AS TEXT)").arg(col);
    default:
        return col;
    }
}

} // namespace

// Uses the static Database::quote rather than one database's identifier rules, so the text does
// not depend on any open database.
QString createTableSql(const TableDef &def, bool withAdded)
{
    QStringList cols;
    const QList<FieldDef> fields = withAdded ? def.currentFields() : def.fields;
    for (const FieldDef &f : fields)
        cols << q(f.name) + QLatin1Char(' ') + declaredSqlType(f.type, f.size);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(q(def.name), cols.join(QStringLiteral(", ")));
}

// The table comment holds the table name as defined, so on the server it is rewritten with the new
// name.
void renameTable(Database &db, const QString &from, const QString &to)
{
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(db.ident(from), db.ident(to)));
    if (onServer(db))
        db.exec(QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(db.ident(to), literal(to)));
}

void createIndex(Database &db, const QString &table, const IndexDef &index)
{
    makeIndex(db, table, index);
}

// Drops the index under the same physical name that makeIndex gave it.
void dropIndex(Database &db, const QString &table, const IndexDef &index)
{
    db.exec(QStringLiteral("DROP INDEX %1").arg(exactQuote(Database::physicalIndexName(table, index))));
}

// Does nothing on the server. On SQLite it drops the table's two length triggers and, when the
// table has an Alpha field with a positive size, creates them again from the current fields. For
// example, an Alpha of size 10 adds the condition length(NEW.col) > 10. With no such field the
// triggers are only dropped.
void guardTextLengths(Database &db, const QString &table)
{
    if (onServer(db))
        return;
    const QString name = requireTable(db, table);
    const QString onInsert = QStringLiteral("tdv_len_%1_ins").arg(name);
    const QString onUpdate = QStringLiteral("tdv_len_%1_upd").arg(name);
    QStringList newTooLong, changedTooLong;
    for (const FieldDef &f : db.fieldDefs(name)) {
        if (f.type != FieldType::Alpha || f.size <= 0)
            continue;
        const QString column = db.ident(f.name);
        newTooLong << QStringLiteral("length(NEW.%1) > %2").arg(column).arg(f.size);
        // Only a value that changes: a row stored over-long by an older
        // release stays editable in its other fields.
        changedTooLong
            << QStringLiteral("(length(NEW.%1) > %2 AND NEW.%1 IS NOT OLD.%1)").arg(column).arg(f.size);
    }
    // Dropping and recreating under one transaction leaves the table with either the old triggers
    // or the new ones.
    Transaction tx(db);
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(db.ident(onInsert)));
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(db.ident(onUpdate)));
    if (!newTooLong.isEmpty()) {
        // The server's own words, so that the error is classified and read
        // the same on both engines.
        const QString refuse =
            QStringLiteral("SELECT RAISE(ABORT, %1);")
                .arg(literal(
                    QStringLiteral("value too long for type character varying (table %1)").arg(name)));
        db.exec(
            QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW WHEN %3 BEGIN %4 END")
                .arg(db.ident(onInsert), db.ident(name), newTooLong.join(QStringLiteral(" OR ")), refuse));
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW WHEN %3 BEGIN %4 END")
                    .arg(db.ident(onUpdate), db.ident(name), changedTooLong.join(QStringLiteral(" OR ")),
                         refuse));
    }
    tx.commit();
}

// Drops any table already holding the name, in whatever case. It then creates the table with
// either the base fields or all current fields, adds its indexes and length triggers, and does it
// all in one transaction.
void createTable(Database &db, const TableDef &def, bool withAdded)
{
    Transaction tx(db);
    const QString existing = db.canonicalTableName(def.name);
    if (!existing.isEmpty())
        db.exec(QStringLiteral("DROP TABLE %1").arg(db.ident(existing)));
    if (onServer(db))
        createBare(db, def.name, withAdded ? def.currentFields() : def.fields);
    else
        db.exec(sqliteCreateSql(db, def, withAdded));
    for (const IndexDef &idx : def.indexes)
        makeIndex(db, def.name, idx);
    guardTextLengths(db, def.name);
    tx.commit();
}

// A name that already exists throws InvalidValue. On the server, the column and its comment are
// added together. On SQLite, the triggers are rebuilt so that a new Alpha field gets its length
// check.
void addField(Database &db, const QString &table, const FieldDef &field)
{
    const QString name = requireTable(db, table);
    if (db.fieldExists(name, field.name))
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("Field %1 already exists in table %2").arg(field.name, name), table);
    if (onServer(db)) {
        Transaction tx(db);
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                    .arg(db.ident(name), db.ident(field.name), serverColumnType(field.type, field.size)));
        db.exec(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                    .arg(db.ident(name), db.ident(field.name), literal(serverFieldComment(field))));
        tx.commit();
        return;
    }
    Transaction tx(db);
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                .arg(q(name), q(field.name), declaredSqlType(field.type, field.size)));
    guardTextLengths(db, name);
    tx.commit();
}

// In change, an empty name, an Unknown type or a size of 0 each mean keeping the current value.
// Only the changed field's source is cast and the others copy as they are. Index fields that named
// the old name follow the rename, and duplicate keys make the change fail rather than drop rows.
void changeField(Database &db, const QString &table, const QString &field, const FieldDef &change)
{
    const QString name = requireTable(db, table);
    auto lock = exclusive(db, name);
    QList<FieldDef> fields = db.fieldDefs(name);
    int at = -1;
    // If more than one field matches ignoring case, the last one is changed.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            at = i;
    if (at < 0)
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("Field %1 not found in table %2").arg(field, name), table);
    QStringList sources;
    for (const FieldDef &f : fields)
        sources << db.ident(f.name);
    FieldDef &target = fields[at];
    const QString oldName = target.name;
    if (!change.name.isEmpty())
        target.name = change.name;
    if (change.type != FieldType::Unknown)
        target.type = change.type;
    if (change.size != 0)
        target.size = change.size;
    sources[at] = castFor(db, target, oldName);
    QList<IndexDef> indexes = db.indexDefs(name);
    for (IndexDef &idx : indexes)
        for (QString &f : idx.fields)
            if (f.compare(oldName, Qt::CaseInsensitive) == 0)
                f = target.name;
    rebuildWith(db, name, fields, sources, indexes, DuplicateRows::Refuse, nullptr);
}

// Refused inside a transaction, since VACUUM cannot run inside one on either engine. On SQLite,
// VACUUM compacts the whole database file, not only this table.
void packTable(Database &db, const QString &table)
{
    const QString name = requireTable(db, table);
    auto lock = exclusive(db, name);
    if (db.inTransaction())
        throw EngineError(ErrorCode::InvalidState, QStringLiteral("Cannot pack inside a transaction"), table);
    if (onServer(db))
        db.exec(QStringLiteral("VACUUM FULL %1").arg(db.ident(name)));
    else
        db.exec(QStringLiteral("VACUUM"));
}

// When the table is missing, that is the only problem reported. On SQLite, each quick_check line
// other than "ok" becomes a problem; on the server no integrity check runs.
VerifyResult verifyTable(Database &db, const QString &table, const TableDef *expected)
{
    VerifyResult r;
    const QString name = db.canonicalTableName(table);
    if (name.isEmpty()) {
        r.ok = false;
        r.problems << QStringLiteral("Table %1 is missing").arg(table);
        return r;
    }
    QSqlQuery check;
    if (!onServer(db))
        check = db.run(QStringLiteral("PRAGMA quick_check(%1)").arg(q(name)));
    while (!onServer(db) && check.next()) {
        const QString line = check.value(0).toString();
        if (line.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
            r.ok = false;
            r.problems << line;
        }
    }
    if (!expected)
        return r;
    // Fields are compared by position against the expected current fields. Each expected index
    // needs a match in primary flag, name, direction, case folding and field list, with names
    // compared ignoring case.
    const QList<FieldDef> have = db.fieldDefs(name);
    const QList<FieldDef> want = expected->currentFields();
    for (int i = 0; i < want.size(); ++i) {
        if (i >= have.size()) {
            r.ok = false;
            r.problems << QStringLiteral("Field %1 is missing").arg(want[i].name);
        } else if (!(have[i] == want[i])) {
            r.ok = false;
            r.problems << QStringLiteral("Field %1 is %2 %3, expected %4 %5 %6")
                              .arg(i + 1)
                              .arg(have[i].name, declaredSqlType(have[i].type, have[i].size), want[i].name,
                                   declaredSqlType(want[i].type, want[i].size));
        }
    }
    const QList<IndexDef> indexes = db.indexDefs(name);
    for (const IndexDef &w : expected->indexes) {
        bool found = false;
        for (const IndexDef &h : indexes)
            if (h.primary == w.primary && h.name.compare(w.name, Qt::CaseInsensitive) == 0 &&
                h.descending == w.descending && h.caseInsensitive == w.caseInsensitive &&
                h.fields.join(QLatin1Char(';'))
                        .compare(w.fields.join(QLatin1Char(';')), Qt::CaseInsensitive) == 0)
                found = true;
        if (!found) {
            r.ok = false;
            r.problems << QStringLiteral("Index %1 is missing or differs")
                              .arg(w.name.isEmpty() ? QStringLiteral("(primary)") : w.name);
        }
    }
    return r;
}

// A missing table is created with all current fields, and 0 is returned. Otherwise each wanted
// field copies from the existing field of the same name, directly when type and size match and
// through castFor when they differ. A wanted field with no existing match starts empty, and
// existing fields that are not wanted are not copied. Returns the number of duplicate rows
// removed.
int rebuildTable(Database &db, const TableDef &def, DuplicateRows policy)
{
    const QString name = db.canonicalTableName(def.name);
    if (name.isEmpty()) {
        createTable(db, def, true);
        return 0;
    }
    auto lock = exclusive(db, name);
    const QList<FieldDef> have = db.fieldDefs(name);
    const QList<FieldDef> want = def.currentFields();
    QStringList sources;
    for (const FieldDef &w : want) {
        QString src;
        for (const FieldDef &h : have)
            if (h.name.compare(w.name, Qt::CaseInsensitive) == 0)
                src = (h.type == w.type && h.size == w.size) ? db.ident(h.name) : castFor(db, w, h.name);
        sources << src;
    }
    int dropped = 0;
    rebuildWith(db, name, want, sources, def.indexes, policy, &dropped);
    return dropped;
}

// Deletes every row but keeps the structure, after checkWritable has passed.
void emptyTable(Database &db, const QString &table)
{
    const QString name = requireTable(db, table);
    db.checkWritable(name);
    db.exec(QStringLiteral("DELETE FROM %1").arg(db.ident(name)));
}

void deleteTable(Database &db, const QString &table)
{
    const QString name = requireTable(db, table);
    // Dropping needs the exclusive open lock, like the restructures.
    auto lock = exclusive(db, name);
    db.exec(QStringLiteral("DROP TABLE %1").arg(db.ident(name)));
}

QStringList listTables(Database &db)
{
    return db.tableNames();
}

} // namespace tdv::db::TableAdmin
