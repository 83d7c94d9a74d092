/*
 * Catches any exception that escapes an event handler, passes it to handleCurrentException, and
 * reports the event as not handled.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Guard.h"

namespace tdv::ui {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleCurrentException();
        return false;
    }
}

} // namespace tdv::ui
