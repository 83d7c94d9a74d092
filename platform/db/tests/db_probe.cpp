// Test helper process: works on the database in a folder as another
// workstation (or another operating-system user) would.
//
//   db_probe [--as uid:gid] <folder> lock <table>        takes the write lock, prints LOCKED,
//                                                        waits for its standard input to close
//   db_probe [--as uid:gid] <folder> write <table> <sql> checks the table's lock, runs the statement
//   db_probe [--as uid:gid] <folder> read <sql>          prints the first value
//   db_probe <folder> commits <count>                    inserts 1..count into tables A and B,
//                                                        one transaction each
//   db_probe <folder> numbers <table> <field> <count>    takes count autoincrement numbers, prints
//                                                        them after "OK"
//
// Prints "OK <value>" or "FAILED <error code> <message>"; exits 0 on success.
#include "platform/db/Database.h"
#include "server_env.h"

#include <QCoreApplication>
#include <QStringList>

#include <grp.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using tdv::db::Database;
using tdv::db::EngineError;

namespace {

bool becomeUser(const QString &spec)
{
    const QStringList parts = spec.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    const gid_t gid = gid_t(parts[1].toUInt());
    const uid_t uid = uid_t(parts[0].toUInt());
    return ::setgroups(1, &gid) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() >= 2 && args[0] == QLatin1String("--as")) {
        if (!becomeUser(args[1])) {
            std::cout << "FAILED setuid" << std::endl;
            return 3;
        }
        args = args.mid(2);
    }
    ::umask(022); // the usual umask of a desktop session
    QCoreApplication app(argc, argv);
    tdv::db::testing::useTestServer();
    if (args.size() < 2)
        return 2;
    Database db(nullptr, QStringLiteral("probe"));
    db.setDirectory(args[0]);
    const QString op = args[1];
    try {
        db.open();
        if (op == QLatin1String("lock") && args.size() == 3) {
            db.lockTable(args[2]);
            std::cout << "LOCKED" << std::endl;
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        } else if (op == QLatin1String("write") && args.size() == 4) {
            db.checkWritable(args[2]);
            std::cout << "OK " << db.exec(args[3]) << std::endl;
        } else if (op == QLatin1String("read") && args.size() == 3) {
            std::cout << "OK " << db.scalar(args[2]).toString().toStdString() << std::endl;
        } else if (op == QLatin1String("commits") && args.size() == 3) {
            std::cout << "STARTED" << std::endl;
            const int count = args[2].toInt();
            for (int i = 1; i <= count; ++i) {
                tdv::db::Transaction tx(db);
                db.exec(QStringLiteral("INSERT INTO A (n, pad) VALUES (?, ?)"),
                        {i, QString(200, QLatin1Char('a'))});
                db.exec(QStringLiteral("INSERT INTO B (n) VALUES (?)"), {i});
                tx.commit();
            }
            std::cout << "OK " << count << std::endl;
        } else if (op == QLatin1String("numbers") && args.size() == 5) {
            std::string given;
            for (int i = 0; i < args[4].toInt(); ++i)
                given += ' ' + std::to_string(db.nextAutoIncrement(args[2], args[3]));
            std::cout << "OK" << given << std::endl;
        } else {
            return 2;
        }
    } catch (const EngineError &e) {
        std::cout << "FAILED " << int(e.code()) << ' ' << e.what() << std::endl;
        return 1;
    }
    return 0;
}
