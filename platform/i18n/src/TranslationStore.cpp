/*
 * Holds translations grouped in [Section] modules, each mapping keys to up to LanguageCount texts
 * in the order French, English, Arabic. parse reads the shared text syntax line by line and throws
 * FileFormatError with the line number on the first fault, replacing the stored tables only when
 * the whole text succeeds. Section order and each section's key order are kept alongside the
 * hashes, so toText writes sections and keys back in file order, and setTexts appends new ones at
 * the end. Lookups fall back to the French text when the requested one is empty or the language is
 * invalid.
 */
#include "platform/i18n/TranslationStore.h"

#include "platform/i18n/src/TextSyntax.h"

namespace tdv::i18n {

namespace {

// The first character must be a letter or '_'. Every character must be an ASCII letter or digit,
// '_' or, for keys, '.', so "Main.ok" passes as a key while "a..b", "a." and ".a" fail.
bool isName(QStringView name, bool allowDots)
{
    if (name.isEmpty() || !(name.front().isLetter() || name.front() == u'_'))
        return false;
    for (const QChar c : name) {
        const bool ok = (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' || (allowDots && c == u'.');
        if (!ok)
            return false;
    }
    return !(allowDots && (name.endsWith(u'.') || name.contains(u"..")));
}

} // namespace

void TranslationStore::load(const QString &path)
{
    const QStringList lines = detail::readLines(path);
    parse(lines.join(u'\n'), path);
}

void TranslationStore::parse(const QString &text, const QString &sourceName)
{
    QHash<QString, Module> modules;
    QStringList order;
    Module *current = nullptr;
    const QStringList lines = detail::splitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString &line = lines[i];
        const QStringView trimmed = QStringView(line).trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        auto fail = [&](const QString &reason) { throw FileFormatError(sourceName, lineNo, reason); };

        if (trimmed.startsWith(u'[')) {
            // A comment may follow the header: nothing else can.
            const qsizetype close = trimmed.indexOf(u']');
            const QStringView after = close < 0 ? QStringView() : trimmed.mid(close + 1).trimmed();
            // "[Main]  # note" is accepted; "[Main] x" or a missing ']' is rejected.
            if (close < 0 || !(after.isEmpty() || after.startsWith(u'#')))
                fail(QStringLiteral("a section header is written [Name]"));
            // The name is what lies between '[' and the first ']', trimmed.
            const QString name = trimmed.mid(1, close - 1).trimmed().toString();
            if (!isName(name, false))
                fail(QStringLiteral("\"%1\" is not a window or module name").arg(name));
            if (modules.contains(name))
                fail(QStringLiteral("section [%1] already begins at line %2")
                         .arg(name)
                         .arg(modules[name].line));
            order.append(name);
            // current is taken again after each insertion into modules and used only until the
            // next header, since a pointer into the hash may not outlive its next insertion.
            current = &modules[name];
            current->line = lineNo;
            continue;
        }

        // The '=' is searched in the untrimmed line; only the key part is trimmed.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            fail(QStringLiteral("expected \"key = French | English | Arabic\", a [Section] or a # comment"));
        const QString key = QStringView(line).left(eq).trimmed().toString();
        if (key.isEmpty())
            fail(QStringLiteral("a key is missing before '='"));
        if (!isName(key, true))
            fail(QStringLiteral("\"%1\" is not a key (letters, digits, '_' and '.')").arg(key));
        // Checked after the key's own syntax, so a malformed key is reported as such even before
        // any section.
        if (!current)
            fail(QStringLiteral("key \"%1\" comes before any [Section]").arg(key));

        QStringList texts;
        QString error;
        if (!detail::splitTexts(QStringView(line).mid(eq + 1), &texts, &error))
            fail(QStringLiteral("%1: %2").arg(key, error));
        if (texts.size() > LanguageCount)
            fail(QStringLiteral(
                     "%1: more than %2 texts (French | English | Arabic); write a bar inside a text "
                     "as \\|")
                     .arg(key)
                     .arg(LanguageCount));
        // Duplicates are rejected only within one section; the same key may appear in different
        // sections.
        if (const auto it = current->entries.constFind(key); it != current->entries.cend())
            fail(QStringLiteral("key \"%1\" is already set at line %2").arg(key).arg(it->line));

        Entry entry;
        entry.line = lineNo;
        // Texts not given stay empty, and lookups then fall back to French.
        for (int l = 0; l < texts.size(); ++l)
            entry.texts[l] = texts[l];
        current->entries.insert(key, entry);
        current->order.append(key);
    }
    modules_ = std::move(modules);
    order_ = std::move(order);
}

TranslationStore TranslationStore::fromFile(const QString &path)
{
    TranslationStore store;
    store.load(path);
    return store;
}

TranslationStore TranslationStore::fromText(const QString &text, const QString &sourceName)
{
    TranslationStore store;
    store.parse(text, sourceName);
    return store;
}

const TranslationStore::Entry *TranslationStore::entry(const QString &module, const QString &key) const
{
    const auto m = modules_.constFind(module);
    if (m == modules_.cend())
        return nullptr;
    const auto e = m->entries.constFind(key);
    return e == m->entries.cend() ? nullptr : &*e;
}

std::optional<QString> TranslationStore::find(const QString &module, const QString &key, int language) const
{
    const Entry *e = entry(module, key);
    if (!e)
        return std::nullopt;
    // Languages are numbered from 1, so language n reads texts[n - 1].
    if (isValidLanguage(language) && !e->texts[language - 1].isEmpty())
        return e->texts[language - 1];
    return e->texts[French - 1];
}

// Unlike find, an unknown key and an empty text both give an empty string here.
QString TranslationStore::text(const QString &module, const QString &key, int language) const
{
    return find(module, key, language).value_or(QString());
}

bool TranslationStore::hasModule(const QString &module) const
{
    return modules_.contains(module);
}

bool TranslationStore::hasKey(const QString &module, const QString &key) const
{
    return entry(module, key) != nullptr;
}

QStringList TranslationStore::modules() const
{
    return order_;
}

QStringList TranslationStore::keys(const QString &module) const
{
    const auto m = modules_.constFind(module);
    return m == modules_.cend() ? QStringList() : m->order;
}

int TranslationStore::lineOf(const QString &module, const QString &key) const
{
    const Entry *e = entry(module, key);
    return e ? e->line : 0;
}

// A new module or key is appended to the order lists, so toText writes it last. A line of 0 marks
// an entry not read from a file.
void TranslationStore::setTexts(const QString &module, const QString &key, const Texts &texts)
{
    if (!modules_.contains(module))
        order_.append(module);
    Module &m = modules_[module];
    if (!m.entries.contains(key))
        m.order.append(key);
    Entry &e = m.entries[key];
    e.texts = texts;
    e.line = 0;
}

// Sections are separated by a blank line. Trailing empty texts are dropped, but inner ones keep
// their bar: French "Oui" alone gives "key = Oui", English "Yes" alone gives "key = | Yes", and
// all empty gives "key =".
QString TranslationStore::toText() const
{
    QString out;
    for (const QString &name : order_) {
        if (!out.isEmpty())
            out += u'\n';
        out += u'[' + name + QLatin1String("]\n");
        const Module &m = modules_[name];
        for (const QString &key : m.order) {
            const Texts &texts = m.entries[key].texts;
            int count = LanguageCount;
            while (count > 1 && texts[count - 1].isEmpty())
                --count;
            out += key + QLatin1String(" =");
            for (int l = 0; l < count; ++l) {
                if (l > 0)
                    out += QLatin1String(" |");
                if (!texts[l].isEmpty())
                    out += u' ' + detail::encodeText(texts[l]);
            }
            out += u'\n';
        }
    }
    return out;
}

} // namespace tdv::i18n
