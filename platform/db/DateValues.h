#pragma once
// Dates as the engine keeps them. Storage is ISO-8601 text ("yyyy-MM-dd",
// "HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss.zzz"), which sorts and compares as
// dates in SQL. The day number 0 (30 December 1899) is a real date, distinct
// from NULL.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace tdv::db {

QDate zeroDate(); // 1899-12-30

// Day number (days since 1899-12-30, fractional part = time of day) and back.
// Before day 0 the fraction still counts forward into the day: -1.25 is
// 1899-12-29 06:00. Times are wall-clock times (the QDateTime's own date and
// time); fromDayNumber gives local time, to the millisecond. An invalid date
// gives NaN; NaN, infinities and numbers beyond +-3e6 give an invalid QDateTime.
double toDayNumber(const QDateTime &dt);
double toDayNumber(const QDate &d);
QDateTime fromDayNumber(double days);

// Invalid values give a null QString (stored as NULL).
QString dateToStorage(const QDate &d);
QString timeToStorage(const QTime &t);
QString timestampToStorage(const QDateTime &dt);

// Reading accepts the stored text (times also "HH:mm:ss" and "HH:mm",
// timestamps also a 'T' separator, no milliseconds or no time at all) and
// QDate/QTime/QDateTime values; NULL, empty or malformed text gives an invalid value.
QDate dateFromStorage(const QVariant &v); // invalid QDate on NULL/malformed
QTime timeFromStorage(const QVariant &v);
QDateTime timestampFromStorage(const QVariant &v);

// A value in the form it is bound to SQL: dates, times and timestamps as
// their storage text, booleans as 0/1, Currency as floating point; NULL stays
// NULL; other values unchanged.
QVariant storageValue(const QVariant &v);

} // namespace tdv::db
