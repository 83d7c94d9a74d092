/*
 * Turns values assigned to a field into the form its field type holds, orders stored values, and
 * reads and writes the day-first date and time texts users type and see. convertToFieldType is the
 * entry point: for each field type it yields text, an int, a double, a bool, a date, a time, a
 * timestamp or bytes, returns an invalid QVariant for null or blank input, and throws EngineError
 * with InvalidValue when text cannot be read. coerceToFieldType wraps it and falls back to the
 * input instead of failing. compareValues puts numbers before text before bytes. The date and time
 * parsers try the storage forms first, and formatDateTimePattern has fast paths for the two grid
 * patterns.
 */
#include "platform/db/dataset/Values.h"

#include "platform/db/Collation.h"
#include "platform/db/Currency.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"

#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>

namespace tdv::db {

namespace {

bool isCurrency(const QVariant &v)
{
    // Currency is a registered user type, not one of the built-in ids, so it is recognised by its
    // meta type.
    return v.metaType() == QMetaType::fromType<Currency>();
}

bool isIntegral(const QVariant &v)
{
    // Bool is left out here; isNumeric, toInteger and compareValues add it where they need it.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    const int id = v.typeId();
    return id == QMetaType::Double || id == QMetaType::Float || isCurrency(v);
}

bool isNumeric(const QVariant &v)
{
    // Bool counts as numeric, so it ranks with numbers in compareValues and converts to 1 or 0.
    return isIntegral(v) || isFloating(v) || v.typeId() == QMetaType::Bool;
}

double toDouble(const QVariant &v)
{
    return isCurrency(v) ? v.value<Currency>().toDouble() : v.toDouble();
}

[[noreturn]] void invalid(const QString &text, const QString &what, const QString &fieldName)
{
    // The field name appears in the message and as the error's field, e.g. "'abc' is not a valid
    // integer value for field 'Qte'".
    throw EngineError(ErrorCode::InvalidValue,
                      QStringLiteral("'%1' is not a valid %2 for field '%3'").arg(text, what, fieldName),
                      fieldName);
}

QString generalNumber(double d)
{
    return generalNumberText(d);
}

qint64 toInteger(const QVariant &v, FieldType type, const QString &fieldName)
{
    // Reads a bool, an integer, a floating value or text into qint64, then holds it to the field's
    // range. Floats round half away from zero, so 2.5 gives 3.
    qint64 n = 0;
    if (v.typeId() == QMetaType::Bool) {
        n = v.toBool() ? 1 : 0;
    } else if (isIntegral(v)) {
        // A ULongLong above the qint64 maximum would wrap when read with toLongLong, so it is
        // refused here.
        if (v.typeId() == QMetaType::ULongLong &&
            v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            invalid(v.toString(), QStringLiteral("integer value"), fieldName);
        n = v.toLongLong();
    } else if (isFloating(v)) {
        const double d = toDouble(v);
        // The 9.2e18 bound keeps llround inside qint64; NaN and infinities are refused. The 32-bit
        // check below narrows the range further.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            invalid(QString::number(d), QStringLiteral("integer value"), fieldName);
        n = std::llround(d);
    } else {
        const QString text = v.toString();
        QString t = text;
        // Ordinary, no-break and narrow no-break spaces are dropped, so "12 345" reads as 12345;
        // an error still quotes the text as typed.
        t.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
        bool ok = false;
        n = t.toLongLong(&ok);
        if (!ok)
            invalid(text, QStringLiteral("integer value"), fieldName);
    }
    // Every type except Short, AutoInc included, is held to the 32-bit range, which the int
    // returned by convertToFieldType relies on.
    qint64 lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    if (type == FieldType::Short) {
        lo = -32768;
        hi = 32767;
    }
    if (n < lo || n > hi)
        throw EngineError(
            ErrorCode::InvalidValue,
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(n)
                .arg(fieldName)
                .arg(lo)
                .arg(hi),
            fieldName);
    return n;
}

bool parseLogical(const QString &text, bool *value)
{
    // French and English words and letters, trimmed and case-insensitive: "Oui" gives true. Any
    // other text returns false and leaves *value untouched.
    static const char *const trueTexts[] = {"true", "1", "oui", "yes", "vrai", "t", "o", "y"};
    static const char *const falseTexts[] = {"false", "0", "non", "no", "faux", "f", "n"};
    const QString t = text.trimmed();
    for (const char *s : trueTexts)
        if (t.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) {
            *value = true;
            return true;
        }
    for (const char *s : falseTexts)
        if (t.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) {
            *value = false;
            return true;
        }
    return false;
}

int sign(int v)
{
    // Reduces any comparison result to -1, 0 or 1.
    return (v > 0) - (v < 0);
}

// Kind rank as SQLite orders storage classes.
int rank(const QVariant &v)
{
    // Numbers and bools rank 1 and byte arrays 3. Everything else ranks 2, including text, dates
    // and invalid variants.
    if (isNumeric(v))
        return 1;
    if (v.typeId() == QMetaType::QByteArray)
        return 3;
    return 2;
}

bool isTemporal(const QVariant &v)
{
    const int id = v.typeId();
    return id == QMetaType::QDate || id == QMetaType::QTime || id == QMetaType::QDateTime;
}

QString twoDigits(int v)
{
    // Pads to at least two digits and keeps wider numbers whole: 5 gives "05", 123 gives "123".
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Reads runs of digits separated by any of `seps`; false on anything else.
bool splitNumbers(const QString &text, const QString &seps, QList<int> *parts, QList<int> *widths)
{
    // cur is -1 while the current run has no digit yet, so a leading, doubled or trailing
    // separator fails. For example, "12/3/2024" gives parts 12, 3, 2024 and widths 2, 1, 4.
    int cur = -1, width = 0;
    for (QChar c : text) {
        if (c.isDigit()) {
            // Nine digits at most keep cur inside int (999999999 fits); a tenth digit refuses the
            // text.
            if (width >= 9)
                return false;
            cur = (cur < 0 ? 0 : cur * 10) + c.digitValue();
            ++width;
        } else if (seps.contains(c)) {
            if (cur < 0)
                return false;
            parts->append(cur);
            widths->append(width);
            cur = -1;
            width = 0;
        } else {
            return false;
        }
    }
    // Empty text, or text that ends with a separator, leaves no final run and fails.
    if (cur < 0)
        return false;
    parts->append(cur);
    widths->append(width);
    return true;
}

} // namespace

QString generalNumberText(double d)
{
    char buf[64];
    // General form with 15 significant digits, a '.' decimal point and no locale: 0.1 gives "0.1",
    // 2.0 gives "2", 1e20 gives "1e+20".
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QVariant convertToFieldType(const QVariant &v, FieldType type, const QString &fieldName)
{
    // Null and invalid inputs give an invalid QVariant whatever the type, which callers treat as
    // no value.
    if (!v.isValid() || v.isNull())
        return QVariant();
    const int id = v.typeId();
    switch (type) {
    case FieldType::Alpha:
    case FieldType::Memo: {
        // Dates and times become day-first text, doubles and Currency use the general number form,
        // and bools become "True" or "False". Integers and other types use QVariant's text.
        QString s;
        if (id == QMetaType::QString)
            s = v.toString();
        else if (id == QMetaType::QDate)
            s = formatDateTimePattern(QStringLiteral("dd/MM/yyyy"), v.toDate(), QTime());
        else if (id == QMetaType::QTime)
            s = formatDateTimePattern(QStringLiteral("HH:mm:ss"), QDate(), v.toTime());
        else if (id == QMetaType::QDateTime)
            s = formatDateTimePattern(QStringLiteral("dd/MM/yyyy HH:mm:ss"), v.toDateTime().date(),
                                      v.toDateTime().time());
        else if (isFloating(v))
            s = generalNumber(toDouble(v));
        else if (id == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (id == QMetaType::QByteArray)
            s = QString::fromUtf8(v.toByteArray());
        else
            s = v.toString();
        // A blank text is no value: the file tables never told the two apart.
        if (s.isEmpty())
            return QVariant();
        return s;
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
        // Blank or space-only text means no value rather than an error; any other text goes
        // through toInteger's parse and range check.
        if (id == QMetaType::QString && v.toString().trimmed().isEmpty())
            return QVariant();
        // toInteger has already held n to the field's range, so narrowing to int keeps the value.
        return int(toInteger(v, type, fieldName));
    }
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::BCD: {
        // Number, Currency and BCD fields all hold a double, so a Currency input loses its own
        // type here.
        double d = 0;
        if (isNumeric(v)) {
            d = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : toDouble(v);
        } else if (id == QMetaType::QDate) {
            // Dates and timestamps become their day number through toDayNumber.
            d = toDayNumber(v.toDate());
        } else if (id == QMetaType::QDateTime) {
            d = toDayNumber(v.toDateTime());
        } else {
            const QString text = v.toString();
            if (text.trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            // Accepts a comma or a dot as the decimal separator and spaced thousands; text it
            // rejects throws.
            d = parseUserNumber(text, &ok);
            if (!ok)
                invalid(text, QStringLiteral("floating point value"), fieldName);
        }
        // Numeric inputs can still carry NaN or an infinity, so they are refused here as well.
        if (!std::isfinite(d))
            invalid(QString::number(d), QStringLiteral("floating point value"), fieldName);
        return d;
    }
    case FieldType::Logical: {
        if (id == QMetaType::Bool)
            return v.toBool();
        // Any non-zero number is true, so 0.5 gives true.
        if (isNumeric(v))
            return toDouble(v) != 0;
        const QString text = v.toString();
        if (text.trimmed().isEmpty())
            return QVariant();
        bool b = false;
        if (!parseLogical(text, &b))
            invalid(text, QStringLiteral("boolean value"), fieldName);
        return b;
    }
    case FieldType::Date: {
        // A timestamp keeps only its date, and a number is read as a day number whose time part is
        // dropped.
        QDate d;
        if (id == QMetaType::QDate)
            d = v.toDate();
        else if (id == QMetaType::QDateTime)
            d = v.toDateTime().date();
        else if (isNumeric(v))
            d = fromDayNumber(toDouble(v)).date();
        else {
            const QString text = v.toString();
            if (text.trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            d = parseUserDate(text, &ok);
            if (!ok)
                invalid(text, QStringLiteral("date"), fieldName);
        }
        // A conversion that yields an invalid date gives no value rather than an error.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Time: {
        QTime t;
        if (id == QMetaType::QTime)
            t = v.toTime();
        else if (id == QMetaType::QDateTime)
            t = v.toDateTime().time();
        else if (isNumeric(v)) {
            const double d = toDouble(v);
            // Only the fractional part counts, taken as an absolute value, so 45000.75, 0.75 and
            // -3.75 all give the same time.
            t = fromDayNumber(std::fabs(d - std::trunc(d))).time();
        } else {
            const QString text = v.toString();
            if (text.trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            t = parseUserTime(text, &ok);
            if (!ok)
                invalid(text, QStringLiteral("time"), fieldName);
        }
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldType::Timestamp: {
        QDateTime dt;
        if (id == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (id == QMetaType::QDate)
            dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (isNumeric(v))
            dt = fromDayNumber(toDouble(v));
        else {
            const QString text = v.toString();
            if (text.trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            dt = parseUserDateTime(text, &ok);
            if (!ok)
                invalid(text, QStringLiteral("date and time"), fieldName);
        }
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Blob:
    case FieldType::Graphic:
        if (id == QMetaType::QByteArray)
            return v;
        // Bytes pass unchanged; any other value is stored as its text encoded in UTF-8.
        return v.toString().toUtf8();
    case FieldType::Unknown:
        break;
    }
    // Only Unknown reaches this point; its value passes through, except Currency, which becomes a
    // plain double.
    if (isCurrency(v))
        return toDouble(v);
    return v;
}

QVariant coerceToFieldType(const QVariant &v, FieldType type)
{
    // Best effort: returns the converted value, or v itself when conversion gives no value or
    // throws, so blank text stays as given instead of becoming null.
    try {
        const QVariant c = convertToFieldType(v, type, QString());
        return c.isValid() ? c : v;
    } catch (const EngineError &) {
        return v;
    }
}

QVariant toStorage(const QVariant &v)
{
    return storageValue(v);
}

QString storageText(const QVariant &v)
{
    // Doubles use the general form, so 2.0 gives "2" rather than a locale or padded text; bytes
    // are read as UTF-8.
    const QVariant s = toStorage(v);
    if (s.typeId() == QMetaType::Double)
        return generalNumberText(s.toDouble());
    if (s.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(s.toByteArray());
    return s.toString();
}

int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const int ra = rank(a), rb = rank(b);
    // Different ranks decide alone, so any number sorts before any text: 10 comes before "1".
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 1) {
        const bool ia = isIntegral(a) || a.typeId() == QMetaType::Bool;
        const bool ib = isIntegral(b) || b.typeId() == QMetaType::Bool;
        // Two integers or bools compare exactly as qint64; any mix with a floating value compares
        // as doubles, so 1 and 1.0 are equal.
        if (ia && ib) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return (x > y) - (x < y);
        }
        const double x = toDouble(a), y = toDouble(b);
        return (x > y) - (x < y);
    }
    if (ra == 3) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return sign(x.compare(y));
    }
    // Two values of the same temporal type compare in time order. Mixed temporal types, or a
    // temporal value against text, fall through to a text comparison.
    if (a.typeId() == b.typeId() && isTemporal(a)) {
        switch (a.typeId()) {
        case QMetaType::QDate: {
            const QDate x = a.toDate(), y = b.toDate();
            return (x > y) - (x < y);
        }
        case QMetaType::QTime: {
            const QTime x = a.toTime(), y = b.toTime();
            return (x > y) - (x < y);
        }
        default: {
            const QDateTime x = a.toDateTime(), y = b.toDateTime();
            return (x > y) - (x < y);
        }
        }
    }
    // Temporal values use their storage text, so a date compared with text compares the two
    // storage forms.
    const QString x = isTemporal(a) ? storageText(a) : a.toString();
    const QString y = isTemporal(b) ? storageText(b) : b.toString();
    // Case-insensitive order uses compareFolded; otherwise QString::compare orders by UTF-16 code
    // units.
    if (caseInsensitive)
        return sign(compareFolded(x, y));
    return sign(QString::compare(x, y, Qt::CaseSensitive));
}

namespace {

void appendTwo(QString &out, int v)
{
    // Writes exactly two digits, so it only suits 0 to 99; the year is therefore written as
    // year/100 then year%100.
    out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

} // namespace

QString formatDateTimePattern(const QString &pattern, const QDate &date, const QTime &time)
{
    // The forms every grid shows, without a pattern walk.
    static const QString dmy = QStringLiteral("dd/MM/yyyy"), hms = QStringLiteral("HH:mm:ss");
    // Fast path for four-digit years only: 5 March 2024 gives "05/03/2024". Other years and
    // invalid dates take the pattern walk.
    if (pattern == dmy && date.isValid() && date.year() >= 1000 && date.year() <= 9999) {
        QString out;
        out.reserve(10);
        appendTwo(out, date.day());
        out += u'/';
        appendTwo(out, date.month());
        out += u'/';
        appendTwo(out, date.year() / 100);
        appendTwo(out, date.year() % 100);
        return out;
    }
    // Fast path for a valid time in the fixed 24-hour form, e.g. "09:05:00".
    if (pattern == hms && time.isValid()) {
        QString out;
        out.reserve(8);
        appendTwo(out, time.hour());
        out += u':';
        appendTwo(out, time.minute());
        out += u':';
        appendTwo(out, time.second());
        return out;
    }
    QString out;
    const QLocale locale;
    bool lastWasHour = false;
    const int n = int(pattern.size());
    // Letters are grouped into case-insensitive runs, and the run length picks the form. Text
    // inside either quote is copied without the quotes, and an unclosed quote copies to the end.
    for (int i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n && pattern[j] != c)
                out += pattern[j++];
            // Skips the closing quote; when none was found, i goes past n and the loop ends.
            i = j + 1;
            continue;
        }
        const QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && pattern[i + run].toLower() == lc)
            ++run;
        switch (lc.unicode()) {
        case 'd':
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += twoDigits(date.day());
            else if (run == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            lastWasHour = false;
            break;
        case 'm':
            // After an hour, with only ':' or ' ' in between, "m" or "mm" means minutes, so
            // "hh:mm" shows minutes while "dd/mm" shows the month.
            if (lastWasHour && run <= 2) {
                out += run == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            } else if (run == 1) {
                out += QString::number(date.month());
            } else if (run == 2) {
                out += twoDigits(date.month());
            } else if (run == 3) {
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            } else {
                out += locale.monthName(date.month(), QLocale::LongFormat);
            }
            lastWasHour = false;
            break;
        case 'y':
            // "y" or "yy" gives two digits and longer runs give at least four: 2024 gives "24" or
            // "2024".
            if (run <= 2)
                out += twoDigits(date.year() % 100);
            else
                out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            lastWasHour = false;
            break;
        case 'h':
            out += run == 1 ? QString::number(time.hour()) : twoDigits(time.hour());
            lastWasHour = true;
            break;
        case 'n':
            out += run == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            lastWasHour = false;
            break;
        case 's':
            out += run == 1 ? QString::number(time.second()) : twoDigits(time.second());
            lastWasHour = false;
            break;
        case 'z':
            // One or two "z" give the milliseconds unpadded and three or more pad them to three: 7
            // ms gives "7" or "007".
            out += run < 3 ? QString::number(time.msec())
                           : QString::number(time.msec()).rightJustified(3, QLatin1Char('0'));
            lastWasHour = false;
            break;
        default:
            // Separators keep an hour "open" so that "hh:mm" reads minutes.
            out += QString(run, c);
            // Any other separator, such as '/', closes the hour, so a later "m" reads as the
            // month.
            if (!(lastWasHour && (c == QLatin1Char(':') || c == QLatin1Char(' '))))
                lastWasHour = false;
            break;
        }
        i += run;
    }
    return out;
}

QDate parseUserDate(const QString &input, bool *ok)
{
    *ok = false;
    const QString text = input.trimmed();
    // The storage form is tried first, so whatever dateFromStorage accepts wins over the day-first
    // reading.
    const QDate iso = dateFromStorage(QVariant(text));
    if (iso.isValid()) {
        *ok = true;
        return iso;
    }
    QList<int> parts, widths;
    if (!splitNumbers(text, QStringLiteral("/.-"), &parts, &widths))
        return QDate();
    int day = 0, month = 0, year = 0;
    if (parts.size() == 3) {
        day = parts[0];
        month = parts[1];
        year = parts[2];
        // A year of one or two digits falls in 1950 to 2049: "1/2/49" gives 2049 and "1/2/50"
        // gives 1950. A three-digit year such as "050" is kept as written.
        if (widths[2] <= 2)
            year += year < 50 ? 2000 : 1900;
    } else if (parts.size() == 2) {
        day = parts[0];
        month = parts[1];
        // Two parts mean day and month in the current year, e.g. "14/7".
        year = QDate::currentDate().year();
    } else {
        return QDate();
    }
    const QDate d(year, month, day);
    *ok = d.isValid();
    return d;
}

QTime parseUserTime(const QString &input, bool *ok)
{
    *ok = false;
    const QString text = input.trimmed();
    QString main = text;
    int ms = 0;
    // The part after the first '.' must be one to three digits, padded on the right, so ".5" gives
    // 500 ms.
    const int dot = int(text.indexOf(QLatin1Char('.')));
    if (dot >= 0) {
        const QString frac = text.mid(dot + 1);
        if (frac.isEmpty() || frac.size() > 3)
            return QTime();
        bool fok = false;
        ms = frac.leftJustified(3, QLatin1Char('0')).toInt(&fok);
        if (!fok)
            return QTime();
        main = text.left(dot);
    }
    QList<int> parts, widths;
    // Takes two or three colon-separated parts, with the seconds defaulting to 0; QTime::isValid
    // then refuses values such as hour 24 or minute 60.
    if (!splitNumbers(main, QStringLiteral(":"), &parts, &widths) || parts.size() < 2 || parts.size() > 3)
        return QTime();
    const int sec = parts.size() == 3 ? parts[2] : 0;
    if (!QTime::isValid(parts[0], parts[1], sec, ms))
        return QTime();
    *ok = true;
    return QTime(parts[0], parts[1], sec, ms);
}

QDateTime parseUserDateTime(const QString &input, bool *ok)
{
    *ok = false;
    const QString text = input.trimmed();
    const QDateTime iso = timestampFromStorage(QVariant(text));
    if (iso.isValid()) {
        *ok = true;
        return iso;
    }
    // Splits at the first space into a date and a time, and no space means midnight. ok is passed
    // through, so it reports whichever half failed.
    const int space = int(text.indexOf(QLatin1Char(' ')));
    const QDate d = parseUserDate(space < 0 ? text : text.left(space), ok);
    if (!*ok)
        return QDateTime();
    QTime t(0, 0);
    if (space >= 0) {
        t = parseUserTime(text.mid(space + 1), ok);
        if (!*ok)
            return QDateTime();
    }
    return QDateTime(d, t);
}

double parseUserNumber(const QString &input, bool *ok)
{
    *ok = false;
    QString t;
    t.reserve(input.size());
    // All kinds of spaces are dropped and commas become dots, so "1 234,5" gives 1234.5 but
    // "1.234,5" becomes "1.234.5" and fails.
    for (QChar c : input) {
        if (c.isSpace() || c.unicode() == 0x00A0 || c.unicode() == 0x202F)
            continue;
        t += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    }
    // Empty or all-space input returns 0 with *ok still false.
    if (t.isEmpty())
        return 0;
    // Only digits, '.', signs and exponent letters may remain; anything else returns 0 with *ok
    // false.
    for (QChar c : t)
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+') ||
              c == QLatin1Char('e') || c == QLatin1Char('E')))
            return 0;
    const double d = t.toDouble(ok);
    // An infinite result is refused even when the text itself parsed.
    if (*ok && !std::isfinite(d))
        *ok = false;
    return d;
}

} // namespace tdv::db
