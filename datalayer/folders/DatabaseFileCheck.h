#pragma once
// Why a database file cannot be used, in words a user can act on: the file
// is missing, cannot be read, or is not a database at all. Start-up and
// folder-opening messages name the file and this cause instead of the
// engine's own words.
//
//   const QString cause = DatabaseFileProblem(folder + "/tables.sqlite");
//   if (!cause.isEmpty()) ... show "<file>\r<cause>"
//
// Texts are French or English by the interface language.

#include <QString>

// Empty when the file exists, is readable and starts as a database file.
QString DatabaseFileProblem(const QString &file);

// The database file of a folder of databases (a company's "data" folder,
// the program's "base" folder).
QString DatabaseFileOf(const QString &folder);
