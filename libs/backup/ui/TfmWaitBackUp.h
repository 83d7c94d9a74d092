#pragma once
// The automatic-backup prompt shown when a company folder is closed: a
// count-down of 20 seconds that lets the user skip the backup. Doing
// nothing backs up (the window closes itself 21 seconds after it opened).
// The window only reports the choice; the caller makes the backup.

#include "platform/ui/Form.h"

#include <QDate>

class QLabel;
class QPushButton;
class QTimer;

class TfmWaitBackUp : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmWaitBackUp(QWidget *owner, const QDate &lastBackup, const QString &backupPath);

    // True when the user chose to go on without a backup.
    bool SkipBackup() const { return skip_; }
    // One second of the count-down (the timer calls it).
    void Timer1Timer();
    int Remaining() const { return counter_; }

    QLabel *lblTexte1 = nullptr;
    QLabel *Label4 = nullptr; // date of the last backup
    QLabel *Label5 = nullptr; // backup folder
    QPushButton *cmdBackup = nullptr;
    QPushButton *cmdNoBackUp = nullptr;
    QTimer *Timer1 = nullptr;

    void reject() override; // no Escape: the prompt ends by a choice or the count-down

private:
    void finish(bool skip);

    qint16 counter_ = 20;
    bool skip_ = false;
};
