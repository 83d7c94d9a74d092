#pragma once
// Purge wizard ("Assistant de purge des fichiers"): six pages (introduction,
// client documents, supplier documents, other files, period, confirmation),
// then the chosen families are deleted from the open company folder by
// tdv::data::purgeCompany, each family in its own transaction. Before the
// run the user says whether the folder has been backed up; when not, the
// backup hook (the backup library's dialog for the open folder) is offered
// and the purge goes on only once it has been made.

#include "platform/ui/Form.h"

#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
namespace tdv::ui {
class DateEdit;
} // namespace tdv::ui

class TfmInitialiser : public tdv::ui::Form {
    Q_OBJECT
public:
    // `backupNow` backs the open folder up and says whether it did.
    explicit TfmInitialiser(QWidget *owner = nullptr, std::function<bool()> backupNow = {});
    ~TfmInitialiser() override;

    static constexpr int kPageCount = 6;

    QStackedWidget *PageControl1 = nullptr;
    QCheckBox *chkPeriode = nullptr;
    tdv::ui::DateEdit *edDateFrom = nullptr;
    tdv::ui::DateEdit *edDateTo = nullptr;
    QLabel *lblWarning = nullptr;
    QLabel *lblBackup = nullptr;
    QLabel *lblProgress = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *cmdHelp = nullptr;
    QPushButton *cmdPrevious = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdValider = nullptr;
    QPushButton *cmdCancel = nullptr;

    // The family boxes, in the order the families run.
    QList<QCheckBox *> familyBoxes() const { return families_; }
    QCheckBox *box(const QString &name) const;
    int page() const; // 1 .. kPageCount

    void cmdNextClick();
    void cmdPreviousClick();
    // The run; false when it was refused or stopped before deleting anything.
    bool cmdValiderClick();
    bool running() const { return running_; }

protected:
    bool canClose() override { return !running_; }

private:
    void showPage(int index);
    bool periodAccepted();
    void finish();

    std::function<bool()> backupNow_;
    QList<QCheckBox *> families_;
    QTimer *blink_ = nullptr;
    bool running_ = false;
};
