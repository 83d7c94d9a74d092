/*
 * Connects QVariant values to the calculator's text variables and runs formulas and scripts.
 * setVariable stores numbers through formatNumber and any other value as quoted text. variable
 * reads them back as unquoted text, as a double when the text reads as a number, or else as the
 * raw text. Both evaluate overloads fill an Outcome from one Calculate call, and runScript reports
 * only the interpreter's error state.
 */
#include "platform/formula/Formula.h"

#include "platform/formula/Interpreter.h"

#include "NumberText.h"

namespace tdv::formula {

namespace {

QString unquoted(const QString &text, QChar quote)
{
    // At least two characters are needed, so a lone quote character is returned unchanged.
    if (text.size() >= 2 && text.front() == quote && text.back() == quote)
        return text.mid(1, text.size() - 2);
    return text;
}

bool isNumberType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

double Outcome::number() const
{
    // Text that does not read as a number gives 0.
    long double v = 0;
    return detail::readNumber(value, v) ? double(v) : 0.0;
}

void setVariable(TText &variables, const QString &name, const QVariant &value)
{
    if (isNumberType(value))
        variables.SetVar(name, formatNumber(value.toDouble()));
    else
        variables.SetVar(name, quoteText(value.toString()));
}

QVariant variable(const TText &variables, const QString &name)
{
    // A missing variable gives an invalid QVariant.
    if (!variables.VarExists(name))
        return {};
    const QString raw = variables.GetVar(name).trimmed();
    if (raw.startsWith(QLatin1Char('"')))
        return unquoted(raw, QLatin1Char('"'));
    long double v = 0;
    if (detail::readNumber(raw, v))
        return double(v);
    return raw;
}

Outcome evaluate(TCalcul &calc, const QString &formula)
{
    Outcome out;
    calc.setFormula(formula);
    QString result;
    calc.Calculate(0, result);
    out.ok = !calc.error();
    out.error = calc.errorMessage();
    if (out.ok) {
        // Result type 2 is taken as text, and the calculator's quote characters around it are
        // removed.
        out.isText = calc.resultType() == 2;
        out.value = out.isText ? unquoted(result, calc.quoteChar()) : result;
    }
    return out;
}

Outcome evaluate(const QString &formula, const QVariantHash &variables)
{
    TCalcul calc;
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        setVariable(calc.variables(), it.key(), it.value());
    return evaluate(calc, formula);
}

Outcome runScript(const QString &script, TCalcul &calc)
{
    TInterpreter interpreter;
    interpreter.setCalcul(&calc);
    interpreter.setScript(script);
    interpreter.Execute();
    Outcome out;
    out.ok = !interpreter.error();
    out.error = interpreter.errorMessage();
    out.errorPosition = interpreter.errorPosition();
    return out;
}

} // namespace tdv::formula
