#pragma once
// Small helpers shared by the data module's routine files (not part of its
// interface).

#include "platform/db/Currency.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/SqlDialect.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

class TDataModule1;
namespace tdv::db {
class Table;
}

namespace tdv::data::dm {

// The engine's error as the module shows it: error log under `label`,
// warning beep, error box with the message and the advice line.
void reportEngineError(TDataModule1 &dm, const tdv::db::EngineError &e, const QString &label);

// The module's table of that name ("Facture", "LigneFacture"); null for an
// empty or unknown name.
tdv::db::Table *moduleTable(const TDataModule1 &dm, const char *name);

// The company database "database" of the module's session, opened when it
// is not.
inline tdv::db::Database &companyDb(tdv::db::Session &session)
{
    return *session.openDatabase(QStringLiteral("database"));
}

// The module's text in the active language; its French default while the
// texts have not been loaded.
inline QString textOr(const QString &text, const char *french)
{
    return text.isEmpty() ? QString::fromUtf8(french) : text;
}

// A missing value reads as 0.
inline double asDouble(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

inline bool anyRow(tdv::db::Database &db, const QString &sql, const QVariantList &params)
{
    // Through scalar: its statement stays prepared for the next call.
    return db.scalar(sql, params).isValid();
}

// A code compared exactly and found through its case-insensitive index: the
// folded comparison lets the engine use the index, the plain one keeps the
// match exact. Bind the value twice.
inline QString sameCode(const char *column)
{
    return QStringLiteral("%1%2 = ? AND %1 = ?")
        .arg(QLatin1String(column), tdv::db::SqlDialect::foldCollate());
}

// An exact decimal value, units / 10^scale, for amounts that must be rounded
// once from their exact value (a product of a price, a quantity and a rate is
// never rounded on the way). A double counts as the shortest decimal that
// names it, i.e. the number the user typed. A value that does not fit throws
// std::overflow_error; NaN throws std::domain_error.
class ExactDecimal {
public:
    enum class Halves { ToEven, AwayFromZero };

    ExactDecimal() = default;
    static ExactDecimal of(tdv::db::Currency c) { return ExactDecimal(c.raw(), 4); }
    static ExactDecimal ofInteger(long long n) { return ExactDecimal(n, 0); }
    static ExactDecimal of(double v)
    {
        if (std::isnan(v))
            throw std::domain_error("amount is not a number");
        if (std::isinf(v))
            throw std::overflow_error("amount out of range");
        if (v == 0)
            return {};
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        const char *p = buf;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        __int128 digits = 0;
        int fraction = 0;
        bool inFraction = false;
        for (; p < res.ptr && *p != 'e'; ++p) {
            if (*p == '.') {
                inFraction = true;
                continue;
            }
            digits = digits * 10 + (*p - '0');
            if (inFraction)
                ++fraction;
        }
        int exponent = 0;
        if (p < res.ptr)
            std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
        int scale = fraction - exponent;
        while (scale > 0 && digits % 10 == 0) {
            digits /= 10;
            --scale;
        }
        if (scale < 0) {
            digits = checkedMul(digits, pow10(-scale));
            scale = 0;
        }
        return ExactDecimal(negative ? -digits : digits, scale);
    }

    ExactDecimal operator*(const ExactDecimal &o) const
    {
        return ExactDecimal(checkedMul(units_, o.units_), scale_ + o.scale_);
    }
    ExactDecimal operator+(const ExactDecimal &o) const
    {
        const int scale = std::max(scale_, o.scale_);
        __int128 sum = 0;
        if (__builtin_add_overflow(aligned(scale), o.aligned(scale), &sum))
            throw std::overflow_error("amount out of range");
        return ExactDecimal(sum, scale);
    }
    ExactDecimal operator-() const { return ExactDecimal(-units_, scale_); }
    ExactDecimal operator-(const ExactDecimal &o) const { return *this + -o; }
    // The value divided by 10^n, exactly (a percentage: shifted(2)).
    ExactDecimal shifted(int n) const { return ExactDecimal(units_, scale_ + n); }
    ExactDecimal abs() const { return units_ < 0 ? -*this : *this; }
    int sign() const { return units_ < 0 ? -1 : units_ > 0 ? 1 : 0; }

    // Rounded once to four decimals.
    tdv::db::Currency toCurrency(Halves halves) const { return quotient(*this, ofInteger(1), halves); }
    // Rounded once to `decimals` decimals (0..4), held as currency.
    tdv::db::Currency rounded(int decimals, Halves halves) const
    {
        decimals = std::clamp(decimals, 0, 4);
        const tdv::db::Currency r = quotient(*this, ofInteger(pow10(4 - decimals)), halves);
        return tdv::db::Currency::fromRaw(int64_t(checkedMul(r.raw(), pow10(4 - decimals))));
    }
    // a / b rounded once to four decimals; b must not be 0.
    static tdv::db::Currency quotient(const ExactDecimal &a, const ExactDecimal &b, Halves halves)
    {
        if (b.units_ == 0)
            throw std::domain_error("division by zero");
        // a/b x 10^4 = a.units x 10^(b.scale + 4 - a.scale) / b.units
        const int e = b.scale_ + 4 - a.scale_;
        __int128 n = e >= 0 ? checkedMul(a.units_, pow10(e)) : a.units_;
        __int128 d = e >= 0 ? b.units_ : checkedMul(b.units_, pow10(-e));
        if (d < 0) {
            n = -n;
            d = -d;
        }
        __int128 q = n / d;
        const __int128 r = n % d;
        const __int128 rest = r < 0 ? -r : r;
        const bool half = rest * 2 == d;
        if (rest * 2 > d || (half && (halves == Halves::AwayFromZero || q % 2 != 0)))
            q += n < 0 ? -1 : 1;
        if (q > std::numeric_limits<int64_t>::max() || q < -std::numeric_limits<int64_t>::max())
            throw std::overflow_error("amount out of range");
        return tdv::db::Currency::fromRaw(int64_t(q));
    }

private:
    ExactDecimal(__int128 units, int scale) : units_(units), scale_(scale) {}

    static __int128 pow10(int n)
    {
        if (n > 38)
            throw std::overflow_error("amount out of range");
        __int128 p = 1;
        while (n-- > 0)
            p *= 10;
        return p;
    }
    static __int128 checkedMul(__int128 a, __int128 b)
    {
        __int128 r = 0;
        if (__builtin_mul_overflow(a, b, &r))
            throw std::overflow_error("amount out of range");
        return r;
    }
    __int128 aligned(int scale) const { return checkedMul(units_, pow10(scale - scale_)); }

    __int128 units_ = 0;
    int scale_ = 0;
};

} // namespace tdv::data::dm
