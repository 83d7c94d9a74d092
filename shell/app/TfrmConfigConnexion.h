#pragma once
// Connection settings ("Paramètre de connexion"): single workstation, server
// or client, and for a client the server and the share. Applying goes
// through tdv::data::applyConnectionSettings; the settings take effect at the
// next start. A second page lists the users, releases one left connected by
// a workstation that stopped and clears single-user access.

#include "platform/ui/Form.h"

class QLineEdit;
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
    QPushButton *cmdOk = nullptr;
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
};
