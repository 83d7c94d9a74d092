// The script interpreter: what a run leaves in the evaluator's variables and
// the error it reports (message and 1-based position).

#include "platform/formula/Calcul.h"
#include "platform/formula/Interpreter.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

struct ScriptRun {
    bool error = false;
    QString message;
    int position = 0;
};

// Uses the caller's interpreter when one is given, so its limits apply; otherwise it uses a local
// one with default limits. The error state is read after Execute returns.
ScriptRun runOn(TCalcul &calc, const QString &script, TInterpreter *interpreter = nullptr)
{
    TInterpreter own;
    TInterpreter &it = interpreter ? *interpreter : own;
    it.setCalcul(&calc);
    it.setScript(script);
    it.Execute();
    return {it.error(), it.errorMessage(), it.errorPosition()};
}

// The tables look up "X" after a script sets "x", so the tests rely on the evaluator matching
// names without regard to case.
QString var(const TCalcul &calc, const char *name)
{
    return calc.variables().GetVar(QString::fromLatin1(name));
}

struct ScriptCase {
    const char *script;
    const char *name;     // a variable to check after the run
    const char *expected; // its value; nullptr: the variable must not exist
};

class ScriptResults : public ::testing::TestWithParam<ScriptCase> {};

// A run that reports an error fails the case before its variable is checked.
TEST_P(ScriptResults, LeavesTheVariables)
{
    const ScriptCase c = GetParam();
    TCalcul calc;
    const ScriptRun run = runOn(calc, QString::fromLatin1(c.script));
    ASSERT_FALSE(run.error) << run.message.toStdString();
    if (c.expected)
        EXPECT_EQ(var(calc, c.name), QString::fromLatin1(c.expected)) << c.script;
    else
        EXPECT_FALSE(calc.variables().VarExists(QString::fromLatin1(c.name))) << c.script;
}

// Worked values: the CONTINUE loop skips i = 3, so s = 1+2+4+5 = 12. The nested loops give n = 3·2
// = 6. DOWN recurses until d = 10. A script with no "END." sets nothing. Text after "END." is
// never run. Keywords inside a quoted string are not treated as structure.
const ScriptCase kScripts[] = {
    {"x:=0; WHILE x < 3 DO { x:=x + 1 } END.", "X", "3"},
    {"x:=5; WHILE x < 3 DO { x:=x + 1 } END.", "X", "5"},
    {"IF 1 > 2 THEN { a:=1 } ELSE { a:=2 } END.", "A", "2"},
    {"IF 2 > 1 THEN { a:=1 } ELSE { a:=2 } END.", "A", "1"},
    {"a:=7; IF 1 > 2 THEN { a:=1 } END.", "A", "7"},
    {"if 2 > 1 then { a:=1 } end.", "A", "1"},
    {"EXEC P1 END. PROCEDURE P1 { z:=5 }", "Z", "5"},
    {"EXEC P; r:=2; END. PROCEDURE P { q:=1; EXIT; q:=9 }", "Q", "1"},
    {"EXEC P; r:=2; END. PROCEDURE P { q:=1; EXIT; q:=9 }", "R", "2"},
    {"a:=1; EXIT; a:=2; END.", "A", "1"},
    {"a:=1; b:=2", "A", nullptr},
    {"a:=1; END. b:=2;", "B", nullptr},
    {"/* a:=1; IF 1 THEN { b:=1 } END. */ c:=3; END.", "C", "3"},
    {"/* a:=1; IF 1 THEN { b:=1 } END. */ c:=3; END.", "A", nullptr},
    {"/* a:=1; IF 1 THEN { b:=1 } */ c:=3; END.", "B", nullptr},
    {"s:=\"IF x THEN { END. }\"; END.", "S", "\"IF x THEN { END. }\""},
    {"i:=0; WHILE 1 DO { i:=i + 1; IF i = 5 THEN { BREAK } } END.", "I", "5"},
    {"i:=0; s:=0; WHILE i < 5 DO { i:=i + 1; IF i = 3 THEN { CONTINUE } s:=s + i } END.", "S", "12"},
    {"i:=0; n:=0; WHILE i < 3 DO { i:=i + 1; j:=0; WHILE j < 2 DO { j:=j + 1; n:=n + 1 } } END.", "N", "6"},
    {"k:=0; WHILE k < 3 DO { EXEC INC } END. PROCEDURE INC { k:=k + 1 }", "K", "3"},
    {"d:=0; EXEC DOWN END. PROCEDURE DOWN { d:=d + 1; IF d < 10 THEN { EXEC DOWN } }", "D", "10"},
    {"BREAK; CONTINUE; a:=1; END.", "A", "1"},
    // A comment starts the statement text again: what stood before it is dropped.
    {"a:=1; /* note */ b:=2; END.", "A", nullptr},
    {"a:=1; /* note */ b:=2; END.", "B", "2"},
    {"a:=1;\nIF a = 1 THEN\n{\n  b:=2\n}\nELSE\n{\n  b:=3\n}\nEND.", "B", "2"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptResults, ::testing::ValuesIn(kScripts));

// The default WHILE limit is 65000, and the body runs once more before the overflow is reported.
// The position is the 1-based start of the condition: "WHILE " starts at 0-based index 6, so 6 + 6
// + 1 = 13, which points at the "1".
TEST(ScriptLimits, WhileOneStopsAfterTheLimitWithTheOverflowMessage)
{
    TCalcul calc;
    const QString script = QStringLiteral("c:=0; WHILE 1 DO { c:=c + 1 } END.");
    const ScriptRun run = runOn(calc, script);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.message, QStringLiteral("Overflow WHILE count limit (set max. 65000)"));
    EXPECT_EQ(run.position, script.indexOf(QLatin1String("WHILE ")) + 7) << "the condition's start";
    EXPECT_EQ(var(calc, "C"), QStringLiteral("65001")) << "the body ran 65001 times";
}

TEST(ScriptLimits, LoopsThatOnlyContinueAreBoundedToo)
{
    TCalcul calc;
    // Counting happens even when CONTINUE skips the rest of the body.
    ScriptRun run = runOn(calc, QStringLiteral("c:=0; WHILE 1 DO { c:=c + 1; CONTINUE } END."));
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.message, QStringLiteral("Overflow WHILE count limit (set max. 65000)"));
    EXPECT_EQ(var(calc, "C"), QStringLiteral("65001"));

    // A CONTINUE reached from a procedure called in the loop.
    run = runOn(calc, QStringLiteral("WHILE 1 DO { EXEC AGAIN } END. PROCEDURE AGAIN { CONTINUE }"));
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.message, QStringLiteral("Overflow WHILE count limit (set max. 65000)"));
}

TEST(ScriptLimits, EndlessRecursionStopsAtTheCallDepthLimit)
{
    TCalcul calc;
    const QString script = QStringLiteral("n:=0; EXEC P END. PROCEDURE P { n:=n + 1; EXEC P }");
    const ScriptRun run = runOn(calc, script);
    ASSERT_TRUE(run.error);
    // lastIndexOf finds the recursive EXEC inside the procedure (0-based), and + 1 makes it
    // 1-based. With the default depth of 1000, n reaches 1000.
    const int exec = int(script.lastIndexOf(QLatin1String("EXEC P"))) + 1;
    EXPECT_EQ(run.message,
              QStringLiteral("Overflow EXEC call depth limit (set max. 1000) from ") + QString::number(exec));
    EXPECT_EQ(run.position, exec);
    EXPECT_EQ(var(calc, "N"), QStringLiteral("1000"));

    TInterpreter small;
    // A local interpreter with a WHILE limit of 10 shows the message follows the set value, not
    // the default.
    small.setLimits(10, 3);
    const ScriptRun limited = runOn(calc, QStringLiteral("WHILE 1 DO { m:=1 } END."), &small);
    EXPECT_EQ(limited.message, QStringLiteral("Overflow WHILE count limit (set max. 10)"));
}

TEST(ScriptLimits, NestedLoopsAndBranchingCallsStopAtTheRunBudget)
{
    // Each loop stays under its own limit, but together they would run for
    // hours at the real limits; the run's budget stops them with a message.
    TCalcul calc;
    TInterpreter budget;
    // The third argument is the run's step budget. The nested loops need 100 × 100 = 10000 inner
    // passes, which exceeds 5000 but fits the 20000 given to roomy below.
    budget.setLimits(1000, 50, 5000);
    const QString nested =
        QStringLiteral("i:=0; WHILE i < 100 DO { i:=i + 1; j:=0; WHILE j < 100 DO { j:=j + 1 } }");
    ScriptRun run = runOn(calc, nested, &budget);
    ASSERT_TRUE(run.error);
    EXPECT_TRUE(run.message.startsWith(QStringLiteral("Overflow script step limit (set max. 5000) from ")))
        << run.message.toStdString();
    // The stop comes before the outer loop finishes, so i is still below 100.
    EXPECT_LT(var(calc, "I").toInt(), 100);

    // Two calls per level: 2^30 calls without the budget.
    run =
        runOn(calc,
              QStringLiteral(
                  "d:=0; EXEC P END. PROCEDURE P { IF d < 30 THEN { d:=d + 1; EXEC P; EXEC P; d:=d - 1 } }"),
              &budget);
    ASSERT_TRUE(run.error);
    EXPECT_TRUE(run.message.startsWith(QStringLiteral("Overflow script step limit")))
        << run.message.toStdString();

    // The same nested loops fit a budget large enough for them.
    TInterpreter roomy;
    roomy.setLimits(1000, 50, 20000);
    run = runOn(calc, nested, &roomy);
    EXPECT_FALSE(run.error) << run.message.toStdString();
    // i is set to 0 by the script itself, so the run counts to 100 even though calc holds i from
    // the earlier runs.
    EXPECT_EQ(var(calc, "I"), QStringLiteral("100"));
}

struct ScriptErrorCase {
    const char *script;
    const char *message; // the whole message, or its beginning when prefix
    bool prefix;
    // 0 can mean "not checked" because real positions start at 1.
    int position; // 0: not checked
};

class ScriptErrors : public ::testing::TestWithParam<ScriptErrorCase> {};

TEST_P(ScriptErrors, StopWithTheMessage)
{
    const ScriptErrorCase c = GetParam();
    TCalcul calc;
    const ScriptRun run = runOn(calc, QString::fromLatin1(c.script));
    ASSERT_TRUE(run.error) << c.script;
    const QString expected = QString::fromLatin1(c.message);
    if (c.prefix) {
        EXPECT_TRUE(run.message.startsWith(expected)) << run.message.toStdString();
    } else {
        EXPECT_EQ(run.message, expected);
    }
    if (c.position) {
        EXPECT_EQ(run.position, c.position) << run.message.toStdString();
    }
}

// A message's own "from N" can differ from the reported position, as in the second case (29
// against 24). Whole-message cases compare every character, including double spaces. Evaluator
// errors quote the statement text that failed.
const ScriptErrorCase kScriptErrors[] = {
    {"IF 1 > 2 THEN { a:=1 } a:=3 ELSE { a:=2 } END.", "Incorrect syntax:  lack \"}\" before ELSE from 29",
     false, 29},
    {"IF 1 > 2 THEN { a:=1 } ELSE a:=2 END.", "Incorrect syntax: lack \"{\" after ELSE from 29", false, 24},
    {"a:=1; ELSE { a:=2 } END.", "Incorrect syntax:  lack ", true, 7},
    {"EXEC P2 END.", "Invalid EXEC procedure name from 1", false, 1},
    {"a:=1; EXEC 9P END. PROCEDURE P { }", "Invalid EXEC procedure name from 7", false, 7},
    {"a:=1; } END.", "Invalid syntax: count of angle brackets, from 7", false, 7},
    {"{ a:=1; END.", "Invalid syntax: count of angle brackets, from 12", false, 12},
    {"END. PROCEDURE 1P { }", "Invalid first character in procedure name (1) from 16", false, 16},
    {"END. PROCEDURE P a:=1", "Invalid procedure definitions from 21", false, 21},
    {"IF THEN { a:=1 } END.", "Incorrect syntax IF ... THEN from 1", false, 1},
    {"IF 1 > 0 { a:=1 } END.", "Syntax error from 10", false, 1},
    {"IF 1 > 0 THEN a:=1; END.", "Incorrect syntax:THEN lack \"{\" form 15", false, 1},
    {"IF 1 > 0", "Incorrect syntax: lack \"THEN\" key word from 4", false, 1},
    {"WHILE DO { a:=1 } END.", "Incorrect syntax WHILE ?... DO from 1", false, 1},
    {"IF zz THEN { a:=1 } END.", "Unknown variable:zz\nFormula:zz", false, 1},
    {"a:=1; b:=zz + 1; END.", "Unknown variable:zz\n formula:a:=1; b:=zz + 1;", false, 1},
    {"x:=0; WHILE x < 3 DO { x:=x + 1; y:=nope } END.", "Unknown variable:nope\n formula:x:=x + 1; y:=nope",
     false, 21},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptErrors, ::testing::ValuesIn(kScriptErrors));

// Without setCalcul, Execute reports an error. OnBeep fires once for the first BEEP and twice in
// the loop, 1 + 2 = 3. Running "a:=a + 10" twice takes a from 1 to 11 to 21, and a successful run
// leaves the position at 0.
TEST(ScriptRuns, NilEvaluatorBeepAndVariablesKeptBetweenRuns)
{
    TInterpreter it;
    it.setScript(QStringLiteral("a:=1; END."));
    it.Execute();
    EXPECT_TRUE(it.error());
    EXPECT_EQ(it.errorMessage(), QStringLiteral("Errro, CALCUL object is nil"));

    TCalcul calc;
    int beeps = 0;
    it.OnBeep = [&] { ++beeps; };
    it.setCalcul(&calc);
    it.setScript(QStringLiteral("a:=1; BEEP; i:=0; WHILE i < 2 DO { i:=i + 1; BEEP } END."));
    it.Execute();
    EXPECT_FALSE(it.error()) << it.errorMessage().toStdString();
    EXPECT_EQ(beeps, 3);

    it.setScript(QStringLiteral("a:=a + 10; END."));
    it.Execute();
    it.Execute();
    EXPECT_FALSE(it.error());
    EXPECT_EQ(var(calc, "A"), QStringLiteral("21")) << "variables persist from run to run";
    EXPECT_EQ(it.errorPosition(), 0);
}

} // namespace
