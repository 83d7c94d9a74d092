/*
 * Provides the report engine's extra functions: calendar days and minutes between date-times,
 * cheque wording in English, numbers in French words, rounding to a number of significant digits,
 * and the hundredths of a number. Each template argument arrives as a QVariant. The lambdas in
 * reportFunctions convert it with wholePart, dateArgument or clampedInt, then call the public
 * functions at the end. Refusals are thrown as standard exceptions, worded in the engine's print
 * language. ARRONDI and AFFICHERDECIMALE have overloads taking a separator: the registered forms
 * use the document's FormatSettings, the two-argument forms the system locale.
 * RegisterReportFunctions must run before templates call these names.
 */
#include "datalayer/reports/ReportFunctions.h"

#include "platform/report/EngineTexts.h"
#include "platform/report/FunctionRegistry.h"
#include "platform/report/ValueFormat.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

using tdv::db::Currency;
using tdv::report::ArgType;
using tdv::report::FunctionRegistry;
using tdv::report::HostFunction;

namespace {

// ---- refusals -----------------------------------------------------------------------

// What the functions refuse, in the language reports print in: the engine
// puts it after "la fonction « ENLETTRE » a échoué :".
enum class Refusal { NumberTooLarge, AmountTooLarge, AmountNotANumber, NotANumber, CurrencyRange };

// Builds the message for the standard exception the caller throws. texts[] is indexed by the
// enum's value, so its rows must stay in the enum's order. Only the NotANumber text holds %1,
// which is filled with the rejected text; the other texts never use arg.
std::string refusal(Refusal r, const QString &arg = QString())
{
    struct Text {
        const char *french, *english;
    };
    static const Text texts[] = {
        {"le nombre est trop grand pour être écrit en lettres (999 999 999 999 au plus)",
         "the number is too large to be written in words (999,999,999,999 at most)"},
        {"le montant est trop grand pour être écrit en lettres",
         "the amount is too large to be written in words"},
        {"le montant n'est pas un nombre", "the amount is not a number"},
        {"« %1 » n'est pas un nombre", "\"%1\" is not a number"},
        {"le nombre dépasse les montants admis", "the number is beyond the amounts allowed"},
    };
    const Text &t = texts[int(r)];
    // English when the engine prints in English, French for every other language.
    QString text = QString::fromUtf8(
        tdv::report::engineLanguage() == tdv::report::EngineLanguage::English ? t.english : t.french);
    if (text.contains(QLatin1String("%1")))
        text = text.arg(arg);
    return text.toStdString();
}

// ---- dates ------------------------------------------------------------------------

const QDate DayZero(1899, 12, 30);

// An invalid date, as in a null date-time, counts as DayZero, so a missing argument measures from
// that day instead of failing.
QDate dayOf(const QDateTime &dt)
{
    return dt.date().isValid() ? dt.date() : DayZero;
}

// An invalid time counts as midnight, so only the date part of such an argument matters.
QTime timeOf(const QDateTime &dt)
{
    return dt.time().isValid() ? dt.time() : QTime(0, 0);
}

// Wall-clock milliseconds from a to b: what the difference of the two day
// numbers says, whatever the time zone did in between.
qint64 wallClockMsecs(const QDateTime &a, const QDateTime &b)
{
    // Date and time parts are subtracted separately. Example: 10:00 one day to 09:30 the next
    // gives 86 400 000 − 1 800 000 = 84 600 000 ms, even across a daylight-saving change.
    return dayOf(a).daysTo(dayOf(b)) * qint64(86400000) + timeOf(a).msecsTo(timeOf(b));
}

// ---- English words ------------------------------------------------------------------

const char *const EnglishUnits[20] = {"",        "One",     "Two",       "Three",    "Four",
                                      "Five",    "Six",     "Seven",     "Eight",    "Nine",
                                      "Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                      "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
const char *const EnglishTens[10] = {"",      "",      "Twenty",  "Thirty", "Forty",
                                     "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
// Scale of each group of three digits, from the right.
const char *const EnglishScales[5] = {"", "Thousand", "Million", "Billion", "Trillion"};

// Words of 1..999, appended one by one.
void appendGroupWords(int n, QStringList &words)
{
    // Precondition n in 1..999; 0 appends nothing. Example 342: "Three Hundred", then n=42 gives
    // "Forty", then n=2 gives "Two". For 10..19 the tens step is skipped and the word comes
    // straight from EnglishUnits.
    if (n >= 100) {
        words << QString::fromLatin1(EnglishUnits[n / 100]) << QStringLiteral("Hundred");
        n %= 100;
    }
    if (n >= 20) {
        words << QString::fromLatin1(EnglishTens[n / 10]);
        n %= 10;
    }
    if (n > 0)
        words << QString::fromLatin1(EnglishUnits[n]);
}

// ---- French words -------------------------------------------------------------------

const char *const FrenchUnits[17] = {"",      "Un",     "Deux",     "Trois",  "Quatre", "Cinq",
                                     "Six",   "Sept",   "Huit",     "Neuf",   "Dix",    "Onze",
                                     "Douze", "Treize", "Quatorze", "Quinze", "Seize"};
// Seventy and ninety never reach this table: they are sixty and eighty plus
// ten to nineteen.
const char *const FrenchTens[9] = {"",          "",         "Vingt", "Trente",      "Quarante",
                                   "Cinquante", "Soixante", "",      "Quatre-Vingt"};
const char *const FrenchScales[4] = {"", "Mille", "Million", "Milliard"};

constexpr qint64 FrenchLimit = 999999999999; // the last number "Milliard" covers

QString frenchWords(qint64 n)
{
    // Every word comes with a leading space (" Deux Cents"). Zero gives " zéro" and negatives
    // start with "moins" ("moins Un"). Beyond ±999 999 999 999 it throws out_of_range.
    if (n == 0)
        return QStringLiteral(" zéro");
    if (n > FrenchLimit || n < -FrenchLimit)
        throw std::out_of_range(refusal(Refusal::NumberTooLarge));

    QString result;
    qint64 value = n < 0 ? -n : n;
    int group = 0;
    // Each pass writes one group of three digits, from the right, prepending its words so the text
    // grows leftward; group counts the passes and indexes FrenchScales.
    for (;;) {
        const int three = int(value % 1000);
        int tens = three / 10 % 10;
        int units = three % 10;
        // 11 to 19, 70 to 79 and 90 to 99 are written from the words up to
        // "Seize" after the tens below them.
        if (tens == 1 || tens == 7 || tens == 9) {
            --tens;
            units += 10;
        }
        QString text;
        if (tens > 1) {
            text += QLatin1Char(' ') + QString::fromLatin1(FrenchTens[tens]);
            // "et" is added only for units 1 or 11 below eighty: 21 reads " Vingt et Un", 81 reads
            // " Quatre-Vingt Un".
            if (tens < 8 && (units == 1 || units == 11))
                text += QStringLiteral(" et");
        }
        // Units 17 to 19 come only from the shifted 7x and 9x cases; they are written " Dix" plus
        // seven to nine.
        if (units > 16) {
            text += QStringLiteral(" Dix");
            units -= 10;
        }
        if (units > 0)
            text += QLatin1Char(' ') + QString::fromLatin1(FrenchUnits[units]);
        // Eighty and the hundreds take the plural at the very end of the
        // number and before "Millions" and "Milliards" (nouns), never before
        // "Mille": "Quatre-Vingts Millions", "Quatre-Vingt Mille".
        const bool plural = result.isEmpty() || group >= 2;
        // Example 80: result is still empty, so it reads " Quatre-Vingts". Example 80 000: at
        // group 1 result already holds " Mille", so it reads " Quatre-Vingt Mille".
        if (plural && tens == 8 && units == 0)
            result.prepend(QLatin1Char('s'));
        result.prepend(text);

        // One hundred has no "Un": 100 reads " Cent", 200 " Deux Cents" (nothing follows in its
        // group), 250 " Deux Cent Cinquante".
        const int hundreds = three / 100;
        if (hundreds != 0) {
            QString h;
            if (hundreds > 1)
                h = QLatin1Char(' ') + QString::fromLatin1(FrenchUnits[hundreds]);
            h += QStringLiteral(" Cent");
            if (plural && hundreds > 1 && three % 100 == 0)
                result.prepend(QLatin1Char('s'));
            result.prepend(h);
        }

        value /= 1000;
        if (value == 0)
            break;
        // The next group's scale word is written before its digits. Million and Milliard take an s
        // when that group exceeds 1: 2 000 000 reads " Deux Millions". Mille never does, since
        // group 1 is excluded.
        ++group;
        const int next = int(value % 1000);
        if (next > 1 && group > 1)
            result.prepend(QLatin1Char('s'));
        if (next != 0)
            result.prepend(QLatin1Char(' ') + QString::fromLatin1(FrenchScales[group]));
        // One thousand is "Mille", not "Un Mille".
        if (next == 1 && group == 1)
            --value;
    }
    if (n < 0)
        result.prepend(QStringLiteral("moins"));
    return result;
}

// ---- numbers ------------------------------------------------------------------------

QChar systemDecimalSeparator()
{
    // The locale gives the decimal point as a string; an empty one falls back to '.', otherwise
    // its first character is used.
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

[[noreturn]] void notANumber(const QString &text)
{
    throw std::invalid_argument(refusal(Refusal::NotANumber, text));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// [+|-]digits[<sep>digits][E[+|-]digits], blanks around it allowed.
Currency parseNumber(const QString &text, QChar separator)
{
    const QString t = text.trimmed();
    QString normal;
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        normal += t[i++];
    int mantissaDigits = 0;
    for (; i < n && isAsciiDigit(t[i]); ++i, ++mantissaDigits)
        normal += t[i];
    if (i < n && t[i] == separator) {
        normal += QLatin1Char('.');
        for (++i; i < n && isAsciiDigit(t[i]); ++i, ++mantissaDigits)
            normal += t[i];
    }
    if (mantissaDigits == 0)
        notANumber(text);
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        normal += QLatin1Char('e');
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            normal += t[i++];
        int exponentDigits = 0;
        for (; i < n && isAsciiDigit(t[i]); ++i, ++exponentDigits)
            normal += t[i];
        if (exponentDigits == 0)
            notANumber(text);
    }
    if (i != n)
        notANumber(text);
    const double value = normal.toDouble();
    // A non-finite result is refused as beyond the amounts allowed.
    if (!std::isfinite(value))
        throw std::overflow_error(refusal(Refusal::CurrencyRange));
    return Currency::fromDouble(value);
}

// The raw value has four decimals. 1234.5678 has raw 12 345 678, /100 gives 123 456 and %100 gives
// "56". 1.05 gives "5" with no leading zero. Negatives keep the sign: −1.25 gives "-25".
QString hundredths(Currency value)
{
    // raw / 100 is the value times 100, truncated toward zero.
    return QString::number(value.raw() / 100 % 100);
}

// ---- registration -------------------------------------------------------------------

// The whole part of what a template gives ENLETTRE: an amount's decimals are
// not rounded into the next unit (1234.56 reads "Mille Deux Cent Trente
// Quatre"; AFFICHERDECIMALE writes the 56). Amounts held exactly are cut
// exactly; a text is read with the document's decimal separator.
qint64 wholePart(const QVariant &v, QChar decimalSeparator)
{
    // Dividing the raw value cuts toward zero: 1234.56 gives 1234 and −1.9 gives −1.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().raw() / 10000;
    // An invalid or null value reads as 0, which frenchWords writes " zéro".
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (tdv::report::isNumeric(v)) {
        // Integer types pass whole; frenchWords applies the range limit afterwards.
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
            v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong)
            return v.toLongLong();
        const double d = v.toDouble();
        if (!std::isfinite(d))
            throw std::invalid_argument(refusal(Refusal::AmountNotANumber));
        // Doubles are truncated. Anything beyond 1e15 is refused before the cast, which keeps the
        // value well inside qint64.
        const double whole = std::trunc(d);
        if (std::fabs(whole) > 1e15)
            throw std::out_of_range(refusal(Refusal::NumberTooLarge));
        return qint64(whole);
    }
    const QString text = v.toString();
    // Blank text reads as 0. Other text is parsed with the document's separator and may throw
    // invalid_argument.
    if (text.trimmed().isEmpty())
        return 0;
    return parseNumber(text, decimalSeparator).raw() / 10000;
}

QDateTime dateArgument(const QVariant &v)
{
    return v.toDateTime();
}

int clampedInt(const QVariant &v, int low, int high)
{
    // The clamp is done in 64 bits before narrowing, so 5 000 000 000 clamped to 1..19 gives 19
    // and never a wrapped int.
    return int(std::clamp<qint64>(v.toLongLong(), low, high));
}

QList<HostFunction> reportFunctions()
{
    // make fills every HostFunction field. The entries wrapped by withSettings pass a null call
    // and get callWithSettings instead, which receives the document's FormatSettings.
    const auto make = [](const char *name, QList<ArgType> arguments, const char *declaration,
                         const char *category, const char *description,
                         std::function<QVariant(const QVariantList &)> call) {
        HostFunction f;
        f.name = QString::fromLatin1(name);
        f.arguments = std::move(arguments);
        f.declaration = QString::fromLatin1(declaration);
        f.category = QString::fromLatin1(category);
        f.description = QString::fromLatin1(description);
        f.call = std::move(call);
        return f;
    };
    const char *const extra = "Extra functions";
    // Rounding and decimals write numbers with the document's decimal
    // separator, as its number formats do, not the machine's.
    auto withSettings =
        [](HostFunction f,
           std::function<QVariant(const QVariantList &, const tdv::report::FormatSettings &)> call) {
            f.callWithSettings = std::move(call);
            return f;
        };
    return {
        make("DaysBetween", {ArgType::DateTime, ArgType::DateTime},
             "function DaysBetween(Olddate: Tdatetime; NewDate: Tdatetime): Integer", extra,
             "DaysBetween returns integer",
             [](const QVariantList &a) {
                 // toDateTime on an argument that is not a date-time gives an invalid value; dayOf
                 // and timeOf then treat it as DayZero at midnight.
                 return QVariant(DaysBetween(dateArgument(a[0]), dateArgument(a[1])));
             }),
        make("CurrencytoText", {ArgType::Number}, "function CurrencytoText(rAmt: real):string", extra,
             "CurrencytoText returns string of chars used for cheque writing NAmer",
             [](const QVariantList &a) { return QVariant(CurrencytoText(a[0].toDouble())); }),
        make("TimeApartInMins", {ArgType::DateTime, ArgType::DateTime},
             "function TimeApartInMins(Date1: Tdatetime; Date2: Tdatetime): Double", extra,
             "TimeApartInMins returns integer",
             [](const QVariantList &a) {
                 return QVariant(TimeApartInMins(dateArgument(a[0]), dateArgument(a[1])));
             }),
        withSettings(make("ENLETTRE", {ArgType::Any}, "function ENLETTRE(N: integer): string", extra,
                          "EnLettres returns string", nullptr),
                     [](const QVariantList &a, const tdv::report::FormatSettings &s) {
                         // ENLETTRE and EnLettres both go through wholePart and then frenchWords,
                         // so they print the same text.
                         return QVariant(ENLETTRE(wholePart(a[0], s.decimalSeparator)));
                     }),
        withSettings(make("ARRONDI", {ArgType::Number, ArgType::Integer, ArgType::Integer},
                          "function ARRONDI(Valeur:Currency;Precision,Chiffre:Integer): string", extra,
                          "ARRONDI returns string", nullptr),
                     [](const QVariantList &a, const tdv::report::FormatSettings &s) {
                         // Precision and digit count are clamped here to the same ranges ARRONDI
                         // applies itself.
                         return QVariant(ARRONDI(Currency::fromDouble(a[0].toDouble()),
                                                 clampedInt(a[1], 1, 19), clampedInt(a[2], 0, 4),
                                                 s.decimalSeparator));
                     }),
        // Numbers are taken as they are: turning them into text first could
        // use another decimal separator than the one the text is read with.
        withSettings(make("AFFICHERDECIMALE", {ArgType::Any},
                          "function AFFICHERDECIMALE(Chaine:String):String", extra,
                          "PartieDecimal returns string", nullptr),
                     [](const QVariantList &a, const tdv::report::FormatSettings &s) {
                         // Currency values keep their exact raw value and other numbers go through
                         // fromDouble. Anything else is parsed as text with the document's
                         // separator: "12,34" with ',' gives "34".
                         const QVariant &v = a[0];
                         if (v.metaType() == QMetaType::fromType<Currency>())
                             return QVariant(hundredths(v.value<Currency>()));
                         if (tdv::report::isNumeric(v))
                             return QVariant(hundredths(Currency::fromDouble(v.toDouble())));
                         return QVariant(AFFICHERDECIMALE(v.toString(), s.decimalSeparator));
                     }),
        make("ConvetToLetter", {ArgType::Integer}, "function ConvetToLetter(N: Integer): String",
             "ConvetToLetter", "The MyFunc function always returns True",
             [](const QVariantList &a) { return QVariant(ConvetToLetter(a[0].toLongLong())); }),
        withSettings(make("EnLettres", {ArgType::Any}, "function EnLettres(N: Integer): string", "EnLettres",
                          "The EnLettres function always returns STRING", nullptr),
                     [](const QVariantList &a, const tdv::report::FormatSettings &s) {
                         return QVariant(EnLettres(wholePart(a[0], s.decimalSeparator)));
                     }),
    };
}

} // namespace

// ---- the functions ------------------------------------------------------------------

int DaysBetween(const QDateTime &Olddate, const QDateTime &NewDate)
{
    // Only calendar dates count: 23:59 to 00:01 the next day gives 1. A NewDate before Olddate
    // gives 0.
    const qint64 days = dayOf(Olddate).daysTo(dayOf(NewDate));
    return days < 0 ? 0 : int(days);
}

double TimeApartInMins(const QDateTime &Date1, const QDateTime &Date2)
{
    // Date-times carry milliseconds: less than one apart means the same.
    const qint64 msecs = wallClockMsecs(Date1, Date2);
    // The result is signed and fractional: 10:00 to 10:01:30 gives 1.5, and Date2 before Date1
    // gives a negative value.
    return msecs == 0 ? 0.0 : double(msecs) / 60000.0;
}

QString CurrencytoText(double rAmt)
{
    // NaN and infinities are refused. Zero and negative amounts give "ZERO", with no stars or
    // cents.
    if (!std::isfinite(rAmt))
        throw std::invalid_argument(refusal(Refusal::AmountNotANumber));
    if (rAmt <= 0)
        return QStringLiteral("ZERO");

    // Cents from the amount rounded as a number, so that 0.999 reads "One
    // and 00/100" and no locale's format has a say.
    const QString fixed = tdv::report::fixedText(rAmt, 2);
    // The fixed text is split at its point into whole digits and the two cent digits.
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    const QString whole = fixed.left(dot);
    const QString cents = fixed.mid(dot + 1);
    // Fifteen digits is all the Trillion group can hold, which keeps three at or below 999 at
    // every scale.
    if (whole.size() > 15)
        throw std::out_of_range(refusal(Refusal::AmountTooLarge));

    QStringList words;
    quint64 rest = whole.toULongLong();
    if (rest == 0)
        words << QStringLiteral("Zero");
    // Scales run from 4 down to 0 with unit 1000^scale. Example 1234.5: scale 1 gives "One
    // Thousand", scale 0 gives "Two Hundred Thirty Four", and cents are "50".
    for (int scale = 4; scale >= 0; --scale) {
        quint64 unit = 1;
        for (int i = 0; i < scale; ++i)
            unit *= 1000;
        const int three = int(rest / unit);
        rest %= unit;
        if (three == 0)
            continue;
        appendGroupWords(three, words);
        if (scale > 0)
            words << QString::fromLatin1(EnglishScales[scale]);
    }

    QString text = QStringLiteral("***") + words.join(QLatin1Char(' ')) + QStringLiteral(" and ") + cents +
                   QStringLiteral("/100");
    // The filler goes between the stars and the first word, where nothing can
    // be written into it.
    constexpr qsizetype ChequeWidth = 75;
    // Example: "***One Thousand Two Hundred Thirty Four and 50/100" has 50 characters, so 25 stars
    // go in after the first three to reach 75. Longer texts are left as they are.
    if (text.size() < ChequeWidth)
        text.insert(3, QString(ChequeWidth - text.size(), QLatin1Char('*')));
    return text.toUpper();
}

QString ENLETTRE(qint64 N)
{
    return frenchWords(N);
}

QString EnLettres(qint64 N)
{
    return frenchWords(N);
}

QString ConvetToLetter(qint64)
{
    return QString();
}

QString ARRONDI(Currency Valeur, int Precision, int Chiffre)
{
    return ARRONDI(Valeur, Precision, Chiffre, systemDecimalSeparator());
}

QString ARRONDI(Currency Valeur, int Precision, int Chiffre, QChar decimalSeparator)
{
    // The clamps apply to direct callers too, not only to template calls.
    const int precision = std::clamp(Precision, 1, 19);
    const int exponentDigits = std::clamp(Chiffre, 0, 4);
    const int64_t raw = Valeur.raw();
    if (raw == 0)
        return QStringLiteral("0");

    // The value is 0.<digits> x 10^exponent; the raw value has four decimals.
    const bool negative = raw < 0;
    // Negating in unsigned arithmetic gives the most negative raw value a magnitude without signed
    // overflow.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    QString digits = QString::number(magnitude);
    // With four raw decimals, the digit count minus 4 is the number of whole digits. 1234.5678 has
    // raw 12345678, so exponent is 4; 0.05 has raw 500, so exponent is −1.
    int exponent = int(digits.size()) - 4;
    if (digits.size() > precision) {
        // Rounds half up on the first dropped digit, carrying through nines. Example 9.99 at
        // precision 2: "99" carries to "00", then "100" with exponent 2.
        const bool up = digits[precision] >= QLatin1Char('5');
        digits.truncate(precision);
        if (up) {
            int i = precision - 1;
            for (; i >= 0 && digits[i] == QLatin1Char('9'); --i)
                digits[i] = QLatin1Char('0');
            if (i >= 0) {
                digits[i] = QChar(digits[i].unicode() + 1);
            } else {
                digits.prepend(QLatin1Char('1'));
                ++exponent;
            }
        }
    }
    // Trailing zeros are dropped: "100" becomes "1", and that 9.99 then reads "10".
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out = negative ? QStringLiteral("-") : QString();
    // Fixed notation while the whole part has no more digits than asked for
    // (the smallest currency value, 0.0001, never calls for the scientific
    // form on the small side).
    if (exponent <= precision) {
        // Examples: 0.05 gives "0", the separator, one "0" and "5". 1234.5678 at precision 5
        // rounds to "12346" and reads "1234" separator "6".
        if (exponent <= 0)
            out +=
                QLatin1Char('0') + QString(decimalSeparator) + QString(-exponent, QLatin1Char('0')) + digits;
        else if (digits.size() <= exponent)
            out += digits + QString(exponent - digits.size(), QLatin1Char('0'));
        else
            out += digits.left(exponent) + decimalSeparator + digits.mid(exponent);
    } else {
        // Example 1234.5678 at precision 3 with Chiffre 2: digits "123" and exponent 4 give "1",
        // the separator, "23", "E" and "03". Chiffre 0 gives "E3".
        out += digits[0];
        if (digits.size() > 1)
            out += decimalSeparator + digits.mid(1);
        const int power = exponent - 1;
        out += QLatin1Char('E');
        if (power < 0)
            out += QLatin1Char('-');
        out += QString::number(std::abs(power)).rightJustified(exponentDigits, QLatin1Char('0'));
    }
    return out;
}

QString AFFICHERDECIMALE(const QString &Chaine)
{
    return AFFICHERDECIMALE(Chaine, systemDecimalSeparator());
}

QString AFFICHERDECIMALE(const QString &Chaine, QChar decimalSeparator)
{
    // A text that cannot be parsed throws invalid_argument from parseNumber.
    return hundredths(parseNumber(Chaine, decimalSeparator));
}

void RegisterReportFunctions()
{
    FunctionRegistry &registry = FunctionRegistry::global();
    for (const HostFunction &f : reportFunctions()) {
        // Removing first means a second call, or an earlier function of the same name, is replaced
        // rather than refused by add. A failing add throws logic_error with the registry's reason;
        // the functions added before it stay registered.
        registry.remove(f.name);
        QString why;
        if (!registry.add(f, &why))
            throw std::logic_error(why.toStdString());
    }
}

void UnregisterReportFunctions()
{
    FunctionRegistry &registry = FunctionRegistry::global();
    // Removal is by name, so any function registered under one of these names goes as well.
    for (const HostFunction &f : reportFunctions())
        registry.remove(f.name);
}
