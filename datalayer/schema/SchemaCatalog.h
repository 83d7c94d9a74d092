#pragma once
// The schemas of the company database and of the common database, read from
// the definitions that travel with the program (datalayer/schema/*.schema).

#include "platform/db/Database.h"
#include "platform/db/Schema.h"

namespace tdv::data {

const tdv::db::SchemaSet &companySchema();
const tdv::db::SchemaSet &commonSchema();

// Creates one table of the company schema ("Art_Four.db", "emplacement")
// with its first layout and indexes. Refuses a table the database already
// has (EngineError InvalidState: nothing of it is replaced) and a name the
// schema does not define (EngineError NotFound). The folder creation and the
// folder upgrade both create their tables through it.
void createCompanyTable(tdv::db::Database &db, const QString &table);
// Creates every table a new company folder starts with (not the tables only
// the upgrade creates), in definition order, with their first layout, in one
// transaction.
void createCompanyTables(tdv::db::Database &db);
// Creates every common table in its current layout.
void createCommonTables(tdv::db::Database &db);

} // namespace tdv::data
