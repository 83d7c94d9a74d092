#pragma once
// Named database sessions. A session holds the table password setting and the
// network directory, and owns the databases opened in it.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace tdv::db {

class Database;

class Session {
public:
    // Registers the session under its name (names are case-insensitive).
    explicit Session(const QString &name);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    static Session *find(const QString &name);
    // Every session of the process, in the order they were made.
    static QList<Session *> all();

    QString name() const { return name_; }

    bool isActive() const { return active_; }
    // Deactivating closes every database of the session.
    void setActive(bool active);

    void setNetFileDir(const QString &dir) { netFileDir_ = dir; }
    QString netFileDir() const { return netFileDir_; }

    // The table password setting. SQLite keeps no per-table password: the
    // session keeps the value so that routines keep their contracts, but the
    // data files are not encrypted.
    void addPassword(const QString &password);
    void removeAllPasswords() { passwords_.clear(); }
    QStringList passwords() const { return passwords_; }

    // The database of that name (case-insensitive), or nullptr.
    Database *findDatabase(const QString &databaseName) const;
    // A database of the session by name; when none has that name and it is an
    // alias of the engine configuration, a database bound to the alias, owned
    // by the session. Opens it. Throws EngineError(NotFound) otherwise.
    Database *openDatabase(const QString &nameOrAlias);
    QList<Database *> databases() const { return databases_; }

    // Closes every dataset of every database of the session.
    void closeAllDataSets();

private:
    friend class Database;
    void attachDatabase(Database *db);
    void detachDatabase(Database *db);

    QString name_;
    bool active_ = true;
    QString netFileDir_;
    QStringList passwords_;
    QList<Database *> databases_;
    QList<std::shared_ptr<Database>> owned_;
};

} // namespace tdv::db
