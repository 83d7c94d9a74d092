// Saving documents and journal entries while other workstations work, and
// while the saving process dies at any moment: numbers stay gapless and
// unique, documents whole, journal entries all stored.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>
#include <memory>

using namespace tdv::db;
using tdv::test::ProgramFolder;

namespace {

const QDate kJune2024(2024, 6, 1);

// A data module over a fresh company folder with the invoice counter at 0,
// boxes recorded.
struct SavingWorld {
    SavingWorld()
    {
        tdv::test::ensureApplication();
        AllowInputCode = false;
        CheckSequentialCode = false;
        folder = std::make_unique<ProgramFolder>();
        module = std::make_unique<TDataModule1>();
        module->mydb.setAliasName(QString::fromLatin1(ProgramFolder::CompanyAlias));
        module->mydb.open();
        db().exec(QStringLiteral("INSERT INTO compteur (code_table, table_name, valeur) VALUES ('FC', "
                                 "'facture_client', 0)"));
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return int(tdv::ui::mrOk);
        });
    }
    ~SavingWorld()
    {
        tdv::ui::setMessageInterceptor({});
        module.reset();
        folder.reset();
    }
    Database &db() { return module->mydb; }
    int count(const char *sql) { return db().scalar(QString::fromLatin1(sql)).toInt(); }
    QString number()
    {
        return module->GetNextNumPiece(QStringLiteral("facture"), QStringLiteral("num_fact"),
                                       QStringLiteral("date_fact"), {}, QStringLiteral("FC"),
                                       QStringLiteral("FC"), kJune2024);
    }

    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<TDataModule1> module;
    QList<tdv::ui::MessageRecord> boxes;
};

QProcess *startWorker(QProcess &p, const QStringList &args)
{
    p.setProgram(QStringLiteral(SAVE_WORKER_PATH));
    p.setArguments(args);
    p.start();
    return &p;
}

bool waitForReady(QProcess &p)
{
    while (!p.canReadLine())
        if (!p.waitForReadyRead(60000))
            return false;
    return p.readLine().trimmed() == "ready";
}

// Where an invoice worker is inside its saves, from what it prints: the
// invoices it committed (their numbers) and the last point it reached.
struct SaveProgress {
    int committed = 0;
    QByteArray last;
};

// Reads the worker's lines until it has committed `saves` invoices and then
// reached `point` ("begin", "numbered", "header", "line 1" ... "line 3", or
// "committed": just after the next commit). False when the worker ends, or
// says nothing for a minute, first.
bool readSavesUntil(QProcess &p, SaveProgress &progress, int saves, const QByteArray &point)
{
    for (;;) {
        while (p.canReadLine()) {
            progress.last = p.readLine().trimmed();
            if (progress.last.startsWith("FC"))
                ++progress.committed;
            const bool past = progress.committed > saves ||
                              (progress.committed == saves && progress.last == point) ||
                              (progress.committed == saves + 1 && point == "committed");
            if (past)
                return true;
        }
        if (!p.waitForReadyRead(60000))
            return false;
    }
}

} // namespace

TEST(DocumentSaving, ANumberMovesOnlyWithTheDocumentThatTakesIt)
{
    SavingWorld w;
    // The save fails after the number was taken (a refused line, a full
    // disk): the counter stays, and the next document gets the same number.
    {
        Transaction tx(w.db());
        EXPECT_EQ(w.number(), QStringLiteral("FC0001"));
    } // rolled back
    EXPECT_EQ(w.count("SELECT valeur FROM compteur WHERE code_table = 'FC'"), 0);
    {
        Transaction tx(w.db());
        const QString n = w.number();
        EXPECT_EQ(n, QStringLiteral("FC0001"));
        w.db().exec(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (1, ?, ?)"),
                    {n, kJune2024});
        tx.commit();
    }
    EXPECT_EQ(w.count("SELECT valeur FROM compteur WHERE code_table = 'FC'"), 1);

    // Inside the save's transaction a number already used in the year is an
    // error for the caller to report after its rollback: no box under the lock.
    w.db().exec(
        QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (2, 'FC0002', ?)"),
        {kJune2024});
    try {
        Transaction tx(w.db());
        w.number();
        ADD_FAILURE() << "a number used in the year was given";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::KeyViolation);
    }
    EXPECT_TRUE(w.boxes.isEmpty());
    EXPECT_FALSE(w.db().inTransaction());
    EXPECT_EQ(w.count("SELECT valeur FROM compteur WHERE code_table = 'FC'"), 1);
}

TEST(DocumentSaving, KilledAtAnyPointOfAnInvoiceSaveLeavesNoGapNoDuplicateNoPartialInvoice)
{
    SavingWorld w;
    w.db().close(); // the worker alone writes; this process reads between kills
    constexpr int kKillPoints = 50;
    // Every point of a save, and the moment between two saves.
    const QList<QByteArray> points{"begin", "numbered", "header", "line 1", "line 2", "line 3", "committed"};
    int kills = 0;
    int printed = 0;
    while (kills < kKillPoints) {
        QProcess worker;
        startWorker(worker, {QStringLiteral("invoices"), w.folder->root(), w.folder->companyPath(),
                             QStringLiteral("100000")});
        ASSERT_TRUE(waitForReady(worker)) << worker.readAllStandardError().toStdString();
        // A point the worker says it reached: before the first commit,
        // between commits, inside one; after 0 to 3 whole saves.
        const int saves = kills % 4;
        const QByteArray &point = points[QRandomGenerator::global()->bounded(int(points.size()))];
        SaveProgress progress;
        ASSERT_TRUE(readSavesUntil(worker, progress, saves, point))
            << "the worker stopped before " << point.toStdString() << ": "
            << worker.readAllStandardError().toStdString();
        ::kill(pid_t(worker.processId()), SIGKILL);
        ASSERT_TRUE(worker.waitForFinished(30000));
        ++kills;
        printed += progress.committed;
        for (const QByteArray &line : worker.readAllStandardOutput().split('\n'))
            printed += line.startsWith("FC") ? 1 : 0;
    }

    w.db().open();
    const auto numbers = w.db().rows(QStringLiteral("SELECT Num_Fact FROM Facture ORDER BY Num_Fact"));
    const int invoices = int(numbers.size());
    EXPECT_GE(invoices, printed) << "a committed invoice was lost";
    EXPECT_GT(invoices, kKillPoints) << "the kills should fall inside and between saves, not only before";
    for (int i = 0; i < invoices; ++i)
        ASSERT_EQ(numbers[size_t(i)][0].toString(),
                  QStringLiteral("FC%1").arg(i + 1, 4, 10, QLatin1Char('0')))
            << "gap or duplicate";
    EXPECT_EQ(w.count("SELECT valeur FROM compteur WHERE code_table = 'FC'"), invoices) << "number lost";
    EXPECT_EQ(w.count("SELECT COUNT(*) FROM facture_ligne"), 3 * invoices);
    EXPECT_EQ(w.count("SELECT COUNT(*) FROM Facture f WHERE (SELECT COUNT(*) FROM facture_ligne l WHERE "
                      "l.id_fact = f.Num_Ligne) <> 3"),
              0)
        << "a partial invoice";
    // The file's own check; the server checks its pages itself (WAL, checksums).
    if (w.db().engine() == tdv::db::Engine::SQLite)
        EXPECT_EQ(w.db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST(CompanyJournal, EightWorkstationsWritingAtOnceLoseNoEntry)
{
    SavingWorld w;
    constexpr int kWorkers = 8;
    constexpr int kEach = 25;
    const QString goFile = w.folder->root() + QStringLiteral("/go");
    QProcess workers[kWorkers];
    for (QProcess &p : workers)
        startWorker(p, {QStringLiteral("journal"), w.folder->root(), w.folder->companyPath(),
                        QString::number(kEach), goFile});
    for (QProcess &p : workers)
        ASSERT_TRUE(waitForReady(p)) << p.readAllStandardError().toStdString();
    QFile go(goFile);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    for (QProcess &p : workers) {
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput().count("failed"), 0) << "an entry was refused";
    }
    EXPECT_EQ(w.count("SELECT COUNT(*) FROM Trans"), kWorkers * kEach);
    EXPECT_EQ(w.count("SELECT COUNT(DISTINCT Numero) FROM Trans"), kWorkers * kEach);
    EXPECT_EQ(w.count("SELECT COUNT(DISTINCT Utilisateur) FROM Trans"), kWorkers);
}

TEST(CompanyJournal, AnEntryThatCannotBeWrittenIsShownToTheUser)
{
    SavingWorld w;
    w.module->JournalWaitMs = 200;
    QProcess holder;
    holder.start(QStringLiteral(LOCK_HOLDER_PATH), {w.folder->companyPath(), QStringLiteral("Trans")});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("LOCKED"));
    w.module->LogTransaction(QStringLiteral("Suppression du client CL0001"));
    ASSERT_EQ(w.boxes.size(), 1);
    EXPECT_TRUE(w.boxes[0].text.contains(QStringLiteral("Suppression du client CL0001")));
    EXPECT_EQ(w.count("SELECT COUNT(*) FROM Trans"), 0);
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    // Once the other workstation is done, entries go in again.
    w.module->LogTransaction(QStringLiteral("Suppression du client CL0002"));
    EXPECT_EQ(w.count("SELECT COUNT(*) FROM Trans"), 1);
}
