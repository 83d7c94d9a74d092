// bench_startup [runs]
// Time from the start of a fresh `tradivo` process to its login dialog on
// the screen, the splash's minimum time left out, on a program folder laid
// out once in a temporary folder. Each run is a new process (this program
// started again with --child), shown on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Prints every run and the median.
//
// Target: under 1.5 s.
#include "datalayer/folders/ProgramFolderSetup.h"
#include "platform/ui/Application.h"
#include "shell/LibraryCall.h"
#include "shell/app/ProgramStart.h"
#include "shell/app/TfmPassWord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

QElapsedTimer sinceMain;

// Ends the child as soon as the login dialog is on the screen.
class LoginWatcher : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TfmPassWord *>(watched)) {
            std::printf("LOGIN_SHOWN %lld\n", static_cast<long long>(sinceMain.elapsed()));
            std::fflush(stdout);
            _exit(0); // measured: nothing else of this process matters
        }
        return QObject::eventFilter(watched, event);
    }
};

int runChild(int argc, char **argv)
{
    tdv::ui::Application app(argc, argv);
    LoginWatcher watcher;
    app.installEventFilter(&watcher);
    // The program's libraries, when built beside it, are probed as the
    // program itself probes them.
    if (QFileInfo(QStringLiteral(TRADIVO_PROGRAM_DIR)).isDir())
        SetLibraryFolder(QStringLiteral(TRADIVO_PROGRAM_DIR));
    StartOptions options;
    options.splashMinimumMs = 0;
    return RunTradivo(argc, argv, options);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    sinceMain.start();
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    QTemporaryDir scratch;
    const QString root = scratch.path() + QStringLiteral("/Tradivo");
    const QString config = scratch.path() + QStringLiteral("/config");
    const QString runtime = scratch.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The machine key protecting the installation's settings stays in the
    // scratch folder, for the lay-out and for every child.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("TRADIVO_HOME", QFile::encodeName(root));
    tdv::data::layOutProgramFolder(root, QStringLiteral("admin1"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRADIVO_HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime); // never meets a running program's lock
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::vector<double> total;
    std::vector<double> inProcess;
    for (int i = 0; i < runs + 1; ++i) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels); // the platform's notices stay out
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        QByteArray line;
        while (!line.contains('\n') && child.waitForReadyRead(30000))
            line += child.readAll();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        child.waitForFinished(10000);
        if (!line.startsWith("LOGIN_SHOWN")) {
            std::fprintf(stderr, "run %d: the login dialog did not show (%s)\n%s\n", i, line.constData(),
                         child.readAllStandardError().constData());
            return 1;
        }
        const double own = line.mid(12).trimmed().toDouble();
        if (i == 0) { // warms the file cache; not counted
            std::printf("warm-up run: %.1f ms\n", ms);
            continue;
        }
        total.push_back(ms);
        inProcess.push_back(own);
        std::printf("run %d: %.1f ms from process start to login shown (%.0f ms after main)\n", i, ms, own);
    }
    std::printf("median over %d runs: %.1f ms from process start to login shown, splash wait excluded "
                "(%.0f ms after main); target < 1500 ms\n",
                runs, median(total), median(inProcess));
    return 0;
}
