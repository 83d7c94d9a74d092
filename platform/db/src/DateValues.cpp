/*
 * Converts dates, times and timestamps between Qt values, day numbers counted from 30 December
 * 1899, and the text forms kept in the database. The ...ToStorage functions write zero-padded
 * "yyyy-MM-dd", "HH:mm:ss.zzz" or both joined by a space. The ...FromStorage functions take Qt
 * date and time variants directly and otherwise parse the trimmed text with the strict helpers
 * below, returning an invalid value on any mismatch. storageValue applies the same conversion to a
 * whole variant before it is stored, and also turns booleans into 1 or 0 and Currency into a
 * double.
 */
#include "platform/db/DateValues.h"
#include "platform/db/Currency.h"

#include <cmath>
#include <limits>

namespace tdv::db {

namespace {

// Milliseconds in one day, 86,400,000; it scales a day number's fraction to a time of day and
// back.
constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;

// Reads exactly n ASCII digits at s[pos]; false when any is missing.
bool readDigits(QStringView s, qsizetype pos, int n, int *out)
{
    // Checked first so that a short string fails instead of reading past its end.
    if (pos + n > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        // Callers read at most four digits, so v stays far below the int limit.
        v = v * 10 + (c - u'0');
    }
    *out = v;
    return true;
}

// "yyyy-MM-dd", exactly.
QDate parseDate(QStringView s)
{
    int y, m, d;
    // Length and dash positions are checked before any digit is read, so "2023-2-03" and
    // "2023-02-03x" both fail.
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-' || !readDigits(s, 0, 4, &y) ||
        !readDigits(s, 5, 2, &m) || !readDigits(s, 8, 2, &d))
        return QDate();
    return QDate(y, m, d); // invalid for 2023-02-30 and the like
}

// "HH:mm", "HH:mm:ss", "HH:mm:ss.zzz"; more fraction digits are cut to
// milliseconds (never rounded up into the next second).
QTime parseTime(QStringView s)
{
    int h, m, sec = 0, ms = 0;
    if (s.size() < 5 || s[2] != u':' || !readDigits(s, 0, 2, &h) || !readDigits(s, 3, 2, &m))
        return QTime();
    // Seconds and the fraction are optional; when absent they stay 0.
    if (s.size() > 5) {
        if (s.size() < 8 || s[5] != u':' || !readDigits(s, 6, 2, &sec))
            return QTime();
        if (s.size() > 8) {
            // A dot needs at least one digit after it, and a length of 18 allows at most nine
            // fraction digits.
            if (s[8] != u'.' || s.size() == 9 || s.size() > 18)
                return QTime();
            // Each digit weighs a tenth of the one before, starting at 100 ms; from the fourth
            // digit on scale is 0, so ".12345" gives 100 + 20 + 3 = 123 ms.
            int scale = 100;
            for (qsizetype i = 9; i < s.size(); ++i) {
                const char16_t c = s[i].unicode();
                if (c < u'0' || c > u'9')
                    return QTime();
                ms += (c - u'0') * scale;
                scale /= 10;
            }
        }
    }
    // Rejects out-of-range parts such as "24:00" or "12:60" before a QTime is built.
    if (!QTime::isValid(h, m, sec, ms))
        return QTime();
    return QTime(h, m, sec, ms);
}

// "yyyy-MM-dd", then optionally ' ' or 'T' and a time as parseTime reads it.
// A date alone is midnight.
bool parseTimestamp(QStringView s, QDate *date, QTime *time)
{
    if (s.size() < 10)
        return false;
    const QDate d = parseDate(s.left(10));
    if (!d.isValid())
        return false;
    QTime t(0, 0);
    if (s.size() > 10) {
        // A space, as timestampToStorage writes, or an ISO 'T' may separate date and time.
        if (s[10] != u' ' && s[10] != u'T')
            return false;
        t = parseTime(s.mid(11));
        if (!t.isValid())
            return false;
    }
    *date = d;
    *time = t;
    return true;
}

void appendPadded(QString &out, int value, int width)
{
    // Fills the digits from the right and keeps only the low width digits, so 7 with width 2
    // becomes "07".
    char buf[12];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(QLatin1String(buf, width));
}

// The trimmed text of a stored value; false when it holds no text.
bool storedText(const QVariant &v, QString *text)
{
    // Only a non-null string yields text; any other type, such as a number, makes the callers
    // return an invalid value.
    if (v.isNull() || v.typeId() != QMetaType::QString)
        return false;
    *text = v.toString().trimmed();
    return true;
}

} // namespace

QDate zeroDate()
{
    // Day 0 of the day-number scale used by toDayNumber and fromDayNumber.
    return QDate(1899, 12, 30);
}

double toDayNumber(const QDate &d)
{
    if (!d.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    // Example: 1 January 1900 is two days after day 0, giving 2.0.
    return double(zeroDate().daysTo(d));
}

double toDayNumber(const QDateTime &dt)
{
    if (!dt.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    const double days = double(zeroDate().daysTo(dt.date()));
    const double fraction = double(dt.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before day 0 the integral part counts back but the fraction still moves
    // forward into the day: -1.25 is 29 December 1899 at 06:00.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime fromDayNumber(double days)
{
    // Non-finite and very large inputs give an invalid QDateTime; 3e6 days times 86,400,000 stays
    // well inside qint64.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    // Round the whole magnitude to the millisecond first, so that a fraction
    // that rounds up carries into the day part: 0.99999999999 is day 1 at
    // 00:00, and -1.99999999999 is day -2 at 00:00.
    const qint64 total = qint64(std::round(std::fabs(days) * double(kMsPerDay)));
    const qint64 whole = total / kMsPerDay;
    const int ms = int(total % kMsPerDay);
    // The sign applies only to the whole days, and the milliseconds run forward into that day:
    // -1.25 gives whole 1 and ms 21,600,000, so 29 December 1899 at 06:00.
    const QDate date = zeroDate().addDays(days < 0 ? -whole : whole);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
}

QString dateToStorage(const QDate &d)
{
    if (!d.isValid())
        return QString();
    // Years outside 1 to 9999 do not fit four padded digits, so Qt's ISO text is used for them
    // instead.
    if (d.year() < 1 || d.year() > 9999)
        return d.toString(Qt::ISODate);
    QString s;
    s.reserve(10);
    appendPadded(s, d.year(), 4);
    s += u'-';
    appendPadded(s, d.month(), 2);
    s += u'-';
    appendPadded(s, d.day(), 2);
    return s;
}

QString timeToStorage(const QTime &t)
{
    if (!t.isValid())
        return QString();
    QString s;
    s.reserve(12);
    appendPadded(s, t.hour(), 2);
    s += u':';
    appendPadded(s, t.minute(), 2);
    s += u':';
    appendPadded(s, t.second(), 2);
    s += u'.';
    appendPadded(s, t.msec(), 3);
    return s;
}

QString timestampToStorage(const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    return dateToStorage(dt.date()) + u' ' + timeToStorage(dt.time());
}

QDate dateFromStorage(const QVariant &v)
{
    if (v.isNull())
        return QDate();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    default:
        break;
    }
    QString text;
    if (!storedText(v, &text))
        return QDate();
    QDate d;
    QTime t;
    // A timestamp text yields its date part; the time part must still parse, or the whole value is
    // invalid.
    return parseTimestamp(text, &d, &t) ? d : QDate();
}

QTime timeFromStorage(const QVariant &v)
{
    if (v.isNull())
        return QTime();
    switch (v.typeId()) {
    case QMetaType::QTime:
        return v.toTime();
    case QMetaType::QDateTime:
        return v.toDateTime().time();
    default:
        break;
    }
    QString text;
    if (!storedText(v, &text))
        return QTime();
    // A plain time text is tried first; after that a timestamp text yields its time part, while a
    // date alone (length 10) gives an invalid time rather than midnight.
    const QTime t = parseTime(text);
    if (t.isValid())
        return t;
    QDate d;
    QTime tt;
    return parseTimestamp(text, &d, &tt) && text.size() > 10 ? tt : QTime();
}

QDateTime timestampFromStorage(const QVariant &v)
{
    if (v.isNull())
        return QDateTime();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        // A bare date becomes midnight of that day.
        return QDateTime(v.toDate(), QTime(0, 0));
    default:
        break;
    }
    QString text;
    if (!storedText(v, &text))
        return QDateTime();
    QDate d;
    QTime t;
    return parseTimestamp(text, &d, &t) ? QDateTime(d, t) : QDateTime();
}

} // namespace tdv::db

namespace tdv::db {

QVariant storageValue(const QVariant &v)
{
    // Invalid and null inputs both become an invalid QVariant, which bindLikeQt binds as SQL NULL.
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return dateToStorage(v.toDate());
    case QMetaType::QTime:
        return timeToStorage(v.toTime());
    case QMetaType::QDateTime:
        return timestampToStorage(v.toDateTime());
    case QMetaType::Bool:
        // Booleans are stored as the integers 1 and 0.
        return v.toBool() ? 1 : 0;
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    return v;
}

} // namespace tdv::db
