#pragma once
// Helpers shared by the dialog tests: the delivered translation store, boxes
// captured instead of shown, modal windows driven from inside their loop.

#include "platform/i18n/Translator.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace dialogtest {

// The texts of the windows as delivered, in French, loaded once per process.
inline void useDeliveredTexts(int language = 1)
{
    static bool loaded = false;
    if (!loaded) {
        tdv::i18n::Translator::instance().loadStore(QStringLiteral(TRADIVO_SOURCE_DIR "/base/lang.sib"));
        loaded = true;
    }
    tdv::i18n::setLanguage(language);
}

// Every box goes to `boxes` and is answered with `answer` while it lives.
class BoxRecorder {
public:
    explicit BoxRecorder(int answer = tdv::ui::mrOk)
    {
        tdv::ui::setMessageInterceptor([this, answer](const tdv::ui::MessageRecord &box) {
            boxes << box;
            return answer;
        });
    }
    ~BoxRecorder() { tdv::ui::setMessageInterceptor({}); }
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    QList<tdv::ui::MessageRecord> boxes;
};

// Returned by execute() when the action left the window open.
constexpr int StillOpen = 99;

// Shows `form` modally, runs `action` inside its event loop, and returns the
// modal result. A window the action does not close is closed with StillOpen,
// so a test fails instead of waiting for ever.
inline int runModal(tdv::ui::Form &form, const std::function<void()> &action)
{
    QTimer::singleShot(0, &form, [&form, action] {
        action();
        if (form.isVisible())
            QTimer::singleShot(0, &form, [&form] {
                if (form.isVisible())
                    form.done(StillOpen);
            });
    });
    return form.execute();
}

inline void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// The key as the user presses it in the window: to the focused control.
inline void press(QWidget *form, int key)
{
    QWidget *target = form->focusWidget() ? form->focusWidget() : form;
    QTest::keyClick(target, Qt::Key(key));
}

} // namespace dialogtest
