#pragma once
// Scoped mouse cursors. Each one sets its shape for the application while it
// lives and puts the previous shape back when it goes, on every path (return
// or exception). They nest: destroy them in reverse order of creation, as
// scoped objects are.
//
//   WaitCursor wait;          // database work
//   ...
//   { NormalCursor normal;    // the arrow while a box is up
//     messageBox(...); }      // (messageBox does this by itself)

#include <Qt>

namespace tdv::ui {

class ScopedCursor {
public:
    ScopedCursor(const ScopedCursor &) = delete;
    ScopedCursor &operator=(const ScopedCursor &) = delete;
    ~ScopedCursor();

protected:
    explicit ScopedCursor(Qt::CursorShape shape);

private:
    bool pushed_ = false;
};

// The database-wait shape (arrow with an hourglass).
class WaitCursor : public ScopedCursor {
public:
    WaitCursor() : ScopedCursor(Qt::BusyCursor) {}
};

// The hourglass of long copies.
class BusyCursor : public ScopedCursor {
public:
    BusyCursor() : ScopedCursor(Qt::WaitCursor) {}
};

// The normal arrow, e.g. while a box is shown inside a wait.
class NormalCursor : public ScopedCursor {
public:
    NormalCursor() : ScopedCursor(Qt::ArrowCursor) {}
};

// The shape the application shows now (the arrow when no scoped cursor is set).
Qt::CursorShape currentCursorShape();

} // namespace tdv::ui
