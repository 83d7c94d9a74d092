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
double toDayNumber(const QDateTime &dt);
double toDayNumber(const QDate &d);
QDateTime fromDayNumber(double days);

QString dateToStorage(const QDate &d);
QString timeToStorage(const QTime &t);
QString timestampToStorage(const QDateTime &dt);
QDate dateFromStorage(const QVariant &v);           // invalid QDate on NULL/malformed
QTime timeFromStorage(const QVariant &v);
QDateTime timestampFromStorage(const QVariant &v);

} // namespace tdv::db
