// The action boundary (silent abort, engine errors, other exceptions) and the
// scoped cursors.

#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "ui_fixture.h"

#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <stdexcept>

using namespace tdv::ui;
using tdv::ui::testing::BoxCapture;

TEST(GuardTest, ReportsEachKindOfFailureOnceAndSilentAbortNotAtAll)
{
    // Each case gives the language, the action, whether guarded() reports completion, how many
    // boxes appear and, when one does, its caption and text.
    struct Case {
        const char *name;
        int language;
        std::function<void()> action;
        bool completes;
        int boxes;
        QString caption;
        QString text;
    };
    // An engine error's text is a sentence chosen by error code in the current language, a
    // newline, then the error's own message. Any other exception shows its what() alone.
    const QList<Case> cases = {
        {"completes", 1, [] {}, true, 0, {}, {}},
        {"silent abort", 1, [] { tdv::abortSilently(); }, false, 0, {}, {}},
        {"engine error, French", 1,
         [] { throw tdv::db::EngineError(tdv::db::ErrorCode::TableBusy, QStringLiteral("Table occupée")); },
         false, 1, QStringLiteral("Erreur"),
         QStringLiteral("Ces données sont en cours de modification sur un autre poste. Réessayez dans un "
                        "instant.\nTable occupée")},
        {"engine error, English", 2,
         [] { throw tdv::db::EngineError(tdv::db::ErrorCode::General, QStringLiteral("Disk full")); }, false,
         1, QStringLiteral("Error"), QStringLiteral("Database error.\nDisk full")},
        {"other exception", 1, [] { throw std::runtime_error("bad things"); }, false, 1,
         QStringLiteral("Erreur"), QStringLiteral("bad things")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tdv::i18n::setLanguage(c.language);
        // A fresh capture per case, so the box count starts from zero.
        BoxCapture capture;
        EXPECT_EQ(guarded(c.action), c.completes);
        // ASSERT stops the case before boxes[0] is read when fewer boxes came than expected.
        ASSERT_EQ(capture.boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(capture.boxes[0].caption, c.caption);
            EXPECT_EQ(capture.boxes[0].text, c.text);
            EXPECT_EQ(capture.boxes[0].icon, Icon::Error);
        }
    }
    // Language is put back, since the cases switched it.
    tdv::i18n::setLanguage(1);
}

TEST(GuardTest, ErrorReporterSeesEngineErrorsButNotSilentAborts)
{
    QStringList logged;
    // The reporter gets only the engine error's own message, not the box text, and nothing for the
    // silent abort.
    setErrorReporter([&](const QString &m) { logged << m; });
    BoxCapture capture;
    guarded([] { tdv::abortSilently(); });
    guarded([] {
        throw tdv::db::EngineError(tdv::db::ErrorCode::KeyViolation, QStringLiteral("Key violation"));
    });
    // Cleared before the checks, so the reporter, which captures a local list, is not called after
    // it is gone.
    setErrorReporter({});
    EXPECT_EQ(logged, QStringList{QStringLiteral("Key violation")});
}

TEST(GuardTest, EventLoopKeepsRunningAfterSilentAbortFromAButton)
{
    BoxCapture capture;
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Go"), &window);
    button->setObjectName(QStringLiteral("cmdGo"));
    window.show();

    int clicks = 0;
    bool secondActionRan = false;
    // The slot runs inside the action boundary, which catches its silent abort, so the queued
    // timer and the later click still run.
    connectAction(button, &QPushButton::clicked, &window, [&] {
        ++clicks;
        // The rule queues more work, then refuses.
        QTimer::singleShot(0, &window, [&] { secondActionRan = true; });
        tdv::abortSilently();
    });

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Waits up to a second for the queued slot, which runs only if the event loop kept going.
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondActionRan; }, 1000));
    // The button still works: the loop and the connection survived.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(capture.boxes.isEmpty());
}

TEST(GuardTest, ApplicationDispatchSurvivesExceptionsFromHandlersAndSlots)
{
    QProcess probe;
    // A separate program, whose path is fixed at build time, runs the dispatch scenario in its own
    // process. An exception escaping its event loop then shows as an exit status or code here, and
    // its printed output is compared line by line.
    probe.start(QStringLiteral(APP_PROBE_PATH), {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    // The output is attached, so a nonzero exit shows what the probe printed.
    EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
    // The silent aborts showed nothing; the engine error one box.
    EXPECT_EQ(out, QStringLiteral("box Erreur:Ces données sont en cours de modification sur un autre poste. "
                                  "Réessayez dans un instant.\nTable occupée\nlast action ran\n"));
}

namespace {
class Receiver : public QObject {
public:
    void take(bool checked)
    {
        seen << checked;
        // Every call throws after recording its argument, so each click ends in a refused action.
        throw tdv::db::EngineError(tdv::db::ErrorCode::General, QStringLiteral("refused"));
    }
    QList<bool> seen;
};
} // namespace

TEST(GuardTest, ConnectActionPassesSignalArgumentsToMemberSlots)
{
    BoxCapture capture;
    QPushButton button;
    button.setCheckable(true);
    Receiver receiver;
    // The member-slot form: the clicked(bool) argument reaches take.
    connectAction(&button, &QPushButton::clicked, &receiver, &Receiver::take);
    button.click();
    button.click();
    // A checkable button turns on with the first click and off with the second: true, then false.
    EXPECT_EQ(receiver.seen, (QList<bool>{true, false}));
    EXPECT_EQ(capture.boxes.size(), 2); // one box per refused action
}

TEST(CursorTest, NestAndRestoreOnEveryPath)
{
    EXPECT_EQ(currentCursorShape(), Qt::ArrowCursor);
    {
        // Inside WaitCursor the shape is Qt::BusyCursor; a nested BusyCursor gives Qt::WaitCursor.
        WaitCursor wait;
        EXPECT_EQ(currentCursorShape(), Qt::BusyCursor);
        try {
            BusyCursor busy;
            EXPECT_EQ(currentCursorShape(), Qt::WaitCursor);
            // Leaving the try block by an exception still restores the outer shape.
            throw std::runtime_error("stop");
        } catch (const std::exception &) {
        }
        EXPECT_EQ(currentCursorShape(), Qt::BusyCursor);
        {
            // NormalCursor shows the arrow inside a wait, and the outer shape comes back after it.
            NormalCursor normal;
            EXPECT_EQ(currentCursorShape(), Qt::ArrowCursor);
        }
        EXPECT_EQ(currentCursorShape(), Qt::BusyCursor);
    }
    EXPECT_EQ(currentCursorShape(), Qt::ArrowCursor);
    // Once every scope has ended, no override cursor is left on the application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CursorTest, BoxesShowTheArrowDuringAWait)
{
    Qt::CursorShape during = Qt::BusyCursor;
    // The interceptor stands in for the box and records the cursor shape at the moment the box
    // would show.
    setMessageInterceptor([&](const MessageRecord &) {
        during = currentCursorShape();
        return int(mrOk);
    });
    {
        WaitCursor wait;
        messageBox(QStringLiteral("Information"), QStringLiteral("Done"));
        // The wait shape is back after the box.
        EXPECT_EQ(currentCursorShape(), Qt::BusyCursor);
    }
    setMessageInterceptor({});
    EXPECT_EQ(during, Qt::ArrowCursor);
}
