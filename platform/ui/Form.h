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

    // The window's texts: `key` of its own section of the translation store
    // (its system name), the French text when the store has none.
    //   refuseBox(text("strstrInformation", "Information"), text("strmsgEnterEmail", "Renseignez ..."));
    QString text(const char *key, const QString &french) const;
    QString text(const QString &key, const QString &french) const;
    // The store's text alone (no French text in the code).
    QString text(const char *key) const;

    // A refusal: warning beep, the box, then the silent abort: the command
    // ends and the window keeps its state.
    [[noreturn]] static void refuseBox(const QString &caption, const QString &message,
                                       Icon icon = Icon::Warning);
    // The same box and beep without the abort, for a command that goes on
    // or returns (always false, so that `return warnBox(...)` says "refused").
    static bool warnBox(const QString &caption, const QString &message, Icon icon = Icon::Warning);
    // A question answered Yes or No: a plain beep (the warning sound when
    // `warning`), true on Yes.
    static bool askYesNo(const QString &caption, const QString &question, bool warning = false,
                         Icon icon = Icon::Question);
    // An end-of-work or information message: a plain beep and the box.
    static void informBox(const QString &caption, const QString &message);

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

// A text of any section of the translation store (`module`), the French text
// when the store has none: for code that is not a window of that section.
QString moduleText(const QString &module, const QString &key, const QString &french);

// The texts of one section, for a panel or a file of helpers that reads
// always the same section:
//   const tdv::ui::Texts text(QStringLiteral("HelpLinks"));
//   ... text("strmsgNoBrowser", "Aucun navigateur n'a pu être ouvert.")
class Texts {
public:
    explicit Texts(QString module) : module_(std::move(module)) {}
    QString operator()(const char *key, const QString &french) const;
    QString operator()(const QString &key, const QString &french) const;
    // The store's text alone.
    QString operator()(const char *key) const;
    QString module() const { return module_; }

private:
    QString module_;
};

// Gives `widget` its system name and returns it: auto *ok = named(new QPushButton, "cmdOk").
template <typename W> W *named(W *widget, const QString &objectName)
{
    widget->setObjectName(objectName);
    return widget;
}

} // namespace tdv::ui
