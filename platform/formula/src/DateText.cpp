/*
 * Converts between calendar text and day numbers counted from 1899-12-30, whose fraction holds the
 * time of day. readDateText splits a text into a date part and a time part, reads them with
 * readDatePart and readTimePart, then carries whole days of time into the day and checks the range
 * kFirstDay to kLastDay. splitStamp goes the other way, and dateText and timeText format each
 * half. Conversions between calendar dates and day numbers use unixDays and civilFromDays, which
 * share the same 400-year cycle arithmetic and invert each other.
 */
#include "DateText.h"

#include <QStringList>

#include <cmath>

namespace tdv::formula::detail {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t unixDays(std::int64_t y, int m, int d)
{
    // Years are counted from March so the leap day falls last, which puts January and February in
    // the previous year. For example, 1970-01-01 gives y=1969, era 4, yoe 369, doy 306 and doe
    // 135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t kUnixToStamp = 25569; // 1970-01-01 is day 25569

// Integer division rounded toward minus infinity. floorDiv(-1, 12) is -1 where plain division
// gives 0, so a month at or below zero borrows from the year.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Digits only, with an optional sign when allowed.
bool isWhole(const QString &s, bool signAllowed, std::int64_t &value)
{
    int i = 0;
    bool negative = false;
    if (signAllowed && i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= s.size())
        return false;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        // Only ASCII digits are accepted; other Unicode digits pass isDigit but lie above '9'.
        if (!s[i].isDigit() || s[i].unicode() > '9')
            return false;
        if (v < 100000000000LL) // saturates: such values are out of range anyway
            v = v * 10 + (s[i].unicode() - '0');
    }
    value = negative ? -v : v;
    return true;
}

// The leading digits (with a leading "-" when allowed); 0 without any.
std::int64_t leadingNumber(const QString &s, bool signAllowed)
{
    int i = 0;
    bool negative = false;
    if (signAllowed && i < s.size() && s[i] == QLatin1Char('-')) {
        negative = true;
        ++i;
    }
    std::int64_t v = 0;
    // The scan stops at the first non-digit, so "12abc" gives 12 and "abc" gives 0. Only '-' is
    // taken as a sign here; a '+' ends the scan at once.
    for (; i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9'; ++i) {
        if (v < 100000000000LL)
            v = v * 10 + (s[i].unicode() - '0');
    }
    return negative ? -v : v;
}

// Each run of spaces that touches a separator on either side is dropped, and other runs are kept
// whole. With "/", the text "2020 / 5 /1 10:00" becomes "2020/5/1 10:00".
QString removeBlanksAround(QString s, const QString &separators)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char(' ')) {
            int j = i;
            while (j < s.size() && s[j] == QLatin1Char(' '))
                ++j;
            bool before = !out.isEmpty() && separators.contains(out.back());
            bool after = j < s.size() && separators.contains(s[j]);
            if (!before && !after)
                out += s.mid(i, j - i);
            i = j - 1;
            continue;
        }
        out += s[i];
    }
    return out;
}

// The date part: false when out of range.
bool readDatePart(QString s, std::int64_t &day)
{
    s = removeBlanksAround(s, QStringLiteral("/"));
    if (s.isEmpty() || s[0].unicode() < '0' || s[0].unicode() > '9') {
        day = 0;
        return true;
    }
    int blank = s.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        s.truncate(blank);
    const QStringList parts = s.split(QLatin1Char('/'));
    std::int64_t year = 1;
    std::int64_t month = 1;
    std::int64_t dayOfMonth = 1;
    // A single part is a bare year, which must be all digits or falls back to year 1. Two parts
    // are year and day with month 1, so "2020/45" is day 45 of January, which is February 14.
    // Parts after the third are ignored.
    if (parts.size() == 1) {
        if (!isWhole(parts[0], false, year))
            year = 1;
    } else {
        year = leadingNumber(parts[0], false);
        if (parts.size() == 2) {
            dayOfMonth = leadingNumber(parts[1], false);
        } else {
            if (!isWhole(parts[1], true, month))
                month = 1;
            dayOfMonth = leadingNumber(parts[2], false);
        }
    }
    // The month is brought into 1..12 by moving whole years: month 13 gives year+1 and month 1,
    // and month 0 gives year-1 and month 12.
    year += floorDiv(month - 1, 12);
    month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
    if (year < 1) {
        day = kFirstDay;
        return true;
    }
    if (year > 9999)
        return false;
    // The day of the month is added to the first of the month, so overflow rolls on: 2021/2/30 is
    // March 2, and day 0 is the last day of the previous month.
    std::int64_t d = daysFromCivil(year, int(month), 1) + dayOfMonth - 1;
    if (d < kFirstDay)
        d = kFirstDay;
    if (d > kLastDay)
        return false;
    day = d;
    return true;
}

// The time part in milliseconds (may be negative or past a day).
std::int64_t readTimePart(QString s)
{
    while (s.contains(QLatin1String("  ")))
        s.replace(QLatin1String("  "), QLatin1String(" "));
    s = removeBlanksAround(s, QStringLiteral("/:."));
    int blank = s.indexOf(QLatin1Char(' '), 1);
    if (blank >= 1)
        s = s.mid(blank + 1);
    if (s.isEmpty() || !(s[0] == QLatin1Char('-') || (s[0].unicode() >= '0' && s[0].unicode() <= '9')))
        return 0;
    QStringList parts = s.split(QLatin1Char(':'));
    while (parts.size() > 3)
        parts.removeLast();
    std::int64_t units[3] = {0, 0, 0};
    std::int64_t millis = 0;
    for (int k = 0; k < parts.size(); ++k) {
        QString part = parts[k];
        bool last = k == parts.size() - 1;
        // Digits after a dot in the seconds field are taken as a count of milliseconds, so
        // "10:20:30.250" gives 37230 seconds plus 250, which is 37230250 ms.
        if (k == 2) {
            int dot = part.indexOf(QLatin1Char('.'));
            if (dot >= 0) {
                millis = leadingNumber(part.mid(dot + 1), true);
                part.truncate(dot);
                last = false;
            }
        }
        // The last field must be a whole signed number or it counts as 0, so "10:30x" gives 10
        // hours and no minutes. Earlier fields keep their leading digits.
        if (last) {
            std::int64_t v = 0;
            units[k] = isWhole(part, true, v) ? v : 0;
        } else {
            units[k] = leadingNumber(part, true);
        }
    }
    return ((units[0] * 60 + units[1]) * 60 + units[2]) * 1000 + millis;
}

QString pad(std::int64_t v, int width)
{
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

} // namespace

std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    return unixDays(year, month, day) + kUnixToStamp;
}

void civilFromDays(std::int64_t days, std::int64_t &year, int &month, int &day)
{
    std::int64_t z = days - kUnixToStamp + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

bool splitStamp(long double stamp, std::int64_t &day, std::int64_t &ms)
{
    if (!std::isfinite(stamp) || stamp < kFirstDay - 1 || stamp > kLastDay + 1)
        return false;
    long double whole = std::trunc(stamp);
    std::int64_t d = std::int64_t(whole);
    // Rounding to milliseconds can reach a full day. For example, 2.9999999999 gives 86400000,
    // which carries into day 3 with time 0.
    std::int64_t t = std::int64_t(std::llroundl(std::fabs(stamp - whole) * kMsPerDay));
    if (t >= kMsPerDay) {
        t -= kMsPerDay;
        ++d;
    }
    if (d < kFirstDay || d > kLastDay)
        return false;
    day = d;
    ms = t;
    return true;
}

bool readDateText(const QString &input, long double &stamp)
{
    QString s = input.trimmed();
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    const bool hasSlash = s.contains(QLatin1Char('/'));
    const bool hasColon = s.contains(QLatin1Char(':'));
    std::int64_t day = 0;
    std::int64_t ms = 0;
    // A text with a colon but no slash is a time only and stays on day 0. A slash, or the absence
    // of a colon, means a date part is read.
    if (hasSlash || !hasColon) {
        if (!readDatePart(s, day))
            return false;
    }
    if (hasColon)
        ms = readTimePart(s);
    // Times outside one day move whole days over: -3600000 ms carries -1 day and leaves 82800000
    // ms, which is 23:00 of the day before.
    const std::int64_t carry = floorDiv(ms, kMsPerDay);
    ms -= carry * kMsPerDay;
    day += carry;
    if (day < kFirstDay || day > kLastDay)
        return false;
    const long double fraction = (long double)(ms) / kMsPerDay;
    stamp = day >= 0 ? (long double)(day) + fraction : (long double)(day)-fraction;
    return true;
}

QString dateText(std::int64_t day)
{
    std::int64_t y = 0;
    int m = 0;
    int d = 0;
    civilFromDays(day, y, m, d);
    return pad(y, 4) + QLatin1Char('/') + pad(m, 2) + QLatin1Char('/') + pad(d, 2);
}

QString timeText(std::int64_t ms)
{
    // Hours are not wrapped at 24, so 90000000 ms formats as "25:00:00.000".
    return pad(ms / 3600000, 2) + QLatin1Char(':') + pad(ms / 60000 % 60, 2) + QLatin1Char(':') +
           pad(ms / 1000 % 60, 2) + QLatin1Char('.') + pad(ms % 1000, 3);
}

} // namespace tdv::formula::detail
