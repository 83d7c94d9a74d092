/*
 * Reads a line-based table definition text into a SchemaSet of TableDefs and answers
 * case-insensitive lookups of tables, fields and indexes in it. parse walks the lines once and
 * keeps one TableDef open between a "table" line and its "end" line. The table is appended to the
 * set only when "end" has checked it, so lookups by later lines see only completed tables. Each
 * field line goes through parseField, and any error throws an EngineError of code Config whose
 * text starts with the source name and line number. load reads a file as UTF-8 and hands it to
 * parse.
 */
#include "platform/db/Schema.h"

#include "platform/db/Errors.h"

#include <QFile>
#include <QRegularExpression>

namespace tdv::db {

// Drops a trailing ".db" in any case, so "Cust.DB" gives "Cust". Names without it, including an
// empty one, come back unchanged, and ".db" alone gives an empty name.
QString stripTableExtension(const QString &name)
{
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        return name.left(name.size() - 3);
    return name;
}

// Searches the base fields first and then the added ones, ignoring case. The parser refuses
// duplicate names across both lists, so at most one field can match.
const FieldDef *TableDef::field(const QString &n) const
{
    for (const FieldDef &f : fields)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0)
            return &f;
    for (const FieldDef &f : added)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// parse prepends the primary index, so when there is one it is found at the front.
const IndexDef *TableDef::primaryIndex() const
{
    for (const IndexDef &i : indexes)
        if (i.primary)
            return &i;
    return nullptr;
}

// Unnamed indexes, such as a primary declared without a name, are skipped, so an empty name never
// matches.
const IndexDef *TableDef::index(const QString &n) const
{
    for (const IndexDef &i : indexes)
        if (!i.name.isEmpty() && i.name.compare(n, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

// The lookup name may carry the .db extension: "Cust.db" and "cust" find the same table.
const TableDef *SchemaSet::table(const QString &name) const
{
    const QString bare = stripTableExtension(name);
    for (const TableDef &t : tables_)
        if (t.name.compare(bare, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

namespace {

// The message has the form source:line: text, for example "schema:12: bad size "0"".
[[noreturn]] void fail(const QString &source, int line, const QString &what)
{
    throw EngineError(ErrorCode::Config, QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(what));
}

// Reads, starting at token first, a name, a one-letter type and an optional positive size. Alpha
// must have a size, Blob and Graphic may have one, and every other type must have none. Any token
// after the size fails. For example "Code A 10" gives an Alpha of size 10, while "Qty S 4" is
// refused because Short takes no size.
FieldDef parseField(const QStringList &tok, int first, const QString &source, int line)
{
    if (tok.size() < first + 2)
        fail(source, line, QStringLiteral("field needs a name and a type"));
    FieldDef f;
    f.name = tok[first];
    const QString letter = tok[first + 1];
    if (letter.size() != 1)
        fail(source, line, QStringLiteral("unknown field type \"%1\"").arg(letter));
    f.type = typeFromLetter(letter[0]);
    if (f.type == FieldType::Unknown)
        fail(source, line, QStringLiteral("unknown field type \"%1\"").arg(letter));
    const bool sized =
        f.type == FieldType::Alpha || f.type == FieldType::Blob || f.type == FieldType::Graphic;
    if (tok.size() > first + 2) {
        bool ok = false;
        // A size that is not an integer, or is zero or negative, is refused, so a stored size is
        // either 0 (none given) or positive.
        f.size = tok[first + 2].toInt(&ok);
        if (!ok || f.size <= 0)
            fail(source, line, QStringLiteral("bad size \"%1\"").arg(tok[first + 2]));
    }
    if (f.type == FieldType::Alpha && f.size == 0)
        fail(source, line, QStringLiteral("alpha field %1 needs a size").arg(f.name));
    if (!sized && f.size != 0)
        fail(source, line, QStringLiteral("field %1 takes no size").arg(f.name));
    if (tok.size() > first + 3)
        fail(source, line, QStringLiteral("unexpected text after field %1").arg(f.name));
    return f;
}

} // namespace

// Lines are numbered from 1, and an empty sourceName is reported as "schema". Each line loses
// everything from its first '#' along with surrounding blanks, blank lines are skipped, and the
// first whitespace-separated token picks the action.
SchemaSet SchemaSet::parse(const QString &text, const QString &sourceName)
{
    const QString source = sourceName.isEmpty() ? QStringLiteral("schema") : sourceName;
    SchemaSet set;
    TableDef current;
    bool inTable = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList tok = line.split(ws, Qt::SkipEmptyParts);
        const QString kw = tok[0];
        // "table Cust.db password" starts a table with fileName "Cust.db", name "Cust" and
        // password set. A later option overrides an earlier one, so "password nopassword" leaves
        // the password off.
        if (kw == QLatin1String("table")) {
            if (inTable)
                fail(source, lineNo, QStringLiteral("table %1 is not ended").arg(current.fileName));
            if (tok.size() < 2)
                fail(source, lineNo, QStringLiteral("table needs a name"));
            current = TableDef{};
            current.fileName = tok[1];
            current.name = stripTableExtension(tok[1]);
            for (int k = 2; k < tok.size(); ++k) {
                if (tok[k] == QLatin1String("password"))
                    current.password = true;
                else if (tok[k] == QLatin1String("nopassword"))
                    current.password = false;
                else if (tok[k] == QLatin1String("upgradeonly"))
                    current.upgradeOnly = true;
                else
                    fail(source, lineNo, QStringLiteral("unknown table option \"%1\"").arg(tok[k]));
            }
            // Only tables already closed by end are in the set, so this catches a second
            // definition of a name, compared without extension and ignoring case.
            if (set.table(current.name))
                fail(source, lineNo, QStringLiteral("table %1 defined twice").arg(current.name));
            inTable = true;
            continue;
        }
        if (!inTable)
            fail(source, lineNo, QStringLiteral("\"%1\" outside a table").arg(kw));
        // An index may name base or added fields. The check runs here because added field lines
        // can come after the index lines.
        if (kw == QLatin1String("end")) {
            if (current.fields.isEmpty())
                fail(source, lineNo, QStringLiteral("table %1 has no field").arg(current.name));
            for (const IndexDef &idx : std::as_const(current.indexes))
                for (const QString &f : idx.fields)
                    if (!current.field(f))
                        fail(source, lineNo,
                             QStringLiteral("index of %1 names unknown field %2").arg(current.name, f));
            set.tables_.append(current);
            inTable = false;
        } else if (kw == QLatin1String("primary")) {
            if (current.primaryIndex())
                fail(source, lineNo, QStringLiteral("second primary index"));
            IndexDef idx;
            idx.primary = true;
            idx.unique = true;
            if (tok.size() == 2) {
                idx.fields = tok[1].split(QLatin1Char(';'));
            } else if (tok.size() == 3) {
                idx.name = tok[1];
                idx.fields = tok[2].split(QLatin1Char(';'));
            } else {
                fail(source, lineNo, QStringLiteral("primary takes [name] fields"));
            }
            // Prepended so the primary index comes first in the list whatever order the lines are
            // in.
            current.indexes.prepend(idx);
        } else if (kw == QLatin1String("index")) {
            if (tok.size() < 3)
                fail(source, lineNo, QStringLiteral("index takes a name and fields"));
            IndexDef idx;
            idx.name = tok[1];
            idx.fields = tok[2].split(QLatin1Char(';'));
            for (int k = 3; k < tok.size(); ++k) {
                if (tok[k] == QLatin1String("ci"))
                    idx.caseInsensitive = true;
                else if (tok[k] == QLatin1String("desc"))
                    idx.descending = true;
                else if (tok[k] == QLatin1String("unique"))
                    idx.unique = true;
                else
                    fail(source, lineNo, QStringLiteral("unknown index option \"%1\"").arg(tok[k]));
            }
            // Named indexes must differ ignoring case; the unnamed primary never collides here.
            if (current.index(idx.name))
                fail(source, lineNo, QStringLiteral("index %1 defined twice").arg(idx.name));
            current.indexes.append(idx);
        } else if (kw == QLatin1String("added")) {
            const FieldDef f = parseField(tok, 1, source, lineNo);
            if (current.field(f.name))
                fail(source, lineNo, QStringLiteral("field %1 defined twice").arg(f.name));
            current.added.append(f);
        } else {
            const FieldDef f = parseField(tok, 0, source, lineNo);
            if (current.field(f.name))
                fail(source, lineNo, QStringLiteral("field %1 defined twice").arg(f.name));
            if (!current.added.isEmpty())
                fail(source, lineNo, QStringLiteral("field %1 after the added fields").arg(f.name));
            current.fields.append(f);
        }
    }
    // A table with no end is reported at the last line number.
    if (inTable)
        fail(source, lines.size(), QStringLiteral("table %1 is not ended").arg(current.name));
    return set;
}

// A file that cannot be opened throws Config. The text is decoded as UTF-8, and the path serves as
// the source in error messages.
SchemaSet SchemaSet::load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EngineError(ErrorCode::Config, QStringLiteral("Cannot read schema file %1").arg(path));
    return parse(QString::fromUtf8(f.readAll()), path);
}

} // namespace tdv::db
