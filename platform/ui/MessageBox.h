#pragma once
// Message boxes with the system's title words and buttons, and the two beeps.
// Texts may use "\r" as the line break, as the stored messages do.

#include <QString>
#include <functional>

class QWidget;

namespace tdv::ui {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

// Modal results, as callers compare them.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct MessageRecord {
    QString caption;
    QString text; // with "\r" turned into "\n"
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

// Shows a modal box owned by `owner` (the active window when null) and
// returns the button chosen as a ModalResult.
int messageBox(const QString &caption, const QString &text, Icon icon = Icon::Information,
               Buttons buttons = Buttons::Ok, QWidget *owner = nullptr);

void warningBeep(); // the system's exclamation sound
void defaultBeep(); // the system's default sound

// Tests and unattended runs: every box goes to the interceptor instead of the
// screen and the interceptor's answer is returned. Empty restores the screen.
using MessageInterceptor = std::function<int(const MessageRecord &)>;
void setMessageInterceptor(MessageInterceptor interceptor);

} // namespace tdv::ui
