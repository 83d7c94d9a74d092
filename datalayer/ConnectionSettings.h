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

} // namespace tdv::data
