#pragma once
// The script interpreter: statements in the formula language arranged with
// IF ... THEN, ELSE, WHILE ... DO, BREAK, CONTINUE, PROCEDURE, EXEC, EXIT,
// BEEP and END., blocks in braces and comments between /* and */. One forward
// scan over the text hands the statements to an evaluator (TCalcul), whose
// variables hold the results after the run.
//
//   TCalcul calc;
//   TInterpreter script;
//   script.setCalcul(&calc);
//   script.setScript("x:=0; WHILE x < 3 DO { x:=x + 1 } END.");
//   script.Execute();                  // calc.variables().GetVar("X") == "3"
//   if (script.error()) { /* errorMessage(), errorPosition() (1-based) */ }
//
// Every run ends: a loop may find its condition true again at most
// WhileCountLimit times (CONTINUE counts too), procedure calls nest at most
// CallDepthLimit deep, and loop passes and calls of the whole run together
// stay within RunStepLimit (nested loops or procedures that call each other
// twice would otherwise multiply the bounds into hours); past any of them the
// run stops with an error.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class TCalcul;

class TInterpreter {
public:
    static constexpr int WhileCountLimit = 65000;
    static constexpr int CallDepthLimit = 1000;
    static constexpr int RunStepLimit = 1000000;

    TInterpreter();
    ~TInterpreter();
    TInterpreter(const TInterpreter &) = delete;
    TInterpreter &operator=(const TInterpreter &) = delete;

    QString script() const { return m_script; }
    void setScript(const QString &script) { m_script = script; }
    // Not owned.
    TCalcul *calcul() const { return m_calcul; }
    void setCalcul(TCalcul *calcul) { m_calcul = calcul; }

    void Execute();

    bool error() const { return m_error; }
    QString errorMessage() const { return m_errorMessage; }
    int errorPosition() const { return m_errorPosition; }

    // The system beep for BEEP (nothing sounds without one).
    std::function<void()> OnBeep;

    // Lower limits, for tests that must stay short.
    void setLimits(int whileCount, int callDepth, int runSteps = RunStepLimit)
    {
        m_whileLimit = whileCount;
        m_callLimit = callDepth;
        m_stepLimit = runSteps;
    }

private:
    struct Block {
        int depth = 0;
        bool active = true;
        int kind = 0; // 0 plain, 1 loop, -1 procedure call
        int conditionStart = 0;
        int bodyStart = 0;
        int returnPosition = 0;
        int count = 0;
        QString condition;
    };
    enum class Step { Next, Jumped, Stop };

    void setError(const QString &message, int position);
    bool scanProcedures();
    int skipQuote(int i) const;
    int skipComment(int i) const;
    bool matches(int i, const char *word) const;
    bool keywordEnds(int i, bool withSemicolonAndBraces) const;
    bool runStatement(int end);
    bool condition(const QString &text, QString &result);
    bool findKeyword(int start, const char *keyword, QString &condition, int &after, QString &message);
    void push(const Block &block);
    int nearest(int kind) const;
    bool closeBrace();
    QString overflowMessage() const;
    // Counts one loop pass or call of the run; false past the run's budget.
    bool countStep();
    QString stepOverflowMessage(int position) const;
    // The loop becomes a plain block that is no longer run.
    static void passOver(Block &loop);
    Step keyword();

    QString m_script;
    TCalcul *m_calcul = nullptr;
    bool m_error = false;
    QString m_errorMessage;
    int m_errorPosition = 0;
    std::vector<std::pair<QString, int>> m_procedures; // upper-case name, index of its "{"
    std::vector<Block> m_blocks;
    int m_top = 0;
    int m_whileLimit = WhileCountLimit;
    int m_callLimit = CallDepthLimit;
    int m_stepLimit = RunStepLimit;
    int m_steps = 0;
    // Scan state of a run.
    int m_pos = 0;
    int m_statement = 0;
    int m_depth = 0;
};
