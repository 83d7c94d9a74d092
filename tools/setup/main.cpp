// tradivo-setup <program folder>
// Lays out a program folder the first time (common database, engine
// configuration, settings files) and leaves an existing one as it is. The
// administrator's password comes from TRADIVO_ADMIN_PASSWORD or is asked on
// the terminal without echo; it is stored hashed only.
//
// tradivo-setup copy-to-server <data folder> <alias> <host> <port> <prefix> <user> [--replace]
// tradivo-setup copy-from-server <alias> <data folder> <host> <port> <prefix> <user> [--replace]
// Copies a company's (or the common) database between its SQLite file and the
// PostgreSQL server, all or nothing (copyOver): a target holding data is
// refused without --replace, a target anyone is connected to is refused, the
// copy is made beside the target, checked table by table by count and
// checksum, and put in its place in one step. Prints what was copied. The
// server password comes from TRADIVO_DB_PASSWORD or is asked on the terminal
// without echo; the end of the input at a prompt stops with exit code 1.
//
// tradivo-setup server-role <host> <port> <prefix> <role> <administrator role>
// Creates the installation's own database role with the least rights the
// program needs (setUpInstallationRole): its password from
// TRADIVO_DB_PASSWORD, the administrator's from TRADIVO_ADMIN_DB_PASSWORD,
// each asked on the terminal when unset.
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/ProgramFolderSetup.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/Errors.h"
#include "platform/db/Server.h"
#include "platform/db/ServerRoles.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// A line typed without echo; nothing at the end of the input (the terminal's
// end-of-file, a closed pipe).
std::optional<std::string> askHidden(const char *prompt)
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
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << '\n';
    }
    if (!read)
        return std::nullopt;
    return line;
}

// Thrown when the input ends at a prompt: the command stops, exit code 1.
struct EndOfInput {};

std::string askOrStop(const char *prompt)
{
    std::optional<std::string> line = askHidden(prompt);
    if (!line)
        throw EndOfInput{};
    return *line;
}

// The server's address, prefix and role from the command line; false, having
// said why, when the port is no port.
bool readServer(const QString &host, const QString &port, const QString &prefix, const QString &user,
                tdv::db::ServerSettings *out)
{
    bool portOk = false;
    out->host = host;
    out->port = port.toInt(&portOk);
    out->databasePrefix = prefix;
    out->user = user;
    if (!portOk || out->port <= 0 || out->port > 65535) {
        std::cerr << "tradivo-setup: the port must be a number from 1 to 65535\n";
        return false;
    }
    return true;
}

int copyCommand(const QStringList &args, bool replace)
{
    const bool toServer = args[0] == QLatin1String("copy-to-server");
    const QString folder = QDir(toServer ? args[1] : args[2]).absolutePath();
    const QString alias = toServer ? args[2] : args[1];
    tdv::db::ServerSettings server;
    if (!readServer(args[3], args[4], args[5], args[6], &server))
        return 2;
    if (!QDir(folder).exists()) {
        std::cerr << "tradivo-setup: folder not found: " << folder.toStdString() << '\n';
        return 1;
    }
    server.password = qEnvironmentVariable("TRADIVO_DB_PASSWORD");
    if (server.password.isEmpty() && isatty(STDIN_FILENO))
        server.password =
            QString::fromStdString(askOrStop("Password of the database user (empty for none): "));
    tdv::db::setServer(server);

    tdv::db::Database file(nullptr, QStringLiteral("file"));
    file.setEngine(tdv::db::Engine::SQLite);
    file.setDirectory(folder);
    tdv::db::Database onServer(nullptr, QStringLiteral("server"));
    onServer.setEngine(tdv::db::Engine::PostgreSQL);
    onServer.setAliasName(alias);
    // The source must be there; the target is made or replaced whole.
    (toServer ? file : onServer).openExisting();
    const tdv::db::ExistingData existing =
        replace ? tdv::db::ExistingData::Replace : tdv::db::ExistingData::Refuse;
    const QList<tdv::db::TableCopy> copied =
        toServer ? tdv::db::copyOver(file, onServer, existing) : tdv::db::copyOver(onServer, file, existing);
    qint64 rows = 0;
    for (const tdv::db::TableCopy &t : copied) {
        std::cout << t.table.toStdString() << ": " << t.rows << " rows, checksum " << t.checksum.toStdString()
                  << '\n';
        rows += t.rows;
    }
    std::cout << copied.size() << " tables copied " << (toServer ? "to" : "from") << " database "
              << onServer.serverDatabaseName().toStdString() << ", schema "
              << onServer.serverSchemaName().toStdString() << ", folder " << folder.toStdString() << " ("
              << rows << " rows in all).\n";
    return 0;
}

int serverRoleCommand(const QStringList &args)
{
    tdv::db::ServerSettings admin;
    if (!readServer(args[1], args[2], args[3], args[5], &admin))
        return 2;
    const bool tty = isatty(STDIN_FILENO);
    admin.password = qEnvironmentVariable("TRADIVO_ADMIN_DB_PASSWORD");
    if (admin.password.isEmpty() && tty)
        admin.password = QString::fromStdString(
            askOrStop("Password of the server's administrator role (empty for none): "));
    QString password = qEnvironmentVariable("TRADIVO_DB_PASSWORD");
    if (password.isEmpty()) {
        if (!tty) {
            std::cerr << "Set TRADIVO_DB_PASSWORD to the new role's password to run without a terminal.\n";
            return 1;
        }
        password = QString::fromStdString(askOrStop("Password of the installation's role: "));
        if (password.isEmpty() || QString::fromStdString(askOrStop("Type it again: ")) != password) {
            std::cerr << "tradivo-setup: the two passwords differ or are empty: nothing was done.\n";
            return 1;
        }
    }
    for (const QString &line : tdv::db::setUpInstallationRole(admin, args[4], password))
        std::cout << line.toStdString() << '\n';
    std::cout << "Give the workstations User=" << args[4].toStdString()
              << " and Prefix=" << args[3].toStdString() << " in [DatabaseServer].\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args;
    bool replace = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--replace"))
            replace = true;
        else
            args << a;
    }
    if (!args.isEmpty() &&
        (args[0] == QLatin1String("copy-to-server") || args[0] == QLatin1String("copy-from-server"))) {
        if (args.size() != 7) {
            std::cerr
                << "usage: tradivo-setup copy-to-server <data folder> <alias> <host> <port> <prefix> <user> "
                   "[--replace]\n"
                   "       tradivo-setup copy-from-server <alias> <data folder> <host> <port> <prefix> "
                   "<user> [--replace]\n"
                   "A target that holds data is replaced only with --replace.\n";
            return 2;
        }
        try {
            return copyCommand(args, replace);
        } catch (const tdv::db::EngineError &e) {
            std::cerr << "tradivo-setup: " << e.what() << '\n';
            return 1;
        } catch (const EndOfInput &) {
            std::cerr << "tradivo-setup: end of input at the password prompt: nothing was copied.\n";
            return 1;
        }
    }
    if (!args.isEmpty() && args[0] == QLatin1String("server-role")) {
        if (args.size() != 6 || replace) {
            std::cerr
                << "usage: tradivo-setup server-role <host> <port> <prefix> <role> <administrator role>\n";
            return 2;
        }
        try {
            return serverRoleCommand(args);
        } catch (const tdv::db::EngineError &e) {
            std::cerr << "tradivo-setup: " << e.what() << '\n';
            return 1;
        } catch (const EndOfInput &) {
            std::cerr << "tradivo-setup: end of input at the password prompt: nothing was done.\n";
            return 1;
        }
    }
    if (args.size() != 1 || replace) {
        std::cerr << "usage: tradivo-setup <program folder>\n"
                     "       tradivo-setup copy-to-server|copy-from-server ... [--replace]\n"
                     "       tradivo-setup server-role <host> <port> <prefix> <role> <administrator role>\n";
        return 2;
    }
    const QString root = QDir(args[0]).absolutePath();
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
                askOrStop(("Password of the administrator account \"admin\" (1 to " +
                           std::to_string(tdv::data::kMaxPasswordLength) + " characters): ")
                              .c_str()));
            if (password.size() > tdv::data::kMaxPasswordLength)
                std::cerr << "At most " << tdv::data::kMaxPasswordLength << " characters.\n";
            else if (!password.isEmpty() &&
                     QString::fromStdString(askOrStop("Type it again: ")) != password) {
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
    } catch (const EndOfInput &) {
        std::cerr << "tradivo-setup: end of input at the password prompt: the program folder was not laid "
                     "out.\n";
        return 1;
    }
}
