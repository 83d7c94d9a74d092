#include "platform/db/dataset/RowSource.h"

#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/NativeValues.h"
#include "platform/db/dataset/Values.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInteger>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <functional>
#include <optional>

namespace tdv::db {

namespace {

[[noreturn]] void throwSqlite(sqlite3 *h, int rc, const QString &sql)
{
    const int ext = sqlite3_extended_errcode(h);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(h));
    ErrorCode code = classifyEngineMessage(msg);
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
        code = ErrorCode::KeyViolation;
    else if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
        code = ErrorCode::TableBusy;
    throw EngineError(
        code, code == ErrorCode::KeyViolation ? QStringLiteral("Key violation: %1").arg(msg) : msg, sql);
}

[[noreturn]] void missingParam(const QString &name, const QString &sql)
{
    throw EngineError(ErrorCode::InvalidValue, QStringLiteral("No value for parameter '%1'").arg(name), sql);
}

const QVariant *findNamed(const NamedValues &named, const QString &name)
{
    for (const auto &p : named)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return &p.second;
    return nullptr;
}

void bindNative(sqlite3_stmt *stmt, int index, const QVariant &raw)
{
    const QVariant v = toStorage(raw);
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text64(stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        break;
    }
    }
}

class NativeRowSource : public RowSource {
public:
    NativeRowSource(sqlite3 *h, const QString &sql) : h_(h), sql_(sql)
    {
        const QByteArray u = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(h_, u.constData(), int(u.size()), &stmt_, nullptr);
        if (rc != SQLITE_OK || !stmt_) {
            if (stmt_)
                sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            if (rc == SQLITE_OK)
                throw EngineError(ErrorCode::General, QStringLiteral("Empty statement"), sql);
            throwSqlite(h_, rc, sql);
        }
    }
    ~NativeRowSource() override
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
    }

    void bind(const QVariantList &positional, const NamedValues &named)
    {
        const int n = sqlite3_bind_parameter_count(stmt_);
        int pos = 0;
        for (int i = 1; i <= n; ++i) {
            const char *name = sqlite3_bind_parameter_name(stmt_, i);
            if (!name || name[0] == '?') {
                bindNative(stmt_, i, pos < positional.size() ? positional[pos] : QVariant());
                ++pos;
                continue;
            }
            const QString key = QString::fromUtf8(name + 1);
            const QVariant *v = findNamed(named, key);
            if (!v)
                missingParam(key, sql_);
            bindNative(stmt_, i, *v);
        }
    }

    int columnCount() const override { return sqlite3_column_count(stmt_); }
    QString columnName(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_name(stmt_, column));
    }
    QString declaredType(int column) const override
    {
        const char *t = sqlite3_column_decltype(stmt_, column);
        return t ? QString::fromUtf8(t) : QString();
    }
    bool next() override
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throwSqlite(h_, rc, sql_);
    }
    QByteArray encode(const RowCodec &codec, int firstColumn, RowArena *arena) override
    {
        return codec.encode(stmt_, firstColumn, arena);
    }
    qint64 int64(int column) override { return sqlite3_column_int64(stmt_, column); }
    QVariant value(int column) override
    {
        switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(stmt_, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, column);
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column)),
                                     sqlite3_column_bytes(stmt_, column));
        default:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, column)),
                              sqlite3_column_bytes(stmt_, column));
        }
    }
    int changes() const { return sqlite3_changes(h_); }

private:
    sqlite3 *h_;
    sqlite3_stmt *stmt_ = nullptr;
    QString sql_;
};

// The field a server column holds, from the comment the engine keeps on it,
// remembered per connection and table (a table recreated gets a new oid; a
// column added later is looked up again).
std::optional<FieldDef> serverColumn(Database &db, Oid table, int column)
{
    static QMutex mutex;
    static QHash<QString, QHash<int, FieldDef>> known;
    QMutexLocker lock(&mutex);
    const QString key = db.connection().connectionName() + QLatin1Char('/') + QString::number(table);
    auto it = known.find(key);
    if (it == known.end() || !it->contains(column)) {
        QHash<int, FieldDef> fields;
        for (const QVariantList &r : db.rows(
                 QStringLiteral("SELECT attnum, attname, col_description(attrelid, attnum) FROM pg_attribute "
                                "WHERE attrelid = ? AND attnum > 0 AND NOT attisdropped"),
                 {qint64(table)})) {
            FieldDef f;
            f.name = r[1].toString();
            if (parseServerFieldComment(r[2].toString(), &f))
                fields.insert(r[0].toInt(), f);
        }
        it = known.insert(key, fields);
    }
    auto f = it->constFind(column);
    if (f == it->constEnd())
        return std::nullopt;
    return *f;
}

// `sql` with quoted texts and names kept as they are and comments left out;
// every other character goes to `plain`, which appends what stands for it
// and returns how many characters it took (at least one).
QString rewriteSql(const QString &sql, const std::function<int(int at, QString &out)> &plain)
{
    QString out;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n && sql[j] != c)
                ++j;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('\n');
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            i = end < 0 ? n : end + 1;
            out += QLatin1Char(' ');
        } else {
            i += std::max(1, plain(i, out)) - 1;
        }
    }
    return out;
}

// `sql` with each ":name" outside quotes and comments replaced by "?" and
// its value appended to `values` in order; comments are left out.
QString positionalSql(const QString &sql, const NamedValues &named, QVariantList *values)
{
    const int n = int(sql.size());
    const auto isStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    const auto isPart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    return rewriteSql(sql, [&](int i, QString &out) {
        const QChar c = sql[i];
        if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            out += QStringLiteral("::");
            return 2;
        }
        if (c == QLatin1Char(':') && i + 1 < n && isStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isPart(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            const QVariant *value = findNamed(named, name);
            if (!value)
                missingParam(name, sql);
            *values << *value;
            out += QLatin1Char('?');
            return j - i;
        }
        out += c;
        return 1;
    });
}

// `sql` with each "?" outside quotes and comments numbered "$1", "$2"…, for
// the server's own parameters.
QByteArray numberedPlaceholders(const QString &sql)
{
    int number = 0;
    return rewriteSql(sql,
                      [&](int i, QString &out) {
                          if (sql[i] == QLatin1Char('?'))
                              out += QLatin1Char('$') + QString::number(++number);
                          else
                              out += sql[i];
                          return 1;
                      })
        .toUtf8();
}

// Whether the server can read `sql` through a cursor: a plain SELECT (not
// one that locks rows).
bool cursorReadable(const QString &sql)
{
    const QString t = sql.trimmed();
    if (!t.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        return false;
    static const QRegularExpression locking(QStringLiteral("\\bFOR\\s+(UPDATE|SHARE|NO\\s+KEY|KEY)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return !locking.match(t).hasMatch();
}

// The server's cursors: rows come in batches of this many.
constexpr int kCursorBatch = 2000;

class QtRowSource : public RowSource {
public:
    QtRowSource(Database &db, const QString &sql, const QVariantList &positional, const NamedValues &named)
        : q_(db.connection()), sql_(sql)
    {
        // Named parameters become positional here, with the statement's own
        // reading of quotes, comments and casts: the driver's would take a
        // ":name" inside a comment for one more parameter.
        QVariantList values;
        const QString text = named.empty() ? sql : positionalSql(sql, named, &values);
        QVariantList all;
        for (const QVariant &v : positional)
            all << toStorage(v);
        for (const QVariant &v : std::as_const(values))
            all << toStorage(v);
        // On the server the rows come through a cursor, a batch at a time:
        // the whole result is never held in memory, and other statements (the
        // column lookup below, a dataset's writes) may run between batches.
        if (db.engine() == Engine::PostgreSQL && cursorReadable(text) && declareCursor(db, text, all)) {
            fetchBatch();
        } else {
            // A statement no cursor takes: the whole result is fetched, so
            // that other statements may still run while it is read.
            q_.setForwardOnly(db.engine() != Engine::PostgreSQL);
            if (!q_.prepare(text))
                fail();
            for (const QVariant &v : std::as_const(all))
                q_.addBindValue(v);
            if (!q_.exec())
                fail();
        }
        record_ = q_.record();
        describeColumns(db);
    }
    ~QtRowSource() override
    {
        if (cursor_.isEmpty() || !conn_)
            return;
        // Closed on every path; a transaction rolled back has dropped it.
        if (PGresult *res = PQexec(conn_, ("CLOSE " + cursor_).constData()))
            PQclear(res);
    }
    int columnCount() const override { return record_.count(); }
    QString columnName(int column) const override { return names_.value(column); }
    QString declaredType(int column) const override { return declared_.value(column); }
    bool next() override
    {
        if (q_.next())
            return true;
        if (q_.lastError().isValid())
            fail();
        // The batch is read: the next one, unless this one was the last.
        if (cursor_.isEmpty() || batchRows_ < kCursorBatch)
            return false;
        fetchBatch();
        if (q_.next())
            return true;
        if (q_.lastError().isValid())
            fail();
        return false;
    }
    QByteArray encode(const RowCodec &codec, int firstColumn, RowArena *arena) override
    {
        std::vector<QVariant> values(static_cast<size_t>(codec.columnCount()));
        for (int i = 0; i < codec.columnCount(); ++i)
            values[size_t(i)] = q_.value(firstColumn + i);
        return codec.encode(values, arena);
    }
    qint64 int64(int column) override { return q_.value(column).toLongLong(); }
    QVariant value(int column) override { return q_.value(column); }

private:
    // A column read straight from a table takes the field's type and name as
    // the table defines them (the server answers names in lower case and
    // knows only its own column types); computed columns are typed by value.
    void describeColumns(Database &db)
    {
        const PGresult *res = nullptr;
        if (db.engine() == Engine::PostgreSQL) {
            const QVariant h = q_.result()->handle();
            if (h.isValid() &&
                (qstrcmp(h.typeName(), "PGresult*") == 0 || qstrcmp(h.typeName(), "pg_result*") == 0))
                res = *static_cast<PGresult *const *>(h.constData());
        }
        for (int i = 0; i < record_.count(); ++i) {
            QString name = record_.fieldName(i);
            QString declared;
            if (res && i < PQnfields(res)) {
                const Oid table = PQftable(res, i);
                const int column = PQftablecol(res, i);
                if (table != InvalidOid && column > 0)
                    if (const std::optional<FieldDef> d = serverColumn(db, table, column))
                        // An alias keeps its own name; a plain column its defined one.
                        if (d->name.compare(name, Qt::CaseInsensitive) == 0) {
                            name = d->name;
                            declared = declaredSqlType(d->type, d->size);
                        }
            }
            names_ << name;
            declared_ << declared;
        }
    }

    [[noreturn]] void fail()
    {
        QString msg = q_.lastError().databaseText();
        if (msg.isEmpty())
            msg = q_.lastError().text();
        throw EngineError(classifyEngineMessage(msg), msg, sql_);
    }

    // Declares the cursor with the values bound by the server; false when
    // the connection gives no handle to do it with.
    bool declareCursor(Database &db, const QString &text, const QVariantList &values)
    {
        const QVariant h = db.connection().driver()->handle();
        if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
            return false;
        conn_ = *static_cast<PGconn *const *>(h.constData());
        if (!conn_)
            return false;
        static QAtomicInteger<quint64> counter;
        const QByteArray name = "tdv_rows_" + QByteArray::number(++counter);
        // Held past the commit of a unit of work that is still reading.
        const QByteArray declare =
            "DECLARE " + name + " NO SCROLL CURSOR WITH HOLD FOR " + numberedPlaceholders(text);
        std::vector<QByteArray> texts(size_t(values.size()));
        std::vector<const char *> params(size_t(values.size()), nullptr);
        std::vector<int> lengths(size_t(values.size()), 0);
        std::vector<int> formats(size_t(values.size()), 0);
        // Numbers typed as the driver's unquoted literals are (an integer, a
        // decimal); texts, dates and bytes left for the server to infer from
        // their place, as its quoted literals are.
        std::vector<Oid> types(size_t(values.size()), 0);
        constexpr Oid kInt8 = 20, kNumeric = 1700;
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values[i];
            if (!v.isValid() || v.isNull())
                continue;
            QByteArray &t = texts[size_t(i)];
            switch (v.typeId()) {
            case QMetaType::QByteArray:
                t = v.toByteArray(); // as bytes, never read as text
                formats[size_t(i)] = 1;
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                t = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
                types[size_t(i)] = kNumeric;
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Short:
                t = QByteArray::number(v.toLongLong());
                types[size_t(i)] = kInt8;
                break;
            case QMetaType::Bool:
                t = v.toBool() ? "1" : "0";
                types[size_t(i)] = kInt8;
                break;
            default:
                t = v.toString().toUtf8();
                break;
            }
            params[size_t(i)] = t.constData();
            lengths[size_t(i)] = int(t.size());
        }
        PGresult *res = PQexecParams(conn_, declare.constData(), int(values.size()), types.data(),
                                     params.data(), lengths.data(), formats.data(), 0);
        const bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
        const QString msg =
            ok ? QString()
               : QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_)).trimmed();
        if (res)
            PQclear(res);
        if (!ok)
            throw EngineError(classifyEngineMessage(msg), msg, sql_);
        cursor_ = name;
        return true;
    }
    void fetchBatch()
    {
        if (!q_.exec(QStringLiteral("FETCH FORWARD %1 FROM %2")
                         .arg(kCursorBatch)
                         .arg(QString::fromLatin1(cursor_))))
            fail();
        batchRows_ = q_.size() < 0 ? kCursorBatch : q_.size();
    }

    PGconn *conn_ = nullptr;
    QByteArray cursor_;
    int batchRows_ = 0;
    QSqlQuery q_;
    QSqlRecord record_;
    QStringList names_;
    QStringList declared_;
    QString sql_;
};

} // namespace

qint64 RowSource::skip(qint64 n)
{
    qint64 done = 0;
    while (done < n && next())
        ++done;
    return done;
}

std::unique_ptr<RowSource> RowSource::open(Database &db, const QString &sql, const QVariantList &positional,
                                           const NamedValues &named)
{
    if (sqlite3 *h = db.nativeHandle()) {
        auto src = std::make_unique<NativeRowSource>(h, sql);
        src->bind(positional, named);
        return src;
    }
    return std::make_unique<QtRowSource>(db, sql, positional, named);
}

int execStatement(Database &db, const QString &sql, const NamedValues &named)
{
    if (sqlite3 *h = db.nativeHandle()) {
        NativeRowSource src(h, sql);
        src.bind({}, named);
        const sqlite3_int64 before = sqlite3_total_changes64(h);
        while (src.next()) {
        }
        // A statement that changed nothing (DDL, SELECT) reports 0, not the
        // count of an earlier statement.
        return sqlite3_total_changes64(h) == before ? 0 : src.changes();
    }
    QVariantList values;
    const QString text = named.empty() ? sql : positionalSql(sql, named, &values);
    for (QVariant &v : values)
        v = toStorage(v);
    return db.exec(text, values);
}

std::unique_ptr<NativeChange> NativeChange::open(Database &db, const QString &sql)
{
    sqlite3 *h = db.nativeHandle();
    if (!h)
        return nullptr;
    std::unique_ptr<NativeChange> change(new NativeChange);
    change->h_ = h;
    const QByteArray u = sql.toUtf8();
    // A statement the engine cannot prepare (a table gone) is left to
    // Database, which reports it.
    if (sqlite3_prepare_v2(h, u.constData(), int(u.size()), &change->stmt_, nullptr) != SQLITE_OK ||
        !change->stmt_)
        return nullptr;
    return change;
}

NativeChange::~NativeChange()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

bool NativeChange::preparedOn(Database &db) const
{
    return db.nativeHandle() == h_;
}

bool NativeChange::run(const QVariantList &values, qint64 *rowId)
{
    // Bound as Database binds them: the same row as through it.
    for (int i = 0; i < values.size(); ++i)
        if (bindLikeQt(stmt_, i + 1, values[i]) != SQLITE_OK) {
            sqlite3_clear_bindings(stmt_);
            return false;
        }
    const int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        return false;
    *rowId = sqlite3_last_insert_rowid(h_);
    return true;
}

} // namespace tdv::db
