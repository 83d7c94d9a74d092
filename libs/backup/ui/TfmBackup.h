#pragma once
// The backup and restore dialog of one company folder ("backup" or
// "restore" mode). The work is done by the routines of
// libs/backup/ops/CompanyBackup.h; the window chooses, confirms, shows
// progress and reports.

#include "libs/backup/archive/BackupArchive.h"
#include "platform/ui/Form.h"

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TDM1;

class TfmBackup : public tdv::ui::Form {
    Q_OBJECT
public:
    enum class Mode { Backup, Restore };
    TfmBackup(QWidget *owner, Mode mode, TDM1 &dm, qint32 userId, const QString &userName,
              const QString &restoreFile);

    bool BackupMade() const { return backupMade_; }
    bool RestoreMade() const { return restoreMade_; }

    // OK: the operation of the mode (the boxes go through the message box,
    // so tests answer them).
    void cmdOkClick();
    void cmdOpenClick();

    QLineEdit *edDirectory = nullptr;
    QPushButton *cmdOpen = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
    QProgressBar *pbProgress = nullptr;
    QLabel *lblFile = nullptr;

private:
    void DoBackup();
    void DoRestore();
    void progress(qint64 position, qint64 total);
    tdv::backup::ArchiveCallbacks callbacks();
    // Runs the backup or the restore; a failure is shown and gives false.
    bool run(const std::function<void()> &operation);

    Mode mode_;
    TDM1 &dm_;
    qint32 userId_;
    QString userName_;
    bool backupMade_ = false;
    bool restoreMade_ = false;
};
