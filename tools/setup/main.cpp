// tradivo-setup <program folder>
// Lays out a program folder the first time (common database, engine
// configuration, settings files) and leaves an existing one as it is. The
// administrator's password comes from TRADIVO_ADMIN_PASSWORD or is asked on
// the terminal without echo; it is stored hashed only.
//
// tradivo-setup copy-to-server <data folder> <alias> <host> <port> <prefix> <user>
// tradivo-setup copy-from-server <alias> <data folder> <host> <port> <prefix> <user>
// Copies a company's (or the common) database between its SQLite file and the
// PostgreSQL server, row for row, one transaction per table, each table
// checked by count and checksum. The server password comes from
// TRADIVO_DB_PASSWORD or is asked on the terminal without echo.
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/ProgramFolderSetup.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/Errors.h"
#include "platform/db/Server.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

std::string askHidden(const char *prompt)
{
    std::cerr << prompt << std::flush;
    termios old{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << '\n';
    }
    return line;
}

int copyCommand(char **argv)
{
    const bool toServer = qstrcmp(argv[1], "copy-to-server") == 0;
    const QString folder = QDir(QString::fromLocal8Bit(toServer ? argv[2] : argv[3])).absolutePath();
    const QString alias = QString::fromLocal8Bit(toServer ? argv[3] : argv[2]);
    tdv::db::ServerSettings server;
    server.host = QString::fromLocal8Bit(argv[4]);
    bool portOk = false;
    server.port = QString::fromLocal8Bit(argv[5]).toInt(&portOk);
    server.databasePrefix = QString::fromLocal8Bit(argv[6]);
    server.user = QString::fromLocal8Bit(argv[7]);
    if (!portOk || server.port <= 0 || server.port > 65535) {
        std::cerr << "tradivo-setup: the port must be a number from 1 to 65535\n";
        return 2;
    }
    if (!QDir(folder).exists()) {
        std::cerr << "tradivo-setup: folder not found: " << folder.toStdString() << '\n';
        return 1;
    }
    server.password = qEnvironmentVariable("TRADIVO_DB_PASSWORD");
    if (server.password.isEmpty() && isatty(STDIN_FILENO))
        server.password =
            QString::fromStdString(askHidden("Password of the database user (empty for none): "));
    tdv::db::setServer(server);

    tdv::db::Database file(nullptr, QStringLiteral("file"));
    file.setEngine(tdv::db::Engine::SQLite);
    file.setDirectory(folder);
    tdv::db::Database onServer(nullptr, QStringLiteral("server"));
    onServer.setEngine(tdv::db::Engine::PostgreSQL);
    onServer.setAliasName(alias);
    file.open();
    onServer.open();
    const QList<tdv::db::TableCopy> copied =
        toServer ? tdv::db::copyDatabase(file, onServer) : tdv::db::copyDatabase(onServer, file);
    for (const tdv::db::TableCopy &t : copied)
        std::cout << t.table.toStdString() << ": " << t.rows << " rows, checksum " << t.checksum.toStdString()
                  << '\n';
    std::cout << copied.size() << " tables copied " << (toServer ? "to" : "from") << " database "
              << onServer.serverDatabaseName().toStdString() << ", schema "
              << onServer.serverSchemaName().toStdString() << ".\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && (qstrcmp(argv[1], "copy-to-server") == 0 || qstrcmp(argv[1], "copy-from-server") == 0)) {
        if (argc != 8) {
            std::cerr
                << "usage: tradivo-setup copy-to-server <data folder> <alias> <host> <port> <prefix> <user>\n"
                   "       tradivo-setup copy-from-server <alias> <data folder> <host> <port> <prefix> "
                   "<user>\n";
            return 2;
        }
        try {
            return copyCommand(argv);
        } catch (const tdv::db::EngineError &e) {
            std::cerr << "tradivo-setup: " << e.what() << '\n';
            return 1;
        }
    }
    if (argc != 2) {
        std::cerr << "usage: tradivo-setup <program folder>\n"
                     "       tradivo-setup copy-to-server|copy-from-server ...\n";
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    try {
        if (tdv::data::isProgramFolderLaidOut(root)) {
            tdv::data::layOutProgramFolder(root, QString());
            std::cout << "Program folder " << root.toStdString() << " is already laid out; kept as it is.\n";
            return 0;
        }
        QString password = qEnvironmentVariable("TRADIVO_ADMIN_PASSWORD");
        while (password.isEmpty() || password.size() > tdv::data::kMaxPasswordLength) {
            if (!isatty(STDIN_FILENO)) {
                std::cerr << "Set TRADIVO_ADMIN_PASSWORD (1 to " << tdv::data::kMaxPasswordLength
                          << " characters) to lay out the program folder without a terminal.\n";
                return 1;
            }
            password = QString::fromStdString(
                askHidden(("Password of the administrator account \"admin\" (1 to " +
                           std::to_string(tdv::data::kMaxPasswordLength) + " characters): ")
                              .c_str()));
            if (password.size() > tdv::data::kMaxPasswordLength)
                std::cerr << "At most " << tdv::data::kMaxPasswordLength << " characters.\n";
            else if (!password.isEmpty() &&
                     QString::fromStdString(askHidden("Type it again: ")) != password) {
                std::cerr << "The two passwords differ.\n";
                password.clear();
            }
        }
        tdv::data::layOutProgramFolder(root, password);
        std::cout << "Program folder " << root.toStdString() << " laid out.\n";
        return 0;
    } catch (const tdv::db::EngineError &e) {
        std::cerr << "tradivo-setup: " << e.what() << '\n';
        return 1;
    }
}
