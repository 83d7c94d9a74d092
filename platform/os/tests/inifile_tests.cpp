/*
 * Exercises IniFile against real files in a temporary folder. Each test writes or reads a file,
 * then checks what the readers return and, after save, the exact text on disk. Section and key
 * lookups ignore case while the stored spellings are kept. Entries that would not read back as
 * written must throw std::invalid_argument and leave the content untouched.
 */
#include "platform/os/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using tdv::os::IniFile;

namespace {

QString readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Writes raw bytes, so tests can feed CRLF endings or non-UTF-8 bytes that IniFile would not
// produce itself.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

TEST(IniFileTest, KeepsSectionsKeysCommentsAndOrderWhenRewritten)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/quelsor.ini";
    // The expected text below shows the CRLF endings saved as LF, the comment and the blank line
    // kept, and 'Host = server1' rewritten as 'Host=server1'.
    writeAll(path,
             "; installation\r\n[NET_PARAM]\r\nInstallType=S\r\nHost = server1\r\n\r\n[Other]\r\nk=v\r\n");
    IniFile ini(path);
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(ini.readString("net_param", "INSTALLTYPE"), "S");
    EXPECT_EQ(ini.readString("NET_PARAM", "Host"), "server1");
    EXPECT_EQ(ini.readString("NET_PARAM", "Missing", "def"), "def");
    ini.writeString("NET_PARAM", "installtype", "C"); // keeps the key's spelling
    ini.writeString("NET_PARAM", "Shared", "data");   // new key after the others, before the blank line
    ini.writeString("New", "a", "1");
    ASSERT_TRUE(ini.save());
    // Shared lands after Host in NET_PARAM, before the blank line, and the new section is appended
    // at the end.
    EXPECT_EQ(readAll(path), "; installation\n[NET_PARAM]\nInstallType=C\nHost=server1\nShared=data\n\n"
                             "[Other]\nk=v\n[New]\na=1\n");
    // Sections come in file order, then in order of creation.
    EXPECT_EQ(ini.sections(), (QStringList{"NET_PARAM", "Other", "New"}));
}

TEST(IniFileTest, TypedReadsDeletesAndMissingFiles)
{
    QTemporaryDir dir;
    // The file does not exist yet: writes stay in memory, and the file appears only on save.
    IniFile ini(dir.path() + "/none.ini");
    EXPECT_FALSE(ini.exists());
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.writeInteger("S", "n", 42);
    ini.writeBool("S", "b", true);
    ini.writeString("S", "t", "x=y"); // '=' in a value survives
    EXPECT_EQ(ini.readInteger("S", "n"), 42);
    // 'x=y' is not a number, so the default 7 comes back.
    EXPECT_EQ(ini.readInteger("S", "t", 7), 7);
    EXPECT_TRUE(ini.readBool("S", "b"));
    EXPECT_EQ(ini.readString("S", "t"), "x=y");
    // 'N' and 's' remove entries written as 'n' and 'S'.
    ini.deleteKey("S", "N");
    EXPECT_FALSE(ini.hasKey("S", "n"));
    ini.eraseSection("s");
    EXPECT_FALSE(ini.hasSection("S"));
    EXPECT_TRUE(ini.save());
    EXPECT_TRUE(ini.exists());
}

TEST(IniFileTest, ReadsFilesWrittenInTheOldWindowsCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/setup.ini";
    writeAll(path, "[INTERFACE]\nLABEL=D\xe9p\xf4t\n"); // Latin-1, not UTF-8
    IniFile ini(path);
    // The bytes are not valid UTF-8, yet the accented text is expected back.
    EXPECT_EQ(ini.readString("INTERFACE", "LABEL"), QString::fromUtf8("Dépôt"));
}

} // namespace

TEST(IniFileTest, EntriesThatWouldNotReadBackAsWrittenAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelsor.ini"));
    IniFile ini(path);
    ini.writeString(QStringLiteral("NET_PARAM"), QStringLiteral("Host"), QStringLiteral("serveur"));
    ASSERT_TRUE(ini.save());
    // Serialized content, compared again after every refused write.
    const QString before = ini.toText();

    struct Case {
        QString section, key, value;
    };
    // Each case would change the line structure on reload: a line break (LF, CR or U+2028) in a
    // value or key, '=' in a key, a key starting with '[' or ';', an empty key, or a section name
    // that closes its bracket and opens another.
    const Case cases[] = {
        {"NET_PARAM", "Host", "x\nInstallType=S"},
        {"NET_PARAM", "Host", "x\r[ALIASES]\rTest=/"},
        {"NET_PARAM", "Host", QStringLiteral("x") + QChar(0x2028) + QStringLiteral("y")},
        {"NET_PARAM", "Host=x", "y"},
        {"NET_PARAM", "[ALIASES", "]"},
        {"NET_PARAM", ";Host", "y"},
        {"NET_PARAM", "", "y"},
        {"NET_PARAM", "Ho\nst", "y"},
        {"NET]\n[ALIASES", "Host", "y"},
    };
    for (const Case &c : cases)
        EXPECT_THROW(ini.writeString(c.section, c.key, c.value), std::invalid_argument)
            << c.section.toStdString() << '/' << c.key.toStdString() << '=' << c.value.toStdString();
    // Nothing changed, in memory or on disk.
    EXPECT_EQ(ini.toText(), before);
    // A fresh reader shows the file on disk still holds only NET_PARAM/Host=serveur.
    IniFile again(path);
    EXPECT_EQ(again.sections(), QStringList{QStringLiteral("NET_PARAM")});
    EXPECT_EQ(again.keys(QStringLiteral("NET_PARAM")), QStringList{QStringLiteral("Host")});
    EXPECT_EQ(again.readString(QStringLiteral("NET_PARAM"), QStringLiteral("Host")),
              QStringLiteral("serveur"));

    // Ordinary values with "=", ";", "[" or "]" inside are written and read back.
    ini.writeString(QStringLiteral("MAIL"), QStringLiteral("Subject"), QStringLiteral("a=b; [c] #d"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(IniFile(path).readString(QStringLiteral("MAIL"), QStringLiteral("Subject")),
              QStringLiteral("a=b; [c] #d"));
}

namespace {

TEST(IniFileValues, SpacesAtEitherEndAndQuotesReadBackAsWrittenAndAsWindowsReadsThem)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/quelsor.ini";
    // Order matters: k6 is 'plain', which is checked on disk below, and the last two values are
    // empty and a single space.
    const QString values[] = {"  deux espaces devant",
                              "après  ",
                              " autour ",
                              "\"entre guillemets\"",
                              "'apostrophes'",
                              "\" demi",
                              "plain",
                              "",
                              " "};
    {
        IniFile ini(path);
        int n = 0;
        for (const QString &v : values)
            ini.writeString("Mail", QString("k%1").arg(n++), v);
        ASSERT_TRUE(ini.save());
    }
    // A second IniFile reads the saved file, so any quoting added on save must be undone on load.
    IniFile again(path);
    int n = 0;
    for (const QString &v : values)
        EXPECT_EQ(again.readString("Mail", QString("k%1").arg(n++)), v) << v.toStdString();
    // A value that needs nothing stays as other tools write it.
    EXPECT_TRUE(readAll(path).contains("k6=plain\n"));

    // Files other tools write: spaces around a value dropped, one pair of
    // matching quotes removed.
    writeAll(path, "[S]\r\na=\"  x  \"\r\nb='y'\r\nc = z \r\nd=\"unmatched'\r\n");
    // For files other tools write: a keeps its inner spaces once its double quotes go, b loses its
    // single quotes, c is trimmed, and d's mismatched quotes stay.
    IniFile other(path);
    EXPECT_EQ(other.readString("S", "a"), "  x  ");
    EXPECT_EQ(other.readString("S", "b"), "y");
    EXPECT_EQ(other.readString("S", "c"), "z");
    EXPECT_EQ(other.readString("S", "d"), "\"unmatched'");
}

} // namespace
