/*
 * Reads, edits and writes an INI settings file while keeping its layout: comments, blank lines,
 * key order and the spelling of names survive a load and save. reload decodes the file as UTF-8,
 * or as Latin-1 when that fails, and splits it into sections of lines. Each line is either a key
 * with its value or a raw line kept as written. A first section with a null name holds what comes
 * before any header. Section and key look-ups ignore letter case and take the first match. Writes
 * change only the model in memory; nothing reaches the disk until save writes the whole text as
 * UTF-8.
 */
#include "platform/os/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

#include <stdexcept>

namespace tdv::os {

namespace {
// Key lines keep only key and value, so their spacing and quotes are rebuilt on save. Any other
// line, such as a comment, a blank or a line without '=', is kept unchanged in raw.
struct Line {
    enum Kind { Other, Key } kind = Other;
    QString key;   // as written
    QString value; // for Key lines
    QString raw;   // for Other lines
};
struct Section {
    QString name; // empty for lines before the first header
    QList<Line> lines;
};
// Values are read as Windows reads them: spaces around the value dropped,
// then one pair of matching quotes around it. A value that would lose
// something that way (spaces at either end, or quotes of its own around it)
// is written between double quotes, which every such reader removes.
QString unquoted(const QString &trimmed)
{
    // Example: "a b" in double quotes gives a b, and 'x' gives x. A lone quote, or a value whose
    // two ends are different quotes, stays as it is.
    if (trimmed.size() >= 2 && (trimmed.front() == u'"' || trimmed.front() == u'\'') &&
        trimmed.back() == trimmed.front())
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

QString quotedWhenNeeded(const QString &value)
{
    // Example: " a" trims to "a", which differs from the value, so it is written as " a" inside
    // double quotes. 'x' unquotes to x, so it too is wrapped in double quotes and reads back as
    // 'x'. A plain abc is written bare.
    return unquoted(value.trimmed()) == value ? value : QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

struct IniFile::Data {
    QString path;
    bool exists = false;
    QList<Section> sections;

    // The null-name test keeps the leading section out of every look-up, so find("") reaches only
    // a section written as "[]".
    Section *find(const QString &name)
    {
        for (auto &s : sections)
            if (!s.name.isNull() && s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }
    // Shares the non-const search; nothing is modified through the cast.
    const Section *find(const QString &name) const { return const_cast<Data *>(this)->find(name); }
    static Line *findKey(Section &s, const QString &key)
    {
        for (auto &l : s.lines)
            if (l.kind == Line::Key && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return &l;
        return nullptr;
    }
};

IniFile::IniFile(const QString &path) : d_(std::make_unique<Data>())
{
    d_->path = path;
    // The file is read at once. A missing or unreadable file leaves only the empty leading
    // section, and writes then build the content from nothing.
    reload();
}

IniFile::~IniFile() = default;

QString IniFile::path() const
{
    return d_->path;
}
bool IniFile::exists() const
{
    return d_->exists;
}

void IniFile::reload()
{
    d_->sections.clear();
    d_->sections.append(Section{}); // lines before the first header; name is null
    QFile f(d_->path);
    // Records the file's presence even when it cannot be opened for reading.
    d_->exists = f.exists();
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    // The whole file is decoded in one pass, so a single invalid sequence anywhere switches all of
    // it to Latin-1.
    QString text = decoder(bytes);
    if (decoder.hasError()) // files written by older Windows installations are ANSI
        text = QString::fromLatin1(bytes);
    // Splitting on '\n' and then dropping a trailing '\r' reads both LF and CRLF files. The empty
    // item left after a final newline is skipped below, so save adds no extra blank line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == lines.size() - 1 && line.isEmpty())
            break; // the final newline
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            Section s;
            // The header is found on the trimmed line and its name is trimmed again, so "[ Main ]"
            // names the section Main.
            s.name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // mid() of "[]" yields a null string. Making it empty keeps that header from being
            // taken for the headerless leading section.
            if (s.name.isNull())
                s.name = QLatin1String("");
            d_->sections.append(s);
            continue;
        }
        Line l;
        const int eq = line.indexOf(QLatin1Char('='));
        // eq > 0 means text before the '=', so a line starting with '=' stays raw. The key ends at
        // the first '=', so a value may itself contain '='.
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';')) && !trimmed.startsWith(QLatin1Char('#'))) {
            l.kind = Line::Key;
            l.key = line.left(eq).trimmed();
            l.value = unquoted(line.mid(eq + 1).trimmed());
        } else {
            l.raw = line;
        }
        d_->sections.last().lines.append(l);
    }
}

QString IniFile::toText() const
{
    QString out;
    for (const auto &s : d_->sections) {
        // The leading section has no header line, so its lines are written first, exactly as they
        // were read.
        if (!s.name.isNull())
            out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const auto &l : s.lines)
            out += (l.kind == Line::Key ? l.key + QLatin1Char('=') + quotedWhenNeeded(l.value) : l.raw) +
                   QLatin1Char('\n');
    }
    return out;
}

bool IniFile::save() const
{
    // QSaveFile replaces the file only on commit, so a failed save leaves the previous file in
    // place. The exists flag can change here because it lives behind the data pointer.
    QSaveFile f(d_->path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(toText().toUtf8());
    if (!f.commit())
        return false;
    d_->exists = true;
    return true;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const auto &s : d_->sections)
        if (!s.name.isNull())
            out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = d_->find(section))
        for (const auto &l : s->lines)
            if (l.kind == Line::Key)
                out << l.key;
    return out;
}

bool IniFile::hasSection(const QString &section) const
{
    return d_->find(section) != nullptr;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    Section *s = d_->find(section);
    return s && Data::findKey(*s, key);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    Section *s = d_->find(section);
    if (!s)
        return def;
    const Line *l = Data::findKey(*s, key);
    return l ? l->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    // An absent key reads as an empty string, which toInt rejects, so def is returned. A value
    // such as 12abc gives def too.
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Only the eight words below count, in any letter case. Anything else, including an absent
    // key, gives def.
    const QString v = readString(section, key).trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes") ||
        v == QLatin1String("on"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no") ||
        v == QLatin1String("off"))
        return false;
    return def;
}

namespace {

bool hasLineBreak(const QString &text)
{
    // Besides LF and CR, this refuses the other characters that can end a text line (vertical tab,
    // form feed, U+0085, U+2028, U+2029) and NUL.
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029) ||
            c == QLatin1Char('\v') || c == QLatin1Char('\f') || c == QChar(0x85) || c.isNull())
            return true;
    return false;
}

[[noreturn]] void refuse(const QString &what, const QString &text)
{
    // At most the first 60 characters of the refused text go into the message.
    throw std::invalid_argument(QStringLiteral("%1 \"%2\" cannot be written to a settings file")
                                    .arg(what, text.left(60))
                                    .toStdString());
}

} // namespace

void IniFile::checkEntry(const QString &section, const QString &key, const QString &value)
{
    // A line break would end the line early: what follows would be read
    // back as keys or sections of its own.
    if (hasLineBreak(section) || section.contains(QLatin1Char(']')))
        refuse(QStringLiteral("The section name"), section);
    // A key is refused if it is empty after trimming or contains '=', since reading splits at the
    // first '='. It is also refused if it would start like a header or a comment line.
    const QString trimmedKey = key.trimmed();
    if (trimmedKey.isEmpty() || hasLineBreak(key) || key.contains(QLatin1Char('=')) ||
        trimmedKey.startsWith(QLatin1Char('[')) || trimmedKey.startsWith(QLatin1Char(';')) ||
        trimmedKey.startsWith(QLatin1Char('#')))
        refuse(QStringLiteral("The key"), key);
    if (hasLineBreak(value))
        refuse(QStringLiteral("The value of ") + key, QString());
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Checks come first: an entry that throws leaves the model unchanged.
    checkEntry(section, key, value);
    Section *s = d_->find(section);
    if (!s) {
        Section ns;
        // A new section is added at the end of the file with the name exactly as given.
        ns.name = section;
        d_->sections.append(ns);
        s = &d_->sections.last();
    }
    if (Line *l = Data::findKey(*s, key)) {
        // An existing key keeps its spelling and position; only its value changes.
        l->value = value;
        return;
    }
    Line l;
    l.kind = Line::Key;
    l.key = key;
    l.value = value;
    // Keep trailing blank lines of the section after its keys.
    int at = s->lines.size();
    // Example: with lines a=1, ;c, blank, blank, the new key goes in at index 2. The two blank
    // lines stay between it and the next header.
    while (at > 0 && s->lines[at - 1].kind == Line::Other && s->lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s->lines.insert(at, l);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    // Booleans are written as 1 and 0, which readBool reads back.
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = d_->find(section);
    if (!s)
        return;
    // Only the first matching key is removed, the same one the look-ups see.
    for (int i = 0; i < s->lines.size(); ++i)
        if (s->lines[i].kind == Line::Key && s->lines[i].key.compare(key, Qt::CaseInsensitive) == 0) {
            s->lines.removeAt(i);
            return;
        }
}

void IniFile::eraseSection(const QString &section)
{
    // Only the first section with that name is removed. A later section with the same name then
    // becomes the one that look-ups find.
    for (int i = 0; i < d_->sections.size(); ++i)
        if (!d_->sections[i].name.isNull() &&
            d_->sections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            d_->sections.removeAt(i);
            return;
        }
}

} // namespace tdv::os
