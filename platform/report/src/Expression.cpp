/*
 * Compiles report expression text into a tree of nodes and evaluates it against an
 * ExpressionRuntime. A lexer turns the text into tokens, and a recursive-descent parser builds the
 * nodes: literals, field, variable and system references, operators, built-in and host function
 * calls, and aggregates. An Expression owns the root node and the aggregate calls met while
 * parsing. At evaluation time the runtime supplies the aggregate values by slot. Helper
 * conversions coerce values with the runtime's format settings and raise ReportError on bad input.
 * TextTemplate splits text into literal parts and bracketed expressions, and FunctionRegistry
 * keeps host functions keyed by upper-case name.
 */
#include "platform/report/Expression.h"

#include "platform/db/dataset/NumberFormat.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/ReportError.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace tdv::report {

namespace {

// Longest text an expression may build: enough for any document, small
// enough that nested replacements cannot exhaust memory.
constexpr qsizetype MaxTextLength = 1000000;

// Every expression error becomes a ReportError with the Expression code. Being [[noreturn]] lets
// callers end non-void paths on it.
[[noreturn]] void fail(const QString &message)
{
    throw ReportError(ReportError::Code::Expression, message);
}

// An invalid variant and a typed null both count as null everywhere below.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Values of these types take the exact 64-bit integer paths. Every other numeric type goes through
// double.
bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// Returns the text unchanged, or throws ExprTooComplex when it is longer than MaxTextLength
// characters.
QString checkedText(QString s)
{
    if (s.size() > MaxTextLength)
        fail(engineText(EngineText::ExprTooComplex));
    return s;
}

QString textOf(const QVariant &v, ExpressionRuntime &rt)
{
    return valueText(v, rt.formatSettings());
}

// Null counts as 0 so that arithmetic on empty fields goes on. Other values are converted with the
// runtime's format settings, and a failure quotes at most 40 characters of the value.
double numberOf(const QVariant &v, ExpressionRuntime &rt)
{
    if (isNull(v))
        return 0;
    double d = 0;
    if (!toNumber(v, &d, rt.formatSettings()))
        fail(engineText(EngineText::ExprNotANumber).arg(textOf(v, rt).left(40)));
    return d;
}

qint64 integerOf(const QVariant &v, ExpressionRuntime &rt)
{
    if (isInteger(v))
        return v.toLongLong();
    const double d = numberOf(v, rt);
    const double r = d < 0 ? -std::floor(-d + 0.5) : std::floor(d + 0.5);
    // The 9.0e18 bound sits below the qint64 maximum (about 9.22e18), so the cast that follows
    // cannot leave the range.
    if (std::fabs(r) > 9.0e18)
        fail(engineText(EngineText::ExprNotANumber).arg(textOf(v, rt).left(40)));
    return qint64(r);
}

// Text is tried against four fixed patterns in order, and the first valid parse wins. Other values
// go through toDateTime. Unlike numberOf, null is an error here.
QDateTime dateOf(const QVariant &v, ExpressionRuntime &rt)
{
    QDateTime dt;
    if (isText(v)) {
        // A text date in the short date format (dd/mm/yyyy) or ISO form.
        const QString t = v.toString().trimmed();
        for (const char *f : {"dd/MM/yyyy", "yyyy-MM-dd", "dd/MM/yyyy HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
            dt = QDateTime::fromString(t, QLatin1String(f));
            if (dt.isValid())
                return dt;
        }
        fail(engineText(EngineText::ExprNotADate).arg(t.left(40)));
    }
    if (isNull(v) || !toDateTime(v, &dt))
        fail(engineText(EngineText::ExprNotADate).arg(textOf(v, rt).left(40)));
    return dt;
}

// Null is false, a bool is itself, and text "true" or "false" in any case, or blank text, maps
// directly. Anything else that converts to a number is true when nonzero, so "2" is true and "0"
// is false. Everything else is a type mismatch.
bool boolOf(const QVariant &v, ExpressionRuntime &rt)
{
    if (isNull(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isText(v)) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t.isEmpty())
            return false;
    }
    double d = 0;
    if (toNumber(v, &d, rt.formatSettings()))
        return d != 0;
    fail(engineText(EngineText::ExprTypeMismatch).arg(textOf(v, rt).left(40)));
}

} // namespace

// ---- nodes --------------------------------------------------------------------------

namespace expr {

// Each node recomputes its value on every eval call, so field and variable references always see
// the runtime's current values. walk visits nodes pre-order.
struct Node {
    virtual ~Node() = default;
    virtual QVariant eval(ExpressionRuntime &rt) const = 0;
    // Calls fn on this node and every node below it.
    virtual void walk(const std::function<void(const Node &)> &fn) const { fn(*this); }
};

using NodePtr = std::unique_ptr<Node>;

// Holds a constant decided at parse time: a number, a string, TRUE, FALSE or NULL.
struct Literal : Node {
    QVariant value;
    explicit Literal(QVariant v) : value(std::move(v)) {}
    QVariant eval(ExpressionRuntime &) const override { return value; }
};

// source and index are the numbers the scope resolved at parse time. The runtime maps them to the
// current field value.
struct FieldRef : Node {
    int source, index;
    FieldRef(int s, int i) : source(s), index(i) {}
    QVariant eval(ExpressionRuntime &rt) const override { return rt.field(source, index); }
};

struct VariableRef : Node {
    int index;
    explicit VariableRef(int i) : index(i) {}
    QVariant eval(ExpressionRuntime &rt) const override { return rt.variable(index); }
};

struct SystemRef : Node {
    SystemValue value;
    explicit SystemRef(SystemValue v) : value(v) {}
    QVariant eval(ExpressionRuntime &rt) const override { return rt.system(value); }
};

// eval never evaluates the argument itself. It reads the value that whoever computes the aggregate
// stored in the call's slot. The argument node is kept here so that walk also reaches fields and
// system values inside the aggregate.
struct AggregateRef : Node {
    AggregateCall *call;
    NodePtr argument; // owned here, shared with the call
    AggregateRef(AggregateCall *c, NodePtr arg) : call(c), argument(std::move(arg)) {}
    QVariant eval(ExpressionRuntime &rt) const override { return rt.aggregate(call->slot); }
    void walk(const std::function<void(const Node &)> &fn) const override
    {
        fn(*this);
        if (argument)
            argument->walk(fn);
    }
};

// Base for nodes with any number of operands, all visited by walk in order.
struct WithChildren : Node {
    std::vector<NodePtr> children;
    void walk(const std::function<void(const Node &)> &fn) const override
    {
        fn(*this);
        for (const auto &c : children)
            c->walk(fn);
    }
};

// Children are evaluated left to right into one list. FORMAT's flatten later spreads such a list
// into separate arguments.
struct ArrayLiteral : WithChildren {
    QVariant eval(ExpressionRuntime &rt) const override
    {
        QVariantList items;
        for (const auto &c : children)
            items << c->eval(rt);
        return items;
    }
};

enum class Op { Add, Sub, Mul, Div, IntDiv, Mod, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Xor, Not, Neg, Plus };

// Returns -1, 0 or 1. Two nulls are equal. When one side is text and the other numeric, both sides
// are compared as numbers if both convert, so '10' vs 9 gives 1 rather than text order. Otherwise
// the texts are compared with QString::compare. Two bools order false before true. Two integers
// compare exactly. Everything else compares as double with null read as 0, so null vs 5 gives -1.
int compareValues(const QVariant &a, const QVariant &b, ExpressionRuntime &rt)
{
    const FormatSettings &fs = rt.formatSettings();
    if (isNull(a) && isNull(b))
        return 0;
    if (isText(a) || isText(b)) {
        const QVariant &other = isText(a) ? b : a;
        double x = 0, y = 0;
        if (isNumeric(other) && toNumber(a, &x, fs) && toNumber(b, &y, fs))
            return x < y ? -1 : (x > y ? 1 : 0);
        const int c = textOf(a, rt).compare(textOf(b, rt));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    if (isInteger(a) && isInteger(b)) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = numberOf(a, rt), y = numberOf(b, rt);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Shifts by day numbers, so fractions of a day move the time. A QDate input stays a QDate only if
// the result lands on midnight: a date plus 1 gives a date, while a date plus 0.5 gives a
// date-time.
QVariant addDays(const QVariant &date, double days, ExpressionRuntime &rt)
{
    const QDateTime dt = dateOf(date, rt);
    const QDateTime r = fromDayNumber(dayNumber(dt) + days);
    if (date.typeId() == QMetaType::QDate && r.time() == QTime(0, 0))
        return r.date();
    return r;
}

struct Binary : Node {
    Op op;
    NodePtr left, right;
    Binary(Op o, NodePtr l, NodePtr r) : op(o), left(std::move(l)), right(std::move(r)) {}
    void walk(const std::function<void(const Node &)> &fn) const override
    {
        fn(*this);
        left->walk(fn);
        right->walk(fn);
    }

    QVariant eval(ExpressionRuntime &rt) const override
    {
        // AND and OR short-circuit: the right side is not evaluated once the left decides the
        // result, so an error there, such as division by zero, is never raised.
        if (op == Op::And) {
            if (!boolOf(left->eval(rt), rt))
                return false;
            return boolOf(right->eval(rt), rt);
        }
        if (op == Op::Or) {
            if (boolOf(left->eval(rt), rt))
                return true;
            return boolOf(right->eval(rt), rt);
        }
        const QVariant a = left->eval(rt);
        const QVariant b = right->eval(rt);
        switch (op) {
        case Op::Xor:
            return boolOf(a, rt) != boolOf(b, rt);
        case Op::Eq:
            return compareValues(a, b, rt) == 0;
        case Op::Ne:
            return compareValues(a, b, rt) != 0;
        case Op::Lt:
            return compareValues(a, b, rt) < 0;
        case Op::Le:
            return compareValues(a, b, rt) <= 0;
        case Op::Gt:
            return compareValues(a, b, rt) > 0;
        case Op::Ge:
            return compareValues(a, b, rt) >= 0;
        // Any text operand turns + into concatenation, length-checked. Two nulls give null, and a
        // date plus a number, in either order, shifts the date by that many days.
        case Op::Add:
            if (isText(a) || isText(b))
                return checkedText(textOf(a, rt) + textOf(b, rt));
            if (isNull(a) && isNull(b))
                return {};
            if (isTemporal(a) && !isTemporal(b))
                return addDays(a, numberOf(b, rt), rt);
            if (isTemporal(b) && !isTemporal(a))
                return addDays(b, numberOf(a, rt), rt);
            // Plain numeric addition continues through the Sub and Mul cases. The op checks inside
            // them pick the operation.
            [[fallthrough]];
        case Op::Sub:
            // A date minus a number shifts it back. A date minus a date gives the difference in
            // day numbers, fractions included.
            if (op == Op::Sub) {
                if (isNull(a) && isNull(b))
                    return {};
                if (isTemporal(a) && !isTemporal(b) && !isNull(b))
                    return addDays(a, -numberOf(b, rt), rt);
                if (isTemporal(a) && isTemporal(b))
                    return dayNumber(dateOf(a, rt)) - dayNumber(dateOf(b, rt));
            }
            [[fallthrough]];
        case Op::Mul: {
            // Integer or null operands, with null read as 0, use exact 64-bit arithmetic. On
            // overflow the result falls back to double: 9000000000000000000 + 9000000000000000000
            // overflows and yields 1.8e19 as a double.
            if ((isInteger(a) || isNull(a)) && (isInteger(b) || isNull(b))) {
                const qint64 x = isNull(a) ? 0 : a.toLongLong(), y = isNull(b) ? 0 : b.toLongLong();
                qint64 r = 0;
                bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                                : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                                : __builtin_mul_overflow(x, y, &r);
                if (!overflow)
                    return QVariant(r);
            }
            const double x = numberOf(a, rt), y = numberOf(b, rt);
            return op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        }
        // Always real division, so 7 / 2 is 3.5. A zero divisor, including a null one, fails.
        case Op::Div: {
            const double y = numberOf(b, rt);
            if (y == 0)
                fail(engineText(EngineText::ExprDivisionByZero));
            return numberOf(a, rt) / y;
        }
        case Op::IntDiv:
        case Op::Mod: {
            // Operands are first rounded to integers, and C++ truncating division follows: -7 div
            // 2 is -3 and -7 mod 2 is -1.
            const qint64 x = integerOf(a, rt), y = integerOf(b, rt);
            if (y == 0)
                fail(engineText(EngineText::ExprDivisionByZero));
            // The minimum divided by -1 has no qint64 result. DIV returns it as a double
            // (9223372036854775808.0), and MOD returns 0.
            if (x == std::numeric_limits<qint64>::min() && y == -1)
                return op == Op::Mod ? QVariant(qint64(0)) : QVariant(double(x) * -1);
            return op == Op::IntDiv ? QVariant(qint64(x / y)) : QVariant(qint64(x % y));
        }
        default:
            return {};
        }
    }
};

struct Unary : Node {
    Op op;
    NodePtr operand;
    Unary(Op o, NodePtr n) : op(o), operand(std::move(n)) {}
    void walk(const std::function<void(const Node &)> &fn) const override
    {
        fn(*this);
        operand->walk(fn);
    }
    QVariant eval(ExpressionRuntime &rt) const override
    {
        // NOT converts through boolOf, so NOT NULL is true. The signs below keep null as null.
        const QVariant v = operand->eval(rt);
        if (op == Op::Not)
            return !boolOf(v, rt);
        if (isNull(v))
            return {};
        // Unary plus keeps numeric values as they are and converts anything else to double.
        // Negation stays integer except for the qint64 minimum, whose negative only fits in a
        // double.
        if (op == Op::Plus)
            return isNumeric(v) ? v : QVariant(numberOf(v, rt));
        if (isInteger(v) && v.toLongLong() != std::numeric_limits<qint64>::min())
            return QVariant(-v.toLongLong());
        return -numberOf(v, rt);
    }
};

// Only the chosen branch is evaluated. The parser guarantees exactly three children.
struct Iif : WithChildren {
    QVariant eval(ExpressionRuntime &rt) const override
    {
        return boolOf(children[0]->eval(rt), rt) ? children[1]->eval(rt) : children[2]->eval(rt);
    }
};

using BuiltinFn = QVariant (*)(const QVariantList &args, ExpressionRuntime &rt);

// All arguments are evaluated first, left to right. The parser has already checked their count
// against the builtin table, so each fn may index up to its minimum count.
struct BuiltinCall : WithChildren {
    BuiltinFn fn = nullptr;
    QVariant eval(ExpressionRuntime &rt) const override
    {
        QVariantList args;
        args.reserve(qsizetype(children.size()));
        for (const auto &c : children)
            args << c->eval(rt);
        return fn(args, rt);
    }
};

// Each argument is converted to the type the function declared at that position, so host code
// receives a double, qint64, text, date-time or bool instead of an arbitrary variant.
struct HostCall : WithChildren {
    HostFunction function; // a copy: the registry may change afterwards
    QVariant eval(ExpressionRuntime &rt) const override
    {
        QVariantList args;
        for (size_t i = 0; i < children.size(); ++i) {
            const QVariant v = children[i]->eval(rt);
            switch (function.arguments.value(qsizetype(i), ArgType::Any)) {
            case ArgType::Any:
                args << v;
                break;
            case ArgType::Number:
                args << numberOf(v, rt);
                break;
            case ArgType::Integer:
                args << integerOf(v, rt);
                break;
            case ArgType::Text:
                args << textOf(v, rt);
                break;
            case ArgType::DateTime:
                args << dateOf(v, rt);
                break;
            case ArgType::Boolean:
                args << boolOf(v, rt);
                break;
            }
        }
        try {
            QVariant r = function.callWithSettings ? function.callWithSettings(args, rt.formatSettings())
                                                   : function.call(args);
            // Text results are held to MaxTextLength like built-in results.
            if (isText(r))
                checkedText(r.toString());
            return r;
        } catch (const ReportError &) {
            throw;
        } catch (const std::exception &e) {
            fail(engineText(EngineText::ExprFunctionFailed).arg(function.name, QString::fromUtf8(e.what())));
        } catch (...) {
            fail(engineText(EngineText::ExprFunctionFailed).arg(function.name, QStringLiteral("?")));
        }
    }
};

} // namespace expr

using namespace expr;

// ---- built-in functions ----------------------------------------------------------

namespace {

// Flattens one level only: a list argument contributes its items, so FORMAT('%d-%d', [1, 2])
// receives the same values as FORMAT('%d-%d', 1, 2).
QVariantList flatten(const QVariantList &args)
{
    QVariantList out;
    for (const QVariant &a : args) {
        if (a.typeId() == QMetaType::QVariantList)
            out << a.toList();
        else
            out << a;
    }
    return out;
}

// The first argument is the format. All the rest, with lists spread, fill its specifiers, and a
// format that formatSpecifiers rejects fails with its first 40 characters.
QVariant fnFormat(const QVariantList &a, ExpressionRuntime &rt)
{
    const QString f = textOf(a[0], rt);
    QString out;
    if (!formatSpecifiers(f, flatten(a.mid(1)), rt.formatSettings(), &out))
        fail(engineText(EngineText::ExprBadFormat).arg(f.left(40)));
    return checkedText(out);
}
QVariant fnFormatFloat(const QVariantList &a, ExpressionRuntime &rt)
{
    return checkedText(formatPattern(numberOf(a[1], rt), textOf(a[0], rt), rt.formatSettings()));
}
// A null date gives empty text instead of a conversion error.
QVariant fnFormatDateTime(const QVariantList &a, ExpressionRuntime &rt)
{
    if (isNull(a[1]))
        return QString();
    return checkedText(formatDateTime(textOf(a[0], rt), dateOf(a[1], rt), rt.formatSettings()));
}
// COPY(text, start, count) with a 1-based start. COPY('abcdef', 3, 2) gives 'cd', and a start
// below 1 counts as 1, so COPY('abc', 0, 2) gives 'ab'. A start past the end or a count of 0 or
// less gives ''.
QVariant fnCopy(const QVariantList &a, ExpressionRuntime &rt)
{
    const QString s = textOf(a[0], rt);
    qint64 index = integerOf(a[1], rt);
    const qint64 count = integerOf(a[2], rt);
    if (index < 1)
        index = 1;
    if (count <= 0 || index > s.size())
        return QString();
    // Limiting count to the text length keeps the qsizetype conversion in range. mid clips
    // whatever remains past the end.
    return s.mid(qsizetype(index - 1), qsizetype(std::min<qint64>(count, s.size())));
}
QVariant fnPos(const QVariantList &a, ExpressionRuntime &rt)
{
    // Adding 1 to indexOf gives a 1-based position, and 0 when the text is absent. POS('b', 'abc')
    // is 2.
    return qint64(textOf(a[1], rt).indexOf(textOf(a[0], rt)) + 1);
}
QVariant fnLength(const QVariantList &a, ExpressionRuntime &rt)
{
    return qint64(textOf(a[0], rt).size());
}
QVariant fnUpper(const QVariantList &a, ExpressionRuntime &rt)
{
    return textOf(a[0], rt).toUpper();
}
QVariant fnLower(const QVariantList &a, ExpressionRuntime &rt)
{
    return textOf(a[0], rt).toLower();
}
QVariant fnTrim(const QVariantList &a, ExpressionRuntime &rt)
{
    return textOf(a[0], rt).trimmed();
}
QVariant fnTrimLeft(const QVariantList &a, ExpressionRuntime &rt)
{
    // Skips only leading whitespace, unlike TRIM, which strips both ends.
    const QString s = textOf(a[0], rt);
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return s.mid(i);
}
QVariant fnTrimRight(const QVariantList &a, ExpressionRuntime &rt)
{
    QString s = textOf(a[0], rt);
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}
QVariant fnReplace(const QVariantList &a, ExpressionRuntime &rt)
{
    QString s = textOf(a[0], rt);
    const QString from = textOf(a[1], rt), to = textOf(a[2], rt);
    // An empty search text returns the input unchanged.
    if (from.isEmpty())
        return s;
    const qsizetype count = s.count(from);
    // The result length is worked out before replacing, so oversized results fail without being
    // built. For example, 1000 characters with 10 matches of 'a' replaced by 'bbb' give 1000 + 10
    // * 2 = 1020.
    if (s.size() + count * (to.size() - from.size()) > MaxTextLength)
        fail(engineText(EngineText::ExprTooComplex));
    return s.replace(from, to);
}
QVariant fnIntToStr(const QVariantList &a, ExpressionRuntime &rt)
{
    return QString::number(integerOf(a[0], rt));
}
QVariant fnFloatToStr(const QVariantList &a, ExpressionRuntime &rt)
{
    return valueText(numberOf(a[0], rt), rt.formatSettings());
}
QVariant fnStrToInt(const QVariantList &a, ExpressionRuntime &rt)
{
    bool ok = false;
    // Accepts only plain base-10 integer text after trimming, without format settings, so '12.5'
    // fails.
    const QString t = textOf(a[0], rt).trimmed();
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        fail(engineText(EngineText::ExprNotANumber).arg(t.left(40)));
    return v;
}
QVariant fnStrToFloat(const QVariantList &a, ExpressionRuntime &rt)
{
    double d = 0;
    const QString t = textOf(a[0], rt);
    // Unlike STRTOINT, this goes through the format settings, so their number text is accepted.
    if (!toNumber(t, &d, rt.formatSettings()))
        fail(engineText(EngineText::ExprNotANumber).arg(t.left(40)));
    return d;
}
QVariant fnDateToStr(const QVariantList &a, ExpressionRuntime &rt)
{
    if (isNull(a[0]))
        return QString();
    return formatDateTime(rt.formatSettings().shortDateFormat, dateOf(a[0], rt), rt.formatSettings());
}
QVariant fnTimeToStr(const QVariantList &a, ExpressionRuntime &rt)
{
    if (isNull(a[0]))
        return QString();
    return formatDateTime(rt.formatSettings().longTimeFormat, dateOf(a[0], rt), rt.formatSettings());
}
QVariant fnDateTimeToStr(const QVariantList &a, ExpressionRuntime &rt)
{
    if (isNull(a[0]))
        return QString();
    return valueText(dateOf(a[0], rt), rt.formatSettings());
}
QVariant fnVarToStr(const QVariantList &a, ExpressionRuntime &rt)
{
    return textOf(a[0], rt);
}
QVariant fnRound(const QVariantList &a, ExpressionRuntime &rt)
{
    const double v = numberOf(a[0], rt);
    // With one argument, rounds half away from zero to an integer through integerOf. With two, the
    // decimals are clamped to 0..15, and the value is rounded by fixedText's fixed-point text and
    // read back as a double.
    if (a.size() < 2)
        return integerOf(v, rt);
    const qint64 decimals = std::clamp<qint64>(integerOf(a[1], rt), 0, 15);
    return fixedText(v, int(decimals)).toDouble();
}
QVariant fnTrunc(const QVariantList &a, ExpressionRuntime &rt)
{
    // Truncates toward zero and returns an integer. Values that cannot fit in qint64 fail.
    const double v = std::trunc(numberOf(a[0], rt));
    if (std::fabs(v) > 9.0e18)
        fail(engineText(EngineText::ExprNotANumber).arg(v));
    return qint64(v);
}
QVariant fnInt(const QVariantList &a, ExpressionRuntime &rt)
{
    // Same truncation as TRUNC, but the result stays a double: INT(-2.7) is -2.0.
    return std::trunc(numberOf(a[0], rt));
}
QVariant fnFrac(const QVariantList &a, ExpressionRuntime &rt)
{
    const double v = numberOf(a[0], rt);
    // Keeps the sign of the input: FRAC(-2.75) is -0.75.
    return v - std::trunc(v);
}
QVariant fnAbs(const QVariantList &a, ExpressionRuntime &rt)
{
    // Integers stay integers, except the qint64 minimum, whose absolute value only fits in a
    // double.
    if (isInteger(a[0]) && a[0].toLongLong() != std::numeric_limits<qint64>::min())
        return qint64(std::llabs(a[0].toLongLong()));
    return std::fabs(numberOf(a[0], rt));
}
QVariant fnYearOf(const QVariantList &a, ExpressionRuntime &rt)
{
    return qint64(dateOf(a[0], rt).date().year());
}
QVariant fnMonthOf(const QVariantList &a, ExpressionRuntime &rt)
{
    return qint64(dateOf(a[0], rt).date().month());
}
QVariant fnDayOf(const QVariantList &a, ExpressionRuntime &rt)
{
    return qint64(dateOf(a[0], rt).date().day());
}
QVariant fnDayOfWeek(const QVariantList &a, ExpressionRuntime &rt)
{
    // Sunday = 1 ... Saturday = 7.
    return qint64(dateOf(a[0], rt).date().dayOfWeek() % 7 + 1);
}
QVariant fnIsNull(const QVariantList &a, ExpressionRuntime &)
{
    return isNull(a[0]);
}
QVariant fnChr(const QVariantList &a, ExpressionRuntime &rt)
{
    const qint64 c = integerOf(a[0], rt);
    // Only code points 1 to 0x10FFFF produce a character. Anything else gives empty text.
    if (c < 1 || c > 0x10FFFF)
        return QString();
    const char32_t u = char32_t(c);
    return QString::fromUcs4(&u, 1);
}
QVariant fnNow(const QVariantList &, ExpressionRuntime &rt)
{
    // Gives the same runtime value as the bare system name NOW. DATE and TIME below do the same
    // for their names.
    return rt.system(SystemValue::Now);
}
QVariant fnDate(const QVariantList &, ExpressionRuntime &rt)
{
    return rt.system(SystemValue::Date);
}
QVariant fnTime(const QVariantList &, ExpressionRuntime &rt)
{
    return rt.system(SystemValue::Time);
}

// One builtin: its upper-case name, the argument counts checked at parse time, and its function.
struct Builtin {
    const char *name;
    int minArgs, maxArgs; // maxArgs -1: any number
    BuiltinFn fn;
};

// Searched linearly by exact upper-case name. These names, along with the aggregates and IIF, can
// never be registered as host functions.
const Builtin builtins[] = {
    {"FORMAT", 1, -1, fnFormat},
    {"FORMATFLOAT", 2, 2, fnFormatFloat},
    {"FORMATDATETIME", 2, 2, fnFormatDateTime},
    {"COPY", 3, 3, fnCopy},
    {"POS", 2, 2, fnPos},
    {"LENGTH", 1, 1, fnLength},
    {"UPPERCASE", 1, 1, fnUpper},
    {"LOWERCASE", 1, 1, fnLower},
    {"TRIM", 1, 1, fnTrim},
    {"TRIMLEFT", 1, 1, fnTrimLeft},
    {"TRIMRIGHT", 1, 1, fnTrimRight},
    {"STRINGREPLACE", 3, 3, fnReplace},
    {"INTTOSTR", 1, 1, fnIntToStr},
    {"FLOATTOSTR", 1, 1, fnFloatToStr},
    {"STRTOINT", 1, 1, fnStrToInt},
    {"STRTOFLOAT", 1, 1, fnStrToFloat},
    {"DATETOSTR", 1, 1, fnDateToStr},
    {"TIMETOSTR", 1, 1, fnTimeToStr},
    {"DATETIMETOSTR", 1, 1, fnDateTimeToStr},
    {"VARTOSTR", 1, 1, fnVarToStr},
    {"ROUND", 1, 2, fnRound},
    {"TRUNC", 1, 1, fnTrunc},
    {"INT", 1, 1, fnInt},
    {"FRAC", 1, 1, fnFrac},
    {"ABS", 1, 1, fnAbs},
    {"YEAROF", 1, 1, fnYearOf},
    {"MONTHOF", 1, 1, fnMonthOf},
    {"DAYOF", 1, 1, fnDayOf},
    {"DAYOFWEEK", 1, 1, fnDayOfWeek},
    {"ISNULL", 1, 1, fnIsNull},
    {"CHR", 1, 1, fnChr},
    {"NOW", 0, 0, fnNow},
    {"DATE", 0, 0, fnDate},
    {"TIME", 0, 0, fnTime},
};

// The index of each name is cast to AggregateKind, so this order must match that enum, and the
// count of 5 in aggregateKind must match the entries.
const char *const aggregateNames[] = {"SUM", "COUNT", "MIN", "MAX", "AVG"};
// IIF is handled in the parser itself. It is listed only so builtinNames reserves it.
const char *const otherBuiltinNames[] = {"IIF"};

const Builtin *findBuiltin(const QString &upper)
{
    for (const Builtin &b : builtins) {
        if (upper == QLatin1String(b.name))
            return &b;
    }
    return nullptr;
}

bool aggregateKind(const QString &upper, AggregateKind *kind)
{
    for (int i = 0; i < 5; ++i) {
        if (upper == QLatin1String(aggregateNames[i])) {
            *kind = AggregateKind(i);
            return true;
        }
    }
    return false;
}

struct SystemName {
    const char *name;
    SystemValue value;
};
// DATE, TIME and NOW appear here and among the builtins. A bare name resolves to the system value,
// and a call with parentheses goes to the builtin.
const SystemName systemNames[] = {
    {"PAGE#", SystemValue::Page}, {"TOTALPAGES#", SystemValue::TotalPages},
    {"LINE#", SystemValue::Line}, {"LINETHROUGH#", SystemValue::LineThrough},
    {"DATE", SystemValue::Date},  {"TIME", SystemValue::Time},
    {"NOW", SystemValue::Now},
};

bool findSystem(const QString &upper, SystemValue *v)
{
    for (const SystemName &s : systemNames) {
        if (upper == QLatin1String(s.name)) {
            *v = s.value;
            return true;
        }
    }
    return false;
}

// ---- tokens ------------------------------------------------------------------------

enum class Tok { End, Number, String, Ident, Quoted, Ref, Op };

// One lexed token. pos is kept only for error messages, and the End token's pos is one past the
// last character.
struct Token {
    Tok kind = Tok::End;
    QString text;      // identifier, operator, string contents
    QStringList parts; // a <reference>'s names
    QVariant number;
    int pos = 0; // 1-based position in the expression
};

bool identStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
bool identChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Word operators. They can be neither plain names nor host function names.
bool isKeyword(const QString &upper)
{
    return upper == QLatin1String("AND") || upper == QLatin1String("OR") || upper == QLatin1String("XOR") ||
           upper == QLatin1String("NOT") || upper == QLatin1String("DIV") || upper == QLatin1String("MOD");
}

// Scans the whole text once into tokens ending with an End token. Whether '<' opens a reference
// depends on the token before it.
class Lexer {
public:
    explicit Lexer(const QString &text) : s_(text), n_(int(text.size())) {}

    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            while (i_ < n_ && s_[i_].isSpace())
                ++i_;
            Token t;
            t.pos = i_ + 1;
            if (i_ >= n_) {
                out.push_back(t);
                return out;
            }
            // An operand is expected at the start, after an operator other than ')' or ']', and
            // after a keyword. Only then does '<' open a reference: in '<Page#> + 1' it does,
            // while in 'a < b' it is a comparison.
            const bool operand = out.empty() || expectsOperand(out.back());
            const QChar c = s_[i_];
            if (c.isDigit() || (c == QLatin1Char('.') && i_ + 1 < n_ && s_[i_ + 1].isDigit())) {
                number(t);
            } else if (c == QLatin1Char('\'')) {
                t.kind = Tok::String;
                t.text = quoted(QLatin1Char('\''), true);
            } else if (c == QLatin1Char('"')) {
                t.kind = Tok::Quoted;
                t.text = quoted(QLatin1Char('"'), false);
            } else if (identStart(c)) {
                const int start = i_;
                while (i_ < n_ && identChar(s_[i_]))
                    ++i_;
                // One trailing '#' joins the name, which is how PAGE# and the other system names
                // are lexed.
                if (i_ < n_ && s_[i_] == QLatin1Char('#'))
                    ++i_;
                t.kind = Tok::Ident;
                t.text = s_.mid(start, i_ - start);
            } else if (c == QLatin1Char('<') && operand) {
                if (!reference(t))
                    fail(engineText(EngineText::ExprSyntax).arg(t.pos));
            } else {
                operatorToken(t);
            }
            out.push_back(t);
            // Caps the token count at MaxLength so that lexing cannot grow the token list without
            // bound.
            if (out.size() > size_t(Expression::MaxLength))
                fail(engineText(EngineText::ExprTooComplex));
        }
    }

private:
    static bool expectsOperand(const Token &prev)
    {
        if (prev.kind == Tok::Op)
            return prev.text != QLatin1String(")") && prev.text != QLatin1String("]");
        if (prev.kind == Tok::Ident)
            return isKeyword(prev.text.toUpper());
        return false;
    }

    void number(Token &t)
    {
        // Digits, then a fraction only when a digit follows the dot, then an exponent only when
        // digits follow the optional sign. So '1.' stops before the dot and '2e' stops before the
        // 'e'.
        const int start = i_;
        bool real = false;
        while (i_ < n_ && s_[i_].isDigit())
            ++i_;
        if (i_ + 1 < n_ && s_[i_] == QLatin1Char('.') && s_[i_ + 1].isDigit()) {
            real = true;
            ++i_;
            while (i_ < n_ && s_[i_].isDigit())
                ++i_;
        }
        if (i_ < n_ && (s_[i_] == QLatin1Char('e') || s_[i_] == QLatin1Char('E'))) {
            int j = i_ + 1;
            if (j < n_ && (s_[j] == QLatin1Char('+') || s_[j] == QLatin1Char('-')))
                ++j;
            if (j < n_ && s_[j].isDigit()) {
                real = true;
                i_ = j;
                while (i_ < n_ && s_[i_].isDigit())
                    ++i_;
            }
        }
        const QString text = s_.mid(start, i_ - start);
        t.kind = Tok::Number;
        bool ok = false;
        // Text without a fraction or exponent becomes a qint64. Text too large for that, such as
        // 99999999999999999999, falls back to double, and a non-finite value such as 1e999 is a
        // syntax error.
        if (!real) {
            const qint64 v = text.toLongLong(&ok);
            if (ok)
                t.number = v;
        }
        if (!ok) {
            const double d = text.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                fail(engineText(EngineText::ExprSyntax).arg(t.pos));
            t.number = d;
        }
    }

    QString quoted(QChar q, bool doubledEscape)
    {
        // Single-quoted strings escape a quote by doubling it: 'it''s' gives it's. Double-quoted
        // text has no escape. An unclosed string reports the position just after its opening
        // quote.
        const int start = i_ + 1;
        QString out;
        ++i_;
        for (;;) {
            if (i_ >= n_)
                fail(engineText(EngineText::ExprUnclosedString) + QStringLiteral(" (%1)").arg(start));
            if (s_[i_] == q) {
                if (doubledEscape && i_ + 1 < n_ && s_[i_ + 1] == q) {
                    out += q;
                    i_ += 2;
                    continue;
                }
                ++i_;
                return out;
            }
            out += s_[i_++];
        }
    }

    // <Name>, <Data."Field">, <Data.Field>.
    bool reference(Token &t)
    {
        // Accepts one or two parts separated by a dot. Unquoted parts may hold spaces and '#' and
        // are trimmed, so <Orders.Total Due> gives ["Orders", "Total Due"]. A quoted part runs to
        // the next '"'. Any other shape returns false, which becomes a syntax error at the '<'.
        int j = i_ + 1;
        QStringList parts;
        for (;;) {
            if (j >= n_)
                return false;
            QString part;
            if (s_[j] == QLatin1Char('"')) {
                int k = j + 1;
                while (k < n_ && s_[k] != QLatin1Char('"'))
                    ++k;
                if (k >= n_)
                    return false;
                part = s_.mid(j + 1, k - j - 1);
                j = k + 1;
            } else {
                if (!identStart(s_[j]))
                    return false;
                const int start = j;
                while (j < n_ && (identChar(s_[j]) || s_[j] == QLatin1Char(' ') || s_[j] == QLatin1Char('#')))
                    ++j;
                part = s_.mid(start, j - start).trimmed();
            }
            if (part.isEmpty())
                return false;
            parts << part;
            // A dot is taken only after the first part, so a third part makes the reference
            // invalid.
            if (j < n_ && s_[j] == QLatin1Char('.') && parts.size() < 2) {
                ++j;
                continue;
            }
            if (j < n_ && s_[j] == QLatin1Char('>'))
                break;
            return false;
        }
        t.kind = Tok::Ref;
        t.parts = parts;
        i_ = j + 1;
        return true;
    }

    void operatorToken(Token &t)
    {
        // Two-character operators are checked first so that '<=' is not read as '<' followed by
        // '='.
        static const char *const two[] = {"<>", "<=", ">="};
        for (const char *op : two) {
            if (s_.mid(i_, 2) == QLatin1String(op)) {
                t.kind = Tok::Op;
                t.text = QLatin1String(op);
                i_ += 2;
                return;
            }
        }
        const QChar c = s_[i_];
        if (QStringLiteral("+-*/=<>(),.[]").contains(c)) {
            t.kind = Tok::Op;
            t.text = c;
            ++i_;
            return;
        }
        fail(engineText(EngineText::ExprSyntax).arg(t.pos));
    }

    const QString &s_;
    int n_;
    int i_ = 0;
};

} // namespace

// ---- parser ------------------------------------------------------------------------

class ExpressionParser {
public:
    // Lexes the whole text up front, so lexer errors are thrown from the constructor before any
    // parsing.
    ExpressionParser(const QString &text, const ExpressionScope &scope, Expression::Options options,
                     Expression &target)
        : scope_(scope), options_(options), target_(target)
    {
        tokens_ = Lexer(text).run();
    }

    NodePtr run()
    {
        NodePtr n = expression();
        // The whole input must be used: '1 2' parsed as 1 leaves a token behind and fails at the
        // second number.
        if (peek().kind != Tok::End)
            syntax();
        return n;
    }

private:
    const Token &peek() const { return tokens_[pos_]; }
    // Never moves past the last token, which is End, so peek stays valid after the input runs out.
    Token take()
    {
        Token t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size())
            ++pos_;
        return t;
    }
    bool isOp(const char *op) const { return peek().kind == Tok::Op && peek().text == QLatin1String(op); }
    bool isWord(const char *word) const
    {
        return peek().kind == Tok::Ident &&
               peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    void expectOp(const char *op)
    {
        if (!isOp(op))
            syntax();
        take();
    }
    [[noreturn]] void syntax() const
    {
        // A failure at the end of input gets its own message. Any other failure reports the
        // token's 1-based position.
        if (peek().kind == Tok::End)
            fail(engineText(EngineText::ExprUnexpectedEnd));
        fail(engineText(EngineText::ExprSyntax).arg(peek().pos));
    }

    // Counts nesting through expression, negation, unary and primary, so deeply nested parentheses
    // or a long run of signs fail with ExprTooComplex instead of recursing without limit. The
    // destructor undoes the count even when parsing throws.
    struct DepthGuard {
        int &d;
        explicit DepthGuard(int &depth) : d(depth)
        {
            if (++d > Expression::MaxDepth)
                fail(engineText(EngineText::ExprTooComplex));
        }
        ~DepthGuard() { --d; }
    };

    // Precedence from loosest to tightest: OR and XOR, AND, NOT, comparisons, + and -, then *, /,
    // DIV and MOD, then unary signs, then primaries. Each binary level loops, so its operators
    // group from the left.
    NodePtr expression()
    {
        DepthGuard g(depth_);
        NodePtr left = conjunction();
        while (isWord("or") || isWord("xor")) {
            const Op op = take().text.toUpper() == QLatin1String("OR") ? Op::Or : Op::Xor;
            left = std::make_unique<Binary>(op, std::move(left), conjunction());
        }
        return left;
    }

    NodePtr conjunction()
    {
        NodePtr left = negation();
        while (isWord("and")) {
            take();
            left = std::make_unique<Binary>(Op::And, std::move(left), negation());
        }
        return left;
    }

    NodePtr negation()
    {
        DepthGuard g(depth_);
        // NOT binds looser than comparison, so 'not a = b' means not (a = b).
        if (isWord("not")) {
            take();
            return std::make_unique<Unary>(Op::Not, negation());
        }
        return comparison();
    }

    NodePtr comparison()
    {
        NodePtr left = additive();
        // Comparisons chain from the left: '1 < 2 = true' compares the result of 1 < 2 with true.
        for (;;) {
            Op op;
            if (isOp("="))
                op = Op::Eq;
            else if (isOp("<>"))
                op = Op::Ne;
            else if (isOp("<"))
                op = Op::Lt;
            else if (isOp("<="))
                op = Op::Le;
            else if (isOp(">"))
                op = Op::Gt;
            else if (isOp(">="))
                op = Op::Ge;
            else
                return left;
            take();
            left = std::make_unique<Binary>(op, std::move(left), additive());
        }
    }

    NodePtr additive()
    {
        NodePtr left = multiplicative();
        while (isOp("+") || isOp("-")) {
            const Op op = take().text == QLatin1String("+") ? Op::Add : Op::Sub;
            left = std::make_unique<Binary>(op, std::move(left), multiplicative());
        }
        return left;
    }

    NodePtr multiplicative()
    {
        NodePtr left = unary();
        for (;;) {
            Op op;
            if (isOp("*"))
                op = Op::Mul;
            else if (isOp("/"))
                op = Op::Div;
            else if (isWord("div"))
                op = Op::IntDiv;
            else if (isWord("mod"))
                op = Op::Mod;
            else
                return left;
            take();
            left = std::make_unique<Binary>(op, std::move(left), unary());
        }
    }

    NodePtr unary()
    {
        DepthGuard g(depth_);
        // A sign binds tighter than multiplication and may repeat: '--2' nests two Unary nodes.
        if (isOp("-") || isOp("+")) {
            const Op op = take().text == QLatin1String("-") ? Op::Neg : Op::Plus;
            return std::make_unique<Unary>(op, unary());
        }
        return primary();
    }

    NodePtr primary()
    {
        DepthGuard g(depth_);
        const Token &t = peek();
        switch (t.kind) {
        case Tok::Number: {
            Token n = take();
            return std::make_unique<Literal>(n.number);
        }
        case Tok::String:
        case Tok::Quoted: {
            Token s = take();
            return std::make_unique<Literal>(s.text);
        }
        case Tok::Ref: {
            Token r = take();
            // Two parts name a data set and a field. One part is a name, marked bracketed so that
            // TRUE, FALSE and NULL are not accepted as literals inside brackets.
            if (r.parts.size() == 2)
                return fieldNode(r.parts[0], r.parts[1]);
            return nameNode(r.parts[0], true);
        }
        case Tok::Op:
            if (isOp("(")) {
                take();
                NodePtr n = expression();
                expectOp(")");
                return n;
            }
            if (isOp("[")) {
                take();
                auto arr = std::make_unique<ArrayLiteral>();
                if (!isOp("]")) {
                    arr->children.push_back(expression());
                    while (isOp(",")) {
                        take();
                        arr->children.push_back(expression());
                    }
                }
                expectOp("]");
                return arr;
            }
            // syntax never returns, so this cannot fall through into the identifier case.
            syntax();
        case Tok::Ident: {
            // A keyword where an operand is due, as in 'and 1', is a syntax error. A name followed
            // by '(' is a call, and one followed by '.' is a data set field, where the field may
            // be quoted.
            if (isKeyword(t.text.toUpper()))
                syntax();
            Token id = take();
            if (isOp("(")) {
                take();
                return call(id);
            }
            if (isOp(".")) {
                take();
                if (peek().kind != Tok::Ident && peek().kind != Tok::Quoted)
                    syntax();
                Token f = take();
                return fieldNode(id.text, f.text);
            }
            return nameNode(id.text, false);
        }
        case Tok::End:
            syntax();
        }
        syntax();
    }

    NodePtr fieldNode(const QString &dataSet, const QString &field)
    {
        // The data set is checked first so that an unknown data set gets its own message rather
        // than an unknown field message.
        if (!scope_.hasDataSet(dataSet))
            fail(engineText(EngineText::ExprUnknownDataSet).arg(dataSet));
        int source = -1, index = -1;
        if (!scope_.findField(dataSet, field, &source, &index))
            fail(engineText(EngineText::ExprUnknownField).arg(field, dataSet));
        return std::make_unique<FieldRef>(source, index);
    }

    NodePtr nameNode(const QString &name, bool bracketed)
    {
        // Lookup order: system names, then scope variables, then TRUE, FALSE and NULL for
        // unbracketed names. So a variable named True hides the literal, and a system name hides a
        // variable of the same name.
        const QString upper = name.toUpper();
        SystemValue sys;
        if (findSystem(upper, &sys))
            return std::make_unique<SystemRef>(sys);
        int var = -1;
        if (scope_.findVariable(name, &var))
            return std::make_unique<VariableRef>(var);
        if (!bracketed) {
            if (upper == QLatin1String("TRUE"))
                return std::make_unique<Literal>(true);
            if (upper == QLatin1String("FALSE"))
                return std::make_unique<Literal>(false);
            if (upper == QLatin1String("NULL"))
                return std::make_unique<Literal>(QVariant());
        }
        fail(engineText(EngineText::ExprUnknownIdentifier).arg(name));
    }

    std::vector<NodePtr> arguments()
    {
        // Called just after '(' is taken. It consumes everything through the closing ')', and an
        // empty list is allowed.
        std::vector<NodePtr> args;
        if (isOp(")")) {
            take();
            return args;
        }
        args.push_back(expression());
        while (isOp(",")) {
            take();
            args.push_back(expression());
        }
        expectOp(")");
        return args;
    }

    NodePtr call(const Token &id)
    {
        // Resolution order: aggregates, IIF, builtins, the scope's registry, then the global one.
        // So a builtin name always wins over a host function.
        const QString upper = id.text.toUpper();
        AggregateKind kind;
        if (aggregateKind(upper, &kind))
            return aggregate(id.text, kind);
        if (upper == QLatin1String("IIF")) {
            auto n = std::make_unique<Iif>();
            n->children = arguments();
            if (n->children.size() != 3)
                fail(engineText(EngineText::ExprArgumentCount).arg(id.text));
            return n;
        }
        if (const Builtin *b = findBuiltin(upper)) {
            auto n = std::make_unique<BuiltinCall>();
            n->fn = b->fn;
            n->children = arguments();
            const int count = int(n->children.size());
            if (count < b->minArgs || (b->maxArgs >= 0 && count > b->maxArgs))
                fail(engineText(EngineText::ExprArgumentCount).arg(id.text));
            return n;
        }
        const FunctionRegistry *registry = scope_.functions();
        const HostFunction *f = registry ? registry->find(id.text) : nullptr;
        if (!f && registry != &FunctionRegistry::global())
            f = FunctionRegistry::global().find(id.text);
        if (!f)
            fail(engineText(EngineText::ExprUnknownFunction).arg(id.text));
        auto n = std::make_unique<HostCall>();
        // The host function is copied into the node, so later changes to the registry leave parsed
        // expressions as they were.
        n->function = *f;
        n->children = arguments();
        const int count = int(n->children.size());
        const int max = int(f->arguments.size());
        // Arguments allowed: at most the declared count, and at least minArguments capped at that
        // count, or exactly the declared count when minArguments is negative. With 3 declared and
        // minArguments 1, calls take 1 to 3 arguments.
        const int min = f->minArguments < 0 ? max : std::min(f->minArguments, max);
        if (count < min || count > max)
            fail(engineText(EngineText::ExprArgumentCount).arg(id.text));
        return n;
    }

    // SUM(expr[, band[, flags]]), COUNT([band[, flags]]).
    NodePtr aggregate(const QString &name, AggregateKind kind)
    {
        // Aggregates are rejected when the options forbid them, and also inside another
        // aggregate's argument, since inAggregate_ is set only while that argument is parsed.
        if (!options_.allowAggregates || inAggregate_)
            fail(engineText(EngineText::ExprAggregateHere).arg(name));
        auto callInfo = std::make_unique<AggregateCall>();
        callInfo->kind = kind;
        NodePtr argument;
        bool first = true;
        auto bandName = [&] {
            if (peek().kind == Tok::Ident || peek().kind == Tok::String || peek().kind == Tok::Quoted)
                callInfo->band = take().text;
            else
                syntax();
        };
        // COUNT has no value argument, so its first optional argument is the band. The other
        // aggregates parse their value expression first.
        if (kind != AggregateKind::Count) {
            inAggregate_ = true;
            argument = expression();
            inAggregate_ = false;
            first = false;
        }
        if (kind == AggregateKind::Count && !isOp(")")) {
            bandName();
        } else if (!first && isOp(",")) {
            take();
            bandName();
        }
        // Flags are read only after a band and must be a numeric literal, as in SUM(<D.Amount>,
        // MasterData1, 1).
        if (isOp(",") && !callInfo->band.isEmpty()) {
            take();
            if (peek().kind != Tok::Number)
                syntax();
            callInfo->flags = int(take().number.toLongLong());
        }
        expectOp(")");
        // The call's argument points at the node that the returned AggregateRef owns. The call
        // itself is owned by the Expression being built, and the raw pointer lets the node reach
        // its slot.
        callInfo->argument = argument.get();
        AggregateCall *raw = callInfo.get();
        target_.aggregates_.push_back(std::move(callInfo));
        return std::make_unique<AggregateRef>(raw, std::move(argument));
    }

    const ExpressionScope &scope_;
    Expression::Options options_;
    Expression &target_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int depth_ = 0;
    bool inAggregate_ = false;
};

// ---- Expression ----------------------------------------------------------------------

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

Expression Expression::parse(const QString &text, const ExpressionScope &scope, Options options)
{
    // Length is checked before lexing. The parser then writes aggregates straight into e before
    // the root is set, and on any throw e is simply discarded.
    if (text.size() > MaxLength)
        fail(engineText(EngineText::ExprTooComplex));
    Expression e;
    e.text_ = text;
    ExpressionParser parser(text, scope, options, e);
    e.root_ = parser.run();
    return e;
}

QVariant Expression::evaluate(ExpressionRuntime &runtime) const
{
    // An Expression with no root, such as a default-built one, evaluates to an invalid QVariant.
    return root_ ? root_->eval(runtime) : QVariant();
}

// Evaluates a single node such as an AggregateCall's argument. A null node gives an invalid
// QVariant.
QVariant Expression::evaluate(const expr::Node *node, ExpressionRuntime &runtime)
{
    return node ? node->eval(runtime) : QVariant();
}

bool Expression::isFieldReference(int *source, int *index) const
{
    // True only when the whole expression is one field reference: '<D.Name>' qualifies, while
    // '<D.Name> + 1' does not.
    auto *f = dynamic_cast<const FieldRef *>(root_.get());
    if (!f)
        return false;
    if (source)
        *source = f->source;
    if (index)
        *index = f->index;
    return true;
}

bool Expression::uses(SystemValue value) const
{
    bool found = false;
    if (root_) {
        // Walks the whole tree, aggregate arguments included, without stopping at the first match.
        root_->walk([&](const Node &n) {
            if (auto *s = dynamic_cast<const SystemRef *>(&n); s && s->value == value)
                found = true;
        });
    }
    return found;
}

void Expression::forEachField(const std::function<void(int, int)> &fn) const
{
    if (!root_)
        return;
    // Reports every field occurrence in pre-order, including those inside aggregate arguments, so
    // a field used twice is reported twice.
    root_->walk([&](const Node &n) {
        if (auto *f = dynamic_cast<const FieldRef *>(&n))
            fn(f->source, f->index);
    });
}

std::vector<AggregateCall *> Expression::aggregates() const
{
    // Raw pointers in parse order. The Expression keeps ownership, so they live only as long as it
    // does.
    std::vector<AggregateCall *> out;
    for (const auto &a : aggregates_)
        out.push_back(a.get());
    return out;
}

// ---- TextTemplate -----------------------------------------------------------------

bool TextTemplate::split(const QString &text, std::vector<std::pair<QString, bool>> *pieces)
{
    // Splits text into literal runs and bracketed expressions. 'Total: [SUM(<D.X>)] EUR' gives
    // 'Total: ' as literal, 'SUM(<D.X>)' as expression, and ' EUR' as literal. A stray ']' outside
    // brackets stays literal, and an unclosed '[' makes the whole split fail.
    QString literal;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (text[i] != QLatin1Char('[')) {
            literal += text[i++];
            continue;
        }
        // Finds the matching bracket, skipping quoted texts and nested brackets.
        int depth = 0;
        QChar quote;
        int j = i;
        for (; j < n; ++j) {
            const QChar c = text[j];
            // Inside quotes, brackets are ignored until the same quote character closes the quote,
            // so '[POS(']', s)]' ends at the last bracket.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char(']') && --depth == 0)
                break;
        }
        if (j >= n)
            return false;
        const QString inner = text.mid(i + 1, j - i - 1);
        // Blank brackets such as '[ ]' are kept as literal text rather than parsed.
        if (inner.trimmed().isEmpty()) {
            literal += text.mid(i, j - i + 1);
        } else {
            // Consecutive literal text is merged into one piece, so literal and expression pieces
            // alternate.
            if (!literal.isEmpty())
                pieces->emplace_back(literal, false);
            literal.clear();
            pieces->emplace_back(inner, true);
        }
        i = j + 1;
    }
    if (!literal.isEmpty())
        pieces->emplace_back(literal, false);
    return true;
}

void throwExpressionError(const QString &objectName, const QString &expression, const QString &why)
{
    // The error names the object and quotes at most 200 characters of the failing expression, and
    // it passes the object name on to ReportError.
    throw ReportError(ReportError::Code::Expression,
                      engineText(EngineText::ExpressionInObject).arg(objectName, expression.left(200), why),
                      objectName);
}

TextTemplate TextTemplate::parse(const QString &text, bool allowExpressions, const ExpressionScope &scope,
                                 const QString &objectName, Expression::Options options)
{
    TextTemplate t;
    // With expressions turned off, the whole text becomes one literal segment, and empty text
    // gives no segments at all.
    if (!allowExpressions) {
        if (!text.isEmpty())
            t.segments_.push_back({text, -1});
        return t;
    }
    std::vector<std::pair<QString, bool>> pieces;
    if (!split(text, &pieces))
        throwExpressionError(objectName, text, engineText(EngineText::ExprUnclosedBracket));
    // Each segment is either literal text with index -1, or empty text with the index of its
    // parsed expression in expressions_.
    for (auto &[piece, isExpr] : pieces) {
        if (!isExpr) {
            t.segments_.push_back({piece, -1});
            continue;
        }
        try {
            t.expressions_.push_back(Expression::parse(piece, scope, options));
        } catch (const ReportError &e) {
            // A parse error is rethrown with the object name and the bracketed piece that failed.
            throwExpressionError(objectName, piece, e.message());
        }
        t.segments_.push_back({QString(), int(t.expressions_.size()) - 1});
    }
    return t;
}

// ---- registry ------------------------------------------------------------------------

FunctionRegistry &FunctionRegistry::global()
{
    // A function-local static, created on first use and shared by every scope without its own
    // registry.
    static FunctionRegistry registry;
    return registry;
}

QStringList FunctionRegistry::builtinNames()
{
    // All reserved names: the builtin table, the aggregates and IIF. System names are not
    // included, so add checks them separately.
    QStringList names;
    for (const Builtin &b : builtins)
        names << QString::fromLatin1(b.name);
    for (const char *a : aggregateNames)
        names << QString::fromLatin1(a);
    for (const char *o : otherBuiltinNames)
        names << QString::fromLatin1(o);
    return names;
}

bool FunctionRegistry::isBuiltin(const QString &name)
{
    // Case-insensitive, because the reserved names are all upper case.
    return builtinNames().contains(name.toUpper());
}

bool FunctionRegistry::add(const HostFunction &function, QString *error)
{
    const QString key = function.name.toUpper();
    // A name must be a plain identifier with at least one callable set. It is refused if it is
    // reserved, a system name, a keyword or already registered, and an invalid name gets the same
    // message as a taken one.
    bool valid = !key.isEmpty() && identStart(key[0]) && (function.call || function.callWithSettings);
    for (QChar c : key)
        valid = valid && identChar(c);
    SystemValue sys;
    if (!valid || isBuiltin(key) || findSystem(key, &sys) || isKeyword(key) || functions_.count(key)) {
        if (error)
            *error = engineText(EngineText::FunctionNameTaken).arg(function.name);
        return false;
    }
    // Keys are upper case, so registration and lookup ignore case.
    functions_[key] = function;
    return true;
}

bool FunctionRegistry::remove(const QString &name)
{
    // Case-insensitive. Expressions parsed earlier keep their own copies of the function.
    return functions_.erase(name.toUpper()) > 0;
}

const HostFunction *FunctionRegistry::find(const QString &name) const
{
    auto it = functions_.find(name.toUpper());
    return it == functions_.end() ? nullptr : &it->second;
}

QList<HostFunction> FunctionRegistry::functions() const
{
    QList<HostFunction> out;
    // Copies each function in the container's own iteration order.
    for (const auto &[k, f] : functions_)
        out << f;
    return out;
}

void FunctionRegistry::clear()
{
    functions_.clear();
}

} // namespace tdv::report
