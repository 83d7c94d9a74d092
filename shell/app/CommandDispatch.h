#pragma once
// The commands of the main window: every menu item with the access level it
// requires, what it prepares, the window or library entry it runs and what
// it cleans up. The tool bar, the pop-up menu and the navigation bars run the
// command of the menu item they stand for.
//
// A command shows a window of the program modally (owned by the main window,
// freed as soon as it closes) or calls an entry point of one of the four
// libraries (LibraryCall.h): the main window becomes AppHandle, the datasets
// of the company database are closed, the library is loaded from the program
// folder, the entry is looked up (a missing one skips the command), called
// and the library unloaded. When a command ends, on every path, no dataset of
// the company database is left open.
//
// Levels: a user below a command's level gets the access-control box naming
// the level (CheckAccessLevel) and the command stops with tdv::SilentAbort;
// Run is called inside tdv::ui::guarded, which ends the action there.
//
// A command whose window or library entry is not part of this build is not
// wired: the main window disables its item and Run does nothing for it. A
// library command is wired when its library file exports the entry (looked
// up once and remembered).

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TMainForm;

namespace CommandDispatch {

// Every menu item of the table, menu by menu.
QStringList Items();
// The level the command requires; 0 when none (or for an unknown item).
quint16 RequiredLevel(const QString &item);
// False: the main window disables the item.
bool IsWired(const QString &item);
// Runs the command of `item` (nothing for an unknown or unwired item).
// Refusals throw tdv::SilentAbort after their box.
void Run(TMainForm &main, const QString &item);

// The library commands' entries are looked up again at the next IsWired
// (tests that change the library folder).
void ForgetLibraryEntries();

} // namespace CommandDispatch

// Closes every dataset of the company database of the central data module
// (nothing without a data module).
void CloseCompanyDataSets();
