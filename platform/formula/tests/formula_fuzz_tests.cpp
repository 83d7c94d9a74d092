// Random formulas and scripts from a seeded generator: whatever the input,
// a calculation or a run ends, with a result or with one of the component's
// own messages. Built also with AddressSanitizer and UndefinedBehaviorSanitizer
// (platform_formula_tests_asan), where any memory or undefined-behaviour fault
// fails the run. The number of inputs, not the clock, bounds the test.

#include "platform/formula/Calcul.h"
#include "platform/formula/Interpreter.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <random>

namespace {

// Every generator method draws from the one mt19937, so a seed fixes the whole sequence of inputs.
// Each call uses up draws in order, so adding, removing or reordering a call changes every input
// that comes after it.
class FuzzSource {
public:
    explicit FuzzSource(std::uint32_t seed) : m_rng(seed) {}

    // Takes the remainder of one 32-bit draw, which gives 0..n-1. n must be positive because the
    // modulo divides by it.
    int below(int n) { return int(m_rng() % std::uint32_t(n)); }
    // A draw in 0..99 is compared with percent, so chance(25) holds for 25 of the 100 values.
    // chance(0) never holds and chance(100) always does.
    bool chance(int percent) { return below(100) < percent; }
    // The array size N comes from the array reference, so the index from below(N) always falls
    // inside the table.
    template <size_t N> const char *pick(const char *const (&items)[N]) { return items[below(int(N))]; }

    QString number()
    {
        // Mixes integers, negatives, fractions, exponent forms and magnitudes past the double
        // range such as 1e400, so the evaluator's numeric conversion meets its edge cases.
        static const char *const numbers[] = {"0",   "1",           "2",   "3",    "10",    "-1",
                                              "0.5", "2.5",         "1e3", "1e-3", "1e400", "123456789012",
                                              "-7",  "0.000000001", "65",  "9e18", "3.0"};
        return QString::fromLatin1(pick(numbers));
    }

    QString text()
    {
        // Every entry is already a quoted literal, including the empty one and one with a doubled
        // quote. fromUtf8 is used because one entry is not ASCII.
        static const char *const texts[] = {
            "\"\"",    "\"abc\"", "\"A b C\"", "\"2024/13/1\"", "\"10:90:5.5\"",
            "\"ff\"",  "\"x\"",   "\"[1,2]\"", "\"1 + 2\"",     "\"a\"\"b\"",
            "\"%a_\"", "\"[a-\"", "\"é\"",     "\"eval(t)\"",   "\"2024/0/0 25:61\""};
        return QString::fromUtf8(pick(texts));
    }

    QString name()
    {
        // seedVariables sets only a, b, x, t and i, so the other names here either reach the
        // evaluator unset or name things the generator does not define.
        static const char *const names[] = {"a",   "b",   "x",  "t",   "unknown", "_PI",
                                            "_LF", "_TB", "_Q", "a.b", "B"};
        return QString::fromLatin1(pick(names));
    }

    // Recursive builder. Each compound case calls itself with depth - 1, and depth <= 0 always
    // returns a leaf, so formula(4) nests at most four compound levels. A call can take up to six
    // arguments, so one formula can hold up to 6^4 leaves.
    QString formula(int depth)
    {
        // A quarter of the nodes stop early even when depth is left. In below(5), cases 0 and 1
        // give numbers (2 in 5), and each other kind of leaf gets 1 in 5.
        if (depth <= 0 || chance(25)) {
            switch (below(5)) {
            case 0:
            case 1:
                return number();
            case 2:
                return text();
            case 3:
                return name();
            default:
                return QStringLiteral("[") + number() + QStringLiteral(", ") + text() + QStringLiteral("]");
            }
        }
        // Operands are joined without parentheses, so grouping is left to the evaluator's own
        // precedence. Entries such as ", " and "; " also put list and statement separators inside
        // expressions.
        static const char *const operators[] = {" + ",        " - ",  " * ",  " / ",   "^",    " div ",
                                                " mod ",      " | ",  " in ", " and ", " or ", " = ",
                                                " < ",        " <= ", " > ",  " >= ",  " <> ", " like ",
                                                " wildcard ", ", ",   "; ",   "||",    " lf "};
        // Each name is called with 0 to 6 arguments, whatever its expected count, so calls with
        // too few and with too many parameters both occur.
        static const char *const functions[] = {"abs",        "arccos",
                                                "arcctg",     "arcsin",
                                                "arctg",      "ascii",
                                                "avgval",     "basenum",
                                                "ch",         "char",
                                                "copy",       "copyto",
                                                "cos",        "ctg",
                                                "cth",        "day",
                                                "delete",     "eval",
                                                "existvar",   "exp",
                                                "frac",       "freevar",
                                                "h",          "heaviside",
                                                "hour",       "iff",
                                                "insert",     "lastday",
                                                "length",     "ln",
                                                "logic",      "lower",
                                                "maxval",     "minute",
                                                "minval",     "month",
                                                "not",        "numbase",
                                                "numeric",    "pos",
                                                "prefix",     "replace",
                                                "sec",        "sh",
                                                "sign",       "sin",
                                                "sqrt",       "stamptodatestr",
                                                "stamptostr", "stamptotimestr",
                                                "strtostamp", "string",
                                                "sumval",     "tg",
                                                "th",         "trim",
                                                "trimleft",   "trimright",
                                                "trunc",      "upper",
                                                "weekday",    "year",
                                                "nosuch"};
        // Cases 0 and 1 make a binary operation (2 in 6). The other cases make a call, a
        // parenthesised formula, an assignment, or a unary minus with or without a following
        // space.
        switch (below(6)) {
        case 0:
        case 1:
            return formula(depth - 1) + QString::fromLatin1(pick(operators)) + formula(depth - 1);
        case 2: {
            QString call = QString::fromLatin1(pick(functions)) + QLatin1Char('(');
            // Gives 0..6 arguments; count 0 produces an empty call such as "abs()".
            const int count = below(7);
            for (int k = 0; k < count; ++k)
                call += (k ? QStringLiteral(", ") : QString()) + formula(depth - 1);
            return call + QLatin1Char(')');
        }
        case 3:
            return QLatin1Char('(') + formula(depth - 1) + QLatin1Char(')');
        case 4:
            // Assignments change the evaluator's variables, which is why the comparison in the
            // first test skips formulas that contain ":=".
            return name() + QStringLiteral(":=") + formula(depth - 1);
        default:
            return (chance(50) ? QStringLiteral("-") : QStringLiteral("- ")) + formula(depth - 1);
        }
    }

    // Random damage: characters inserted, removed or replaced.
    QString mutate(QString s)
    {
        // A char16_t string literal keeps its terminating null in the array, so the draw on the
        // next line uses std::size - 1 and never picks that null.
        static const char16_t alphabet[] = u"()[]{};,:=+-*/^|<>\"'#.e0123456789 _aZ\t\n\u00ff\u00e9\u20ac";
        // Makes 0 to 3 edits; with 0 edits the string comes back unchanged.
        const int edits = below(4);
        for (int k = 0; k < edits; ++k) {
            // at can equal size(): insert then appends, and the checks below skip removal and
            // replacement there. On an empty string at is 0, so only an insert changes it.
            const int at = s.isEmpty() ? 0 : below(int(s.size()) + 1);
            const QChar c(alphabet[below(int(std::size(alphabet)) - 1)]);
            switch (below(3)) {
            case 0:
                s.insert(at, c);
                break;
            case 1:
                if (at < s.size())
                    s.remove(at, 1);
                break;
            default:
                if (at < s.size())
                    s[at] = c;
                break;
            }
        }
        return s;
    }

    // Always a single assignment of a depth-2 formula, with no terminator; callers add the ';'.
    QString statement() { return name() + QStringLiteral(":=") + formula(2); }

    // Holds 1 to 3 scripts, each one level shallower, separated by spaces inside braces. An empty
    // body cannot occur.
    QString block(int depth)
    {
        QString body;
        const int count = 1 + below(3);
        for (int k = 0; k < count; ++k)
            body += script(depth - 1) + QLatin1Char(' ');
        return QStringLiteral("{ ") + body + QStringLiteral("}");
    }

    QString condition()
    {
        // Includes an unset name and the incomplete "1 +", so evaluator errors come up inside IF
        // and WHILE conditions. "i < 5" relies on the i that seedVariables sets.
        static const char *const conditions[] = {"1", "0",     "x < 3",       "a = 1",
                                                 "t", "i < 5", "unknown > 1", "1 +"};
        return QString::fromLatin1(pick(conditions));
    }

    // In 30% of calls, and always at depth <= 0, the result is a plain terminated statement. The
    // keywords come out on their own, so BREAK, CONTINUE, EXIT and ELSE also appear outside any
    // loop, IF or procedure.
    QString script(int depth)
    {
        if (depth <= 0 || chance(30))
            return statement() + QLatin1Char(';');
        static const char *const keywords[] = {"BREAK",   "CONTINUE", "EXIT",      "BEEP", "END.",
                                               "EXEC P1", "EXEC P2",  "EXEC NONE", "ELSE"};
        switch (below(7)) {
        case 0:
            return QStringLiteral("IF ") + condition() + QStringLiteral(" THEN ") + block(depth) +
                   (chance(50) ? QStringLiteral(" ELSE ") + block(depth) : QString());
        case 1:
            // The increment comes before the WHILE, not inside the body. Only a condition that
            // turns false ends the loop; others, such as "1", run until the WHILE limit set in the
            // test.
            return QStringLiteral("i:=i + 1; WHILE ") + condition() + QStringLiteral(" DO ") + block(depth);
        case 2:
            return QString::fromLatin1(pick(keywords)) + QLatin1Char(' ');
        case 3:
            return QStringLiteral("/* ") + script(depth - 1) + QStringLiteral(" */ ");
        default:
            return statement() + QStringLiteral("; ") + script(depth - 1);
        }
    }

    QString program()
    {
        // The main part ends at "END.", and procedure definitions follow it. P1 is left out 30% of
        // the time, so "EXEC P1" may name no procedure. P2 calls P1 and then itself, which reaches
        // the call-depth limit.
        QString s = script(3) + QStringLiteral(" ") + script(2) + QStringLiteral(" END. ");
        if (chance(70))
            s += QStringLiteral("PROCEDURE P1 ") + block(2) + QLatin1Char(' ');
        if (chance(50))
            s += QStringLiteral("PROCEDURE P2 { EXEC P1 ") + script(1) + QStringLiteral(" EXEC P2 }");
        return s;
    }

private:
    // The only state; copying a FuzzSource copies the generator position along with it.
    std::mt19937 m_rng;
};

// The messages the evaluator writes, each a whole text or a beginning.
const char *const kEvaluatorMessages[] = {"invalid formule",
                                          "Error, convert to numeric value:",
                                          "Unknown variable:",
                                          "Wrong number in ",
                                          "String value end error",
                                          "Invalid set parameter [..]",
                                          "Invalid function ",
                                          "? operand ",
                                          "Invalid values",
                                          "Invalid expression",
                                          "Not enough params",
                                          "Error, not enough params",
                                          "Invalid parameter for operation in [..]"};

// Prefixes only: many interpreter messages add a position or other detail after the listed text.
const char *const kInterpreterMessages[] = {"Invalid syntax: count of angle brackets, from ",
                                            "Invalid procedure definitions from ",
                                            "Invalid first character in procedure name (",
                                            "Syntax error from ",
                                            "Incorrect syntax:",
                                            "Incorrect syntax ?} from ",
                                            "Incorrect syntax ?ELSE from ",
                                            "Incorrect syntax IF ... THEN from ",
                                            "Incorrect syntax WHILE ?... DO from ",
                                            "Invalid EXEC procedure name from ",
                                            "Overflow WHILE count limit (set max. ",
                                            "Overflow EXEC call depth limit (set max. ",
                                            "Invalid formula:"};

// Matches prefixes, so messages that go on to name a variable or quote a formula still count.
bool isEvaluatorMessage(const QString &message)
{
    for (const char *m : kEvaluatorMessages) {
        if (message.startsWith(QString::fromLatin1(m)))
            return true;
    }
    return false;
}

bool isInterpreterMessage(const QString &message)
{
    // The interpreter passes on the evaluator's message when a condition or statement fails.
    if (isEvaluatorMessage(message))
        return true; // a condition's or a statement's error
    for (const char *m : kInterpreterMessages) {
        if (message.startsWith(QString::fromLatin1(m)))
            return true;
    }
    return false;
}

// Values are stored as formula text: b and t hold quoted strings, and t's text mentions t itself.
void seedVariables(TText &vars)
{
    vars.SetVar(QStringLiteral("a"), QStringLiteral("1"));
    vars.SetVar(QStringLiteral("b"), QStringLiteral("\"bee\""));
    vars.SetVar(QStringLiteral("x"), QStringLiteral("2.5"));
    vars.SetVar(QStringLiteral("t"), QStringLiteral("\"eval(t)\""));
    vars.SetVar(QStringLiteral("i"), QStringLiteral("0"));
}

TEST(FormulaFuzz, RandomFormulasEndWithAResultOrTheirOwnMessage)
{
    // A fixed seed makes every run produce the same 60000 inputs, and each assertion prints the
    // formula that failed.
    FuzzSource source(20261215);
    // Lives through all iterations, so it holds results from earlier formulas while the fresh
    // per-iteration evaluator starts empty.
    TCalcul reused; // keeps its parsed formulas between calculations
    seedVariables(reused.variables());
    for (int n = 0; n < 60000; ++n) {
        QString formula = source.formula(4);
        if (source.chance(40))
            formula = source.mutate(formula);
        // A new evaluator for each input keeps one formula's assignments from affecting the next
        // formula's check.
        TCalcul calc;
        seedVariables(calc.variables());
        calc.setFormula(formula);
        QString result;
        calc.Calculate(n, result);
        if (calc.error()) {
            ASSERT_TRUE(isEvaluatorMessage(calc.errorMessage()))
                << "formula: " << formula.toStdString() << "\nmessage: " << calc.errorMessage().toStdString();
        } else {
            ASSERT_TRUE(calc.resultType() == 1 || calc.resultType() == 2) << formula.toStdString();
        }
        // A second evaluator that has seen many formulas agrees with a fresh
        // one when nothing in the formula changes its variables.
        if (!formula.contains(QLatin1String(":=")) &&
            !formula.contains(QLatin1String("freevar"), Qt::CaseInsensitive) &&
            !formula.contains(QLatin1String("eval"), Qt::CaseInsensitive)) {
            reused.setFormula(formula);
            QString again;
            reused.Calculate(n, again);
            ASSERT_EQ(reused.error(), calc.error()) << formula.toStdString();
            ASSERT_EQ(reused.errorMessage(), calc.errorMessage()) << formula.toStdString();
            if (!calc.error()) {
                // Results are compared only on success; on failure the message comparison above is
                // enough.
                ASSERT_EQ(again, result) << formula.toStdString();
            }
        }
    }
}

TEST(FormulaFuzz, RandomScriptsEndWithinTheLimits)
{
    // A different fixed seed from the formula test, so the two sequences are independent.
    FuzzSource source(4711);
    int finished = 0;
    int stopped = 0;
    for (int n = 0; n < 40000; ++n) {
        QString script = source.program();
        if (source.chance(40))
            script = source.mutate(script);
        TCalcul calc;
        seedVariables(calc.variables());
        TInterpreter interpreter;
        // The first argument is the WHILE count limit, as "set max. 10" in the interpreter tests
        // shows.
        interpreter.setLimits(25,
                              12); // small bounds keep the run short; the default bounds are tested elsewhere
        // Must come before Execute; without an evaluator Execute stops with its own error.
        interpreter.setCalcul(&calc);
        interpreter.setScript(script);
        interpreter.Execute();
        if (interpreter.error()) {
            ++stopped;
            ASSERT_TRUE(isInterpreterMessage(interpreter.errorMessage()))
                << "script: " << script.toStdString()
                << "\nmessage: " << interpreter.errorMessage().toStdString();
            // Positions are 1-based, and the upper bound allows one place past the last character.
            ASSERT_GE(interpreter.errorPosition(), 0);
            ASSERT_LE(interpreter.errorPosition(), script.size() + 1);
        } else {
            ++finished;
        }
    }
    // The generator reaches both outcomes.
    EXPECT_GT(finished, 1000);
    // Each counter must exceed 1000 of the 40000 runs, so a change that makes nearly every script
    // fail, or nearly every one succeed, is caught.
    EXPECT_GT(stopped, 1000);
}

} // namespace
