#pragma once
// Registration of the backup archive type with the desktop, the freedesktop
// way: a shared-mime-info package declares the type (*.bkp, any letter case)
// and a desktop entry offers the program to open it with "restore <file>",
// so that opening an archive starts the program on its restore command.

#include <QString>

namespace tdv::os {

QString backupMimeType(); // "application/x-tradivo-backup"

// $XDG_DATA_HOME, or ~/.local/share.
QString defaultDataHome();

// One argument of a desktop entry's Exec key: double-quoted, with '"', '`',
// '$' and '\' escaped inside the quotes and '%' doubled (as the field-code
// rule asks). The general string escaping of the value is applied by the
// writer, not here.
QString quoteExecArgument(const QString &argument);

// The Exec value as written in the file (string escapes applied): the quoted
// program followed by "restore %f". With a `programFolder`, the program is
// started through env with TRADIVO_HOME set to it, so that a file opened
// from the desktop reaches that installation whatever the desktop's
// environment holds.
QString restoreExecLine(const QString &programPath, const QString &programFolder = {});

// Writes <dataHome>/mime/packages/tradivo-backup.xml and
// <dataHome>/applications/tradivo-restore.desktop, then refreshes the
// desktop's caches with update-mime-database and update-desktop-database
// when they are installed (their absence or failure is not an error).
// `programPath` (and `programFolder` when given) must be an absolute path
// without control characters. Returns false with a message in `error` when
// a file cannot be written.
bool registerBackupFileType(const QString &programPath, const QString &dataHome = {},
                            QString *error = nullptr, const QString &programFolder = {});

} // namespace tdv::os
