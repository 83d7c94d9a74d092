/*
 * Formats a double with a pattern of up to three ';'-separated sections: positive, negative and
 * zero. Each section has quoted literal text around a body of '0' and '#' placeholders, an
 * optional '.' and group separators. formatNumber picks the section and parseSection turns it into
 * counts. formatWith then rounds the shortest fixed decimal text of the absolute value digit by
 * digit, pads it, groups it and wraps it in the literals.
 */
#include "platform/db/dataset/NumberFormat.h"

#include "platform/db/dataset/Values.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>

namespace tdv::db {

namespace {

// One parsed pattern section. Prefix and suffix are stored already unquoted.
struct Section {
    QString prefix;
    QString suffix;
    int minInt = 0;    // '0' placeholders in the integer part
    int minFrac = 0;   // leading '0' placeholders of the fraction
    int maxFrac = 0;   // all placeholders of the fraction
    int groupSize = 0; // digits between separators, 0 when not grouped
    QChar groupSep;    // the separator as written
    bool hasDigits = false;
};

bool isPlaceholder(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

// Splits on ';' outside quotes.
QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    QChar quote;
    // Tracks quotes so a ';' inside '...' or "..." stays literal. The quote marks are kept for
    // unquote later.
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece is always appended, so a pattern without ';' gives one section and a trailing
    // ';' gives an empty one.
    out << cur;
    return out;
}

QString unquote(const QString &s)
{
    QString out;
    QChar quote;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

Section parseSection(const QString &text)
{
    Section s;
    // Find the numeric part: from the first placeholder (or a '.' directly
    // before one) to the last placeholder, outside quotes.
    int first = -1, last = -1;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        if (isPlaceholder(c)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A section without placeholders is all literal text. Section 0 gets a '-' for negatives.
    if (first < 0) {
        s.prefix = unquote(text);
        return s;
    }
    // A '.' just before the first placeholder joins the body, so ".00" has no integer placeholders
    // and two fraction places.
    if (first > 0 && text[first - 1] == QLatin1Char('.'))
        --first;
    s.hasDigits = true;
    s.prefix = unquote(text.left(first));
    s.suffix = unquote(text.mid(last + 1));
    const QString body = text.mid(first, last - first + 1);
    const int point = int(body.indexOf(QLatin1Char('.')));
    const QString intPart = point < 0 ? body : body.left(point);
    const QString fracPart = point < 0 ? QString() : body.mid(point + 1);

    int sinceSep = 0;
    bool sawSep = false;
    // For "#,##0", minInt is 1 and the separator is ','. Three placeholders follow the last
    // separator, so groupSize is 3. Only the last group's width counts, and other characters are
    // ignored.
    for (QChar c : intPart) {
        if (isPlaceholder(c)) {
            if (c == QLatin1Char('0'))
                ++s.minInt;
            ++sinceSep;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QChar(0x00A0) ||
                   c == QChar(0x202F)) {
            sawSep = true;
            s.groupSep = c;
            sinceSep = 0;
        }
    }
    // A separator with no placeholder after it sets no grouping.
    if (sawSep && sinceSep > 0)
        s.groupSize = sinceSep;
    bool optionalSeen = false;
    // For "0.0#", maxFrac is 2 and minFrac is 1. Any '0' after a '#' counts toward maxFrac only.
    for (QChar c : fracPart) {
        if (!isPlaceholder(c))
            continue;
        ++s.maxFrac;
        if (c == QLatin1Char('0') && !optionalSeen)
            ++s.minFrac;
        else
            optionalSeen = true;
    }
    return s;
}

// Shortest decimal digits of |v| (no exponent): "1234.5".
std::string shortestFixed(double v)
{
    // Fixed notation of the largest double needs about 309 integer digits, so 400 chars hold any
    // value. to_chars without a precision gives the shortest text that round-trips.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// Rounds a decimal text to `decimals` fraction digits, half away from zero.
// Returns integer and fraction digit strings.
void roundDecimal(const std::string &text, int decimals, std::string *intDigits, std::string *fracDigits)
{
    const auto point = text.find('.');
    std::string ip = point == std::string::npos ? text : text.substr(0, point);
    std::string fp = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (int(fp.size()) > decimals) {
        // Only the first dropped digit decides: "2.345" to 2 decimals sees '5' and becomes "2.35".
        const bool up = fp[decimals] >= '5';
        fp.resize(decimals);
        if (up) {
            // The carry runs through integer and fraction digits together: "9.99" to 1 decimal
            // gives "10.0". A carry out of every digit prepends '1'.
            std::string all = ip + fp;
            int i = int(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[i] == '9') {
                    all[i] = '0';
                } else {
                    ++all[i];
                    break;
                }
            }
            if (i < 0)
                all.insert(all.begin(), '1');
            ip = all.substr(0, all.size() - fp.size());
            fp = all.substr(all.size() - fp.size());
        }
    }
    // Leading zeros are stripped, but one digit is always kept.
    while (ip.size() > 1 && ip[0] == '0')
        ip.erase(ip.begin());
    *intDigits = ip;
    *fracDigits = fp;
}

QString formatWith(double absValue, const Section &s, bool negative)
{
    if (!s.hasDigits)
        return (negative ? QStringLiteral("-") : QString()) + s.prefix;
    std::string ip, fp;
    roundDecimal(shortestFixed(absValue), s.maxFrac, &ip, &fp);
    // Trailing zeros beyond minFrac are dropped, then the fraction is padded back to minFrac: 1.5
    // gives "1.50" with "0.00" and "1.5" with "0.##".
    while (int(fp.size()) > s.minFrac && !fp.empty() && fp.back() == '0')
        fp.pop_back();
    while (int(fp.size()) < s.minFrac)
        fp.push_back('0');
    // Computed before the lone "0" is cleared. A value that rounds to zero gets no '-', so -0.004
    // with "0.00" gives "0.00".
    const bool isZero =
        ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
    // A lone "0" integer part is dropped, so "#.##" shows 0.5 as ".5". The '0' placeholders of
    // minInt put it back.
    if (ip == "0")
        ip.clear();
    while (int(ip.size()) < s.minInt)
        ip.insert(ip.begin(), '0');
    QString digits;
    if (s.groupSize > 0) {
        const int n = int(ip.size());
        for (int i = 0; i < n; ++i) {
            // Separators are counted from the right: 1234567 with groupSize 3 gives "1,234,567".
            if (i > 0 && (n - i) % s.groupSize == 0)
                digits += s.groupSep;
            digits += QLatin1Char(ip[i]);
        }
    } else {
        digits = QString::fromLatin1(ip.data(), qsizetype(ip.size()));
    }
    QString out;
    if (negative && !isZero)
        out += QLatin1Char('-');
    out += s.prefix;
    out += digits;
    if (!fp.empty()) {
        out += QLatin1Char('.');
        out += QString::fromLatin1(fp.data(), qsizetype(fp.size()));
    }
    out += s.suffix;
    return out;
}

} // namespace

QString formatNumber(double value, const QString &pattern)
{
    // NaN and infinities bypass the pattern entirely.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (pattern.isEmpty())
        return generalNumberText(value);
    const QStringList sections = splitSections(pattern);
    // The zero and negative sections are used only when present and non-empty. The negative
    // section gets the absolute value with no sign added, so its own literals supply any sign.
    // Otherwise section 0 is used, with '-' for negatives.
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatWith(0, parseSection(sections[2]), false);
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatWith(-value, parseSection(sections[1]), false);
    return formatWith(std::fabs(value), parseSection(sections[0]), value < 0);
}

} // namespace tdv::db
