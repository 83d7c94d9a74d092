#pragma once
// The about box (entry fmAbout): a text of credits and contacts scrolling up
// on black, rebuilt from empty each time the window is activated, in the
// language of the call (French, English; no text for Arabic). "&Fermer" and
// Escape close it, and closing stops the scrolling.
//
//   TfmAbout about(owner, Language);
//   about.execute();

#include "platform/ui/Form.h"

#include <QStringList>

class QLabel;
class QTimer;

namespace annexa {

class TfmAbout : public tdv::ui::Form {
    Q_OBJECT
public:
    TfmAbout(QWidget *owner, int language);

    // Builds the text again from empty and starts the scrolling.
    void start();
    QStringList lines() const { return lines_; }
    bool scrolling() const;
    // The lines shown in `language` (1 French, 2 English, 3 none).
    static QStringList creditLines(int language);

    QLabel *ScrollText1 = nullptr;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void step();

    int language_;
    QStringList lines_;
    QWidget *viewport_ = nullptr;
    QTimer *timer_ = nullptr;
};

} // namespace annexa
