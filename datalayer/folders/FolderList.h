#pragma once
// The company list of the common database (table als_db) keeps the folder
// of each company relative to the program folder (AppDir) when it lies
// under it, so that a copied or moved installation works on its own
// companies. Paths elsewhere (a shared folder) stay absolute.
//
//   row.Chemin = StoredFolderPath(AppDir + "Negoce");     // "Negoce"
//   QString folder = FolderPathOf(row.Chemin);             // AppDir + "Negoce"

#include <QString>
#include <QStringList>

namespace tdv::db {
class Database;
}

// The text to store for an absolute company folder.
QString StoredFolderPath(const QString &folder);

// The absolute folder a stored text names; a path written by another system
// ("C:\...") is returned as it is.
QString FolderPathOf(const QString &stored);

// Rewrites the rows of als_db whose path is absolute and under the program
// folder in the relative form, in one transaction; returns how many.
int MakeFolderListRelative(tdv::db::Database &common);

// The company of the folder list (als_db) whose name is `name` in any
// letter case, as it is written there; empty when none. Reads the rows as
// they are now, other workstations' included.
QString ListedFolderName(tdv::db::Database &common, const QString &name);

namespace tdv::data {

// The aliases of the company folders listed in als_db, in name order.
QStringList companyAliases(tdv::db::Database &common);

} // namespace tdv::data
