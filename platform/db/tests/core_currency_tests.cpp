/*
 * Checks Currency, a fixed-point amount whose raw integer counts ten-thousandths: raw 10000 prints
 * as 1.0000, and fromUnits(7) prints 7.0000. The tests cover conversion from double, rounding to
 * fewer decimals, text output and parsing, and products and quotients that round once, half away
 * from zero. They also check that overflow and bad operands throw, and that the value can travel
 * inside a QVariant. The helper raw builds values straight from the raw count.
 */
#include "platform/db/Currency.h"

#include <QMetaType>
#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace tdv::db {
// Readable failures: "12.3456" instead of the object's bytes.
void PrintTo(const Currency &c, std::ostream *os)
{
    *os << c.toString().toStdString();
}
} // namespace tdv::db

using tdv::db::Currency;

namespace {

Currency raw(int64_t r)
{
    return Currency::fromRaw(r);
}

} // namespace

TEST(Currency, FromDoubleKeepsTheDecimalAPersonWrote)
{
    struct Case {
        double value;
        int64_t raw;
    };
    // Expected raws follow each decimal as written, not its binary value. 1.005 is held in binary
    // just below 1.005 yet gives 10050. 0.1 + 0.2 gives 3000. 1.00005 is raw 10000.5, which rounds
    // away from zero to 10001. 922337203685477.5 gives 9223372036854775000, which still fits under
    // the int64 maximum of 9223372036854775807.
    const Case cases[] = {
        {1.005, 10050},
        {2.675, 26750},
        {0.1 + 0.2, 3000},
        {1.00005, 10001}, // the written half rounds away from zero
        {-1.00005, -10001},
        {0.00005, 1},
        {0.000049999, 0},
        {-0.0, 0},
        {1e-300, 0},
        {123456789.1234, 1234567891234},
        {9e14, 9000000000000000000},
        {-9e14, -9000000000000000000},
        {922337203685477.5, 9223372036854775000},
        {-922337203685477.5, -9223372036854775000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Currency::fromDouble(c.value).raw(), c.raw);
    }
    EXPECT_EQ(Currency::fromDouble(1.005).toDouble(), 1.005);
}

TEST(Currency, FromDoubleRefusesWhatCannotBeHeld)
{
    // 922337203685477.6 would need raw 9223372036854776000, above the int64 maximum, so it
    // overflows. NaN throws a different exception type, domain_error.
    for (double v : {1e15, -1e15, 922337203685477.6, 1e300, std::numeric_limits<double>::infinity()})
        EXPECT_THROW(Currency::fromDouble(v), std::overflow_error) << v;
    EXPECT_THROW(Currency::fromDouble(std::nan("")), std::domain_error);
}

TEST(Currency, RoundedHalvesAwayFromZero)
{
    struct Case {
        int64_t raw;
        int decimals;
        int64_t expected;
    };
    // rounded keeps the raw scale and rounds to the given number of decimals. For example, 21250
    // (2.1250) to 2 decimals is 2.13, which is raw 21300. Four or more decimals leave the value
    // unchanged. A negative count acts like 0, so 12345 gives 10000.
    const Case cases[] = {
        {21250, 2, 21300},   {-21250, 2, -21300}, {10050, 2, 10100},  {26750, 2, 26800}, {21249, 2, 21200},
        {-21249, 2, -21200}, {5000, 0, 10000},    {-5000, 0, -10000}, {14999, 0, 10000}, {12345, 3, 12350},
        {12345, 4, 12345},   {12345, 9, 12345},   {12345, -1, 10000}, {0, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << " to " << c.decimals);
        EXPECT_EQ(raw(c.raw).rounded(c.decimals).raw(), c.expected);
    }
    // Rounding the int64 maximum up to a whole unit would leave the range.
    EXPECT_THROW(raw(std::numeric_limits<int64_t>::max()).rounded(0), std::overflow_error);
}

TEST(Currency, ToString)
{
    struct Case {
        int64_t raw;
        int decimals;
        const char *text;
    };
    // Text is rounded like rounded(). -40 (-0.004) becomes zero and is printed without a sign.
    // 12345675000 at 0 decimals is 1234567.5, which rounds up to 1234568.
    const Case cases[] = {
        {21250, 2, "2.13"},
        {-21250, 2, "-2.13"},
        {0, 2, "0.00"},
        {-40, 2, "0.00"}, // no "-0.00"
        {-1, 4, "-0.0001"},
        {500, 1, "0.1"},
        {12345675000, 0, "1234568"},
        {10000, 4, "1.0000"},
        {std::numeric_limits<int64_t>::max(), 4, "922337203685477.5807"},
        {std::numeric_limits<int64_t>::min(), 4, "-922337203685477.5808"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(raw(c.raw).toString(c.decimals), QLatin1String(c.text)) << c.raw;
    EXPECT_EQ(Currency::fromUnits(7).toString(), QLatin1String("7.0000"));
}

TEST(Currency, Parse)
{
    struct Case {
        const char *text;
        int64_t raw;
    };
    // Either '.' or ',' can be the decimal mark. Spaces, including the non-breaking space, group
    // digits, and a sign may come only first. "0.00005" is raw 0.5, which rounds away from zero to
    // 1.
    const Case accepted[] = {
        {"1234.5", 12345000},
        {"-0.25", -2500},
        {"1 234,50", 12345000},
        {"+3", 30000},
        {"  42  ", 420000},
        {"1\u00a0234,5", 12345000}, // non-breaking space as group separator
        {".5", 5000},
        {"5.", 50000},
        {"0.00005", 1},
        {"-0.00005", -1},
        {"922337203685477.5807", std::numeric_limits<int64_t>::max()},
    };
    for (const Case &c : accepted) {
        SCOPED_TRACE(c.text);
        Currency out;
        ASSERT_TRUE(Currency::parse(QString::fromUtf8(c.text), &out));
        EXPECT_EQ(out.raw(), c.raw);
    }
    // "1,234.50" mixes both marks and is refused. The 5808 case is one past the int64 maximum.
    const char *refused[] = {"",
                             " ",
                             "abc",
                             "1.2.3",
                             "1,234.50",
                             "--1",
                             "1-",
                             "+",
                             ".",
                             "1e3",
                             "12a",
                             "0x10",
                             "922337203685477.5808",
                             "99999999999999999999999999"};
    for (const char *text : refused) {
        Currency out = Currency::fromUnits(9);
        EXPECT_FALSE(Currency::parse(QString::fromUtf8(text), &out)) << text;
        // A refused text must leave the output untouched, so callers can keep their default.
        EXPECT_EQ(out, Currency::fromUnits(9)) << "left untouched: " << text;
    }
}

TEST(Currency, ProductsAndQuotientsRoundOnceHalfAwayFromZero)
{
    struct Case {
        int64_t raw;
        double factor;
        int64_t product;
    };
    // Products are rounded once on the raw count. 10001 × 0.35 is 3500.35, which gives 3500. 1 ×
    // 0.5 is 0.5, which gives 1. percent(p) must equal multiplying by p / 100.
    const Case byDouble[] = {
        {100000, 0.196, 19600}, // 10.00 at 19.6 %
        {1, 0.5, 1},            // 0.00005 -> 0.0001
        {-1, 0.5, -1},
        {1, 0.4999, 0},
        {10001, 0.35, 3500}, // 0.350035
        {33333, 3.0, 99999},
        {1000000, -1.5, -1500000},
        {12345, 1e-10, 0},
        {0, 1e300, 0},
    };
    for (const Case &c : byDouble) {
        EXPECT_EQ((raw(c.raw) * c.factor).raw(), c.product) << c.raw << " * " << c.factor;
        // A percentage is the same product with the rate written in percent.
        if (c.factor < 1e300) {
            EXPECT_EQ(raw(c.raw).percent(c.factor * 100).raw(), c.product) << c.raw << " % " << c.factor;
        }
    }
    EXPECT_EQ(raw(300000).percent(12.5).raw(), 37500); // 30.00 at 12.5 % (never 13 %)

    // A Currency product keeps four decimals. 1.5 × 1.5 is 2.25, which is raw 22500. 0.0003 × 0.5
    // is raw 1.5, which rounds away from zero to 2.
    EXPECT_EQ((Currency::fromDouble(1.5) * Currency::fromDouble(1.5)).raw(), 22500);
    EXPECT_EQ((raw(1) * Currency::fromDouble(0.5)).raw(), 1);
    EXPECT_EQ((raw(-1) * Currency::fromDouble(0.5)).raw(), -1);
    EXPECT_EQ((raw(-3) * raw(-5000)).raw(), 2); // 0.0003 * 0.5 = 0.00015

    struct Div {
        int64_t raw;
        double divisor;
        int64_t quotient;
    };
    // 200000 / 3 is 66666.67, which gives 66667. 1 / 2 is 0.5, which rounds to 1. Dividing by 0.1
    // multiplies the raw count by ten.
    const Div byDivisor[] = {
        {100000, 3.0, 33333},         {200000, 3.0, 66667}, {-200000, 3.0, -66667},
        {10000, 8.0, 1250},           {1, 2.0, 1},          {-1, 2.0, -1},
        {1000000, 0.1, 1000000 * 10}, {10000, 1e20, 0},     {10000, -0.25, -40000},
    };
    for (const Div &c : byDivisor)
        EXPECT_EQ((raw(c.raw) / c.divisor).raw(), c.quotient) << c.raw << " / " << c.divisor;
}

TEST(Currency, ArithmeticOverflowAndBadOperandsThrow)
{
    // big is raw 9e18, so doubling it, or dividing by 0.0001 (which multiplies by 10000), leaves
    // int64. Negating it stays in range.
    const Currency big = Currency::fromUnits(900000000000000);
    EXPECT_THROW(big * 2.0, std::overflow_error);
    EXPECT_THROW(big * Currency::fromUnits(2), std::overflow_error);
    EXPECT_THROW(big / 0.0001, std::overflow_error);
    EXPECT_THROW(Currency::fromUnits(1) / 1e-300, std::overflow_error);
    EXPECT_THROW(Currency::fromUnits(1) * std::numeric_limits<double>::infinity(), std::overflow_error);
    // A zero divisor and a NaN operand throw domain_error, while infinities and huge quotients
    // throw overflow_error.
    EXPECT_THROW(Currency::fromUnits(1) / 0.0, std::domain_error);
    EXPECT_THROW(Currency::fromUnits(1) * std::nan(""), std::domain_error);
    EXPECT_NO_THROW(big * -1.0);
}

// A sum or difference the type cannot hold is refused, never wrapped around
// to a value of the other sign; the value added to is left as it was.
TEST(Currency, SumsAndDifferencesBeyondTheRangeThrow)
{
    const int64_t top = std::numeric_limits<int64_t>::max();
    struct Case {
        const char *name;
        int64_t a, b;
        bool subtract;
        bool fits;
        int64_t result;
    };
    // fits chooses between checking the result and checking the throw. -top is one above the int64
    // minimum, so subtracting 1 from it still overflows only below the range.
    const Case cases[] = {
        {"two halves of the range", 5000000000000000000, 5000000000000000000, false, false, 0},
        {"the greatest value plus one", top, 1, false, false, 0},
        {"the greatest value minus one", top, 1, true, true, top - 1},
        {"the greatest value and its opposite", top, -top, false, true, 0},
        {"below the least value", -top, 1, true, false, 0},
        {"the least value less a negative", -top, -1, true, true, -top + 1},
        {"a negative less a large value", -5000000000000000000, 5000000000000000000, true, false, 0},
        {"a large value less a negative", 5000000000000000000, -5000000000000000000, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto apply = [&] { return c.subtract ? raw(c.a) - raw(c.b) : raw(c.a) + raw(c.b); };
        Currency compound = raw(c.a);
        const auto applyInPlace = [&] {
            if (c.subtract)
                compound -= raw(c.b);
            else
                compound += raw(c.b);
        };
        if (c.fits) {
            EXPECT_EQ(apply().raw(), c.result);
            applyInPlace();
            EXPECT_EQ(compound.raw(), c.result);
        } else {
            EXPECT_THROW(apply(), std::overflow_error);
            EXPECT_THROW(applyInPlace(), std::overflow_error);
            // A failed += or -= must leave the left operand at its old value.
            EXPECT_EQ(compound.raw(), c.a);
        }
    }
    EXPECT_EQ((-raw(top)).raw(), -top);
    // The int64 minimum has no positive counterpart, so negating it throws.
    EXPECT_THROW(-raw(std::numeric_limits<int64_t>::min()), std::overflow_error);
}

TEST(Currency, SumsOfDecimalsStayExact)
{
    Currency sum;
    for (int i = 0; i < 10; ++i)
        sum += Currency::fromDouble(0.1);
    EXPECT_EQ(sum, Currency::fromUnits(1));
    EXPECT_LT(Currency::fromDouble(-0.01), Currency());
}

TEST(Currency, TravelsInsideQVariant)
{
    const Currency c = Currency::fromDouble(2.5);
    // The variant converts to double and to the four-decimal text, while toVariant hands out a
    // plain double.
    const QVariant v = QVariant::fromValue(c);
    EXPECT_EQ(v.value<Currency>(), c);
    EXPECT_TRUE(QMetaType::fromName("tdv::db::Currency").isValid());
    EXPECT_EQ(v.toDouble(), 2.5);
    EXPECT_EQ(v.toString(), QLatin1String("2.5000"));
    EXPECT_EQ(c.toVariant().typeId(), QMetaType::Double);
}
