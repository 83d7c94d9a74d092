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
#include <optional>

namespace tdv::db::testing {

// The cluster's connection read from the state file `stateVariable` names;
// nothing when the variable is not set.
inline std::optional<ServerSettings> readTestServer(const char *stateVariable)
{
    const QByteArray statePath = qgetenv(stateVariable);
    if (statePath.isEmpty())
        return std::nullopt;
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
    return s;
}

// The whole process on the server (TRADIVO_TEST_PG_STATE): every database
// the tests open, their fixtures' included.
inline bool useTestServer()
{
    const std::optional<ServerSettings> s = readTestServer("TRADIVO_TEST_PG_STATE");
    if (!s)
        return false;
    setServer(*s);
    return true;
}

// Tests whose fixtures stay on files and that reach the cluster themselves
// (TRADIVO_TEST_PG_CLUSTER): the server is not chosen for the process.
inline std::optional<ServerSettings> testClusterOnly()
{
    return readTestServer("TRADIVO_TEST_PG_CLUSTER");
}

} // namespace tdv::db::testing
