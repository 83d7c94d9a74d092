/*
 * Takes or adopts a write lock and gives it back. release nulls both pointers before unlocking, so
 * later calls and the destructor do nothing, and any exception from unlocking is swallowed.
 */
#include "platform/db/dataset/LockGuard.h"

#include "platform/db/Database.h"
#include "platform/db/dataset/Table.h"

#include <utility>

namespace tdv::db {

DataSetLockGuard::DataSetLockGuard(Table &table)
{
    table.lockTable();
    // Set only after lockTable succeeds, so a lock that throws leaves the guard holding nothing.
    table_ = &table;
}

void DataSetLockGuard::release() noexcept
{
    Table *table = std::exchange(table_, nullptr);
    Database *db = std::exchange(db_, nullptr);
    try {
        if (table)
            table->unlockTable();
        else if (db)
            db->unlockTable(name_);
    } catch (...) {
        // The lock ends with the connection at the latest.
    }
}

} // namespace tdv::db
