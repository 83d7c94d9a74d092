/*
 * Resolves the folder the program runs from, taking the first source that gives a value. The order
 * is a value set by setProgramFolder, then the environment variable, then Qt's application folder,
 * then the parent of the running executable read from /proc. Every result is passed through
 * cleanPath.
 */
#include "platform/os/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tdv::os {

namespace {
QString &overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString programFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    const QString env = qEnvironmentVariable("TRADIVO_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    if (QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() +
                           QStringLiteral("/.."));
}

void setProgramFolder(const QString &folder)
{
    // An empty folder clears the override, so programFolder falls back to its other sources.
    overrideFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace tdv::os
