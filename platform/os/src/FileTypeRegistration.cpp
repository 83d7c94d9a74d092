/*
 * Registers a backup file type, and a hidden application entry that opens such files with the
 * program, in the user's XDG data folder. registerBackupFileType checks the paths and creates
 * mime/packages and applications under the data home. It writes a shared-mime-info package
 * matching *.bkp in any letter case, and a desktop entry whose Exec line runs the program with
 * "restore %f". It then refreshes both databases with the update tools when they are installed.
 * The Exec value is built in two layers: quoteExecArgument quotes each argument as the Exec key
 * needs, then escapeStringValue applies the desktop file's general string escapes.
 */
#include "platform/os/FileTypeRegistration.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace tdv::os {

namespace {

const char *const BackupComment = "Fichier de sauvegarde Quelsor";
const char *const OpenActionName = "Ouvrir avec Quelsor";

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves any earlier file in place. On failure the error names the path and the file's
// own message.
bool writeFile(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// The XML is built in memory. The default namespace is declared before the root element, so
// mime-info and its children fall in the shared-mime-info namespace.
QByteArray mimePackage()
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    xml.writeStartElement(QStringLiteral("mime-info"));
    xml.writeStartElement(QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), backupMimeType());
    xml.writeTextElement(QStringLiteral("comment"), QString::fromUtf8(BackupComment));
    xml.writeStartElement(QStringLiteral("glob"));
    xml.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.bkp"));
    xml.writeAttribute(QStringLiteral("case-sensitive"), QStringLiteral("false"));
    xml.writeEndElement(); // glob
    xml.writeEndElement(); // mime-type
    xml.writeEndElement(); // mime-info
    xml.writeEndDocument();
    return out;
}

// The general escapes of a desktop entry's string values.
QString escapeStringValue(const QString &value)
{
    // Works one character at a time, so backslashes already added by quoteExecArgument are doubled
    // too. Example: the argument a"b becomes "a\"b" and then "a\\"b" in the file, which a reader
    // turns back into "a\"b".
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

// Does nothing when the tool is not on PATH. Output is merged and the exit status is not looked
// at. A tool still running after 30 s is killed and given 1 s to end.
void runIfPresent(const QString &tool, const QString &folder)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, {folder});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
    }
}

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

QString backupMimeType()
{
    return QStringLiteral("application/x-tradivo-backup");
}

// A relative XDG_DATA_HOME is ignored, as an unset one is, and the home folder's .local/share is
// used instead.
QString defaultDataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QLatin1String("/.local/share");
}

// Escapes '"', '`', '$' and '\' with a backslash inside double quotes, and doubles '%' so it is
// not read as a field code. Example: /opt/a b/100%$ becomes "/opt/a b/100%%\$".
QString quoteExecArgument(const QString &argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return out + QLatin1Char('"');
}

// With a program folder, the program is started through /usr/bin/env with one quoted NAME=folder
// argument, the folder cleaned of extra separators. The %f stays outside the quotes so that the
// opened file's path replaces it.
QString restoreExecLine(const QString &programPath, const QString &programFolder)
{
    QString line;
    if (!programFolder.isEmpty())
        line = QLatin1String("/usr/bin/env ") +
               quoteExecArgument(QLatin1String("TRADIVO_HOME=") + QDir::cleanPath(programFolder)) +
               QLatin1Char(' ');
    return escapeStringValue(line + quoteExecArgument(programPath) + QLatin1String(" restore %f"));
}

bool registerBackupFileType(const QString &programPath, const QString &dataHome, QString *error,
                            const QString &programFolder)
{
    // Both paths end up in the Exec line, so relative paths and paths with control characters are
    // refused before any folder or file is touched.
    const auto acceptable = [](const QString &path) {
        return QDir::isAbsolutePath(path) && !hasControlCharacters(path);
    };
    if (!acceptable(programPath) || (!programFolder.isEmpty() && !acceptable(programFolder))) {
        if (error)
            *error = QStringLiteral("the program path must be an absolute path");
        return false;
    }
    // An empty dataHome selects the standard location. A given one writes the same files beneath
    // it instead.
    const QString home = dataHome.isEmpty() ? defaultDataHome() : dataHome;
    const QString mimeDir = home + QLatin1String("/mime");
    const QString packagesDir = mimeDir + QLatin1String("/packages");
    const QString appsDir = home + QLatin1String("/applications");
    for (const QString &dir : {packagesDir, appsDir})
        if (!QDir().mkpath(dir)) {
            if (error)
                *error = QStringLiteral("cannot create the folder %1").arg(dir);
            return false;
        }

    // NoDisplay keeps the entry out of menus while it still lists the MimeType it handles. The ';'
    // after the type ends that list.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.0\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "MimeType=%3;\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n")
                              .arg(QString::fromUtf8(OpenActionName),
                                   restoreExecLine(programPath, programFolder), backupMimeType());
    // The package is written first. If the desktop entry then fails, the package stays on disk and
    // false is returned with the entry's error.
    if (!writeFile(packagesDir + QLatin1String("/tradivo-backup.xml"), mimePackage(), error) ||
        !writeFile(appsDir + QLatin1String("/tradivo-restore.desktop"), entry.toUtf8(), error))
        return false;

    // The update tools rebuild the caches from the files just written. Their results do not affect
    // the return value.
    runIfPresent(QStringLiteral("update-mime-database"), mimeDir);
    runIfPresent(QStringLiteral("update-desktop-database"), appsDir);
    return true;
}

} // namespace tdv::os
