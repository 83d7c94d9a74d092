#pragma once
// The base of every window: a dialog created with an owner and a system name.
//
//   TfmWait form(mainWindow);            // objectName "TfmWait"
//   if (form.execute() == mrOk) ...      // 1 OK, 2 Cancel, 6 Yes, 7 No
//
// Escape, the close button and reject() close with mrCancel; buttons made by
// addButton with a modal result close with it (as the classic ModalResult
// buttons do). canClose() may keep the window open (the "close query").
// The layout runs right to left while the active language is Arabic (3) and
// follows language changes. Windows call translate() once their controls
// exist to take their captions from the translation store.

#include "platform/ui/MessageBox.h"

#include <QDialog>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QPushButton;

namespace tdv::ui {

class Form : public QDialog {
    Q_OBJECT
public:
    Form(QWidget *owner, const QString &systemName);
    ~Form() override;

    // Shows the window modally; returns its modal result.
    int execute();
    int modalResult() const { return modalResult_; }
    // A result other than mrNone closes the window with it.
    void setModalResult(int result);

    // The row of buttons at the bottom of the window (created on first use;
    // a window that lays out its own buttons need not use it).
    QHBoxLayout *buttonRow();
    // A push button named `objectName`, added to the button row (or to
    // `layout`); a modalResult other than mrNone closes the window with it.
    QPushButton *addButton(const QString &objectName, const QString &text, int modalResult = mrNone,
                           QBoxLayout *layout = nullptr);

    // Takes captions from the translation store section `module` (default:
    // the system name) now and at every language change; `onRetranslate`
    // reloads the texts the window computes itself.
    void translate(const QString &module = {}, std::function<void()> onRetranslate = {});

    // Run once for every form just before it is first shown (the data layer
    // formats the numeric edits here).
    static void setShowHook(std::function<void(Form *)> hook);

    void done(int result) override;
    void accept() override;
    void reject() override;

protected:
    // The close query: false keeps the window open.
    virtual bool canClose() { return true; }
    void showEvent(QShowEvent *event) override;

private:
    void followLanguage();

    int modalResult_ = mrNone;
    QHBoxLayout *buttonRow_ = nullptr;
    bool shownOnce_ = false;
};

// Gives `widget` its system name and returns it: auto *ok = named(new QPushButton, "cmdOk").
template <typename W> W *named(W *widget, const QString &objectName)
{
    widget->setObjectName(objectName);
    return widget;
}

} // namespace tdv::ui
