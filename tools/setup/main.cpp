// tradivo-setup <program folder>
// Lays out a program folder the first time (common database, engine
// configuration, settings files) and leaves an existing one as it is. The
// administrator's password comes from TRADIVO_ADMIN_PASSWORD or is asked on
// the terminal without echo; it is stored hashed only.
#include "datalayer/CommonDatabase.h"
#include "datalayer/ProgramFolderSetup.h"
#include "platform/db/Errors.h"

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: tradivo-setup <program folder>\n";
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
