#pragma once
// Conversions between the values a caller hands a field and the values the
// field keeps, the text forms the engine shows and reads, and the ordering of
// values the datasets use in memory (which agrees with SQLite's ordering of
// the stored forms).

#include "platform/db/FieldType.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace tdv::db {

// The value `v` as a field of type `type` keeps it: QString for alpha and
// memo, int for short/long/autoinc, double for number and currency, bool,
// QDate, QTime, QDateTime, QByteArray for blobs. A null or invalid `v` gives
// an invalid QVariant. Texts are read as setText reads them. Throws
// EngineError(InvalidValue) naming `fieldName` when `v` does not convert or is
// out of the type's range. Alpha texts are not cut here.
QVariant convertToFieldType(const QVariant &v, FieldType type, const QString &fieldName);

// Like convertToFieldType but never throws: an unconvertible value is returned
// unchanged. Used to compare a filter's value with a field's value.
QVariant coerceToFieldType(const QVariant &v, FieldType type);

// The form a value is bound to SQL with: dates, times and timestamps as their
// ISO storage text, booleans as 0/1, Currency as double.
QVariant toStorage(const QVariant &v);

// Order of two non-null values: numbers numerically, texts by code point (or
// folded when `caseInsensitive`), dates and times chronologically, bytes
// bytewise. Values of different kinds order like SQLite's storage classes:
// numbers before texts before bytes (dates and times count as texts).
int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive);

// Plain text of a value for LIKE-style matching (numbers as digits, dates in
// storage form), the text SQLite would see.
QString storageText(const QVariant &v);

// A number in general form with up to 15 significant digits ("1234.5",
// "0.3", "1e+20"), as text fields and messages show numbers.
QString generalNumberText(double d);

// Dates and times as the user reads and types them.
QString formatDateTimePattern(const QString &pattern, const QDate &date, const QTime &time);
QDate parseUserDate(const QString &text, bool *ok);
QTime parseUserTime(const QString &text, bool *ok);
QDateTime parseUserDateTime(const QString &text, bool *ok);
// A number typed by the user: spaces (group separators) dropped, ',' or '.'
// as decimal point.
double parseUserNumber(const QString &text, bool *ok);

} // namespace tdv::db
