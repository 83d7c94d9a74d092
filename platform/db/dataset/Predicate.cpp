/*
 * Predicates share immutable Node trees through shared_ptr, so copying a predicate copies a
 * pointer and combinators reuse their operands as they are. The factory functions build leaves
 * through leaf(), and And/Or/Not nodes directly; allOf drops Always operands, and anyOf becomes
 * Always when any operand is. toSql walks the tree with SqlBuilder, collecting bound values in
 * placeholder order and clearing `exact` when a text condition has no exact SQL form. evaluate
 * walks the same tree over one record's values with three-valued logic, so the SQL can prefilter
 * and memory evaluation narrows the result.
 */
#include "platform/db/dataset/Predicate.h"

#include "platform/db/Collation.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/db/dataset/Values.h"

namespace tdv::db {

// Leaves use field, value and ci; And/Or/Not use only operands and leave field empty, which
// fieldNames relies on to skip them.
struct Predicate::Node {
    Kind kind = Kind::Always;
    QString field;
    QVariant value;
    bool ci = false;
    QList<Predicate> operands;
};

namespace {

using Truth = Predicate::Truth;

Truth fromBool(bool b)
{
    return b ? Truth::True : Truth::False;
}

// Text-typed fields and string values are used as they are; any other value goes through
// storageText, so startsWith and contains match against that text form.
QString textOf(const Predicate::FieldValue &fv)
{
    if (tdv::db::isTextType(fv.type) || fv.value.typeId() == QMetaType::QString)
        return fv.value.toString();
    return storageText(fv.value);
}

// Yields nullptr for every non-comparison kind; build calls it only for Eq to Ge.
const char *comparisonOperator(Predicate::Kind k)
{
    switch (k) {
    case Predicate::Kind::Eq:
        return " = ";
    case Predicate::Kind::Ne:
        return " <> ";
    case Predicate::Kind::Lt:
        return " < ";
    case Predicate::Kind::Le:
        return " <= ";
    case Predicate::Kind::Gt:
        return " > ";
    case Predicate::Kind::Ge:
        return " >= ";
    default:
        return nullptr;
    }
}

// `column` is held by reference and is valid only while toSql runs; `out.params` must receive
// values in the same order as the "?" placeholders appear in the returned text.
struct SqlBuilder {
    const std::function<QString(const QString &)> &column;
    Predicate::Sql out;

    // `positive` is false under an odd number of Not nodes; only the inexact StartsWith/Contains
    // forms depend on it.
    QString build(const Predicate &p, bool positive)
    {
        using K = Predicate::Kind;
        const K k = p.kind();
        switch (k) {
        case K::Always:
            return QStringLiteral("1=1");
        case K::Eq:
        case K::Ne:
        case K::Lt:
        case K::Le:
        case K::Gt:
        case K::Ge: {
            QString s = column(p.field()) + QLatin1String(comparisonOperator(k)) + QLatin1Char('?');
            // The fold collation goes after the placeholder, so the comparison itself uses it.
            if (p.caseInsensitive())
                s += SqlDialect::foldCollate();
            out.params << p.value();
            return s;
        }
        case K::IsNull:
            return column(p.field()) + QStringLiteral(" IS NULL");
        case K::NotNull:
            return column(p.field()) + QStringLiteral(" IS NOT NULL");
        case K::StartsWith:
        case K::Contains: {
            // Inexact forms: a superset where the condition counts positively,
            // nothing where it is negated, so that the SQL never drops a record
            // the exact evaluation in memory would keep.
            out.exact = false;
            const QString col = column(p.field());
            // Under Not, 1=0 becomes NOT (1=0), which selects every record and leaves the decision
            // to the in-memory evaluation.
            if (!positive)
                return QStringLiteral("1=0");
            const QString text = p.value().toString();
            // Every non-NULL value starts with and contains "", so only NULLs are excluded here.
            if (text.isEmpty())
                return col + QStringLiteral(" IS NOT NULL");
            // A folded prefix becomes a range under the fold collation: the text, then
            // prefixUpperBound(text), pushed in the order of the two placeholders.
            if (k == K::StartsWith && p.caseInsensitive()) {
                out.params << text << SqlDialect::prefixUpperBound(text);
                return QStringLiteral("(%1 >= ?%2 AND %1 < ?%2)").arg(col, SqlDialect::foldCollate());
            }
            // Folded contains has no SQL form, so only NULLs are filtered out.
            if (k == K::Contains && p.caseInsensitive())
                return col + QStringLiteral(" IS NOT NULL");
            // "ab" gives "ab%" for StartsWith and "%ab%" for Contains; escapeLike together with
            // the likeEscape clause keeps '%' and '_' in the text literal.
            const QString pattern = k == K::StartsWith
                                        ? SqlDialect::escapeLike(text) + QLatin1Char('%')
                                        : QLatin1Char('%') + SqlDialect::escapeLike(text) + QLatin1Char('%');
            out.params << pattern;
            return col + QStringLiteral(" LIKE ?") + SqlDialect::likeEscape();
        }
        case K::And:
        case K::Or: {
            const QList<Predicate> ops = p.operands();
            // An empty And is true and an empty Or false; allOf never builds an empty And, but
            // anyOf({}) builds an empty Or.
            if (ops.isEmpty())
                return k == K::And ? QStringLiteral("1=1") : QStringLiteral("1=0");
            QStringList parts;
            for (const Predicate &op : ops)
                parts << build(op, positive);
            // A single operand needs no parentheses.
            if (parts.size() == 1)
                return parts.first();
            return QLatin1Char('(') +
                   parts.join(k == K::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) +
                   QLatin1Char(')');
        }
        case K::Not:
            // negation always stores exactly one operand; the sign flips so inexact leaves below
            // choose their superset correctly.
            return QStringLiteral("NOT (") + build(p.operands().first(), !positive) + QLatin1Char(')');
        }
        return QStringLiteral("1=1");
    }
};

} // namespace

// Every default predicate shares one static Always node, so default construction allocates nothing
// after the first call.
Predicate::Predicate()
{
    static const std::shared_ptr<const Node> always = std::make_shared<Node>();
    node_ = always;
}

Predicate Predicate::leaf(Kind kind, const QString &field, const QVariant &value, bool ci)
{
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->field = field;
    n->value = value;
    n->ci = ci;
    return Predicate(std::move(n));
}

Predicate Predicate::eq(const QString &f, const QVariant &v, bool ci)
{
    return leaf(Kind::Eq, f, v, ci);
}
Predicate Predicate::ne(const QString &f, const QVariant &v, bool ci)
{
    return leaf(Kind::Ne, f, v, ci);
}
Predicate Predicate::lt(const QString &f, const QVariant &v, bool ci)
{
    return leaf(Kind::Lt, f, v, ci);
}
Predicate Predicate::le(const QString &f, const QVariant &v, bool ci)
{
    return leaf(Kind::Le, f, v, ci);
}
Predicate Predicate::gt(const QString &f, const QVariant &v, bool ci)
{
    return leaf(Kind::Gt, f, v, ci);
}
Predicate Predicate::ge(const QString &f, const QVariant &v, bool ci)
{
    return leaf(Kind::Ge, f, v, ci);
}
Predicate Predicate::startsWith(const QString &f, const QString &t, bool ci)
{
    return leaf(Kind::StartsWith, f, t, ci);
}
Predicate Predicate::contains(const QString &f, const QString &t, bool ci)
{
    return leaf(Kind::Contains, f, t, ci);
}
Predicate Predicate::isNull(const QString &f)
{
    return leaf(Kind::IsNull, f, QVariant(), false);
}
Predicate Predicate::notNull(const QString &f)
{
    return leaf(Kind::NotNull, f, QVariant(), false);
}

// allOf({Always, eq(...)}) returns the eq predicate itself; an empty list or one holding only
// Always operands gives Always.
Predicate Predicate::allOf(const QList<Predicate> &operands)
{
    QList<Predicate> ops;
    for (const Predicate &p : operands)
        if (!p.isAlways())
            ops << p;
    if (ops.isEmpty())
        return Predicate();
    if (ops.size() == 1)
        return ops.first();
    auto n = std::make_shared<Node>();
    n->kind = Kind::And;
    n->operands = ops;
    return Predicate(std::move(n));
}

// One Always operand makes the whole Always; otherwise operands are kept unchanged, and an empty
// list gives an Or with no operands, false in memory and 1=0 in SQL.
Predicate Predicate::anyOf(const QList<Predicate> &operands)
{
    for (const Predicate &p : operands)
        if (p.isAlways())
            return Predicate();
    if (operands.size() == 1)
        return operands.first();
    auto n = std::make_shared<Node>();
    n->kind = Kind::Or;
    n->operands = operands;
    return Predicate(std::move(n));
}

Predicate Predicate::negation(const Predicate &operand)
{
    auto n = std::make_shared<Node>();
    n->kind = Kind::Not;
    n->operands = {operand};
    return Predicate(std::move(n));
}

Predicate::Kind Predicate::kind() const
{
    return node_->kind;
}
QString Predicate::field() const
{
    return node_->field;
}
QVariant Predicate::value() const
{
    return node_->value;
}
bool Predicate::caseInsensitive() const
{
    return node_->ci;
}
QList<Predicate> Predicate::operands() const
{
    return node_->operands;
}

// Depth-first, keeping the first spelling of each name and comparing names without case.
QStringList Predicate::fieldNames() const
{
    QStringList out;
    if (!node_->field.isEmpty())
        out << node_->field;
    for (const Predicate &p : node_->operands)
        for (const QString &f : p.fieldNames())
            if (!out.contains(f, Qt::CaseInsensitive))
                out << f;
    return out;
}

// Building starts positive; build fills b.out.params while producing the text, so the text is
// stored before out is returned.
Predicate::Sql Predicate::toSql(const std::function<QString(const QString &)> &column) const
{
    SqlBuilder b{column, {}};
    b.out.text = b.build(*this, true);
    return b.out;
}

Predicate::Truth Predicate::evaluate(const std::function<FieldValue(const QString &)> &valueOf) const
{
    const Node &n = *node_;
    switch (n.kind) {
    case Kind::Always:
        return Truth::True;
    case Kind::IsNull:
    case Kind::NotNull: {
        const FieldValue fv = valueOf(n.field);
        const bool null = !fv.value.isValid() || fv.value.isNull();
        return fromBool(n.kind == Kind::IsNull ? null : !null);
    }
    case Kind::Eq:
    case Kind::Ne:
    case Kind::Lt:
    case Kind::Le:
    case Kind::Gt:
    case Kind::Ge: {
        const FieldValue fv = valueOf(n.field);
        // A NULL on either side gives Unknown, as SQL does; the predicate's value is coerced to
        // the field's type before comparing.
        if (!fv.value.isValid() || fv.value.isNull() || !n.value.isValid() || n.value.isNull())
            return Truth::Unknown;
        const int c = compareValues(fv.value, coerceToFieldType(n.value, fv.type), n.ci);
        switch (n.kind) {
        case Kind::Eq:
            return fromBool(c == 0);
        case Kind::Ne:
            return fromBool(c != 0);
        case Kind::Lt:
            return fromBool(c < 0);
        case Kind::Le:
            return fromBool(c <= 0);
        case Kind::Gt:
            return fromBool(c > 0);
        default:
            return fromBool(c >= 0);
        }
    }
    case Kind::StartsWith:
    case Kind::Contains: {
        const FieldValue fv = valueOf(n.field);
        // A NULL value in a valid variant is not checked here; toString() then gives the text to
        // match.
        if (!fv.value.isValid() || fv.value.isNull() || !n.value.isValid())
            return Truth::Unknown;
        const QString text = textOf(fv);
        const QString part = n.value.toString();
        if (n.kind == Kind::StartsWith)
            return fromBool(n.ci ? startsWithFolded(text, part) : text.startsWith(part, Qt::CaseSensitive));
        return fromBool(n.ci ? foldText(text).contains(foldText(part))
                             : text.contains(part, Qt::CaseSensitive));
    }
    // False wins at once; e.g. True, Unknown, False gives False, while True, Unknown gives
    // Unknown.
    case Kind::And: {
        Truth t = Truth::True;
        for (const Predicate &op : n.operands) {
            const Truth r = op.evaluate(valueOf);
            if (r == Truth::False)
                return Truth::False;
            if (r == Truth::Unknown)
                t = Truth::Unknown;
        }
        return t;
    }
    // The mirror of And: True wins at once, Unknown only when no operand is True.
    case Kind::Or: {
        Truth t = Truth::False;
        for (const Predicate &op : n.operands) {
            const Truth r = op.evaluate(valueOf);
            if (r == Truth::True)
                return Truth::True;
            if (r == Truth::Unknown)
                t = Truth::Unknown;
        }
        return t;
    }
    // Not keeps Unknown, so negating a comparison with NULL still selects nothing.
    case Kind::Not: {
        const Truth r = n.operands.first().evaluate(valueOf);
        if (r == Truth::Unknown)
            return r;
        return r == Truth::True ? Truth::False : Truth::True;
    }
    }
    // Reached only for a kind that none of the cases above handles.
    return Truth::Unknown;
}

} // namespace tdv::db
