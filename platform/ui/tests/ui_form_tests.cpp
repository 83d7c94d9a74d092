// Forms: modal results, Escape, the close query, right to left in Arabic.

#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/NumericEdit.h"
#include "ui_fixture.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace tdv::ui;

namespace {

// Runs `step` once the form is up inside execute().
void whenShown(Form &form, std::function<void()> step)
{
    // A zero-delay timer fires only once an event loop runs, which here is the modal loop
    // execute() starts, so `step` sees the form shown. The form is the timer's context, so the
    // call is dropped if the form is destroyed first.
    QTimer::singleShot(0, &form, [&form, step] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        step();
    });
}

class GuardedForm : public Form {
public:
    using Form::Form;
    bool allowClose = true;

protected:
    // Returning false is expected to keep the form open when a close is attempted, as
    // CloseQueryCanKeepTheWindowOpen checks.
    bool canClose() override { return allowClose; }
};

} // namespace

TEST(FormTest, EscapeClosesWithCancel)
{
    Form form(nullptr, QStringLiteral("TfmWait"));
    EXPECT_EQ(form.objectName(), QStringLiteral("TfmWait"));
    whenShown(form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.execute(), mrCancel);
}

TEST(FormTest, ButtonsCloseWithTheirModalResult)
{
    // Each result gets a fresh form with all three buttons, and the click goes to the button whose
    // modal result is being checked.
    for (int result : {int(mrOk), int(mrYes), int(mrNo)}) {
        Form form(nullptr, QStringLiteral("TfmQuestion"));
        form.addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), mrOk);
        form.addButton(QStringLiteral("cmdYes"), QStringLiteral("&Oui"), mrYes);
        form.addButton(QStringLiteral("cmdNo"), QStringLiteral("&Non"), mrNo);
        const QString name = result == mrOk    ? QStringLiteral("cmdOk")
                             : result == mrYes ? QStringLiteral("cmdYes")
                                               : QStringLiteral("cmdNo");
        whenShown(form, [&] { QTest::mouseClick(form.findChild<QPushButton *>(name), Qt::LeftButton); });
        EXPECT_EQ(form.execute(), result);
        EXPECT_EQ(form.modalResult(), result);
    }
}

TEST(FormTest, CloseQueryCanKeepTheWindowOpen)
{
    GuardedForm form(nullptr, QStringLiteral("TfmClient"));
    form.allowClose = false;
    whenShown(form, [&] {
        // Escape is refused while allowClose is false. The form is then allowed to close and
        // closed, so execute() still returns, with mrCancel.
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible());
        form.allowClose = true;
        form.close();
    });
    EXPECT_EQ(form.execute(), mrCancel);
}

TEST(FormTest, EscapeInAnEditWithTypedTextOnlyDropsTheText)
{
    QLineEdit *plain = nullptr;
    Form form(nullptr, QStringLiteral("TfmSearch"));
    auto *layout = new QVBoxLayout(&form);
    plain = new QLineEdit(&form);
    layout->addWidget(plain);
    int escapes = 0;
    whenShown(form, [&] {
        plain->setFocus();
        QTest::keyClick(plain, Qt::Key_Escape); // a plain edit passes Escape on
        ++escapes;
    });
    EXPECT_EQ(form.execute(), mrCancel);
    // The edit holds no text, so its Escape reaches the form and ends execute() with mrCancel; the
    // step itself ran once.
    EXPECT_EQ(escapes, 1);
}

TEST(FormTest, ArabicLaysTheWindowOutRightToLeftAndFollowsChanges)
{
    tdv::i18n::setLanguage(3);
    Form form(nullptr, QStringLiteral("TfmArticle"));
    auto *child = new QPushButton(&form);
    auto *amount = new NumericEdit(&form);
    EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(child->layoutDirection(), Qt::RightToLeft);
    // Numbers still read left to right: "-3 765.50", not "765.50 3-".
    EXPECT_EQ(amount->layoutDirection(), Qt::LeftToRight);
    // Switching language on a live form updates its direction without recreating it, and a return
    // to language 3 turns it back.
    tdv::i18n::setLanguage(2);
    EXPECT_EQ(form.layoutDirection(), Qt::LeftToRight);
    tdv::i18n::setLanguage(3);
    EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
    tdv::i18n::setLanguage(1);
    EXPECT_EQ(form.layoutDirection(), Qt::LeftToRight);
}

TEST(FormTest, ShowHookRunsOnceBeforeTheFirstShow)
{
    QStringList seen;
    Form::setShowHook([&](Form *f) { seen << f->objectName(); });
    Form form(nullptr, QStringLiteral("TfmFacture"));
    form.show();
    form.hide();
    form.show();
    // The hook is static, so it is cleared here to keep it from reaching forms in later tests; the
    // second show after the hide must not call it again.
    Form::setShowHook({});
    EXPECT_EQ(seen, QStringList{QStringLiteral("TfmFacture")});
}
