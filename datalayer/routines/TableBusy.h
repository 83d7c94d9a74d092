#pragma once
// The busy-table box of LockTableOrAbort (beep, "Table occupée..." naming the
// table), for a unit of work refused with EngineError TableBusy.

#include <QString>

void ShowTableBusy(const QString &displayName);
