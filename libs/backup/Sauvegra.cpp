// The backup library: the backup and restore dialog of a company folder and
// the automatic-backup prompt, each through the frame of
// libs/common/EntryPoint.h.
#include "libs/backup/ops/CompanyBackup.h"
#include "libs/backup/ui/TfmBackup.h"
#include "libs/backup/ui/TfmWaitBackUp.h"
#include "libs/common/EntryPoint.h"

// 0 nothing done, 1 a backup was made, 2 a restore was made.
TRADIVO_ENTRY qint16 fmBackupRestore(quintptr appHandle, qint32 userId, qint32 language,
                                     const char *restoreFile, const char *alias, const char * /*aliasPath*/,
                                     const char *mode, const char *userName, const char *token,
                                     const char * /*installType*/, quintptr imageModule,
                                     quintptr stringModule)
{
    // Any mode other than exactly "backup" or "restore" returns 0 without showing a window.
    const QString modeText = tdv::libs::EntryText(mode);
    if (modeText != QLatin1String("backup") && modeText != QLatin1String("restore"))
        return 0;
    const auto windowMode =
        modeText == QLatin1String("backup") ? TfmBackup::Mode::Backup : TfmBackup::Mode::Restore;
    const QString file = tdv::libs::EntryText(restoreFile);
    const QString user = tdv::libs::EntryText(userName);
    qint16 result = 0;
    tdv::libs::EntryArgs args{appHandle, userId,  0,     language,    alias,
                              userName,  nullptr, token, imageModule, stringModule};
    // RunEntryPoint is given two callbacks: one that builds the dialog and one that reads it once
    // it is done. `result` is captured by reference, so the value returned is the one the second
    // callback set.
    tdv::libs::RunEntryPoint(
        "fmBackupRestore", args, {},
        [&](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            return std::make_unique<TfmBackup>(owner, windowMode, dm, userId, user, file);
        },
        [&](tdv::ui::Form &form) {
            const auto &window = static_cast<TfmBackup &>(form);
            // Only the action that matches the opening mode counts, so a backup dialog can never
            // report 2.
            if (windowMode == TfmBackup::Mode::Backup && window.BackupMade())
                result = 1;
            else if (windowMode == TfmBackup::Mode::Restore && window.RestoreMade())
                result = 2;
        });
    return result;
}
TRADIVO_ENTRY_SHAPE(fmBackupRestore, TBackupRestoreEntry)

// 1 when the user chose to close the folder without a backup, else 0.
TRADIVO_ENTRY qint32 ShowFormAutomaticBackUp(quintptr appHandle, qint32 userId, qint32 language,
                                             const char *alias, const char *userName, const char *token,
                                             quintptr imageModule, quintptr stringModule)
{
    qint32 result = 0;
    tdv::libs::EntryArgs args{appHandle, userId,  0,     language,    alias,
                              userName,  nullptr, token, imageModule, stringModule};
    tdv::libs::RunEntryPoint(
        "ShowFormAutomaticBackUp", args, {},
        [&](QWidget *owner, TDM1 &dm) -> std::unique_ptr<tdv::ui::Form> {
            // The user's last backup and backup path are read from the company database before the
            // prompt is built, and the prompt shows them.
            const tdv::backup::UserBackupSettings settings =
                tdv::backup::readUserBackupSettings(dm.Database1, userId);
            return std::make_unique<TfmWaitBackUp>(owner, settings.lastBackup, settings.backupPath);
        },
        [&](tdv::ui::Form &form) { result = static_cast<TfmWaitBackUp &>(form).SkipBackup() ? 1 : 0; });
    return result;
}
TRADIVO_ENTRY_SHAPE(ShowFormAutomaticBackUp, TAutomaticBackupEntry)
