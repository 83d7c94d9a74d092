#pragma once
// The confirmation dialog before an irreversible operation (conversions
// between documents, validations, transfers). The caller sets the caption,
// the title (lblTitle, which blinks while the window is shown) and the
// explanation (Label1), and shows and clears chkFactureAnnulee when it wants
// that choice. Execute gives 1 for "&Oui" (which has the focus) and 7 for
// "&Non"; the caller reads chkFactureAnnulee after a yes.

#include "platform/ui/Form.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

class TfmTransfert : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmTransfert(QWidget *owner = nullptr);
    ~TfmTransfert() override;

    int Execute() { return execute(); }

    // Milliseconds the title stays shown, then hidden.
    static constexpr int BlinkInterval = 600;

    QLabel *lblTitle = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *chkFactureAnnulee = nullptr; // hidden by default
    QPushButton *cmdYes = nullptr;
    QPushButton *cmdNo = nullptr;
    QTimer *tmBlink = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};
