/*
 * Keeps a process-wide registry of named sessions and the databases each one knows, and opens
 * databases by name or configured alias. A session registers itself on construction and leaves the
 * registry when destroyed. The Database objects a session creates itself are held in owned_, while
 * databases_ lists whatever attachDatabase registered.
 */
#include "platform/db/Session.h"

#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"

namespace tdv::db {

namespace {
QList<Session *> &registry()
{
    static QList<Session *> sessions;
    return sessions;
}
} // namespace

Session::Session(const QString &name) : name_(name)
{
    registry().append(this);
}

// Owned databases are released first, and any still listed are then closed before the session
// leaves the registry.
Session::~Session()
{
    owned_.clear();
    // Databases not owned by the session outlive it only as orphans; detach.
    for (Database *db : databases_)
        db->close();
    registry().removeAll(this);
}

Session *Session::find(const QString &name)
{
    for (Session *s : registry())
        if (s->name_.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

QList<Session *> Session::all()
{
    return registry();
}

void Session::setActive(bool active)
{
    if (!active)
        for (Database *db : databases_)
            db->close();
    active_ = active;
}

// Empty and repeated passwords are ignored.
void Session::addPassword(const QString &password)
{
    if (!password.isEmpty() && !passwords_.contains(password))
        passwords_.append(password);
}

Database *Session::findDatabase(const QString &databaseName) const
{
    for (Database *db : databases_)
        if (db->databaseName().compare(databaseName, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

// Marks the session active and reuses a database whose name matches ignoring case. Otherwise it
// creates one for a configured alias, and throws NotFound for an unknown name. The result is
// opened if it is not open already.
Database *Session::openDatabase(const QString &nameOrAlias)
{
    active_ = true;
    Database *db = findDatabase(nameOrAlias);
    if (!db) {
        if (!EngineConfig::instance().hasAlias(nameOrAlias))
            throw EngineError(ErrorCode::NotFound,
                              QStringLiteral("Unknown database or alias \"%1\"").arg(nameOrAlias));
        auto owned = std::make_shared<Database>(this, nameOrAlias);
        owned->setAliasName(nameOrAlias);
        owned_.append(owned);
        db = owned.get();
    }
    if (!db->isOpen())
        db->open();
    return db;
}

void Session::closeAllDataSets()
{
    for (Database *db : databases_)
        db->closeDataSets();
}

void Session::attachDatabase(Database *db)
{
    databases_.append(db);
}
void Session::detachDatabase(Database *db)
{
    databases_.removeAll(db);
}

} // namespace tdv::db
