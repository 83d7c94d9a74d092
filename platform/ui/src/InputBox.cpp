/*
 * Asks the user for one line of text. When an interceptor is set through setInputInterceptor, it
 * instead hands the caption, prompt and default to it and returns its answer without showing a
 * dialog.
 */
#include "platform/ui/InputBox.h"

#include <QApplication>
#include <QInputDialog>

namespace tdv::ui {

namespace {
InputInterceptor &interceptor()
{
    static InputInterceptor answer;
    return answer;
}
} // namespace

QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText, QWidget *owner)
{
    if (interceptor())
        return interceptor()(InputRecord{caption, prompt, defaultText});
    QInputDialog box(owner ? owner : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    box.setInputMode(QInputDialog::TextInput);
    // Cancelling returns the default text, so a caller cannot tell a cancel from an unchanged
    // accept.
    if (box.exec() != QDialog::Accepted)
        return defaultText;
    return box.textValue();
}

void setInputInterceptor(InputInterceptor answer)
{
    interceptor() = std::move(answer);
}

} // namespace tdv::ui
