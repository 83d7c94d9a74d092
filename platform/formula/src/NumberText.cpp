/*
 * Converts between decimal text and long double for the evaluator without using the process
 * locale. readNumber trims, checks and normalizes the text before handing it to std::from_chars.
 * roundNumber rounds to 12 decimals: it keeps values below one million as a whole count of 10^-12
 * units, which unitsText writes out, and writes larger values with std::to_chars. formatNumber
 * joins the two writing paths and gives "0" for infinities and NaN.
 */
#include "NumberText.h"

#include "platform/formula/Calcul.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tdv::formula::detail {

namespace {
constexpr long double kUnitsPerOne = 1e12L;
// Below this magnitude value * 10^12 is exact enough in 64 bits.
constexpr long double kFixedLimit = 1e6L;

// Space and every control character below it count as blank.
bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}
} // namespace

bool readNumber(QStringView text, long double &value)
{
    // Trimming both ends first is what lets a stored " 1,5" be read.
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return false;
    std::string buf;
    buf.reserve(size_t(text.size()));
    bool negativeExponent = false;
    // sign? digits* (. digits*)? (e sign? digits+)?, at least one mantissa digit
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto ch = [&](qsizetype k) { return k < n ? text[k].unicode() : char16_t(0); };
    if (ch(i) == u'+' || ch(i) == u'-') {
        if (ch(i) == u'-')
            buf.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    while (ch(i) >= u'0' && ch(i) <= u'9') {
        buf.push_back(char(ch(i)));
        ++i;
        ++mantissaDigits;
    }
    // A comma is copied as ".", so "1,5" reads as 1.5.
    if (ch(i) == u'.' || ch(i) == u',') {
        buf.push_back('.');
        ++i;
        while (ch(i) >= u'0' && ch(i) <= u'9') {
            buf.push_back(char(ch(i)));
            ++i;
            ++mantissaDigits;
        }
    }
    // A lone sign or a lone "." has no mantissa digit and is rejected.
    if (mantissaDigits == 0)
        return false;
    if (ch(i) == u'e' || ch(i) == u'E') {
        buf.push_back('e');
        ++i;
        if (ch(i) == u'+' || ch(i) == u'-') {
            negativeExponent = ch(i) == u'-';
            buf.push_back(char(ch(i)));
            ++i;
        }
        int expDigits = 0;
        while (ch(i) >= u'0' && ch(i) <= u'9') {
            buf.push_back(char(ch(i)));
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Any character left over, such as a second sign or a unit, means the text is not a number.
    if (i != n)
        return false;
    long double v = 0;
    auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general);
    // An exponent that is too large fails; one that is too negative underflows and reads as zero.
    if (res.ec == std::errc::result_out_of_range) {
        if (!negativeExponent)
            return false;
        v = 0; // too small to tell from zero
    } else if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) {
        return false;
    }
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString unitsText(std::int64_t units)
{
    // |units| fits in 19 digits; the text has at most 12 decimals.
    char buf[40];
    char *p = buf + sizeof buf;
    bool negative = units < 0;
    // Negating in unsigned arithmetic also covers the most negative int64.
    std::uint64_t u = negative ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    std::uint64_t whole = u / 1000000000000ULL;
    std::uint64_t frac = u % 1000000000000ULL;
    if (frac != 0) {
        int digits = 12;
        // Trailing zeros are dropped, but leading zeros of the fraction stay, so 1 unit gives
        // "0.000000000001". Example: -1 500 000 000 000 units give whole 1 and frac 5 with 1
        // digit, hence "-1.5".
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        for (int k = 0; k < digits; ++k) {
            *--p = char('0' + frac % 10);
            frac /= 10;
        }
        *--p = '.';
    }
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative)
        *--p = '-';
    return QString::fromLatin1(p, int(buf + sizeof buf - p));
}

bool roundNumber(long double value, FixedNumber &out)
{
    if (!std::isfinite(value))
        return false;
    // Below 10^6 the product stays under 10^18, inside int64. llroundl rounds half away from zero,
    // so 2/3 becomes 666 666 666 667 units.
    if (std::fabs(value) < kFixedLimit) {
        out.fits = true;
        out.units = std::int64_t(std::llroundl(value * kUnitsPerOne));
        out.value = (long double)(out.units) / kUnitsPerOne;
        return true;
    }
    out.fits = false;
    // Fixed notation of the largest long double takes about 4 950 digits.
    std::string buf(5000, '\0');
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 12);
    if (res.ec != std::errc())
        return false;
    char *end = res.ptr;
    // to_chars with 12 decimals always writes a ".", and that "." stops this loop.
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.')
        --end;
    out.text = QString::fromLatin1(buf.data(), int(end - buf.data()));
    // A tiny negative value can be written as "-0"; it is shown as "0".
    if (out.text == QLatin1String("-0"))
        out.text = QStringLiteral("0");
    long double back = 0;
    // value is read back from the trimmed text so that it equals what is displayed.
    std::from_chars(buf.data(), end, back, std::chars_format::fixed);
    out.value = back;
    return true;
}

} // namespace tdv::formula::detail

namespace tdv::formula {

QString formatNumber(long double value)
{
    detail::FixedNumber f;
    if (!detail::roundNumber(value, f))
        return QStringLiteral("0");
    return f.fits ? detail::unitsText(f.units) : f.text;
}

QString quoteText(const QString &text, QChar quote)
{
    // Quote characters inside the text are not doubled.
    return quote + text + quote;
}

} // namespace tdv::formula
