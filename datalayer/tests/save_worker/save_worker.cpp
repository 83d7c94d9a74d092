// Another workstation saving into a company folder.
//   save_worker invoices <program folder> <company data folder> <count>
//     saves client invoices the way a document save does: the header, its
//     lines and the invoice number in one transaction; prints one number a
//     line after each commit, and where it is inside each save ("begin",
//     "numbered", "header", "line 1" ... "line 3") as it gets there, so that
//     the tests kill it at a point of their choosing.
//   save_worker numbers <program folder> <company data folder> <count> <go file>
//     takes `count` client invoice numbers once the go file exists (so that
//     several workers number at the same moment); prints one a line.
//   save_worker full <program folder> <company data folder> <count> <go file>
//     saves `count` client invoices of two lines (A1 x 1, A2 x 2, client
//     CL01) through the invoice's unit of work once the go file exists,
//     then settles the open line of every second one in cash; prints
//     "<number> <settled payment number or ->" a line. A busy table is
//     waited for, as a user would save again.
//   save_worker journal <program folder> <company data folder> <count> <go file>
//     writes `count` company journal entries once the go file exists; prints
//     "failed" for each entry the journal reported it could not write.
//   save_worker supplier <program folder> <company data folder> <count> <go file> <first line>
//     settles in cash, once the go file exists, `count` supplier payment
//     lines: <first line>, then every second line after it; prints each
//     payment number a line.
// Prints "ready" once the folder is open. Exits 1 with the reason on stderr
// on failure.
#include "datalayer/TDataModule1.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/documents/Payments.h"
#include "datalayer/purchasing/SupplierPayments.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SilentAbort.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "../worker_support.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

QString invoiceNumber(TDataModule1 &module, const QDate &day)
{
    return module.GetNextNumPiece(QStringLiteral("facture"), QStringLiteral("num_fact"),
                                  QStringLiteral("date_fact"), QString(), QStringLiteral("FC"),
                                  QStringLiteral("FC"), day);
}

void printLine(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Runs `work` again while a table is busy on another workstation (at most
// a minute).
template <class Work> auto retryWhileBusy(Work &&work)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            return work();
        } catch (const tdv::db::EngineError &e) {
            if (e.code() != tdv::db::ErrorCode::TableBusy || waited.elapsed() > 60000)
                throw;
            QThread::msleep(5);
        }
    }
}

int saveFullInvoices(TDataModule1 &module, int count)
{
    UserLevel = 5;
    TauxArrondi = 100;
    StampDutyOn = false;
    ValidationStockVente = QStringLiteral("FACTURE");
    for (int i = 0; i < count; ++i) {
        tdv::data::InvoiceEdit inv(module);
        const tdv::data::InvoiceSave saved = retryWhileBusy([&] {
            inv.cancel();
            if (const auto out = inv.openNew(); !out.ok())
                throw std::runtime_error(out.text().toStdString());
            inv.header().edit();
            inv.header().fieldByName(QStringLiteral("Code_client"))->setAsString(QStringLiteral("CL01"));
            inv.header().fieldByName(QStringLiteral("Date_fact"))->setAsDate(QDate(2026, 3, 10));
            inv.header().post();
            for (int line = 1; line <= 2; ++line) {
                inv.lines().append();
                inv.lines()
                    .fieldByName(QStringLiteral("Code_article"))
                    ->setAsString(QStringLiteral("A%1").arg(line));
                inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(line);
                inv.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(10.5);
                inv.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(19);
                inv.lines().fieldByName(QStringLiteral("code_depot"))->setAsString(QStringLiteral("D1"));
                inv.lines().post();
            }
            return inv.save();
        });
        if (!saved.ok())
            throw std::runtime_error(saved.text().toStdString());
        QString payment = QStringLiteral("-");
        if (i % 2 == 0) {
            const int line =
                module.mydb
                    .scalar(QStringLiteral("SELECT Num_Ligne FROM Reglement_Client WHERE id_fact = ?"),
                            {saved.id})
                    .toInt();
            tdv::data::PaymentEntry cash;
            cash.codeReg = QStringLiteral("ESP");
            cash.typeReg = QStringLiteral("E");
            cash.amount = tdv::data::invoiceTotals(module.mydb, saved.id).netAPayer;
            const auto out =
                retryWhileBusy([&] { return tdv::data::settlePayment(module, line, cash, &payment); });
            if (!out.ok())
                throw std::runtime_error(out.text().toStdString());
        }
        printLine(saved.number + QLatin1Char(' ') + payment);
    }
    return 0;
}

int settleSupplierLines(TDataModule1 &module, int count, int first)
{
    UserLevel = 5;
    StampDutyOn = false;
    for (int i = 0; i < count; ++i) {
        const int line = first + 2 * i;
        const auto view = tdv::data::readSupplierPaymentLine(module.mydb, line);
        if (!view)
            throw std::runtime_error("no supplier payment line " + std::to_string(line));
        tdv::data::PaymentEntry cash;
        cash.codeReg = QStringLiteral("ESP");
        cash.typeReg = QStringLiteral("E");
        cash.amount = view->amount;
        QString number;
        const auto out =
            retryWhileBusy([&] { return tdv::data::settleSupplierPayment(module, line, cash, &number); });
        if (!out.ok())
            throw std::runtime_error(out.text().toStdString());
        printLine(number);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (!((mode == "invoices" && argc == 5) ||
          ((mode == "journal" || mode == "numbers" || mode == "full") && argc == 6) ||
          (mode == "supplier" && argc == 7))) {
        std::fprintf(
            stderr,
            "usage: save_worker invoices|numbers|full|journal|supplier <program folder> <company folder> "
            "<count> [<go file>] [<first line>]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString company = QString::fromLocal8Bit(argv[3]);
    const int count = QString::fromLocal8Bit(argv[4]).toInt();
    try {
        tdv::test::startWorker(root);
        TDataModule1 module;
        tdv::db::Database &db = module.mydb;
        db.setDirectory(company);
        db.open();
        const QDate day(2024, 6, 1);
        if (argc >= 6) {
            if (!tdv::test::readyThenWaitForGo(QString::fromLocal8Bit(argv[5])))
                return 1;
        } else {
            printLine(QStringLiteral("ready"));
        }
        if (mode == "full")
            return saveFullInvoices(module, count);
        if (mode == "supplier")
            return settleSupplierLines(module, count, QString::fromLocal8Bit(argv[6]).toInt());
        if (mode == "numbers") {
            for (int i = 0; i < count; ++i)
                printLine(invoiceNumber(module, day));
            return 0;
        }
        if (mode == "journal") {
            // A journal entry that cannot be written is shown to the user.
            tdv::ui::setMessageInterceptor([](const tdv::ui::MessageRecord &) {
                printLine(QStringLiteral("failed"));
                return int(tdv::ui::mrOk);
            });
            UserName = QStringLiteral("poste%1").arg(QCoreApplication::applicationPid());
            for (int i = 0; i < count; ++i)
                module.LogTransaction(QStringLiteral("entry %1").arg(i));
            return 0;
        }
        for (int i = 0; i < count; ++i) {
            printLine(QStringLiteral("begin"));
            tdv::db::Transaction tx(db);
            const QString number = invoiceNumber(module, day);
            printLine(QStringLiteral("numbered"));
            const int id = module.GetNextIdPiece(QStringLiteral("SELECT MAX(Num_Ligne) FROM Facture"));
            db.exec(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client) "
                                   "VALUES (?, ?, ?, ?)"),
                    {id, number, day, QStringLiteral("CL0001")});
            printLine(QStringLiteral("header"));
            for (int line = 0; line < 3; ++line) {
                const int lineId =
                    module.GetNextIdPiece(QStringLiteral("SELECT MAX(num_ligne) FROM facture_ligne"));
                db.exec(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, "
                                       "Qte_livre, Pu) VALUES (?, ?, ?, ?, ?)"),
                        {lineId, id, QStringLiteral("AR%1").arg(line), 1 + line, 10.5});
                printLine(QStringLiteral("line %1").arg(line + 1));
            }
            tx.commit();
            printLine(number);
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
