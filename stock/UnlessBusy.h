#pragma once
// A command of a stock window that meets a table held by another
// workstation (the data layer's EngineError TableBusy): the shared busy-table
// box naming `display`, nothing written, the command ends (SilentAbort).
// Other engine errors go on to the window's boundary.
//
//   unlessBusy(QStringLiteral("des dépôts"), [&] { out = warehouses.remove(code); });

#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/TableBusy.h"

#include <QString>

template <class Work> void unlessBusy(const QString &display, Work &&work)
{
    try {
        work();
    } catch (const tdv::db::EngineError &e) {
        if (e.code() != tdv::db::ErrorCode::TableBusy)
            throw;
        tdv::ui::showTableBusy(display);
        tdv::abortSilently();
    }
}
