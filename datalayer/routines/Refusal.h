#pragma once
// What a unit of work of the data layer answers: done, or refused with the
// reason the user reads. A refusal names its text by translation module
// (section) and key, and may carry a detail appended to it (a number, a
// level, a date, the engine's message). Nothing is written by a unit of work
// that refuses.
//
//   Refusal out = settlePayment(*DataModule1, lineId, cash, &number);
//   if (!out.ok())
//       messageBox(title, out.text());                    // in the interface language
//   if (out.is("strmsgLinePayed")) …                      // a refusal the window answers itself
//
//   // A unit of work refuses with a key of its module:
//   return Refusal::refused("Invoices", "strmsgAccessLevel", QString::number(3));
//
// A module gives the French texts of its keys once, for a translation store
// that lacks one (the store gives the other languages):
//
//   const RefusalTexts kTexts("Invoices", {{"strmsgLinePayed", "Ligne déjà réglée."}, …});

#include <QString>

#include <initializer_list>

namespace tdv::data {

struct Refusal {
    QString module; // translation module of the text ("Invoices")
    QString key;    // translation key; empty: done
    QString detail; // appended to the text

    bool ok() const { return key.isEmpty(); }
    bool is(const char *k) const { return key == QLatin1String(k); }
    // The text in the interface language followed by the detail; empty when done.
    QString text() const;

    static Refusal refused(const char *module, const char *key, const QString &detail = {});
};

struct RefusalText {
    const char *key;
    const char *french;
};

// Registers the French texts of `module`'s keys for as long as the program
// runs: declare one at namespace scope in the file that refuses.
class RefusalTexts {
public:
    RefusalTexts(const char *module, std::initializer_list<RefusalText> texts);
};

// The French text `module` gives `key`; empty when none.
QString refusalFrench(const QString &module, const QString &key);

} // namespace tdv::data
