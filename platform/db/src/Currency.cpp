#include "platform/db/Currency.h"

#include <QMetaType>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace tdv::db {

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kMaxMagnitude = uint64_t(std::numeric_limits<int64_t>::max());
// Working magnitudes stay below this bound; above it the result cannot fit.
constexpr u128 kWorkLimit = u128(1) << 126;

[[noreturn]] void overflow()
{
    throw std::overflow_error("currency value out of range");
}

// A finite double as the shortest decimal text that reads back as the same
// double, i.e. the number a person typed: |v| = digits * 10^exp10.
struct Decimal {
    bool negative = false;
    uint64_t digits = 0; // at most 17 significant digits
    int exp10 = 0;
};

Decimal toDecimal(double v)
{
    Decimal d;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // Shape: [-]d[.ddd]e(+|-)xx
    const char *p = buf;
    const char *end = res.ptr;
    if (p < end && *p == '-') {
        d.negative = true;
        ++p;
    }
    int fractionDigits = 0;
    bool inFraction = false;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        d.digits = d.digits * 10 + uint64_t(*p - '0');
        if (inFraction)
            ++fractionDigits;
    }
    int exponent = 0;
    if (p < end && *p == 'e')
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    d.exp10 = exponent - fractionDigits;
    return d;
}

// num / den rounded half up (den > 0).
u128 divideRoundedMag(u128 num, u128 den)
{
    u128 q = num / den;
    const u128 r = num % den;
    if (r >= den - r) // r >= den / 2 without overflow: halves go up
        ++q;
    return q;
}

// mag * 10^power, rounded half up when power < 0 (the caller applies the sign,
// which makes it half away from zero). Saturates at kWorkLimit.
u128 scaleRounded(u128 mag, int power)
{
    if (mag == 0)
        return 0;
    for (; power > 0; --power) {
        if (mag >= kWorkLimit / 10)
            return kWorkLimit;
        mag *= 10;
    }
    if (power == 0)
        return mag;
    // Dividing by more than 10^38 leaves nothing, not even a half.
    if (power < -38)
        return 0;
    u128 divisor = 1;
    for (; power < 0; ++power)
        divisor *= 10;
    return divideRoundedMag(mag, divisor);
}

Currency fromMagnitude(bool negative, u128 mag)
{
    if (mag > kMaxMagnitude)
        overflow();
    const int64_t v = int64_t(uint64_t(mag));
    return Currency::fromRaw(negative ? -v : v);
}

uint64_t magnitude(int64_t raw)
{
    return raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
}

int64_t pow10(int n)
{
    int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

const int kCurrencyMetaType = [] {
    const int id = qRegisterMetaType<Currency>("tdv::db::Currency");
    // Each library the program loads carries its own copy of this code: the
    // first copy registers the conversions for the whole process.
    if (!QMetaType::hasRegisteredConverterFunction<Currency, double>())
        QMetaType::registerConverter<Currency, double>(&Currency::toDouble);
    if (!QMetaType::hasRegisteredConverterFunction<Currency, QString>())
        QMetaType::registerConverter<Currency, QString>([](const Currency &c) { return c.toString(); });
    return id;
}();

} // namespace

Currency Currency::fromDouble(double v)
{
    if (std::isnan(v))
        throw std::domain_error("currency value is not a number");
    if (std::isinf(v))
        overflow();
    const Decimal d = toDecimal(v);
    return fromMagnitude(d.negative, scaleRounded(d.digits, d.exp10 + 4));
}

bool Currency::parse(const QString &text, Currency *out)
{
    bool negative = false;
    bool signSeen = false, pointSeen = false, anyDigit = false;
    u128 mag = 0;
    int fractionDigits = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSpace() || u == 0x00A0 || u == 0x202F)
            continue; // group separators, including the French non-breaking ones
        if (u == u'+' || u == u'-') {
            if (signSeen || anyDigit || pointSeen)
                return false;
            signSeen = true;
            negative = u == u'-';
        } else if (u == u'.' || u == u',') {
            if (pointSeen)
                return false;
            pointSeen = true;
        } else if (u >= u'0' && u <= u'9') {
            anyDigit = true;
            if (mag >= kWorkLimit / 10)
                return false;
            mag = mag * 10 + (u - u'0');
            if (pointSeen)
                ++fractionDigits;
        } else {
            return false;
        }
    }
    if (!anyDigit || fractionDigits > 30)
        return false;
    const u128 raw = scaleRounded(mag, 4 - fractionDigits);
    if (raw > kMaxMagnitude)
        return false;
    *out = fromMagnitude(negative, raw);
    return true;
}

QString Currency::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    const int64_t r = rounded(decimals).raw_;
    const uint64_t mag = magnitude(r);
    QString s;
    if (r < 0)
        s += u'-';
    s += QString::number(mag / uint64_t(Scale));
    if (decimals > 0) {
        const uint64_t fraction = (mag % uint64_t(Scale)) / uint64_t(pow10(4 - decimals));
        s += u'.';
        s += QString::number(fraction).rightJustified(decimals, u'0');
    }
    return s;
}

Currency Currency::rounded(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    if (decimals == 4)
        return *this;
    const uint64_t step = uint64_t(pow10(4 - decimals));
    const uint64_t mag = magnitude(raw_);
    return fromMagnitude(raw_ < 0, u128(divideRoundedMag(mag, step)) * step);
}

Currency Currency::operator*(double factor) const
{
    if (std::isnan(factor))
        throw std::domain_error("currency factor is not a number");
    if (std::isinf(factor)) {
        if (raw_ == 0)
            throw std::domain_error("currency zero times infinity");
        overflow();
    }
    // The factor is taken as the decimal a person wrote (19.6 / 100 -> 0.196
    // exactly), so the product is exact before the one rounding.
    const Decimal d = toDecimal(factor);
    const u128 product = u128(magnitude(raw_)) * d.digits; // < 2^63 * 10^17
    return fromMagnitude((raw_ < 0) != d.negative && product != 0, scaleRounded(product, d.exp10));
}

Currency Currency::percent(double rate) const
{
    if (std::isnan(rate))
        throw std::domain_error("currency rate is not a number");
    if (std::isinf(rate)) {
        if (raw_ == 0)
            throw std::domain_error("currency zero times infinity");
        overflow();
    }
    const Decimal d = toDecimal(rate);
    const u128 product = u128(magnitude(raw_)) * d.digits;
    return fromMagnitude((raw_ < 0) != d.negative && product != 0, scaleRounded(product, d.exp10 - 2));
}

Currency Currency::operator*(Currency o) const
{
    const u128 product = u128(magnitude(raw_)) * magnitude(o.raw_); // < 2^128
    return fromMagnitude((raw_ < 0) != (o.raw_ < 0) && product != 0, divideRoundedMag(product, Scale));
}

Currency Currency::operator/(double divisor) const
{
    if (std::isnan(divisor))
        throw std::domain_error("currency divisor is not a number");
    if (divisor == 0)
        throw std::domain_error("currency division by zero");
    if (std::isinf(divisor))
        return Currency();
    // raw / (digits * 10^exp10) = raw * 10^-exp10 / digits
    const Decimal d = toDecimal(divisor);
    const bool negative = (raw_ < 0) != d.negative;
    u128 num = magnitude(raw_);
    u128 den = d.digits;
    if (d.exp10 < 0) {
        num = scaleRounded(num, -d.exp10); // exact: only multiplies
        if (num >= kWorkLimit)
            overflow(); // num >= 2^126 and den < 10^17: the quotient exceeds int64
    } else {
        den = scaleRounded(den, d.exp10);
        if (den >= kWorkLimit)
            return Currency(); // divisor so large that nothing is left
    }
    const u128 q = divideRoundedMag(num, den);
    return fromMagnitude(negative && q != 0, q);
}

} // namespace tdv::db
