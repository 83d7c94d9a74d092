#include "platform/db/DatabaseCopy.h"

#include "platform/db/TableAdmin.h"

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

} // namespace tdv::db
