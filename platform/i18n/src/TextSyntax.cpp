/*
 * Implements the line syntax shared by the translation store and the text library. splitTexts cuts
 * the part after '=' into bar-separated texts, bare or quoted, decoding backslash escapes through
 * decodeEscape. encodeText writes one text back so that splitTexts reads the same characters
 * again. splitLines and readLines turn a string or a UTF-8 file into lines with byte-order mark,
 * CR-LF endings and a final empty line removed, and readLines reports the failing line on bad
 * UTF-8.
 */
#include "platform/i18n/src/TextSyntax.h"

#include "platform/i18n/FileFormatError.h"

#include <QFile>
#include <QStringDecoder>

namespace tdv::i18n {

namespace detail {

namespace {

// Only space and tab count as blanks; other whitespace is kept as text.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Decodes the escape after a backslash at rest[i]; i is left on the escape's
// last character.
bool decodeEscape(QStringView rest, qsizetype &i, QChar *out, QString *error)
{
    // A backslash as the last character has nothing to escape and is an error.
    if (i + 1 >= rest.size()) {
        *error = QStringLiteral("a backslash ends the line (write \\\\ for a backslash)");
        return false;
    }
    // i moves onto the escaped character, so the caller's own ++i steps past the whole escape.
    const QChar c = rest[++i];
    switch (c.unicode()) {
    case u'\\':
    case u'|':
    case u'"':
        *out = c;
        return true;
    case u'r':
        *out = u'\r';
        return true;
    case u'n':
        *out = u'\n';
        return true;
    case u't':
        *out = u'\t';
        return true;
    // \s gives a space that survives the end-trimming of a bare text.
    case u's':
        *out = u' ';
        return true;
    default:
        *error = QStringLiteral("unknown escape \\%1 (write \\\\ for a backslash)").arg(c);
        return false;
    }
}

} // namespace

// Each pass reads one text and then consumes one bar. For example, ` a | "b " |` gives "a", "b "
// and a final empty text. An empty rest gives one empty text.
bool splitTexts(QStringView rest, QStringList *texts, QString *error)
{
    texts->clear();
    qsizetype i = 0;
    const qsizetype n = rest.size();
    for (;;) {
        while (i < n && isBlank(rest[i]))
            ++i;
        QString text;
        // A quote opens a quoted text only as the first non-blank character; a quote later in a
        // bare text is literal.
        if (i < n && rest[i] == u'"') {
            ++i;
            bool closed = false;
            for (; i < n; ++i) {
                QChar c = rest[i];
                if (c == u'"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == u'\\' && !decodeEscape(rest, i, &c, error))
                    return false;
                text += c;
            }
            if (!closed) {
                *error = QStringLiteral("quoted text without its closing quote");
                return false;
            }
            while (i < n && isBlank(rest[i]))
                ++i;
            // After a closing quote only blanks may come before the next bar or the end.
            if (i < n && rest[i] != u'|') {
                *error = QStringLiteral("text after a closing quote (separate texts with |)");
                return false;
            }
        } else {
            // Blanks at the end are dropped unless escaped: keep the length up
            // to the last character that counts.
            qsizetype kept = 0;
            for (; i < n && rest[i] != u'|'; ++i) {
                QChar c = rest[i];
                const bool escaped = c == u'\\';
                if (escaped && !decodeEscape(rest, i, &c, error))
                    return false;
                text += c;
                // Escaped characters always count, so `a\s` keeps "a " (kept becomes 2), while `a
                // ` is truncated to "a".
                if (escaped || !isBlank(c))
                    kept = text.size();
            }
            text.truncate(kept);
        }
        texts->append(text);
        if (i >= n)
            return true;
        ++i; // the separator; a text follows, possibly empty
    }
}

QString encodeText(const QString &text)
{
    // Quoting is needed when a blank at either end would be trimmed or a leading quote would open
    // a quoted form. For example, " hi" becomes "\" hi\"". Inside quotes a bar stays raw and a
    // quote is escaped; in the bare form it is the other way round.
    const bool quote =
        !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()) || text.front() == u'"');
    QString out;
    out.reserve(text.size() + 2);
    if (quote)
        out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'|':
            out += quote ? QStringLiteral("|") : QStringLiteral("\\|");
            break;
        case u'"':
            out += quote ? QStringLiteral("\\\"") : QStringLiteral("\"");
            break;
        default:
            out += c;
        }
    }
    if (quote)
        out += u'"';
    return out;
}

QStringList splitLines(const QString &text)
{
    QStringView view(text);
    // A leading U+FEFF byte-order mark is dropped, so it cannot end up in the first key.
    if (view.startsWith(QChar(0xFEFF)))
        view = view.mid(1);
    QStringList lines;
    for (QStringView line : view.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines.append(line.toString());
    }
    // The empty piece after a final newline is removed: "a\r\nb\n" gives "a" and "b".
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileFormatError(path, 0, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines;
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // A file saved in an old code page must not be read as garbled text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // A stateless decoder per line ties a decoding error to that line, reported as i + 1.
        QString text = decoder(line);
        if (decoder.hasError())
            throw FileFormatError(path, int(i + 1), QStringLiteral("is not UTF-8 text"));
        lines.append(text);
    }
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace detail
} // namespace tdv::i18n
