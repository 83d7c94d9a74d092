#pragma once
// The data steps of the company-folder lifecycle that the main window runs:
// opening (the purchase-price repair), the journal size, reindexing a table,
// the users' connected flags, the checks before a folder is deleted and the
// menu rights of a user. The window keeps the dialogs, messages and order of
// the steps; these routines hold the SQL.
//
//   tdv::db::Database *common = session.openDatabase("quelsor");
//   if (const auto rights = tdv::data::menuRights(*common, UserName))
//       … (*rights)[i] is the flag of tdv::data::kMenuGroups[i]
//   tdv::data::disconnectUser(*common, UserName);   // on closing
//   if (tdv::data::connectedUserCount(*common) > 0) … refuse to delete
//   const qint64 bytes = tdv::data::journalSize(DataModule1->mydb);

#include "datalayer/folders/UserAccounts.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace tdv::db {
class Database;
}

namespace tdv::data {

// ---- users (common database) --------------------------------------------------

// The menu-group flags of `userName` in the order of kMenuGroups; none when
// the account does not exist. An empty flag grants nothing.
std::optional<std::array<bool, kMenuGroups.size()>> menuRights(tdv::db::Database &common,
                                                               const QString &userName);

// Whether an account named `userName` exists.
bool userExists(tdv::db::Database &common, const QString &userName);

// Clears the connected flag and the workstation of `userName` (nothing for an
// empty name). Refused, as a record edit is, while another workstation holds
// the users table's write lock: throws EngineError.
void disconnectUser(tdv::db::Database &common, const QString &userName);

// How many accounts are flagged connected.
int connectedUserCount(tdv::db::Database &common);
// The same, or nothing when it cannot be read; the commands that need the
// user alone (code changes, deletions, PAMP correction) take an unreadable
// count as "not alone".
std::optional<int> connectedUsers(tdv::db::Database &common);
// True when at most this user is flagged connected; false when unreadable.
bool userIsAlone(tdv::db::Database &common);

// ---- folder list (common database) ------------------------------------------------

struct ListedFolder {
    QString alias;
    QString path; // as stored: relative to the program folder or absolute
};

// Every company of the folder list (als_db), as stored.
QList<ListedFolder> listedFolders(tdv::db::Database &common);

// True when `name` may not name a company, in any letter case: the program
// folder's own folders and files ("base", "temp", "Utilisateurs", the
// common alias "quelsor", …), whose deletion or replacement would take the
// program's data with it, and names whose server schema the database
// server keeps for itself ("public", "information_schema", "pg…").
bool isReservedCompanyName(const QString &name);

// ---- company database -------------------------------------------------------------

// Gives the sales and purchase lines not yet validated that have no purchase
// price the article's current one, table by table, on the company database
// of alias `alias`. A table without the price field is left alone and a
// failure on one table does not stop the other. `beforeEach` runs before each
// table (the window keeps itself painted).
void repairUnvalidatedLinePrices(const QString &alias, const std::function<void()> &beforeEach = {});

// Drops the work table (Temp_Detail) a crash may have left behind.
void removeLeftoverWorkTable(tdv::db::Database &db);

// Rebuilds the indexes of the table named `tableFileName` (any letter case,
// with or without its file extension), holding the table alone while it
// does. False when there is no such table; throws EngineError when the
// engine refuses (the table is in use elsewhere).
bool reindexTable(tdv::db::Database &db, const QString &tableFileName);

// What the journal's rows (table Trans) hold in bytes: their texts and their
// fixed-size fields; 0 when the database is closed or has no journal.
qint64 journalSize(tdv::db::Database &db);

} // namespace tdv::data
