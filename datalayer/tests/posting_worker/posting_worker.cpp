// Posts stock movements on one article of a company folder, as another
// workstation would: posting_worker <program folder> <company data folder>
// <count> <seed> <go file>. Prints "ready" once the folder is open, waits for
// the go file (so that every worker starts at the same moment), then posts
// `count` entries and exits of article A1 in warehouse D1, trying again
// whenever a table is busy. Exits 1 with the reason on stderr on failure.
#include "datalayer/TDataModule1.h"
#include "datalayer/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <exception>
#include <optional>
#include <random>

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

    // A box would wait for nobody: report it and fail instead.
    tdv::ui::setMessageInterceptor([](const tdv::ui::MessageRecord &m) {
        std::fprintf(stderr, "box: %s\n", m.text.toUtf8().constData());
        return int(tdv::ui::mrOk);
    });
    try {
        tdv::os::setProgramFolder(root);
        AppDir = root + QLatin1Char('/');
        tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
        Edition = QStringLiteral("expert");
        StockNegatif = false;
        PampEgalZero = false;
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

        std::mt19937 random(seed);
        std::uniform_int_distribution<int> halves(1, 20); // 0.5 to 10 units
        std::uniform_int_distribution<int> pause(0, 300);
        int retries = 0;
        // Half the workers post as the pending-stock screen does, with the
        // statements kept prepared from one posting to the next.
        std::optional<TDataModule1::PostingRun> run;
        if (seed % 2)
            run.emplace(module);
        for (int i = 0; i < count; ++i) {
            TDataModule1::StockPosting p;
            p.CodeArticle = QStringLiteral("A1");
            p.CodeDepot = QStringLiteral("D1");
            p.TypeMvt = random() % 2 ? QStringLiteral("E") : QStringLiteral("S");
            p.Quantite = halves(random) / 2.0;
            p.Pu = 7.5;
            p.Libelle = QStringLiteral("Poste %1").arg(seed);
            p.Operation = QStringLiteral("M");
            for (;;) {
                try {
                    module.PostStockMovement(p);
                    break;
                } catch (const tdv::db::EngineError &e) {
                    if (e.code() != tdv::db::ErrorCode::TableBusy)
                        throw;
                    ++retries;
                    QThread::usleep(pause(random));
                }
            }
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
