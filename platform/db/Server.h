#pragma once
// The engine a database runs on. A single workstation ("M") keeps embedded
// SQLite files in its folders; the server and client installations ("S",
// "C") keep every database on a PostgreSQL server: one server database for
// the installation (named by the prefix), holding one schema per company
// folder and one for the common tables, each named after its alias. One
// server database lets a company's statements join the common tables
// ("quelsor.users") inside the company's own transaction.
//
// The choice is made once for the process, at start, from the installation's
// connection settings (setServer); code above the engine never asks which
// engine runs.

#include "FieldType.h"
#include <QString>
#include <optional>

namespace tdv::os {
class IniFile;
class SecretStore;
} // namespace tdv::os

namespace tdv::db {

enum class Engine { SQLite, PostgreSQL };

struct ServerSettings {
    QString host; // name, address or Unix socket folder
    int port = 5432;
    QString databasePrefix; // prepended to every database name: "tradivo_"
    QString user;
    QString password; // kept in the secret store, never in an ini file
    // The authority that signs the server's certificate (PEM file); empty:
    // the system's authorities (/etc/ssl/certs/ca-certificates.crt).
    QString caFile;
};

// The connection options of a server connection. Over TCP the connection is
// encrypted and the server's certificate and name are checked
// (sslmode=verify-full, sslrootcert = the CA file): a server that offers no
// TLS, or whose certificate does not verify, is refused before the password
// is sent. A Unix socket (a host that is a folder) stays on this machine and
// needs no TLS. Throws EngineError(Config) for a CA file the options cannot
// carry.
QString serverConnectOptions(const ServerSettings &settings);

// The connection settings of a server or client installation, section
// [DatabaseServer] of its settings file (quelsor.ini):
//   Host=db.example   Port=5432   Prefix=tradivo_   User=tradivo
//   Password=enc1:...  (protected by the secret store)
//   CaFile=/etc/tradivo/db-ca.pem  (optional: the authority of the server's certificate)
// A password found there in the clear is written back protected at once.
// Throws EngineError(Config) naming what is missing when there is no host or
// user, or when a protected password cannot be opened with this machine's key.
ServerSettings readServerSettings(tdv::os::IniFile &ini, const tdv::os::SecretStore &secrets);
// Writes the settings, the password protected. False when the file cannot be
// written.
bool writeServerSettings(tdv::os::IniFile &ini, const tdv::os::SecretStore &secrets,
                         const ServerSettings &settings);

// Makes every database opened from now on use the PostgreSQL server (or,
// with no settings, SQLite files again).
void setServer(const std::optional<ServerSettings> &settings);
const std::optional<ServerSettings> &server();
Engine processEngine();

// A server name made of the prefix then the alias in lower case, letters,
// digits and '_' only ("tradivo_societe"); names too long for the server end
// in a hash of the whole name.
QString serverDatabaseName(const QString &prefix, const QString &alias);
// The installation's server database: the prefix without its trailing '_'
// ("tradivo_" gives "tradivo"; an empty prefix gives "tradivo").
QString serverInstallationDatabase(const QString &prefix);
// The schema holding a company's (or the common) tables: the alias by the
// rule above without prefix ("Societe" gives "societe", "quelsor" gives
// "quelsor", so that "quelsor.users" reads the common tables on both
// engines).
QString serverSchemaName(const QString &alias);
// False for a schema name the server keeps for itself ("public",
// "information_schema", "pg_..."): no alias may name one.
bool isUsableServerSchema(const QString &schema);

// The name every connection to `schema` gives itself on the server
// (application_name, "tradivo:societe"): the copy tools see by it who is
// connected to a company.
QString serverApplicationName(const QString &schema);

// The column type the server stores a field in. The field's own declared type
// ("MONEY", "DATE", "VARCHAR(30)") is kept beside it in the catalogue, so that
// the upgrade reads back exactly what it declared on either engine.
QString serverColumnType(FieldType type, int size);
// The column's comment: the declared type, a space, the name as defined
// ("VARCHAR(25) Code_article"). parseServerFieldComment reads it back into
// `field` (type, size, and the name when it is the column's); false when the
// comment is not one of ours.
struct FieldDef;
QString serverFieldComment(const FieldDef &field);
bool parseServerFieldComment(const QString &comment, FieldDef *field);

// Every server table carries a hidden identity column by which datasets
// address its records, as SQLite's rowid; it is no field of the table
// (fieldDefs, copies and checksums leave it out).
inline constexpr const char *kServerRowIdColumn = "rowid";
inline constexpr const char *kServerRowIdDefinition = "rowid BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE";

// The case- and accent-insensitive ordering on the server (an ICU collation
// each schema gets when first opened). It bears the SQLite collation's name
// folded to lower case, so that "COLLATE NOCASE_FR" means the same on both
// engines: SQL built before the engine is chosen (at program start) stays
// right.
inline constexpr const char *kServerFoldCollation = "nocase_fr";

} // namespace tdv::db
