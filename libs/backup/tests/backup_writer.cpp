// Writes to a company database as another workstation would, for the backup
// tests: backup_writer <data folder>. Prints "ready" after its first commit
// and "hundred" after its hundredth; it commits pairs of rows (same batch, sides 1 and 2) in one transaction
// each, about two thousand a second, until it is killed.
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: backup_writer <data folder>\n");
        return 2;
    }
    tdv::db::Session session(QStringLiteral("WriterSession"));
    tdv::db::Database db(&session, QStringLiteral("database"));
    db.setDirectory(QString::fromLocal8Bit(argv[1]));
    db.open();
    for (qint64 batch = 1;; ++batch) {
        try {
            tdv::db::Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO backup_pairs (batch, side, amount) VALUES (?, ?, ?)"),
                    {batch, 1, double(batch)});
            db.exec(QStringLiteral("INSERT INTO backup_pairs (batch, side, amount) VALUES (?, ?, ?)"),
                    {batch, 2, -double(batch)});
            tx.commit();
        } catch (const tdv::db::EngineError &e) {
            if (e.code() != tdv::db::ErrorCode::TableBusy)
                throw;
            continue;
        }
        if (batch == 1 || batch == 100) {
            std::printf(batch == 1 ? "ready\n" : "hundred\n");
            std::fflush(stdout);
        }
        // A workstation posting fast, not a loop that starves every other writer.
        QThread::usleep(500);
    }
}
