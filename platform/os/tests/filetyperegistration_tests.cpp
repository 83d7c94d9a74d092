/*
 * Tests registerBackupFileType, restoreExecLine and defaultDataHome. They check the
 * shared-mime-info package and the desktop entry written under a data folder, and that an Exec
 * line survives the desktop's parsing. They also check refusals that leave no files. parseExec
 * re-implements the desktop's reading of an Exec value, so each test can confirm that the exact
 * program path comes back as the first argument. One test runs a shell stub through the parsed
 * command to see which arguments and environment really arrive.
 */
#include "platform/os/FileTypeRegistration.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace tdv::os;

namespace {

// A file that cannot be opened reads as empty text.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The value of `key` in the [Desktop Entry] group, as written.
QString desktopValue(const QString &text, const QString &key)
{
    // Returns the rest of the first line that begins with key followed by '='; when no line
    // matches, the result is an empty string.
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    return {};
}

// How a desktop reads an Exec value, step by step as the Desktop Entry
// The Desktop Entry format wants it so: string escapes, then quoting, then "%%".
QStringList parseExec(const QString &value)
{
    QString unescaped;
    // First pass: a backslash before s, n, t or r becomes a blank, newline, tab or carriage
    // return. Before any other character the backslash is dropped and that character kept, so two
    // backslashes become one.
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            unescaped += n == QLatin1Char('s')   ? QChar(' ')
                         : n == QLatin1Char('n') ? QChar('\n')
                         : n == QLatin1Char('t') ? QChar('\t')
                         : n == QLatin1Char('r') ? QChar('\r')
                                                 : n;
        } else {
            unescaped += value[i];
        }
    }
    QStringList args;
    QString current;
    bool inArg = false, quoted = false;
    // Second pass splits on unquoted spaces. Inside double quotes a backslash escapes only a
    // quote, backquote, dollar or backslash, and a quote may open mid-word, so x"y z" gives the
    // single argument xy z.
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size() &&
                QStringLiteral("\"`$\\").contains(unescaped[i + 1]))
                current += unescaped[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char(' ')) {
            // Only a started argument is pushed, so runs of spaces add no empty arguments, while
            // "" on its own still gives one empty argument.
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            inArg = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                current += c;
        }
    }
    if (inArg)
        args << current;
    // "%%" is a literal percent sign; any other "%x" is a field code the
    // desktop replaces, shown here as "{%x}".
    for (QString &a : args) {
        QString out;
        for (int i = 0; i < a.size(); ++i) {
            // A percent sign at the very end has no code after it and is copied as is.
            if (a[i] == QLatin1Char('%') && i + 1 < a.size()) {
                const QChar code = a[++i];
                out +=
                    code == QLatin1Char('%') ? QString(code) : QStringLiteral("{%") + code + QLatin1Char('}');
            } else {
                out += a[i];
            }
        }
        a = out;
    }
    return args;
}

} // namespace

TEST(FileTypeRegistration, ExecLineGivesBackTheProgramPathExactly)
{
    // Paths with blanks, quotes, shell characters, a backslash, percent signs and a non-ASCII
    // letter, each of which the Exec quoting or escaping must protect.
    const QStringList programs = {
        QStringLiteral("/opt/tradivo/tradivo"),
        QStringLiteral("/opt/Mes Programmes/Quelsor 2024/tradivo"),
        QStringLiteral("/opt/a\"b/tradivo"),
        QStringLiteral("/opt/$HOME/`id`/tradivo"),
        QStringLiteral("/opt/back\\slash/tradivo"),
        QStringLiteral("/opt/100%/%f/tradivo"),
        QStringLiteral("/opt/gestion-é/tradivo"),
    };
    // {%f} is parseExec's rendering of the file field code, so the program path, the restore word
    // and the code must all come back unchanged.
    for (const QString &program : programs)
        EXPECT_EQ(parseExec(restoreExecLine(program)),
                  QStringList({program, QStringLiteral("restore"), QStringLiteral("{%f}")}))
            << restoreExecLine(program).toStdString();
    // Four backslashes stand for one inside a quoted argument.
    EXPECT_EQ(restoreExecLine(QStringLiteral("/a\\b")), QStringLiteral("\"/a\\\\\\\\b\" restore %f"));
}

TEST(FileTypeRegistration, WritesTheMimePackageAndTheDesktopEntry)
{
    QTemporaryDir home;
    const QString program = QStringLiteral("/opt/Mes Programmes/tradivo");
    QString error;
    // Passing the temporary folder as the data home keeps every written file inside it.
    ASSERT_TRUE(registerBackupFileType(program, home.path(), &error)) << error.toStdString();

    // The mime package: the type, its comment and a case-insensitive glob.
    QFile xmlFile(home.filePath(QStringLiteral("mime/packages/tradivo-backup.xml")));
    ASSERT_TRUE(xmlFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&xmlFile);
    QString type, comment, pattern, caseSensitive, ns;
    // Visits each start element once and keeps the last value seen for each name; readElementText
    // moves past the comment's end tag.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("mime-info"))
            ns = xml.namespaceUri().toString();
        else if (xml.name() == QLatin1String("mime-type"))
            type = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("comment"))
            comment = xml.readElementText();
        else if (xml.name() == QLatin1String("glob")) {
            pattern = xml.attributes().value(QLatin1String("pattern")).toString();
            caseSensitive = xml.attributes().value(QLatin1String("case-sensitive")).toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(ns, QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    EXPECT_EQ(type, QStringLiteral("application/x-tradivo-backup"));
    EXPECT_EQ(comment, QStringLiteral("Fichier de sauvegarde Quelsor"));
    EXPECT_EQ(pattern, QStringLiteral("*.bkp"));
    EXPECT_EQ(caseSensitive, QStringLiteral("false"));

    // The desktop entry that opens the type with the restore command.
    const QString entry = readText(home.filePath(QStringLiteral("applications/tradivo-restore.desktop")));
    // The group header must be the very first line, which desktopValue itself does not check.
    ASSERT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Name")), QStringLiteral("Ouvrir avec Quelsor"));
    // MimeType is a list whose entries each end with a semicolon, so the single type carries one.
    EXPECT_EQ(desktopValue(entry, QStringLiteral("MimeType")),
              QStringLiteral("application/x-tradivo-backup;"));
    EXPECT_EQ(parseExec(desktopValue(entry, QStringLiteral("Exec"))),
              QStringList({program, QStringLiteral("restore"), QStringLiteral("{%f}")}));

    // Registering again (every first start may) replaces the files.
    ASSERT_TRUE(registerBackupFileType(QStringLiteral("/usr/bin/tradivo"), home.path()));
    const QString again = readText(home.filePath(QStringLiteral("applications/tradivo-restore.desktop")));
    EXPECT_EQ(parseExec(desktopValue(again, QStringLiteral("Exec"))).value(0),
              QStringLiteral("/usr/bin/tradivo"));
}

TEST(FileTypeRegistration, AnArchiveOpenedFromTheDesktopReachesTheInstallationsFolder)
{
    // The program records the program folder and the arguments it was given.
    QTemporaryDir dir;
    // The blank in "bin dir" forces the Exec line to quote the program path.
    const QString program = dir.filePath(QStringLiteral("bin dir/tradivo"));
    QDir().mkpath(QFileInfo(program).path());
    {
        QFile stub(program);
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // The stub writes the environment variable and then each argument on its own line into a
        // file named seen beside itself.
        stub.write("#!/bin/sh\nprintf '%s\\n' \"$TRADIVO_HOME\" \"$@\" > \"$(dirname \"$0\")/seen\"\n");
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The installation folder name mixes a blank, a dollar sign, backquotes and a percent sign,
    // all of which must reach the program literally.
    const QString installation = dir.filePath(QStringLiteral("Mes Dossiers $HOME `x` 100%"));
    ASSERT_TRUE(
        registerBackupFileType(program, dir.filePath(QStringLiteral("share")), nullptr, installation));
    const QString entry =
        readText(dir.filePath(QStringLiteral("share/applications/tradivo-restore.desktop")));
    QStringList command = parseExec(desktopValue(entry, QStringLiteral("Exec")));
    // The stub's output below shows the folder arriving in the environment rather than as an
    // argument, while the program still receives restore and the archive path.
    ASSERT_EQ(command.size(), 5) << command.join(u'|').toStdString();
    // What the desktop does with the entry: %f is the archive's path.
    command.replace(4, QStringLiteral("/home/u/Test.01-01-2026.(01).bkp"));
    QProcess run;
    run.start(command.takeFirst(), command);
    // waitForFinished gives up after ten seconds, so a stuck stub fails the test instead of
    // hanging it.
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("bin dir/seen"))),
              installation + QStringLiteral("\nrestore\n/home/u/Test.01-01-2026.(01).bkp\n"));

    // Without a folder the entry starts the program alone, as before.
    EXPECT_EQ(
        parseExec(restoreExecLine(QStringLiteral("/usr/bin/tradivo"))),
        (QStringList{QStringLiteral("/usr/bin/tradivo"), QStringLiteral("restore"), QStringLiteral("{%f}")}));
    // A relative installation folder makes registration return false.
    EXPECT_FALSE(registerBackupFileType(program, dir.filePath(QStringLiteral("share")), nullptr,
                                        QStringLiteral("relative/folder")));
}

TEST(FileTypeRegistration, MimeDatabaseIsRefreshedWhenTheToolIsInstalled)
{
    // The globs2 file only appears once update-mime-database has run, so without the tool the test
    // is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(registerBackupFileType(QStringLiteral("/usr/bin/tradivo"), home.path()));
    const QString globs = readText(home.filePath(QStringLiteral("mime/globs2")));
    EXPECT_TRUE(globs.contains(QStringLiteral("application/x-tradivo-backup:*.bkp"))) << globs.toStdString();
}

TEST(FileTypeRegistration, RefusesRelativeProgramPathsAndWritesNothing)
{
    QTemporaryDir home;
    // Bare names, a relative path, empty text and a path with a newline, which would break the
    // one-line Exec value, must all be refused with an error message.
    for (const char *program : {"tradivo", "./tradivo", "", "/opt/tra\ndivo"}) {
        QString error;
        EXPECT_FALSE(registerBackupFileType(QString::fromLatin1(program), home.path(), &error)) << program;
        EXPECT_FALSE(error.isEmpty());
    }
    // The data folder must still be empty, because a refused program writes no partial files.
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

TEST(FileTypeRegistration, UnwritableDataHomeIsAnError)
{
    QTemporaryDir dir;
    // A plain file where the data folder should be makes creating its subfolders fail.
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QString error;
    EXPECT_FALSE(registerBackupFileType(QStringLiteral("/usr/bin/tradivo"), blocker, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FileTypeRegistration, DefaultDataHomeFollowsXdg)
{
    // The earlier value, and whether the variable existed at all, are saved so the environment can
    // be put back after the test.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/srv/donnees/share");
    EXPECT_EQ(defaultDataHome(), QStringLiteral("/srv/donnees/share"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(defaultDataHome(), QDir::homePath() + QStringLiteral("/.local/share"));
    // A variable that was unset before stays unset, as qunsetenv left it.
    if (wasSet)
        qputenv("XDG_DATA_HOME", saved);
}
