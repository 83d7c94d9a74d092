/*
 * Holds the company and common schemas, each loaded once from a resource file, and creates tables
 * from them. A company table is created one at a time, with refusals for unknown names and for
 * tables that already exist. The common tables are all created in one transaction.
 */
#include "datalayer/schema/SchemaCatalog.h"

#include "platform/db/Errors.h"
#include "platform/db/TableAdmin.h"

namespace tdv::data {

using namespace tdv::db;

const SchemaSet &companySchema()
{
    // This is a function-local static, so the file is read on the first call only. C++ makes that
    // first initialisation thread-safe.
    static const SchemaSet set = SchemaSet::load(QStringLiteral(":/schema/company.schema"));
    return set;
}

const SchemaSet &commonSchema()
{
    static const SchemaSet set = SchemaSet::load(QStringLiteral(":/schema/common.schema"));
    return set;
}

void createCompanyTable(Database &db, const QString &table)
{
    const TableDef *def = companySchema().table(table);
    if (!def)
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("Table %1 is not a table of a company folder").arg(table), table);
    // An existing table is refused rather than dropped, so its rows are never lost through this
    // call.
    if (db.tableExists(def->name))
        throw EngineError(ErrorCode::InvalidState,
                          QStringLiteral("Table %1 already exists: it is not replaced").arg(def->name),
                          table);
    TableAdmin::createTable(db, *def, false);
}

void createCompanyTables(Database &db)
{
    Transaction tx(db);
    for (const TableDef &t : companySchema().tables())
        if (!t.upgradeOnly)
            createCompanyTable(db, t.name);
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
