#pragma once
// A short way to the evaluator and the interpreter for callers that only want
// a value: variables in, one outcome out.
//
//   auto r = tdv::formula::evaluate("QTE * PU * (1 - REMISE / 100)",
//                                   {{"QTE", 12}, {"PU", 4.5}, {"REMISE", 10}});
//   if (r.ok) use(r.number());          // 48.6
//   else      show(r.error);            // "Unknown variable:PU", ...
//
//   TCalcul calc;                        // variables kept between runs
//   tdv::formula::setVariable(calc.variables(), "BASE", 100);
//   auto s = tdv::formula::runScript("IF BASE > 50 THEN { T:=BASE * 0.2 } END.", calc);
//   QVariant t = tdv::formula::variable(calc.variables(), "T"); // 20.0

#include "platform/formula/Calcul.h"

#include <QString>
#include <QVariant>
#include <QVariantHash>

namespace tdv::formula {

struct Outcome {
    bool ok = false;
    QString value; // without the quote characters of a text
    bool isText = false;
    QString error;         // the first error, as the evaluator or interpreter wrote it
    int errorPosition = 0; // scripts: 1-based position in the script
    // The value read as a number (0 when it is not one).
    double number() const;
};

// Stores a number (int, double, ...) or a text (QString) under a name.
void setVariable(TText &variables, const QString &name, const QVariant &value);
// A variable's value: a double for a number, a QString for a text, invalid
// when the name is unknown.
QVariant variable(const TText &variables, const QString &name);

// Evaluates one formula with its own variables.
Outcome evaluate(const QString &formula, const QVariantHash &variables = {});
// Evaluates one formula on an evaluator's variables.
Outcome evaluate(TCalcul &calc, const QString &formula);
// Runs a script on the evaluator's variables, which keep its results.
Outcome runScript(const QString &script, TCalcul &calc);

} // namespace tdv::formula
