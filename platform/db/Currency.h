#pragma once
// Fixed-point money with four decimals, for computation. Columns keep the
// floating-point value the engine stored; convert at the boundary with
// fromDouble()/toDouble(). Every operation is checked: a result the type
// cannot hold throws std::overflow_error (never wraps around), which the
// data layer turns into its refusal of an amount out of range.

#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace tdv::db {

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    // Nearest four-decimal value; halves away from zero (0.00005 -> 0.0001).
    // The double is read as the shortest decimal that names it, so 1.005 and
    // 0.1 + 0.2 give 1.0050 and 0.3000. Throws std::overflow_error beyond
    // +-922337203685477.5807 (and for infinities), std::domain_error for NaN.
    static Currency fromDouble(double v);
    static constexpr Currency fromRaw(int64_t raw)
    {
        Currency c;
        c.raw_ = raw;
        return c;
    }
    static constexpr Currency fromUnits(int64_t units) { return fromRaw(units * Scale); }
    // Parses "1234.5", "-0.25", "1 234,50" (spaces dropped, ',' taken as '.').
    // Returns false and leaves `out` untouched on malformed text.
    static bool parse(const QString &text, Currency *out);

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return double(raw_) / double(Scale); }
    QVariant toVariant() const { return QVariant(toDouble()); }
    // Plain text with exactly `decimals` decimals (0..4), '.' as separator,
    // rounded half away from zero: Currency(2.125).toString(2) == "2.13".
    QString toString(int decimals = 4) const;

    // Value rounded to `decimals` (0..4, clamped) decimals, halves away from zero.
    Currency rounded(int decimals) const;

    // Sums and differences are checked like every other operation: a result
    // beyond +-922337203685477.5807 throws std::overflow_error instead of
    // wrapping around, and the operand of += / -= is left unchanged.
    constexpr Currency operator-() const
    {
        if (raw_ == std::numeric_limits<int64_t>::min())
            throw std::overflow_error("currency value out of range");
        return fromRaw(-raw_);
    }
    constexpr Currency operator+(Currency o) const { return fromRaw(checkedSum(raw_, o.raw_)); }
    constexpr Currency operator-(Currency o) const { return fromRaw(checkedDifference(raw_, o.raw_)); }
    Currency &operator+=(Currency o)
    {
        raw_ = checkedSum(raw_, o.raw_);
        return *this;
    }
    Currency &operator-=(Currency o)
    {
        raw_ = checkedDifference(raw_, o.raw_);
        return *this;
    }
    // Products and quotients are rounded to four decimals, halves away from zero.
    // A double operand counts as the decimal it names (0.196, not its binary
    // neighbour). Results beyond int64 throw std::overflow_error; a NaN operand
    // or a zero divisor throws std::domain_error.
    Currency operator*(double factor) const;
    Currency operator*(Currency o) const;
    Currency operator/(double divisor) const;
    // this x rate / 100 with one rounding (a percentage taken at its exact
    // rate: 12.5 stays 12.5); same rules as operator*.
    Currency percent(double rate) const;
    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool isZero() const { return raw_ == 0; }

private:
    // The one value whose magnitude has no positive twin stays out of every
    // result, so that negating a result never overflows either.
    static constexpr int64_t checkedSum(int64_t a, int64_t b)
    {
        int64_t r = 0;
        if (__builtin_add_overflow(a, b, &r) || r == std::numeric_limits<int64_t>::min())
            throw std::overflow_error("currency value out of range");
        return r;
    }
    static constexpr int64_t checkedDifference(int64_t a, int64_t b)
    {
        int64_t r = 0;
        if (__builtin_sub_overflow(a, b, &r) || r == std::numeric_limits<int64_t>::min())
            throw std::overflow_error("currency value out of range");
        return r;
    }

    int64_t raw_ = 0;
};

} // namespace tdv::db

Q_DECLARE_METATYPE(tdv::db::Currency)
