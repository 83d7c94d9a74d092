#pragma once
// The engine configuration file: aliases (name -> folder) and the persistent
// engine settings, stored as an ini file whose sections are configuration
// paths:
//
//   [ALIASES]
//   quelsor=base
//   Test=/srv/dossiers/Test/data
//   [\DRIVERS\PARADOX\INIT]
//   NET DIR=/srv/share/netdir
//   [\SYSTEM\INIT]
//   LOCAL SHARE=FALSE
//   [\SYSTEM\FORMATS\NUMBER]
//   DECIMALDIGITS=2
//
// Its location is TRADIVO_ENGINE_CONFIG when set, else "engine.cfg" in the
// program folder. Tests point it at their own temporary file.
//
// Folders inside the program folder (aliases, NET DIR) are stored relative to
// it (the folder holding this file) and resolved against it when read, so that a
// copied or moved installation never reaches the original one's databases.

#include <QString>
#include <QStringList>
#include <memory>

namespace tdv::db {

class EngineConfig {
public:
    static QString defaultPath();
    // The process-wide configuration, loaded from defaultPath() on first use.
    static EngineConfig &instance();
    // Points the process-wide configuration at another file and reloads it.
    static void redirect(const QString &path);

    explicit EngineConfig(const QString &path);
    QString path() const { return path_; }
    // The folder relative aliases are resolved against: the configuration
    // file's own folder (the program folder).
    QString baseFolder() const;
    void reload();
    void save() const; // throws EngineError(Config) when the file cannot be written

    // Aliases: names are case-insensitive.
    QString aliasPath(const QString &alias) const; // empty when unknown
    bool hasAlias(const QString &alias) const;
    void setAlias(const QString &alias, const QString &folder); // saves
    void removeAlias(const QString &alias);                     // saves
    QStringList aliases() const;

    // Settings by configuration path and entry.
    bool hasEntry(const QString &path, const QString &entry) const;
    QString value(const QString &path, const QString &entry, const QString &def = {}) const;
    void setValue(const QString &path, const QString &entry, const QString &value); // saves

    // The table password setting of the installation, kept protected by the
    // machine's secret store (platform/os/SecretStore.h); empty when none was
    // set. SQLite keeps no per-table password: sessions hold the value so that
    // the routines that expect one keep their contracts.
    QString tablePassword() const;
    void setTablePassword(const QString &password); // saves
    static constexpr const char *TablePasswordEntry = "TABLE PASSWORD";

    QString netDir() const;
    void setNetDir(const QString &dir);
    bool localShare() const;
    void setLocalShare(bool on);
    int decimalDigits() const;

    static constexpr const char *NetDirPath = "\\DRIVERS\\PARADOX\\INIT";
    static constexpr const char *NetDirEntry = "NET DIR";
    static constexpr const char *LocalSharePath = "\\SYSTEM\\INIT";
    static constexpr const char *LocalShareEntry = "LOCAL SHARE";
    static constexpr const char *NumberPath = "\\SYSTEM\\FORMATS\\NUMBER";
    static constexpr const char *DecimalDigitsEntry = "DECIMALDIGITS";

private:
    void ensureDefaults();
    QString path_;
    struct Data;
    std::shared_ptr<Data> d_;
};

} // namespace tdv::db
