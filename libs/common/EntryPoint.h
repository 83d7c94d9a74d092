#pragma once
// The frame every entry point of the program's libraries runs in.
//
// An entry point is an exported extern "C" function taking plain integers and
// zero-terminated texts (valid for the call only). It hands what it received
// to RunEntryPoint, which, in this order:
//   1. compares the caller token with this build's and returns at once when
//      they differ (entries without a token skip this);
//   2. keeps the arguments as the library's globals (AppHandle, UserId,
//      Language, AliasName, UserName, Edition, ImageModule, StringModule,
//      AppDir), re-reads the engine configuration and the translation store;
//   3. creates the call's data module TDM1 (session "SessionDll" with the
//      table password) and reads the user's level from the common table
//      `users` - the level the caller passed is never trusted; an unknown
//      user gets level 0 and the entry returns;
//   4. opens the company database on the alias;
//   5. creates the window with the caller's main window as owner (laid out
//      right to left for language 3), shows it modally;
//   6. frees the window, closes the databases, ends the session and puts the
//      application's layout direction back - on every path.
// No exception leaves the frame: failures are logged (ErrorLog.txt) and shown
// in one box, as the program does at its own action boundary.
//
//   TRADIVO_ENTRY void fmEtatCommande(quintptr appHandle, qint32 userId, quint16 userLevel,
//                                     qint32 language, const char *alias, const char *userName,
//                                     const char *edition, const char *token,
//                                     quintptr imageModule, quintptr stringModule)
//   {
//       tdv::libs::EntryArgs args{appHandle, userId, userLevel, language, alias, userName,
//                                 edition, token, imageModule, stringModule};
//       tdv::libs::RunEntryPoint("fmEtatCommande", args, {}, [](QWidget *owner, TDM1 &) {
//           return std::make_unique<TfmEtatCommande>(owner);
//       });
//   }

#include "libs/common/TDM1.h"

#include <QString>
#include <QtGlobal>

#include "shell/LibraryCall.h"

#include <functional>
#include <memory>
#include <type_traits>

class QWidget;
namespace tdv::ui {
class Form;
}

// Marks an exported entry point (the only symbols a library exports).
#define TRADIVO_ENTRY extern "C" __attribute__((visibility("default")))

// Exports the shape of an entry beside it (EntryShape, shell/LibraryCall.h),
// checked here against the entry's own type: the program calls the entry
// only through that shape. Every entry is followed by its line:
//   TRADIVO_ENTRY_SHAPE(fmBackupRestore, TBackupRestoreEntry)
#define TRADIVO_ENTRY_SHAPE(entry, Type)                                                                     \
    static_assert(std::is_same_v<decltype(&entry), Type>, #entry " does not have the shape " #Type);         \
    TRADIVO_ENTRY const char *const entry##_TradivoShape = EntryShape<Type>();

namespace tdv::libs {

// The arguments common to the entry points; an entry without one of them
// leaves it at its default.
struct EntryArgs {
    quintptr appHandle = 0; // the main window, as its QWidget* (checked before use)
    qint32 userId = 0;
    quint16 passedLevel = 0; // as the caller passed it: not trusted, not used
    qint32 language = 1;     // 1 French, 2 English, 3 Arabic (right to left)
    const char *alias = nullptr;
    const char *userName = nullptr;
    const char *edition = nullptr;
    const char *token = nullptr;
    quintptr imageModule = 0;
    quintptr stringModule = 0;
};

struct EntryOptions {
    // False for the entries that take no caller token.
    bool checkToken = true;
    // False for the entries that receive no user (the first-start assistant):
    // no level is read and UserLevel stays 0.
    bool identifiesUser = true;
    // False for the entries whose window needs no company database.
    bool companyDatabase = true;
    // The data module of the call; a plain TDM1 when empty.
    std::function<std::unique_ptr<TDM1>()> makeDataModule;
};

enum class EntryOutcome {
    WrongToken,  // returned at once: nothing was kept, created or shown
    UnknownUser, // the user id is not in `users`: nothing shown
    Busy,        // an entry of this library is already running
    Failed,      // an error was logged and shown
    NoWindow,    // the window maker gave none
    Shown,       // the window was shown modally and closed
};

struct EntryResult {
    EntryOutcome outcome = EntryOutcome::Failed;
    int modalResult = 0; // the window's modal result when Shown
};

// Makes the entry's window; `owner` is the caller's main window (or null when
// the handle does not designate a live window). The data module lives until
// the window has been freed.
using WindowMaker = std::function<std::unique_ptr<tdv::ui::Form>(QWidget *owner, TDM1 &dm)>;
// Runs after the modal display, before the window is freed (entries that
// answer with a result read it from their window here).
using WindowClosed = std::function<void(tdv::ui::Form &form)>;

// `entryName` labels the entry in the error log.
EntryResult RunEntryPoint(const char *entryName, const EntryArgs &args, const EntryOptions &options,
                          const WindowMaker &makeWindow, const WindowClosed &closed = {});

// The caller token of this build equals `token` (null never does).
bool TokenMatches(const char *token);
// The live window `handle` designates, as its top-level window; null for 0 or
// for a value that is not a widget of this application (it is never
// dereferenced before that check).
QWidget *OwnerFromHandle(quintptr handle);
// A zero-terminated UTF-8 text of the caller as a QString (null: empty),
// cut to `maxLength` characters when that is not negative.
QString EntryText(const char *text, int maxLength = -1);

} // namespace tdv::libs
