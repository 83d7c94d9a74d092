#pragma once
// The one-line input box: a caption, a prompt and a default text. It returns
// the text typed, or the default when the box is cancelled.

#include <QString>
#include <functional>

class QWidget;

namespace tdv::ui {

struct InputRecord {
    QString caption;
    QString prompt;
    QString defaultText;
};

QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText = {},
                 QWidget *owner = nullptr);

// Tests and unattended runs: the interceptor answers instead of the screen.
// Empty restores the screen.
using InputInterceptor = std::function<QString(const InputRecord &)>;
void setInputInterceptor(InputInterceptor interceptor);

} // namespace tdv::ui
