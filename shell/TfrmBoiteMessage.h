#pragma once
// A question with two answers whose captions the caller chooses, and a cancel
// button. The caller sets the caption, lblMessage and the captions of
// cmdButtonYes and cmdButtonNo, then Execute gives 6 for the first button, 7
// for the second (also Escape) and 2 for "&Annuler".

#include "platform/ui/Form.h"

class QLabel;
class QPushButton;

class TfrmBoiteMessage : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmBoiteMessage(QWidget *owner = nullptr);
    ~TfrmBoiteMessage() override;

    int Execute() { return execute(); }

    QLabel *imgQuestion = nullptr;
    QLabel *lblMessage = nullptr;
    QPushButton *cmdButtonYes = nullptr;
    QPushButton *cmdButtonNo = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
