/*
 * Checks conversions between Qt date and time values and two stored forms. One is a day number:
 * days counted from 1899-12-30, with the time of day as the fraction. The other is ISO-like text.
 * The tests require exact day numbers and lossless round trips. NaN, infinite and invalid inputs
 * must map to invalid values and back. Malformed text must be refused, and day zero must stay a
 * real date while null or empty stored values read as invalid.
 */
#include "platform/db/DateValues.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tdv::db;

// Readable failures: ISO text instead of the objects' bytes.
static void PrintTo(const QDateTime &v, std::ostream *os)
{
    *os << (v.isValid() ? v.toString(Qt::ISODateWithMs).toStdString() : "(invalid)");
}
static void PrintTo(const QTime &v, std::ostream *os)
{
    *os << (v.isValid() ? v.toString(Qt::ISODateWithMs).toStdString() : "(invalid)");
}
static void PrintTo(const QDate &v, std::ostream *os)
{
    *os << (v.isValid() ? v.toString(Qt::ISODate).toStdString() : "(invalid)");
}

namespace {

// Builds a local date-time from parts, with the time parts defaulting to midnight.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

TEST(DateValues, DayNumbers)
{
    struct Case {
        QDateTime when;
        double days;
    };
    // 1900-01-01 18:00 is 2 days after day zero plus 0.75. Before day zero the sign belongs to the
    // day only: -1.25 is day -1 (1899-12-29) at 06:00. 1900-03-01 is 61 days on (2 + 31 + 28), so
    // 1900 gets no 29 February.
    const Case cases[] = {
        {at(1899, 12, 30), 0.0},
        {at(1899, 12, 30, 12), 0.5},
        {at(1900, 1, 1, 18), 2.75},
        {at(1899, 12, 29), -1.0},
        {at(1899, 12, 29, 6), -1.25}, // before day 0 the fraction is still
                                      // the time of day
        {at(1800, 1, 1, 18), -36522.75},
        {at(1900, 3, 1), 61.0},
        {at(2000, 1, 1), 36526.0},
        {at(2024, 2, 29, 6), 45351.25},
        {at(100, 1, 1), -657434.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_DOUBLE_EQ(toDayNumber(c.when), c.days);
        // Both directions are checked, so each number maps to exactly that date-time.
        EXPECT_EQ(fromDayNumber(c.days), c.when);
    }
    EXPECT_EQ(toDayNumber(QDate(2000, 1, 1)), 36526.0);
    EXPECT_EQ(zeroDate(), QDate(1899, 12, 30));
    EXPECT_EQ(toDayNumber(zeroDate()), 0.0);
}

TEST(DateValues, DayNumberEdges)
{
    // -0.25 and 0.25 both name 06:00 on day 0: there is no day "-0".
    EXPECT_EQ(fromDayNumber(-0.25), at(1899, 12, 30, 6));
    // A fraction that rounds to a whole day carries into the day part.
    EXPECT_EQ(fromDayNumber(1.0 - 1e-10), at(1899, 12, 31));
    // The magnitude 1.9999999999 rounds to 2 whole days, giving 1899-12-28 at midnight.
    EXPECT_EQ(fromDayNumber(-2.0 + 1e-10), at(1899, 12, 28));
    // Invalid input in either direction yields an invalid date-time or NaN, never day zero.
    EXPECT_FALSE(fromDayNumber(std::nan("")).isValid());
    EXPECT_FALSE(fromDayNumber(HUGE_VAL).isValid());
    EXPECT_TRUE(std::isnan(toDayNumber(QDate())));
    EXPECT_TRUE(std::isnan(toDayNumber(QDateTime())));
}

TEST(DateValues, DayNumberRoundTripKeepsMilliseconds)
{
    // Days step by 997 across the range, and the times include the first and last millisecond of
    // the day, so no millisecond may be lost in the double.
    for (int day = -40000; day < 80000; day += 997) {
        for (int ms : {0, 1, 999, 43'200'000, 86'399'999}) {
            const QDateTime dt(zeroDate().addDays(day), QTime::fromMSecsSinceStartOfDay(ms));
            ASSERT_EQ(fromDayNumber(toDayNumber(dt)), dt) << day << " " << ms;
        }
    }
}

TEST(DateValues, StorageText)
{
    // Years are padded to four digits and milliseconds to three, with a space between date and
    // time. Invalid values give a null string.
    EXPECT_EQ(dateToStorage(QDate(2024, 3, 5)), QLatin1String("2024-03-05"));
    EXPECT_EQ(dateToStorage(zeroDate()), QLatin1String("1899-12-30"));
    EXPECT_EQ(dateToStorage(QDate(100, 1, 1)), QLatin1String("0100-01-01"));
    EXPECT_EQ(timeToStorage(QTime(7, 5, 9, 42)), QLatin1String("07:05:09.042"));
    EXPECT_EQ(timestampToStorage(at(2024, 3, 5, 23, 59, 59, 999)), QLatin1String("2024-03-05 23:59:59.999"));
    EXPECT_TRUE(dateToStorage(QDate()).isNull());
    EXPECT_TRUE(timeToStorage(QTime()).isNull());
    EXPECT_TRUE(timestampToStorage(QDateTime()).isNull());
    // Stored texts sort as the dates they hold.
    EXPECT_LT(dateToStorage(QDate(999, 12, 31)), dateToStorage(QDate(1899, 12, 30)));
    EXPECT_LT(timestampToStorage(at(2024, 3, 5, 9)), timestampToStorage(at(2024, 3, 5, 10)));
}

TEST(DateValues, ReadingStoredTimestamps)
{
    struct Case {
        const char *text;
        QDateTime expected; // invalid: refused
    };
    // Either a space or 'T' may separate date and time, and seconds, milliseconds or the whole
    // time may be left out. Impossible days, single-digit fields, hour 24 and a trailing colon are
    // refused.
    const Case cases[] = {
        {"2024-03-05 14:07:09.123", at(2024, 3, 5, 14, 7, 9, 123)},
        {"2024-03-05T14:07:09.123", at(2024, 3, 5, 14, 7, 9, 123)},
        {"2024-03-05 14:07:09", at(2024, 3, 5, 14, 7, 9)},
        {"2024-03-05 14:07", at(2024, 3, 5, 14, 7)},
        {"2024-03-05", at(2024, 3, 5)},
        {"1899-12-30 00:00:00.000", at(1899, 12, 30)},
        {"", QDateTime()},
        {"2024-02-30 10:00", QDateTime()},
        {"2024-03-05X14:07", QDateTime()},
        {"2024-3-5 14:07", QDateTime()},
        {"2024-03-05 24:00", QDateTime()},
        {"2024-03-05 14:07:", QDateTime()},
        {"garbage", QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(timestampFromStorage(QString::fromLatin1(c.text)), c.expected);
    }
    EXPECT_FALSE(timestampFromStorage(QVariant()).isValid());
    // A QVariant that already holds a date-time passes through unchanged.
    EXPECT_EQ(timestampFromStorage(QVariant(at(2024, 1, 2, 3))), at(2024, 1, 2, 3));
}

TEST(DateValues, ReadingStoredTimes)
{
    struct Case {
        const char *text;
        QTime expected;
    };
    // Extra fraction digits are cut rather than rounded. A full timestamp yields its time part,
    // while a date alone, a comma fraction or a bare dot give an invalid time.
    const Case cases[] = {
        {"14:07:09.123", QTime(14, 7, 9, 123)},
        {"14:07:09", QTime(14, 7, 9)},
        {"14:07", QTime(14, 7)},
        {"14:07:09.5", QTime(14, 7, 9, 500)},
        {"23:59:59.999999", QTime(23, 59, 59, 999)}, // cut, never carried into the next day
        {"00:00", QTime(0, 0)},
        {"1899-12-30 08:30:00.000", QTime(8, 30)},
        {"", QTime()},
        {"25:00", QTime()},
        {"14:60", QTime()},
        {"1407", QTime()},
        {"14:07:09.", QTime()},
        {"14:07:09,5", QTime()},
        {"2024-03-05", QTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(timeFromStorage(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(DateValues, DayZeroIsADateAndNullIsNot)
{
    EXPECT_EQ(dateFromStorage(QStringLiteral("1899-12-30")), zeroDate());
    EXPECT_EQ(dateFromStorage(QStringLiteral("2024-03-05 10:00:00.000")), QDate(2024, 3, 5));
    EXPECT_EQ(dateFromStorage(QVariant(QDate(2024, 3, 5))), QDate(2024, 3, 5));
    // The integer 45351 is not taken as a day number, and empty or impossible texts give neither a
    // date nor a time.
    for (const QVariant &v : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("")),
                              QVariant(QStringLiteral("2024-13-01")), QVariant(45351)}) {
        EXPECT_FALSE(dateFromStorage(v).isValid()) << v.toString().toStdString();
        EXPECT_FALSE(timeFromStorage(v).isValid()) << v.toString().toStdString();
    }
    // Every date survives a trip through storage.
    for (QDate d = QDate(1899, 12, 1); d < QDate(1900, 3, 2); d = d.addDays(1))
        ASSERT_EQ(dateFromStorage(dateToStorage(d)), d);
}
