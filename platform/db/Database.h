#pragma once
// A database: one SQLite file in a folder (a company folder's `data`
// directory, or the program's `base` directory), reached by alias or folder;
// or, on a server installation, the PostgreSQL database of that alias
// (Server.h).
//
// All values reach SQL as bound parameters ("?" or ":name" placeholders).
// Keep statements in the subset SQLite and PostgreSQL share.

#include "Errors.h"
#include "Schema.h"
#include "Server.h"
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace tdv::db {

class Session;
class DataSet;

// How a unit of work sees the others (the server; SQLite's write
// transactions always run one at a time):
// - Default: each statement sees what was committed before it;
// - Serializable: the unit behaves as if it ran alone; the server refuses
//   it (ErrorCode::Conflict) when another unit changed what it read, and
//   runUnitOfWork runs it again;
// - Snapshot: reads only, every statement sees the database as one commit
//   left it (a consistent copy).
enum class Isolation { Default, Serializable, Snapshot };

// The file that holds a database's tables inside its folder.
inline constexpr const char *kDatabaseFileName = "tables.sqlite";

class Database {
public:
    // The database registers itself in `session` under `databaseName`.
    Database(Session *session, const QString &databaseName);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString databaseName() const { return name_; }

    // The engine: the process's (Server.h) unless set before open().
    Engine engine() const { return engine_; }
    void setEngine(Engine engine);
    // The installation's server database (PostgreSQL) every database of
    // the process lives in (serverInstallationDatabase).
    QString serverDatabaseName() const;
    // This database's schema there: from the alias, or from the alias whose
    // folder is the directory set, else from the folder ("f_<hash>").
    // Opened, the connection's search path is this schema then "public":
    // unqualified names are this database's tables.
    QString serverSchemaName() const;
    Session *session() const { return session_; }

    // The folder comes from the alias (engine configuration) unless a
    // directory is set. Changing either closes the database.
    void setAliasName(const QString &alias);
    QString aliasName() const { return alias_; }
    void setDirectory(const QString &folder);
    // The folder the database lives in (resolved alias or directory).
    QString directory() const;
    QString filePath() const;
    // Statements kept prepared on the connection (see exec).
    int cachedStatementCount() const { return int(statements_.size()); }

    // Opens the connection; the folder must exist, the file is created when
    // absent (mode 0660, the folder's group). Throws EngineError(NotFound)
    // for an unknown alias or folder, Damaged for a file that is not a
    // database. A folder this user cannot write is opened for reading only
    // (isReadOnly()); writes then fail with ReadOnly.
    void open();
    // Opens a database that exists already: EngineError(NotFound) when its
    // file (on the server, its schema) is missing, and nothing is created.
    void openExisting();
    bool isReadOnly() const { return readOnly_; }
    // True between a broken server connection (a server restart, a network
    // cut: the statement failed with ErrorCode::ConnectionLost and its unit
    // of work was not written) and the next call, which connects again and
    // takes back the table write locks it held when it can.
    bool connectionLost() const { return lost_; }
    // Closes every dataset bound to the database, releases its locks and
    // closes the connection. Rolls back an open transaction.
    void close();
    bool isOpen() const;

    // ---- statements --------------------------------------------------------
    // exec, scalar and rows keep their statements prepared on a SQLite
    // connection, keyed by the SQL text: the next call with the same text
    // binds the new values to the prepared statement instead of parsing it
    // again. A statement is reset and its values unbound after each use; a
    // schema change (CREATE, ALTER, DROP, ATTACH, ...) made through the
    // database drops them all, and close() finalises them. A statement
    // still running (a nested call with the same text) is prepared afresh
    // for the inner call. run() hands its query to the caller and so
    // prepares each time.
    // Executes one statement; returns the number of rows changed.
    int exec(const QString &sql, const QVariantList &params = {});
    int exec(const QString &sql, const QVariantMap &named);
    // First column of the first row, or an invalid QVariant when no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Every row of a SELECT.
    std::vector<QVariantList> rows(const QString &sql, const QVariantList &params = {});
    // A prepared query on this connection with the values bound, executed.
    // Throws EngineError on failure.
    QSqlQuery run(const QString &sql, const QVariantList &params = {});
    QSqlQuery run(const QString &sql, const QVariantMap &named);
    QSqlDatabase connection() const;
    // The native SQLite handle (datasets read through it for speed).
    sqlite3 *nativeHandle() const;

    // ---- transactions ------------------------------------------------------
    // The outermost begin takes the database's write lock (BEGIN IMMEDIATE;
    // on the server a transaction-level advisory lock of the database, so
    // that one unit of work writes at a time there too), waiting for at most
    // the busy time-out (10 s, then TableBusy) for other short transactions;
    // a Snapshot takes none;
    // nested begins are savepoints (which keep the outer isolation).
    void beginTransaction(Isolation isolation = Isolation::Default);
    void commit();
    void rollback();
    int transactionDepth() const { return txDepth_; }
    bool inTransaction() const { return txDepth_ > 0; }
    // True when a transaction is open here but the engine no longer holds
    // it: SQLite rolls a whole transaction back on some failures (a full
    // disk, an I/O error, a trigger's RAISE(ROLLBACK)), savepoints and all.
    // Nothing of it was written; a savepoint begun afterwards is refused
    // (EngineError) instead of starting a transaction of its own that
    // would commit apart from its unit of work. Rolling back ends it.
    bool transactionLost() const;

    // ---- what a committed unit of work wrote --------------------------------
    // Every write statement run through exec/run and every dataset write
    // (checkWritable) records its table. When the outermost transaction
    // commits (or at once, for a write outside any transaction) the tables
    // are announced to the commit listeners; a rollback forgets them, so an
    // abandoned unit of work tells nobody anything.
    void noteWrite(const QString &table);
    // Runs `fn` once the outermost transaction has committed (at once when
    // none is open); dropped when it rolls back.
    void afterCommit(std::function<void()> fn);
    // Listeners are called on the thread that committed, with the database
    // and the tables written (as the statements named them, without schema
    // prefix or ".db"). Returns an id for removeCommitListener.
    using CommitListener = std::function<void(Database &db, const QStringList &tables)>;
    static int addCommitListener(CommitListener listener);
    static void removeCommitListener(int id);
    // The table a write statement changes ("UPDATE Article SET" gives
    // "Article"); empty for any other statement.
    static QString writtenTable(const QString &sql);

    // ---- table locks -------------------------------------------------------
    // Write lock on a whole table, held until unlockTable or close. Refused at
    // once with EngineError(TableBusy) when another connection or process
    // holds it; a process that dies loses its locks. Re-entrant per database.
    void lockTable(const QString &table);
    // The same, waiting up to `waitMs` for the holder to release it (short
    // units of work such as the company journal wait their turn).
    void lockTable(const QString &table, int waitMs);
    void unlockTable(const QString &table);
    bool holdsWriteLock(const QString &table) const;
    // Throws EngineError(TableBusy) when another connection holds the write
    // lock on `table`. Every write of a dataset calls it first. A lock file
    // that cannot be opened refuses the write (General, or ReadOnly on a
    // read-only folder). Lock files are created 0660 in `.locks` (02770).
    void checkWritable(const QString &table);

    // Open locks: every open table holds a shared open lock; an exclusive open
    // holds it exclusively and is refused (NotExclusive) while anyone else has
    // the table open. Released when the returned handle is destroyed.
    class OpenLock;
    std::unique_ptr<OpenLock> acquireOpenLock(const QString &table, bool exclusive);

    // ---- catalogue ---------------------------------------------------------
    QStringList tableNames() const; // in creation order
    bool tableExists(const QString &table) const;
    // "article.db" -> "Article" as stored; empty when the table does not exist.
    QString canonicalTableName(const QString &table) const;
    QList<FieldDef> fieldDefs(const QString &table) const; // in column order
    QList<IndexDef> indexDefs(const QString &table) const; // primary first
    bool fieldExists(const QString &table, const QString &field) const;
    // On the server: gives `table` the hidden identity column "rowid" that
    // datasets address stored records by (SQLite has its own), when a table
    // made by hand or by an older release lacks it. Nothing on SQLite.
    void ensureRowIds(const QString &table);

    // ---- integrity ---------------------------------------------------------
    // The problems the file's integrity check finds (one line each, in
    // English); empty when the file is sound.
    QStringList checkIntegrity();

    // ---- autoincrement numbers ---------------------------------------------
    // The next number of an autoincrement field: past the greatest stored
    // and past every number given before (a deleted highest row's number is
    // never given again). Call it inside the insert's transaction.
    qint64 nextAutoIncrement(const QString &table, const QString &field);
    // The highest number given per field: rows of (table, field, last), both
    // names in lower case; and setting one (a copy of the database).
    std::vector<QVariantList> autoIncrementMarks();
    void setAutoIncrementMark(const QString &table, const QString &field, qint64 last);

    // ---- consistent copy ---------------------------------------------------
    // Writes a copy of the database, as one commit left it, to `targetPath`,
    // a SQLite database file on either engine, while other connections and
    // processes go on committing: SQLite's online backup, or on the server
    // every table read in one snapshot transaction and copied row for row
    // (copyDatabase, checked by count and checksum). The copy is written
    // beside the target and renamed over it when complete. Not inside a
    // transaction.
    void snapshotTo(const QString &targetPath);

    // Attaches another database's file under a schema name ("quelsor") so
    // that one statement can join tables of both: "quelsor.pays". On the
    // server every database is a schema of one server database already:
    // attaching checks that the other database's schema exists and is
    // named `schemaName` (EngineError otherwise), so that the same SQL runs.
    void attach(const QString &schemaName, const QString &filePath);
    void attachAlias(const QString &schemaName, const QString &alias);

    // Deletes the database's tables for good (a company deleted): on the
    // server its schema with every table, mark and collation in it; on
    // SQLite its file. Nobody else may have it open. Refused inside a
    // transaction; closes the database.
    void dropDatabase();

    // ---- datasets bound to the database -----------------------------------
    // Datasets register themselves when they open and unregister when they
    // close or die, so that closing the database (or a command's end) closes
    // them. The dataset layer installs the closer once (DataSet's first use).
    void registerDataSet(DataSet *ds);
    void unregisterDataSet(DataSet *ds);
    QList<DataSet *> dataSets() const { return dataSets_; }
    void closeDataSets();
    static void setDataSetCloser(void (*closer)(DataSet *));
    // Datasets bound with setDatabase(this) are told when the database dies.
    void bindDataSet(DataSet *ds);
    void unbindDataSet(DataSet *ds);
    static void setDataSetDetacher(void (*detacher)(DataSet *));

    // Physical name of an index in SQL (index names are per table in the
    // schema but global in SQLite): "<table>#<name>", "<table>#pk" for an
    // unnamed primary index, "<table>#pk#<name>" for a named one.
    static QString physicalIndexName(const QString &table, const IndexDef &index);

    // Quotes an identifier for SQL: "Nom_Article". On a PostgreSQL process
    // the name is folded to lower case, the case tables and fields are
    // created in there, so that quoted and unquoted names meet.
    static QString quote(const QString &identifier);
    // The same for this database's engine.
    QString ident(const QString &identifier) const;

private:
    void ensureOpen() const;
    // A statement failed: ConnectionLost when the server connection is
    // broken (dropLostConnection), else the engine's error.
    [[noreturn]] void failQuery(const QSqlQuery &q, const QString &sql);
    bool serverConnectionBroken() const;
    // Forgets the broken connection's transaction, statements and locks (the
    // server ended them with the session) and throws ConnectionLost.
    [[noreturn]] void dropLostConnection(const QString &detail);
    void reconnect();
    // Opens the SQLite file; `readOnly` for a folder this user cannot write.
    void openFile(const QString &path, bool readOnly, bool immutable);
    QString lockPath(const QString &table, const char *kind) const;
    void openServer();
    void waitForWriterTurn();
    // Transaction control, sent as it is (never inside a statement guard).
    void control(const QString &sql);
    QSqlQuery runStatement(const QString &sql, bool hasParams, const std::function<void(QSqlQuery &)> &bind);
    // Runs a statement through the cache (SQLite) or as runStatement does,
    // hands the executed query to `use`, then resets it.
    void runCached(const QString &sql, const QVariantList &params,
                   const std::function<void(QSqlQuery &)> &use);
    void dropStatements();
    struct CachedStatement;
    std::unordered_map<QString, std::shared_ptr<CachedStatement>> statements_;
    bool tryAdvisory(int kind, const QString &table, bool exclusive);
    void releaseAdvisory(int kind, const QString &table, bool exclusive);
    // The key of a server advisory lock: kind, this database's schema (the
    // company) and table.
    qint64 advisoryKey(int kind, const QString &table) const;
    // Checks on the server that `alias`'s schema exists and is `schemaName`.
    void attachServerSchema(const QString &schemaName, const QString &schema, const QString &what);

    Session *session_;
    QString name_;
    QString alias_;
    QString directory_;
    QString connectionName_;
    void announceWrites();
    int txDepth_ = 0;
    QStringList written_; // tables written by the open unit of work
    std::vector<std::function<void()>> afterCommit_;
    bool readOnly_ = false;
    bool lost_ = false;                  // the server connection broke (connectionLost)
    QHash<QString, int> lostWriteLocks_; // write locks held when it broke, taken back on reconnect
    int connectionGeneration_ = 0;       // counts connections: an open lock of a lost one is gone
    QHash<QString, int> writeLocks_;     // lower-case table -> fd
    QHash<QString, int> writeLockCounts_;
    QHash<QString, int> probeFds_; // lower-case table -> fd used by checkWritable
    QList<DataSet *> dataSets_;
    QList<DataSet *> bound_;
    QStringList attached_;
    Engine engine_ = Engine::SQLite;
    QString serverSchema_;      // the schema this connection's search path names
    bool createMissing_ = true; // open() creates a missing file or schema
    // Open locks this connection holds on the server: its own shared and
    // exclusive opens refuse each other as two descriptors of one process do.
    QHash<QString, int> serverOpenShared_;
    QHash<QString, bool> serverOpenExclusive_;
};

class Database::OpenLock {
public:
    OpenLock(int fd) : fd_(fd) {}
    explicit OpenLock(std::function<void()> release) : fd_(-1), release_(std::move(release)) {}
    ~OpenLock();
    OpenLock(const OpenLock &) = delete;
    OpenLock &operator=(const OpenLock &) = delete;

private:
    int fd_;
    std::function<void()> release_;
};

// Unit of work: begins on construction, rolls back on destruction unless
// commit() was called.
class Transaction {
public:
    explicit Transaction(Database &db, Isolation isolation = Isolation::Default) : db_(db)
    {
        db_.beginTransaction(isolation);
    }
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Database &db_;
    bool done_ = false;
};

// Runs `work` as one unit of work: begins a transaction, calls `work`,
// commits. When the server gives the unit up for a concurrent one
// (ErrorCode::Conflict: a serialization failure or a deadlock), everything
// is rolled back and `work` runs again from its start, after a short pause,
// at most `attempts` times in all; the user never sees the conflict unless
// it persists. Any other error rolls back and reaches the caller at once.
// `work` must therefore do nothing outside the database that a second run
// would repeat (compute, write rows, collect results into variables it sets
// afresh). Inside a caller's transaction the unit cannot be run again on its
// own: it runs once, as a savepoint, and a conflict reaches the caller,
// whose own unit of work is the one to run again.
//
//   int number = 0;
//   tdv::db::runUnitOfWork(db, [&] {
//       number = db.scalar("SELECT valeur FROM compteur WHERE code_table = ?", {"FC"}).toInt() + 1;
//       db.exec("UPDATE compteur SET valeur = ? WHERE code_table = ?", {number, "FC"});
//   }, tdv::db::Isolation::Serializable);
inline constexpr int kUnitOfWorkAttempts = 8;
void runUnitOfWork(Database &db, const std::function<void()> &work, Isolation isolation = Isolation::Default,
                   int attempts = kUnitOfWorkAttempts);

// Holds write locks on several tables; released on destruction. A refused
// lock releases those already taken and rethrows.
class TableLocks {
public:
    TableLocks(Database &db, const QStringList &tables);
    ~TableLocks();
    TableLocks(const TableLocks &) = delete;
    TableLocks &operator=(const TableLocks &) = delete;

private:
    Database &db_;
    QStringList taken_;
};

// The write lock on one table for as long as a user works on it (a card
// between Modify or Create and Save or Cancel): another workstation's lock
// or write is refused meanwhile (TableBusy), as TableLocks does for a unit
// of work. Taken on construction (EngineError(TableBusy) at once when held
// elsewhere), given back by release() or the destructor, which never throw.
// Movable, so that a card keeps it as a member; it must not outlive its
// database. A lost server connection takes the lock back on reconnection
// when nobody took it meanwhile.
//
//   tdv::db::TableLockGuard lock(db, "Client");   // at Modify
//   ...                                          // the user edits
//   lock.release();                              // at Save or Cancel
class TableLockGuard {
public:
    TableLockGuard() = default;
    TableLockGuard(Database &db, const QString &table);
    TableLockGuard(TableLockGuard &&other) noexcept;
    TableLockGuard &operator=(TableLockGuard &&other) noexcept;
    ~TableLockGuard();
    TableLockGuard(const TableLockGuard &) = delete;
    TableLockGuard &operator=(const TableLockGuard &) = delete;
    bool held() const { return db_ != nullptr; }
    QString table() const { return table_; }
    void release() noexcept;

private:
    Database *db_ = nullptr;
    QString table_;
};

} // namespace tdv::db
