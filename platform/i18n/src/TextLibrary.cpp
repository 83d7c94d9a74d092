/*
 * Reads a numbered text file, one "number = French | English" line per text, into a table from
 * text id to its two texts. It also keeps one loaded library as a process-wide module behind a
 * handle. parse checks every line and throws FileFormatError with the line number on the first
 * fault. The table is replaced only when the whole text succeeds. loadStringModule, langString and
 * the other free functions reach the current library through the ModuleSlot returned by state().
 */
#include "platform/i18n/TextLibrary.h"
#include "platform/i18n/src/ModuleSlot.h"

#include "platform/i18n/Translator.h"
#include "platform/i18n/src/TextSyntax.h"
#include "platform/os/ProgramFolder.h"

#include <algorithm>
#include <memory>

namespace tdv::i18n {

void TextLibrary::load(const QString &path)
{
    // readLines throws on an unreadable or non-UTF-8 file. Its lines are joined and split again in
    // parse, so files and in-memory text take the same path.
    parse(detail::readLines(path).join(u'\n'), path);
}

void TextLibrary::parse(const QString &text, const QString &sourceName)
{
    // Built locally and moved into texts_ only at the end, so a thrown error leaves the previously
    // loaded texts untouched.
    QHash<int, std::array<QString, 2>> texts;
    QHash<int, int> lineOfId;
    const QStringList lines = detail::splitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QStringView line(lines[i]);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        // fail always throws, so nothing after a failing check runs for that line.
        auto fail = [&](const QString &reason) { throw FileFormatError(sourceName, lineNo, reason); };

        // Only the first '=' separates the number, so texts may hold '='.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            fail(QStringLiteral("expected \"number = French | English\" or a # comment"));
        const QStringView number = line.left(eq).trimmed();
        bool ok = false;
        const int id = number.toInt(&ok);
        // The digit check rejects forms toInt accepts: "+5" parses as 5 but fails here, as does
        // "-1".
        if (!ok || id < 0 || id > MaxId ||
            !std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
            fail(QStringLiteral("\"%1\" is not a text number (0 to %2)").arg(number.toString()).arg(MaxId));
        if (lineOfId.contains(id))
            fail(QStringLiteral("text %1 is already set at line %2").arg(id).arg(lineOfId[id]));

        QStringList parts;
        QString error;
        if (!detail::splitTexts(line.mid(eq + 1), &parts, &error))
            fail(QStringLiteral("text %1: %2").arg(id).arg(error));
        // A single text sets only French; English stays empty and text() then falls back to
        // French.
        if (parts.size() > 2)
            fail(QStringLiteral("text %1: more than two texts (French | English); write a bar inside a text "
                                "as \\|")
                     .arg(id));
        std::array<QString, 2> entry;
        for (int l = 0; l < parts.size(); ++l) {
            // The limit applies to each text separately.
            if (parts[l].size() > MaxTextLength)
                fail(QStringLiteral("text %1 (%2) holds %3 characters, more than %4")
                         .arg(id)
                         .arg(l == 0 ? QStringLiteral("French") : QStringLiteral("English"))
                         .arg(parts[l].size())
                         .arg(MaxTextLength));
            entry[l] = parts[l];
        }
        texts.insert(id, entry);
        lineOfId.insert(id, lineNo);
    }
    texts_ = std::move(texts);
}

TextLibrary TextLibrary::fromFile(const QString &path)
{
    TextLibrary library;
    library.load(path);
    return library;
}

QString TextLibrary::text(int id, int language) const
{
    const auto it = texts_.constFind(id);
    if (it == texts_.cend())
        return {};
    // Only an explicit English request with a non-empty English text gets English; every other
    // language value, Arabic included, gets French.
    if (language == English && !(*it)[1].isEmpty())
        return (*it)[1];
    return (*it)[0];
}

QList<int> TextLibrary::ids() const
{
    // Hash order is unspecified, so ids are sorted ascending.
    QList<int> ids = texts_.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---------------------------------------------------------------- module

namespace {

ModuleSlot<TextLibrary> &state()
{
    static ModuleSlot<TextLibrary> slot;
    return slot;
}

} // namespace

QString defaultStringModulePath()
{
    return tdv::os::programFolder() + QStringLiteral("/base/textorin.txt");
}

// The current module is unloaded first, so a failed load leaves no module loaded and returns 0
// with the reason in *error. An empty path means the default file. Only FileFormatError is caught.
quintptr loadStringModule(const QString &path, QString *error)
{
    unloadStringModule();
    auto library = std::make_unique<TextLibrary>();
    try {
        library->load(path.isEmpty() ? defaultStringModulePath() : path);
    } catch (const FileFormatError &e) {
        if (error)
            *error = e.message();
        return 0;
    }
    if (error)
        error->clear();
    return state().install(std::move(library));
}

void unloadStringModule()
{
    state().unload();
}

quintptr stringModule()
{
    return state().handle();
}

void adoptStringModule(quintptr handle)
{
    state().adopt(handle);
}

const TextLibrary *textLibrary()
{
    return state().current();
}

// Empty when no module is loaded or the id has no text.
QString langString(int id)
{
    const TextLibrary *library = textLibrary();
    if (!library)
        return {};
    // The library's own texts are limited to 500 characters; the callers'
    // buffer held 501.
    return library->text(id, language()).left(TextLibrary::MaxTextLength + 1);
}

void LoadLangString(int id, QString &text)
{
    text = langString(id);
}

} // namespace tdv::i18n
