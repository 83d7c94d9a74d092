#pragma once
// The expression language of report templates.
//
// Inside a text object, every [ ... ] is an expression; the rest is printed
// as it is. An expression is made of
//   literals        12  3.5  'text' ('' for a quote)  True  False  Null
//   data fields     <Lignes."Prix unitaire">  <Lignes.Qte>  Lignes.Qte  Lignes."Qte"
//   variables       <Titre>  Titre
//   system values   Page#  TotalPages#  Line#  LineThrough#  Date  Time  Now
//   operators       + - * /  div mod  = <> < > <= >=  and or xor not  ( )
//                   (+ joins texts when either side is a text)
//   functions       IIF(c, a, b), Format, FormatFloat, FormatDateTime, Copy, Pos,
//                   Length, UpperCase, LowerCase, Trim, TrimLeft, TrimRight,
//                   StringReplace, IntToStr, FloatToStr, StrToInt, StrToFloat,
//                   DateToStr, TimeToStr, DateTimeToStr, VarToStr, Round,
//                   Trunc, Int, Frac, Abs, YearOf, MonthOf, DayOf, DayOfWeek,
//                   IsNull, Chr, and the host's (FunctionRegistry)
//   aggregates      SUM(expr[, band[, flags]])  AVG  MIN  MAX  COUNT([band[, flags]])
//                   over the rows of a data band: in a group footer the
//                   group's rows, in a page footer the page's, in a footer or
//                   the summary all of them; flags 2 keeps a running total.
// Names are compared without regard to case. Evaluation has no side effect
// and no loop; nothing in it reaches files, processes or the network.

#include "platform/report/FunctionRegistry.h"
#include "platform/report/ValueFormat.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tdv::report {

namespace expr {
struct Node;
}

enum class SystemValue { Page, TotalPages, Line, LineThrough, Date, Time, Now };
enum class AggregateKind { Sum, Count, Min, Max, Avg };

// What the parser asks about names. Implemented by the engine (and by the
// designer to check a template).
class ExpressionScope {
public:
    virtual ~ExpressionScope() = default;
    // False when no data source has that name.
    virtual bool hasDataSet(const QString &dataSet) const = 0;
    // False when the data source has no such field.
    virtual bool findField(const QString &dataSet, const QString &field, int *source, int *index) const = 0;
    virtual bool findVariable(const QString &name, int *index) const = 0;
    // Host functions; nullptr for none.
    virtual const FunctionRegistry *functions() const = 0;
};

// What evaluation asks. Implemented by the engine.
class ExpressionRuntime {
public:
    virtual ~ExpressionRuntime() = default;
    virtual QVariant field(int source, int index) = 0;
    virtual QVariant variable(int index) = 0;
    virtual QVariant system(SystemValue value) = 0;
    virtual QVariant aggregate(int slot) = 0;
    virtual const FormatSettings &formatSettings() const = 0;
};

// An aggregate call found in an expression. The engine gives it a slot and
// evaluates its argument on each row of its band.
struct AggregateCall {
    AggregateKind kind = AggregateKind::Sum;
    QString band;                         // empty: the default data band
    int flags = 0;                        // 2: running total
    const expr::Node *argument = nullptr; // nullptr for COUNT
    int slot = -1;
};

class Expression {
public:
    struct Options {
        bool allowAggregates = true;
    };
    static constexpr int MaxLength = 65536;
    static constexpr int MaxDepth = 200;

    Expression();
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;

    // Throws ReportError (Code::Expression) with a message saying what is
    // wrong and where.
    static Expression parse(const QString &text, const ExpressionScope &scope, Options options);
    static Expression parse(const QString &text, const ExpressionScope &scope)
    {
        return parse(text, scope, {});
    }

    QString text() const { return text_; }
    // Throws ReportError (Code::Expression) on a run-time error (division by
    // zero, a text that is no number...).
    QVariant evaluate(ExpressionRuntime &runtime) const;
    static QVariant evaluate(const expr::Node *node, ExpressionRuntime &runtime);

    // True when the whole expression is one data field.
    bool isFieldReference(int *source = nullptr, int *index = nullptr) const;
    bool uses(SystemValue value) const;
    // The data fields the expression reads (aggregate arguments included).
    void forEachField(const std::function<void(int source, int index)> &fn) const;
    // The aggregate calls, in the order they appear; the engine sets their
    // slots.
    std::vector<AggregateCall *> aggregates() const;

private:
    friend class ExpressionParser;
    QString text_;
    std::unique_ptr<expr::Node> root_;
    std::vector<std::unique_ptr<AggregateCall>> aggregates_;
};

// Throws ReportError (Code::Expression): Object "X": bad expression "...": why.
[[noreturn]] void throwExpressionError(const QString &objectName, const QString &expression,
                                       const QString &why);

// A text object's text: literal pieces and [expressions].
class TextTemplate {
public:
    struct Segment {
        QString literal;
        int expression = -1; // index in expressions()
    };

    // allowExpressions false: the whole text is literal. Throws ReportError
    // (Code::Expression) naming the object and the faulty [expression].
    static TextTemplate parse(const QString &text, bool allowExpressions, const ExpressionScope &scope,
                              const QString &objectName, Expression::Options options = {});

    bool isConstant() const { return expressions_.empty(); }
    const std::vector<Segment> &segments() const { return segments_; }
    std::vector<Expression> &expressions() { return expressions_; }
    const std::vector<Expression> &expressions() const { return expressions_; }

    // Splits a text into literal and bracketed pieces, without parsing.
    // Returns false when a "[" is not closed.
    static bool split(const QString &text, std::vector<std::pair<QString, bool>> *pieces);

private:
    std::vector<Segment> segments_;
    std::vector<Expression> expressions_;
};

} // namespace tdv::report
