#pragma once
// The confirmation box that can stop its question from being asked again
// (before a help page is opened). The caller sets the question (Label1) and
// calls Execute: 1 for OK, 2 for "&Annuler". OK with chkNoMoreMessage ticked
// stores SHOW_MESSAGE_URL false in the global settings (config_db of the
// common database "quelsor" in session "MaSession") and clears ShowMessageUrl.

#include "platform/ui/Form.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TfrmShowMessage : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmShowMessage(QWidget *owner = nullptr);
    ~TfrmShowMessage() override;

    int Execute() { return execute(); }

    QLabel *imgQuestion = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *chkNoMoreMessage = nullptr; // "Accéder directement et ne plus afficher ce message"
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void okClicked();
    void stopAsking();
};
