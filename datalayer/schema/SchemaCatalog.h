#pragma once
// The schemas of the company database and of the common database, read from
// the definitions that travel with the program (datalayer/schema/*.schema).

#include "platform/db/Database.h"
#include "platform/db/Schema.h"

namespace tdv::data {

const tdv::db::SchemaSet &companySchema();
const tdv::db::SchemaSet &commonSchema();

// Creates every table a new company folder starts with (not the tables only
// the upgrade creates), in definition order, with their first layout.
void createCompanyTables(tdv::db::Database &db);
// Creates every common table in its current layout.
void createCommonTables(tdv::db::Database &db);

} // namespace tdv::data
