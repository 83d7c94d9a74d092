#pragma once
// Day numbers (whole days since 1899-12-30, the fraction the time of day) and
// their texts: "yyyy/mm/dd", "hh:nn:ss.zzz", or both joined by a blank.
// Dates run from 0001-01-01 to 9999-12-31; a day number outside makes the
// functions return false (the evaluator's "invalid formule").

#include <QString>

#include <cstdint>

namespace tdv::formula::detail {

constexpr std::int64_t kFirstDay = -693593; // 0001-01-01
constexpr std::int64_t kLastDay = 2958465;  // 9999-12-31
constexpr std::int64_t kMsPerDay = 86400000;

std::int64_t daysFromCivil(std::int64_t year, int month, int day);
void civilFromDays(std::int64_t days, std::int64_t &year, int &month, int &day);

// Splits a day number into its calendar day and the milliseconds of its time
// of day (days before 1899-12-30 carry their time as a negative fraction).
bool splitStamp(long double stamp, std::int64_t &day, std::int64_t &ms);

// Reads a date, a time or both (see the evaluator's date texts).
bool readDateText(const QString &text, long double &stamp);

QString dateText(std::int64_t day);
QString timeText(std::int64_t ms);

} // namespace tdv::formula::detail
