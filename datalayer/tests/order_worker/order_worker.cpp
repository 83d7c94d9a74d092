// Takes client orders and converts them, as a workstation would:
// order_worker <program folder> <company data folder> <count> <go file>.
// Prints "ready" once the folder is open, waits for the go file, then makes
// <count> orders of one line, each with a down payment, turns every second
// one into an invoice, and prints each order's number. A table busy with
// another workstation is tried again, as the user would. Exits 1 with the
// reason on stderr on failure.
#include "datalayer/TDataModule1.h"
#include "datalayer/documents/OrderList.h"
#include "datalayer/documents/Orders.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "../worker_support.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

void check(const tdv::data::Refusal &out, const char *what)
{
    if (!out.ok())
        throw std::runtime_error(std::string(what) + ": " + out.text().toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: order_worker <program folder> <company folder> <count> <go file>\n");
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
        tdv::test::startWorker(root);
        UserLevel = 5;
        TauxArrondi = 100;
        ValidationStockVente = QStringLiteral("COMMANDE");
        AlerteStock = false;
        AllowInputCode = false;
        CheckSequentialCode = false;
        TDataModule1 module;
        module.mydb.setDirectory(company);
        module.mydb.open();
        if (!tdv::test::readyThenWaitForGo(goFile))
            return 1;
        for (int i = 0; i < count; ++i) {
            const QString number = tdv::test::retriedWhileBusy(module.mydb, [&] {
                tdv::data::OrderEdit order(module);
                check(order.openNew(), "open");
                check(order.chooseClient(QStringLiteral("CL01")), "client");
                check(order.addArticle(QStringLiteral("A1")), "article");
                const tdv::data::OrderSave s = order.save();
                check(s, "save");
                return s.number;
            });
            tdv::data::PaymentEntry cash;
            cash.codeReg = QStringLiteral("ESP");
            cash.typeReg = QStringLiteral("E");
            cash.numCodeReg = 1;
            cash.amount = tdv::db::Currency::fromDouble(10);
            check(tdv::test::retriedWhileBusy(
                      module.mydb,
                      [&] { return tdv::data::enterClientOrderDownPayment(module, number, cash); }),
                  "down payment");
            if (i % 2 == 0)
                check(tdv::test::retriedWhileBusy(
                          module.mydb, [&] { return tdv::data::transferOrderToInvoice(module, number); }),
                      "invoice");
            std::printf("%s\n", number.toUtf8().constData());
            std::fflush(stdout);
        }
    } catch (const tdv::SilentAbort &) {
        std::fprintf(stderr, "refused\n");
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
