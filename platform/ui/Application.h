#pragma once
// The program's application object: every event is dispatched inside the
// boundary of Guard.h, so an exception thrown by an event handler or slot is
// reported (or, for the silent abort, dropped) and the event loop goes on.

#include <QApplication>

namespace tdv::ui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tdv::ui
