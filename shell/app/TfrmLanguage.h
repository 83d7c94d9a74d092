#pragma once
// "Application language": chooses the interface language written to
// setup.ini. The running program keeps its language until it is started
// again; the caller says so after an OK.
//
//   TfrmLanguage form(mainWindow);
//   if (form.execute() == tdv::ui::mrOk) ...   // setup.ini written when changed

#include "platform/ui/Form.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

class TfrmLanguage : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmLanguage(QWidget *owner = nullptr);
    ~TfrmLanguage() override;

    QGroupBox *RadioGroup1 = nullptr;  // "Select your interface language"
    QRadioButton *rbFrench = nullptr;  // "Française"
    QRadioButton *rbEnglish = nullptr; // "&English"
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void cmdOkClick();

    int previousLanguage_ = 1;
};
