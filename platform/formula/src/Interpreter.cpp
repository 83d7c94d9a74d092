// The script interpreter: no tree, one scan over the text that moves back for
// loops and into procedure bodies for calls. Positions are kept 0-based and
// reported 1-based.

#include "platform/formula/Interpreter.h"

#include "platform/formula/Calcul.h"

namespace {

// Code units 0 to 13, such as tab, line feed and carriage return, count as blanks, and so does the
// space.
bool isSpaceOrControl(QChar c)
{
    return c.unicode() <= 13 || c == QLatin1Char(' ');
}

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

QString number(int position)
{
    return QString::number(position);
}

} // namespace

TInterpreter::TInterpreter() = default;
TInterpreter::~TInterpreter() = default;

// Only the first error is kept, so the message and position are those of the earliest failure.
void TInterpreter::setError(const QString &message, int position)
{
    if (m_error)
        return;
    m_error = true;
    m_errorMessage = message;
    m_errorPosition = position;
}

// Skips to just past the next quote of the same kind, with no escapes. An unclosed quote runs to
// the end of the script.
int TInterpreter::skipQuote(int i) const
{
    const QChar q = m_script[i];
    const int at = int(m_script.indexOf(q, i + 1));
    return at < 0 ? int(m_script.size()) : at + 1;
}

int TInterpreter::skipComment(int i) const
{
    const int at = int(m_script.indexOf(QLatin1String("*/"), i + 2));
    return at < 0 ? int(m_script.size()) : at + 2;
}

// Letters given in uppercase match either case, and other characters match exactly, so matches(i,
// "IF ") accepts "if " and "If ". Running off the end of the script is no match.
bool TInterpreter::matches(int i, const char *word) const
{
    const int n = int(m_script.size());
    for (int k = 0; word[k] != 0; ++k) {
        if (i + k >= n)
            return false;
        const QChar c = m_script[i + k];
        const char w = word[k];
        if (w >= 'A' && w <= 'Z') {
            if (c.unicode() != char16_t(w) && c.unicode() != char16_t(w - 'A' + 'a'))
                return false;
        } else if (c.unicode() != char16_t(w)) {
            return false;
        }
    }
    return true;
}

// The end of the script, a blank or '{' ends a keyword; ';' and '}' also end it when the flag is
// set.
bool TInterpreter::keywordEnds(int i, bool withSemicolonAndBraces) const
{
    if (i >= m_script.size())
        return true;
    const QChar c = m_script[i];
    if (isSpaceOrControl(c) || c == QLatin1Char('{'))
        return true;
    return withSemicolonAndBraces && (c == QLatin1Char(';') || c == QLatin1Char('}'));
}

// The stack grows 20 slots at a time. Slots above m_top keep their contents after a pop, and ELSE
// relies on this to find the IF block that was just closed.
void TInterpreter::push(const Block &block)
{
    ++m_top;
    if (m_top >= int(m_blocks.size()))
        m_blocks.resize(m_blocks.size() + 20);
    m_blocks[size_t(m_top)] = block;
}

// Searches from the top of the stack downward and returns -1 when no block of that kind is open.
int TInterpreter::nearest(int kind) const
{
    for (int k = m_top; k >= 0; --k) {
        if (m_blocks[size_t(k)].kind == kind)
            return k;
    }
    return -1;
}

// A pre-pass before running checks that braces balance outside quotes and comments. It also
// records each PROCEDURE name, uppercased, with the index of its '{'. A name must start with a
// letter or '_' and be followed, after blanks, by '{'.
bool TInterpreter::scanProcedures()
{
    m_procedures.clear();
    const int n = int(m_script.size());
    int count = 0;
    int i = 0;
    while (i < n) {
        const QChar c = m_script[i];
        if (isSpaceOrControl(c) || c == QLatin1Char(';')) {
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = skipQuote(i);
        } else if (c == QLatin1Char('/') && i + 1 < n && m_script[i + 1] == QLatin1Char('*')) {
            i = skipComment(i);
        } else if (c == QLatin1Char('{')) {
            ++count;
            ++i;
        } else if (c == QLatin1Char('}')) {
            if (--count < 0) {
                setError(QStringLiteral("Invalid syntax: count of angle brackets, from ") + number(i + 1),
                         i + 1);
                return false;
            }
            ++i;
        } else if ((c == QLatin1Char('P') || c == QLatin1Char('p')) && matches(i + 1, "ROCEDURE ")) {
            int k = i + 10;
            while (k < n && m_script[k] == QLatin1Char(' '))
                ++k;
            if (k >= n || !isNameStart(m_script[k])) {
                const QString found = k < n ? QString(m_script[k]) : QString();
                setError(QStringLiteral("Invalid first character in procedure name (") + found +
                             QStringLiteral(") from ") + number(k + 1),
                         k + 1);
                return false;
            }
            const int nameStart = k;
            while (k < n && isNameChar(m_script[k]))
                ++k;
            const QString name = m_script.mid(nameStart, k - nameStart).toUpper();
            while (k < n && m_script[k] == QLatin1Char(' '))
                ++k;
            if (k >= n || m_script[k] != QLatin1Char('{')) {
                setError(QStringLiteral("Invalid procedure definitions from ") + number(n), n);
                return false;
            }
            // Duplicate names are all kept, and EXEC uses the first. The scan goes on from the
            // next character, so the procedure's own braces are counted too.
            m_procedures.emplace_back(name, k);
            ++i;
        } else {
            ++i;
        }
    }
    if (count != 0) {
        setError(QStringLiteral("Invalid syntax: count of angle brackets, from ") + number(n), n);
        return false;
    }
    return true;
}

// Sends the text from m_statement up to end to the calculator as one formula, after dropping
// leading blanks, ';' and '{'. Blank text succeeds without a call. Errors report the 1-based start
// of the statement. This method does not move m_statement; each caller sets it.
bool TInterpreter::runStatement(int end)
{
    if (end <= m_statement)
        return true;
    QString text = m_script.mid(m_statement, end - m_statement).trimmed();
    qsizetype lead = 0;
    while (lead < text.size() &&
           (text[lead].unicode() <= 32 || text[lead] == QLatin1Char(';') || text[lead] == QLatin1Char('{')))
        ++lead;
    text = text.mid(lead);
    if (text.isEmpty())
        return true;
    try {
        m_calcul->setFormula(text);
        QString result;
        m_calcul->Calculate(0, result);
    } catch (const std::exception &) {
        setError(QStringLiteral("Invalid formula:") + text, m_statement + 1);
        return false;
    }
    if (m_calcul->error()) {
        setError(m_calcul->errorMessage() + QLatin1Char('\n') + QStringLiteral(" formula:") + text,
                 m_statement + 1);
        return false;
    }
    return true;
}

// The condition is wrapped in logic(...), and callers compare the text result: IF runs its block
// only on "1", while WHILE goes on for any result other than "0".
bool TInterpreter::condition(const QString &text, QString &result)
{
    m_calcul->setFormula(QStringLiteral("logic(") + text + QLatin1Char(')'));
    m_calcul->Calculate(0, result);
    return !m_calcul->error();
}

// Finds THEN or DO after a condition, skipping quoted text and comments; a ';', '{' or '}' found
// first is an error. The keyword counts only with a blank, ')' or ';' before it and a blank or '{'
// after it, and the next non-blank must be '{'. For "IF x>1 THEN {", cond is "x>1" and after
// points just past THEN, leaving the '{' for Execute to count.
bool TInterpreter::findKeyword(int start, const char *keyword, QString &cond, int &after, QString &message)
{
    const int n = int(m_script.size());
    const QString word = QLatin1String(keyword);
    int i = start;
    while (i < n) {
        const QChar c = m_script[i];
        if (c.unicode() <= 13) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = skipQuote(i);
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && m_script[i + 1] == QLatin1Char('*')) {
            i = skipComment(i);
            continue;
        }
        if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            message = QStringLiteral("Syntax error from ") + number(i + 1);
            return false;
        }
        if (matches(i, keyword)) {
            const QChar before = i > 0 ? m_script[i - 1] : QChar(u' ');
            const bool beforeOk =
                isSpaceOrControl(before) || before == QLatin1Char(')') || before == QLatin1Char(';');
            const int end = i + int(word.size());
            const bool afterOk =
                end >= n || isSpaceOrControl(m_script[end]) || m_script[end] == QLatin1Char('{');
            if (beforeOk && afterOk) {
                int k = end;
                while (k < n && isSpaceOrControl(m_script[k]))
                    ++k;
                if (k >= n || m_script[k] != QLatin1Char('{')) {
                    message = QStringLiteral("Incorrect syntax:") + word +
                              QStringLiteral(" lack \"{\" form ") + number(k + 1);
                    return false;
                }
                cond = m_script.mid(start, i - start).trimmed();
                after = end;
                return true;
            }
        }
        ++i;
    }
    message = QStringLiteral("Incorrect syntax: lack \"") + word + QStringLiteral("\" key word from ") +
              number(start + 1);
    return false;
}

QString TInterpreter::overflowMessage() const
{
    return QStringLiteral("Overflow WHILE count limit (set max. ") + number(m_whileLimit) + QLatin1Char(')');
}

// One shared budget covers WHILE repeats, CONTINUE repeats and EXEC calls over the whole run;
// Execute resets it.
bool TInterpreter::countStep()
{
    return ++m_steps <= m_stepLimit;
}

QString TInterpreter::stepOverflowMessage(int position) const
{
    return QStringLiteral("Overflow script step limit (set max. ") + number(m_stepLimit) +
           QStringLiteral(") from ") + number(position);
}

// Turns a loop into a plain inactive block: the rest of the body is scanned without running, and
// its closing brace pops it the way it pops an IF.
void TInterpreter::passOver(Block &loop)
{
    loop.active = false;
    loop.kind = 0;
}

// The pending statement runs only when the top block is active. Depth drops for every '}', but
// only the brace that closes the top block's own body, at the block's depth plus one, ends or
// repeats that block. Braces of nested plain groups just continue.
bool TInterpreter::closeBrace()
{
    const int at = m_pos;
    Block &top = m_blocks[size_t(m_top)];
    if (top.active && !runStatement(at))
        return false;
    m_statement = at + 1;
    const int before = m_depth--;
    if (m_depth < 0) {
        setError(QStringLiteral("Incorrect syntax ?} from ") + number(at + 1), at + 1);
        return false;
    }
    m_pos = at + 1;
    if (before != top.depth + 1)
        return true;
    if (top.kind == 1) {
        QString result;
        if (!condition(top.condition, result)) {
            setError(m_calcul->errorMessage(), top.bodyStart + 1);
            return false;
        }
        if (result != QLatin1String("0")) {
            if (++top.count > m_whileLimit) {
                setError(overflowMessage(), top.conditionStart + 1);
                return false;
            }
            if (!countStep()) {
                setError(stepOverflowMessage(top.conditionStart + 1), top.conditionStart + 1);
                return false;
            }
            // Repeating jumps back to just after "WHILE ". The condition text is rescanned but not
            // run, its '{' raises the depth again, and m_statement restarts at the body.
            m_pos = top.conditionStart;
            m_statement = top.bodyStart;
            return true;
        }
        // Passed over once more without running; its closing brace removes it.
        passOver(top);
        m_pos = top.conditionStart;
        return true;
    }
    // The brace that closes a procedure body returns to the caller just after the EXEC name and
    // pops the call block.
    if (top.kind == -1) {
        m_pos = top.returnPosition;
        m_statement = top.returnPosition;
        --m_top;
        return true;
    }
    // Any other block, such as an IF, an ELSE or a passed-over loop, is popped. Block 0 is the
    // base of the stack and is never removed here.
    if (m_top > 0)
        --m_top;
    return true;
}

// Called only while the top block is active, at a character that may begin a keyword; each keyword
// first runs the statement text pending before it. It returns Jumped after moving m_pos itself,
// Next when no keyword starts here so the caller moves one character, and Stop on an error or END.
TInterpreter::Step TInterpreter::keyword()
{
    const int i = m_pos;
    const int n = int(m_script.size());
    const QChar c = m_script[i];
    const char16_t first = c.toUpper().unicode();
    auto stop = [&](const QString &message, int position) {
        setError(message, position);
        return Step::Stop;
    };

    if (first == 'I' && matches(i, "IF ")) {
        if (!runStatement(i))
            return Step::Stop;
        QString cond;
        QString message;
        int after = 0;
        if (!findKeyword(i + 3, "THEN", cond, after, message))
            return stop(message, i + 1);
        if (cond.isEmpty() || cond == QLatin1String(";"))
            return stop(QStringLiteral("Incorrect syntax IF ... THEN from ") + number(i + 1), i + 1);
        QString result;
        if (!condition(cond, result))
            return stop(m_calcul->errorMessage() + QLatin1Char('\n') + QStringLiteral("Formula:") + cond,
                        i + 1);
        Block b;
        b.depth = m_depth;
        // An IF block is active only when the condition gives exactly "1"; an inactive block is
        // still pushed so its braces are tracked.
        b.active = result == QLatin1String("1");
        push(b);
        m_pos = m_statement = after;
        return Step::Jumped;
    }
    if (first == 'E' && matches(i, "ELSE") && i + 4 < n && keywordEnds(i + 4, false)) {
        if (!runStatement(i))
            return Step::Stop;
        int k = i - 1;
        while (k >= 0 && isSpaceOrControl(m_script[k]))
            --k;
        if (k < 0 || m_script[k] != QLatin1Char('}'))
            return stop(QStringLiteral("Incorrect syntax:  lack \"}\" before ELSE from ") + number(i + 1),
                        i + 1);
        int a = i + 4;
        while (a < n && isSpaceOrControl(m_script[a]))
            ++a;
        if (a >= n || m_script[a] != QLatin1Char('{'))
            return stop(QStringLiteral("Incorrect syntax: lack \"{\" after ELSE from ") + number(a + 1),
                        i + 1);
        // After the IF's closing brace has popped its block, that block still sits one slot above
        // m_top. ELSE must find a kind 0 block of the same depth there, and it pushes a copy with
        // the opposite active flag.
        const size_t closed = size_t(m_top + 1);
        if (closed >= m_blocks.size() || m_blocks[closed].kind != 0 || m_blocks[closed].depth != m_depth)
            return stop(QStringLiteral("Incorrect syntax ?ELSE from ") + number(i + 1), i + 1);
        Block b = m_blocks[closed];
        b.active = !b.active;
        push(b);
        m_pos = m_statement = i + 4;
        return Step::Jumped;
    }
    if (first == 'W' && matches(i, "WHILE ")) {
        if (!runStatement(i))
            return Step::Stop;
        Block b;
        b.depth = m_depth;
        QString cond;
        QString message;
        int after = 0;
        if (!findKeyword(i + 6, "DO", cond, after, message))
            return stop(message, i + 1);
        if (cond.isEmpty() || cond == QLatin1String(";"))
            return stop(QStringLiteral("Incorrect syntax WHILE ?... DO from ") + number(i + 1), i + 1);
        b.kind = 1;
        // conditionStart is just past "WHILE ", so every later repeat resumes there rather than at
        // the keyword, and bodyStart keeps the condition out of the statement text.
        b.conditionStart = i + 6;
        b.bodyStart = after;
        b.condition = cond;
        QString result;
        if (!condition(cond, result))
            return stop(m_calcul->errorMessage() + QLatin1Char('\n') + QStringLiteral("Formula:") + cond,
                        i + 1);
        if (result == QLatin1String("0"))
            passOver(b);
        push(b);
        m_pos = m_statement = after;
        return Step::Jumped;
    }
    const bool isBreak = first == 'B' && matches(i, "BREAK") && keywordEnds(i + 5, true);
    const bool isContinue = first == 'C' && matches(i, "CONTINUE") && keywordEnds(i + 8, true);
    if (isBreak || isContinue) {
        if (!runStatement(i))
            return Step::Stop;
        // Outside any WHILE, BREAK and CONTINUE are skipped without effect.
        const int k = nearest(1);
        if (k < 0) {
            m_pos = m_statement = i + (isBreak ? 5 : 8);
            return Step::Jumped;
        }
        // Every block above the loop is dropped, including IF blocks and calls opened inside it,
        // and scanning resumes at the condition as a closing brace would. BREAK always passes the
        // loop over, while CONTINUE re-evaluates its condition and counts against both limits.
        m_top = k;
        Block &loop = m_blocks[size_t(k)];
        bool again = false;
        if (isContinue) {
            QString result;
            if (!condition(loop.condition, result))
                return stop(m_calcul->errorMessage() + QLatin1Char('\n') + QStringLiteral("Formula:") +
                                loop.condition,
                            i + 1);
            again = result != QLatin1String("0");
        }
        m_pos = loop.conditionStart;
        m_statement = loop.bodyStart;
        m_depth = loop.depth;
        if (!again)
            passOver(loop);
        else if (++loop.count > m_whileLimit) // a loop that only ever continues is bounded too
            return stop(overflowMessage(), loop.conditionStart + 1);
        else if (!countStep())
            return stop(stepOverflowMessage(loop.conditionStart + 1), loop.conditionStart + 1);
        return Step::Jumped;
    }
    if (first == 'E' && matches(i, "EXEC ")) {
        if (!runStatement(i))
            return Step::Stop;
        int k = i + 5;
        while (k < n && m_script[k] == QLatin1Char(' '))
            ++k;
        const int nameStart = k;
        while (k < n && isNameChar(m_script[k]))
            ++k;
        const QString name = m_script.mid(nameStart, k - nameStart).toUpper();
        int body = -1;
        if (!name.isEmpty() && isNameStart(name[0])) {
            for (const auto &p : m_procedures) {
                if (p.first == name) {
                    body = p.second;
                    break;
                }
            }
        }
        if (body < 0)
            return stop(QStringLiteral("Invalid EXEC procedure name from ") + number(i + 1), i + 1);
        // The call depth is the number of call blocks (kind -1) on the stack, so each level of
        // recursion counts.
        int calls = 0;
        for (int b = 0; b <= m_top; ++b)
            calls += m_blocks[size_t(b)].kind == -1 ? 1 : 0;
        if (calls >= m_callLimit)
            return stop(QStringLiteral("Overflow EXEC call depth limit (set max. ") + number(m_callLimit) +
                            QStringLiteral(") from ") + number(i + 1),
                        i + 1);
        if (!countStep())
            return stop(stepOverflowMessage(i + 1), i + 1);
        Block call;
        call.depth = m_depth;
        call.kind = -1;
        // The call returns just after the procedure name, and m_statement moves there too, so the
        // name is never run as a formula. Jumping to the body's '{' lets Execute count its depth.
        call.returnPosition = k;
        push(call);
        m_pos = m_statement = body;
        return Step::Jumped;
    }
    if (first == 'E' && matches(i, "EXIT") && keywordEnds(i + 4, true)) {
        if (!runStatement(i))
            return Step::Stop;
        // EXIT leaves the nearest call and drops the blocks opened inside it. With no call on the
        // stack, it ends the script without an error.
        const int k = nearest(-1);
        if (k < 0)
            return Step::Stop;
        const Block &call = m_blocks[size_t(k)];
        m_pos = m_statement = call.returnPosition;
        m_depth = call.depth;
        m_top = k - 1;
        return Step::Jumped;
    }
    if (first == 'B' && matches(i, "BEEP") && keywordEnds(i + 4, true)) {
        if (!runStatement(i))
            return Step::Stop;
        if (OnBeep)
            OnBeep();
        m_pos = m_statement = i + 4;
        return Step::Jumped;
    }
    // END. must be followed by a blank, ';' or the end of the script. The statement before it
    // still runs, and any error it raises is recorded before stopping.
    if (first == 'E' && matches(i, "END.")) {
        const int e = i + 4;
        if (e >= n || isSpaceOrControl(m_script[e]) || m_script[e] == QLatin1Char(';')) {
            runStatement(i);
            return Step::Stop;
        }
    }
    return Step::Next;
}

void TInterpreter::Execute()
{
    m_error = false;
    m_errorMessage.clear();
    m_errorPosition = 0;
    if (!m_calcul) {
        setError(QStringLiteral("Errro, CALCUL object is nil"), 0);
        return;
    }
    if (!scanProcedures())
        return;
    // Block 0 is the base that the script's top level runs in, and the stack starts fresh for each
    // run.
    m_blocks.assign(20, Block());
    m_steps = 0;
    m_top = 0;
    m_depth = 0;
    m_statement = 0;
    m_pos = 0;
    const int n = int(m_script.size());
    while (m_pos < n) {
        const QChar c = m_script[m_pos];
        // A ';' does not end a statement here. The pending text from m_statement reaches the
        // calculator only at a keyword or a closing brace, so text with several ';' is sent as one
        // formula.
        if (isSpaceOrControl(c) || c == QLatin1Char(';')) {
            ++m_pos;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            m_pos = skipQuote(m_pos);
        } else if (c == QLatin1Char('/') && m_pos + 1 < n && m_script[m_pos + 1] == QLatin1Char('*')) {
            // The statement text restarts after a comment, so the comment never reaches the
            // calculator.
            m_pos = m_statement = skipComment(m_pos);
        } else if (c == QLatin1Char('{')) {
            ++m_depth;
            ++m_pos;
        } else if (c == QLatin1Char('}')) {
            if (!closeBrace())
                return;
        } else if (m_blocks[size_t(m_top)].active) {
            const Step step = keyword();
            if (step == Step::Stop)
                return;
            if (step == Step::Next)
                ++m_pos;
        } else {
            ++m_pos;
        }
    }
}
