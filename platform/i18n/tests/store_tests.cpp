/*
 * Checks TranslationStore, which reads a sectioned text format in which each line holds a key and
 * up to three texts separated by bars: French, then English, then Arabic. Lookups take a section,
 * a key and a language, and fall back to the French text when the translation is empty or the
 * language is unknown. The parse tests fix the escape and quoting rules. Each faulty line must
 * raise a FileFormatError carrying its line number, a reason, and a message prefixed with the file
 * name. Loading into an existing store is shown to be all-or-nothing, and the output of toText
 * must parse back to the same texts.
 */
#include "platform/i18n/TranslationStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tdv::i18n;

namespace {

TranslationStore storeOf(const char *utf8)
{
    // Parses from memory. A format error leaves as an exception, which the fault tests catch.
    return TranslationStore::fromText(QString::fromUtf8(utf8));
}

QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // Always the same file name, so a second write in one folder replaces the first file, since
    // WriteOnly truncates it.
    const QString path = dir.filePath(QStringLiteral("lang.sib"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(TranslationStore, TextsAreDecodedAsWritten)
{
    struct Case {
        const char *line;
        const char *french, *english, *arabic;
    };
    // Bare texts are trimmed at both ends, while \s keeps a trailing space. The escapes used are
    // \|, \\, \", \r, \n, \t and \s. Inside quotes a bar is plain text, a # after text is not a
    // comment, and any = after the first belongs to the text. A row like | Cancel leaves French
    // empty, so Arabic falls back to that empty French.
    const Case cases[] = {
        {"k = Oui | Yes | نعم", "Oui", "Yes", "نعم"},
        {"k =   Oui   |   Yes   ", "Oui", "Yes", "Oui"},
        // Spaces that matter: quoted, or escaped at the end of a bare text.
        {"k = \"Identification \" | \"  Log in\"", "Identification ", "  Log in", "Identification "},
        {"k = Version\\s | Version", "Version ", "Version", "Version "},
        {"k = a\\|b | c\\\\d | e\\\"f", "a|b", "c\\d", "e\"f"},
        {"k = ligne 1\\rligne 2 | line 1\\r\\nline 2", "ligne 1\rligne 2", "line 1\r\nline 2",
         "ligne 1\rligne 2"},
        {"k = \"a | b\" | \"quote \\\" inside\"", "a | b", "quote \" inside", "a | b"},
        {"k = Le \"client\" # pas un commentaire", "Le \"client\" # pas un commentaire",
         "Le \"client\" # pas un commentaire", "Le \"client\" # pas un commentaire"},
        {"k = a=b | c=d", "a=b", "c=d", "a=b"},
        {"k = tab\\there", "tab\there", "tab\there", "tab\there"},
        // Empty translations show the French text.
        {"k = Annuler | | إلغاء", "Annuler", "Annuler", "إلغاء"},
        {"k = Annuler |", "Annuler", "Annuler", "Annuler"},
        {"k = | Cancel", "", "Cancel", ""},
    };
    for (const Case &c : cases) {
        // Each line is placed under a section named M, so it is read as key k.
        const TranslationStore store = storeOf((QByteArray("[M]\n") + c.line).constData());
        const QString key = QStringLiteral("k");
        EXPECT_EQ(store.text("M", key, French), QString::fromUtf8(c.french)) << c.line;
        EXPECT_EQ(store.text("M", key, English), QString::fromUtf8(c.english)) << c.line;
        EXPECT_EQ(store.text("M", key, Arabic), QString::fromUtf8(c.arabic)) << c.line;
    }
}

TEST(TranslationStore, LookUpBySectionAndKeyWithFrenchFallback)
{
    const TranslationStore store = storeOf("# comment\n"
                                           "[TfmPassWord]   # the login\n"
                                           "\n"
                                           "Caption = Identification | Identification | تعريف\n"
                                           "cmdOk.Caption = &OK | &OK\n"
                                           "   # indented comment\n"
                                           "[TDataModule1]\n"
                                           "strstrYes = Oui | Yes\n"
                                           "cmdOk.Caption = Valider\n");
    // Sections and keys are listed in file order, not sorted.
    EXPECT_EQ(store.modules(), QStringList({"TfmPassWord", "TDataModule1"}));
    EXPECT_EQ(store.keys("TfmPassWord"), QStringList({"Caption", "cmdOk.Caption"}));
    // cmdOk.Caption has no Arabic text, so the French &OK is returned.
    EXPECT_EQ(store.text("TfmPassWord", "cmdOk.Caption", Arabic), "&OK");
    EXPECT_EQ(store.text("TDataModule1", "cmdOk.Caption", English), "Valider"); // sections are separate
    EXPECT_EQ(store.text("TDataModule1", "strstrYes", 0), "Oui");               // not a language: French
    // 4 is also not a language, so it gives French as well.
    EXPECT_EQ(store.text("TDataModule1", "strstrYes", 4), "Oui");
    EXPECT_EQ(store.lineOf("TDataModule1", "strstrYes"), 8);

    EXPECT_TRUE(store.hasKey("TfmPassWord", "Caption"));
    EXPECT_FALSE(store.hasKey("TfmPassWord", "caption")); // names are case-sensitive
    EXPECT_FALSE(store.hasKey("TfmMissing", "Caption"));
    // find gives an empty optional for an unknown key, whereas text gives an empty string.
    EXPECT_FALSE(store.find("TfmPassWord", "strmsgNone", English).has_value());
    EXPECT_TRUE(store.text("TfmPassWord", "strmsgNone", English).isEmpty());
    EXPECT_TRUE(store.keys("TfmMissing").isEmpty());
}

TEST(TranslationStore, FaultyLinesAreReportedWithTheirNumber)
{
    struct Case {
        const char *text;
        int line;
        const char *reasonPart;
    };
    const Case cases[] = {
        {"[M]\nk = C:\\Quelsor", 2, "unknown escape \\Q"},
        {"[M]\nk = fin\\", 2, "backslash ends the line"},
        {"[M]\n\nk = \"pas fini | x", 3, "closing quote"},
        {"[M]\nk = \"a\" b | c", 2, "after a closing quote"},
        {"[M]\nk = a | b | c | d", 2, "more than 3 texts"},
        {"[M]\nk = a\n# c\nk = b", 4, "already set at line 2"},
        {"[M]\n[N]\n[M]", 3, "already begins at line 1"},
        {"k = a", 1, "before any [Section]"},
        {"[M\nk = a", 1, "[Name]"},
        {"[M] x\nk = a", 1, "[Name]"},
        {"[Mon module]", 1, "not a window or module name"},
        {"[M]\njust text", 2, "expected \"key = French"},
        {"[M]\n = a", 2, "key is missing"},
        {"[M]\nmy key = a", 2, "not a key"},
        {"[M]\ncmdOk. = a", 2, "not a key"},
    };
    for (const Case &c : cases) {
        try {
            storeOf(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const FileFormatError &e) {
            EXPECT_EQ(e.line(), c.line) << c.text << " -> " << e.what();
            EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.reasonPart))) << c.text << " -> " << e.what();
            // The message begins with lang.sib even for text parsed from memory.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("lang.sib, line %1: ").arg(c.line)))
                << e.what();
        }
    }
}

TEST(TranslationStore, FaultyFileLeavesTheLoadedStoreAsItWas)
{
    QTemporaryDir dir;
    TranslationStore store = storeOf("[M]\nk = avant | before\n");
    const QString path = writeFile(dir, "[M]\nk = après\nk = encore\n");
    EXPECT_THROW(store.load(path), FileFormatError);
    EXPECT_EQ(store.text("M", "k", English), "before");

    try {
        store.load(dir.filePath("missing.sib"));
        ADD_FAILURE();
    } catch (const FileFormatError &e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_TRUE(e.message().contains("missing.sib")) << e.what();
    }
    EXPECT_EQ(store.text("M", "k", French), "avant");
}

TEST(TranslationStore, FileWithByteOrderMarkAndWindowsLineEnds)
{
    QTemporaryDir dir;
    // The byte-order mark must not end up in the first section name, and the \r of each CRLF must
    // not stay in a text. The escaped \r inside l does stay.
    const QString path = writeFile(dir, "\xEF\xBB\xBF[M]\r\nk = \"Valider \" | OK\r\nl = x\\ry\r\n");
    const TranslationStore store = TranslationStore::fromFile(path);
    EXPECT_EQ(store.modules(), QStringList{"M"});
    EXPECT_EQ(store.text("M", "k", French), "Valider ");
    EXPECT_EQ(store.text("M", "l", French), "x\ry");

    // A file saved in a Windows code page is refused at its first bad line.
    const QString latin1 = writeFile(dir, "[M]\nk = ok\nl = D\xE9p\xF4t\n");
    try {
        TranslationStore::fromFile(latin1);
        ADD_FAILURE();
    } catch (const FileFormatError &e) {
        EXPECT_EQ(e.line(), 3) << e.what();
        EXPECT_TRUE(e.reason().contains("UTF-8")) << e.what();
    }
}

TEST(TranslationStore, WrittenStoreReadsBackTheSameTexts)
{
    // Each sample needs quoting or escaping when written: edge spaces, a leading or trailing
    // quote, a bar, a backslash, line breaks, a tab, all spaces, or non-Latin letters.
    const QStringList samples = {
        "plain",       " leading",    "trailing ",   "\"quoted\" start", "a|b",
        "back\\slash", "two\rlines",  "crlf\r\nend", "tab\tin",          "   ",
        "é ü € نعم",   "end quote\"", "\" | mixed ", "x \\ | \" \r\n y",
    };
    TranslationStore store;
    // Each key's English is the next sample, wrapping at the end. Arabic is empty, so both stores
    // answer with French.
    for (int i = 0; i < samples.size(); ++i)
        store.setTexts("M", QStringLiteral("k%1").arg(i),
                       {samples[i], samples[(i + 1) % samples.size()], {}});
    // A key with an empty French text must still be written and read back.
    store.setTexts("N", "onlyEnglish", {QString(), "English", QString()});

    const TranslationStore back = TranslationStore::fromText(store.toText());
    EXPECT_EQ(back.modules(), store.modules());
    for (const QString &module : store.modules()) {
        ASSERT_EQ(back.keys(module), store.keys(module));
        // Every key is compared in all three languages, including fallbacks, and the written text
        // is printed on a mismatch.
        for (const QString &key : store.keys(module))
            for (int language : {French, English, Arabic})
                EXPECT_EQ(back.text(module, key, language), store.text(module, key, language))
                    << key.toStdString() << " " << language << "\n"
                    << store.toText().toStdString();
    }
}

TEST(TranslationStore, DeliveredStoreLoads)
{
    // Pins the delivered file's handling of a trailing space, leading spaces, accented letters and
    // an escaped line break.
    const TranslationStore store =
        TranslationStore::fromFile(QStringLiteral(TRADIVO_SOURCE_DIR "/base/lang.sib"));
    EXPECT_EQ(store.text("TfmPassWord", "Caption", French), "Identification ");
    EXPECT_EQ(store.text("TfmPassWord", "strmsgWrongUserAccount", French),
              QString::fromUtf8("Accès interdit. Votre compte est erroné ! "));
    EXPECT_EQ(store.text("TMainForm", "mnDossier.Caption", French), "   &Dossiers");
    EXPECT_EQ(store.text("TDataModule1", "strmsgReportIsQueued", English),
              "The report is already on the queue.\r\nWould you like to replace it ?");
}
