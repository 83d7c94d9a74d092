#pragma once
// The busy-table refusal of a write lock another workstation holds: warning
// beep and the error box naming the table by `display` ("Table occupée...
// Table : ( Clients)"); the caller ends its command (no abort here).

#include <QString>

namespace tdv::ui {

void showTableBusy(const QString &display);

} // namespace tdv::ui
