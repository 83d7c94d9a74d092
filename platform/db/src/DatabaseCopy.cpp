#include "platform/db/DatabaseCopy.h"

#include "platform/db/TableAdmin.h"

#include <QFileInfo>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>

namespace tdv::db {

namespace {

// One value as the bytes the checksum takes, by the field's type, so that
// the same value read from either engine gives the same bytes.
void appendValue(QByteArray &out, FieldType type, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        out.append("\x01N", 2);
        return;
    }
    QByteArray bytes;
    if (isIntegerType(type) || type == FieldType::Logical)
        bytes = QByteArray::number(v.toLongLong());
    else if (type == FieldType::Number || type == FieldType::Currency || type == FieldType::BCD)
        bytes = QByteArray::number(v.toDouble(), 'g', 17);
    else if (isBinaryType(type))
        bytes = v.toByteArray();
    else
        bytes = v.toString().toUtf8();
    char len[8];
    qToBigEndian<quint64>(quint64(bytes.size()), len);
    out.append('\x02');
    out.append(len, 8);
    out.append(bytes);
}

QString selectAll(Database &db, const QString &table, const QList<FieldDef> &fields)
{
    QStringList cols;
    for (const FieldDef &f : fields)
        cols << db.ident(f.name);
    return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), db.ident(table));
}

} // namespace

QString tableChecksum(Database &db, const QString &table, qint64 *rows)
{
    const QList<FieldDef> fields = db.fieldDefs(table);
    const QString name = db.canonicalTableName(table);
    // The sum of the rows' hashes: the same whatever order rows come in.
    quint64 sum = 0;
    qint64 count = 0;
    QSqlQuery q = db.run(selectAll(db, name, fields));
    QByteArray row;
    while (q.next()) {
        row.clear();
        for (int i = 0; i < fields.size(); ++i)
            appendValue(row, fields[i].type, q.value(i));
        const QByteArray h = QCryptographicHash::hash(row, QCryptographicHash::Sha256);
        sum += qFromBigEndian<quint64>(h.constData());
        ++count;
    }
    if (rows)
        *rows = count;
    return QStringLiteral("%1:%2").arg(count).arg(sum, 16, 16, QLatin1Char('0'));
}

namespace {

// Every table and the autoincrement marks; the source may be inside its own
// (snapshot) transaction, the target must not.
QList<TableCopy> copyTables(Database &source, Database &target)
{
    QList<TableCopy> done;
    for (const QString &name : source.tableNames()) {
        TableDef def;
        def.name = name;
        def.fields = source.fieldDefs(name);
        def.indexes = source.indexDefs(name);
        TableCopy copy;
        copy.table = name;
        const QString expected = tableChecksum(source, name, &copy.rows);

        Transaction tx(target);
        TableAdmin::createTable(target, def);
        QStringList cols, marks;
        for (const FieldDef &f : std::as_const(def.fields)) {
            cols << target.ident(f.name);
            marks << QStringLiteral("?");
        }
        QSqlQuery insert(target.connection());
        const QString insertSql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(target.ident(name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (!insert.prepare(insertSql))
            throw EngineError(ErrorCode::General,
                              QStringLiteral("Cannot copy table %1: %2").arg(name, insert.lastError().text()),
                              name);
        QSqlQuery read = source.run(selectAll(source, name, def.fields));
        while (read.next()) {
            for (int i = 0; i < def.fields.size(); ++i)
                insert.bindValue(i, read.value(i));
            if (!insert.exec())
                throw EngineError(
                    classifyEngineMessage(insert.lastError().databaseText()),
                    QStringLiteral("Cannot copy table %1: %2").arg(name, insert.lastError().text()), name);
        }
        copy.checksum = tableChecksum(target, name);
        if (copy.checksum != expected)
            throw EngineError(
                ErrorCode::General,
                QStringLiteral("Table %1 was not copied: its rows differ after the copy (%2 against "
                               "%3); nothing of it was kept")
                    .arg(name, copy.checksum, expected),
                name);
        tx.commit();
        done.append(copy);
    }
    for (const QVariantList &mark : source.autoIncrementMarks())
        target.setAutoIncrementMark(mark[0].toString(), mark[1].toString(), mark[2].toLongLong());
    return done;
}

} // namespace

QList<TableCopy> copyDatabase(Database &source, Database &target)
{
    if (source.inTransaction() || target.inTransaction())
        throw EngineError(ErrorCode::InvalidState,
                          QStringLiteral("A database cannot be copied inside a transaction"));
    return copyTables(source, target);
}

QList<TableCopy> replaceTables(Database &source, Database &target)
{
    if (source.inTransaction() || target.inTransaction())
        throw EngineError(ErrorCode::InvalidState,
                          QStringLiteral("A database cannot be copied inside a transaction"));
    // Each table's own transaction is a savepoint of this one.
    Transaction all(target);
    QList<TableCopy> copied = copyTables(source, target);
    all.commit();
    return copied;
}

QList<TableCopy> copySnapshotToFile(Database &source, const QString &targetPath)
{
    if (source.inTransaction())
        throw EngineError(ErrorCode::InvalidState,
                          QStringLiteral("Cannot copy a database inside a transaction"));
    // The copy is made in a folder of its own beside the target (a SQLite
    // database is a folder's file) and only moved over the target whole.
    const QString work = targetPath + QStringLiteral(".partial.d");
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work))
        throw EngineError(ErrorCode::General,
                          QStringLiteral("Cannot write the copy %1: its folder %2 cannot be "
                                         "created")
                              .arg(targetPath, work));
    QList<TableCopy> copied;
    try {
        Database target(nullptr, QStringLiteral("snapshot"));
        target.setEngine(Engine::SQLite);
        target.setDirectory(work);
        target.open();
        {
            // Every table read in one snapshot: the copy is the database as
            // one commit left it, whatever other sessions commit meanwhile.
            Transaction snapshot(source, Isolation::Snapshot);
            copied = copyTables(source, target);
            snapshot.commit();
        }
        // One self-contained file.
        target.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        target.close();
        const QString file = work + QLatin1Char('/') + QLatin1String(kDatabaseFileName);
        QFile::remove(targetPath);
        if (!QFile::rename(file, targetPath))
            throw EngineError(ErrorCode::General, QStringLiteral("Cannot write the copy %1").arg(targetPath));
    } catch (...) {
        QDir(work).removeRecursively();
        throw;
    }
    QDir(work).removeRecursively();
    return copied;
}

namespace {

// The texts of `db` longer than their alpha fields (SQLite keeps them, the
// server refuses them): one line per field, empty when there are none.
QStringList overLongTexts(Database &db)
{
    QStringList found;
    for (const QString &table : db.tableNames()) {
        QStringList counts;
        QList<FieldDef> alpha;
        for (const FieldDef &f : db.fieldDefs(table))
            if (f.type == FieldType::Alpha && f.size > 0) {
                counts << QStringLiteral("SUM(CASE WHEN length(%1) > %2 THEN 1 ELSE 0 END)")
                              .arg(db.ident(f.name))
                              .arg(f.size);
                alpha << f;
            }
        if (alpha.isEmpty())
            continue;
        const std::vector<QVariantList> r = db.rows(
            QStringLiteral("SELECT %1 FROM %2").arg(counts.join(QStringLiteral(", ")), db.ident(table)));
        for (int i = 0; !r.empty() && i < alpha.size(); ++i)
            if (const qint64 n = r.front().value(i).toLongLong(); n > 0)
                found << QStringLiteral("%1.%2 (%3 characters): %4 row(s)")
                             .arg(table, alpha[i].name)
                             .arg(alpha[i].size)
                             .arg(n);
    }
    return found;
}

// Tables of `db` that hold rows, with their counts ("Facture: 241 rows").
QStringList tablesWithRows(Database &db)
{
    QStringList out;
    for (const QString &table : db.tableNames()) {
        const qint64 n =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(db.ident(table))).toLongLong();
        if (n > 0)
            out << QStringLiteral("%1: %2 rows").arg(table).arg(n);
    }
    return out;
}

using OpenLocks = std::vector<std::unique_ptr<Database::OpenLock>>;

// Every table of `db` taken for this program alone (NotExclusive while a
// workstation has one open), and on the server no other session of its
// schema: the locks are held until the copy is in place.
OpenLocks takeAlone(Database &db)
{
    OpenLocks held;
    if (db.engine() == Engine::PostgreSQL) {
        const qint64 others =
            db.scalar(
                  QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ? AND pid "
                                 "<> pg_backend_pid()"),
                  {serverApplicationName(db.serverSchemaName())})
                .toLongLong();
        if (others > 0)
            throw EngineError(
                ErrorCode::NotExclusive,
                QStringLiteral("%1 other connection(s) to the database %2 are open: nothing was "
                               "copied. Close the program on every workstation first.")
                    .arg(others)
                    .arg(db.serverSchemaName()));
    }
    for (const QString &table : db.tableNames()) {
        try {
            held.push_back(db.acquireOpenLock(table, true));
        } catch (const EngineError &e) {
            throw EngineError(ErrorCode::NotExclusive,
                              QStringLiteral("The database is in use (%1): nothing was copied. Close the "
                                             "program on every workstation first.")
                                  .arg(e.message()));
        }
    }
    return held;
}

// Opens `db` when it exists; false (nothing created) when it does not.
bool openIfThere(Database &db)
{
    try {
        db.openExisting();
        return true;
    } catch (const EngineError &e) {
        if (e.code() != ErrorCode::NotFound)
            throw;
        return false;
    }
}

QList<TableCopy> copyOverServer(Database &source, Database &target, ExistingData existing)
{
    const QString schema = target.serverSchemaName();
    const bool exists = openIfThere(target);
    OpenLocks held;
    if (exists) {
        try {
            if (const QStringList rows = tablesWithRows(target);
                !rows.isEmpty() && existing == ExistingData::Refuse)
                throw EngineError(ErrorCode::InvalidState,
                                  QStringLiteral("The database %1 on the server holds data already (%2): "
                                                 "nothing was copied. Ask for its replacement to replace it.")
                                      .arg(schema, rows.join(QStringLiteral(", "))));
            held = takeAlone(target);
        } catch (...) {
            held.clear();
            target.close();
            throw;
        }
    }
    // The copy goes into a schema of its own, put in the target's place
    // only once whole.
    Database staging(nullptr, QStringLiteral("copy_staging"));
    staging.setEngine(Engine::PostgreSQL);
    staging.setAliasName(schema + QStringLiteral("__tdvcopy"));
    const QString stagingSchema = staging.serverSchemaName();
    const auto dropStaging = [&] {
        try {
            staging.open();
            staging.dropDatabase();
        } catch (const EngineError &) {
        }
    };
    dropStaging(); // left by a copy that was cut short
    QList<TableCopy> copied;
    try {
        staging.open();
        {
            Transaction snapshot(source, Isolation::Snapshot);
            copied = copyTables(source, staging);
            snapshot.commit();
        }
        staging.close();
        Database &swap = exists ? target : staging;
        if (!exists)
            swap.openExisting(); // the staging schema: a connection to rename it from
        const QString old = schema + QStringLiteral("__tdvold");
        Transaction tx(swap);
        swap.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(swap.ident(old)));
        if (exists)
            swap.exec(
                QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(swap.ident(schema), swap.ident(old)));
        swap.exec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2")
                      .arg(swap.ident(stagingSchema), swap.ident(schema)));
        if (exists)
            swap.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(swap.ident(old)));
        tx.commit();
        held.clear();
        swap.close();
        target.close();
    } catch (...) {
        held.clear();
        target.close();
        staging.close();
        dropStaging();
        throw;
    }
    return copied;
}

QList<TableCopy> copyOverFile(Database &source, Database &target, ExistingData existing)
{
    const bool exists = openIfThere(target);
    const QString path = target.filePath();
    OpenLocks held;
    if (exists) {
        try {
            if (const QStringList rows = tablesWithRows(target);
                !rows.isEmpty() && existing == ExistingData::Refuse)
                throw EngineError(
                    ErrorCode::InvalidState,
                    QStringLiteral("The database %1 holds data already (%2): nothing was copied. "
                                   "Ask for its replacement to replace it.")
                        .arg(path, rows.join(QStringLiteral(", "))));
            held = takeAlone(target);
            // Everything into the file itself: no log is left beside it
            // for the new file to be read with.
            target.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            target.close();
            const QFileInfo wal(path + QStringLiteral("-wal"));
            if (wal.exists() && wal.size() > 0)
                throw EngineError(ErrorCode::NotExclusive,
                                  QStringLiteral("The database %1 is in use: nothing was copied. Close the "
                                                 "program on every workstation first.")
                                      .arg(path));
        } catch (...) {
            held.clear();
            target.close();
            throw;
        }
    }
    // Written beside the target and moved over it whole; the open locks
    // keep workstations out until then.
    QList<TableCopy> copied = copySnapshotToFile(source, path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return copied;
}

} // namespace

QList<TableCopy> copyOver(Database &source, Database &target, ExistingData existing)
{
    if (source.inTransaction() || target.inTransaction())
        throw EngineError(ErrorCode::InvalidState,
                          QStringLiteral("A database cannot be copied inside a transaction"));
    // A text longer than its field would be refused by the server half-way:
    // every one is named before anything is copied.
    if (const QStringList tooLong = overLongTexts(source); !tooLong.isEmpty())
        throw EngineError(ErrorCode::TooLong,
                          QStringLiteral("Texts longer than their fields: %1. Nothing was copied; shorten "
                                         "them first.")
                              .arg(tooLong.join(QStringLiteral("; "))));
    if (target.engine() == Engine::PostgreSQL)
        return copyOverServer(source, target, existing);
    return copyOverFile(source, target, existing);
}

} // namespace tdv::db
