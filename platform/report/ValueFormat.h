#pragma once
// Texts of values as reports print them: the default text of a value, the
// display formats of text objects, and the format functions of expressions
// (Format, FormatFloat, FormatDateTime).

#include "platform/report/ReportModel.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tdv::report {

struct FormatSettings {
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(' ');
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString trueText = QStringLiteral("True");
    QString falseText = QStringLiteral("False");
    // Decimals and symbol of "%m".
    int currencyDecimals = 2;
    QString currencySymbol;
};

// The text of a value without a display format: numbers in their general
// form (at most 15 significant digits), dates with shortDateFormat, times
// with longTimeFormat, NULL and binary values as nothing.
QString valueText(const QVariant &value, const FormatSettings &settings);

// The text of a value with a text object's display format. A value the
// format does not apply to (a text under a number format), or a format that
// does not parse, gives the default text.
QString formatValue(const QVariant &value, const DisplayFormat &format, const FormatSettings &settings);

// A number with a picture pattern ("# ##0.00", see tdv::db::formatNumber),
// its decimal point written with the settings' separator; a number that is
// not finite gives the error mark.
QString formatPattern(double value, const QString &pattern, const FormatSettings &settings);

// Format("%2.2n", ...) with Delphi-style specifiers: %[index:][-][width][.prec]
// type, type one of d u e f g n m s x, "%%" for a percent sign. Returns false
// (and leaves *out alone) when the format does not parse or an argument does
// not suit its specifier.
bool formatSpecifiers(const QString &format, const QVariantList &args, const FormatSettings &settings,
                      QString *out);

// FormatDateTime: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn
// s ss z zzz am/pm a/p c, "/" and ":" separators, quoted literals; "m" right
// after an hour is minutes. Case does not matter.
QString formatDateTime(const QString &pattern, const QDateTime &value, const FormatSettings &settings);

// Numbers as values take: numbers, numeric texts (decimal point or the
// settings' separator, blanks between digit groups), booleans (1/0).
bool toNumber(const QVariant &value, double *out, const FormatSettings &settings);
// Dates as values take: dates, date-times, times (on day 0), day numbers.
bool toDateTime(const QVariant &value, QDateTime *out);
bool isNumeric(const QVariant &value);
bool isTemporal(const QVariant &value);

// Days since 1899-12-30 with the time as a fraction, and back.
double dayNumber(const QDateTime &dt);
QDateTime fromDayNumber(double days);

// v rounded to `decimals` places, halves away from zero on the value's
// shortest decimal form (2.675 gives 2.68).
QString fixedText(double v, int decimals);

} // namespace tdv::report
