#pragma once
// The per-user preferences window ("Préférences", entry fmPreference, level
// 5): the user's own row of SysDb (datalayer/folders/UserPreferences.h).
//
//   TfmPreference w(owner, dm.Database1, dm.Common());
//   w.nbJour->setValue(7); w.apply();     // false: refused (box shown), nothing saved
//   w.ok();                               // saves and closes; a refusal keeps it open
//
// The first save that goes through writes the journal row.

#include "datalayer/folders/UserPreferences.h"
#include "platform/ui/Form.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
namespace tdv::db {
class Database;
}

namespace annexa {

class TfmPreference : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmPreference(QWidget *owner, tdv::db::Database &company, tdv::db::Database &common);

    // "A&ppliquer": true when saved.
    bool apply();
    // "&OK": saves, then closes; a refused save keeps the window open.
    bool ok();
    // "Définir...": asks for the backup folder (chooseFolder, replaceable by
    // tests), refuses a root, the program folder or a missing one.
    void defineBackupFolder();
    std::function<QString()> chooseFolder;
    bool saved() const { return saved_; }
    UserPreferences values() const;

    QTabWidget *PageControl1 = nullptr;
    QCheckBox *chkArticleBloque = nullptr, *chkClientBloque = nullptr, *chkAlerteStock = nullptr,
              *chkAlerteTarif = nullptr, *chkAlerteStockDialog = nullptr;
    QRadioButton *rbPampZero = nullptr, *rbPampDernier = nullptr;
    QRadioButton *rbProduction = nullptr, *rbVente = nullptr;
    QCheckBox *chkStockNegatif = nullptr;
    QSpinBox *nbJour = nullptr;
    QLabel *lblBackupFolder = nullptr;
    QPushButton *cmdDefinir = nullptr;
    QRadioButton *rbUneFois = nullptr, *rbChaqueFermeture = nullptr;
    QLabel *lblLastBackup = nullptr, *lblLastRestore = nullptr, *lblBackupNumber = nullptr;
    QSpinBox *FileSize = nullptr;
    QCheckBox *chkAutoReindex = nullptr;
    QSpinBox *seRowHeight = nullptr, *seFontSize = nullptr;
    QCheckBox *chkShowHint = nullptr;
    QSpinBox *seHintPause = nullptr, *seHintHidePause = nullptr;
    QLineEdit *edConcat = nullptr;
    QLabel *lblExample = nullptr;

private:
    bool save();
    void showFolder();
    QString text(const char *key, const char *french) const;

    tdv::db::Database &company_;
    tdv::db::Database &common_;
    UserPreferences loaded_;
    QString backupFolder_;
    bool saved_ = false;
};

} // namespace annexa
