#pragma once
// The translation store (base/lang.sib): per window or data module, the
// captions and message texts by key, in French, English and Arabic.
//
// The file is UTF-8 text, one entry per line, meant to be read and diffed:
//
//   # a comment (whole lines only: '#' may appear inside texts)
//   [TfmPassWord]                  # a window or data module (comment allowed here)
//   Caption = Identification | Identification | تعريف
//   cmdOk.Caption = &OK | &OK | &موافق
//   strmsgWrongUserAccount = "Accès interdit. Votre compte est erroné ! " | Access denied !
//
// Texts are French | English | Arabic. A missing or empty English or Arabic
// text falls back to the French one. A bare text loses the blanks around it;
// quote it ("...") to keep leading or trailing spaces. Escapes, in bare and
// quoted texts: \\ backslash, \| bar, \" quote, \r and \n line breaks, \t tab,
// \s space. Section and key names are case-sensitive; a key may repeat in
// another section but not within one.

#include "platform/i18n/FileFormatError.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tdv::i18n {

// Language numbers as the settings and the library entry points carry them.
enum Language { French = 1, English = 2, Arabic = 3 };
constexpr int LanguageCount = 3;
inline bool isValidLanguage(int language)
{
    return language >= French && language <= Arabic;
}

class TranslationStore {
public:
    using Texts = std::array<QString, LanguageCount>; // French, English, Arabic

    // Throws FileFormatError naming the line of the first fault; the store is
    // left as it was.
    void load(const QString &path);
    // Same from text already in memory; sourceName names it in errors.
    void parse(const QString &text, const QString &sourceName = QStringLiteral("lang.sib"));
    static TranslationStore fromFile(const QString &path);
    static TranslationStore fromText(const QString &text,
                                     const QString &sourceName = QStringLiteral("lang.sib"));

    // The text in `language` (1 French, 2 English, 3 Arabic); French when that
    // language's text is empty or the number is not a language. Empty when
    // the key is not in the store: use find() to tell the two apart.
    QString text(const QString &module, const QString &key, int language) const;
    std::optional<QString> find(const QString &module, const QString &key, int language) const;

    bool hasModule(const QString &module) const;
    bool hasKey(const QString &module, const QString &key) const;
    QStringList modules() const;                                 // in file order
    QStringList keys(const QString &module) const;               // in file order
    int lineOf(const QString &module, const QString &key) const; // 0 when absent or set in code
    bool isEmpty() const { return modules_.isEmpty(); }

    // Adds or replaces an entry (tools and tests). Trailing empty texts may be
    // left out.
    void setTexts(const QString &module, const QString &key, const Texts &texts);
    // The whole store in the file format; parse(toText()) gives it back.
    QString toText() const;

private:
    struct Entry {
        Texts texts;
        int line = 0;
    };
    struct Module {
        QHash<QString, Entry> entries;
        QStringList order;
        int line = 0;
    };
    const Entry *entry(const QString &module, const QString &key) const;

    QHash<QString, Module> modules_;
    QStringList order_;
};

} // namespace tdv::i18n
