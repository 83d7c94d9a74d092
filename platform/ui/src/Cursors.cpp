/*
 * Pushes and pops an override cursor around work and reads the shown cursor; each step first
 * checks for a QGuiApplication.
 */
#include "platform/ui/Cursors.h"

#include <QCursor>
#include <QGuiApplication>

namespace tdv::ui {

ScopedCursor::ScopedCursor(Qt::CursorShape shape)
{
    // Console tools run the same routines without a GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        pushed_ = true;
    }
}

ScopedCursor::~ScopedCursor()
{
    // Pops only what this object's constructor pushed, which keeps the override cursor stack
    // balanced.
    if (pushed_ && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

Qt::CursorShape currentCursorShape()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Qt::ArrowCursor;
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

} // namespace tdv::ui
