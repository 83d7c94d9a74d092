#pragma once
// Gives a write lock back on every path: the lock of a dataset's table, or of
// a table of a database, taken by the guard itself or just before it
// (LockTableOrAbort, a bounded wait). Releasing never throws: a lock whose
// connection is gone ended with it.
//
//   LockTableOrAbort(tblArticle, " Articles");                   // the busy box, or on
//   tdv::db::DataSetLockGuard unlock(tblArticle, tdv::db::adoptLock);
//   ...                                                          // released at the end of the scope
//
//   db.lockTable(table, 15000);                                  // waits for the holder (bounded)
//   tdv::db::DataSetLockGuard unlock(db, table, tdv::db::adoptLock);

#include <QString>

namespace tdv::db {

class Database;
class Table;

struct AdoptLock {
    explicit AdoptLock() = default;
};
inline constexpr AdoptLock adoptLock{};

class DataSetLockGuard {
public:
    // Takes the write lock of the table's stored table (TableBusy at once
    // when another workstation holds it).
    explicit DataSetLockGuard(Table &table);
    // A lock the caller took.
    DataSetLockGuard(Table &table, AdoptLock) noexcept : table_(&table) {}
    DataSetLockGuard(Database &db, const QString &table, AdoptLock) noexcept : db_(&db), name_(table) {}
    ~DataSetLockGuard() { release(); }
    DataSetLockGuard(const DataSetLockGuard &) = delete;
    DataSetLockGuard &operator=(const DataSetLockGuard &) = delete;

    bool held() const { return table_ || db_; }
    void release() noexcept;

private:
    Table *table_ = nullptr;
    Database *db_ = nullptr;
    QString name_;
};

} // namespace tdv::db
