#pragma once
// What every worker process of the multi-process tests does first: work on
// the test's program folder, report boxes instead of waiting for a click,
// and start together with the others when the test writes the go file.

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/tests/server_env.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/MessageBox.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QThread>

#include <cstdio>

namespace tdv::test {

// Points the program folder, AppDir and the engine configuration at `root`
// (and, on the server run, the engine at the test's installation on the
// server). A box would wait for nobody: it is printed on stderr and answered
// OK.
inline void startWorker(const QString &root)
{
    tdv::db::testing::useTestServer();
    tdv::ui::setMessageInterceptor([](const tdv::ui::MessageRecord &m) {
        std::fprintf(stderr, "box: %s\n", m.text.toUtf8().constData());
        return int(tdv::ui::mrOk);
    });
    tdv::os::setProgramFolder(root);
    AppDir = root + QLatin1Char('/');
    tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
}

// Says "ready" on stdout, then waits for the go file; false (with a line on
// stderr) after four minutes without it (the test starts every worker
// first, however slowly a busy machine starts them).
inline bool readyThenWaitForGo(const QString &goFile)
{
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(goFile)) {
        if (waited.elapsed() > 240000) {
            std::fprintf(stderr, "no go file\n");
            return false;
        }
        QThread::usleep(200);
    }
    return true;
}

// Runs `work` again while another workstation holds a table it needs, as
// the user would try again. When the refusal names a table held by another
// workstation, this one waits for that table to be given back (the engine's
// own bounded lock wait) before the next try; any other busy refusal comes
// after the engine's busy time-out, so the next try starts at once. Any
// other error, or a table still held after four minutes (a lock never given
// back), reaches the caller.
template <class Work> auto retriedWhileBusy(tdv::db::Database &db, Work &&work)
{
    QElapsedTimer busy;
    busy.start();
    for (;;) {
        try {
            return work();
        } catch (const tdv::db::EngineError &e) {
            const qint64 left = 240000 - busy.elapsed();
            if (e.code() != tdv::db::ErrorCode::TableBusy || left <= 0)
                throw;
            const QString table = e.context();
            if (!table.isEmpty() && db.tableExists(table)) {
                db.lockTable(table, int(left)); // TableBusy again when never given back
                db.unlockTable(table);
            }
        }
    }
}

} // namespace tdv::test
