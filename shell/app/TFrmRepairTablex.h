#pragma once
// Company folder maintenance ("Maintenance de dossiers"): verify, rebuild,
// reindex or pack the tables of a folder chosen from the folder list, with
// the progress of each table, the log shown as it grows and saved under the
// program folder's log folder. The work is done by tdv::data::TableRepair.

#include "platform/ui/Form.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
namespace tdv::db {
class Database;
} // namespace tdv::db

class TFrmRepairTablex : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TFrmRepairTablex(QWidget *owner = nullptr);
    ~TFrmRepairTablex() override;

    QComboBox *AliasCombo = nullptr;
    QRadioButton *rbAllTable = nullptr;
    QRadioButton *rbTable = nullptr;
    QComboBox *TableCombo = nullptr;
    QRadioButton *rbRebuild = nullptr;
    QRadioButton *rbCompacter = nullptr;
    QRadioButton *rbReindex = nullptr;
    QRadioButton *rbDeleteRecord = nullptr; // "Nettoyage": shown, never offered
    QCheckBox *chkSkipVerif = nullptr;
    QPushButton *RebuildBtn = nullptr;
    QPushButton *cmdHelp = nullptr;
    QLabel *lblCreated = nullptr;
    QLabel *lblLocation = nullptr;
    QLabel *lblFolderSize = nullptr;
    QLabel *lblTableSize = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *MessageLB = nullptr;
    QProgressBar *PBRebuild = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    void chooseAlias(const QString &alias);
    // The run; returns the path of the saved log (empty when refused).
    // `ask` shows the closing boxes (tests pass false).
    QString RebuildBtnClick(bool ask = true);
    bool busy() const { return busy_; }

protected:
    bool canClose() override { return !busy_; }

private:
    void showTableSize();
    void showDescription();
    std::unique_ptr<tdv::db::Database> folder_;
    bool busy_ = false;
};
