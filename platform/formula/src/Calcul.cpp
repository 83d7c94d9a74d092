// The formula evaluator: a hand-written lexer and recursive-descent parser to
// a tree of nodes kept in one array, and a tree evaluator over text values.
//
// Parsed formulas are kept (by their text) for the next calculations of the
// same evaluator and of the evaluations nested in it; parsing has no effect
// but the pending assignments it records, which are written again each time.

#include "platform/formula/Calcul.h"

#include "DateText.h"
#include "Mask.h"
#include "NumberText.h"

#include <QDateTime>
#include <QVarLengthArray>

#include <cmath>
#include <limits>
#include <vector>

using namespace tdv::formula::detail;

namespace {

// Token and node kinds (numbers of the formula language).
enum : int {
    // Kinds below kNegate serve as token kinds from the lexer and as node kinds in the tree;
    // isBinary decides from the kind alone which nodes have both a left and a right child.
    kEnd = 0,
    kLParen = 1,
    kRParen = 2,
    kPlus = 3,
    kMinus = 4,
    kMul = 5,
    kDiv = 6,
    kNumber = 7,
    kText = 8,
    kName = 9,
    kPow = 31,
    kIntDiv = 200,
    kMod = 201,
    kConcat = 202,
    kIn = 203,
    kAnd = 210,
    kOr = 211,
    kEq = 220,
    kLt = 221,
    kLe = 222,
    kGt = 223,
    kGe = 224,
    kNe = 225,
    kLike = 230,
    kWildcard = 231,
    kComma = 250,
    kSemicolon = 251,
    // Kinds of our own tree (the language writes them as names or signs).
    kNegate = 1000,
    // A bracketed text read whole by readSet; when evaluated it stays text, brackets included, for
    // use by the in operator or eval.
    kSet = 1001,
    // Token and node for name := expression; the node keeps the expression text, which is
    // evaluated later as a nested formula.
    kAssign = 1002,
    // A call node: func indexes kFunctions and the single left child is the whole argument
    // expression, with any commas it holds.
    kFunction = 1003,
};

// Bounds that keep a hostile formula from exhausting the stack or memory.
constexpr int kMaxParseDepth = 100; // nested parentheses and argument groups
constexpr int kMaxEvalDepth = 400;  // recursive evaluation steps, nested evaluations included
constexpr int kMaxNested = 16;      // evaluations inside evaluations (eval, assignments)
// Longest text a value may hold (2^20 code units); makeText and replace fail beyond it.
constexpr qsizetype kMaxText = qsizetype(1) << 20;
// Functions that are not aggregates keep at most this many arguments; callFunction drops any
// further ones without complaint.
constexpr int kMaxArgs = 5;
// When a family's cache holds this many parsed programs, it is emptied whole before the next one
// is inserted.
constexpr int kCachedPrograms = 256;

// The message used for failures that have no more specific text.
const QString kInvalidFormula = QStringLiteral("invalid formule");

// One row of the function table: kind selects the case in singleFunction or listFunction, and
// minArgs 0 sends a call to singleFunction.
struct FunctionInfo {
    const char *name;
    int kind;
    int minArgs;    // 0: one argument, no argument list
    int resultType; // 1 number, 2 text, 0 kept
    // Aggregates take any number of arguments and are exempt from the kMaxArgs cut.
    bool aggregate = false;
};

// Searched linearly by exact lower-case name; two names may share one kind, as h and heaviside do
// with 28.
const FunctionInfo kFunctions[] = {
    {"abs", 15, 0, 1},
    {"arccos", 21, 0, 1},
    {"arcctg", 23, 0, 1},
    {"arcsin", 20, 0, 1},
    {"arctg", 22, 0, 1},
    {"ascii", 44, 0, 1},
    {"avgval", 68, 1, 1, true},
    {"basenum", 72, 2, 1},
    {"ch", 25, 0, 1},
    {"char", 43, 0, 2},
    {"copy", 60, 2, 2},
    {"copyto", 61, 2, 2},
    {"cos", 11, 0, 1},
    {"ctg", 14, 0, 1},
    {"cth", 27, 0, 1},
    {"day", 51, 0, 1},
    {"delete", 63, 2, 0},
    {"eval", 42, 0, 0},
    {"existvar", 29, 0, 1},
    {"exp", 19, 0, 1},
    {"frac", 33, 0, 1},
    {"freevar", 30, 0, 1},
    {"h", 28, 0, 1},
    {"heaviside", 28, 0, 1},
    {"hour", 52, 0, 1},
    {"iff", 69, 3, 2},
    {"insert", 70, 3, 2},
    {"lastday", 32, 0, 1},
    {"length", 35, 0, 1},
    {"ln", 18, 0, 1},
    {"logic", 198, 0, 1},
    {"lower", 46, 0, 2},
    {"maxval", 65, 1, 1, true},
    {"minute", 53, 0, 1},
    {"minval", 66, 1, 1, true},
    {"month", 49, 0, 1},
    {"not", 47, 0, 1},
    {"numbase", 71, 2, 2},
    {"numeric", 197, 0, 1},
    {"pos", 62, 2, 1},
    {"prefix", 226, 2, 2},
    {"replace", 64, 3, 2},
    {"sec", 54, 0, 1},
    {"sh", 24, 0, 1},
    {"sign", 16, 0, 1},
    {"sin", 12, 0, 1},
    {"sqrt", 17, 0, 1},
    {"stamptodatestr", 56, 0, 2},
    {"stamptostr", 58, 0, 2},
    {"stamptotimestr", 57, 0, 2},
    {"strtostamp", 55, 0, 1},
    {"string", 196, 0, 2},
    {"sumval", 67, 1, 1, true},
    {"tg", 13, 0, 1},
    {"th", 26, 0, 1},
    {"trim", 41, 0, 2},
    {"trimleft", 38, 0, 2},
    {"trimright", 39, 0, 2},
    {"trunc", 34, 0, 1},
    {"upper", 45, 0, 2},
    {"weekday", 48, 0, 1},
    {"year", 50, 0, 1},
};

// Returns the table index, or -1 when absent; the caller lowers the name first, which makes
// function names case-insensitive.
int findFunction(const QString &lowerName)
{
    for (int i = 0; i < int(std::size(kFunctions)); ++i) {
        if (lowerName == QLatin1String(kFunctions[i].name))
            return i;
    }
    return -1;
}

// Binary kinds are the nodes that evalNode walks along the left spine and hands to applyBinary;
// comma and semicolon count among them.
bool isBinary(int kind)
{
    switch (kind) {
    case kPlus:
    case kMinus:
    case kMul:
    case kDiv:
    case kPow:
    case kIntDiv:
    case kMod:
    case kConcat:
    case kIn:
    case kAnd:
    case kOr:
    case kEq:
    case kLt:
    case kLe:
    case kGt:
    case kGe:
    case kNe:
    case kLike:
    case kWildcard:
    case kComma:
    case kSemicolon:
        return true;
    default:
        return false;
    }
}

// The operators that share the precedence of "*".
bool isTermOperator(int kind)
{
    // So comparisons, and, or, in, like, wildcard, comma and semicolon all bind as tightly as *
    // and /: a=b+1 parses as (a=b)+1, because term joins a and b before expression sees the +.
    return isBinary(kind) && kind != kPlus && kind != kMinus && kind != kPow;
}

// Only ASCII letters qualify; a variable name must start with one.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Every code unit up to 32 counts as blank: space, tab, line breaks and the other control
// characters.
bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

QString trimBlanks(const QString &s)
{
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && isBlankOrControl(s[a]))
        ++a;
    while (b > a && isBlankOrControl(s[b - 1]))
        --b;
    // When nothing is trimmed, s is returned as it is rather than as a mid() slice.
    return (a == 0 && b == s.size()) ? s : s.mid(a, b - a);
}

// Thrown by Evaluation::fail once the message is recorded; calculate catches it and reports
// failure.
struct Abort {};

// Nodes refer to their children by index into Program::nodes, with -1 meaning no child, so the
// array may grow while the tree is built.
struct Node {
    int kind = 0;
    int left = -1;
    int right = -1;
    // 1 number, 2 text; taken from the token or the function's result type, and the root's type is
    // then overwritten with the formula's provisional type.
    int type = 1;
    int func = -1;
    QString text; // literal, name or function name
    QString key;  // the name in upper case
    // For a kAssign node, the expression text that followed :=.
    QString assignment;
    // A number literal's value, parsed once during lexing; numberOk records whether readNumber
    // accepted the text.
    long double number = 0;
    bool numberOk = false;
    // The variable's slot, valid while the store keeps this generation.
    mutable int slot = 0;
    // Compared with vars.generation() in evalName; on a mismatch the slot is looked up again. Both
    // fields are mutable because the program is shared as const.
    mutable quint64 slotGeneration = 0;
};

// A computed value held lazily, as text or as a fixed-point integer, whose number is parsed at
// most once and cached in numState and num.
struct Value {
    QString text;
    // When false, only units holds the value, and text() renders it on first use.
    bool hasText = true;
    std::int64_t units = 0; // the number in 10^-12 units when !hasText
    int numState = 0;       // 0 not read, 1 a number, 2 not a number
    long double num = 0;
    // 1 number, 2 text; at the end it decides whether the result is wrapped in the quote.
    int type = 1;
    // Set on the value that callFunction pushes onto args to mark where one call's extra arguments
    // begin.
    bool marker = false;
};

} // namespace

// A parsed formula, shared as const through shared_ptr by the cache and by any evaluation running
// it.
struct TCalcul::Program {
    std::vector<Node> nodes;
    // Index of the root node, or -1 when parsing failed.
    int root = -1;
    std::vector<std::pair<QString, QString>> stores; // pending assignments, in order
    // When set, nodes are empty; such a program is returned but never cached, so the same text is
    // parsed again on its next use.
    QString error;
};

// State shared by one TCalcul's calculation and every evaluation nested in it: the parse cache and
// the two depth counters.
struct TCalcul::Family {
    // Calculate builds a new family when the quote character changes, since lexing and the cached
    // trees depend on it.
    QChar quote;
    QHash<QString, std::shared_ptr<const Program>> programs;
    QString lastText; // the formula of the last calculation and its tree
    std::shared_ptr<const Program> lastProgram;
    // Count of active evalNode frames over all nested evaluations, checked by EvalDepth.
    int depth = 0;
    // Count of active nested() calls, limited by kMaxNested.
    int nesting = 0;
};

namespace {

using Program = TCalcul::Program;
using Family = TCalcul::Family;

// Thrown by the parser, and by programFor when grouping fails; programFor stores its message in
// the program.
struct ParseError {
    QString message;
};

// Commas bind tighter than "+" and "-": every argument of a call is put
// between parentheses first, so copy(s,1+1,2) reads copy((s),(1+1),(2)).
bool groupArguments(QString &s, QChar quote)
{
    // Number of argument groups opened by inserted parentheses that are still open.
    int level = 0;
    // counts[level] is the balance of '(' against ')' seen inside the current argument group.
    int counts[kMaxParseDepth + 2] = {0};
    bool inQuote = false;
    bool inSet = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == quote) {
            // A doubled quote toggles twice, so it leaves the state unchanged.
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (inSet) {
            if (c == QLatin1Char(']'))
                inSet = false;
            continue;
        }
        // Commas inside [..] belong to the set, so the whole set is skipped up to ']'.
        if (c == QLatin1Char('[')) {
            inSet = true;
            continue;
        }
        if (c == QLatin1Char(',')) {
            // A comma in a group whose parentheses balance just ends that group: close it.
            if (level > 0 && counts[level] == 0) {
                s.insert(i, QLatin1Char(')'));
                ++i;
                --level;
            } else {
                // First comma of a call: close the argument before it, walk back to the unmatched
                // '(' of the call and insert another '(' there, so copy(s,1 becomes copy((s),1.
                s.insert(i, QLatin1Char(')'));
                int count = 0;
                qsizetype j = i - 1;
                for (; j >= 0; --j) {
                    if (s[j] == QLatin1Char(')')) {
                        --count;
                    } else if (s[j] == QLatin1Char('(')) {
                        if (++count > 0)
                            break;
                    }
                }
                if (j >= 0) {
                    s.insert(j, QLatin1Char('('));
                    ++i;
                }
                ++i;
            }
            // Each comma also opens a group for the next argument, which the next comma or the
            // call's closing ')' will close.
            s.insert(i + 1, QLatin1Char('('));
            ++i;
            // Too many nested groups make programFor report an invalid formula.
            if (level >= kMaxParseDepth)
                return false;
            counts[++level] = 0;
            continue;
        }
        // Inside a group, a ')' that drives the balance negative is the call's own closing
        // parenthesis, so the group has to be closed just before it.
        if (level > 0 && (c == QLatin1Char('(') || c == QLatin1Char(')'))) {
            counts[level] += c == QLatin1Char('(') ? 1 : -1;
            if (counts[level] < 0) {
                --level;
                s.insert(i, QLatin1Char(')'));
                ++i;
                if (level > 0)
                    --counts[level]; // the call's own parenthesis, opened at this level
            }
        }
    }
    return true;
}

// Builds the tree into the program's node array while reading one token ahead; each error is
// thrown as ParseError.
class Parser {
public:
    // Holds references to the source, the message text and the program, which all have to outlive
    // the parser; the first token is read at once.
    Parser(const QString &source, const QString &formulaForMessages, QChar quote, Program &program)
        : m_src(source), m_formula(formulaForMessages), m_quote(quote), m_prog(program)
    {
        read();
    }

    // The provisional type replaces the root's own type: 2 when the formula holds the quote
    // character anywhere, else 1.
    int parse(int provisionalType)
    {
        int root = expression();
        m_prog.nodes[size_t(root)].type = provisionalType;
        return root;
    }

private:
    struct Token {
        int kind = kEnd;
        int func = -1;
        QString text;
        QString assignment;
        long double number = 0;
        bool numberOk = false;
    };

    [[noreturn]] void fail(const QString &message) { throw ParseError{message}; }

    // m_prevKind lets read and term tell a sign from a binary minus.
    void advance()
    {
        m_prevKind = m_tok.kind;
        read();
    }

    // Returns a null QChar past the end, so look-ahead needs no bounds check.
    QChar at(qsizetype i) const { return i < m_src.size() ? m_src[i] : QChar(); }

    void read()
    {
        m_tok = Token();
        const qsizetype n = m_src.size();
        while (m_pos < n) {
            const QChar c = m_src[m_pos];
            // Control characters up to 13, spaces and braces are skipped between tokens; braces
            // outside quoted text have no effect at all.
            if (c.unicode() <= 13 || c == QLatin1Char(' ') || c == QLatin1Char('{') || c == QLatin1Char('}'))
                ++m_pos;
            else
                break;
        }
        if (m_pos >= n)
            return;
        const QChar c = m_src[m_pos];
        if (c == m_quote) {
            readText();
            return;
        }
        // A '-' followed by a digit joins the number only at the start or after '('; elsewhere, as
        // in a-1, it stays the minus operator.
        if (isDigit(c) || (c == QLatin1Char('-') && isDigit(at(m_pos + 1)) &&
                           (m_prevKind == kEnd || m_prevKind == kLParen))) {
            readNumber();
            return;
        }
        if (isAsciiLetter(c) || c == QLatin1Char('_')) {
            readName();
            return;
        }
        auto single = [&](int kind, int length) {
            m_tok.kind = kind;
            m_pos += length;
        };
        switch (c.unicode()) {
        case '(':
            return single(kLParen, 1);
        case ')':
            return single(kRParen, 1);
        case '+':
            return single(kPlus, 1);
        case '-':
            return single(kMinus, 1);
        case '*':
            return single(kMul, 1);
        case '/':
            return single(kDiv, 1);
        case '^':
            return single(kPow, 1);
        case '|':
            // Both | and || mean concatenation.
            return single(kConcat, at(m_pos + 1) == QLatin1Char('|') ? 2 : 1);
        case ',':
            return single(kComma, 1);
        case ';':
            return single(kSemicolon, 1);
        case '=':
            return single(kEq, 1);
        case '<':
            if (at(m_pos + 1) == QLatin1Char('='))
                return single(kLe, 2);
            if (at(m_pos + 1) == QLatin1Char('>'))
                return single(kNe, 2);
            return single(kLt, 1);
        case '>':
            if (at(m_pos + 1) == QLatin1Char('='))
                return single(kGe, 2);
            return single(kGt, 1);
        case '[':
            readSet();
            return;
        default:
            // Any other character ends the formula; what follows is ignored.
            m_pos = n;
            return;
        }
    }

    // Accepts an optional '-', digits, an optional fraction that must start with a digit and an
    // optional exponent with a sign; 1. or 1e fails.
    void readNumber()
    {
        const qsizetype start = m_pos;
        if (m_src[m_pos] == QLatin1Char('-'))
            ++m_pos;
        while (isDigit(at(m_pos)))
            ++m_pos;
        if (at(m_pos) == QLatin1Char('.')) {
            ++m_pos;
            if (!isDigit(at(m_pos)))
                fail(QStringLiteral("Wrong number in ") + m_formula);
            while (isDigit(at(m_pos)))
                ++m_pos;
        }
        if (at(m_pos) == QLatin1Char('e') || at(m_pos) == QLatin1Char('E')) {
            ++m_pos;
            if (at(m_pos) == QLatin1Char('+') || at(m_pos) == QLatin1Char('-'))
                ++m_pos;
            if (!isDigit(at(m_pos)))
                fail(QStringLiteral("Wrong number in ") + m_formula);
            while (isDigit(at(m_pos)))
                ++m_pos;
        }
        m_tok.kind = kNumber;
        m_tok.text = m_src.mid(start, m_pos - start);
        // A literal the reader rejects still becomes a token; using it as a number fails only at
        // evaluation.
        m_tok.numberOk = tdv::formula::detail::readNumber(m_tok.text, m_tok.number);
    }

    // Reads up to the closing quote; a doubled quote stands for one quote, so with quote ' the
    // text 'it''s' reads as it's. A missing closing quote fails.
    void readText()
    {
        QString text;
        qsizetype i = m_pos + 1;
        for (;;) {
            if (i >= m_src.size())
                fail(QStringLiteral("String value end error"));
            if (m_src[i] == m_quote) {
                if (at(i + 1) == m_quote) {
                    text += m_quote;
                    i += 2;
                    continue;
                }
                break;
            }
            text += m_src[i++];
        }
        m_pos = i + 1;
        m_tok.kind = kText;
        m_tok.text = text;
    }

    void readName()
    {
        const qsizetype start = m_pos++;
        // After the first character, names may hold letters, digits, '_' and '.'.
        while (m_pos < m_src.size() && (isAsciiLetter(m_src[m_pos]) || isDigit(m_src[m_pos]) ||
                                        m_src[m_pos] == QLatin1Char('_') || m_src[m_pos] == QLatin1Char('.')))
            ++m_pos;
        const QString name = m_src.mid(start, m_pos - start);
        // A name directly before '(' must be a known function; the token text keeps the '(' for
        // messages.
        if (at(m_pos) == QLatin1Char('(')) {
            const int f = findFunction(name.toLower());
            if (f < 0)
                fail(QStringLiteral("Invalid function ") + name + QStringLiteral("(...)"));
            m_tok.kind = kFunction;
            m_tok.func = f;
            m_tok.text = name + QLatin1Char('(');
            return;
        }
        if (at(m_pos) == QLatin1Char(':') && at(m_pos + 1) == QLatin1Char('=')) {
            // The assignment runs to the next ";" outside quotes.
            const qsizetype exprStart = m_pos + 2;
            qsizetype i = exprStart;
            bool inQuote = false;
            for (; i < m_src.size(); ++i) {
                if (m_src[i] == m_quote)
                    inQuote = !inQuote;
                else if (!inQuote && m_src[i] == QLatin1Char(';'))
                    break;
            }
            m_tok.kind = kAssign;
            m_tok.text = name;
            m_tok.assignment = m_src.mid(exprStart, i - exprStart);
            // The pending assignment is recorded at parse time as variable @@name holding the
            // bracketed expression; calculate writes these before every evaluation and
            // evalAssignment frees the @@ copy.
            m_prog.stores.emplace_back(QStringLiteral("@@") + name,
                                       QLatin1Char('[') + m_tok.assignment + QLatin1Char(']'));
            // Lexing resumes at the ';' or at the end, so that ';' becomes the next token.
            m_pos = i;
            return;
        }
        // Operator words match case-insensitively; lf is read as a closing parenthesis.
        const QString lower = name.toLower();
        static const struct {
            const char *word;
            int kind;
        } words[] = {{"lf", kRParen}, {"div", kIntDiv}, {"mod", kMod},   {"in", kIn},
                     {"and", kAnd},   {"or", kOr},      {"like", kLike}, {"wildcard", kWildcard}};
        for (const auto &w : words) {
            if (lower == QLatin1String(w.word)) {
                m_tok.kind = w.kind;
                return;
            }
        }
        m_tok.kind = kName;
        m_tok.text = name;
    }

    // The set ends at the first "] " after it, else at the first "];", else at a ']' that closes
    // the whole formula; x in [1,2] ends at the last character.
    void readSet()
    {
        const qsizetype start = m_pos;
        qsizetype end = m_src.indexOf(QLatin1String("] "), start + 1);
        if (end < 0)
            end = m_src.indexOf(QLatin1String("];"), start + 1);
        if (end < 0 && m_src.size() > start + 1 && m_src.back() == QLatin1Char(']'))
            end = m_src.size() - 1;
        if (end < 0)
            fail(QStringLiteral("Invalid set parameter [..]"));
        m_tok.kind = kSet;
        m_tok.text = m_src.mid(start, end - start + 1);
        m_pos = end + 1;
    }

    // Returns the new node's index; children are recorded by index, so growing the vector leaves
    // them valid.
    int add(Node node)
    {
        m_prog.nodes.push_back(std::move(node));
        return int(m_prog.nodes.size()) - 1;
    }

    int binary(int kind, int left, int right)
    {
        Node n;
        n.kind = kind;
        n.left = left;
        n.right = right;
        return add(std::move(n));
    }

    // Counts expression() recursion, one level for each '(' and each call; going past
    // kMaxParseDepth fails.
    struct DepthGuard {
        explicit DepthGuard(Parser &p) : parser(p)
        {
            if (++parser.m_depth > kMaxParseDepth)
                parser.fail(kInvalidFormula);
        }
        ~DepthGuard() { --parser.m_depth; }
        Parser &parser;
    };

    // Joins terms with + and - from left to right, so 1-2-3 builds (1-2)-3. A ')' ends the
    // expression and is consumed here, which is how the '(' seen in factor is matched.
    int expression()
    {
        DepthGuard guard(*this);
        int left = term();
        for (;;) {
            if (m_tok.kind == kPlus || m_tok.kind == kMinus) {
                const int op = m_tok.kind;
                advance();
                left = binary(op, left, term());
            } else if (m_tok.kind == kRParen) {
                --m_parens;
                advance();
                return left;
            } else if (m_tok.kind == kEnd) {
                return left;
            } else {
                // Any other token here, such as a name directly after a number, fails.
                fail(QStringLiteral("Invalid expression"));
            }
        }
    }

    // A leading + or - is a sign only at the start, after '(' or after another + or -; the
    // negation wraps the whole term, so -a*b is -(a*b).
    int term()
    {
        bool negate = false;
        if ((m_tok.kind == kPlus || m_tok.kind == kMinus) &&
            (m_prevKind == kEnd || m_prevKind == kLParen || m_prevKind == kPlus || m_prevKind == kMinus)) {
            negate = m_tok.kind == kMinus;
            advance();
        }
        int left = factor();
        while (isTermOperator(m_tok.kind)) {
            const int op = m_tok.kind;
            advance();
            left = binary(op, left, factor());
        }
        if (negate) {
            Node n;
            n.kind = kNegate;
            n.left = left;
            left = add(std::move(n));
        }
        return left;
    }

    bool isOperand() const
    {
        return m_tok.kind == kNumber || m_tok.kind == kText || m_tok.kind == kName || m_tok.kind == kSet ||
               m_tok.kind == kAssign;
    }

    // Copies the current token into a leaf; names and assignments also get an upper-case key, so
    // variable lookup ignores case.
    int operand()
    {
        Node n;
        n.kind = m_tok.kind;
        n.text = m_tok.text;
        n.type = m_tok.kind == kText ? 2 : 1;
        if (m_tok.kind == kName || m_tok.kind == kAssign)
            n.key = m_tok.text.toUpper();
        n.assignment = m_tok.assignment;
        n.number = m_tok.number;
        n.numberOk = m_tok.numberOk;
        advance();
        return add(std::move(n));
    }

    int factor()
    {
        int node = -1;
        // The matching ')' is consumed by the inner expression call.
        if (m_tok.kind == kLParen) {
            ++m_parens;
            advance();
            node = expression();
        } else if (m_tok.kind == kFunction) {
            Node n;
            n.kind = kFunction;
            n.func = m_tok.func;
            n.text = m_tok.text;
            advance();
            // The name token only peeked at the '('; here it has to be the next token.
            if (m_tok.kind != kLParen)
                fail(kInvalidFormula);
            ++m_parens;
            advance();
            // The whole argument list, already grouped into comma nodes, is parsed as one
            // expression.
            n.left = expression();
            const int rt = kFunctions[n.func].resultType;
            // Result type 0 becomes 1 here; at run time the type of the function's value decides.
            n.type = rt == 0 ? 1 : rt;
            node = add(std::move(n));
        } else if (isOperand()) {
            node = operand();
        } else {
            fail(QStringLiteral("? operand "));
        }
        // An exponent is a single operand, or one operand in parentheses, and chains left to
        // right: 2^3^2 is (2^3)^2 = 64.
        while (m_tok.kind == kPow) {
            advance();
            int right = -1;
            if (isOperand()) {
                right = operand();
            } else if (m_tok.kind == kLParen) {
                advance();
                if (!isOperand())
                    fail(QStringLiteral("Invalid values"));
                right = operand();
                if (m_tok.kind != kRParen)
                    fail(QStringLiteral("Invalid values"));
                advance();
            } else {
                fail(QStringLiteral("Invalid values"));
            }
            node = binary(kPow, node, right);
        }
        return node;
    }

    const QString &m_src;
    const QString &m_formula;
    QChar m_quote;
    Program &m_prog;
    qsizetype m_pos = 0;
    Token m_tok;
    int m_prevKind = kEnd;
    int m_parens = 0; // may end unbalanced: no error for it
    // Current nesting of expression(), kept by DepthGuard.
    int m_depth = 0;
};

} // namespace

namespace {

// One calculation: the evaluator's state while a tree is evaluated.
struct Evaluation {
    // One calculation's state; nested calculations create their own Evaluation over the same
    // variables and family.
    Evaluation(TCalcul &owner, TText &vars, Family &family, QChar quote)
        : owner(owner), vars(vars), family(family), quote(quote)
    {
    }

    TCalcul &owner;
    TText &vars;
    Family &family;
    QChar quote;
    // Set by the first failure; a later fail keeps the first message.
    bool error = false;
    QString message;
    // A stack of extra argument values that comma nodes push and callFunction pops back to its
    // mark.
    std::vector<Value> args;
    // The tree in use, set only while calculate evaluates it; the shared_ptr held there keeps it
    // alive.
    const Program *program = nullptr;

    [[noreturn]] void fail(const QString &text)
    {
        if (!error) {
            error = true;
            message = text;
        }
        throw Abort{};
    }
    [[noreturn]] void failInvalid() { fail(kInvalidFormula); }

    bool calculate(const QString &formula, QString &result, int &type);

    std::shared_ptr<const Program> programFor(const QString &work, const QString &formula,
                                              int provisionalType);

    // Values
    const QString &text(Value &v)
    {
        if (!v.hasText) {
            v.text = unitsText(v.units);
            v.hasText = true;
        }
        return v.text;
    }
    // The parse outcome is cached in numState, so a text is parsed at most once per value.
    bool tryNumber(Value &v, long double &out)
    {
        if (v.numState == 0)
            v.numState = tdv::formula::detail::readNumber(text(v), v.num) ? 1 : 2;
        out = v.num;
        return v.numState == 1;
    }
    // Fails with the offending text in the message.
    long double number(Value &v)
    {
        long double x = 0;
        if (!tryNumber(v, x))
            fail(QStringLiteral("Error, convert to numeric value:") + text(v));
        return x;
    }
    // Truncates toward zero after nudging 1e-7 away from zero, so 2.9999999999 gives 3 and
    // -2.9999999999 gives -3, while 2.5 gives 2.
    std::int64_t whole(Value &v)
    {
        long double x = number(v);
        x = std::trunc(x + (x >= 0 ? 1e-7L : -1e-7L));
        // Values of 9.2e18 or more in size fail, which keeps the int64 conversion in range; NaN
        // fails too.
        if (!(std::fabs(x) < 9.2e18L))
            failInvalid();
        return std::int64_t(x);
    }
    // roundNumber sets the stored form: units when the number fits, text otherwise; num holds the
    // rounded value, so later reads see the same number as the text shows.
    Value makeNumber(long double r)
    {
        FixedNumber f;
        if (!roundNumber(r, f))
            failInvalid();
        Value v;
        if (f.fits) {
            v.hasText = false;
            v.units = f.units;
        } else {
            v.text = f.text;
        }
        v.numState = 1;
        v.num = f.value;
        v.type = 1;
        return v;
    }
    // True is the number 1, false the number 0.
    Value makeBool(bool b) { return makeNumber(b ? 1 : 0); }
    // Fails when the text exceeds kMaxText.
    Value makeText(QString s, int type = 2)
    {
        if (s.size() > kMaxText)
            failInvalid();
        Value v;
        v.text = std::move(s);
        v.type = type;
        return v;
    }
    Value fromStored(const QString &raw, int slot);
    Value fromCallback(const QVariant &value);

    Value evalNode(int index);
    Value applyBinary(const Node &n, Value left);
    Value evalName(const Node &n);
    Value evalAssignment(const Node &n);
    Value callFunction(const Node &n);
    Value singleFunction(const Node &n, const FunctionInfo &f, Value &a);
    Value listFunction(const Node &n, const FunctionInfo &f, std::vector<Value> &values);
    Value nested(const QString &formula);
    long double dateStamp(Value &v);
};

// The counter lives in the family, so nested evaluations count toward the same limit; it is undone
// before failing because a throwing constructor gets no destructor call.
struct EvalDepth {
    explicit EvalDepth(Evaluation &e) : ev(e)
    {
        if (++ev.family.depth > kMaxEvalDepth) {
            --ev.family.depth;
            ev.failInvalid();
        }
    }
    ~EvalDepth() { --ev.family.depth; }
    Evaluation &ev;
};

// A text result that already starts and ends with the quote, once blanks are trimmed, is not
// quoted again.
bool isWrapped(const QString &result, QChar quote)
{
    const QString t = trimBlanks(result);
    return !t.isEmpty() && t.front() == quote && t.back() == quote;
}

// Whole exponents up to 1e18 use square-and-multiply, so 2^10 is computed by multiplication and
// 2^-2 as 1/4; other exponents go through exp(y·ln x).
long double power(long double base, long double exponent)
{
    if (exponent == 0)
        return 1;
    // Zero to a positive power is 0 without calling log.
    if (base == 0 && exponent > 0)
        return 0;
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 1e18L) {
        std::uint64_t k = std::uint64_t(std::fabs(exponent));
        long double r = 1;
        long double x = base;
        while (k != 0) {
            if (k & 1)
                r *= x;
            k >>= 1;
            if (k != 0)
                x *= x;
        }
        return exponent < 0 ? 1 / r : r;
    }
    return std::exp(exponent * std::log(base));
}

} // namespace

// Tries the last formula first, then the cache; on a miss it groups arguments, parses and caches
// the program.
std::shared_ptr<const Program> Evaluation::programFor(const QString &work, const QString &formula,
                                                      int provisionalType)
{
    if (family.lastProgram && family.lastText == work)
        return family.lastProgram;
    auto it = family.programs.constFind(work);
    if (it != family.programs.constEnd()) {
        family.lastText = work;
        family.lastProgram = it.value();
        return it.value();
    }
    auto program = std::make_shared<Program>();
    try {
        QString grouped = work;
        // Argument grouping runs only when the formula contains a comma.
        if (grouped.contains(QLatin1Char(',')) && !groupArguments(grouped, quote))
            throw ParseError{kInvalidFormula};
        Parser parser(grouped, formula, quote, *program);
        program->root = parser.parse(provisionalType);
    } catch (const ParseError &e) {
        program->error = e.message;
        program->nodes.clear();
        return program;
    }
    // A full cache is cleared whole, not trimmed entry by entry.
    if (family.programs.size() >= kCachedPrograms)
        family.programs.clear();
    family.programs.insert(work, program);
    family.lastText = work;
    family.lastProgram = program;
    return program;
}

bool Evaluation::calculate(const QString &formula, QString &result, int &type)
{
    error = false;
    message.clear();
    args.clear();
    // Provisional type: any quote character in the formula makes the result text.
    type = formula.contains(quote) ? 2 : 1;
    qsizetype end = formula.size();
    // Trailing spaces and semicolons are dropped, so a+1; and a+1 share one cache entry.
    while (end > 0 && (formula[end - 1] == QLatin1Char(' ') || formula[end - 1] == QLatin1Char(';')))
        --end;
    const QString work = formula.left(end);
    try {
        const std::shared_ptr<const Program> prog = programFor(work, formula, type);
        // Pending assignments are written on every run, even for a cached program, and before the
        // error check, so a formula that failed to parse still writes the ones it recorded.
        for (const auto &store : prog->stores)
            vars.SetVar(store.first, store.second);
        if (!prog->error.isEmpty())
            fail(prog->error);
        program = prog.get();
        Value v = evalNode(prog->root);
        program = nullptr;
        QString out = text(v);
        // Text results are wrapped in the quote unless already wrapped; with quote ' the text ab
        // comes out as 'ab'.
        if (v.type == 2 && !isWrapped(out, quote))
            out = quote + out + quote;
        result = out;
        type = v.type;
        return true;
    } catch (const Abort &) {
    } catch (const std::exception &) {
        if (!error) {
            error = true;
            message = kInvalidFormula;
        }
    }
    program = nullptr;
    args.clear();
    return false;
}

Value Evaluation::evalNode(int index)
{
    EvalDepth depth(*this);
    // A reference into the node array, which is const during evaluation and so does not move.
    const Node &n = program->nodes[size_t(index)];
    if (isBinary(n.kind)) {
        // Left operands are evaluated along the left spine without recursion:
        // a long chain "a + b + c ..." costs no stack.
        QVarLengthArray<int, 64> spine;
        int cur = index;
        while (isBinary(program->nodes[size_t(cur)].kind)) {
            spine.append(cur);
            cur = program->nodes[size_t(cur)].left;
        }
        Value acc = evalNode(cur);
        for (qsizetype k = spine.size() - 1; k >= 0; --k)
            acc = applyBinary(program->nodes[size_t(spine[k])], std::move(acc));
        return acc;
    }
    switch (n.kind) {
    case kNumber: {
        Value v;
        v.text = n.text;
        // The literal's number comes from parse time and is not parsed again.
        v.numState = n.numberOk ? 1 : 2;
        v.num = n.number;
        v.type = n.type;
        return v;
    }
    case kText: {
        Value v = makeText(n.text);
        v.type = n.type;
        return v;
    }
    case kSet: {
        Value v;
        // A set value keeps its brackets; only surrounding blanks are trimmed.
        v.text = trimBlanks(n.text);
        v.type = n.type;
        return v;
    }
    case kName:
        return evalName(n);
    case kAssign:
        return evalAssignment(n);
    case kNegate: {
        Value a = evalNode(n.left);
        // Negation makes its operand a number; a text operand fails.
        return makeNumber(-number(a));
    }
    case kFunction:
        return callFunction(n);
    default:
        fail(QStringLiteral("Internal error oper code ") + QString::number(n.kind));
    }
}

// The left operand arrives evaluated; and, or, comma and semicolon decide whether and when the
// right one is evaluated, the rest evaluate it first.
Value Evaluation::applyBinary(const Node &n, Value left)
{
    switch (n.kind) {
    // Truth is a number of at least 1, so 0.5 and 1 gives 0; a false left side skips the right
    // side.
    case kAnd: {
        bool result = false;
        if (number(left) >= 1) {
            Value right = evalNode(n.right);
            result = number(right) >= 1;
        }
        return makeBool(result);
    }
    // A true left side, 1 or more, skips the right side and gives 1.
    case kOr: {
        bool result = true;
        if (number(left) < 1) {
            Value right = evalNode(n.right);
            result = number(right) >= 1;
        }
        return makeBool(result);
    }
    // Comma keeps the left value and pushes the right one onto args; for copy((s),(1),(2)) the
    // spine yields s and pushes 1 then 2 for callFunction to collect.
    case kComma: {
        args.push_back(evalNode(n.right));
        left.type = n.type;
        return left;
    }
    // Both sides are evaluated, for effects such as assignments, and the right value is kept.
    case kSemicolon: {
        Value right = evalNode(n.right);
        right.type = n.type;
        return right;
    }
    default:
        break;
    }
    Value right = evalNode(n.right);
    switch (n.kind) {
    case kPlus:
        return makeNumber(number(left) + number(right));
    case kMinus:
        return makeNumber(number(left) - number(right));
    case kMul:
        return makeNumber(number(left) * number(right));
    case kDiv: {
        const long double a = number(left);
        const long double b = number(right);
        // A divisor under 1e-8 in size gives 0 instead of a quotient.
        return makeNumber(std::fabs(b) < 0.00000001L ? 0 : a / b);
    }
    case kPow: {
        const long double a = number(left);
        return makeNumber(power(a, number(right)));
    }
    case kIntDiv: {
        const std::int64_t a = whole(left);
        const std::int64_t b = whole(right);
        // Integer division by 0 gives 0.
        if (b == 0)
            return makeNumber(0);
        // The int64 minimum divided by -1 would overflow.
        if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
            failInvalid();
        // C++ division truncates toward zero: -7 div 2 is -3.
        return makeNumber((long double)(a / b));
    }
    case kMod: {
        const std::int64_t a = whole(left);
        const std::int64_t b = whole(right);
        if (b == 0)
            failInvalid();
        // Division by -1 leaves no remainder, so it gives 0 without computing min % -1; otherwise
        // the sign follows the dividend: -7 mod 3 is -1.
        return makeNumber(b == -1 ? 0 : (long double)(a % b));
    }
    case kConcat:
        return makeText(text(left) + text(right));
    // = and <> compare the texts exactly; only the ordering comparisons try numbers first.
    case kEq:
        return makeBool(text(left) == text(right));
    case kNe:
        return makeBool(text(left) != text(right));
    case kLt:
    case kLe:
    case kGt:
    case kGe: {
        long double a = 0;
        long double b = 0;
        int cmp = 0;
        // When both sides read as numbers they are compared as numbers, otherwise as locale-aware
        // text.
        if (tryNumber(left, a) && tryNumber(right, b))
            cmp = a < b ? -1 : (a > b ? 1 : 0);
        else
            cmp = QString::localeAwareCompare(text(left), text(right));
        switch (n.kind) {
        case kLt:
            return makeBool(cmp < 0);
        case kLe:
            return makeBool(cmp <= 0);
        case kGt:
            return makeBool(cmp > 0);
        default:
            return makeBool(cmp >= 0);
        }
    }
    // The right side has to be bracketed text such as [1, 2, 'a']; members are split at commas,
    // trimmed of spaces and of one quote at each end, and a trailing .00 or .0 is dropped on both
    // sides, so 2.0 in [2] is true.
    case kIn: {
        const QString set = text(right);
        if (!(set.startsWith(QLatin1Char('[')) && set.endsWith(QLatin1Char(']')) && set.size() >= 2))
            fail(QStringLiteral("Invalid parameter for operation in [..]"));
        QString item = text(left);
        if (item.endsWith(QLatin1String(".00")))
            item.chop(3);
        else if (item.endsWith(QLatin1String(".0")))
            item.chop(2);
        QStringList members = set.mid(1, set.size() - 2).split(QLatin1Char(','));
        for (QString &m : members) {
            qsizetype a = 0;
            qsizetype b = m.size();
            while (a < b && m[a] == QLatin1Char(' '))
                ++a;
            while (b > a && m[b - 1] == QLatin1Char(' '))
                --b;
            if (a < b && m[a] == quote)
                ++a;
            if (b > a && m[b - 1] == quote)
                --b;
            m = m.mid(a, b - a);
            if (m.endsWith(QLatin1String(".00")))
                m.chop(3);
            else if (m.endsWith(QLatin1String(".0")))
                m.chop(2);
        }
        return makeBool(members.contains(item));
    }
    case kLike:
    case kWildcard: {
        // For like, % becomes * and _ becomes ?, then both operators match through matchesMask; a
        // mask it calls invalid fails the formula.
        QString mask = text(right);
        if (n.kind == kLike) {
            mask.replace(QLatin1Char('%'), QLatin1Char('*'));
            mask.replace(QLatin1Char('_'), QLatin1Char('?'));
        }
        bool valid = true;
        const bool match = matchesMask(text(left), mask, valid);
        if (!valid)
            failInvalid();
        Value v = makeBool(match);
        v.type = n.type;
        return v;
    }
    default:
        fail(QStringLiteral("Internal error oper code ") + QString::number(n.kind));
    }
}

// A stored value that starts with the quote, after leading spaces, is text without its quotes; any
// other value has number type, and a slot above 0 supplies its parse from the store.
Value Evaluation::fromStored(const QString &raw, int slot)
{
    qsizetype start = 0;
    while (start < raw.size() && raw[start] == QLatin1Char(' '))
        ++start;
    if (start < raw.size() && raw[start] == quote) {
        qsizetype end = raw.size();
        // Without a closing quote, the rest after the opening quote is kept as is.
        if (end - start >= 2 && raw[end - 1] == quote)
            --end;
        return makeText(raw.mid(start + 1, end - start - 1));
    }
    Value v;
    v.text = start == 0 ? raw : raw.mid(start);
    // Slot 0, used when reading back an assignment, leaves the number to be parsed on demand.
    if (slot > 0) {
        v.numState = vars.slotNumber(slot, v.num) ? 1 : 2;
    }
    v.type = 1;
    return v;
}

// Only a value wrapped in the quote at both ends becomes text; anything else is given number type.
Value Evaluation::fromCallback(const QVariant &value)
{
    const QString s = value.toString();
    if (s.size() >= 2 && s.front() == quote && s.back() == quote)
        return makeText(s.mid(1, s.size() - 2));
    Value v;
    v.text = s;
    v.type = 1;
    return v;
}

Value Evaluation::evalName(const Node &n)
{
    const QString &name = n.text;
    // Names starting with '_' are built in; any other underscore name fails.
    if (name.startsWith(QLatin1Char('_'))) {
        if (n.key == QLatin1String("_LF"))
            return makeText(QStringLiteral("\r\n"));
        if (n.key == QLatin1String("_TB"))
            return makeText(QStringLiteral("\t"));
        if (n.key == QLatin1String("_PI")) {
            Value v;
            // Kept as text, parsed when used as a number.
            v.text = QStringLiteral("3.14159265");
            return v;
        }
        // _NOW, _DATE and _TIME read the current local date and time through the shared date
        // helpers.
        const QDateTime now = QDateTime::currentDateTime();
        const std::int64_t day = daysFromCivil(now.date().year(), now.date().month(), now.date().day());
        const std::int64_t ms = now.time().msecsSinceStartOfDay();
        if (n.key == QLatin1String("_NOW"))
            return makeText(dateText(day) + QLatin1Char(' ') + timeText(ms));
        if (n.key == QLatin1String("_DATE"))
            return makeText(dateText(day));
        if (n.key == QLatin1String("_TIME"))
            return makeText(timeText(ms));
        fail(QStringLiteral("Unknown variable:") + name);
    }
    // Apart from the built-ins, a variable name must start with an ASCII letter.
    if (!isAsciiLetter(name.isEmpty() ? QChar() : name[0]))
        fail(QStringLiteral("Unknown variable:") + name + QStringLiteral(", invalid character in name"));
    // The slot cached in the node is refreshed when the store's generation changes.
    if (n.slotGeneration != vars.generation()) {
        n.slot = vars.slotOfUpper(n.key);
        n.slotGeneration = vars.generation();
    }
    const int slot = n.slot;
    if (slot > 0)
        return fromStored(vars.slotValue(slot), slot);
    // When the store lacks the name, the callback is asked with the name as written; only found
    // decides whether its value is used.
    if (owner.OnGetVariable) {
        QVariant value;
        bool found = false;
        owner.OnGetVariable(owner, name, value, found, 0);
        if (found)
            return fromCallback(value);
    }
    fail(QStringLiteral("Unknown variable:") + name);
}

// Runs a formula as a full calculation with its own args and message but the same variables and
// family, so the parse cache and both depth counters are shared.
Value Evaluation::nested(const QString &formula)
{
    if (family.nesting >= kMaxNested)
        failInvalid();
    // Undoes the nesting count on return and when Abort passes through.
    struct Nesting {
        explicit Nesting(Family &f) : family(f) { ++family.nesting; }
        ~Nesting() { --family.nesting; }
        Family &family;
    } nesting(family);
    Evaluation inner(owner, vars, family, quote);
    QString result;
    int type = 1;
    // An inner failure becomes this evaluation's failure with the inner message.
    if (!inner.calculate(formula, result, type))
        fail(inner.message);
    // The value is the inner result text, quoted when it is text, with its type.
    Value v;
    v.text = result;
    v.type = type;
    return v;
}

// Evaluates the expression after := as a nested formula, stores the result text under the name as
// written and drops the pending @@ copy.
Value Evaluation::evalAssignment(const Node &n)
{
    Value v = nested(n.assignment.trimmed());
    vars.SetVar(n.text, v.text);
    vars.FreeVar(QStringLiteral("@@") + n.text);
    // The value read back as the variable reads.
    return fromStored(v.text, 0);
}

Value Evaluation::callFunction(const Node &n)
{
    const FunctionInfo &f = kFunctions[n.func];
    // One-argument functions evaluate their argument directly, without the args stack.
    if (f.minArgs == 0) {
        Value a = evalNode(n.left);
        return singleFunction(n, f, a);
    }
    // mark separates this call's arguments from those of calls still collecting around it; calls
    // inside the arguments push and pop above it.
    const size_t mark = args.size();
    Value markerValue;
    markerValue.marker = true;
    args.push_back(markerValue);
    // The first value is the leftmost argument; the comma nodes push the rest above the mark.
    Value first = evalNode(n.left);
    std::vector<Value> values;
    values.reserve(args.size() - mark);
    values.push_back(std::move(first));
    for (size_t k = mark + 1; k < args.size(); ++k)
        values.push_back(std::move(args[k]));
    // Removes this call's entries and its marker, restoring the stack for an enclosing call.
    args.resize(mark);
    if (!f.aggregate && values.size() > size_t(kMaxArgs))
        values.resize(size_t(kMaxArgs));
    // Arguments are trimmed of blanks, and a changed text drops its cached parse.
    for (Value &v : values) {
        if (v.hasText) {
            QString t = trimBlanks(v.text);
            if (t.size() != v.text.size()) {
                v.text = t;
                v.numState = 0;
            }
        }
    }
    if (values.empty() && f.aggregate)
        fail(QStringLiteral("Error, not enough params"));
    // Too few arguments fail: copy(s) fails since copy needs 2.
    if (int(values.size()) < f.minArgs)
        fail(QStringLiteral("Not enough params"));
    return listFunction(n, f, values);
}

long double Evaluation::dateStamp(Value &v)
{
    long double stamp = 0;
    // readDateText turns a date text into a stamp; a text it rejects fails the formula.
    if (!readDateText(text(v), stamp))
        failInvalid();
    return stamp;
}

Value Evaluation::singleFunction(const Node &n, const FunctionInfo &f, Value &a)
{
    auto num = [&](long double r) { return makeNumber(r); };
    switch (f.kind) {
    case 12:
        return num(std::sin(number(a)));
    case 11:
        return num(std::cos(number(a)));
    case 13:
        return num(std::tan(number(a)));
    case 14:
        // Kind 14 is 1/tan(x).
        return num(1 / std::tan(number(a)));
    case 20:
        return num(std::asin(number(a)));
    case 21:
        return num(std::acos(number(a)));
    case 22:
        return num(std::atan(number(a)));
    case 23:
        // pi/2 - atan(x), with pi taken as acos(-1).
        return num(std::acos(-1.0L) / 2 - std::atan(number(a)));
    case 24:
    case 25:
    case 26:
    case 27: {
        const long double x = number(a);
        const long double ep = std::exp(x);
        const long double en = std::exp(-x);
        const long double sh = (ep - en) / 2;
        const long double ch = (ep + en) / 2;
        // Kinds 24 to 27 give (e^x-e^-x)/2, (e^x+e^-x)/2, their quotient and its inverse.
        return num(f.kind == 24 ? sh : f.kind == 25 ? ch : f.kind == 26 ? sh / ch : ch / sh);
    }
    case 15:
        return num(std::fabs(number(a)));
    case 17:
        return num(std::sqrt(number(a)));
    case 18:
        return num(std::log(number(a)));
    case 19:
        return num(std::exp(number(a)));
    case 33: {
        const long double x = number(a);
        // The fraction keeps the sign: -2.5 gives -0.5.
        return num(x - std::trunc(x));
    }
    case 34: {
        const long double x = std::trunc(number(a));
        if (!(std::fabs(x) < 9.2e18L))
            failInvalid();
        return num(x);
    }
    case 16: {
        const long double x = number(a);
        return num(x < -0.0000001L ? -1 : (x > 0.00000001L ? 1 : 0));
    }
    case 28:
        // 1 for any number of 0 or more, so 0 gives 1.
        return makeBool(number(a) >= 0);
    case 47:
        // 1 when the number is below 1, so not(0.5) is 1.
        return makeBool(!(number(a) >= 1));
    case 198:
        // Uses whole, so 0.99999999 rounds to 1 and gives 1.
        return makeBool(whole(a) >= 1);
    case 35:
        // Counts UTF-16 code units.
        return num(text(a).size());
    case 44: {
        // Gives the first code unit; empty text gives an empty value of number type.
        const QString &t = text(a);
        if (t.isEmpty()) {
            Value v;
            v.type = 1;
            return v;
        }
        return num(t[0].unicode());
    }
    case 43: {
        const std::int64_t code = whole(a);
        // Codes outside 0 to 0xFFFF, or in the surrogate range, fail.
        if (code < 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
            failInvalid();
        return makeText(QString(QChar(char16_t(code))));
    }
    case 45:
        return makeText(text(a).toUpper());
    case 46:
        return makeText(text(a).toLower());
    case 41:
        return makeText(trimBlanks(text(a)));
    case 38: {
        const QString &t = text(a);
        qsizetype i = 0;
        while (i < t.size() && isBlankOrControl(t[i]))
            ++i;
        return makeText(t.mid(i));
    }
    case 39: {
        const QString &t = text(a);
        qsizetype e = t.size();
        while (e > 0 && isBlankOrControl(t[e - 1]))
            --e;
        return makeText(t.left(e));
    }
    case 196: {
        // Renders the value as text and marks it as text, so the result gets quoted.
        text(a);
        a.type = 2;
        return std::move(a);
    }
    case 197: {
        // Spaces are removed and a comma becomes a point: 1 234,5 reads as 1234.5.
        QString t = text(a);
        t.remove(QLatin1Char(' '));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        long double x = 0;
        if (!tdv::formula::detail::readNumber(t, x))
            fail(QStringLiteral("Error, convert to numeric value:") + t);
        return num(x);
    }
    case 42: {
        QString t = trimBlanks(text(a));
        // Surrounding brackets are stripped, so a set [a+1] is evaluated as a+1.
        if (t.size() >= 2 && t.front() == QLatin1Char('[') && t.back() == QLatin1Char(']'))
            t = t.mid(1, t.size() - 2);
        return nested(t);
    }
    case 29:
        return makeBool(vars.VarExists(text(a)));
    // Gives 1 when the variable existed and was freed, otherwise 0.
    case 30: {
        const QString name = text(a);
        if (!vars.VarExists(name))
            return makeBool(false);
        vars.FreeVar(name);
        return makeBool(true);
    }
    // Gives the number of days in the month that contains the given day number; the first day in
    // range gives 0.
    case 32: {
        const std::int64_t day = whole(a);
        if (day < kFirstDay || day > kLastDay)
            failInvalid();
        if (day == kFirstDay)
            return num(0);
        std::int64_t y = 0;
        int m = 0;
        int d = 0;
        civilFromDays(day, y, m, d);
        const std::int64_t first = daysFromCivil(y, m, 1);
        const std::int64_t next = m == 12 ? daysFromCivil(y + 1, 1, 1) : daysFromCivil(y, m + 1, 1);
        return num((long double)(next - first));
    }
    case 50:
    case 49:
    case 51:
    case 48: {
        std::int64_t day = 0;
        std::int64_t ms = 0;
        // The argument is date text, turned into a stamp and split into day number and
        // milliseconds.
        if (!splitStamp(dateStamp(a), day, ms))
            failInvalid();
        if (f.kind == 48) {
            // 1899-12-30 was a Saturday.
            std::int64_t w = ((day + 5) % 7 + 7) % 7; // Monday 0
            // Per the comment above, day 0 gives w = 5 and result 6, Monday being 1.
            return num((long double)(w + 1));
        }
        std::int64_t y = 0;
        int m = 0;
        int d = 0;
        civilFromDays(day, y, m, d);
        return num((long double)(f.kind == 50 ? y : f.kind == 49 ? m : d));
    }
    case 52:
    case 53:
    case 54: {
        std::int64_t day = 0;
        std::int64_t ms = 0;
        if (!splitStamp(dateStamp(a), day, ms))
            failInvalid();
        // From milliseconds since midnight: 45296000 gives hour 12, minute 34 and second 56.
        const std::int64_t part = f.kind == 52   ? ms / 3600000
                                  : f.kind == 53 ? ms / 60000 % 60
                                                 : ms / 1000 % 60;
        return num((long double)(part));
    }
    case 55:
        return num(dateStamp(a));
    case 56:
    case 57:
    // These take a numeric stamp, not date text, and render date, time or both.
    case 58: {
        std::int64_t day = 0;
        std::int64_t ms = 0;
        if (!splitStamp(number(a), day, ms))
            failInvalid();
        if (f.kind == 56)
            return makeText(dateText(day));
        if (f.kind == 57)
            return makeText(timeText(ms));
        return makeText(dateText(day) + QLatin1Char(' ') + timeText(ms));
    }
    default:
        break;
    }
    // Reached only for a kind without a case.
    fail(QStringLiteral("Internal error oper code ") + QString::number(n.kind));
}

Value Evaluation::listFunction(const Node &n, const FunctionInfo &f, std::vector<Value> &v)
{
    const int count = int(v.size());
    // A start below 1 is taken as 1.
    auto clampStart = [](std::int64_t s) { return s < 1 ? std::int64_t(1) : s; };
    switch (f.kind) {
    // copy takes start and length, copyto start and last position: copy('abcdef',2,3) is 'bcd',
    // copyto('abcdef',2,3) is 'bc'.
    case 60:
    case 61: {
        const QString &t = text(v[0]);
        const std::int64_t start = clampStart(whole(v[1]));
        std::int64_t last = 0;
        if (f.kind == 60) {
            const std::int64_t len = count > 2 ? whole(v[2]) : std::int64_t(t.size());
            if (start > t.size() || len < 1)
                return makeText(QString());
            last = start + std::min<std::int64_t>(len, t.size()) - 1;
        } else {
            last = count > 2 ? whole(v[2]) : std::int64_t(t.size());
            if (start > t.size() || last < start)
                return makeText(QString());
        }
        // The last position is clipped to the text's end.
        last = std::min<std::int64_t>(last, t.size());
        return makeText(t.mid(qsizetype(start - 1), qsizetype(last - start + 1)));
    }
    // 1-based position of the first occurrence, 0 when absent or when the searched part is empty.
    case 62: {
        const QString &part = text(v[0]);
        if (part.isEmpty())
            return makeNumber(0);
        return makeNumber((long double)(text(v[1]).indexOf(part) + 1));
    }
    // A start outside the text or a length below 1 leaves it unchanged: delete('abcdef',2,2) is
    // 'adef'.
    case 63: {
        QString t = text(v[0]);
        const std::int64_t start = whole(v[1]);
        const std::int64_t len = count > 2 ? whole(v[2]) : std::int64_t(t.size());
        if (start >= 1 && start <= t.size() && len > 0)
            t.remove(qsizetype(start - 1), qsizetype(std::min<std::int64_t>(len, t.size())));
        return makeText(t, n.type);
    }
    // A fourth argument of 1, the default, replaces every occurrence; a fifth of 1, also the
    // default, ignores case.
    case 64: {
        QString t = text(v[0]);
        const QString old = text(v[1]);
        const QString replacement = text(v[2]);
        const bool all = count > 3 ? whole(v[3]) == 1 : true;
        const Qt::CaseSensitivity cs =
            (count > 4 ? whole(v[4]) == 1 : true) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (old.isEmpty())
            return makeText(t);
        if (all) {
            // The result size is checked before replacing: replacing a with bb in aaa adds 3·(2-1)
            // code units.
            const qsizetype hits = t.count(old, cs);
            if (t.size() + hits * (replacement.size() - old.size()) > kMaxText)
                failInvalid();
            t.replace(old, replacement, cs);
        } else {
            const qsizetype at = t.indexOf(old, 0, cs);
            if (at >= 0)
                t.replace(at, old.size(), replacement);
        }
        return makeText(t);
    }
    // The position is clamped to 1..size+1: insert('abc','X',2) is 'aXbc'; empty text gives just
    // the part.
    case 70: {
        const QString t = text(v[0]);
        const QString part = text(v[1]);
        std::int64_t at = whole(v[2]);
        if (t.isEmpty())
            return makeText(part);
        at = std::clamp<std::int64_t>(at, 1, t.size() + 1);
        QString out = t;
        out.insert(qsizetype(at - 1), part);
        return makeText(out);
    }
    case 69:
        // 1 picks the second argument, any other number the third; the result is text.
        return makeText(whole(v[0]) == 1 ? text(v[1]) : text(v[2]));
    case 65:
    case 66:
    case 67:
    // Computed in double; maxval and minval start from the first value, sumval and avgval from 0,
    // so avgval(1,2,6) is 3.
    case 68: {
        double acc = 0;
        for (int k = 0; k < count; ++k) {
            const double x = double(number(v[size_t(k)]));
            if (k == 0 && f.kind != 67 && f.kind != 68)
                acc = x;
            else if (f.kind == 65)
                acc = std::max(acc, x);
            else if (f.kind == 66)
                acc = std::min(acc, x);
            else
                acc += x;
        }
        if (f.kind == 68)
            acc /= count;
        return makeNumber(acc);
    }
    case 71: {
        const std::int64_t value = whole(v[0]);
        // The base is clamped to 2..16; a negative value is written as '-' and its magnitude:
        // numbase(255,16) is 'FF'.
        const int base = int(std::clamp<std::int64_t>(whole(v[1]), 2, 16));
        std::uint64_t u = value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
        QString digits;
        do {
            digits.prepend(QLatin1Char("0123456789ABCDEF"[u % std::uint64_t(base)]));
            u /= std::uint64_t(base);
        } while (u != 0 && digits.size() < 32);
        if (value < 0)
            digits.prepend(QLatin1Char('-'));
        return makeText(digits);
    }
    // Leading zeros are skipped and digits read from the right: basenum('FF',16) is 255; a
    // character that is no digit, or a result below 1, gives an empty value.
    case 72: {
        QString t = text(v[0]);
        const int base = int(std::clamp<std::int64_t>(whole(v[1]), 2, 16));
        qsizetype i = 0;
        while (i < t.size() && t[i] == QLatin1Char('0'))
            ++i;
        long double result = 0;
        long double weight = 1;
        for (qsizetype k = t.size() - 1; k >= i; --k) {
            const char16_t c = t[k].toUpper().unicode();
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0) {
                Value empty;
                return empty;
            }
            result += digit * weight;
            weight *= base;
        }
        if (!(result >= 1)) {
            Value empty;
            return empty;
        }
        return makeNumber(result);
    }
    // Pads text on the left to a length of at most 255; with three arguments the second gives the
    // pad character, else a space: prefix(5,'0','42') is '00042'.
    case 226: {
        const std::int64_t length = std::min<std::int64_t>(whole(v[0]), 255);
        QChar pad = QLatin1Char(' ');
        QString t;
        if (count >= 3) {
            const QString &p = text(v[1]);
            if (!p.isEmpty())
                pad = p[0];
            t = text(v[2]);
        } else {
            t = text(v[1]);
        }
        if (t.size() < length)
            t.prepend(QString(qsizetype(length - t.size()), pad));
        return makeText(t);
    }
    default:
        break;
    }
    fail(QStringLiteral("Internal error, function with params"));
}

// Each calculator owns its own variables until ShareVariables points it elsewhere.
TCalcul::TCalcul() : m_ownVars(std::make_unique<TText>())
{
    m_vars = m_ownVars.get();
}

TCalcul::~TCalcul() = default;

void TCalcul::setQuoteChar(QChar quote)
{
    m_quote = quote;
}

// Drops the own store and uses the store the other calculator points at; that store stays owned
// elsewhere.
void TCalcul::ShareVariables(TCalcul &other)
{
    if (&other == this)
        return;
    m_ownVars.reset();
    m_vars = other.m_vars;
}

// The family survives between calls, so its cache serves later formulas; the outcome goes into the
// result members, the message included.
void TCalcul::Calculate(int tag, QString &result)
{
    m_tag = tag;
    // A changed quote character needs a new family, since cached trees were lexed with the old
    // one.
    if (!m_family || m_family->quote != m_quote) {
        m_family = std::make_unique<Family>();
        m_family->quote = m_quote;
    }
    Evaluation ev(*this, *m_vars, *m_family, m_quote);
    int type = 1;
    const bool ok = ev.calculate(m_formula, result, type);
    m_error = !ok;
    m_errorMessage = ev.message;
    m_resultType = type;
}
