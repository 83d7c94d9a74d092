/*
 * Builds and runs parameterised INSERT and UPDATE statements for tables of the company schema,
 * checking each table and field against that schema and quoting each identifier through
 * Database::quote. tableDef finds a table's definition. column resolves a field through that
 * definition to the schema's own spelling. insertRow and updateRow build their column lists from
 * column, so an unknown table or field throws EngineError NotFound before any SQL is sent.
 * overlong and isTrue help callers check values before a write and read Booleans back, and exists
 * asks whether a query yields a value.
 */
#include "datalayer/clients/PartyRows.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"

#include <QStringList>

namespace tdv::data::rows {

using db::Database;
using db::EngineError;
using db::ErrorCode;

QString quoted(const QString &identifier)
{
    return Database::quote(identifier);
}

namespace {
// Short internal alias so the SQL builders below read compactly; it quotes exactly as quoted does.
QString q(const QString &identifier)
{
    return quoted(identifier);
}
} // namespace

const db::TableDef &tableDef(const QString &table)
{
    // Tables are looked up under their name plus the ".db" suffix, so "Four" is searched as
    // "Four.db" while the error message shows the name the caller gave.
    const db::TableDef *def = companySchema().table(table + QStringLiteral(".db"));
    if (!def)
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("table %1 is not in the company schema").arg(table));
    return *def;
}

// The field as the schema spells it (every engine then finds it).
QString column(const QString &table, const QString &field)
{
    // The result quotes f->name, not the caller's field, so the SQL carries the schema's spelling
    // of whichever form field() accepted.
    const db::FieldDef *f = tableDef(table).field(field);
    if (!f)
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("field %1 is not in table %2").arg(field, table));
    return q(f->name);
}

// The first text of `values` longer than its alpha field, or empty.
QString overlong(const QString &table, const QVariantMap &values)
{
    const db::TableDef &def = tableDef(table);
    // Keys are visited in the map's sorted order, and the loop stops at the first overlong text,
    // so an unknown key after it raises nothing.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const db::FieldDef *f = def.field(it.key());
        if (!f)
            throw EngineError(ErrorCode::NotFound,
                              QStringLiteral("field %1 is not in table %2").arg(it.key(), table));
        // Only Alpha fields with a positive size are limited. Example: size 8 with the value
        // "F00012345" (9 characters) returns the field's name.
        if (f->type == db::FieldType::Alpha && f->size > 0 && it.value().toString().size() > f->size)
            return f->name;
    }
    return {};
}

bool isTrue(const QVariant &v)
{
    // A string counts as true only as "1" or any case of "true", so "yes" gives false. Other types
    // follow QVariant::toBool.
    if (v.typeId() == QMetaType::QString)
        return v.toString() == QLatin1String("1") ||
               v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

int insertRow(Database &db, const QString &table, const QVariantMap &row)
{
    QStringList fields;
    QStringList marks;
    QVariantList params;
    // Each map entry adds one column, one ? mark and one bound value in the same pass, so the
    // three lists stay aligned.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        fields << column(table, it.key());
        marks << QStringLiteral("?");
        params << it.value();
    }
    return db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(q(table), fields.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   params);
}

int updateRow(Database &db, const QString &table, const QVariantMap &row, const QString &keyField,
              const QVariant &key)
{
    QStringList sets;
    QVariantList params;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        sets << column(table, it.key()) + QStringLiteral(" = ?");
        params << it.value();
    }
    // The key is bound last because its ? follows every SET mark. Example: row {nom: "Grossiste
    // SA"} with key "F0001" gives UPDATE Four SET nom = ? WHERE Code_four = ?, identifiers quoted,
    // with params ("Grossiste SA", "F0001").
    params << key;
    return db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                       .arg(q(table), sets.join(QLatin1Char(',')), column(table, keyField)),
                   params);
}

bool exists(Database &db, const QString &sql, const QVariantList &params)
{
    // Only the validity of scalar's QVariant decides, not its content, so a value of false or zero
    // still counts as found.
    return db.scalar(sql, params).isValid();
}

} // namespace tdv::data::rows
