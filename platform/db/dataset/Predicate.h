#pragma once
// Structured record conditions for filters, ranges, Locate and master-detail
// links. A predicate is built from comparisons of a field with a value and
// combined with and/or/not; it is never parsed from typed text, so a quote,
// '%', '_' or '*' in a value is always literal.
//
//   using P = tdv::db::Predicate;
//   table.setFilter(P::eq("Famille", fam) && (P::startsWith("Nom_Article", typed, true) ||
//                                             P::isNull("Nom_Article")));
//
// A predicate becomes a WHERE clause with bound values, and can also be
// evaluated on a record in memory (cached records, in-memory filtering).
// Both follow SQL's three-valued logic: a comparison with NULL is unknown and
// selects nothing, `not` of unknown is unknown.
//
// Case-insensitive forms compare folded text (É = é = e). startsWith and
// contains compare text literally, never as patterns.

#include "platform/db/FieldType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace tdv::db {

class Predicate {
public:
    enum class Kind { Always, Eq, Ne, Lt, Le, Gt, Ge, StartsWith, Contains, IsNull, NotNull, And, Or, Not };

    // Matches every record.
    Predicate();

    static Predicate eq(const QString &field, const QVariant &value, bool caseInsensitive = false);
    static Predicate ne(const QString &field, const QVariant &value, bool caseInsensitive = false);
    static Predicate lt(const QString &field, const QVariant &value, bool caseInsensitive = false);
    static Predicate le(const QString &field, const QVariant &value, bool caseInsensitive = false);
    static Predicate gt(const QString &field, const QVariant &value, bool caseInsensitive = false);
    static Predicate ge(const QString &field, const QVariant &value, bool caseInsensitive = false);
    static Predicate startsWith(const QString &field, const QString &text, bool caseInsensitive = false);
    static Predicate contains(const QString &field, const QString &text, bool caseInsensitive = false);
    static Predicate isNull(const QString &field);
    static Predicate notNull(const QString &field);
    // Combinators (also as &&, || and !). An empty list of allOf matches
    // every record, an empty anyOf none.
    static Predicate allOf(const QList<Predicate> &operands);
    static Predicate anyOf(const QList<Predicate> &operands);
    static Predicate negation(const Predicate &operand);

    friend Predicate operator&&(const Predicate &a, const Predicate &b) { return allOf({a, b}); }
    friend Predicate operator||(const Predicate &a, const Predicate &b) { return anyOf({a, b}); }
    friend Predicate operator!(const Predicate &a) { return negation(a); }

    Kind kind() const;
    bool isAlways() const { return kind() == Kind::Always; }
    QString field() const;
    QVariant value() const;
    bool caseInsensitive() const;
    QList<Predicate> operands() const;
    // Every field the predicate reads.
    QStringList fieldNames() const;

    // ---- SQL ---------------------------------------------------------------
    struct Sql {
        QString text;        // condition, "?" placeholders
        QVariantList params; // in placeholder order
        // False when the SQL selects a superset that the in-memory evaluation
        // must narrow (SQLite's LIKE ignores ASCII case; folded `contains`
        // has no SQL form).
        bool exact = true;
    };
    // `column` gives the quoted SQL column of a field name and throws
    // EngineError(NotFound) for an unknown one.
    Sql toSql(const std::function<QString(const QString &field)> &column) const;

    // ---- in memory ---------------------------------------------------------
    enum class Truth { False, True, Unknown };
    struct FieldValue {
        QVariant value; // invalid for NULL
        FieldType type = FieldType::Unknown;
    };
    // `valueOf` gives a field's value on the record; it throws for an unknown
    // field.
    Truth evaluate(const std::function<FieldValue(const QString &field)> &valueOf) const;
    bool matches(const std::function<FieldValue(const QString &field)> &valueOf) const
    {
        return evaluate(valueOf) == Truth::True;
    }

    struct Node;

private:
    explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    static Predicate leaf(Kind kind, const QString &field, const QVariant &value, bool ci);
    std::shared_ptr<const Node> node_;
};

} // namespace tdv::db
