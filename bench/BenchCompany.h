#pragma once
// A company database for a benchmark: every table created, then brought to
// the current layout as a folder in use is when it is opened (the fields
// added by later releases included), so a benchmark measures the tables the
// program really works on.

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"

namespace tdv::bench {

inline void createCompanyAtCurrentLayout(tdv::db::Database &db)
{
    tdv::data::createCompanyTables(db);
    for (const tdv::db::TableDef &t : tdv::data::companySchema().tables())
        for (const tdv::db::FieldDef &f : t.added)
            if (db.tableExists(t.name) && !db.fieldExists(t.name, f.name))
                tdv::db::TableAdmin::addField(db, t.name, f);
}

} // namespace tdv::bench
