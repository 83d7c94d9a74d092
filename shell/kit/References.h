#pragma once
// What the reference windows share beyond the list frame: the data module's
// common database, and every company folder of the folder list for a write
// that must reach (or be checked in) all of them.
//
//   auto folders = everyCompanyFolder(objectName(), caption);   // refuses while one is unreadable
//   tdv::data::deleteReference(commonDatabase(), tdv::data::taxes(), code, folders->databases());

#include "datalayer/ReferenceTables.h"

#include <memory>

namespace tdv::db {
class Database;
}

// DataModule1's common database (alias quelsor).
tdv::db::Database &commonDatabase();

// The company folders, the open one included. A folder whose database cannot
// be read refuses the command: box `caption` with the window's
// "strmsgFolderUnreachable" text followed by the folders' names.
std::unique_ptr<tdv::data::CompanyFolders> everyCompanyFolder(const QString &module, const QString &caption);
