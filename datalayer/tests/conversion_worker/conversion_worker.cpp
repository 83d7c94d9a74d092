// Turns client orders into delivery notes, as a second workstation would:
// conversion_worker <program folder> <company data folder> <first order> <count> <go file>.
// Converts orders CC<first> .. CC<first + count - 1>; prints "ready" once the
// folder is open, waits for the go file, then prints "<delivery number>
// <identifier>" for each order. A table busy with the other workstation's
// conversion is tried again, as the user would. Exits 1 with the reason on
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

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(
            stderr, "usage: conversion_worker <program folder> <company folder> <first> <count> <go file>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString company = QString::fromLocal8Bit(argv[2]);
    const int first = QString::fromLocal8Bit(argv[3]).toInt();
    const int count = QString::fromLocal8Bit(argv[4]).toInt();
    const QString goFile = QString::fromLocal8Bit(argv[5]);

    try {
        tdv::test::startWorker(root);
        TDataModule1 module;
        module.mydb.setDirectory(company);
        module.mydb.open();
        if (!tdv::test::readyThenWaitForGo(goFile))
            return 1;
        for (int i = first; i < first + count; ++i) {
            const QString order = QStringLiteral("CC%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString number = tdv::test::retriedWhileBusy(
                module.mydb, [&] { return module.TransfertCommandeVersLivraison(order); });
            std::printf("%s %s\n", number.toUtf8().constData(), module.NewPieceId.toUtf8().constData());
            std::fflush(stdout);
        }
    } catch (const tdv::SilentAbort &) {
        std::fprintf(stderr, "conversion refused\n");
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
