// The formula evaluator, through what a caller sees: the result text, its
// type (1 number, 2 text), the first error's message and the variables.

#include "platform/formula/Calcul.h"
#include "platform/formula/Formula.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <ostream>

namespace {

// One row of a parameterized table; each row is checked against an evaluator that holds X1, Y5, S
// and C15.
struct EvaluatorCase {
    const char *formula;
    const char *expected; // the value without quote characters, or the error's beginning
    int type;             // 1 number, 2 text, 0 an error
};

// GoogleTest uses PrintTo to show a parameter, so a failure names the formula instead of showing
// raw bytes.
void PrintTo(const EvaluatorCase &c, std::ostream *os)
{
    *os << c.formula;
}

// What one calculation leaves behind: raw is the result as returned, and value is the same text
// without its surrounding double quotes when it is a text.
struct Evaluated {
    bool error = false;
    QString message;
    QString raw;
    QString value;
    int type = 0;
};

// Error state and type are read from calc after the run. Quotes are stripped only for type 2 and
// only when both ends are double quotes, so with another quote character value keeps them.
Evaluated evaluateOn(TCalcul &calc, const QString &formula)
{
    Evaluated e;
    calc.setFormula(formula);
    calc.Calculate(0, e.raw);
    e.error = calc.error();
    e.message = calc.errorMessage();
    e.type = calc.resultType();
    e.value = e.raw;
    if (e.type == 2 && e.raw.size() >= 2 && e.raw.startsWith(QLatin1Char('"')) &&
        e.raw.endsWith(QLatin1Char('"')))
        e.value = e.raw.mid(1, e.raw.size() - 2);
    return e;
}

class EvaluatorEdgeCases : public ::testing::TestWithParam<EvaluatorCase> {};

TEST_P(EvaluatorEdgeCases, GivesTheDocumentedResult)
{
    const EvaluatorCase c = GetParam();
    TCalcul calc;
    // Stored texts keep their quotes, so S reads as a text; C15 has a leading blank and a comma,
    // and later rows expect it to read as 1.5.
    calc.variables().SetVar(QStringLiteral("X1"), QStringLiteral("1"));
    calc.variables().SetVar(QStringLiteral("Y5"), QStringLiteral("5"));
    calc.variables().SetVar(QStringLiteral("S"), QStringLiteral("\"Mixed Text\""));
    calc.variables().SetVar(QStringLiteral("C15"), QStringLiteral(" 1,5"));
    const Evaluated e = evaluateOn(calc, QString::fromUtf8(c.formula));
    // Error rows only require the message to start with expected, since some messages end with the
    // token that caused them.
    if (c.type == 0) {
        ASSERT_TRUE(e.error) << "result: " << e.raw.toStdString();
        EXPECT_TRUE(e.message.startsWith(QString::fromUtf8(c.expected))) << e.message.toStdString();
        return;
    }
    ASSERT_FALSE(e.error) << e.message.toStdString();
    EXPECT_EQ(e.value.toStdString(), std::string(c.expected));
    EXPECT_EQ(e.type, c.type);
    if (c.type == 2) {
        EXPECT_EQ(e.raw, QLatin1Char('"') + e.value + QLatin1Char('"')) << "a text comes back between quotes";
    }
}

// These rows record the evaluator's corner cases. Division and div by zero give 0, while mod by
// zero fails. "^" groups from the left, so 2^3^2 is 8^2 = 64. A minus right after "^" or "*" is an
// error, but it is accepted in parentheses or after "+" and "-". A lone number keeps its text, as
// "10.000" does, until an operation touches it.
const EvaluatorCase kArithmetic[] = {
    {"1+2*3", "7", 1},
    {"10/4", "2.5", 1},
    {"10/0", "0", 1},
    {"1/0.000000001", "0", 1},
    {"7 div 2", "3", 1},
    {"-7 div 2", "-3", 1},
    {"7 div 0", "0", 1},
    {"7 mod 3", "1", 1},
    {"7 mod 0", "invalid formule", 0},
    {"2.99999999 div 1", "3", 1},
    {"2^10", "1024", 1},
    {"2^3^2", "64", 1},
    {"2^-1", "Invalid values", 0},
    {"2^(-1)", "0.5", 1},
    {"0^0", "1", 1},
    {"0^-1", "Invalid values", 0},
    {"4^0.5", "2", 1},
    {"1/3", "0.333333333333", 1},
    {"2/3", "0.666666666667", 1},
    {"0 - 0.5", "-0.5", 1},
    {"0.1 + 0.2", "0.3", 1},
    {"10.000", "10.000", 1},
    {"10.000 + 0", "10", 1},
    {"1e3 + 0", "1000", 1},
    {"123456789 * 1000", "123456789000", 1},
    {"1,5 + 0", "1", 1},
    {"- 2 * 3", "-6", 1},
    {"2 - - 3", "5", 1},
    {"1 + 2 # 3", "3", 1},
    {"(1 + 2", "3", 1},
    {"1) + 5", "1", 1},
    {"1.", "Wrong number in 1.", 0},
    {"2e+", "Wrong number in 2e+", 0},
    {"1 +", "? operand ", 0},
    {"", "? operand ", 0},
    {"1 2", "Invalid expression", 0},
    {"abc + def", "Unknown variable:abc", 0},
    {"sqrt(-1)", "invalid formule", 0},
    {"ln(0)", "invalid formule", 0},
    {"10^5000", "invalid formule", 0},
};

// Comparisons bind tighter than "+" and "or". "or" and "and" skip their right side once the left
// side decides. 0.5 counts as false.
const EvaluatorCase kPrecedence[] = {
    {"1 + 1 = 2", "1", 1},   // 1 + (1 = 2)
    {"(1 + 1) = 2", "1", 1}, // a comparison of texts
    {"2 * -3", "? operand ", 0},
    {"2 + -3", "-1", 1},
    {"2 - 3 * 2", "-4", 1},
    {"X1 = 1 or Y5 = 2", "0", 1}, // ((X1 = 1) or Y5) = 2
    {"(X1 = 1) or (Y5 = 2)", "1", 1},
    {"1 or unknown", "1", 1}, // the right side is not evaluated
    {"0 and unknown", "0", 1},
    {"2 and 1", "1", 1},
    {"0.5 or 0", "0", 1},
    {"1 = 1.0", "0", 1}, // "=" compares texts
    {"2 < 10", "1", 1},  // "<" compares numbers when it can
    {"\"b\" > \"a\"", "1", 1},
    {"\"abc\" <> \"abd\"", "1", 1},
};

// Text positions start at 1, so copy("abcdef", 2, 3) takes characters 2 to 4. insert clamps a
// position beyond either end. like and wildcard results come back as type 2. A wildcard mask with
// an unclosed "[" is expected to fail.
const EvaluatorCase kTexts[] = {
    {"upper(\"abc\")", "ABC", 2},
    {"lower(\"ÉCOLE\")", "école", 2},
    {"copy(\"abcdef\", 2, 3)", "bcd", 2},
    {"copy(\"abc\", 5)", "", 2},
    {"copy(\"abcdef\", 3)", "cdef", 2},
    {"copy(\"abc\", 2, 0)", "", 2},
    {"copyto(\"abcdef\", 2, 4)", "bcd", 2},
    {"pos(\"c\", \"abc\")", "3", 1},
    {"pos(\"z\", \"abc\")", "0", 1},
    {"delete(\"abcdef\", 2, 3)", "aef", 2},
    {"replace(\"aXbxc\", \"x\", \"-\")", "a-b-c", 2},
    {"replace(\"aXbxc\", \"x\", \"-\", 0)", "a-bxc", 2},
    {"replace(\"aXbxc\", \"x\", \"-\", 1, 0)", "aXb-c", 2},
    {"insert(\"abc\", \"X\", 2)", "aXbc", 2},
    {"insert(\"abc\", \"X\", 9)", "abcX", 2},
    {"insert(\"abc\", \"X\", -4)", "Xabc", 2},
    {"insert(\"\", \"X\", 5)", "X", 2},
    {"length(\"abc\")", "3", 1},
    {"length(S)", "10", 1},
    {"trim(\"  a b  \")", "a b", 2},
    {"trimleft(\"  a \")", "a ", 2},
    {"trimright(\"  a \")", "  a", 2},
    {"\"a\" | \"b\" || 1", "ab1", 2},
    {"\"say \"\"hi\"\"\"", "say \"hi\"", 2},
    {"string(12)", "12", 2},
    {"numeric(\"1 234,5\")", "1234.5", 1},
    {"numeric(\"x1\")", "Error, convert to numeric value:x1", 0},
    {"\"abc\" + 1", "Error, convert to numeric value:abc", 0},
    {"char(65)", "A", 2},
    {"ascii(\"A\")", "65", 1},
    {"iff(2, \"a\", \"b\")", "b", 2},
    {"iff(1, \"a\", \"b\")", "a", 2},
    {"iff(0.99999999, \"a\", \"b\")", "a", 2},
    {"\"abc\" like \"A%\"", "1", 2},
    {"\"abc\" like \"a_\"", "0", 2},
    {"\"abc\" wildcard \"[a-c]?C\"", "1", 2},
    {"\"abc\" wildcard \"[!a]*\"", "0", 2},
    {"\"abc\" wildcard \"[a\"", "invalid formule", 0},
    {"\"abc", "String value end error", 0},
    {"foo(1)", "Invalid function foo(...)", 0},
    {"pos(\"a\")", "Not enough params", 0},
    {"eval(\"1+2\")", "3", 1},
    {"eval(\"[upper(S)]\")", "MIXED TEXT", 2},
};

// in compares numbers by value, so 3.0 matches 3. numbase is expected to treat base 99 as 16.
// basenum gives an empty result both for "0" and for a digit outside the base.
const EvaluatorCase kSetsAndBases[] = {
    {"3 in [1, 2, 3]", "1", 1},
    {"2 in [1, 2, 3]", "1", 1},
    {"3.0 in [1,2,3]", "1", 1},
    {"3 in [1.00, 3.0]", "1", 1},
    {"4 in [1, 2, 3]", "0", 1},
    {"\"b\" in [\"a\", \"b\"]", "1", 1},
    {"\"c\" in [\"a\", \"b\"]", "0", 1},
    {"1 in 2", "Invalid parameter for operation in [..]", 0},
    {"1 in [1, 2", "Invalid set parameter [..]", 0},
    {"numbase(255, 16)", "FF", 2},
    {"numbase(5, 2)", "101", 2},
    {"numbase(255, 99)", "FF", 2},
    {"numbase(0, 10)", "0", 2},
    {"numbase(-255, 16)", "-FF", 2},
    {"basenum(\"ff\", 16)", "255", 1},
    {"basenum(\"00101\", 2)", "5", 1},
    {"basenum(\"0\", 10)", "", 1},
    {"basenum(\"1g\", 16)", "", 1},
    {"prefix(5, \"0\", \"42\")", "00042", 2},
    {"prefix(4, \"7\")", "   7", 2},
    {"prefix(2, \"0\", \"12345\")", "12345", 2},
    {"sumval(1, 2, 3)", "6", 1},
    {"avgval(1, 2)", "1.5", 1},
    {"maxval(3, 9, 2, 8, 1, 7)", "9", 1},
    {"minval(3, 9, -2)", "-2", 1},
    {"avgval()", "? operand ", 0},
};

// Dates normalize out-of-range parts: month 13 becomes January of the next year, month 0 becomes
// December of the year before, and day 0 becomes the last day of the month before, so a leap
// February gives 29. A day number carries the time as its fraction, so 0.75 is 18:00. A negative
// day number keeps its fraction as the time of day, so -1.5 is noon of day -1. weekday counts from
// 1 on Monday to 7 on Sunday.
const EvaluatorCase kDates[] = {
    {"year(\"2024/13/1\")", "2025", 1},
    {"month(\"2024/13/1\")", "1", 1},
    {"day(\"2024/3/0\")", "29", 1},
    {"day(\"2023/3/0\")", "28", 1},
    {"month(\"2024/0/15\")", "12", 1},
    {"year(\"2024/0/15\")", "2023", 1},
    {"year(\"2024/-11/1\")", "2023", 1},
    {"month(\"2024/-11/1\")", "1", 1},
    {"stamptodatestr(strtostamp(\"2024/1/32\"))", "2024/02/01", 2},
    {"stamptodatestr(strtostamp(\"2024/40\"))", "2024/02/09", 2},
    {"stamptodatestr(strtostamp(\"2024\"))", "2024/01/01", 2},
    {"stamptodatestr(strtostamp(\"0/1/1\"))", "0001/01/01", 2},
    {"strtostamp(\"1899/12/30\")", "0", 1},
    {"strtostamp(\"1900/1/1\")", "2", 1},
    {"strtostamp(\"2024/01/05 12:00\")", "45296.5", 1},
    {"stamptostr(45296.5)", "2024/01/05 12:00:00.000", 2},
    {"stamptotimestr(0.75)", "18:00:00.000", 2},
    {"stamptostr(-1.5)", "1899/12/29 12:00:00.000", 2},
    {"weekday(\"2024/01/01\")", "1", 1},
    {"weekday(\"2024/01/07\")", "7", 1},
    {"lastday(strtostamp(\"2024/2/10\"))", "29", 1},
    {"lastday(strtostamp(\"2023/2/10\"))", "28", 1},
    {"lastday(strtostamp(\"0001/01/01\"))", "0", 1},
    {"hour(\"10:30:15\")", "10", 1},
    {"minute(\"10:30:15\")", "30", 1},
    {"sec(\"10:30:15.250\")", "15", 1},
    {"hour(\"10:90\")", "11", 1},
    {"minute(\"10:90\")", "30", 1},
    {"minute(\"10:30.5\")", "0", 1},
    {"hour(\"2024/01/05 23:15\")", "23", 1},
    {"day(\"2024/01/05 25:00\")", "6", 1},
    {"day(\"abc\")", "30", 1}, // not a date: day number 0, 1899-12-30
    {"year(\"10000/1/1\")", "invalid formule", 0},
};

// Constants begin with "_" and match without regard to case; an unknown "_" name is reported as an
// unknown variable. The rows expect logic(0.5) to be 0, logic(0.99999999) to be 1, and sign of
// 0.000000001 to be 0.
const EvaluatorCase kConstantsAndFunctions[] = {
    {"_PI", "3.14159265", 1},
    {"_pi * 2", "6.2831853", 1},
    {"length(_LF)", "2", 1},
    {"ascii(_TB)", "9", 1},
    {"_XY", "Unknown variable:_XY", 0},
    {"abc", "Unknown variable:abc", 0},
    {"logic(0.5)", "0", 1},
    {"logic(0.99999999)", "1", 1},
    {"not(0)", "1", 1},
    {"not(3)", "0", 1},
    {"sign(-3)", "-1", 1},
    {"sign(0.000000001)", "0", 1},
    {"heaviside(0)", "1", 1},
    {"h(-0.1)", "0", 1},
    {"trunc(-2.7)", "-2", 1},
    {"frac(2.5)", "0.5", 1},
    {"abs(-2)", "2", 1},
    {"sqrt(16)", "4", 1},
    {"exp(0)", "1", 1},
    {"round(1)", "Invalid function round(...)", 0},
    {"sin(0) + cos(0)", "1", 1},
    {"arctg(1) * 4", "3.141592653588", 1}, // each step is rounded to 12 decimals
    {"ctg(0)", "invalid formule", 0},
    {"X1 + Y5", "6", 1},
    {"C15 + 1", "2.5", 1}, // a stored "1,5" reads as 1.5
    {"C15", "1,5", 1},     // and a name gives its value as stored
    {"S", "Mixed Text", 2},
    {"existvar(\"s\")", "1", 1},
    {"existvar(\"nothing\")", "0", 1},
};

// Each table gets its own instantiation, so a failing row is reported with its table name and
// index.
INSTANTIATE_TEST_SUITE_P(Arithmetic, EvaluatorEdgeCases, ::testing::ValuesIn(kArithmetic));
INSTANTIATE_TEST_SUITE_P(Precedence, EvaluatorEdgeCases, ::testing::ValuesIn(kPrecedence));
INSTANTIATE_TEST_SUITE_P(Texts, EvaluatorEdgeCases, ::testing::ValuesIn(kTexts));
INSTANTIATE_TEST_SUITE_P(SetsAndBases, EvaluatorEdgeCases, ::testing::ValuesIn(kSetsAndBases));
INSTANTIATE_TEST_SUITE_P(Dates, EvaluatorEdgeCases, ::testing::ValuesIn(kDates));
INSTANTIATE_TEST_SUITE_P(Constants, EvaluatorEdgeCases, ::testing::ValuesIn(kConstantsAndFunctions));

// A formula holds statements separated by ";". The result is the last statement, and each ":="
// stores its value under the name.
TEST(FormulaVariables, AssignmentKeepsTheValueAndGivesTheLastStatement)
{
    TCalcul calc;
    Evaluated e = evaluateOn(calc, QStringLiteral("x:=5; x * 2"));
    ASSERT_FALSE(e.error) << e.message.toStdString();
    EXPECT_EQ(e.value, QStringLiteral("10"));
    EXPECT_EQ(calc.variables().GetVar(QStringLiteral("X")), QStringLiteral("5"));
    // The store must hold no "@@" entry once the formula is done.
    EXPECT_FALSE(calc.variables().VarExists(QStringLiteral("@@x"))) << "no pending assignment left";
    e = evaluateOn(calc, QStringLiteral("existvar(\"x\")"));
    EXPECT_EQ(e.value, QStringLiteral("1"));

    // Texts are stored between quotes and read back as texts.
    e = evaluateOn(calc, QStringLiteral("t:=upper(\"ab\"); t | \"c\""));
    EXPECT_EQ(e.value, QStringLiteral("ABc"));
    EXPECT_EQ(calc.variables().GetVar(QStringLiteral("t")), QStringLiteral("\"AB\""));

    // Two assignments to one name in one formula each use their own expression.
    e = evaluateOn(calc, QStringLiteral("n:=1; n:=n + 10; n"));
    ASSERT_FALSE(e.error) << e.message.toStdString();
    EXPECT_EQ(e.value, QStringLiteral("11"));

    // freevar answers 1 when it removed the name and 0 when there was no such name.
    e = evaluateOn(calc, QStringLiteral("freevar(\"x\")"));
    EXPECT_EQ(e.value, QStringLiteral("1"));
    EXPECT_FALSE(calc.variables().VarExists(QStringLiteral("x")));
    e = evaluateOn(calc, QStringLiteral("freevar(\"x\")"));
    EXPECT_EQ(e.value, QStringLiteral("0"));
}

// With a blank before ":=", the formula stops at the colon. The result is just x, which is unknown
// at first, and once x is set it keeps its value.
TEST(FormulaVariables, BlankBeforeTheAssignmentEndsTheFormulaAtTheColon)
{
    TCalcul calc;
    Evaluated e = evaluateOn(calc, QStringLiteral("x := 5; x * 2"));
    ASSERT_TRUE(e.error);
    EXPECT_EQ(e.message, QStringLiteral("Unknown variable:x"));
    calc.variables().SetVar(QStringLiteral("x"), QStringLiteral("7"));
    e = evaluateOn(calc, QStringLiteral("x := 5; x * 2"));
    EXPECT_EQ(e.value, QStringLiteral("7"));
    EXPECT_EQ(calc.variables().GetVar(QStringLiteral("x")), QStringLiteral("7"));
}

// Slots go ABC 1, AB 2, B 3. Freeing B drops the last slot to 2, the largest left, so C gets 3
// again. Freeing ABC leaves the largest at 3, so D gets 4. Lookups are by whole name, so neither A
// nor AB finds ABC.
TEST(FormulaVariables, StoreFindsWholeNamesWithoutCaseAndNeverSharesSlots)
{
    TText vars;
    vars.SetVar(QStringLiteral("ABC"), QStringLiteral("1"));
    vars.SetVar(QStringLiteral("ab"), QStringLiteral("2"));
    vars.SetVar(QStringLiteral("B"), QStringLiteral("3"));
    EXPECT_EQ(vars.GetVar(QStringLiteral("AB")), QStringLiteral("2"));
    EXPECT_EQ(vars.GetVar(QStringLiteral("abc")), QStringLiteral("1"));
    EXPECT_EQ(vars.GetVar(QStringLiteral("A")), QString());
    EXPECT_FALSE(vars.VarExists(QStringLiteral("BC")));
    EXPECT_EQ(vars.lastSlot(), 3);

    vars.FreeVar(QStringLiteral("b")); // the last one added: its slot is handed out again
    EXPECT_EQ(vars.lastSlot(), 2);
    vars.SetVar(QStringLiteral("C"), QStringLiteral("4"));
    EXPECT_EQ(vars.slotOf(QStringLiteral("C")), 3);
    vars.FreeVar(QStringLiteral("ABC")); // an earlier one: no slot is reused
    vars.SetVar(QStringLiteral("D"), QStringLiteral("5"));
    EXPECT_EQ(vars.slotOf(QStringLiteral("D")), 4);
    EXPECT_EQ(vars.GetVar(QStringLiteral("C")), QStringLiteral("4"));
    EXPECT_EQ(vars.GetVar(QStringLiteral("ab")), QStringLiteral("2"));
    vars.FreeVar(QStringLiteral("unknown"));
    EXPECT_EQ(vars.count(), 3);

    // A name holding separators stays one name: it cannot reach another entry.
    vars.SetVar(QStringLiteral("X;C=1"), QStringLiteral("9"));
    EXPECT_EQ(vars.GetVar(QStringLiteral("C")), QStringLiteral("4"));
}

// The callback is asked only for names missing from the store, with the name as written. A numeric
// value reads as a number and a quoted text as a text; a name it does not answer stays unknown.
TEST(FormulaVariables, CallbackAnswersForUnknownNames)
{
    TCalcul calc;
    QStringList asked;
    calc.OnGetVariable = [&](TCalcul &, const QString &name, QVariant &value, bool &found, int) {
        asked << name;
        if (name.compare(QLatin1String("prix"), Qt::CaseInsensitive) == 0) {
            value = 12.5;
            found = true;
        } else if (name == QLatin1String("LIB")) {
            value = QStringLiteral("\"vis\"");
            found = true;
        }
    };
    calc.variables().SetVar(QStringLiteral("QTE"), QStringLiteral("4"));
    Evaluated e = evaluateOn(calc, QStringLiteral("QTE * PRIX"));
    EXPECT_EQ(e.value, QStringLiteral("50"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("PRIX")}) << "known names are not asked for";
    e = evaluateOn(calc, QStringLiteral("upper(LIB)"));
    EXPECT_EQ(e.value, QStringLiteral("VIS"));
    e = evaluateOn(calc, QStringLiteral("total:=QTE * prix; total"));
    EXPECT_EQ(e.value, QStringLiteral("50")) << "assignments see the callback too";
    e = evaluateOn(calc, QStringLiteral("autre"));
    EXPECT_EQ(e.message, QStringLiteral("Unknown variable:autre"));
}

// After ShareVariables the two evaluators read and write one store, in both directions.
TEST(FormulaVariables, SharedVariablesAndQuoteCharacter)
{
    TCalcul first;
    TCalcul second;
    second.ShareVariables(first);
    evaluateOn(first, QStringLiteral("a:=2"));
    EXPECT_EQ(evaluateOn(second, QStringLiteral("a * 3")).value, QStringLiteral("6"));
    evaluateOn(second, QStringLiteral("b:=a + 1"));
    EXPECT_EQ(first.variables().GetVar(QStringLiteral("B")), QStringLiteral("3"));

    TCalcul single;
    // With "'" as the quote character, a doubled quote inside a text stands for one, and the raw
    // result is wrapped in "'".
    single.setQuoteChar(QLatin1Char('\''));
    Evaluated e = evaluateOn(single, QStringLiteral("upper('it''s')"));
    EXPECT_EQ(e.raw, QStringLiteral("'IT'S'"));
    EXPECT_EQ(e.type, 2);
}

TEST(FormulaErrors, OnlyTheFirstErrorIsKeptAndTheNextCalculationStartsClean)
{
    TCalcul calc;
    // Of three faulty operands only the first one reported, the unknown abc, is kept.
    Evaluated e = evaluateOn(calc, QStringLiteral("abc + numeric(\"z\") + 1 mod 0"));
    EXPECT_EQ(e.message, QStringLiteral("Unknown variable:abc"));
    // The next calculation starts with no error and no message.
    e = evaluateOn(calc, QStringLiteral("1 + 1"));
    EXPECT_FALSE(e.error);
    EXPECT_EQ(e.message, QString());
    EXPECT_EQ(e.value, QStringLiteral("2"));
}

TEST(FormulaErrors, RepeatedCalculationsAgreeWithAFreshEvaluator)
{
    const char *formulas[] = {"x:=x + 1; x * 2", "copy(\"abcdef\", x, 2) | string(x)", "eval(\"x + 100\")",
                              "iff(x mod 2, \"odd\", \"even\")"};
    // The reused evaluator must agree with a fresh one given the same x each time; the first
    // formula adds 1 to x on each round, so four rounds leave 4.
    TCalcul reused;
    reused.variables().SetVar(QStringLiteral("x"), QStringLiteral("0"));
    for (int round = 0; round < 4; ++round) {
        for (const char *f : formulas) {
            TCalcul fresh;
            fresh.variables().SetVar(QStringLiteral("x"), reused.variables().GetVar(QStringLiteral("x")));
            const Evaluated a = evaluateOn(fresh, QString::fromLatin1(f));
            const Evaluated b = evaluateOn(reused, QString::fromLatin1(f));
            EXPECT_EQ(a.raw, b.raw) << f;
            EXPECT_EQ(a.type, b.type) << f;
            EXPECT_EQ(fresh.variables().GetVar(QStringLiteral("x")),
                      reused.variables().GetVar(QStringLiteral("x")));
        }
    }
    EXPECT_EQ(reused.variables().GetVar(QStringLiteral("x")), QStringLiteral("4"));
}

TEST(FormulaErrors, HostileNestingEndsWithAnErrorNotACrash)
{
    TCalcul calc;
    // An evaluation that evaluates itself.
    calc.variables().SetVar(QStringLiteral("r"), QStringLiteral("\"eval(r)\""));
    // An eval that evaluates itself, 5000 open parentheses and 3000 nested calls each end in
    // "invalid formule" instead of a crash.
    Evaluated e = evaluateOn(calc, QStringLiteral("eval(r)"));
    EXPECT_TRUE(e.error);
    EXPECT_EQ(e.message, QStringLiteral("invalid formule"));

    e = evaluateOn(calc, QString(5000, QLatin1Char('(')) + QStringLiteral("1"));
    EXPECT_EQ(e.message, QStringLiteral("invalid formule"));

    QString deep;
    for (int i = 0; i < 3000; ++i)
        deep += QStringLiteral("abs(");
    deep += QStringLiteral("1") + QString(3000, QLatin1Char(')'));
    e = evaluateOn(calc, deep);
    EXPECT_EQ(e.message, QStringLiteral("invalid formule"));

    // A long flat chain is fine.
    QString chain = QStringLiteral("0");
    // A flat chain of 20000 additions still evaluates, to 20000.
    for (int i = 0; i < 20000; ++i)
        chain += QStringLiteral(" + 1");
    e = evaluateOn(calc, chain);
    EXPECT_FALSE(e.error) << e.message.toStdString();
    EXPECT_EQ(e.value, QStringLiteral("20000"));

    // Texts do not grow without bound.
    calc.variables().SetVar(QStringLiteral("big"),
                            QLatin1Char('"') + QString(600000, QLatin1Char('a')) + QLatin1Char('"'));
    // Joining two texts of 600 000 characters, or doubling one through replace, is expected to
    // fail rather than produce the result.
    e = evaluateOn(calc, QStringLiteral("length(big | big)"));
    EXPECT_EQ(e.message, QStringLiteral("invalid formule"));
    e = evaluateOn(calc, QStringLiteral("length(replace(big, \"a\", \"aa\"))"));
    EXPECT_EQ(e.message, QStringLiteral("invalid formule"));
}

TEST(FormulaConvenience, EvaluateWithNamedVariables)
{
    using namespace tdv::formula;
    // evaluate takes named values: 12 * 4.5 * (1 - 10/100) = 48.6.
    Outcome r =
        evaluate(QStringLiteral("QTE * PU * (1 - REMISE / 100)"),
                 {{QStringLiteral("QTE"), 12}, {QStringLiteral("PU"), 4.5}, {QStringLiteral("REMISE"), 10}});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.value, QStringLiteral("48.6"));
    EXPECT_DOUBLE_EQ(r.number(), 48.6);
    EXPECT_FALSE(r.isText);

    // A text value is given without quotes and comes back as a text result.
    r = evaluate(QStringLiteral("LIB | \"-\" | QTE"),
                 {{QStringLiteral("LIB"), QStringLiteral("vis")}, {QStringLiteral("QTE"), 3}});
    EXPECT_TRUE(r.isText);
    EXPECT_EQ(r.value, QStringLiteral("vis-3"));

    // A name missing from the list fails with the unknown-variable message.
    r = evaluate(QStringLiteral("QTE * PU"), {{QStringLiteral("QTE"), 1}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("Unknown variable:PU"));

    TCalcul calc;
    setVariable(calc.variables(), QStringLiteral("BASE"), 100);
    // runScript runs a block of statements on calc.
    r = runScript(QStringLiteral("IF BASE > 50 THEN { T:=BASE * 0.2; L:=\"haut\" } END."), calc);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // variable converts a stored value back, with the quotes removed from texts, and gives an
    // invalid QVariant for an unknown name.
    EXPECT_EQ(variable(calc.variables(), QStringLiteral("T")).toDouble(), 20.0);
    EXPECT_EQ(variable(calc.variables(), QStringLiteral("L")).toString(), QStringLiteral("haut"));
    EXPECT_FALSE(variable(calc.variables(), QStringLiteral("none")).isValid());
}

} // namespace
