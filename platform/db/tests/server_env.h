#pragma once
// The engine tests run twice: on SQLite files, and on the throw-away
// PostgreSQL cluster CTest starts (TRADIVO_TEST_PG_STATE names the file the
// cluster script wrote its connection to). Test processes and their helper
// processes call useTestServer() before opening any database. The server
// database of the run is named by the prefix "tdvtest_", or by
// TRADIVO_TEST_PG_PREFIX when a test process gave itself an installation of
// its own (its helper processes inherit it).

#include "platform/db/Server.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace tdv::db::testing {

inline bool useTestServer()
{
    const QByteArray statePath = qgetenv("TRADIVO_TEST_PG_STATE");
    if (statePath.isEmpty())
        return false;
    QFile f(QString::fromLocal8Bit(statePath));
    if (!f.open(QIODevice::ReadOnly)) {
        // Never fall back to SQLite silently: the run is meant for the server.
        std::fprintf(stderr, "The test database server is not running (%s)\n", statePath.constData());
        std::abort();
    }
    ServerSettings s;
    const QByteArray prefix = qgetenv("TRADIVO_TEST_PG_PREFIX");
    s.databasePrefix = prefix.isEmpty() ? QStringLiteral("tdvtest_") : QString::fromLatin1(prefix);
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromLocal8Bit(line.mid(eq + 1)).trimmed();
        if (key == "host")
            s.host = value;
        else if (key == "port")
            s.port = value.toInt();
        else if (key == "user")
            s.user = value;
    }
    setServer(s);
    return true;
}

} // namespace tdv::db::testing
