/*
 * Shows a modal message box and maps the user's answer to the mr result codes. When an interceptor
 * is set through setMessageInterceptor, the same record goes to it and it answers in place of the
 * user. The text's \r characters become line breaks before either path, so an interceptor sees the
 * text the box would show.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/Cursors.h"

#include <QApplication>
#include <QMessageBox>

namespace tdv::ui {

namespace {
MessageInterceptor &interceptor()
{
    static MessageInterceptor i;
    return i;
}
} // namespace

void setMessageInterceptor(MessageInterceptor i)
{
    interceptor() = std::move(i);
}

int messageBox(const QString &caption, const QString &text, Icon icon, Buttons buttons, QWidget *owner)
{
    MessageRecord rec{caption, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), icon, buttons};
    // A box always shows the normal arrow, whatever wait is going on.
    NormalCursor normal;
    if (interceptor())
        return interceptor()(rec);
    QMessageBox box(owner ? owner : QApplication::activeWindow());
    box.setWindowTitle(rec.caption);
    box.setText(rec.text);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::None:
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    // Any other result, Cancel included, counts as mrCancel.
    default:
        return mrCancel;
    }
}

// Both beeps give the same system sound.
void warningBeep()
{
    QApplication::beep();
}
void defaultBeep()
{
    QApplication::beep();
}

} // namespace tdv::ui
