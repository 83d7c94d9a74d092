/*
 * Keeps the engine configuration file as an in-memory INI document and offers typed accessors for
 * database aliases, the network folder, the local-share flag, the table password and decimal
 * digits. instance() creates one process-wide object from defaultPath() on first use, and
 * redirect() replaces it with one that reads another file. Loading adds any missing default
 * entries and rewrites alias folders inside the program folder as relative paths, in memory only.
 * Each setter writes its entry and saves the whole file at once, which also persists those pending
 * in-memory changes.
 */
#include "platform/db/EngineConfig.h"

#include "platform/db/Errors.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SecretStore.h"

#include <QDir>
#include <QFileInfo>

namespace tdv::db {

namespace {
const QString kAliases = QStringLiteral("ALIASES");

// Folders inside the program folder are stored relative to it, so that a
// copied or moved program folder reaches its own databases, never those of
// the installation it was copied from. Folders elsewhere stay absolute. The
// program folder is the one that holds the configuration file (by default
// "<program folder>/engine.cfg").
QString toStoredFolder(const QString &folder, const QString &root)
{
    // cleanPath drops trailing slashes and "." parts, so "/opt/app/data/" compares as
    // "/opt/app/data".
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty() || QDir::isRelativePath(clean) || root.isEmpty())
        return clean;
    if (clean == root)
        return QStringLiteral(".");
    // The added '/' stops a sibling such as "/opt/app2" from matching root "/opt/app", while
    // "/opt/app/data" becomes "data".
    if (clean.startsWith(root + QLatin1Char('/')))
        return clean.mid(root.size() + 1);
    return clean;
}

QString fromStoredFolder(const QString &stored, const QString &root)
{
    // Empty and absolute values are returned as stored; a relative one is resolved against root,
    // so "data" with root "/opt/app" gives "/opt/app/data".
    if (stored.isEmpty() || !QDir::isRelativePath(stored))
        return stored;
    return QDir::cleanPath(root + QLatin1Char('/') + stored);
}

std::unique_ptr<EngineConfig> &globalConfig()
{
    // Null until instance() or redirect() first sets it.
    static std::unique_ptr<EngineConfig> cfg;
    return cfg;
}
} // namespace

struct EngineConfig::Data {
    std::unique_ptr<os::IniFile> ini;
};

QString EngineConfig::defaultPath()
{
    // A non-empty TRADIVO_ENGINE_CONFIG environment variable overrides the default location.
    const QString env = qEnvironmentVariable("TRADIVO_ENGINE_CONFIG");
    if (!env.isEmpty())
        return env;
    return os::programFolder() + QStringLiteral("/engine.cfg");
}

EngineConfig &EngineConfig::instance()
{
    auto &cfg = globalConfig();
    if (!cfg)
        cfg = std::make_unique<EngineConfig>(defaultPath());
    return *cfg;
}

void EngineConfig::redirect(const QString &path)
{
    // The new object loads path at once and replaces the current one.
    globalConfig() = std::make_unique<EngineConfig>(path);
}

EngineConfig::EngineConfig(const QString &path) : path_(path), d_(std::make_shared<Data>())
{
    reload();
}

void EngineConfig::reload()
{
    // Replaces the whole in-memory document, so any changes not yet saved are dropped.
    d_->ini = std::make_unique<os::IniFile>(path_);
    ensureDefaults();
    // Files written before folders were stored relative: folders inside the
    // program folder become relative in memory, written with the next save.
    for (const QString &alias : d_->ini->keys(kAliases)) {
        const QString stored = d_->ini->readString(kAliases, alias);
        // Shortens absolute alias folders exactly as setAlias would store them.
        const QString relative = toStoredFolder(stored, baseFolder());
        if (relative != stored)
            d_->ini->writeString(kAliases, alias, relative);
    }
}

// The entries the program writes must exist, as they did in the engine's own
// configuration; they are added in memory and written with the next save.
void EngineConfig::ensureDefaults()
{
    auto &ini = *d_->ini;
    if (!ini.hasKey(QString::fromLatin1(NetDirPath), QString::fromLatin1(NetDirEntry)))
        ini.writeString(QString::fromLatin1(NetDirPath), QString::fromLatin1(NetDirEntry), QString());
    if (!ini.hasKey(QString::fromLatin1(LocalSharePath), QString::fromLatin1(LocalShareEntry)))
        ini.writeString(QString::fromLatin1(LocalSharePath), QString::fromLatin1(LocalShareEntry),
                        QStringLiteral("FALSE"));
    if (!ini.hasKey(QString::fromLatin1(NumberPath), QString::fromLatin1(DecimalDigitsEntry)))
        ini.writeString(QString::fromLatin1(NumberPath), QString::fromLatin1(DecimalDigitsEntry),
                        QStringLiteral("2"));
}

void EngineConfig::save() const
{
    const QFileInfo fi(path_);
    // The folder is created first so that a path whose folder does not exist yet can still be
    // written; a failed save throws EngineError with ErrorCode::Config.
    QDir().mkpath(fi.absolutePath());
    if (!d_->ini->save())
        throw EngineError(ErrorCode::Config,
                          QStringLiteral("Cannot write the engine configuration file %1").arg(path_));
}

QString EngineConfig::baseFolder() const
{
    // The absolute folder of the configuration file, cleaned so that it compares equal to the
    // cleaned folders in toStoredFolder.
    return QDir::cleanPath(QFileInfo(path_).absolutePath());
}

QString EngineConfig::aliasPath(const QString &alias) const
{
    // A relative stored folder comes back absolute, resolved against baseFolder().
    return fromStoredFolder(d_->ini->readString(kAliases, alias), baseFolder());
}

bool EngineConfig::hasAlias(const QString &alias) const
{
    return d_->ini->hasKey(kAliases, alias);
}

void EngineConfig::setAlias(const QString &alias, const QString &folder)
{
    // Blank names and names holding '=' or a newline are rejected before anything is written.
    if (alias.trimmed().isEmpty() || alias.contains(QLatin1Char('=')) || alias.contains(QLatin1Char('\n')))
        throw EngineError(ErrorCode::Config, QStringLiteral("Invalid alias name \"%1\"").arg(alias));
    d_->ini->writeString(kAliases, alias, toStoredFolder(folder, baseFolder()));
    // Saved at once, together with any pending in-memory changes from reload.
    save();
}

void EngineConfig::removeAlias(const QString &alias)
{
    d_->ini->deleteKey(kAliases, alias);
    save();
}

QStringList EngineConfig::aliases() const
{
    return d_->ini->keys(kAliases);
}

bool EngineConfig::hasEntry(const QString &path, const QString &entry) const
{
    return d_->ini->hasKey(path, entry);
}

QString EngineConfig::value(const QString &path, const QString &entry, const QString &def) const
{
    return d_->ini->readString(path, entry, def);
}

void EngineConfig::setValue(const QString &path, const QString &entry, const QString &value)
{
    d_->ini->writeString(path, entry, value);
    save();
}

QString EngineConfig::tablePassword() const
{
    const QString stored =
        value(QString::fromLatin1(LocalSharePath), QString::fromLatin1(TablePasswordEntry));
    // An empty or absent entry gives an empty password without calling SecretStore.
    if (stored.isEmpty())
        return {};
    return os::SecretStore().unprotectOrPlain(stored);
}

void EngineConfig::setTablePassword(const QString &password)
{
    // The password passes through SecretStore().protect before it is written and saved.
    setValue(QString::fromLatin1(LocalSharePath), QString::fromLatin1(TablePasswordEntry),
             os::SecretStore().protect(password));
}

QString EngineConfig::netDir() const
{
    return fromStoredFolder(value(QString::fromLatin1(NetDirPath), QString::fromLatin1(NetDirEntry)),
                            baseFolder());
}

void EngineConfig::setNetDir(const QString &dir)
{
    setValue(QString::fromLatin1(NetDirPath), QString::fromLatin1(NetDirEntry),
             toStoredFolder(dir, baseFolder()));
}

bool EngineConfig::localShare() const
{
    // Only "TRUE" in any letter case means on; any other text, including the "FALSE" default,
    // means off.
    return value(QString::fromLatin1(LocalSharePath), QString::fromLatin1(LocalShareEntry))
               .compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
}

void EngineConfig::setLocalShare(bool on)
{
    setValue(QString::fromLatin1(LocalSharePath), QString::fromLatin1(LocalShareEntry),
             on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

int EngineConfig::decimalDigits() const
{
    // The default "2" applies only when the entry is missing; text that is not an integer gives 0
    // from QString::toInt.
    return value(QString::fromLatin1(NumberPath), QString::fromLatin1(DecimalDigitsEntry),
                 QStringLiteral("2"))
        .toInt();
}

} // namespace tdv::db
