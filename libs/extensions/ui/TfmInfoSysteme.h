#pragma once
// "Informations système" (entry fmInfoSysteme): what support asks about the
// workstation, read from Linux (SystemFacts.h): folders, battery, memory and
// disks, the system and versions (distribution, kernel, Qt, database
// engine, the program), the machine's identification and the running
// processes. Filled when shown and again by "&Rafraîchir"; the lists are
// emptied before each filling, so nothing is listed twice.
//
//   TfmInfoSysteme w(owner, tdv::data::engineVersion(dm.Common()), {AppDir});
//   w.refresh();

#include "libs/extensions/ui/SystemFacts.h"
#include "platform/ui/Form.h"

class QLineEdit;
class QListWidget;
class QProgressBar;
class QTabWidget;

namespace annexa {

class TfmInfoSysteme : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmInfoSysteme(QWidget *owner, const QString &engineVersion, const QStringList &diskFolders);

    void refresh();
    // Where the facts are read (tests give a fixed tree).
    SystemSources sources;

    QTabWidget *pageSysInfo = nullptr;
    QList<QLineEdit *> folderEdits;
    QLineEdit *edtBatteryStatus = nullptr;
    QProgressBar *pgrsBatteryLife = nullptr;
    QLineEdit *edtPhysicalTotal = nullptr, *edtPhysicalFree = nullptr, *edtSwapTotal = nullptr,
              *edtSwapFree = nullptr;
    QProgressBar *pgrsMemLoad = nullptr, *pgrsSwapFileUsage = nullptr;
    QListWidget *lbDisks = nullptr;
    QLineEdit *edtDistribution = nullptr, *edtKernel = nullptr, *edtMachine = nullptr,
              *edtQtVersion = nullptr, *edtEngineVersion = nullptr, *edtProgramVersion = nullptr;
    QLineEdit *edtHostName = nullptr, *edtDomain = nullptr, *edtUserName = nullptr;
    QListWidget *lbMACAddresses = nullptr;
    QListWidget *lbProcesses = nullptr, *TasksListBox = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString engineVersion_;
    QStringList diskFolders_;
};

} // namespace annexa
