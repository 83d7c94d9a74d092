#pragma once
// Company folder maintenance ("Maintenance de dossiers"): verify, rebuild,
// reindex or pack the tables of a folder chosen from the folder list, with
// the log shown and saved under the program folder's log folder. The work
// is done by tdv::data::TableRepair.

#include "platform/ui/Form.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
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
    QCheckBox *chkSkipVerif = nullptr;
    QPushButton *RebuildBtn = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    void chooseAlias(const QString &alias);
    // The run; returns the path of the saved log (empty when refused).
    // `ask` shows the closing boxes (tests pass false).
    QString RebuildBtnClick(bool ask = true);

private:
    QString text(const QString &key, const QString &french) const;
    std::unique_ptr<tdv::db::Database> folder_;
};
