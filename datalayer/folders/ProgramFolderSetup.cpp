/*
 * Lays out a program folder once and leaves existing parts alone. layOutProgramFolder creates the
 * root and builds the common database under base/ only when isProgramFolderLaidOut finds no
 * database with tables. It then creates the log and Import folders, and installBaseFiles copies
 * the missing base files from resources. After that it fills engine.cfg's quelsor alias and table
 * password when they are unset, and writes quelsor.ini and setup.ini only when those files are
 * missing. Failures to create or write are thrown as EngineError, and files already written stay
 * in place.
 */
#include "datalayer/folders/ProgramFolderSetup.h"

#include "datalayer/folders/CommonDatabase.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/os/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace tdv::data {

using namespace tdv::db;

void installBaseFiles(const QString &baseFolder)
{
    // The mkpath result is not checked here; a folder that cannot be made surfaces as the copy
    // failure below.
    QDir().mkpath(baseFolder);
    for (const char *name : {"lang.sib", "textorin.txt", "glyphova.map"}) {
        const QString target = baseFolder + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(target))
            continue; // a folder's own copy is kept
        // The file is copied from the Qt resource tree. Resource copies come out read-only, so
        // owner write is added afterwards.
        if (!QFile::copy(QStringLiteral(":/base/") + QLatin1String(name), target))
            throw EngineError(ErrorCode::Config, QStringLiteral("Cannot write %1").arg(target));
        QFile::setPermissions(target,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

// Both tests are needed: a database file with no tables still counts as not laid out, and gets
// built again.
bool isProgramFolderLaidOut(const QString &root)
{
    const QString base = root + QStringLiteral("/base");
    if (!QFileInfo::exists(base + QLatin1Char('/') + QLatin1String(kDatabaseFileName)))
        return false;
    Database db(nullptr, QStringLiteral("probe"));
    db.setDirectory(base);
    db.open();
    return !db.tableNames().isEmpty();
}

bool layOutProgramFolder(const QString &root, const QString &adminPassword)
{
    if (!QDir().mkpath(root))
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("Cannot create the program folder %1").arg(root));
    const QString base = QDir(root).absoluteFilePath(QStringLiteral("base"));
    // The answer is taken before building, since it decides both whether to build and what to
    // return.
    const bool existed = isProgramFolderLaidOut(root);
    if (!existed)
        buildCommonDatabase(base, adminPassword);
    for (const char *sub : {"log", "Import"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    installBaseFiles(base);

    EngineConfig cfg(QDir(root).absoluteFilePath(QStringLiteral("engine.cfg")));
    // The alias is stored relative to the program folder, so a moved folder keeps working. When
    // the alias already exists, save() writes the configuration out as it stands.
    if (cfg.aliasPath(QStringLiteral("quelsor")).isEmpty())
        cfg.setAlias(QStringLiteral("quelsor"), QStringLiteral("base")); // relative to the program folder
    else
        cfg.save();
    if (cfg.tablePassword().isEmpty()) {
        // An installation setting, chosen at random for each installation.
        QString password;
        // The alphabet leaves out 0, 1, I, O and l, which are easily confused. The password is 11
        // characters, each index drawn uniformly from the system generator.
        const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
        for (int i = 0; i < 11; ++i)
            password += alphabet[int(QRandomGenerator::system()->bounded(alphabet.size()))];
        cfg.setTablePassword(password);
    }

    os::IniFile quelsor(QDir(root).absoluteFilePath(QStringLiteral("quelsor.ini")));
    if (!quelsor.exists()) {
        // InstallType is "M"; every other key is written empty.
        for (const char *key : {"InstallType", "NetworkDrive", "NetFileDir", "LocalAppPath", "NetAppPath",
                                "Shared", "Host", "UserName", "PassWord"})
            quelsor.writeString(QStringLiteral("NET_PARAM"), QString::fromLatin1(key),
                                qstrcmp(key, "InstallType") == 0 ? QStringLiteral("M") : QString());
        if (!quelsor.save())
            throw EngineError(ErrorCode::Config, QStringLiteral("Cannot write %1").arg(quelsor.path()));
    }
    os::IniFile setup(QDir(root).absoluteFilePath(QStringLiteral("setup.ini")));
    if (!setup.exists()) {
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), QStringLiteral("FR"));
        if (!setup.save())
            throw EngineError(ErrorCode::Config, QStringLiteral("Cannot write %1").arg(setup.path()));
    }
    // True only when this call built the common database, even though later steps may also have
    // filled in missing files.
    return !existed;
}

} // namespace tdv::data
