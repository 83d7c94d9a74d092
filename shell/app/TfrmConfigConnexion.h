#pragma once
// Connection settings ("Paramètre de connexion"): single workstation, server
// or client, and for a client the server and the share. Applying goes
// through tdv::data::applyConnectionSettings; the settings take effect at the
// next start.

#include "platform/ui/Form.h"

class QLineEdit;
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

    // True when the settings were written.
    bool cmdOkClick();
};
