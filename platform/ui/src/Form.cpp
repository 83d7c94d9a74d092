/*
 * A dialog base that follows the application's language direction, reports its outcome as a modal
 * result code, and offers helpers for button rows, translated texts and message boxes. Every way
 * of closing, through done, accept, reject or setModalResult, passes through done(), which maps
 * QDialog's rejection to mrCancel and asks canClose(); a refusal or a throwing check keeps the
 * window open with mrNone. A process-wide show hook, set with setShowHook, runs once per form on
 * its first show.
 */
#include "platform/ui/Form.h"

#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"

#include <QBoxLayout>
#include <QPushButton>

namespace tdv::ui {

namespace {
std::function<void(Form *)> &showHook()
{
    // One hook shared by every form, created on first use.
    static std::function<void(Form *)> hook;
    return hook;
}
} // namespace

Form::Form(QWidget *owner, const QString &systemName) : QDialog(owner)
{
    setObjectName(systemName);
    // Applied at once and again on each language change.
    followLanguage();
    connect(&i18n::Translator::instance(), &i18n::Translator::languageChanged, this, &Form::followLanguage);
}

Form::~Form() = default;

void Form::followLanguage()
{
    setLayoutDirection(i18n::Translator::instance().layoutDirection());
}

void Form::setShowHook(std::function<void(Form *)> hook)
{
    showHook() = std::move(hook);
}

int Form::execute()
{
    // Cleared before running so a result from an earlier run is not reported.
    modalResult_ = mrNone;
    return exec();
}

void Form::setModalResult(int result)
{
    // mrNone does not close the form; it only clears the recorded result.
    if (result == mrNone) {
        modalResult_ = mrNone;
        return;
    }
    done(result);
}

void Form::done(int result)
{
    // QDialog's own Accepted (1) is mrOk; its Rejected (0) is a cancel.
    const int mr = result == QDialog::Rejected ? int(mrCancel) : result;
    bool allowed = true;
    // A check that throws counts as a refusal.
    if (!guarded([&] { allowed = canClose(); }) || !allowed) {
        modalResult_ = mrNone;
        return;
    }
    modalResult_ = mr;
    QDialog::done(mr);
}

void Form::accept()
{
    done(mrOk);
}

void Form::reject()
{
    done(mrCancel);
}

void Form::showEvent(QShowEvent *event)
{
    if (!shownOnce_) {
        shownOnce_ = true;
        // Runs only on the first show, not when a hidden form is shown again.
        if (showHook())
            guarded([this] { showHook()(this); });
    }
    QDialog::showEvent(event);
}

QHBoxLayout *Form::buttonRow()
{
    if (buttonRow_)
        return buttonRow_;
    // Buttons go into an existing box layout or a new vertical one; any other layout kind gets no
    // row, and addButton then leaves the button outside any layout.
    auto *outer = qobject_cast<QBoxLayout *>(layout());
    if (!outer) {
        if (layout())
            return nullptr; // the window lays itself out in another way
        outer = new QVBoxLayout(this);
    }
    buttonRow_ = new QHBoxLayout;
    // The leading stretch pushes the buttons to the trailing edge.
    buttonRow_->addStretch(1);
    outer->addLayout(buttonRow_);
    return buttonRow_;
}

QPushButton *Form::addButton(const QString &objectName, const QString &text, int modalResult,
                             QBoxLayout *layout)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(objectName);
    // Not auto-default, so a button does not become the default just by taking focus.
    button->setAutoDefault(false);
    // A result button closes through setModalResult, and so through canClose.
    if (modalResult != mrNone)
        connect(button, &QPushButton::clicked, this, [this, modalResult] { setModalResult(modalResult); });
    if (QBoxLayout *target = layout ? layout : buttonRow())
        target->addWidget(button);
    return button;
}

void Form::translate(const QString &module, std::function<void()> onRetranslate)
{
    // An empty module name falls back to the form's object name.
    i18n::attachTranslation(this, module.isEmpty() ? objectName() : module, std::move(onRetranslate));
}

QString Form::text(const char *key, const QString &french) const
{
    return moduleText(objectName(), QString::fromLatin1(key), french);
}

QString Form::text(const QString &key, const QString &french) const
{
    return moduleText(objectName(), key, french);
}

QString Form::text(const char *key) const
{
    return i18n::message(objectName(), QString::fromLatin1(key));
}

void Form::refuseBox(const QString &caption, const QString &message, Icon icon)
{
    warnBox(caption, message, icon);
    abortSilently();
}

bool Form::warnBox(const QString &caption, const QString &message, Icon icon)
{
    warningBeep();
    messageBox(caption, message, icon);
    // Always false, so a failing check can end with it in one statement.
    return false;
}

bool Form::askYesNo(const QString &caption, const QString &question, bool warning, Icon icon)
{
    if (warning)
        warningBeep();
    else
        defaultBeep();
    // Any answer other than mrYes gives false.
    return messageBox(caption, question, icon, Buttons::YesNo) == mrYes;
}

void Form::informBox(const QString &caption, const QString &message)
{
    defaultBeep();
    messageBox(caption, message, Icon::Information);
}

QString moduleText(const QString &module, const QString &key, const QString &french)
{
    return i18n::message(module, key, french);
}

QString Texts::operator()(const char *key, const QString &french) const
{
    return i18n::message(module_, QString::fromLatin1(key), french);
}

QString Texts::operator()(const QString &key, const QString &french) const
{
    return i18n::message(module_, key, french);
}

QString Texts::operator()(const char *key) const
{
    return i18n::message(module_, QString::fromLatin1(key));
}

} // namespace tdv::ui
