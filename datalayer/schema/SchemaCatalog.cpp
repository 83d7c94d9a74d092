#include "datalayer/schema/SchemaCatalog.h"

#include "platform/db/TableAdmin.h"

namespace tdv::data {

using namespace tdv::db;

const SchemaSet &companySchema()
{
    static const SchemaSet set = SchemaSet::load(QStringLiteral(":/schema/company.schema"));
    return set;
}

const SchemaSet &commonSchema()
{
    static const SchemaSet set = SchemaSet::load(QStringLiteral(":/schema/common.schema"));
    return set;
}

void createCompanyTables(Database &db)
{
    Transaction tx(db);
    for (const TableDef &t : companySchema().tables())
        if (!t.upgradeOnly)
            TableAdmin::createTable(db, t, false);
    tx.commit();
}

void createCommonTables(Database &db)
{
    Transaction tx(db);
    for (const TableDef &t : commonSchema().tables())
        TableAdmin::createTable(db, t, true);
    tx.commit();
}

} // namespace tdv::data
