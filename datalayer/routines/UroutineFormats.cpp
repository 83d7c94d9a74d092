// Display formats, rounding, text helpers, the sequential-number check and
// the bar-code type names.
#include "datalayer/routines/Uroutine.h"
#include "datalayer/routines/Uroutine_p.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/TextLibrary.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QLocale>
#include <QSqlQuery>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

using namespace tdv::db;
using uroutine::texts;

// ---- display formats -------------------------------------------------------------------

void BuildDisplayFormats()
{
    // The format gets one zero per decimal after the point, so DecimalQuantity 3 gives "#
    // ##0.000".
    QuantityFormat = QStringLiteral("# ##0.") + QString(DecimalQuantity, QLatin1Char('0'));
    MoneyFormat = QStringLiteral("# ### ##0.") + QString(DecimalCurrency, QLatin1Char('0'));
    // DecimalCurrency alone decides here: with no currency decimals, both formats drop their
    // decimal part, whatever DecimalQuantity holds.
    if (DecimalCurrency == 0) {
        QuantityFormat = QStringLiteral("# ##0");
        MoneyFormat = QStringLiteral("# ##0");
    }
}

void FormatDataSetFields(DataSet &dataSet)
{
    BuildDisplayFormats();
    // Read once, outside the loop, and given to every logical field as its display values.
    const QString booleanTexts = texts("Oui;Non", "Yes;No");
    for (Field *field : dataSet.fields()) {
        // Each field has its own try block, so a field whose format is refused shows its error and
        // the remaining fields are still formatted.
        try {
            switch (field->type()) {
            case FieldType::Number:
                // Tag 10 marks a float field that always shows two decimals.
                field->setDisplayFormat(field->tag() == 10 ? QStringLiteral("0.00") : QuantityFormat);
                field->setEditFormat(QStringLiteral("0.00"));
                field->setDefaultExpression(QStringLiteral("0"));
                break;
            case FieldType::Currency:
                field->setDisplayFormat(MoneyFormat);
                field->setEditFormat(QStringLiteral("0.00"));
                field->setDefaultExpression(QStringLiteral("0"));
                break;
            case FieldType::Logical:
                field->setDisplayValues(booleanTexts);
                break;
            default:
                break;
            }
        } catch (const EngineError &e) {
            tdv::ui::messageBox(texts("Erreur", "Error"), e.message(), tdv::ui::Icon::Error);
        }
    }
}

// ---- rounding --------------------------------------------------------------------------

namespace {

// `value` rounded to `decimals` decimals, halves away from zero, on the
// shortest decimal text that names the double (1.005 is 1.005, not
// 1.00499999999999989...). The result is the double nearest to that decimal.
double roundDecimal(double value, int decimals)
{
    // Infinities, NaN and both zeros come back unchanged. The text parsing below relies on a
    // nonzero finite value.
    if (!std::isfinite(value) || value == 0)
        return value;
    char buf[64];
    // Scientific form without a precision gives the shortest digits that read back as the same
    // double. This is what lets 1.005 round up rather than down.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string text(buf, res.ptr);
    // text: [-]d[.ddd]e[+-]xx
    const bool negative = text[0] == '-';
    const size_t ePos = text.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (text[i] != '.')
            digits.push_back(text[i]);
    // For example, 1.005 with two decimals: the text is "1.005e+00", digits "1005", exponent 0,
    // kept 3; digits[3] is '5', so "100" becomes "101", and "101e-2" reads back as 1.01.
    const int exponent = std::stoi(text.substr(ePos + 1)); // weight of digits[0] is 10^exponent
    const long kept = long(exponent) + decimals + 1;       // digits down to 10^-decimals
    if (kept >= long(digits.size()))
        return value; // already within the decimals
    // For example, 0.0004 with two decimals has exponent -4 and kept -1.
    if (kept < 0)
        return 0.0; // below a tenth of the last decimal
    std::string mantissa = digits.substr(0, size_t(kept));
    // When kept is 0 the mantissa starts empty. For 0.006 with two decimals the carry inserts '1',
    // giving "1e-2" = 0.01, while 0.004 keeps nothing and becomes "0e-2" = 0.
    if (digits[size_t(kept)] >= '5') {
        // Add one unit of the last kept digit, carrying to the left.
        int i = int(mantissa.size()) - 1;
        // A run of nines turns to zeros and grows by one digit: 9.995 with two decimals gives
        // "1000e-2" = 10.
        while (i >= 0 && mantissa[size_t(i)] == '9')
            mantissa[size_t(i--)] = '0';
        if (i >= 0)
            ++mantissa[size_t(i)];
        else
            mantissa.insert(mantissa.begin(), '1');
    }
    if (mantissa.empty())
        mantissa = "0";
    // The sign is put back on the integer mantissa. The exponent is -decimals, so the mantissa
    // counts units of the last decimal.
    const std::string result = (negative ? "-" : "") + mantissa + "e" + std::to_string(-decimals);
    double out = 0;
    std::from_chars(result.data(), result.data() + result.size(), out);
    return out;
}

} // namespace

double RoundCurrency(double value)
{
    // With no currency decimals the value is left as it is, not rounded to whole units.
    if (DecimalCurrency == 0)
        return value;
    const double r = roundDecimal(value, DecimalCurrency);
    // The tolerance turns a -0.0 from a small negative amount, and any dust, into a plain positive
    // zero.
    return std::fabs(r) < 1e-8 ? 0.0 : r;
}

Currency RoundToStep(Currency amount)
{
    // The sign of TauxArrondi is ignored. Its magnitude is how many steps make one unit, so 20
    // means steps of 0.05.
    const int step = std::abs(TauxArrondi);
    if (step == 0)
        return amount;
    // amount * step, in ten-thousandths, brought to the nearest integer with
    // halves to the even neighbour.
    const __int128 scaled = __int128(amount.raw()) * step;
    const __int128 unit = Currency::Scale;
    __int128 n = scaled / unit;
    const __int128 rest = scaled % unit;
    const int sign = scaled < 0 ? -1 : 1;
    const __int128 twice = (rest < 0 ? -rest : rest) * 2;
    // For example, step 20 and amount 1.03: raw 10300, scaled 206000, n 20, rest 6000. Twice the
    // rest, 12000, exceeds the unit, so n becomes 21.
    if (twice > unit || (twice == unit && n % 2 != 0))
        n += sign;
    // Back to the amount, held with four decimals (halves away from zero for
    // steps that do not divide a ten-thousandth).
    const __int128 num = n * unit;
    __int128 q = num / step;
    const __int128 r = num % step;
    // Continuing the example, num 210000 divided by 20 is 10500 with no remainder, so the result
    // is 1.05.
    if ((r < 0 ? -r : r) * 2 >= step)
        q += num < 0 ? -1 : 1;
    return Currency::fromRaw(int64_t(q));
}

double RoundToStep(double amount)
{
    // The double passes through Currency, so it is first held with four decimals before the step
    // is applied.
    if (TauxArrondi == 0)
        return amount;
    return RoundToStep(Currency::fromDouble(amount)).toDouble();
}

// ---- texts and strings -----------------------------------------------------------------

QString LoadLangString(int id)
{
    QString text;
    // The text is filled by the library call. An id it cannot fill leaves whatever that call sets,
    // starting from an empty string.
    tdv::i18n::LoadLangString(id, text);
    return text;
}

QString ReplaceCharByBreak(const QString &text, QChar marker)
{
    QString out = text;
    // Every occurrence of the marker becomes a carriage return only, with no line feed.
    out.replace(marker, QLatin1Char('\r'));
    return out;
}

QString RemoveSubstring(const QString &part, const QString &text)
{
    // An empty part would match everywhere, so the text is returned untouched.
    if (part.isEmpty())
        return text;
    QString out = text;
    out.remove(part);
    return out;
}

QString CapitalizeWords(const QString &text)
{
    QString out = text;
    bool startOfWord = true;
    for (QChar &c : out) {
        // Only the first letter of each word is raised and the other letters keep their case.
        // Words start after a space, a hyphen or a dot, so "jean-luc.x" becomes "Jean-Luc.X".
        if (startOfWord)
            c = c.toUpper();
        startOfWord = c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.');
    }
    return out;
}

QString GetSubString(const QString &text, const QString &mode)
{
    // "N" keeps only ASCII digits and "A" keeps every other character. Any other mode yields an
    // empty string.
    const bool digits = mode == QLatin1String("N");
    if (!digits && mode != QLatin1String("A"))
        return {};
    QString out;
    for (QChar c : text) {
        const bool isDigit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (isDigit == digits)
            out.append(c);
    }
    return out;
}

bool IsInteger(const QString &text)
{
    QString t = text;
    // Only leading white space is skipped, so a trailing space, as in "12 ", fails the digit test
    // below.
    while (!t.isEmpty() && t.front().isSpace())
        t.remove(0, 1);
    bool negative = false;
    if (!t.isEmpty() && (t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return false;
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        const bool ok = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                   : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return false;
    }
    if (base == 16) { // a 32-bit pattern: at most eight significant digits
        qsizetype zeros = 0;
        // Leading zeros do not count, and at least one digit always remains. So "0x000000001"
        // passes, while "$123456789" has nine digits and fails.
        while (zeros < t.size() - 1 && t[zeros] == QLatin1Char('0'))
            ++zeros;
        return t.size() - zeros <= 8;
    }
    bool ok = false;
    // A run of digits too long for qlonglong fails here and is not an integer.
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        return false;
    // The sign was removed earlier and is checked here against the 32-bit range: "-2147483648"
    // passes and "2147483648" fails.
    return negative ? -v >= std::numeric_limits<qint32>::min() : v <= std::numeric_limits<qint32>::max();
}

bool IsValidEmail(const QString &address)
{
    // Only the presence of an '@' and a '.' anywhere in the text is checked, in any order.
    return address.contains(QLatin1Char('@')) && address.contains(QLatin1Char('.'));
}

namespace {

// A date in the system's short date format. Where that format has a
// two-digit year, four digits are read too, and two digits fall within fifty
// years of today.
bool parseShortDate(const QString &text, QDate &date)
{
    const QLocale loc = QLocale::system();
    const QString format = loc.dateFormat(QLocale::ShortFormat);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // It is parsed once with the locale format as given. The result is used only if the four-digit
    // attempt below fails.
    QDate d = loc.toDate(trimmed, format);
    if (!format.contains(QLatin1String("yyyy"))) {
        QString fourDigits = format;
        // Each "yy" becomes "yyyy", so a "dd/MM/yy" format also accepts full years.
        fourDigits.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        const QDate full = loc.toDate(trimmed, fourDigits);
        if (full.isValid()) {
            date = full;
            return true;
        }
        if (d.isValid()) {
            const int thisYear = QDate::currentDate().year();
            // Two-digit parsing gives a year in some century. Its last two digits are moved into
            // the current century, then shifted by a century when they land more than 49 years
            // ahead or more than 50 years behind.
            int year = thisYear - thisYear % 100 + d.year() % 100;
            if (year > thisYear + 49)
                year -= 100;
            else if (year < thisYear - 50)
                year += 100;
            d = QDate(year, d.month(), d.day());
        }
    }
    if (!d.isValid())
        return false;
    date = d;
    return true;
}

} // namespace

bool VariantToDate(const QVariant &value, QDate &date)
{
    // Only dates, date-times and strings are read. `date` is written only on success and kept on
    // every false return.
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        if (!value.toDate().isValid())
            return false;
        date = value.toDate();
        return true;
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return false;
        date = value.toDateTime().date();
        return true;
    case QMetaType::QString:
        return parseShortDate(value.toString(), date);
    default:
        return false;
    }
}

int YearOfVariant(const QVariant &value)
{
    QDate d;
    // Zero is the value for anything that cannot be read as a date.
    return VariantToDate(value, d) ? d.year() : 0;
}

bool IsDateText(const QString &text)
{
    QDate d;
    return parseShortDate(text, d);
}

QString TextAfterMarker(const QString &marker, const QString &text)
{
    // The first occurrence counts. An empty marker or a missing one gives an empty string.
    const qsizetype p = marker.isEmpty() ? -1 : text.indexOf(marker);
    return p < 0 ? QString() : text.mid(p + marker.size());
}

// ---- sequential numbers ---------------------------------------------------------------------

namespace {

const FieldDef &schemaField(const TableDef &table, const QString &name)
{
    const FieldDef *f = table.field(name);
    // An unknown name throws NotFound, naming both the field and the table, instead of letting it
    // reach the SQL text.
    if (!f)
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("Field '%1' not found in table %2").arg(name, table.name),
                          table.name);
    return *f;
}

} // namespace

bool IsAfterLastNumPiece(const QString &table, const QString &numField, const QString &dateField,
                         const QString &typed)
{
    // Names come from the program, but they are spliced into the statement:
    // only names of the company schema are accepted.
    const TableDef *def = tdv::data::companySchema().table(table);
    if (!def)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table '%1' not found").arg(table), table);
    // The statement is built only from the names recorded in the schema, each put through
    // Database::quote. The dates are bound as parameters.
    const QString num = Database::quote(schemaField(*def, numField).name);
    const QString date = Database::quote(schemaField(*def, dateField).name);
    // The highest number among the records whose date falls between DebutExercice and FinExercice.
    const QString sql = QStringLiteral("SELECT MAX(%1) AS CODE FROM %2 WHERE %3 BETWEEN :param1 AND :param2")
                            .arg(num, Database::quote(def->name), date);

    Session *s = Session::find(QStringLiteral("MaSession"));
    if (!s)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Session MaSession does not exist"));
    QString last;
    {
        // The wait cursor is scoped to the query only, so it is gone before any message box
        // appears.
        tdv::ui::WaitCursor wait;
        QSqlQuery q = s->openDatabase(QStringLiteral("database"))
                          ->run(sql, QVariantMap{{QStringLiteral("param1"), DebutExercice},
                                                 {QStringLiteral("param2"), FinExercice}});
        if (q.next())
            last = q.value(0).toString();
    }
    if (last.isEmpty())
        last = QStringLiteral("XX0000");

    bool typedOk = false;
    // Digits are gathered from the whole text and joined, so "AB12C3" is read as 123.
    const int typedNumber = GetSubString(typed, QStringLiteral("N")).toInt(&typedOk);
    if (!typedOk) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(texts("N° pièce", "Part no"),
                            texts("Le numéro de la pièce n'est pas une valeur correcte",
                                  "The part no is not a correct value"),
                            tdv::ui::Icon::Error);
        // An unreadable number ends the operation by the silent abort, after the beep and the
        // message.
        tdv::abortSilently();
    }
    // A stored code with no digits converts to 0, as the existing comment says, without a check.
    const int lastNumber = GetSubString(last, QStringLiteral("N")).toInt(); // 0 when no digits
    return lastNumber < typedNumber;
}

// ---- bar-code type names -----------------------------------------------------------------

namespace {

struct BarcodeName {
    BarcodeKind kind;
    const char *name;
};
// One table serves both directions: kind to name and name to kind. The names are compared with
// exact case.
constexpr BarcodeName kBarcodeNames[] = {
    {BarcodeKind::Code128, "bcCode128"}, {BarcodeKind::EAN13, "bcEAN_13"},
    {BarcodeKind::UPCE, "bcUPC_E"},      {BarcodeKind::EAN8, "bcEAN_8"},
    {BarcodeKind::UPCA, "bcUPC_A"},      {BarcodeKind::Code39, "bcCode39"},
    {BarcodeKind::Code93, "bcCode93"},   {BarcodeKind::Codabar, "bccodabar"},
};

} // namespace

QString BarcodeTypeName(BarcodeKind kind)
{
    for (const BarcodeName &b : kBarcodeNames)
        if (b.kind == kind)
            return QString::fromLatin1(b.name);
    // An unknown kind yields an empty name.
    return {};
}

bool BarcodeKindFromName(const QString &name, BarcodeKind &kind)
{
    for (const BarcodeName &b : kBarcodeNames)
        if (name == QLatin1String(b.name)) {
            kind = b.kind;
            return true;
        }
    return false;
}

void StoreBarcodeType(Field &field, BarcodeKind kind)
{
    const QString name = BarcodeTypeName(kind);
    // An unknown kind writes nothing and leaves the field's value as it was.
    if (!name.isEmpty())
        field.setAsString(name);
}

void LoadBarcodeType(const Field &field, BarcodeKind &kind, QString &comboText)
{
    const QString name = field.asString();
    // An unknown name leaves `kind` as it was.
    BarcodeKindFromName(name, kind);
    if (!name.isEmpty())
        comboText = name.mid(2, 20);
}
