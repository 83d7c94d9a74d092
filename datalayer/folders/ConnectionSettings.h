#pragma once
// How this workstation reaches the data: single workstation ("M"), server
// ("S") or client ("C"). applyConnectionSettings checks everything first
// (for a client: host, account, the host answering, the share's folders) and
// only then writes the engine configuration (aliases quelsor and Societe,
// NET DIR, LOCAL SHARE), the folder list's path of "Societe" and the
// NET_PARAM section of quelsor.ini, whose share password is stored
// protected. A refusal writes nothing. The settings take effect at the next
// start.
//
//   tdv::data::ConnectionSettings s;  s.type = "C"; s.host = "serveur"; …
//   auto out = tdv::data::applyConnectionSettings(s, common, AppDir);
//   if (out.error != tdv::data::ConnectionError::None) … connectionMessage(out.error)

#include "platform/db/Database.h"

#include <QList>
#include <QString>
#include <functional>

namespace tdv::data {

enum class ConnectionError {
    None,
    NotAdministrator, // only the built-in administrator changes how the data is reached
    NoType,
    NoHost,
    NoUser,
    NoPassword,
    HostNotResponding,
    FolderNotFound,
    WriteFailed
};

struct ConnectionSettings {
    QString type;                               // "M", "S" or "C"
    QString host;                               // client: the server
    QString user;                               // client and server: the share's account
    QString password;                           // the share's password
    QString folder = QStringLiteral("Quelsor"); // the shared folder's name
    QString drive; // client and server: where the share is reached on this workstation
    QString path;  // the folder path shown to the user (AppPath)
};

struct ConnectionOutcome {
    ConnectionError error = ConnectionError::None;
    QString detail; // the missing folder, or the write's failure
};

QString connectionMessageKey(ConnectionError error);
QString connectionMessage(ConnectionError error);

// `actingUserId` must be the built-in administrator's account. `reachable`
// answers whether the host responds (PingHost by default).
ConnectionOutcome applyConnectionSettings(const ConnectionSettings &settings, tdv::db::Database &common,
                                          const QString &appDir, int actingUserId,
                                          const std::function<bool(const QString &)> &reachable = {});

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
// built-in administrator (NotAdministrator otherwise; WriteFailed when the
// user is unknown or the row cannot be written).
ConnectionError releaseUser(tdv::db::Database &common, int actingUserId, const QString &userName);

enum class SingleUserModeOutcome { Cleared, AlreadyMultiUser, NotAdministrator };
// Puts the installation back in multi-user access (config_db SingleUserMode).
SingleUserModeOutcome clearSingleUserMode(tdv::db::Database &common, int actingUserId);

} // namespace tdv::data
