#pragma once
// The delivered common database: every common table with its reference rows
// (datalayer/seed/*.csv) and the built-in administrator, whose password the
// installer gives and which is stored only in hashed form.

#include "platform/db/Database.h"
#include <QString>

namespace tdv::data {

// The longest password the login box accepts. Its hashed form has a fixed
// length whatever the password's, well within the width of users.Pwd.
inline constexpr int kMaxPasswordLength = 128;

// Builds the common database in `baseFolder` (created when missing). Refuses
// with EngineError when the folder already holds a database with tables, or
// when the password is empty or longer than the login box accepts: nothing
// is replaced.
void buildCommonDatabase(const QString &baseFolder, const QString &adminPassword);

// Inserts the rows of one CSV text (first line = column names; empty cell =
// NULL; logical true/false; dates yyyy-MM-dd) into `table`, with bound values.
// Returns the number of rows inserted. Throws EngineError naming the line on
// a malformed file or an unknown column.
int loadCsvRows(tdv::db::Database &db, const QString &table, const QString &csvText);

// RFC 4180 records of a CSV text.
QList<QStringList> parseCsv(const QString &text);

} // namespace tdv::data
