/*
 * Turns report values into text: any variant as plain text, numbers through printf-like specifiers
 * or number patterns, date-times through a day/month/hour pattern language, and booleans through a
 * two-part text. formatValue picks the path from the display format's kind and falls back to
 * valueText whenever the value does not convert or the format is rejected. Currency amounts travel
 * as digit strings through exactFixedText and separatedFixedText; other numbers are rounded on
 * their decimal text by fixedText. Dates and numbers meet through dayNumber and fromDayNumber,
 * which count days from DayZero with the time as fraction. Separators, names, the currency symbol
 * and default patterns all come from FormatSettings.
 */
#include "platform/report/ValueFormat.h"

#include "platform/db/Currency.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/report/EngineTexts.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tdv::report {

namespace {

using tdv::db::Currency;

// Upper bound for every number read inside a specifier (index, width, precision), so "%99999d"
// pads to at most 1000 characters.
constexpr int MaxWidth = 1000;

// Amounts held exactly (four decimals): printed from their digits, never
// through a double, so that 14-digit amounts keep their last decimals.
bool isExactAmount(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<Currency>();
}

// QVariant::toDouble() of an amount anywhere a number is read.
[[maybe_unused]] const bool currencyConverts = [] {
    // Runs during static initialisation of this file, and registers nothing when a converter from
    // Currency to double already exists.
    if (!QMetaType::hasRegisteredConverterFunction(QMetaType::fromType<Currency>(),
                                                   QMetaType::fromType<double>()))
        QMetaType::registerConverter<Currency, double>(&Currency::toDouble);
    return true;
}();

// The fixed text of an exact amount with `decimals` decimals, rounded half
// away from zero.
QString exactFixedText(Currency c, int decimals)
{
    // Currency holds four decimals, so decimals beyond four are padded with zeros: 12.3456 at 6
    // decimals gives "12.345600", at 2 decimals Currency rounds it to "12.35".
    const int d = std::clamp(decimals, 0, 18);
    QString t = c.rounded(std::min(d, 4)).toString(std::min(d, 4));
    if (d > 4)
        t += QString(d - 4, QLatin1Char('0'));
    return t;
}
// Day number zero for dayNumber and fromDayNumber, and the date given to a bare time.
const QDate DayZero(1899, 12, 30);

bool isIntegerType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Up to 15 significant digits, so 0.1 + 0.2 prints "0.3" rather than its full binary value; -0
// prints "0"; very large or small values get an exponent.
QString generalText(double v, const FormatSettings &s)
{
    if (!std::isfinite(v))
        return engineText(EngineText::NumberError);
    if (v == 0)
        return QStringLiteral("0");
    QString t = QString::number(v, 'g', 15);
    if (s.decimalSeparator != QLatin1Char('.'))
        t.replace(QLatin1Char('.'), s.decimalSeparator);
    return t;
}

// Groups the digits of an unsigned integer text by three.
QString groupDigits(const QString &digits, QChar sep)
{
    // A null separator or three digits or fewer leave the text unchanged; otherwise a separator
    // goes before each position whose remaining count is a multiple of three: "1234567" with ','
    // gives "1,234,567".
    if (sep.isNull() || digits.size() <= 3)
        return digits;
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// "-1234.5" style fixed text split into sign, integer digits and fraction.
QString separatedFixedText(QString fixed, const FormatSettings &s, bool grouped);

QString numberWithSeparators(double v, int decimals, const FormatSettings &s, bool grouped)
{
    return separatedFixedText(fixedText(v, decimals), s, grouped);
}

// The variant decides the path: a Currency is formatted from its exact digits and d is ignored,
// anything else is formatted from d.
QString numberWithSeparators(const QVariant &v, double d, int decimals, const FormatSettings &s, bool grouped)
{
    if (isExactAmount(v))
        return separatedFixedText(exactFixedText(v.value<Currency>(), decimals), s, grouped);
    return numberWithSeparators(d, decimals, s, grouped);
}

QString separatedFixedText(QString fixed, const FormatSettings &s, bool grouped)
{
    // Expects '.' as the point and an optional leading '-': "-1234.50", grouped with ' ' and ','
    // as decimal separator, gives "-1 234,50".
    bool negative = fixed.startsWith(QLatin1Char('-'));
    if (negative)
        fixed.remove(0, 1);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? fixed : fixed.left(dot);
    QString frac = dot < 0 ? QString() : fixed.mid(dot + 1);
    if (grouped)
        intPart = groupDigits(intPart, s.thousandSeparator);
    QString out = negative ? QStringLiteral("-") : QString();
    out += intPart;
    if (!frac.isEmpty())
        out += s.decimalSeparator + frac;
    return out;
}

// width is a minimum: longer text comes back unchanged, never cut.
QString pad(const QString &text, int width, bool leftJustify)
{
    if (width <= text.size())
        return text;
    const QString fill(width - text.size(), QLatin1Char(' '));
    return leftJustify ? text + fill : fill + text;
}

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

} // namespace

// Rounds on the shortest decimal text that reads back as v, not on the binary value, so 2.675 at 2
// decimals gives "2.68" where rounding the stored double would give 2.67.
QString fixedText(double v, int decimals)
{
    // A division by zero shows a mark, never "inf" or "nan".
    if (!std::isfinite(v))
        return engineText(EngineText::NumberError);
    decimals = std::clamp(decimals, 0, 18);
    // 'f' with the shortest precision writes plain digits without an exponent.
    QString s = QString::number(v, 'f', QLocale::FloatingPointShortest);
    bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    qsizetype dot = s.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    if (frac.size() > decimals) {
        // Half up on the first dropped digit, applied to the magnitude, so negative values round
        // away from zero.
        const bool roundUp = frac[decimals] >= QLatin1Char('5');
        frac.truncate(decimals);
        if (roundUp) {
            // Adds one unit in the last kept place, carrying leftwards.
            QString digits = intPart + frac;
            // E.g. "9.996" at 2 decimals: digits "999" all carry to "000", a '1' is prepended, and
            // the split gives intPart "10" and frac "00".
            int i = int(digits.size()) - 1;
            while (i >= 0) {
                if (digits[i] == QLatin1Char('9')) {
                    digits[i] = QLatin1Char('0');
                    --i;
                } else {
                    digits[i] = QChar(digits[i].unicode() + 1);
                    break;
                }
            }
            if (i < 0)
                digits.prepend(QLatin1Char('1'));
            intPart = digits.left(digits.size() - decimals);
            frac = digits.right(decimals);
        }
    } else {
        frac = frac.leftJustified(decimals, QLatin1Char('0'));
    }
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    // A result that rounds to all zeros loses its minus, so -0.004 at 2 decimals prints "0.00",
    // not "-0.00".
    bool zero = true;
    for (QChar c : intPart + frac) {
        if (c != QLatin1Char('0')) {
            zero = false;
            break;
        }
    }
    QString out = (negative && !zero) ? QStringLiteral("-") : QString();
    out += intPart;
    if (decimals > 0)
        out += QLatin1Char('.') + frac;
    return out;
}

double dayNumber(const QDateTime &dt)
{
    // Before DayZero the time is subtracted, pushing the value further from zero: one day before
    // at 06:00 gives -1.25.
    const qint64 days = DayZero.daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromDayNumber(double days)
{
    // The integer part picks the day and the absolute fraction the time, so -1.25 is one day
    // before DayZero at 06:00; a fraction that rounds to a whole day moves to midnight of the next
    // day.
    const double whole = std::trunc(days);
    const double frac = std::fabs(days - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    QDate d = DayZero.addDays(qint64(whole));
    if (ms >= 86400000) {
        ms -= 86400000;
        d = d.addDays(1);
    }
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

bool isNumeric(const QVariant &v)
{
    return isIntegerType(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ||
           isExactAmount(v);
}

bool isTemporal(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime ||
           v.typeId() == QMetaType::QTime;
}

bool toNumber(const QVariant &v, double *out, const FormatSettings &s)
{
    if (isExactAmount(v)) {
        *out = v.value<Currency>().toDouble();
        return true;
    }
    if (isNumeric(v)) {
        *out = v.toDouble();
        return true;
    }
    // Booleans read as 1 or 0.
    if (v.typeId() == QMetaType::Bool) {
        *out = v.toBool() ? 1 : 0;
        return true;
    }
    // Blanks, no-break and narrow no-break spaces are dropped as group separators and the
    // document's decimal separator is read as '.': with ',' as separator "1 234,5" reads as
    // 1234.5.
    if (v.typeId() == QMetaType::QString) {
        QString t = v.toString().trimmed();
        t.remove(QLatin1Char(' '));
        t.remove(QChar(0xA0));
        t.remove(QChar(0x202F));
        if (s.decimalSeparator != QLatin1Char('.'))
            t.replace(s.decimalSeparator, QLatin1Char('.'));
        bool ok = false;
        const double d = t.toDouble(&ok);
        // Text that parses to infinity or NaN is refused like unreadable text.
        if (ok && std::isfinite(d)) {
            *out = d;
            return true;
        }
        return false;
    }
    // Dates and times become day numbers, so they can reach a number format.
    if (isTemporal(v)) {
        QDateTime dt;
        toDateTime(v, &dt);
        *out = dayNumber(dt);
        return true;
    }
    return false;
}

// A bare date takes midnight and a bare time takes DayZero; numbers are read as day numbers, and
// those beyond 3e6 days either way are refused.
bool toDateTime(const QVariant &v, QDateTime *out)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        *out = v.toDateTime();
        return out->isValid();
    case QMetaType::QDate:
        *out = QDateTime(v.toDate(), QTime(0, 0));
        return v.toDate().isValid();
    case QMetaType::QTime:
        *out = QDateTime(DayZero, v.toTime());
        return v.toTime().isValid();
    default:
        if (isNumeric(v)) {
            const double d = v.toDouble();
            if (!std::isfinite(d) || std::fabs(d) > 3e6)
                return false;
            *out = fromDayNumber(d);
            return true;
        }
        return false;
    }
}

QString valueText(const QVariant &v, const FormatSettings &s)
{
    // Invalid and null values print as nothing.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? s.trueText : s.falseText;
    case QMetaType::Double:
    case QMetaType::Float:
        return generalText(v.toDouble(), s);
    case QMetaType::QDate:
        return formatDateTime(s.shortDateFormat, QDateTime(v.toDate(), QTime(0, 0)), s);
    case QMetaType::QTime:
        return formatDateTime(s.longTimeFormat, QDateTime(DayZero, v.toTime()), s);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        QString t = formatDateTime(s.shortDateFormat, dt, s);
        // A date-time at exactly midnight prints as its date only.
        if (dt.time() != QTime(0, 0))
            t += QLatin1Char(' ') + formatDateTime(s.longTimeFormat, dt, s);
        return t;
    }
    // Binary data prints as nothing.
    case QMetaType::QByteArray:
        return {};
    default:
        if (isExactAmount(v)) {
            // Its digits, without trailing zeros.
            QString t = v.value<Currency>().toString(4);
            while (t.endsWith(QLatin1Char('0')))
                t.chop(1);
            if (t.endsWith(QLatin1Char('.')))
                t.chop(1);
            if (s.decimalSeparator != QLatin1Char('.'))
                t.replace(QLatin1Char('.'), s.decimalSeparator);
            return t;
        }
        if (isIntegerType(v))
            return v.toString();
        return v.toString();
    }
}

// Expands %[index:][-][width][.prec]type with types d, u, x, f, n, m, e, g and s in either case,
// taking arguments in order from the last index. A malformed specifier, a missing argument or one
// of the wrong kind returns false and leaves out unchanged, and formatValue then tries something
// else.
bool formatSpecifiers(const QString &format, const QVariantList &args, const FormatSettings &s, QString *out)
{
    QString result;
    int argIndex = 0;
    const int n = int(format.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        // A lone '%' at the end rejects the whole format.
        if (++i >= n)
            return false;
        if (format[i] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            continue;
        }
        // [index:][-][width][.prec]type
        auto readNumber = [&](int *value) {
            int start = i;
            int v = 0;
            while (i < n && format[i].isDigit()) {
                v = v * 10 + format[i].digitValue();
                if (v > MaxWidth)
                    v = MaxWidth;
                ++i;
            }
            *value = v;
            return i > start;
        };
        int number = 0;
        bool hasNumber = readNumber(&number);
        // A number followed by ':' is an argument index, not a width: "%1:5d" formats args[1] in
        // width 5, and a following specifier continues from args[2].
        if (i < n && format[i] == QLatin1Char(':')) {
            if (!hasNumber)
                return false;
            argIndex = number;
            ++i;
            hasNumber = false;
        }
        bool leftJustify = false;
        // '-' is looked for only before a width, so "%5-d" is rejected with '-' as an unknown
        // type.
        if (!hasNumber && i < n && format[i] == QLatin1Char('-')) {
            leftJustify = true;
            ++i;
        }
        int width = 0;
        if (hasNumber)
            width = number;
        else
            readNumber(&width);
        int precision = -1;
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            readNumber(&precision);
        }
        if (i >= n)
            return false;
        const QChar type = format[i].toLower();
        if (argIndex >= args.size())
            return false;
        const QVariant arg = args[argIndex++];
        QString piece;
        double d = 0;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            // Integer types print as they are; other numbers pass only when whole, so 3.0 prints
            // "3" and 3.5 rejects the format. Precision is a minimum digit count: "%.4d" of -7
            // gives "-0007".
            if (!isIntegerType(arg) && !(toNumber(arg, &d, s) && d == std::trunc(d)))
                return false;
            const qint64 iv = isIntegerType(arg) ? arg.toLongLong() : qint64(d);
            if (type == QLatin1Char('u') && iv < 0)
                return false;
            QString digits = QString::number(iv < 0 ? -iv : iv);
            if (precision > 0)
                digits = digits.rightJustified(precision, QLatin1Char('0'));
            piece = (iv < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'x': {
            // Hexadecimal takes only integer types and prints upper-case.
            if (!isIntegerType(arg))
                return false;
            piece = QString::number(arg.toLongLong(), 16).toUpper();
            if (precision > 0)
                piece = piece.rightJustified(precision, QLatin1Char('0'));
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            if (!toNumber(arg, &d, s))
                return false;
            if (!std::isfinite(d)) {
                piece = engineText(EngineText::NumberError);
            } else if (type == QLatin1Char('f')) {
                // f and n default to 2 decimals, n adding thousand separators; m defaults to the
                // currency's decimals, groups them and appends the symbol after a space.
                piece = numberWithSeparators(arg, d, precision < 0 ? 2 : precision, s, false);
            } else if (type == QLatin1Char('n')) {
                piece = numberWithSeparators(arg, d, precision < 0 ? 2 : precision, s, true);
            } else if (type == QLatin1Char('m')) {
                piece = numberWithSeparators(arg, d, precision < 0 ? s.currencyDecimals : precision, s, true);
                if (!s.currencySymbol.isEmpty())
                    piece += QLatin1Char(' ') + s.currencySymbol;
            } else if (type == QLatin1Char('e')) {
                // For e and g the precision counts significant digits, clamped to 1..18 with 15 by
                // default; e takes one off for the digit before the point, so "%.3e" of 1234 gives
                // "1.23E+03".
                piece = QString::number(d, 'E', std::clamp(precision < 0 ? 15 : precision, 1, 18) - 1);
                if (s.decimalSeparator != QLatin1Char('.'))
                    piece.replace(QLatin1Char('.'), s.decimalSeparator);
            } else {
                piece = d == 0 ? QStringLiteral("0")
                               : QString::number(d, 'g', std::clamp(precision < 0 ? 15 : precision, 1, 18));
                if (s.decimalSeparator != QLatin1Char('.'))
                    piece.replace(QLatin1Char('.'), s.decimalSeparator);
            }
            break;
        }
        case 's': {
            // Strings are taken as they are and other values through valueText; precision
            // truncates, so "%.3s" of "abcdef" gives "abc".
            piece = arg.typeId() == QMetaType::QString ? arg.toString() : valueText(arg, s);
            if (precision >= 0)
                piece.truncate(precision);
            break;
        }
        default:
            return false;
        }
        result += pad(piece, width, leftJustify);
    }
    *out = result;
    return true;
}

QString formatDateTime(const QString &pattern, const QDateTime &dt, const FormatSettings &s)
{
    // An empty pattern means "c": the short date, plus the long time when it is not midnight.
    if (pattern.isEmpty())
        return formatDateTime(QStringLiteral("c"), dt, s);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    const int n = int(pattern.size());
    bool lastWasHour = false;
    // An am/pm or a/p anywhere in the pattern puts every hour on a 12-hour clock, with hours 0 and
    // 12 both shown as 12.
    bool hasAmPm = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                   pattern.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    // Length of the run of one letter, ignoring case, starting at i.
    auto runOf = [&](int i) {
        const QChar c = pattern[i].toLower();
        int j = i;
        while (j < n && pattern[j].toLower() == c)
            ++j;
        return j - i;
    };
    auto hourText = [&](int len) {
        int h = t.hour();
        if (hasAmPm) {
            h %= 12;
            if (h == 0)
                h = 12;
        }
        return len >= 2 ? twoDigits(h) : QString::number(h);
    };
    for (int i = 0; i < n;) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        // Text in double or single quotes is copied without the quotes; an unclosed quote runs to
        // the end of the pattern.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n && pattern[j] != c)
                ++j;
            out += pattern.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if (pattern.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (pattern.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        const int len = runOf(i);
        switch (lc.unicode()) {
        case 'c':
            out += formatDateTime(s.shortDateFormat, dt, s);
            if (t != QTime(0, 0))
                out += QLatin1Char(' ') + formatDateTime(s.longTimeFormat, dt, s);
            i += 1;
            lastWasHour = false;
            continue;
        case 'd':
            // d and dd give the day number, ddd and dddd the day names, ddddd the short date and
            // six letters the long form; longer runs are consumed six letters at a time.
            if (len == 1)
                out += QString::number(d.day());
            else if (len == 2)
                out += twoDigits(d.day());
            else if (len == 3)
                out += shortDayName(d.dayOfWeek());
            else if (len == 4)
                out += longDayName(d.dayOfWeek());
            else if (len == 5)
                out += formatDateTime(s.shortDateFormat, dt, s);
            else
                out += formatDateTime(QStringLiteral("dddd d mmmm yyyy"), dt, s);
            i += std::min(len, 6);
            lastWasHour = false;
            continue;
        case 'm':
            // A one- or two-letter m right after an hour, with only separators between, means
            // minutes, so "hh:mm" prints minutes while "dd/mm" prints the month; mmm and longer
            // are always month names.
            if (lastWasHour && len <= 2) {
                out += len == 2 ? twoDigits(t.minute()) : QString::number(t.minute());
            } else if (len == 1) {
                out += QString::number(d.month());
            } else if (len == 2) {
                out += twoDigits(d.month());
            } else if (len == 3) {
                out += shortMonthName(d.month());
            } else {
                out += longMonthName(d.month());
            }
            i += std::min(len, 4);
            lastWasHour = false;
            continue;
        case 'y':
            // y and yy give the last two digits of the year, and three or more letters the year
            // padded to four digits, consuming the whole run.
            if (len <= 2)
                out += twoDigits(d.year() % 100);
            else
                out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            i += len;
            lastWasHour = false;
            continue;
        case 'h':
            // A run longer than two letters is consumed two letters at a time.
            out += hourText(len);
            i += std::min(len, 2);
            lastWasHour = true;
            continue;
        case 'n':
            out += len >= 2 ? twoDigits(t.minute()) : QString::number(t.minute());
            i += std::min(len, 2);
            lastWasHour = false;
            continue;
        case 's':
            out += len >= 2 ? twoDigits(t.second()) : QString::number(t.second());
            i += std::min(len, 2);
            lastWasHour = false;
            continue;
        case 'z':
            out += len >= 3 ? QString::number(t.msec()).rightJustified(3, QLatin1Char('0'))
                            : QString::number(t.msec());
            i += std::min(len, 3);
            lastWasHour = false;
            continue;
        case 't':
            // t gives the short time "hh:nn", tt the document's long time format.
            out += formatDateTime(len >= 2 ? s.longTimeFormat : QStringLiteral("hh:nn"), dt, s);
            i += std::min(len, 2);
            lastWasHour = false;
            continue;
        default:
            out += c;
            ++i;
            // Separators keep the hour context ("hh:mm").
            if (c != QLatin1Char(':') && c != QLatin1Char(' ') && c != QLatin1Char('.') &&
                c != QLatin1Char('h'))
                lastWasHour = false;
            continue;
        }
    }
    return out;
}

QString formatPattern(double d, const QString &pattern, const FormatSettings &s)
{
    if (!std::isfinite(d))
        return engineText(EngineText::NumberError);
    QString out = tdv::db::formatNumber(d, pattern);
    // The pattern's '.' is the decimal point: written with the document's
    // separator, as every other number of the document.
    if (s.decimalSeparator != QLatin1Char('.') && pattern.contains(QLatin1Char('.'))) {
        // Only the last '.' of the output is taken as the point; when the decimal separator is
        // ',', existing commas first become the thousand separator so the two cannot clash: with '
        // ' and ',', an output "1,234.50" becomes "1 234,50".
        const qsizetype point = out.lastIndexOf(QLatin1Char('.'));
        if (point >= 0) {
            if (s.decimalSeparator == QLatin1Char(','))
                out.replace(QLatin1Char(','), s.thousandSeparator);
            out[point] = s.decimalSeparator;
        }
    }
    return out;
}

QString formatValue(const QVariant &v, const DisplayFormat &f, const FormatSettings &s)
{
    // No kind, an empty format or an empty value gives the plain text.
    if (f.kind == DisplayFormat::Kind::None || f.format.isEmpty() || !v.isValid() || v.isNull())
        return valueText(v, s);
    switch (f.kind) {
    case DisplayFormat::Kind::Number: {
        double d = 0;
        // Dates are not number-formatted, and text that does not read as a number prints as it is.
        if (isTemporal(v) || !toNumber(v, &d, s))
            return valueText(v, s);
        // A '%' selects specifiers, otherwise a number pattern. Specifiers are tried on the exact
        // amount, then on the double, then on the original integer, so "%x" of an int 255, refused
        // as a double, still prints "FF".
        if (f.format.contains(QLatin1Char('%'))) {
            QString out;
            if (isExactAmount(v) && formatSpecifiers(f.format, {v}, s, &out))
                return out;
            if (formatSpecifiers(f.format, {QVariant(d)}, s, &out))
                return out;
            if (isIntegerType(v) && formatSpecifiers(f.format, {v}, s, &out))
                return out;
            return valueText(v, s);
        }
        return formatPattern(d, f.format, s);
    }
    case DisplayFormat::Kind::DateTime: {
        QDateTime dt;
        if (!toDateTime(v, &dt))
            return valueText(v, s);
        return formatDateTime(f.format, dt, s);
    }
    case DisplayFormat::Kind::Boolean: {
        // With "yes;no", true or non-zero prints the first part and false or zero the second; a
        // missing part prints as empty.
        const QStringList parts = f.format.split(QLatin1Char(';'));
        bool b = false;
        if (v.typeId() == QMetaType::Bool) {
            b = v.toBool();
        } else {
            double d = 0;
            if (!toNumber(v, &d, s))
                return valueText(v, s);
            b = d != 0;
        }
        return b ? parts.value(0) : parts.value(1);
    }
    case DisplayFormat::Kind::Text: {
        QString out;
        // The value's text is the only argument, so "%s" or "[%-10s]" apply; a format that rejects
        // it, such as "%d" on non-numeric text, falls back to the plain text.
        if (formatSpecifiers(f.format, {valueText(v, s)}, s, &out))
            return out;
        return valueText(v, s);
    }
    case DisplayFormat::Kind::None:
        break;
    }
    return valueText(v, s);
}

} // namespace tdv::report
