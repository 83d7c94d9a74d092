// A program run by the tests: an Application whose event handlers and slots
// throw, checking that the event loop goes on. Prints the boxes shown and
// exits 0 when every later action still ran.

#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {
class Thrower : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            tdv::abortSilently();
        if (e->type() == QEvent::Type(QEvent::User + 1))
            throw tdv::db::EngineError(tdv::db::ErrorCode::TableBusy, QStringLiteral("Table occupée"));
        return QObject::event(e);
    }
};
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tdv::ui::Application app(argc, argv);
    QStringList boxes;
    tdv::ui::setMessageInterceptor([&](const tdv::ui::MessageRecord &m) {
        boxes << m.caption + QLatin1Char(':') + m.text;
        return int(tdv::ui::mrOk);
    });

    Thrower thrower;
    QPushButton button;
    // A plain connection: the slot's exception reaches the event dispatch.
    QObject::connect(&button, &QPushButton::clicked, [] { tdv::abortSilently(); });
    bool lastRan = false;

    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
    QTimer::singleShot(0, &button, [&] { button.animateClick(); });
    QTimer::singleShot(300, &app, [&] {
        lastRan = true;
        app.quit();
    });
    app.exec();

    for (const QString &b : boxes)
        std::printf("box %s\n", qPrintable(b));
    std::printf("last action %s\n", lastRan ? "ran" : "did not run");
    return lastRan && boxes.size() == 1 ? 0 : 1;
}
