#pragma once
// Reading the rows of a SELECT for a dataset: through the native SQLite handle
// when the connection has one (the fast path), else through QSqlQuery.

#include "platform/db/dataset/RowStore.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tdv::db {

class Database;

using NamedValues = QList<QPair<QString, QVariant>>; // parameter name (no ':') and value

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // The declared SQL type of the source column, empty when unknown.
    virtual QString declaredType(int column) const = 0;
    // Steps to the next row; false at the end. Throws EngineError.
    virtual bool next() = 0;
    // Current row.
    virtual QByteArray encode(const RowCodec &codec, int firstColumn, RowArena *arena = nullptr) = 0;
    virtual qint64 int64(int column) = 0;
    virtual QVariant value(int column) = 0;
    // Skips up to n rows; returns how many were skipped.
    qint64 skip(qint64 n);

    // Prepares and runs `sql` with its "?" values then its ":name" values
    // (names compared case-insensitively; a name without a value is an
    // error naming it).
    static std::unique_ptr<RowSource> open(Database &db, const QString &sql, const QVariantList &positional,
                                           const NamedValues &named = {});
};

// Runs a statement that returns no rows through the same path; returns the
// number of rows changed.
int execStatement(Database &db, const QString &sql, const NamedValues &named);

// A data change with "?" values that its owner runs again and again (a
// table's INSERT), kept prepared on the native SQLite handle: each run binds
// the values as Database binds them (NativeValues.h), steps once and resets.
// Made only on a connection with a native handle (see open()).
class NativeChange {
public:
    // Null when the database has no native handle (the server).
    static std::unique_ptr<NativeChange> open(Database &db, const QString &sql);
    ~NativeChange();
    NativeChange(const NativeChange &) = delete;
    NativeChange &operator=(const NativeChange &) = delete;
    // Whether it was prepared on this connection (a reopened database has
    // another).
    bool preparedOn(Database &db) const;
    // Runs with `values`; the rowid of the last row inserted. Returns false,
    // having changed nothing, when the engine refused the statement: the
    // caller runs it through Database to have the refusal reported as every
    // statement's is.
    bool run(const QVariantList &values, qint64 *rowId);

private:
    NativeChange() = default;
    sqlite3 *h_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
};

} // namespace tdv::db
