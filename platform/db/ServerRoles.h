#pragma once
// The least-privilege set-up of a server installation: one database role per
// installation, owning the installation's server database and nothing else.
//
//   tdv::db::ServerSettings admin{host, 5432, "tradivo_", "postgres", adminPassword};
//   tdv::db::setUpInstallationRole(admin, "tradivo_shop", rolePassword);
//
// The role logs in and owns the installation's database (every company's
// schema the program creates there is the role's): it is no superuser, may
// create no database nor role, and reads no other role's password hash.
// Every other role (another installation's included) loses the right to
// connect to that database, so that no installation can read or drop
// another's companies. Inside one installation the companies share the role:
// which user sees which company is the program's rule only.

#include "Server.h"

namespace tdv::db {

// Creates (or, when it exists, brings back to the rights above and gives the
// new password, if any) the role `role` and the installation's database named
// by `admin.databasePrefix`, connecting as `admin` (a superuser, or a role
// that may create roles and databases). `role` is made of lower-case
// letters, digits and '_' (EngineError(InvalidValue) otherwise). Returns
// what was done, one line each. Throws EngineError (AccessDenied,
// ServerUnreachable, General) naming what failed.
QStringList setUpInstallationRole(const ServerSettings &admin, const QString &role, const QString &password);

} // namespace tdv::db
