/*
 * Number entry for Qt line edits. NumericEdit holds its own double value; DBNumericEdit reads and
 * writes a database field through its DBEdit base. Both install a validator built from the decimal
 * count, show a plain edit text while focused and an optional display format otherwise, parse with
 * parseNumber and round with roundToDecimals. NumericEdit commits on focus loss or Enter;
 * DBNumericEdit turns field values into text and typed text back into field values.
 */
#include "platform/ui/NumericEdit.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include <cmath>

namespace tdv::ui {

namespace {
// Accepts an optional minus, then digits and ordinary, no-break or narrow no-break spaces, then a
// '.' or ',' with at most decimals digits. A negative count allows any number of decimal digits
// and zero allows none. With 2, '2 500,45' passes and a third decimal digit is refused as it is
// typed.
QValidator *makeValidator(int decimals, QObject *parent)
{
    const QString fraction = decimals < 0    ? QStringLiteral("([.,][0-9]*)?")
                             : decimals == 0 ? QString()
                                             : QStringLiteral("([.,][0-9]{0,%1})?").arg(decimals);
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^-?[0-9 \u00a0\u202f]*") + fraction + QStringLiteral("$")),
        parent);
}
} // namespace

// Gives nothing for blank text, for text Qt cannot read as a double, and for infinities or NaN.
// Example: ' 1 234,5 ' loses its spaces and becomes '1234.5', giving 1234.5; '1,2,3' becomes
// '1.2.3' and fails.
std::optional<double> parseNumber(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(' ')).remove(QChar(0x00a0)).remove(QChar(0x202f));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double roundToDecimals(double value, int decimals)
{
    if (decimals < 0)
        return value;
    // The formatter rounds on the shortest decimal form (2.675 -> 2.68),
    // which plain scaling by powers of ten does not.
    const QString pattern =
        decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
    // With 2 decimals the pattern is '0.00', and the formatted text is read back as the result.
    return db::formatNumber(value, pattern).toDouble();
}

QString numberEditText(double value, int decimals)
{
    if (decimals < 0)
        return db::formatNumber(value, QString());
    // '#' digits are optional, so trailing zeros drop: 1234.5 with 3 decimals gives '1234.5', not
    // '1234.500'.
    const QString pattern =
        decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('#'));
    return db::formatNumber(value, pattern);
}

// ---------------------------------------------------------------------------
// NumericEdit

NumericEdit::NumericEdit(QWidget *parent, const QString &objectName) : QLineEdit(parent)
{
    setObjectName(objectName);
    setLayoutDirection(Qt::LeftToRight); // numbers read left to right in Arabic too
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updateValidator();
    refresh();
}

void NumericEdit::setValue(double value)
{
    // Rounding comes before the comparison, so a value that rounds to the current one emits
    // nothing. With 2 decimals, 1.004 against a stored 1.0 refreshes the text but sends no
    // valueChanged.
    value = roundToDecimals(value, decimals_);
    const bool changed = value != value_;
    value_ = value;
    refresh();
    if (changed)
        Q_EMIT valueChanged(value_);
}

void NumericEdit::setDisplayFormat(const QString &format)
{
    displayFormat_ = format;
    refresh();
}

void NumericEdit::setDecimals(int decimals)
{
    decimals_ = decimals;
    updateValidator();
    refresh();
}

void NumericEdit::updateValidator()
{
    // The validator has this edit as parent, so the old one is deleted here rather than left
    // behind as a child.
    delete validator();
    setValidator(makeValidator(decimals_, this));
}

void NumericEdit::refresh()
{
    // Focused, the edit shows the plain edit text to type over; unfocused, the display format wins
    // when one is set.
    if (hasFocus())
        setText(numberEditText(value_, decimals_));
    else if (!displayFormat_.isEmpty())
        setText(db::formatNumber(value_, displayFormat_));
    else
        setText(numberEditText(value_, decimals_));
}

// Blank text stores 0 and succeeds. Unreadable text beeps, puts back the text of the current value
// and returns false, and value_ stays as it was.
bool NumericEdit::commit()
{
    const QString typed = text().trimmed();
    if (typed.isEmpty()) {
        setValue(0);
        return true;
    }
    const std::optional<double> v = parseNumber(typed);
    if (!v) {
        warningBeep();
        refresh();
        return false;
    }
    setValue(*v);
    return true;
}

void NumericEdit::focusInEvent(QFocusEvent *event)
{
    // hasFocus is already true here, so refresh swaps the display form for the edit text.
    refresh();
    QLineEdit::focusInEvent(event);
}

void NumericEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup or a window switch gives the focus back later, so the typed text stays uncommitted.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    commit();
    refresh();
}

void NumericEdit::keyPressEvent(QKeyEvent *event)
{
    // The key still reaches the line edit afterwards, so its own Enter handling runs too.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        commit();
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// DBNumericEdit

DBNumericEdit::DBNumericEdit(QWidget *parent) : DBEdit(parent)
{
    updateValidator();
}

DBNumericEdit::DBNumericEdit(DataSource *source, const QString &fieldName, QWidget *parent,
                             const QString &objectName)
    : DBEdit(source, fieldName, parent, objectName)
{
    updateValidator();
    refresh(); // the base showed the field before our formats existed
}

void DBNumericEdit::setDisplayFormat(const QString &format)
{
    displayFormat_ = format;
    // Typed text not yet written stays in place; the new format appears at the next refresh.
    if (!isModified())
        refresh();
}

void DBNumericEdit::setDecimals(int decimals)
{
    decimals_ = decimals;
    updateValidator();
    if (!isModified())
        refresh();
}

void DBNumericEdit::updateValidator()
{
    delete validator();
    setValidator(makeValidator(decimals_, this));
}

QString DBNumericEdit::fieldEditText(db::Field &field) const
{
    if (field.isNull())
        return {};
    if (decimals_ < 0)
        return field.text();
    return numberEditText(field.asFloat(), decimals_);
}

QString DBNumericEdit::fieldDisplayText(db::Field &field) const
{
    if (displayFormat_.isEmpty() || field.isNull())
        return field.displayText();
    return db::formatNumber(field.asFloat(), displayFormat_);
}

// Blank text clears the field, where NumericEdit would store 0. Unreadable text throws
// InvalidValue with the field's name. Integer field types get the rounded number as text with no
// decimal limit; the others take the double.
void DBNumericEdit::storeText(db::Field &field, const QString &text)
{
    if (text.trimmed().isEmpty()) {
        field.clear();
        return;
    }
    const std::optional<double> v = parseNumber(text);
    if (!v)
        throw db::EngineError(
            db::ErrorCode::InvalidValue,
            i18n::byLanguage(QStringLiteral("'%1' n'est pas une valeur numérique correcte."),
                             QStringLiteral("'%1' is not a valid numeric value."))
                .arg(text.trimmed()),
            field.name());
    const double rounded = roundToDecimals(*v, decimals_);
    if (db::isIntegerType(field.type()))
        field.setText(numberEditText(rounded, -1));
    else
        field.setValue(rounded);
}

} // namespace tdv::ui
