/*
 * Query runs a parameterized SQL statement as a dataset. setSql finds ":name" parameters with
 * parameterNames and keeps the Param objects whose names recur. openCursor binds every value,
 * opens the statement, types fields from declared column types or else from the first row, makes
 * names unique and keeps the open source in pending_. openRows hands that source to the first
 * batch at offset 0; any other batch reruns the statement with the values saved at open and skips
 * the rows before it. execSql runs statements that return no rows with the current values.
 */
#include "platform/db/dataset/Query.h"

#include "platform/db/Database.h"

namespace tdv::db {

namespace {

// Hands out a row already stepped to (to type columns by value) before
// stepping on.
class PeekedSource : public RowSource {
public:
    // When peeked is true, the first next() returns peekResult without stepping, because
    // openCursor already stepped src to read values; the value accessors then read that same row.
    PeekedSource(std::unique_ptr<RowSource> src, bool peeked, bool peekResult)
        : src_(std::move(src)), peeked_(peeked), peekResult_(peekResult)
    {
    }
    int columnCount() const override { return src_->columnCount(); }
    QString columnName(int c) const override { return src_->columnName(c); }
    QString declaredType(int c) const override { return src_->declaredType(c); }
    bool next() override
    {
        if (peeked_) {
            peeked_ = false;
            return peekResult_;
        }
        return src_->next();
    }
    QByteArray encode(const RowCodec &codec, int firstColumn, RowArena *arena) override
    {
        return src_->encode(codec, firstColumn, arena);
    }
    qint64 int64(int c) override { return src_->int64(c); }
    QVariant value(int c) override { return src_->value(c); }

private:
    std::unique_ptr<RowSource> src_;
    bool peeked_;
    bool peekResult_;
};

// Integers within 32 bits give Long, larger ones Number (3000000000 gives Number); size stays 0
// for every type.
FieldType typeFromValue(const QVariant &v, int *size)
{
    *size = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: { // the server's driver answers counts unsigned
        const qint64 n = v.toLongLong();
        return (n >= INT32_MIN && n <= INT32_MAX) ? FieldType::Long : FieldType::Number;
    }
    case QMetaType::Double:
        return FieldType::Number;
    case QMetaType::QString:
        return FieldType::Alpha;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Unknown;
    }
}

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

Query::Query() = default;

Query::Query(Database *db, const QString &sql)
{
    setDatabase(db);
    setSql(sql);
}

Query::~Query()
{
    closeForDestruction();
}

QString Query::describe() const
{
    return objectName().isEmpty() ? QStringLiteral("Query") : objectName();
}

QStringList Query::parameterNames(const QString &sql)
{
    QStringList names;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n && sql[j] != c)
                ++j;
            // i lands on the closing quote, and the loop's increment moves past it.
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                ++i; // a cast, not a parameter
                continue;
            }
            // Names compare without case, so ":Fam ... :fam" yields only "Fam", the first
            // spelling.
            if (i + 1 < n && isIdentStart(sql[i + 1])) {
                int j = i + 1;
                while (j < n && isIdentChar(sql[j]))
                    ++j;
                const QString name = sql.mid(i + 1, j - i - 1);
                if (!names.contains(name, Qt::CaseInsensitive))
                    names << name;
                // The loop's increment then resumes at the first character after the name.
                i = j - 1;
            }
        }
    }
    return names;
}

void Query::setSql(const QString &sql)
{
    // Unchanged text keeps the query open and its parameters as they are.
    if (sql == sql_)
        return;
    close();
    sql_ = sql;
    std::vector<std::unique_ptr<Param>> params;
    for (const QString &name : parameterNames(sql)) {
        std::unique_ptr<Param> p;
        // A matched old Param is moved out, leaving a null slot, hence the null check; unmatched
        // names get a new unbound Param, and the order follows the new text.
        for (auto &old : params_)
            if (old && old->name().compare(name, Qt::CaseInsensitive) == 0)
                p = std::move(old);
        if (!p)
            p = std::make_unique<Param>(name);
        params.push_back(std::move(p));
    }
    params_ = std::move(params);
}

Param *Query::findParam(const QString &name)
{
    // One leading colon is accepted, so "fam" and ":fam" find the same parameter.
    const QString bare = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto &p : params_)
        if (p->name().compare(bare, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

Param &Query::paramByName(const QString &name)
{
    Param *p = findParam(name);
    if (!p)
        throwError(ErrorCode::NotFound, QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

NamedValues Query::boundValues() const
{
    NamedValues out;
    for (const auto &p : params_) {
        // A parameter set to NULL counts as bound; only one never assigned fails.
        if (!p->isBound())
            throwError(ErrorCode::InvalidValue, QStringLiteral("No value for parameter '%1'").arg(p->name()));
        out << qMakePair(p->name(), p->value());
    }
    return out;
}

void Query::openCursor()
{
    if (sql_.trimmed().isEmpty())
        throwError(ErrorCode::InvalidState, QStringLiteral("No SQL statement"));
    // Values are captured here, so later batches rerun the statement with the same values even
    // when parameters change after open.
    openValues_ = boundValues();
    std::unique_ptr<RowSource> src = RowSource::open(*activeDatabase(), sql_, {}, openValues_);
    const int n = src->columnCount();
    // No columns means the statement returns no rows.
    if (n == 0)
        throwError(ErrorCode::InvalidState,
                   QStringLiteral("The statement returns no records; run it with execSql"));
    QList<FieldSpec> specs;
    bool needValues = false;
    for (int i = 0; i < n; ++i) {
        FieldSpec s;
        s.name = src->columnName(i);
        const QString decl = src->declaredType(i);
        s.type = decl.isEmpty() ? FieldType::Unknown : fieldTypeFromDeclared(decl, &s.size);
        needValues = needValues || s.type == FieldType::Unknown;
        specs << s;
    }
    bool peekResult = false;
    // The first row is read only when some column lacks a declared type; with no rows those
    // columns stay Unknown.
    if (needValues) {
        peekResult = src->next();
        if (peekResult)
            for (int i = 0; i < n; ++i)
                if (specs[i].type == FieldType::Unknown)
                    specs[i].type = typeFromValue(src->value(i), &specs[i].size);
    }
    // Two columns of one name ("a.Code, b.Code") get "Code" and "Code_1".
    for (int i = 0; i < n; ++i) {
        // Earlier columns already hold their final names, so Code, Code, Code becomes Code,
        // Code_1, Code_2.
        const QString base = specs[i].name.isEmpty() ? QStringLiteral("Column") : specs[i].name;
        QString name = base;
        for (int k = 1;; ++k) {
            bool clash = false;
            for (int j = 0; j < i && !clash; ++j)
                clash = specs[j].name.compare(name, Qt::CaseInsensitive) == 0;
            if (!clash)
                break;
            name = base + QLatin1Char('_') + QString::number(k);
        }
        specs[i].name = name;
    }
    bindDataFields(specs);
    // needValues marks whether a row was stepped over, so the first next() replays it.
    pending_ = std::make_unique<PeekedSource>(std::move(src), needValues, peekResult);
}

void Query::closeCursor()
{
    pending_.reset();
}

std::unique_ptr<RowSource> Query::openRows(qint64 offset, qint64)
{
    // Moving pending_ out leaves it empty, so it serves only the first batch.
    if (pending_ && offset == 0)
        return std::move(pending_);
    pending_.reset();
    // Nothing stays open between batches: run the statement again and step
    // over what was read.
    std::unique_ptr<RowSource> src = RowSource::open(*activeDatabase(), sql_, {}, openValues_);
    // The rerun statement is stepped past the rows before offset.
    src->skip(offset);
    return src;
}

int Query::execSql()
{
    if (sql_.trimmed().isEmpty())
        throwError(ErrorCode::InvalidState, QStringLiteral("No SQL statement"));
    // Every parameter must be bound; boundValues throws otherwise.
    return execStatement(*resolveDatabase(), sql_, boundValues());
}

} // namespace tdv::db
