#pragma once
// Row writers the master-data units of work share (clients, suppliers):
// fields named as the company schema spells them, values always bound.
//
//   using namespace tdv::data::rows;
//   insertRow(db, "Four", {{"Code_four", "F0001"}, {"nom", "Grossiste"}});
//   updateRow(db, "Four", {{"nom", "Grossiste SA"}}, "Code_four", "F0001");
//   if (!overlong("Four", values).isEmpty()) ...   // a text longer than its field

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tdv::db {
class Database;
struct TableDef;
} // namespace tdv::db

namespace tdv::data::rows {

// The table's definition in the company schema; EngineError NotFound when absent.
const tdv::db::TableDef &tableDef(const QString &table);
// The field as the schema spells it, quoted (every engine then finds it).
QString column(const QString &table, const QString &field);
QString quoted(const QString &identifier);
// The first field of `values` whose text is longer than its alpha field, or empty.
QString overlong(const QString &table, const QVariantMap &values);
// A stored Boolean as either engine gives it back.
bool isTrue(const QVariant &v);
int insertRow(tdv::db::Database &db, const QString &table, const QVariantMap &row);
int updateRow(tdv::db::Database &db, const QString &table, const QVariantMap &row, const QString &keyField,
              const QVariant &key);
bool exists(tdv::db::Database &db, const QString &sql, const QVariantList &params);

} // namespace tdv::data::rows
