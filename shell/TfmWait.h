#pragma once
// The wait window: shows that a long operation runs, with an optional progress
// bar and cancel button. The caller creates it with an owner, sets it up
// through its controls, shows it (not modally), calls SetProgress as the work
// advances and frees it when the work ends.
//
//   fmWait = new TfmWait(this);
//   fmWait->PbProgress->setMaximum(count);
//   fmWait->PbProgress->show();
//   fmWait->cmdCancel->show();               // when the loop can be cancelled
//   fmWait->show();
//   for (int i = 0; i < count && !WaitCancelled; ++i) { ...; fmWait->SetProgress(i + 1); }
//   delete fmWait;
//
// Creating it clears WaitCancelled and MailCancelled; its cancel button sets
// WaitCancelled (the window stays open: the loop tests the flag).

#include "platform/ui/Form.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TfmWait : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmWait(QWidget *owner = nullptr);
    ~TfmWait() override;

    // Lets pending window messages through (so a click on cmdCancel reaches
    // WaitCancelled), moves PbProgress to `position` and repaints it, lets
    // messages through again, then does the same with PbProgress1.
    void SetProgress(int position);

    QLabel *Label1 = nullptr;            // "Traitement en cours... Veuillez patienter."
    QProgressBar *PbProgress = nullptr;  // 0 to 100 by default, hidden
    QProgressBar *PbProgress1 = nullptr; // shows its percentage, hidden
    QPushButton *cmdCancel = nullptr;    // hidden

protected:
    void showEvent(QShowEvent *event) override;
};

// The wait window the callers created and are showing.
inline TfmWait *fmWait = nullptr;
