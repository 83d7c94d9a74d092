#pragma once
// The error-log viewer: shows AppDir + "ErrorLog.txt" as it is. What is typed
// into the text is never written back; a missing file shows an empty text.

#include "platform/ui/Form.h"

class QPlainTextEdit;
class QPushButton;

class TfrmErrorLog : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmErrorLog(QWidget *owner = nullptr);
    ~TfrmErrorLog() override;

    int Execute() { return execute(); }

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadLog();
};
