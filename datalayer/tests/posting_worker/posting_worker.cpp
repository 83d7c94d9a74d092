// Posts stock movements on one article of a company folder, as another
// workstation would: posting_worker <program folder> <company data folder>
// <count> <seed> <go file>. Prints "ready" once the folder is open, waits for
// the go file (so that every worker starts at the same moment), then posts
// `count` entries and exits of articles A1 and A2 in warehouses D1 and D2
// (odd seeds in runs of a few lines, even ones one at a time), trying again
// whenever a table is busy, and prints "mvt <number> <article> <warehouse>
// <type> <quantity>" for each movement written. Exits 1 with the reason on
// stderr on failure.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "../worker_support.h"

#include <cstdio>
#include <exception>
#include <random>
#include <stdexcept>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: posting_worker <program folder> <company folder> <count> <seed> <go file>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString company = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    const unsigned seed = QString::fromLocal8Bit(argv[4]).toUInt();
    const QString goFile = QString::fromLocal8Bit(argv[5]);

    try {
        tdv::test::startWorker(root);
        Edition = QStringLiteral("expert");
        StockNegatif = false;
        PampEgalZero = false;
        TDataModule1 module;
        module.mydb.setDirectory(company);
        module.mydb.open();
        if (!tdv::test::readyThenWaitForGo(goFile))
            return 1;

        std::mt19937 random(seed);
        std::uniform_int_distribution<int> halves(1, 20); // 0.5 to 10 units
        std::uniform_int_distribution<int> pause(0, 300);
        std::uniform_int_distribution<int> batchSize(1, 12);
        int retries = 0;
        // Odd workers post as the pending-stock screen does, in runs of a few
        // lines committed together; even ones one posting at a time.
        const bool batched = seed % 2;
        const auto randomPosting = [&] {
            TDataModule1::StockPosting p;
            p.CodeArticle = random() % 2 ? QStringLiteral("A1") : QStringLiteral("A2");
            p.CodeDepot = random() % 2 ? QStringLiteral("D1") : QStringLiteral("D2");
            p.TypeMvt = random() % 2 ? QStringLiteral("E") : QStringLiteral("S");
            p.Quantite = halves(random) / 2.0;
            p.Pu = 7.5;
            p.Libelle = QStringLiteral("Poste %1").arg(seed);
            p.Operation = QStringLiteral("M");
            return p;
        };
        // Each movement written, for the test's own replay.
        const auto report = [](const QString &number, const TDataModule1::StockPosting &p) {
            std::printf("mvt %s %s %s %s %.1f\n", number.toUtf8().constData(),
                        p.CodeArticle.toUtf8().constData(), p.CodeDepot.toUtf8().constData(),
                        p.TypeMvt.toUtf8().constData(), p.Quantite);
        };
        for (int done = 0; done < count;) {
            std::vector<TDataModule1::StockPosting> run;
            const int size = batched ? std::min(batchSize(random), count - done) : 1;
            for (int i = 0; i < size; ++i)
                run.push_back(randomPosting());
            for (;;) {
                try {
                    if (batched) {
                        const auto outcomes = module.PostStockMovements(run);
                        for (size_t i = 0; i < run.size(); ++i) {
                            if (!outcomes[i].posted())
                                throw std::runtime_error(outcomes[i].Error.toStdString());
                            report(outcomes[i].NumMvt, run[i]);
                        }
                    } else {
                        report(module.PostStockMovement(run.front()), run.front());
                    }
                    break;
                } catch (const tdv::db::EngineError &e) {
                    if (e.code() != tdv::db::ErrorCode::TableBusy)
                        throw;
                    ++retries;
                    QThread::usleep(pause(random));
                }
            }
            done += size;
        }
        std::printf("posted %d, %d retries\n", count, retries);
    } catch (const tdv::SilentAbort &) {
        std::fprintf(stderr, "posting refused\n");
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
