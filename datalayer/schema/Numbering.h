#pragma once
// Numbers read from the stored rows that the schema's own work needs as much
// as the data module: the lowest free code of a table, the movement counter
// of a folder that has none yet, and the checked names and number parts they
// are built from. They take the database they read, so that creating and
// upgrading a folder need no data module.
//
//   QString code = tdv::data::nextFreeCode(db, "DEPOT", "CODE_DEPOT", "DP");   // "DP0001"
//   tdv::data::seedMovementCounter(db);   // the upgrade of an older folder

#include <QString>

#include <optional>

namespace tdv::db {
class Database;
struct TableDef;
} // namespace tdv::db

namespace tdv::data {

// `value` zero-filled to at least `width` digits (12 gives "0012", 12345
// stays "12345"; -5 gives "-0005").
QString zeroFilledNumber(qint64 value, int width);

// The company schema's table called `table` (any case); throws EngineError
// NotFound for another name. Names spliced into statements come from here.
const tdv::db::TableDef &companyTableDef(const QString &table);
// `field` of `def`, quoted as the schema spells it; throws NotFound.
QString quotedCompanyField(const tdv::db::TableDef &def, const QString &field);

// The number a code carries after `prefix` (compared ignoring case): the
// digits that follow it; nothing when the code does not begin with the
// prefix or is not followed by digits only.
std::optional<qint64> numberAfterPrefix(const QString &code, const QString &prefix);

// The lowest free code `prefix` + four digits of `table`.`field` in `db`: the
// number just below the smallest one in use while that is above 1 (0005 and
// 0007 give 0004), else the first gap above 1 (0001, 0002, 0004 give 0003).
// Read under the write lock; nests in the caller's transaction.
QString nextFreeCode(tdv::db::Database &db, const QString &table, const QString &field,
                     const QString &prefix);

// The greatest movement number of the journal made of digits only, 0 when
// there is none. Reads the whole journal: only for a counter that is missing
// or behind.
qint64 greatestMovementNumber(tdv::db::Database &db);
// The movement counter of a folder that has none yet: the greatest number of
// the journal (the folder upgrade; a posting does it when needed). Nothing
// when the folder has no counter table.
void seedMovementCounter(tdv::db::Database &db);

} // namespace tdv::data
