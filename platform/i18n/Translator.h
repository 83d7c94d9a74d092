#pragma once
// Run-time translation of windows and messages.
//
// One process-wide Translator holds the active language and the translation
// store. Windows attach themselves once (attachTranslation); their captions
// then follow the language at creation and at every change, on the same
// widgets, and their layout runs right to left in Arabic. Message texts are
// looked up by key ("strmsg...", "strstr...") in the window's or module's
// section, in the active language with the French text as fallback.
//
// Keys of a section that name controls: "<objectName>.<Property>", or the bare
// property for the form itself ("Caption" is the window title). Properties:
//   Caption, Text, Title  the visible text: window title of the form and of
//                         other top-level windows, text of a button, label or
//                         action, title of a group box or menu, tab text of a
//                         tab page or tool-box page, text of a line edit
//   Hint                  the tool tip
//   Tab<N>                text of tab N (from 0) of a tab widget or tab bar
//   Items                 item texts of a combo or list box, one per line (\n)
//   Column<N>             header text of column N (from 0) of a table, tree
//                         or any item view
//   anything else         the string property of that name, first letter in
//                         lower case (PlaceholderText -> placeholderText)
// Keys whose control is missing are skipped: a store may describe controls
// that a window builds only in some modes.

#include "platform/i18n/TranslationStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace tdv::i18n {

class Translator : public QObject {
    Q_OBJECT
public:
    static Translator &instance();

    int language() const { return language_; }
    // 1 French, 2 English, 3 Arabic; anything else throws std::invalid_argument
    // and changes nothing. A change also sets the application's layout
    // direction and emits languageChanged.
    void setLanguage(int language);
    Qt::LayoutDirection layoutDirection() const;

    const TranslationStore &store() const { return *store_; }
    // Replaces the store; attached windows take the new texts at once.
    void setStore(TranslationStore store);
    // Loads <program folder>/base/lang.sib (or `path`); throws FileFormatError
    // and keeps the previous store when the file is missing or faulty.
    void loadStore(const QString &path = {});
    static QString defaultStorePath();

    // The text of `key` in `module` in the active language (French when the
    // language has none); `fallback` when the store lacks the key.
    QString message(const QString &module, const QString &key, const QString &fallback) const;
    // Same, with the key itself as the fallback so that a missing text shows.
    QString message(const QString &module, const QString &key) const;

Q_SIGNALS:
    void languageChanged(int language);
    void storeChanged();

private:
    Translator();
    int language_ = French;
    std::shared_ptr<const TranslationStore> store_;
};

// Shorthands for the process-wide translator.
int language();
void setLanguage(int language);
QString message(const QString &module, const QString &key);
QString message(const QString &module, const QString &key, const QString &fallback);
// Texts chosen in code by language: English for 2, French otherwise.
QString byLanguage(const QString &french, const QString &english);

// Applies the section `module` in the active language to `form` and every
// descendant carrying an objectName, and sets the form's layout direction.
void translateWidget(QWidget *form, const QString &module);
void translateWidget(QWidget *form, const QString &module, int language);

// Keeps a window translated: created by attachTranslation as a child of the
// form, so it lives and dies with it.
class TranslationBinding : public QObject {
    Q_OBJECT
public:
    // The section name given at attachment; empty when found from the form.
    QString module() const { return module_; }
    // Translates now, then runs the window's own update (texts it computes).
    void retranslate();

private:
    friend TranslationBinding *attachTranslation(QWidget *, const QString &, std::function<void()>);
    TranslationBinding(QWidget *form, const QString &module, std::function<void()> onRetranslate);
    QPointer<QWidget> form_;
    QString module_;
    std::function<void()> onRetranslate_;
};

// Translates `form` now and again at every language or store change, without
// rebuilding it. Without `module`, the section is the first the store has of
// the form's objectName, its class name (no namespace) and "T" + objectName
// (a form named fmPassWord finds [TfmPassWord]). `onRetranslate`
// runs after each translation (the window reloads the texts it keeps, as its
// own update of strings would). Attaching again replaces module and callback.
TranslationBinding *attachTranslation(QWidget *form, const QString &module = {},
                                      std::function<void()> onRetranslate = {});

} // namespace tdv::i18n
