#pragma once
// The database engine a database runs on, with its version, as support reads
// it out: "SQLite 3.40.1" or "PostgreSQL 15.6".
//
//   info->edtEngine->setText(tdv::data::engineVersion(dm.Common()));

#include <QString>

namespace tdv::db {
class Database;
}

namespace tdv::data {

// Never throws: an engine that does not answer gives its name alone.
QString engineVersion(tdv::db::Database &db);

} // namespace tdv::data
