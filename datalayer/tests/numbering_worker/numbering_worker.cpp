// Takes client invoice numbers from a company folder, as a second workstation
// would: numbering_worker <program folder> <company data folder> <count> <go file>.
// Prints "ready" once the folder is open, waits for the go file to exist (so
// that two workers number at the same moment), then prints one number a
// line. Exits 1 with the reason on stderr on failure.
#include "datalayer/TDataModule1.h"
#include "datalayer/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SilentAbort.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: numbering_worker <program folder> <company folder> <count> <go file>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString company = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    const QString goFile = QString::fromLocal8Bit(argv[4]);

    try {
        tdv::os::setProgramFolder(root);
        AppDir = root + QLatin1Char('/');
        tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
        TDataModule1 module;
        module.mydb.setDirectory(company);
        module.mydb.open();
        std::printf("ready\n");
        std::fflush(stdout);
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(goFile)) {
            if (waited.elapsed() > 60000) {
                std::fprintf(stderr, "no go file\n");
                return 1;
            }
            QThread::usleep(200);
        }
        for (int i = 0; i < count; ++i) {
            QString number;
            module.GetNextNumPiece(QStringLiteral("facture"), QStringLiteral("num_fact"),
                                   QStringLiteral("date_fact"), QString(), QStringLiteral("FC"),
                                   QStringLiteral("FC"), QDate(2024, 6, 1), number);
            std::printf("%s\n", number.toUtf8().constData());
            std::fflush(stdout);
        }
    } catch (const tdv::SilentAbort &) {
        std::fprintf(stderr, "numbering refused\n");
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
