// Test helper process: opens the database in the folder given as argv[1],
// takes the write lock on every table named after it, prints "LOCKED" and
// waits for its standard input to close (or to be killed).
#include "platform/db/Database.h"
#include "server_env.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tdv::db::testing::useTestServer();
    if (argc < 3)
        return 2;
    tdv::db::Database db(nullptr, QStringLiteral("holder"));
    db.setDirectory(QString::fromLocal8Bit(argv[1]));
    try {
        db.open();
        for (int i = 2; i < argc; ++i)
            db.lockTable(QString::fromLocal8Bit(argv[i]));
    } catch (const tdv::db::EngineError &e) {
        std::cout << "FAILED " << e.what() << std::endl;
        return 1;
    }
    std::cout << "LOCKED" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
