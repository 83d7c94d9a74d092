#pragma once
// How this workstation reaches the data: single workstation ("M"), server
// ("S") or client ("C"). applyConnectionSettings checks everything first
// (for a client: host, account, the host answering, the share's folders, the
// database server answering) and only then writes the engine configuration
// (aliases quelsor and Societe, NET DIR, LOCAL SHARE), the folder list's path
// of "Societe" and quelsor.ini: NET_PARAM and, for a server or a client, the
// database server of section [DatabaseServer]; both passwords are stored
// protected. A refusal writes nothing, and a write that fails half-way puts
// back what it had written. The settings take effect at the next start.
//
//   tdv::data::ConnectionSettings s;  s.type = "C"; s.host = "serveur"; …
//   Refusal out = tdv::data::applyConnectionSettings(s, common, AppDir, UserId);
//   if (!out.ok()) … out.text()          // section "TfrmConfigConnexion"

#include "datalayer/routines/Refusal.h"
#include "platform/db/Database.h"
#include "platform/db/Server.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tdv::data {

struct ConnectionSettings {
    QString type;                               // "M", "S" or "C"
    QString host;                               // client: the server
    QString user;                               // client and server: the share's account
    QString password;                           // the share's password
    QString folder = QStringLiteral("Quelsor"); // the shared folder's name
    QString drive; // client and server: where the share is reached on this workstation
    QString path;  // the folder path shown to the user (AppPath)
    // Server and client: the database server holding the installation's
    // databases. An empty password keeps the one stored before.
    tdv::db::ServerSettings database;
};

// Whether a database server takes a connection with these settings: empty
// when it does, else the server's or the network's answer (never holding the
// password). `serverDatabaseProbe` opens the installation's common database.
using ServerProbe = std::function<QString(const tdv::db::ServerSettings &)>;
QString serverDatabaseProbe(const tdv::db::ServerSettings &settings);

// `actingUserId` must be the built-in administrator's account. `reachable`
// answers whether the host responds (PingHost by default); `serverProbe`
// whether a client's database server takes the connection
// (serverDatabaseProbe by default). Refusals are of section
// "TfrmConfigConnexion" (strmsgOnlyAdminConnection, strmsgSelectionConnectionType,
// strmsgSelectHsotName, strmsgHostUserName, strmsgHostPwd, strmsgHostNotResponding,
// strmsgFolderNotFound + the folder, strmsgDatabaseServer,
// strmsgDatabaseServerNotResponding + the server's answer,
// strmsgConnectionWriteFailed + the failure).
Refusal applyConnectionSettings(const ConnectionSettings &settings, tdv::db::Database &common,
                                const QString &appDir, int actingUserId,
                                const std::function<bool(const QString &)> &reachable = {},
                                const ServerProbe &serverProbe = {});

// The database server of the installation's quelsor.ini as last written, the
// password left out; nothing when none is set.
std::optional<tdv::db::ServerSettings> storedDatabaseServer(const QString &appDir);

// What the pages "Moteur" and "Bases de données" show: the engine's status
// (seven "NAME=number" lines, in French when the interface language is
// French, else in English), its configuration, and one line per database
// alias ("name - where - engine"). Passwords never appear.
struct EngineInformation {
    QStringList status;
    QStringList configuration;
    QStringList databases;
};
// Only the built-in administrator (strmsgOnlyAdminConnection, `info` left empty).
Refusal engineInformation(tdv::db::Database &common, int actingUserId, EngineInformation &info);

// The engine report: installation type, the three lists, the share, the time.
QString engineReport(const EngineInformation &info, const QString &installType, const QString &shareLine,
                     const QDateTime &when);
// Writes the report as <folder>/info_app.txt (replacing it); the path, or
// empty when the folder cannot be written. Only the built-in administrator.
QString saveEngineReport(tdv::db::Database &common, int actingUserId, const QString &folder,
                         const QString &report);

// The users as the connection window lists them (page "Utilisateurs").
struct ConnectedUserRow {
    QString userName;
    int level = 0;
    bool connected = false;
    QString connectionTime;
    QString computerName;
};
QList<ConnectedUserRow> userConnections(tdv::db::Database &common);

// Releases a user left flagged as connected (a workstation that stopped
// without closing): Connected false, time and workstation emptied. Only the
// built-in administrator (strmsgOnlyAdminConnection otherwise;
// strmsgConnectionWriteFailed when the user is unknown or the row cannot be written).
Refusal releaseUser(tdv::db::Database &common, int actingUserId, const QString &userName);

// Puts the installation back in multi-user access (config_db SingleUserMode).
// Only the built-in administrator; `cleared` tells whether it was in
// single-user access (false: already multi-user).
Refusal clearSingleUserMode(tdv::db::Database &common, int actingUserId, bool *cleared = nullptr);

// The server's share folder as the connection settings wrote it. NetworkDrive
// keeps only its first characters (a drive letter where shares are mapped);
// a mount folder is longer, so the whole path comes from NetFileDir.
QString networkShareFolder();

} // namespace tdv::data
