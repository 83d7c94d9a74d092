#pragma once
// The formula evaluator: one formula, a text in a small expression language,
// gives one result text. Numbers and texts, named variables, assignments
// ("x:=5"), sequences (";"), comparisons, logic, set membership ("in"),
// wildcard matching, built-in functions and constants. It touches no file,
// table or window; messages are in English and not translated.
//
//   TCalcul calc;
//   calc.variables().SetVar("QTE", "12");
//   calc.setFormula("QTE * 2.5 + 1");
//   QString result;
//   calc.Calculate(0, result);            // result "31", resultType() 1
//   if (calc.error()) { /* calc.errorMessage() */ }
//
// Every value is a text: a number is written with at most 12 decimals, a text
// result comes back between quote characters. Only the first error of a
// calculation is kept. Nesting is bounded (parentheses, evaluation depth,
// evaluations inside evaluations, text length): past a bound the calculation
// ends with the error "invalid formule", never with a crash.

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

// The name-to-value store of the evaluator. Names are compared without regard
// to case; a value beginning with the quote character is a text (quotes
// included), any other value a number written in decimal.
class TText {
public:
    TText();
    ~TText();
    TText(const TText &) = delete;
    TText &operator=(const TText &) = delete;

    bool VarExists(const QString &name) const;
    // Empty when the name is unknown.
    void GetVar(const QString &name, QString &value) const;
    QString GetVar(const QString &name) const;
    // Replaces the value of a known name, else adds the name.
    void SetVar(const QString &name, const QString &value);
    // Empties the slot and forgets the name; nothing happens for an unknown name.
    void FreeVar(const QString &name);

    // The slot number of a name (0 when unknown) and the last one handed out.
    int slotOf(const QString &name) const;
    int lastSlot() const { return m_lastSlot; }
    int count() const { return int(m_index.size()); }

    // Look-up by a name already in upper case, and the numeric reading of a
    // slot's value, kept until the value changes (used by the evaluator).
    int slotOfUpper(const QString &upperName) const { return m_index.value(upperName, 0); }
    const QString &slotValue(int slot) const { return m_values[slot].text; }
    bool slotNumber(int slot, long double &number) const;
    // Changes whenever a name is added or forgotten (unique across stores),
    // so that a slot found for a name may be kept until then.
    quint64 generation() const { return m_generation; }

private:
    struct Slot {
        QString text;
        mutable int numberState = 0; // 0 not read yet, 1 a number, 2 not a number
        mutable long double number = 0;
    };
    QHash<QString, int> m_index; // upper-case name -> slot
    QVector<Slot> m_values;      // slot 0 is never used
    int m_lastSlot = 0;
    quint64 m_generation = 0;
};

class TCalcul {
public:
    // Asked for names the variables do not hold: set found and value (a value
    // wrapped in quote characters is a text, any other a number).
    using GetVariableHandler =
        std::function<void(TCalcul &sender, const QString &name, QVariant &value, bool &found, int reserved)>;

    TCalcul();
    ~TCalcul();
    TCalcul(const TCalcul &) = delete;
    TCalcul &operator=(const TCalcul &) = delete;

    QString formula() const { return m_formula; }
    void setFormula(const QString &formula) { m_formula = formula; }
    QChar quoteChar() const { return m_quote; }
    void setQuoteChar(QChar quote);

    TText &variables() { return *m_vars; }
    const TText &variables() const { return *m_vars; }
    // Uses the other evaluator's variables instead of its own (which are
    // freed); the other evaluator must outlive this one.
    void ShareVariables(TCalcul &other);

    GetVariableHandler OnGetVariable;

    // Evaluates the current formula; afterwards error(), errorMessage() and
    // resultType() (1 number, 2 text) describe the outcome. The result of a
    // failed calculation is not to be used.
    void Calculate(int tag, QString &result);
    QString Calculate(int tag = 0)
    {
        QString r;
        Calculate(tag, r);
        return r;
    }

    bool error() const { return m_error; }
    QString errorMessage() const { return m_errorMessage; }
    int resultType() const { return m_resultType; }
    int tag() const { return m_tag; }

    struct Program;
    struct Family;

private:
    QString m_formula = QStringLiteral("0");
    QChar m_quote = QLatin1Char('"');
    TText *m_vars = nullptr;
    std::unique_ptr<TText> m_ownVars;
    bool m_error = false;
    QString m_errorMessage;
    int m_resultType = 1;
    int m_tag = 0;
    std::unique_ptr<Family> m_family; // parsed formulas kept for the next calculations
};

namespace tdv::formula {

// A number written as the evaluator writes it: fixed notation, at most 12
// decimals, no trailing zeros ("10", "0.333333333333", "-0.5").
QString formatNumber(long double value);
// A text as stored in the variables: between quote characters.
QString quoteText(const QString &text, QChar quote = QLatin1Char('"'));

} // namespace tdv::formula
