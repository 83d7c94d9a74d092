/*
 * Maps each field type to a one-character letter, a name for messages and a declared SQL type
 * through one constant table, and sorts types into numeric, integer, text and binary groups.
 * declaredSqlType builds a declaration such as "VARCHAR(30)" from a type and a size.
 * fieldTypeFromDeclared parses such a declaration back, ignoring spaces and letter case and
 * reporting the size of sized types. A type or text that has no row gives FieldType::Unknown, a
 * null letter, the name "unknown" or an empty declaration.
 */
#include "platform/db/FieldType.h"

#include <array>

namespace tdv::db {

namespace {

// Each letter and each sqlName is unique across kTypes, which the first-match look-ups rely on.
struct TypeInfo {
    FieldType type;
    char letter;
    const char *name;    // for messages
    const char *sqlName; // declared SQL type, without the size
    bool sized;          // declared with "(n)"
};

// One row per type; the order is irrelevant, look-ups scan the table.
constexpr std::array<TypeInfo, 14> kTypes{{
    {FieldType::Alpha, 'A', "alpha", "VARCHAR", true},
    {FieldType::Short, 'S', "short", "SMALLINT", false},
    {FieldType::Long, 'I', "long", "INTEGER", false},
    {FieldType::Number, 'N', "number", "DOUBLE", false},
    {FieldType::Currency, '$', "currency", "MONEY", false},
    {FieldType::Logical, 'L', "logical", "BOOLEAN", false},
    {FieldType::Date, 'D', "date", "DATE", false},
    {FieldType::Time, 'T', "time", "TIME", false},
    {FieldType::Timestamp, '@', "timestamp", "TIMESTAMP", false},
    {FieldType::AutoInc, '+', "autoinc", "AUTOINC", false},
    {FieldType::Memo, 'M', "memo", "TEXT", false},
    {FieldType::Blob, 'B', "blob", "BLOB", true},
    {FieldType::Graphic, 'G', "graphic", "GRAPHIC", true},
    {FieldType::BCD, '#', "bcd", "NUMERIC", false},
}};

// Linear scan; a type with no row, such as FieldType::Unknown, gives null.
const TypeInfo *info(FieldType t)
{
    for (const TypeInfo &i : kTypes) {
        if (i.type == t)
            return &i;
    }
    return nullptr;
}

// Parses the digits of a size; false when empty, not all digits or too large.
bool parseSize(QStringView digits, int *out)
{
    // At most nine digits, so the largest accepted size, 999,999,999, still fits in an int.
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    int v = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    *out = v;
    return true;
}

} // namespace

QChar typeLetter(FieldType t)
{
    const TypeInfo *i = info(t);
    return i ? QChar(QLatin1Char(i->letter)) : QChar();
}

FieldType typeFromLetter(QChar c)
{
    // Letters match in any case, so 'a' gives Alpha; symbols such as '$' are unchanged by toUpper.
    const QChar upper = c.toUpper();
    for (const TypeInfo &i : kTypes) {
        if (upper == QLatin1Char(i.letter))
            return i.type;
    }
    return FieldType::Unknown;
}

QString typeName(FieldType t)
{
    const TypeInfo *i = info(t);
    return i ? QString::fromLatin1(i->name) : QStringLiteral("unknown");
}

bool isNumericType(FieldType t)
{
    // Only these five types count as numeric; BCD and all the others do not.
    switch (t) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(FieldType t)
{
    return t == FieldType::Short || t == FieldType::Long || t == FieldType::AutoInc;
}

bool isTextType(FieldType t)
{
    return t == FieldType::Alpha || t == FieldType::Memo;
}

bool isBinaryType(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::Graphic;
}

QString declaredSqlType(FieldType t, int size)
{
    const TypeInfo *i = info(t);
    if (!i)
        return QString();
    QString s = QString::fromLatin1(i->sqlName);
    // Only sized types get "(n)"; for the others size is ignored, so declaredSqlType(Long, 4) is
    // "INTEGER".
    if (i->sized)
        s += u'(' + QString::number(size) + u')';
    return s;
}

FieldType fieldTypeFromDeclared(const QString &declared, int *size)
{
    // Reset first, so the size reads 0 unless the result is a sized type declared with a size.
    if (size)
        *size = 0;

    // Spaces carry no meaning in a declaration: "varchar ( 30 )" == "VARCHAR(30)".
    QString text;
    text.reserve(declared.size());
    for (QChar c : declared) {
        if (!c.isSpace())
            text += c.toUpper();
    }

    QStringView name(text);
    QStringView args;
    const qsizetype open = text.indexOf(u'(');
    if (open >= 0) {
        // An opening parenthesis needs a closing one at the very end.
        if (!text.endsWith(u')'))
            return FieldType::Unknown;
        name = QStringView(text).left(open);
        // The text between the parentheses: "VARCHAR(30)" has open 7 and length 11, so mid(8, 2)
        // gives "30".
        args = QStringView(text).mid(open + 1, text.size() - open - 2);
    }

    for (const TypeInfo &i : kTypes) {
        if (name != QLatin1String(i.sqlName))
            continue;
        if (open < 0)
            return i.type; // a sized type declared without size has size 0
        if (i.sized) {
            int n = 0;
            if (!parseSize(args, &n))
                return FieldType::Unknown;
            if (size)
                *size = n;
            return i.type;
        }
        if (i.type == FieldType::BCD) {
            // NUMERIC(p) or NUMERIC(p,s): precision and scale are not kept.
            const qsizetype comma = args.indexOf(u',');
            int p = 0, s = 0;
            if (comma < 0 ? parseSize(args, &p)
                          : parseSize(args.left(comma), &p) && parseSize(args.mid(comma + 1), &s))
                return i.type;
        }
        // A known name with arguments it cannot take, such as "INTEGER(4)" or "NUMERIC(a)", gives
        // Unknown without trying further rows.
        return FieldType::Unknown;
    }
    return FieldType::Unknown;
}

} // namespace tdv::db
