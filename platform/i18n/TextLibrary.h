#pragma once
// The numbered string library: texts by number in French and English (the
// journal lines and a few captions name their text by number). It is loaded
// once by the main program and handed to the libraries as a module handle,
// which stays owned by the main program.
//
// File format (base/textorin.txt), UTF-8, one text per line:
//   # comment
//   2762 = Fermeture du dossier | Closing company
// The number is 0 to 65535; the texts follow the syntax of the translation
// store (bare or quoted, escapes \\ \| \" \r \n \t \s). A missing or empty
// English text falls back to the French one. Each text holds at most 500
// characters; a longer one is refused at load with its line.

#include "platform/i18n/FileFormatError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <array>

namespace tdv::i18n {

class TextLibrary {
public:
    static constexpr int MaxTextLength = 500;
    static constexpr int MaxId = 65535;

    // Throws FileFormatError naming the faulty line; the library is left as
    // it was.
    void load(const QString &path);
    void parse(const QString &text, const QString &sourceName = QStringLiteral("textorin.txt"));
    static TextLibrary fromFile(const QString &path);

    bool contains(int id) const { return texts_.contains(id); }
    // English for language 2, French otherwise (and when the English text is
    // empty); empty for an unknown number.
    QString text(int id, int language) const;
    QList<int> ids() const; // ascending
    qsizetype size() const { return texts_.size(); }

private:
    QHash<int, std::array<QString, 2>> texts_;
};

// ----- The process-wide string module.

// The main program loads the library once; the handle is 0 when the file
// cannot be read or is faulty (then *error says why) and texts come out empty.
quintptr loadStringModule(const QString &path = {}, QString *error = nullptr);
QString defaultStringModulePath(); // <program folder>/base/textorin.txt
// Frees a module this process loaded; a module adopted from a handle is only
// forgotten.
void unloadStringModule();
quintptr stringModule();
// A library works with the main program's module: it adopts the handle it
// received (0 forgets the current one).
void adoptStringModule(quintptr handle);
const TextLibrary *textLibrary(); // the current module, null when none

// Text number `id` of the string module in the active interface language, at
// most 501 characters; empty when no module is loaded or the number is
// unknown.
QString langString(int id);
void LoadLangString(int id, QString &text);

} // namespace tdv::i18n
