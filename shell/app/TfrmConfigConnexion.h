#pragma once
// Connection settings ("Paramètre de connexion"): single workstation, server
// or client, for a client the host and the share, and for a server or a
// client the database server. Applying goes through
// tdv::data::applyConnectionSettings; the settings take effect at the next
// start. The pages "Moteur" and "Bases de données" show the engine's status,
// configuration and databases (saved as an engine report); the page
// "Utilisateurs" lists the users, releases one left connected by a
// workstation that stopped and clears single-user access. Passwords are
// typed, never shown: an empty database password keeps the stored one.

#include "platform/ui/Form.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QPushButton;
class QRadioButton;

class TfrmConfigConnexion : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmConfigConnexion(QWidget *owner = nullptr);
    ~TfrmConfigConnexion() override;

    QRadioButton *rbLocal = nullptr;
    QRadioButton *rbServer = nullptr;
    QRadioButton *rbClient = nullptr;
    QLineEdit *edComputerName = nullptr;
    QLineEdit *edUser = nullptr;
    QLineEdit *edPwd = nullptr;
    QLineEdit *edFolder = nullptr;
    QLineEdit *edDrive = nullptr; // where the share is reached on this workstation
    QLineEdit *edPath = nullptr;
    // The database server of a server or client installation.
    QGroupBox *gbDatabaseServer = nullptr;
    QLineEdit *edDbHost = nullptr;
    QSpinBox *edDbPort = nullptr;
    QLineEdit *edDbPrefix = nullptr;
    QLineEdit *edDbUser = nullptr;
    QLineEdit *edDbPwd = nullptr;
    QPushButton *cmdOk = nullptr;
    // Pages "Moteur" and "Bases de données".
    QListWidget *listStatus = nullptr;
    QListWidget *listSysConfig = nullptr;
    QListWidget *listBase = nullptr;
    QPushButton *cmdSave = nullptr;
    // Page "Utilisateurs": who is flagged as connected, and the two releases.
    QTabWidget *PageControl1 = nullptr;
    QTableWidget *gridUsers = nullptr;
    QPushButton *cmdUnlockUser = nullptr;
    QPushButton *cmdDisableSingleAccess = nullptr;

    // True when the settings were written.
    bool cmdOkClick();
    // Releases the user of the selected row; true when released.
    bool cmdUnlockUserClick();
    void cmdDisableSingleAccessClick();
    void refreshUsers();
    void refreshEngine();
    // Saves the engine report as info_app.txt in `folder` (asked when
    // empty); the path written, or empty.
    QString cmdSaveClick(const QString &folder = {});

private:
    void showTypeFields();
};
