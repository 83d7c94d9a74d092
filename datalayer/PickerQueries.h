#pragma once
// The statements behind the pickers: a table's rows by key and name, for the
// shared search dialog (key first, name second: the dialog filters on the
// second column) or for a list window (every column of the table, plus a name
// taken from another table). Callers describe what they pick; the statement
// is written here, from names checked to be plain identifiers, with the
// caller's value always bound.
//
//   tdv::data::PickerSource client{"Client", "Code_client", "nom"};
//   frmSearchDialog->OpenQuery("database", tdv::data::pickerSql(client, PickerShape::Search), ...);
//   QString name = tdv::data::pickerName(db, client, "CL0001");

#include <QString>
#include <QVariant>

namespace tdv::db {
class Database;
class Query;
} // namespace tdv::db

namespace tdv::data {

struct PickerSource {
    QString table; // "Client"
    QString key;   // its code field
    QString name;  // its name field (in nameTable when one is given)
    // The name comes from another table, joined on nameKey = joinField of
    // this one (rows without a match are still listed, with no name).
    QString nameTable;
    QString nameKey;
    QString joinField;
    // Only the rows whose filterField equals the value bound to :param1.
    QString filterField;
    // Rows ordered by the key (else in the table's own order).
    bool orderByKey = true;
};

enum class PickerShape {
    Search, // key, name
    List,   // every column of the table, and the joined name
};

// The statement; throws EngineError InvalidValue for a name that is not a
// plain identifier.
QString pickerSql(const PickerSource &source, PickerShape shape);
// `sql` with its top-level ORDER BY (if any) replaced by one on `field` (a
// plain identifier), keeping the rest of the statement.
QString withOrderBy(const QString &sql, const QString &field);
// The name of the row whose key is `code` (empty when there is none).
QString pickerName(db::Database &db, const PickerSource &source, const QString &code);

} // namespace tdv::data
