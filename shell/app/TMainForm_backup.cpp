// The main window's backup commands: the backup and restore commands of the
// folder menu (handed to the backup library) and the automatic backup made
// when a folder is closed. The work itself is done by
// libs/backup/ops/CompanyBackup.h.
#include "shell/app/TMainForm.h"

#include "libs/backup/ops/CompanyBackup.h"
#include "shell/LibraryCall.h"
#include "shell/TfmWait.h"
#include "shell/app/TfmListeDossier.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using tdv::ui::Buttons;
using tdv::ui::Icon;
using tdv::ui::messageBox;

namespace {

// Translated text for a key, looked up through TMainForm::Text; each key here is a plain ASCII
// literal.
QString T(const char *key)
{
    return TMainForm::Text(QString::fromLatin1(key));
}

} // namespace

// Automatic backups always go into a fixed subfolder of BackupPath; RunAutomaticBackup checks that
// BackupPath is a real directory before it builds this path.
QString TMainForm::AutomaticBackupFolder()
{
    return BackupPath + QStringLiteral("/Quelsor/Sauvegarde");
}

// A backup recorded during this session answers at once, with no disk access; otherwise the backup
// library is asked whether the automatic folder already holds an archive for this alias and
// today's date.
bool TMainForm::todaysBackupExists() const
{
    const QDate today = QDate::currentDate();
    if (LastBackupDate == today)
        return true;
    return tdv::backup::backupExistsFor(AutomaticBackupFolder(), AliasName, today);
}

// Returns false with no message when NbDayForBackup is 0 or no data module exists; every later
// failure beeps, shows a box and returns false, and only a finished backup is logged and returns
// true.
bool TMainForm::RunAutomaticBackup()
{
    if (NbDayForBackup == 0 || !DataModule1)
        return false;
    TDataModule1 &dm = *DataModule1;
    // BackupPath itself must already exist: only the subfolder below it is created, so a missing
    // or unmounted backup drive is reported instead of being made.
    if (BackupPath.isEmpty() || !QFileInfo(BackupPath).isDir()) {
        tdv::ui::warningBeep();
        messageBox(T("strstrError"), T("strmsgCannotBackup"), Icon::Error);
        return false;
    }
    const QString target = AutomaticBackupFolder();
    // mkpath creates every missing level and also returns true when the folder is already there,
    // so a second backup on the same day does not fail here.
    if (!QDir().mkpath(target)) {
        tdv::ui::warningBeep();
        messageBox(T("strstrError"), T("strmsgCannotBackup") + QStringLiteral("\r") + target, Icon::Error);
        return false;
    }

    TfmWait wait(this);
    wait.setWindowTitle(T("strstrServiceMaintenance"));
    wait.Label1->setText(T("strstrBackingUpDataOf") + QStringLiteral(" ... ") + AliasName);
    // The bar counts per mille, so the progress callback can map any byte total onto the fixed
    // range 0 to 1000.
    wait.PbProgress->setRange(0, 1000);
    wait.PbProgress->setValue(0);
    wait.PbProgress->show();
    wait.show();
    // Paints the wait box while mouse and keyboard input stay queued, so the user cannot start
    // another command during the backup.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    tdv::backup::BackupRequest request;
    request.company = &dm.mydb;
    request.userName = UserName;
    request.userId = UserId;
    request.targetFolder = target;
    request.automatic = true;
    // Scales position to the 0 to 1000 range in 64-bit arithmetic: 3 of 12 parts gives 3 × 1000 /
    // 12 = 250. A total of 0 shows a full bar instead of dividing by zero.
    request.callbacks.progress = [&wait](qint64 position, qint64 total) {
        wait.PbProgress->setValue(total > 0 ? int(position * 1000 / total) : 1000);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    try {
        // The wait cursor lives only inside the try block, so it is restored before any error box
        // appears.
        tdv::ui::WaitCursor cursor;
        request.common = dm.Session1.openDatabase(QStringLiteral("quelsor"));
        const tdv::backup::BackupResult result = tdv::backup::backupCompany(request);
        // The number, date and archive are stored only when backupCompany returns normally;
        // todaysBackupExists then reads LastBackupDate without touching the disk.
        NoBackupFile = result.userNumber;
        LastBackupDate = request.today;
        LastBackupFile = result.archive;
    } catch (const tdv::backup::ArchiveError &e) {
        // The progress box is hidden first so it does not stay on top of the error box while that
        // box waits for the user.
        wait.hide();
        tdv::ui::warningBeep();
        messageBox(T("strstrError"), T("strmsgCannotBackup") + QStringLiteral("\r") + e.text(), Icon::Error);
        return false;
    } catch (const tdv::db::EngineError &e) {
        wait.hide();
        WriteErrorLog(e.message(), QStringLiteral("TMainForm.RunAutomaticBackup"));
        tdv::ui::warningBeep();
        messageBox(T("strstrError"), e.message(), Icon::Error);
        return false;
    }
    dm.LogTransaction(T("strstrBackingUpFolder") + QLatin1Char(' ') + AliasName);
    return true;
}

// Closes an open folder first without the automatic backup (skipBackup true), since the user is
// about to make one. Then it needs the installation finished, a login and level 4, and it always
// ends by offering the open-folder list.
void TMainForm::mnSaveClick()
{
    if (!DataModule1)
        return;
    if (DossierOpen) {
        ResetShellToClosed();
        CloseDossier(true);
        showClosingMessage();
    }
    if (FirstStart) {
        tdv::ui::warningBeep();
        messageBox(T("strstrInformation"), T("strmsgMustFinishInstallation"), Icon::Information);
        return;
    }
    // With true, the session is restarted on the network directory before the login reads the
    // common database.
    activateSession(true);
    if (!AskPassword(T("strstrBackingUpFolder")))
        return;
    // When CheckAccessLevel throws, requireLevel clears the user's connected row and rethrows, so
    // nothing below runs.
    requireLevel(4);
    // The login flags the user connected. That flag is cleared here because the folder is not
    // opened for work; a failure stops the command silently.
    disconnectUserRowOrAbort(QStringLiteral("TMainForm.mnSaveClick"));
    BackupRestoreDossier(true, QString());
    mnOpenDossierClick();
}

// Unlike the save command, this one checks for a finished installation first and asks before
// closing an open folder. It closes with skipBackup false, so the usual automatic backup may still
// run.
void TMainForm::mnRestaurerClick()
{
    if (!DataModule1)
        return;
    if (FirstStart) {
        tdv::ui::warningBeep();
        messageBox(T("strstrInformation"), T("strmsgMustFinishInstallation"), Icon::Information);
        return;
    }
    if (DossierOpen) {
        tdv::ui::warningBeep();
        if (messageBox(T("strstrConfirm"), T("strmsgConfirmCloseFloder"), Icon::Question, Buttons::YesNo,
                       this) != tdv::ui::mrYes)
            return;
        ResetShellToClosed();
        CloseDossier(false);
        showClosingMessage();
    }
    activateSession(true);
    if (!AskPassword(T("strstrRestoringFolder")))
        return;
    requireLevel(4);
    disconnectUserRowOrAbort(QStringLiteral("TMainForm.mnRestaurerClick"));
    // An empty file name means the library chooses the archive, and the extra confirmation in
    // BackupRestoreDossier is skipped.
    BackupRestoreDossier(false, QString());
    mnOpenDossierClick();
}

bool TMainForm::BackupRestoreDossier(bool backup, const QString &restoreFile)
{
    // Needs DataModule1 set; every caller in these files checks it first.
    TDataModule1 &dm = *DataModule1;
    // The folder is the user's choice, never a default; a restore over it
    // is confirmed once more with the folder and the file named.
    tdv::db::Table &folders = dm.table_alias;
    // The list dialog is destroyed at the end of the block, before the chosen row of table_alias
    // is read below.
    int choice = 0;
    {
        TfmListeDossier list(this);
        list.SetMode(TfmListeDossier::Pick);
        list.SetPicture(QStringLiteral("FLOPPY2"));
        list.setWindowTitle(backup ? T("strstrBackingUpFolder") : T("strstrRestoringFolder"));
        list.lblInfo->setText(backup ? T("strstrSelectBackUpFolder") : T("strstrSelectRestoreFolder"));
        list.lblInfo->show();
        list.cmdOk->setText(QStringLiteral("&OK"));
        choice = chooseFolder(list);
    }
    // Cancel, or a table with no rows (so no current record to read an alias from), closes the
    // table and the session and reports that nothing was done.
    if (choice != tdv::ui::mrOk || folders.isEmpty()) {
        folders.close();
        closeSession();
        return false;
    }
    // After the dialog closes with OK, the current record of table_alias is the folder the user
    // picked.
    const QString alias = folders.fieldByName(QStringLiteral("Nom_alias"))->asString();
    if (!backup && !restoreFile.isEmpty()) {
        tdv::ui::warningBeep();
        if (messageBox(T("strstrConfirm"),
                       T("strmsgConfirmRestoreInto") + QStringLiteral("\r") + T("strstrFolder") +
                           QStringLiteral(" : ") + alias + QStringLiteral("\r") + restoreFile +
                           QStringLiteral("\r") + T("strmsgDoYouConfirm"),
                       Icon::Warning, Buttons::YesNo, this) != tdv::ui::mrYes) {
            folders.close();
            closeSession();
            return false;
        }
    }
    // These fields must be set before the call: callBackupLibrary passes AliasPath to the library
    // and reopens the database on AliasName afterwards.
    AliasName = alias;
    BackupAlias = alias;
    AliasPath = tdv::db::EngineConfig::instance().aliasPath(alias);
    BackupMode = backup;

    // The outcome is not needed here. The database is closed again and marked closed right after,
    // even when callBackupLibrary has just reopened it.
    callBackupLibrary(backup, alias, restoreFile);
    folders.close();
    closeFolderDatabase();
    return true;
}

qint16 TMainForm::callBackupLibrary(bool backup, const QString &alias, const QString &restoreFile)
{
    // Closes the company database so the library can work on the folder through its own
    // connection. The outcome is 0 when nothing was done; 2 is logged as a restore and any other
    // non-zero value as a backup.
    TDataModule1 &dm = *DataModule1;
    AppHandle = quintptr(winId());
    dm.mydb.closeDataSets();
    // The library works on the folder through its own connection.
    dm.mydb.close();
    qint16 outcome = 0;
    // The UTF-8 copies stay alive in locals, so the constData pointers handed to the library
    // remain valid for the whole call.
    const QByteArray fileText = restoreFile.toUtf8(), aliasText = alias.toUtf8(),
                     pathText = AliasPath.toUtf8(), userText = UserName.toUtf8(),
                     installText = InstallType.toUtf8();
    // outcome keeps its initial 0 unless the lambda runs and the library entry returns another
    // value.
    CallLibraryEntry(TradivoLibrary::Sauvegra, "fmBackupRestore", [&](void *address) {
        outcome = reinterpret_cast<TBackupRestoreEntry>(address)(
            AppHandle, UserId, Language, fileText.constData(), aliasText.constData(), pathText.constData(),
            backup ? "backup" : "restore", userText.constData(), CallerToken(), installText.constData(),
            ImageModule, StringModule);
    });
    // Cleared whatever the outcome, so a failed or cancelled call does not leave the window in
    // backup mode.
    BackupMode = false;
    // After a backup or restore the company database is reopened on AliasName and the work is
    // logged; for example, outcome 2 logs the restore text followed by " : " and the alias.
    if (outcome != 0) {
        dm.mydb.close();
        dm.mydb.setAliasName(AliasName);
        dm.mydb.open();
        dm.LogTransaction((outcome == 2 ? T("strstrRestore") : T("strstrBackup")) + QStringLiteral(" : ") +
                          AliasName);
    }
    return outcome;
}

bool TMainForm::BackupOpenFolder()
{
    // Backs up the folder already open without showing the folder list. callBackupLibrary closes
    // the database; it reopens it only on a non-zero outcome, so the zero case reopens it here.
    if (!DataModule1 || !DossierOpen)
        return false;
    TDataModule1 &dm = *DataModule1;
    AliasPath = tdv::db::EngineConfig::instance().aliasPath(AliasName);
    BackupAlias = AliasName;
    BackupMode = true;
    const qint16 outcome = callBackupLibrary(true, AliasName, QString());
    if (outcome == 0) {
        // Nothing done: the folder stays open all the same.
        dm.mydb.setAliasName(AliasName);
        dm.mydb.open();
    }
    return outcome != 0;
}
