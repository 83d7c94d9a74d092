#include "platform/db/Database.h"

#include "platform/db/Collation.h"
#include "platform/db/Currency.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/DateValues.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/NativeValues.h"
#include "platform/db/Session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdv::db {

namespace {

void (*g_dataSetCloser)(DataSet *) = nullptr;
void (*g_dataSetDetacher)(DataSet *) = nullptr;

ErrorCode classify(const QSqlError &err)
{
    // The server's SQLSTATE says it exactly; the text is for SQLite.
    if (const ErrorCode byState = classifySqlState(err.nativeErrorCode()); byState != ErrorCode::General)
        return byState;
    return classifyEngineMessage(err.databaseText());
}

[[noreturn]] void throwEngineMessage(QString msg, ErrorCode code, const QString &sql)
{
    if (code == ErrorCode::KeyViolation)
        msg = QStringLiteral("Key violation: %1").arg(msg);
    else if (code == ErrorCode::DiskFull)
        msg = QStringLiteral("The disk is full: nothing was written (%1)").arg(msg);
    else if (code == ErrorCode::ReadOnly)
        msg = QStringLiteral("The folder is read-only: nothing can be written (%1)").arg(msg);
    else if (code == ErrorCode::Damaged)
        msg = QStringLiteral("The database file is damaged: %1").arg(msg);
    else if (code == ErrorCode::TooLong)
        msg = QStringLiteral("A text is longer than its field holds: nothing was written (%1)").arg(msg);
    throw EngineError(code, msg, sql);
}

[[noreturn]] void throwQueryError(const QSqlQuery &q, const QString &sql)
{
    const QSqlError err = q.lastError();
    QString msg = err.databaseText();
    if (msg.isEmpty())
        msg = err.text();
    throwEngineMessage(msg, classify(err), sql);
}

// Files and folders of a database are shared by every operating-system user
// of the company's group: read and write for owner and group, nothing for
// others; folders carry the set-group-ID bit so that what is created inside
// them belongs to the folder's group.
constexpr mode_t kSharedFileMode = 0660;
constexpr mode_t kSharedFolderMode = 02770;

// Gives a file or folder this process just created the shared mode (the
// process's umask narrowed it) and the group of the folder holding it.
void shareWithGroup(int fd, const QString &parentFolder, mode_t mode)
{
    struct stat parent {};
    if (::stat(QFile::encodeName(parentFolder).constData(), &parent) == 0)
        (void)::fchown(fd, uid_t(-1), parent.st_gid); // refused when not a member: the mode still applies
    (void)::fchmod(fd, mode);
}

// Creates `folder` (not its parents) for the group when it does not exist.
bool makeSharedFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), kSharedFolderMode) != 0)
        return errno == EEXIST;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        shareWithGroup(fd, QFileInfo(folder).absolutePath(), kSharedFolderMode);
        ::close(fd);
    }
    return true;
}

bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

QString lower(const QString &table)
{
    return stripTableExtension(table).toLower();
}

// Advisory lock kinds on the server. Every company's schema lives in the
// one server database of the installation: a lock's key is made of its
// kind, the schema (the company) and the table, so that two companies
// never wait on each other's tables.
constexpr int kWriteLockKind = 0x54445701;      // table write locks
constexpr int kOpenLockKind = 0x54445702;       // open locks (shared / exclusive)
constexpr int kAutoIncLockKind = 0x54445703;    // autoincrement numbers, per transaction
constexpr int kUnitOfWorkLockKind = 0x54445704; // one unit of work per database, per transaction
// How long a unit of work waits for another's to end (SQLite's busy time-out).
constexpr int kServerBusyTimeoutMs = 10000;

// The first eight bytes of the SHA-256 of kind, schema and lower-case
// table: the single 64-bit key form of the server's advisory locks.
qint64 serverLockKey(int kind, const QString &schema, const QString &table)
{
    QByteArray text = QByteArray::number(kind, 16);
    text += '\0';
    text += schema.toUtf8();
    text += '\0';
    text += lower(table).toUtf8();
    const QByteArray h = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    return qFromBigEndian<qint64>(h.constData());
}

// Why a server connection failed, in words a user can act on.
QString serverFailure(const ServerSettings &s, const QString &database, const QString &text)
{
    if (text.contains(QLatin1String("password authentication failed"), Qt::CaseInsensitive) ||
        (text.contains(QLatin1String("role"), Qt::CaseInsensitive) &&
         text.contains(QLatin1String("does not exist"), Qt::CaseInsensitive)) ||
        text.contains(QLatin1String("permission denied"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("no pg_hba.conf entry"), Qt::CaseInsensitive))
        return QStringLiteral("The database server refused the user \"%1\" for database %2: check the user, "
                              "its password and its rights (%3)")
            .arg(s.user, database, text.trimmed());
    return QStringLiteral("The database server %1 (port %2) cannot be reached: %3")
        .arg(s.host)
        .arg(s.port)
        .arg(text.trimmed());
}

QSqlDatabase addServerConnection(const QString &connection, const ServerSettings &s, const QString &database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(database);
    db.setConnectOptions(serverConnectOptions(s));
    return db;
}

} // namespace

ErrorCode classifySqlState(const QString &sqlState)
{
    if (sqlState == QLatin1String("40001") || sqlState == QLatin1String("40P01"))
        return ErrorCode::Conflict;
    // A unique index refusing a row, also while it is built (a restructure).
    if (sqlState == QLatin1String("23505"))
        return ErrorCode::KeyViolation;
    if (sqlState == QLatin1String("22001"))
        return ErrorCode::TooLong;
    // The server ended the session (shut down, restarted, the backend
    // terminated) or the connection broke.
    if (sqlState.startsWith(QLatin1String("57P")) || sqlState.startsWith(QLatin1String("08")))
        return ErrorCode::ConnectionLost;
    return ErrorCode::General;
}

ErrorCode classifyEngineMessage(const QString &text)
{
    // The server refusing a connection: the user, its password or its
    // rights; then a server that cannot be reached at all.
    if (text.contains(QLatin1String("password authentication failed"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("no password supplied"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("no pg_hba.conf entry"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("is not permitted to log in"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("permission denied"), Qt::CaseInsensitive) ||
        (text.contains(QLatin1String("role \""), Qt::CaseInsensitive) &&
         text.contains(QLatin1String("does not exist"), Qt::CaseInsensitive)))
        return ErrorCode::AccessDenied;
    if (text.contains(QLatin1String("server closed the connection unexpectedly"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("terminating connection"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive))
        return ErrorCode::ConnectionLost;
    if (text.contains(QLatin1String("value too long for type"), Qt::CaseInsensitive))
        return ErrorCode::TooLong;
    if (text.contains(QLatin1String("connection to server"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("could not connect to server"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("could not translate host name"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("cannot be reached"), Qt::CaseInsensitive))
        return ErrorCode::ServerUnreachable;
    if (text.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("duplicate key value"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive))
        return ErrorCode::KeyViolation;
    if (text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive))
        return ErrorCode::TableBusy;
    if (text.contains(QLatin1String("database or disk is full"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("No space left"), Qt::CaseInsensitive))
        return ErrorCode::DiskFull;
    if (text.contains(QLatin1String("readonly database"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("read-only"), Qt::CaseInsensitive))
        return ErrorCode::ReadOnly;
    if (text.contains(QLatin1String("malformed"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("file is not a database"), Qt::CaseInsensitive))
        return ErrorCode::Damaged;
    if (text.contains(QLatin1String("no such table"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("no such column"), Qt::CaseInsensitive))
        return ErrorCode::NotFound;
    // PostgreSQL: "relation "x" does not exist", "column "y" does not exist".
    if ((text.contains(QLatin1String("relation "), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("column "), Qt::CaseInsensitive)) &&
        text.contains(QLatin1String("does not exist"), Qt::CaseInsensitive))
        return ErrorCode::NotFound;
    return ErrorCode::General;
}

// ---------------------------------------------------------------------------

Database::Database(Session *session, const QString &databaseName) : session_(session), name_(databaseName)
{
    // Qt's connection registry is shared by the whole process, while the
    // program and each library it loads carry their own copy of this engine
    // and so their own counter: the counter's address tells the copies apart.
    static quint64 counter = 0;
    connectionName_ = QStringLiteral("tdv_db_%1_%2").arg(quintptr(&counter), 0, 16).arg(++counter);
    engine_ = processEngine();
    if (session_)
        session_->attachDatabase(this);
}

Database::~Database()
{
    const QList<DataSet *> bound = bound_;
    for (DataSet *ds : bound)
        if (g_dataSetDetacher)
            g_dataSetDetacher(ds);
    bound_.clear();
    close();
    if (session_)
        session_->detachDatabase(this);
    for (int fd : std::as_const(probeFds_))
        ::close(fd);
}

void Database::setAliasName(const QString &alias)
{
    if (alias.compare(alias_, Qt::CaseInsensitive) != 0 || !directory_.isEmpty())
        close();
    alias_ = alias;
    directory_.clear();
}

void Database::setEngine(Engine engine)
{
    if (engine != engine_)
        close();
    engine_ = engine;
}

QString Database::serverDatabaseName() const
{
    return serverInstallationDatabase(server() ? server()->databasePrefix : QString());
}

QString Database::serverSchemaName() const
{
    if (!alias_.isEmpty())
        return tdv::db::serverSchemaName(alias_);
    if (directory_.isEmpty())
        return {};
    // A folder opened directly is the database of the alias naming it.
    const EngineConfig &cfg = EngineConfig::instance();
    for (const QString &a : cfg.aliases())
        if (QDir::cleanPath(cfg.aliasPath(a)) == directory_)
            return tdv::db::serverSchemaName(a);
    // Any other folder gets a schema of its own, named after its path.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(directory_), QCryptographicHash::Sha256).toHex().left(16);
    return tdv::db::serverSchemaName(QStringLiteral("f_") + QString::fromLatin1(hash));
}

void Database::setDirectory(const QString &folder)
{
    close();
    directory_ = QDir::cleanPath(folder);
    alias_.clear();
}

QString Database::directory() const
{
    if (!directory_.isEmpty())
        return directory_;
    if (alias_.isEmpty())
        return {};
    return EngineConfig::instance().aliasPath(alias_);
}

QString Database::filePath() const
{
    const QString dir = directory();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + QLatin1String(kDatabaseFileName);
}

void Database::openExisting()
{
    if (isOpen())
        return;
    createMissing_ = false;
    try {
        open();
    } catch (...) {
        createMissing_ = true;
        throw;
    }
    createMissing_ = true;
}

void Database::open()
{
    if (lost_) {
        reconnect();
        return;
    }
    if (isOpen())
        return;
    if (engine_ == Engine::PostgreSQL) {
        openServer();
        return;
    }
    const QString dir = directory();
    if (dir.isEmpty())
        throw EngineError(ErrorCode::NotFound,
                          alias_.isEmpty()
                              ? QStringLiteral("Database \"%1\" has no alias or folder").arg(name_)
                              : QStringLiteral("Unknown alias \"%1\"").arg(alias_));
    if (!QFileInfo(dir).isDir())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Folder not found: %1").arg(dir));

    const QString path = filePath();
    if (!createMissing_ && !QFileInfo::exists(path))
        throw EngineError(ErrorCode::NotFound, QStringLiteral("No database in folder %1").arg(dir));
    const QByteArray nativePath = QFile::encodeName(path);
    // A folder this user cannot write (a read-only medium, a folder shared
    // for reading) is opened for reading only: SQLite could neither keep its
    // write-ahead log beside the file nor take a lock there.
    readOnly_ = ::access(QFile::encodeName(dir).constData(), W_OK) != 0 ||
                (QFileInfo::exists(path) && ::access(nativePath.constData(), W_OK) != 0);
    if (readOnly_ && !QFileInfo::exists(path))
        throw EngineError(ErrorCode::ReadOnly,
                          QStringLiteral("The folder %1 is read-only and holds no database").arg(dir));
    if (!readOnly_) {
        makeSharedFolder(dir + QStringLiteral("/.locks"));
        // A new file is created here rather than by SQLite, so that it gets
        // the group's mode (SQLite gives its write-ahead log and shared
        // memory files the mode of the database file).
        const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kSharedFileMode);
        if (fd >= 0) {
            shareWithGroup(fd, dir, kSharedFileMode);
            ::close(fd);
        } else if (errno == ENOSPC) {
            throw EngineError(ErrorCode::DiskFull,
                              QStringLiteral("The disk is full: cannot create %1").arg(path));
        }
    }

    if (!readOnly_) {
        openFile(path, false, false);
    } else {
        // Other users may write while this one reads: the file is read with
        // its write-ahead log, through the shared-memory index beside it
        // (the writers keep it while connected). Where that index is absent
        // and cannot be made here, nobody is writing: the file alone holds
        // what is committed, unless a log is left over from a crash.
        try {
            openFile(path, true, false);
        } catch (const EngineError &e) {
            if (e.code() == ErrorCode::Damaged)
                throw;
            const QFileInfo wal(path + QStringLiteral("-wal"));
            if (QFileInfo::exists(path + QStringLiteral("-shm")) || (wal.exists() && wal.size() > 0))
                throw EngineError(ErrorCode::ReadOnly,
                                  QStringLiteral("The folder %1 is read-only and its database cannot be read "
                                                 "consistently from here: another user's last changes are "
                                                 "still in its log. Ask for write access to the folder.")
                                      .arg(dir));
            openFile(path, true, true);
        }
    }
    const QStringList toAttach = attached_;
    attached_.clear();
    for (const QString &entry : toAttach) {
        const int sep = entry.indexOf(QLatin1Char('|'));
        attach(entry.left(sep), entry.mid(sep + 1));
    }
}

void Database::openFile(const QString &path, bool readOnly, bool immutable)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    if (readOnly) {
        QUrl url = QUrl::fromLocalFile(path);
        url.setQuery(immutable ? QStringLiteral("mode=ro&immutable=1") : QStringLiteral("mode=ro"));
        db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        db.setDatabaseName(path);
    }
    if (!db.open()) {
        const QString msg = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw EngineError(ErrorCode::General, QStringLiteral("Cannot open %1: %2").arg(path, msg));
    }
    if (sqlite3 *h = nativeHandle()) {
        registerFoldCollation(h);
        sqlite3_busy_timeout(h, 10000);
    }
    try {
        // A file that is not a database (garbled, truncated header) fails
        // here rather than at the first read.
        scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        if (!readOnly) {
            // WAL lets readers go on while another workstation commits; the
            // busy time-out above only covers the short write transactions
            // of others. FULL synchronisation makes every commit reach the
            // disk before it returns: after a power cut a committed document
            // and the number it took are both there.
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
        // The journal's indexes outgrow the default 2 MB page cache long
        // before a company's millionth movement; 64 MB keeps a posting as
        // fast then as on a young folder (pages are taken only as used).
        exec(QStringLiteral("PRAGMA cache_size=-65536"));
    } catch (const EngineError &) {
        close();
        throw;
    }
}

namespace {

// Creates the installation's server database through the server's own
// "postgres" database; empty when done (or done meanwhile by another
// workstation), else why not.
QString createServerDatabase(const QString &connection, const ServerSettings &settings,
                             const QString &database)
{
    const QString admin = connection + QStringLiteral("_admin");
    QString failure;
    {
        QSqlDatabase a = addServerConnection(admin, settings, QStringLiteral("postgres"));
        if (!a.open()) {
            failure = serverFailure(settings, database, a.lastError().text());
        } else {
            const auto exists = [&]() {
                QSqlQuery q(a);
                q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
                q.addBindValue(database);
                return q.exec() && q.next();
            };
            if (!exists()) {
                QString msg;
                {
                    QSqlQuery c(a);
                    // The name is made of [a-z0-9_] only (serverDatabaseName).
                    if (!c.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'")
                                    .arg(database)))
                        msg = c.lastError().text();
                }
                // Another workstation may have created it meanwhile.
                if (!msg.isEmpty() && !exists())
                    failure = serverFailure(settings, database, msg);
            }
            a.close();
        }
    }
    QSqlDatabase::removeDatabase(admin);
    return failure;
}

} // namespace

void Database::openServer()
{
    if (!server())
        throw EngineError(ErrorCode::Config, QStringLiteral("No database server is configured"));
    const ServerSettings settings = *server();
    const QString schema = serverSchemaName();
    if (schema.isEmpty())
        throw EngineError(ErrorCode::NotFound,
                          alias_.isEmpty()
                              ? QStringLiteral("Database \"%1\" has no alias or folder").arg(name_)
                              : QStringLiteral("Unknown alias \"%1\"").arg(alias_));
    if (!isUsableServerSchema(schema))
        throw EngineError(ErrorCode::Config,
                          QStringLiteral("The alias \"%1\" cannot name a database on the server: its schema "
                                         "would be \"%2\", a name the server keeps for itself")
                              .arg(alias_.isEmpty() ? directory_ : alias_, schema));
    const QString database = serverDatabaseName();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw EngineError(ErrorCode::Config,
                          QStringLiteral("The PostgreSQL driver of Qt is not installed (libqt6sql6-psql)"));

    {
        QSqlDatabase db = addServerConnection(connectionName_, settings, database);
        bool opened = db.open();
        QString failure;
        if (!opened) {
            const QString msg = db.lastError().text();
            failure = serverFailure(settings, database, msg);
            // The installation's database is created on the first opening
            // of any of its databases.
            const bool missing = msg.contains(QLatin1String("does not exist")) &&
                                 msg.contains(QLatin1Char('"') + database + QLatin1Char('"'));
            if (missing && !createMissing_) {
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(connectionName_);
                throw EngineError(
                    ErrorCode::NotFound,
                    QStringLiteral("The database %1 does not exist on the database server").arg(database));
            }
            if (missing) {
                failure = createServerDatabase(connectionName_, settings, database);
                if (failure.isEmpty()) {
                    opened = db.open();
                    if (!opened)
                        failure = serverFailure(settings, database, db.lastError().text());
                }
            }
        }
        if (!opened) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName_);
            throw EngineError(classifyEngineMessage(failure), failure);
        }
    }
    readOnly_ = false;
    serverSchema_ = schema;
    try {
        // A company's schema is created on its first opening; the name is
        // made of [a-z0-9_] only.
        const auto schemaExists = [&]() {
            return scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schema}).isValid();
        };
        if (!schemaExists() && !createMissing_)
            throw EngineError(ErrorCode::NotFound,
                              QStringLiteral("The database %1 (schema \"%2\") does not exist "
                                             "on the database server")
                                  .arg(alias_.isEmpty() ? directory_ : alias_, schema));
        if (!schemaExists()) {
            try {
                exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(ident(schema)));
            } catch (const EngineError &e) {
                // Created by another workstation at the same moment?
                if (!schemaExists())
                    throw EngineError(
                        e.code(), serverFailure(settings, database + QLatin1Char('.') + schema, e.message()));
            }
        }
        // A role without rights on the schema would find none of its tables
        // ("relation ... does not exist"): say what is missing instead.
        if (!scalar(QStringLiteral("SELECT has_schema_privilege(CAST(? AS TEXT), 'USAGE')"), {schema})
                 .toBool())
            throw EngineError(
                ErrorCode::AccessDenied,
                QStringLiteral("The database user \"%1\" has no right to use the database %2 "
                               "(schema \"%3\") on the server \"%4\": permission denied. The "
                               "rights the program needs are in the README.")
                    .arg(settings.user, alias_.isEmpty() ? directory_ : alias_, schema, database));
        // Unqualified names are this database's tables; "quelsor.users" is
        // the common schema's.
        exec(QStringLiteral("SET search_path TO %1, public").arg(ident(schema)));
        // The server's notices ("drop cascades to ...") are no news to a user.
        exec(QStringLiteral("SET client_min_messages TO warning"));
        // Who is connected to which company (the copy tools ask).
        scalar(QStringLiteral("SELECT set_config('application_name', ?, false)"),
               {serverApplicationName(schema)});
        // The case- and accent-insensitive ordering of the "ci" indexes, in
        // the schema itself: it goes with the company when it is dropped.
        const auto collationExists = [&]() {
            return scalar(QStringLiteral("SELECT 1 FROM pg_collation c JOIN pg_namespace n ON n.oid = "
                                         "c.collnamespace WHERE n.nspname = ? AND c.collname = ?"),
                          {schema, QLatin1String(kServerFoldCollation)})
                .isValid();
        };
        if (!collationExists()) {
            try {
                exec(QStringLiteral("CREATE COLLATION IF NOT EXISTS %1.%2 (provider = icu, locale = "
                                    "'und-u-ks-level1', deterministic = false)")
                         .arg(ident(schema), QLatin1String(kServerFoldCollation)));
            } catch (const EngineError &) {
                // Created by another workstation at the same moment.
                if (!collationExists())
                    throw;
            }
        }
    } catch (const EngineError &) {
        close();
        throw;
    }
}

qint64 Database::advisoryKey(int kind, const QString &table) const
{
    return serverLockKey(kind, serverSchema_, table);
}

bool Database::tryAdvisory(int kind, const QString &table, bool exclusive)
{
    return scalar(exclusive ? QStringLiteral("SELECT pg_try_advisory_lock(CAST(? AS BIGINT))")
                            : QStringLiteral("SELECT pg_try_advisory_lock_shared(CAST(? AS BIGINT))"),
                  {advisoryKey(kind, table)})
        .toBool();
}

void Database::releaseAdvisory(int kind, const QString &table, bool exclusive)
{
    // Called from destructors (TableLocks, open locks): never throws. A
    // lock that cannot be given back on a broken connection went with the
    // server's session.
    try {
        scalar(exclusive ? QStringLiteral("SELECT pg_advisory_unlock(CAST(? AS BIGINT))")
                         : QStringLiteral("SELECT pg_advisory_unlock_shared(CAST(? AS BIGINT))"),
               {advisoryKey(kind, table)});
    } catch (const EngineError &) {
    }
}

void Database::close()
{
    lost_ = false;
    lostWriteLocks_.clear();
    if (!QSqlDatabase::contains(connectionName_)) {
        txDepth_ = 0;
        return;
    }
    closeDataSets();
    dropStatements();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) {
            if (txDepth_ > 0) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("ROLLBACK"));
            }
            if (engine_ == Engine::PostgreSQL) {
                // The server ends a session's advisory locks only once its
                // backend has gone, a moment after the disconnection: give
                // them back now so the next workstation finds them free.
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT pg_advisory_unlock_all()"));
            }
            db.close();
        }
    }
    txDepth_ = 0;
    written_.clear();
    afterCommit_.clear();
    QSqlDatabase::removeDatabase(connectionName_);
    for (auto it = writeLocks_.begin(); it != writeLocks_.end(); ++it)
        if (it.value() >= 0)
            ::close(it.value());
    writeLocks_.clear();
    serverOpenShared_.clear();
    serverOpenExclusive_.clear();
    ++connectionGeneration_;
    writeLockCounts_.clear();
    // The probes belong to this folder's lock files: another folder (a new
    // alias or directory) has its own.
    for (int fd : std::as_const(probeFds_))
        ::close(fd);
    probeFds_.clear();
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

void Database::ensureOpen() const
{
    if (lost_)
        const_cast<Database *>(this)->reconnect();
    if (!isOpen())
        throw EngineError(ErrorCode::NotOpen, QStringLiteral("Database \"%1\" is not open").arg(name_));
}

bool Database::serverConnectionBroken() const
{
    if (engine_ != Engine::PostgreSQL || !QSqlDatabase::contains(connectionName_))
        return false;
    const QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.isOpen())
        return false;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "PGconn*") != 0)
        return false;
    PGconn *conn = *static_cast<PGconn *const *>(h.constData());
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

void Database::failQuery(const QSqlQuery &q, const QString &sql)
{
    if (engine_ == Engine::PostgreSQL &&
        (serverConnectionBroken() || classify(q.lastError()) == ErrorCode::ConnectionLost))
        dropLostConnection(q.lastError().text());
    throwQueryError(q, sql);
}

void Database::dropLostConnection(const QString &detail)
{
    // The server rolled back the unit of work under way and ended the
    // session's locks: forget them here, keep the datasets and their rows,
    // and connect again at the next call.
    lost_ = true;
    lostWriteLocks_ = writeLockCounts_;
    dropStatements();
    txDepth_ = 0;
    written_.clear();
    afterCommit_.clear();
    writeLocks_.clear();
    writeLockCounts_.clear();
    serverOpenShared_.clear();
    serverOpenExclusive_.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    throw EngineError(ErrorCode::ConnectionLost,
                      QStringLiteral("The connection to the database server was lost: the work under way was "
                                     "not saved (%1)")
                          .arg(detail.trimmed()));
}

void Database::reconnect()
{
    const QHash<QString, int> held = lostWriteLocks_;
    lost_ = false;
    lostWriteLocks_.clear();
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
    ++connectionGeneration_;
    try {
        openServer();
    } catch (const EngineError &) {
        // Still unreachable: the next call tries again.
        lost_ = true;
        lostWriteLocks_ = held;
        throw;
    }
    // The table write locks held before (a card in modification) are taken
    // back when nobody took them meanwhile.
    for (auto it = held.begin(); it != held.end(); ++it)
        if (tryAdvisory(kWriteLockKind, it.key(), true)) {
            writeLocks_.insert(it.key(), -1);
            writeLockCounts_.insert(it.key(), it.value());
        }
}

QSqlDatabase Database::connection() const
{
    ensureOpen();
    return QSqlDatabase::database(connectionName_, false);
}

sqlite3 *Database::nativeHandle() const
{
    if (!isOpen())
        return nullptr;
    const QVariant v = QSqlDatabase::database(connectionName_, false).driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

// ---- prepared statements ---------------------------------------------------

struct Database::CachedStatement {
    QSqlQuery query;
    bool prepared = false; // query prepared
    bool inUse = false;
    bool change = false; // a plain data change (isPlainDataChange)
    // The same text on the native handle (exec, scalar, rows on SQLite).
    sqlite3_stmt *native = nullptr;
    CachedStatement() = default;
    CachedStatement(const CachedStatement &) = delete;
    CachedStatement &operator=(const CachedStatement &) = delete;
    ~CachedStatement()
    {
        if (native)
            sqlite3_finalize(native);
    }
};

namespace {

// Past this many texts the idle statements are all dropped: statements
// built with values in their text must not grow the cache without end.
constexpr std::size_t kStatementCacheSize = 256;

enum class StatementKind { Data, SchemaChange, Other };

StatementKind statementKind(const QString &sql)
{
    int i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    int j = i;
    while (j < sql.size() && sql.at(j).isLetter())
        ++j;
    const QStringView word = QStringView(sql).mid(i, j - i);
    for (const char *w : {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "WITH"})
        if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return StatementKind::Data;
    // A CREATE leaves every prepared statement as it was.
    for (const char *w : {"ALTER", "DROP", "ATTACH", "DETACH", "VACUUM", "REINDEX", "ANALYZE"})
        if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return StatementKind::SchemaChange;
    return StatementKind::Other;
}

// The SQLite statement under a prepared query; null on the server.
sqlite3_stmt *nativeStatement(const QSqlQuery &q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
        return *static_cast<sqlite3_stmt *const *>(h.constData());
    return nullptr;
}

// INSERT, UPDATE, DELETE or REPLACE without RETURNING.
bool isPlainDataChange(const QString &sql)
{
    int i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    const QStringView rest = QStringView(sql).mid(i);
    bool change = false;
    for (const char *w : {"INSERT", "UPDATE", "DELETE", "REPLACE"})
        change = change || rest.startsWith(QLatin1String(w), Qt::CaseInsensitive);
    return change && !sql.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive);
}

} // namespace

// ---- statements ------------------------------------------------------------

void Database::control(const QString &sql)
{
    if (engine_ == Engine::SQLite) {
        // The same few texts (BEGIN, SAVEPOINT tdv_sp_1, RELEASE ...) come
        // back with every unit of work: kept prepared as exec's statements.
        ensureOpen();
        std::shared_ptr<CachedStatement> entry;
        if (const auto it = statements_.find(sql);
            it != statements_.end() && !it->second->inUse && it->second->prepared)
            entry = it->second;
        if (!entry) {
            entry = std::make_shared<CachedStatement>();
            entry->query = QSqlQuery(connection());
            if (!entry->query.prepare(sql))
                throwQueryError(entry->query, sql);
            entry->prepared = true;
            if (!statements_.count(sql))
                statements_.emplace(sql, entry);
        }
        QSqlQuery &q = entry->query;
        const bool ok = q.exec();
        if (!ok)
            throwQueryError(q, sql);
        q.finish();
        return;
    }
    QSqlQuery q(connection());
    if (!q.exec(sql))
        failQuery(q, sql);
}

QSqlQuery Database::runStatement(const QString &sql, bool hasParams,
                                 const std::function<void(QSqlQuery &)> &bind)
{
    ensureOpen();
    // The kept statements were prepared against the schema this changes.
    if (statementKind(sql) == StatementKind::SchemaChange)
        dropStatements();
    // On the server a failed statement spoils the whole transaction, while
    // on SQLite only that statement is undone and the unit of work may go on
    // (a refused key, a probe): inside a transaction each statement gets a
    // savepoint of its own so that both engines mean the same.
    const bool guard = engine_ == Engine::PostgreSQL && txDepth_ > 0;
    if (guard)
        control(QStringLiteral("SAVEPOINT tdv_stmt"));
    QSqlQuery q(connection());
    // Forward-only queries stream their rows on the server, and any other
    // statement on the connection (the guard's release, an update made while
    // reading) would drop the rest: there the rows are fetched whole.
    q.setForwardOnly(engine_ != Engine::PostgreSQL);
    bool ok;
    // The server prepares only queries and data changes: a statement with
    // nothing to bind (DDL, BEGIN, SAVEPOINT, VACUUM) is sent as it is.
    if (!hasParams && engine_ == Engine::PostgreSQL) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            bind(q);
            ok = q.exec();
        }
    }
    if (!ok) {
        if (engine_ == Engine::PostgreSQL &&
            (serverConnectionBroken() || classify(q.lastError()) == ErrorCode::ConnectionLost))
            dropLostConnection(q.lastError().text());
        if (guard) {
            try {
                control(QStringLiteral("ROLLBACK TO SAVEPOINT tdv_stmt"));
                control(QStringLiteral("RELEASE SAVEPOINT tdv_stmt"));
            } catch (const EngineError &) {
                // The statement's own error is the one to report.
            }
        }
        throwQueryError(q, sql);
    }
    if (guard)
        control(QStringLiteral("RELEASE SAVEPOINT tdv_stmt"));
    if (const QString t = writtenTable(sql); !t.isEmpty())
        noteWrite(t);
    return q;
}

QSqlQuery Database::run(const QString &sql, const QVariantList &params)
{
    // A data change gives back no rows: its statement is done with once run
    // (what the caller reads of it, the rows changed and the last id, are
    // the connection's), so it is kept prepared like exec's.
    // The kept statement knows what it is: a long INSERT is not searched
    // for RETURNING on every row.
    const auto kept = engine_ == Engine::SQLite ? statements_.find(sql) : statements_.end();
    if (engine_ == Engine::SQLite &&
        (kept != statements_.end() && kept->second->prepared ? kept->second->change
                                                             : isPlainDataChange(sql))) {
        QSqlQuery out;
        runCached(sql, params, [&out](QSqlQuery &q) {
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            out = q; // shares the executed result
            QT_WARNING_POP
        });
        return out;
    }
    return runStatement(sql, !params.isEmpty(), [&params](QSqlQuery &q) {
        for (const QVariant &p : params)
            q.addBindValue(storageValue(p));
    });
}

QSqlQuery Database::run(const QString &sql, const QVariantMap &named)
{
    return runStatement(sql, !named.isEmpty(), [&named](QSqlQuery &q) {
        for (auto it = named.begin(); it != named.end(); ++it) {
            const QString key =
                it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
            q.bindValue(key, storageValue(it.value()));
        }
    });
}

// Runs a statement on the native SQLite handle through the kept statements:
// the values bound and the rows read as Qt's driver binds and reads them,
// without its per-value bookkeeping (on a long INSERT or a lookup per line,
// most of the cost). `read` gets the statement on each row and says whether
// to go on. Returns false, having done nothing, when the statement cannot
// be prepared or bound here or is already running: the caller then runs it
// through Qt, which reports what is wrong. A statement the engine refuses
// while running throws as through Qt.
template <typename Statements, typename Read>
bool runNative(Statements &statements, sqlite3 *h, const QString &sql, const QVariantList &params,
               const Read &read)
{
    if (!h)
        return false;
    typename Statements::mapped_type entry;
    if (const auto it = statements.find(sql); it != statements.end()) {
        if (it->second->inUse)
            return false;
        entry = it->second;
    }
    if (!entry || !entry->native) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &stmt, &tail) != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            return false;
        }
        // One statement per text, as through Qt.
        if (tail && !QByteArray(tail).trimmed().isEmpty()) {
            sqlite3_finalize(stmt);
            return false;
        }
        if (!entry) {
            if (statements.size() >= kStatementCacheSize)
                std::erase_if(statements, [](const auto &e) { return !e.second->inUse; });
            entry = std::make_shared<typename Statements::mapped_type::element_type>();
            statements.emplace(sql, entry);
        }
        entry->native = stmt;
    }
    sqlite3_stmt *stmt = entry->native;
    if (params.size() != sqlite3_bind_parameter_count(stmt))
        return false; // Qt names the mismatch
    entry->inUse = true;
    struct Reset {
        sqlite3_stmt *stmt;
        bool &inUse;
        ~Reset()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            inUse = false;
        }
    } reset{stmt, entry->inUse};
    for (int i = 0; i < params.size(); ++i)
        if (bindLikeQt(stmt, i + 1, params.at(i)) != SQLITE_OK)
            return false;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW) {
            const QString msg = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(h)));
            throwEngineMessage(msg, classifyEngineMessage(msg), sql);
        }
        if (!read(stmt))
            return true;
    }
}

int Database::exec(const QString &sql, const QVariantList &params)
{
    if (engine_ == Engine::SQLite && statementKind(sql) == StatementKind::Data) {
        ensureOpen();
        sqlite3 *h = nativeHandle();
        // A statement giving rows is stepped once, as through Qt.
        if (runNative(statements_, h, sql, params, [](sqlite3_stmt *) { return false; })) {
            if (const QString t = writtenTable(sql); !t.isEmpty())
                noteWrite(t);
            return sqlite3_changes(h);
        }
    }
    int changed = 0;
    runCached(sql, params, [&changed](QSqlQuery &q) { changed = q.numRowsAffected(); });
    return changed;
}

int Database::exec(const QString &sql, const QVariantMap &named)
{
    QSqlQuery q = run(sql, named);
    return q.numRowsAffected();
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    if (engine_ == Engine::SQLite && statementKind(sql) == StatementKind::Data) {
        ensureOpen();
        QVariant value;
        if (runNative(statements_, nativeHandle(), sql, params, [&value](sqlite3_stmt *stmt) {
                if (sqlite3_column_count(stmt) > 0)
                    value = columnLikeQt(stmt, 0);
                return false;
            })) {
            if (const QString t = writtenTable(sql); !t.isEmpty())
                noteWrite(t);
            return value;
        }
    }
    QVariant value;
    runCached(sql, params, [&value](QSqlQuery &q) {
        if (q.next())
            value = q.value(0);
    });
    return value;
}

std::vector<QVariantList> Database::rows(const QString &sql, const QVariantList &params)
{
    if (engine_ == Engine::SQLite && statementKind(sql) == StatementKind::Data) {
        ensureOpen();
        std::vector<QVariantList> out;
        if (runNative(statements_, nativeHandle(), sql, params, [&out](sqlite3_stmt *stmt) {
                const int n = sqlite3_column_count(stmt);
                QVariantList row;
                row.reserve(n);
                for (int i = 0; i < n; ++i)
                    row.append(columnLikeQt(stmt, i));
                out.push_back(std::move(row));
                return true;
            })) {
            if (const QString t = writtenTable(sql); !t.isEmpty())
                noteWrite(t);
            return out;
        }
    }
    std::vector<QVariantList> out;
    runCached(sql, params, [&out](QSqlQuery &q) {
        const int n = q.record().count();
        while (q.next()) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.append(q.value(i));
            out.push_back(std::move(row));
        }
    });
    return out;
}

void Database::dropStatements()
{
    // A statement running in an outer call is kept alive by that call.
    statements_.clear();
}

void Database::runCached(const QString &sql, const QVariantList &params,
                         const std::function<void(QSqlQuery &)> &use)
{
    const StatementKind kind = statementKind(sql);
    if (engine_ == Engine::PostgreSQL || kind != StatementKind::Data) {
        QSqlQuery q = run(sql, params);
        use(q);
        return;
    }
    ensureOpen();
    const auto prepare = [this, &sql](CachedStatement &e) {
        e.query = QSqlQuery(connection());
        e.query.setForwardOnly(true);
        if (!e.query.prepare(sql))
            throwQueryError(e.query, sql);
        e.change = isPlainDataChange(sql);
        e.prepared = true;
    };
    std::shared_ptr<CachedStatement> entry;
    if (const auto it = statements_.find(sql); it != statements_.end() && !it->second->inUse) {
        entry = it->second;
        if (!entry->prepared)
            prepare(*entry); // kept so far for the native handle only
    }
    // A kept statement still holds the values of its last run: called with
    // fewer, it would run with the rest of them. A statement of its own
    // refuses the mismatch instead, as an unkept one always did.
    if (entry)
        if (sqlite3_stmt *stmt = nativeStatement(entry->query);
            stmt && sqlite3_bind_parameter_count(stmt) != params.size())
            entry.reset();
    bool fresh = false;
    if (!entry) {
        // Not prepared yet, busy in an outer call, or given other values than
        // its placeholders: a statement of its own.
        entry = std::make_shared<CachedStatement>();
        prepare(*entry);
        fresh = true;
    }
    QSqlQuery &q = entry->query;
    struct Release {
        CachedStatement &entry;
        bool change;
        ~Release()
        {
            // Reset (ends the statement's read of the database) and unbind.
            // A data change is reset by the driver once done and stays
            // active for its last id.
            if (!change)
                entry.query.finish();
            if (sqlite3_stmt *stmt = nativeStatement(entry.query))
                sqlite3_clear_bindings(stmt);
            entry.inUse = false;
        }
    } release{*entry, entry->change};
    entry->inUse = true;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, storageValue(params.at(i)));
    if (!q.exec())
        throwQueryError(q, sql);
    if (fresh && !statements_.count(sql)) {
        if (statements_.size() >= kStatementCacheSize)
            std::erase_if(statements_, [](const auto &e) { return !e.second->inUse; });
        statements_.emplace(sql, entry);
    }
    if (const QString t = writtenTable(sql); !t.isEmpty())
        noteWrite(t);
    use(q);
}

// ---- transactions ----------------------------------------------------------

void Database::beginTransaction(Isolation isolation)
{
    ensureOpen();
    if (txDepth_ == 0) {
        if (engine_ == Engine::PostgreSQL) {
            control(isolation == Isolation::Serializable
                        ? QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE")
                    : isolation == Isolation::Snapshot
                        ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                        : QStringLiteral("BEGIN"));
            if (isolation != Isolation::Snapshot)
                waitForWriterTurn();
        } else
            // Writers take the file's write lock at once (one at a time); a
            // snapshot reads in WAL mode without keeping writers out.
            control(isolation == Isolation::Snapshot ? QStringLiteral("BEGIN DEFERRED")
                                                     : QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        // Outside any transaction a savepoint would begin one of its own,
        // committed by its release: never for a unit of work that is gone.
        if (transactionLost())
            throw EngineError(ErrorCode::General,
                              QStringLiteral("The engine rolled the transaction back: nothing of it was "
                                             "written"));
        control(QStringLiteral("SAVEPOINT tdv_sp_%1").arg(txDepth_));
    }
    ++txDepth_;
}

bool Database::transactionLost() const
{
    if (txDepth_ == 0 || engine_ != Engine::SQLite)
        return false;
    sqlite3 *h = nativeHandle();
    return h && sqlite3_get_autocommit(h) != 0;
}

void Database::waitForWriterTurn()
{
    // One unit of work at a time per database, as SQLite's BEGIN IMMEDIATE
    // gives: what the data layer reads in its unit (a counter, a greatest
    // number, a stock level) is still true when it writes, under the
    // server's default isolation too. Held until commit or rollback; the
    // wait is bounded as SQLite's busy time-out.
    QElapsedTimer waited;
    waited.start();
    int pause = 2;
    for (;;) {
        QSqlQuery q(connection());
        q.prepare(QStringLiteral("SELECT pg_try_advisory_xact_lock(CAST(? AS BIGINT))"));
        q.addBindValue(advisoryKey(kUnitOfWorkLockKind, QString()));
        if (!q.exec() || !q.next()) {
            const QSqlError err = q.lastError();
            if (serverConnectionBroken() || classify(err) == ErrorCode::ConnectionLost)
                dropLostConnection(err.text());
            control(QStringLiteral("ROLLBACK"));
            throw EngineError(classify(err), err.text());
        }
        if (q.value(0).toBool())
            return;
        if (waited.elapsed() >= kServerBusyTimeoutMs) {
            control(QStringLiteral("ROLLBACK"));
            throw EngineError(ErrorCode::TableBusy,
                              QStringLiteral("The database is busy: another workstation's work did not end "
                                             "within %1 s")
                                  .arg(kServerBusyTimeoutMs / 1000));
        }
        QThread::msleep(pause);
        pause = std::min(pause * 2, 50);
    }
}

void Database::commit()
{
    if (txDepth_ == 0)
        throw EngineError(ErrorCode::InvalidState, QStringLiteral("No transaction to commit"));
    ensureOpen();
    if (txDepth_ == 1)
        control(QStringLiteral("COMMIT"));
    else
        control(QStringLiteral("RELEASE tdv_sp_%1").arg(txDepth_ - 1));
    --txDepth_;
    if (txDepth_ == 0)
        announceWrites();
}

void Database::rollback()
{
    if (txDepth_ == 0)
        return;
    --txDepth_;
    ensureOpen();
    if (txDepth_ == 0) {
        written_.clear();
        afterCommit_.clear();
        control(QStringLiteral("ROLLBACK"));
    } else {
        control(QStringLiteral("ROLLBACK TO tdv_sp_%1").arg(txDepth_));
        control(QStringLiteral("RELEASE tdv_sp_%1").arg(txDepth_));
    }
}

// ---- commit notifications ------------------------------------------------

namespace {

struct CommitListeners {
    int nextId = 1;
    std::vector<std::pair<int, Database::CommitListener>> entries;
};

CommitListeners &commitListeners()
{
    static CommitListeners listeners;
    return listeners;
}

} // namespace

QString Database::writtenTable(const QString &sql)
{
    // Only the statements that change rows; the name may be quoted and may
    // carry an attached database's prefix ("quelsor.pays").
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:INSERT\s+(?:OR\s+\w+\s+)?INTO|REPLACE\s+INTO|UPDATE|DELETE\s+FROM)\s+)"
                       R"(((?:"[^"]+"|[\w#]+)(?:\.(?:"[^"]+"|[\w#]+))?))"),
        QRegularExpression::CaseInsensitiveOption);
    QChar first;
    for (const QChar c : sql)
        if (!c.isSpace()) {
            first = c.toUpper();
            break;
        }
    if (first != QLatin1Char('I') && first != QLatin1Char('U') && first != QLatin1Char('D') &&
        first != QLatin1Char('R'))
        return {};
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return {};
    QString name = m.captured(1);
    name.remove(QLatin1Char('"'));
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name.chop(3);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.mid(dot + 1);
    return name;
}

void Database::noteWrite(const QString &table)
{
    QString name = table;
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name.chop(3);
    if (!written_.contains(name, Qt::CaseInsensitive))
        written_.append(name);
    if (txDepth_ == 0)
        announceWrites();
}

void Database::afterCommit(std::function<void()> fn)
{
    if (txDepth_ == 0) {
        fn();
        return;
    }
    afterCommit_.push_back(std::move(fn));
}

int Database::addCommitListener(CommitListener listener)
{
    CommitListeners &l = commitListeners();
    const int id = l.nextId++;
    l.entries.emplace_back(id, std::move(listener));
    return id;
}

void Database::removeCommitListener(int id)
{
    auto &entries = commitListeners().entries;
    std::erase_if(entries, [id](const auto &e) { return e.first == id; });
}

void Database::announceWrites()
{
    // What was committed is committed: the follow-ups run on copies, so a
    // listener that starts another unit of work starts it afresh.
    std::vector<std::function<void()>> followUps;
    followUps.swap(afterCommit_);
    for (auto &fn : followUps)
        fn();
    if (written_.isEmpty())
        return;
    const QStringList tables = std::exchange(written_, {});
    const auto entries = commitListeners().entries; // a listener may remove itself
    for (const auto &e : entries)
        e.second(*this, tables);
}

Transaction::~Transaction()
{
    if (!done_) {
        try {
            db_.rollback();
        } catch (...) {
            // A failed rollback leaves SQLite's own rollback on close; never throw here.
        }
    }
}

void Transaction::commit()
{
    db_.commit();
    done_ = true;
}

void runUnitOfWork(Database &db, const std::function<void()> &work, Isolation isolation, int attempts)
{
    if (db.inTransaction()) {
        // Part of the caller's unit: only the whole can be run again.
        Transaction tx(db, isolation);
        work();
        tx.commit();
        return;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db, isolation);
            work();
            tx.commit();
            return;
        } catch (const EngineError &e) {
            if (e.code() != ErrorCode::Conflict || attempt >= attempts)
                throw;
        }
        // The unit that won is short: a pause growing with each attempt, by
        // a varying amount so that two units that met do not meet again.
        const int base = std::min(5 << std::min(attempt - 1, 5), 160);
        QThread::msleep(base + int(QRandomGenerator::global()->bounded(base)));
    }
}

// ---- table locks -----------------------------------------------------------

QString Database::lockPath(const QString &table, const char *kind) const
{
    return directory() + QStringLiteral("/.locks/") + lower(table) + QLatin1Char('.') + QLatin1String(kind);
}

// Opens (creating it for the group when absent) a lock file; -1 with errno
// set when it cannot be opened for writing.
static int openLockFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kSharedFileMode);
    if (fd >= 0) {
        shareWithGroup(fd, QFileInfo(path).absolutePath(), kSharedFileMode);
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    return ::open(native.constData(), O_RDWR | O_CLOEXEC);
}

// The refusal for a lock file this user cannot open: the write is never let
// through without its lock.
[[noreturn]] static void throwLockFileError(const QString &table, const QString &path, bool readOnly)
{
    if (readOnly)
        throw EngineError(ErrorCode::ReadOnly,
                          QStringLiteral("The folder is read-only: table %1 cannot be written")
                              .arg(stripTableExtension(table)),
                          table);
    throw EngineError(ErrorCode::General,
                      QStringLiteral("Cannot open the lock file %1 of table %2 (%3): the write is refused. "
                                     "The lock files must be writable by every user of the company's group.")
                          .arg(path, stripTableExtension(table), QString::fromLocal8Bit(strerror(errno))),
                      table);
}

void Database::lockTable(const QString &table)
{
    lockTable(table, 0);
}

void Database::lockTable(const QString &table, int waitMs)
{
    ensureOpen();
    const QString key = lower(table);
    if (writeLocks_.contains(key)) {
        ++writeLockCounts_[key];
        return;
    }
    if (engine_ == Engine::PostgreSQL) {
        QElapsedTimer waited;
        waited.start();
        int pause = 2;
        while (!tryAdvisory(kWriteLockKind, table, true)) {
            if (waited.elapsed() >= waitMs)
                throw EngineError(ErrorCode::TableBusy,
                                  QStringLiteral("Table is busy: %1").arg(stripTableExtension(table)), table);
            QThread::msleep(std::min<qint64>(pause, std::max<qint64>(1, waitMs - waited.elapsed())));
            pause = std::min(pause * 2, 50);
        }
        writeLocks_.insert(key, -1);
        writeLockCounts_.insert(key, 1);
        return;
    }
    const QString path = lockPath(table, "write");
    const int fd = openLockFile(path);
    if (fd < 0)
        throwLockFileError(table, path, readOnly_);
    QElapsedTimer waited;
    waited.start();
    int pause = 2;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (waited.elapsed() >= waitMs) {
            ::close(fd);
            throw EngineError(ErrorCode::TableBusy,
                              QStringLiteral("Table is busy: %1").arg(stripTableExtension(table)), table);
        }
        // Short, growing pauses: the holders are short units of work.
        QThread::msleep(std::min<qint64>(pause, std::max<qint64>(1, waitMs - waited.elapsed())));
        pause = std::min(pause * 2, 50);
    }
    writeLocks_.insert(key, fd);
    writeLockCounts_.insert(key, 1);
}

void Database::unlockTable(const QString &table)
{
    const QString key = lower(table);
    // Released while the connection is lost: not to be taken back.
    if (auto lostIt = lostWriteLocks_.find(key); lostIt != lostWriteLocks_.end() && --lostIt.value() <= 0)
        lostWriteLocks_.erase(lostIt);
    auto it = writeLocks_.find(key);
    if (it == writeLocks_.end())
        return;
    if (--writeLockCounts_[key] > 0)
        return;
    const int fd = it.value();
    writeLocks_.erase(it);
    writeLockCounts_.remove(key);
    if (engine_ == Engine::PostgreSQL)
        releaseAdvisory(kWriteLockKind, table, true); // never throws
    else
        ::close(fd); // closing the descriptor releases the lock
}

bool Database::holdsWriteLock(const QString &table) const
{
    return writeLocks_.contains(lower(table));
}

void Database::checkWritable(const QString &table)
{
    ensureOpen();
    const QString key = lower(table);
    if (writeLocks_.contains(key)) {
        noteWrite(table);
        return;
    }
    if (engine_ == Engine::PostgreSQL) {
        // A shared lock is granted unless another session holds the write lock.
        if (!tryAdvisory(kWriteLockKind, table, false))
            throw EngineError(ErrorCode::TableBusy,
                              QStringLiteral("Table is busy: %1").arg(stripTableExtension(table)), table);
        releaseAdvisory(kWriteLockKind, table, false);
        noteWrite(table);
        return;
    }
    int fd = probeFds_.value(key, -1);
    if (fd < 0) {
        const QString path = lockPath(table, "write");
        fd = openLockFile(path);
        if (fd < 0)
            throwLockFileError(table, path, readOnly_);
        probeFds_.insert(key, fd);
    }
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        throw EngineError(ErrorCode::TableBusy,
                          QStringLiteral("Table is busy: %1").arg(stripTableExtension(table)), table);
    ::flock(fd, LOCK_UN);
    noteWrite(table);
}

Database::OpenLock::~OpenLock()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (release_)
        release_();
}

std::unique_ptr<Database::OpenLock> Database::acquireOpenLock(const QString &table, bool exclusive)
{
    ensureOpen();
    if (engine_ == Engine::PostgreSQL) {
        const QString key = lower(table);
        const bool ownConflict = exclusive
                                     ? (serverOpenShared_.value(key) > 0 || serverOpenExclusive_.value(key))
                                     : serverOpenExclusive_.value(key);
        if (ownConflict || !tryAdvisory(kOpenLockKind, table, exclusive)) {
            if (exclusive)
                throw EngineError(ErrorCode::NotExclusive,
                                  QStringLiteral("Table %1 is open by another user or program")
                                      .arg(stripTableExtension(table)),
                                  table);
            throw EngineError(ErrorCode::TableBusy,
                              QStringLiteral("Table %1 is open exclusively by another user or program")
                                  .arg(stripTableExtension(table)),
                              table);
        }
        if (exclusive)
            serverOpenExclusive_.insert(key, true);
        else
            ++serverOpenShared_[key];
        // The lock may outlive the connection (closed first): closing it
        // released the server's lock already.
        const QString connection = connectionName_;
        const int generation = connectionGeneration_;
        return std::make_unique<OpenLock>([this, connection, generation, table, key, exclusive]() {
            // Gone with its connection (closed, or lost and made again).
            if (!QSqlDatabase::contains(connection) || generation != connectionGeneration_)
                return;
            if (exclusive)
                serverOpenExclusive_.remove(key);
            else if (--serverOpenShared_[key] <= 0)
                serverOpenShared_.remove(key);
            if (isOpen())
                releaseAdvisory(kOpenLockKind, table, exclusive);
        });
    }
    const QString path = lockPath(table, "open");
    const int fd = openLockFile(path);
    if (fd < 0) {
        // Nobody can change a table on a read-only medium: reading needs no
        // lock there. Anywhere else the lock is required.
        if (readOnly_ && !exclusive)
            return std::make_unique<OpenLock>(-1);
        throwLockFileError(table, path, readOnly_);
    }
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        if (exclusive)
            throw EngineError(
                ErrorCode::NotExclusive,
                QStringLiteral("Table %1 is open by another user or program").arg(stripTableExtension(table)),
                table);
        throw EngineError(ErrorCode::TableBusy,
                          QStringLiteral("Table %1 is open exclusively by another user or program")
                              .arg(stripTableExtension(table)),
                          table);
    }
    return std::make_unique<OpenLock>(fd);
}

TableLocks::TableLocks(Database &db, const QStringList &tables) : db_(db)
{
    try {
        for (const QString &t : tables) {
            db_.lockTable(t);
            taken_.append(t);
        }
    } catch (...) {
        for (const QString &t : std::as_const(taken_))
            db_.unlockTable(t);
        throw;
    }
}

TableLocks::~TableLocks()
{
    for (const QString &t : std::as_const(taken_))
        db_.unlockTable(t); // never throws
}

TableLockGuard::TableLockGuard(Database &db, const QString &table) : db_(&db), table_(table)
{
    db.lockTable(table);
}

TableLockGuard::TableLockGuard(TableLockGuard &&other) noexcept
    : db_(std::exchange(other.db_, nullptr)), table_(std::move(other.table_))
{
}

TableLockGuard &TableLockGuard::operator=(TableLockGuard &&other) noexcept
{
    if (this != &other) {
        release();
        db_ = std::exchange(other.db_, nullptr);
        table_ = std::move(other.table_);
    }
    return *this;
}

TableLockGuard::~TableLockGuard()
{
    release();
}

void TableLockGuard::release() noexcept
{
    if (Database *db = std::exchange(db_, nullptr)) {
        try {
            db->unlockTable(table_);
        } catch (...) {
            // The lock ends with the connection at the latest.
        }
    }
}

// ---- catalogue -------------------------------------------------------------

QString Database::quote(const QString &identifier)
{
    QString s = processEngine() == Engine::PostgreSQL ? identifier.toLower() : identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString Database::ident(const QString &identifier) const
{
    QString s = engine_ == Engine::PostgreSQL ? identifier.toLower() : identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString Database::physicalIndexName(const QString &table, const IndexDef &index)
{
    const QString t = stripTableExtension(table);
    if (index.primary)
        return index.name.isEmpty() ? t + QStringLiteral("#pk") : t + QStringLiteral("#pk#") + index.name;
    return t + QLatin1Char('#') + index.name;
}

// On the server, tables are created with lower-case names and the name as
// defined kept as the table's comment.
static const char *const kServerTables =
    "SELECT c.relname, obj_description(c.oid, 'pg_class') FROM pg_class c JOIN pg_namespace n ON n.oid = "
    "c.relnamespace WHERE n.nspname = ? AND c.relkind IN ('r', 'p') AND c.relname NOT LIKE "
    "'%#%'";

static QString definedName(const QVariant &physical, const QVariant &comment)
{
    const QString c = comment.toString();
    return c.compare(physical.toString(), Qt::CaseInsensitive) == 0 ? c : physical.toString();
}

QStringList Database::tableNames() const
{
    ensureOpen();
    QStringList out;
    if (engine_ == Engine::PostgreSQL) {
        for (const QVariantList &r : const_cast<Database *>(this)->rows(
                 QLatin1String(kServerTables) + QStringLiteral(" ORDER BY c.oid"), {serverSchema_}))
            out << definedName(r[0], r[1]);
        return out;
    }
    QSqlQuery q(connection());
    if (!q.exec(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' "
                           "ESCAPE '\\' AND name NOT LIKE '%#%' ORDER BY rowid")))
        throwQueryError(q, QStringLiteral("table list"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString Database::canonicalTableName(const QString &table) const
{
    ensureOpen();
    const QString bare = stripTableExtension(table);
    if (engine_ == Engine::PostgreSQL) {
        const auto found = const_cast<Database *>(this)->rows(QLatin1String(kServerTables) +
                                                                  QStringLiteral(" AND c.relname = ?"),
                                                              {serverSchema_, bare.toLower()});
        return found.empty() ? QString() : definedName(found[0][0], found[0][1]);
    }
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)"));
    q.addBindValue(bare);
    // An engine failure (damaged file, locked catalogue) is reported as such,
    // never answered as "no such table".
    if (!q.exec())
        throwQueryError(q, QStringLiteral("table %1").arg(bare));
    if (q.next())
        return q.value(0).toString();
    return {};
}

bool Database::tableExists(const QString &table) const
{
    return !canonicalTableName(table).isEmpty();
}

QList<FieldDef> Database::fieldDefs(const QString &table) const
{
    const QString name = canonicalTableName(table);
    if (name.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table does not exist: %1").arg(table), table);
    QList<FieldDef> out;
    if (engine_ == Engine::PostgreSQL) {
        // The type and name the field was declared with are kept as the
        // column's comment; a column created by hand is read from the
        // server's type.
        const auto cols = const_cast<Database *>(this)->rows(
            QStringLiteral("SELECT a.attname, col_description(a.attrelid, a.attnum), format_type(a.atttypid, "
                           "a.atttypmod) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN "
                           "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND "
                           "c.relname = ? AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
            {serverSchema_, name.toLower()});
        for (const QVariantList &r : cols) {
            if (r[0].toString() == QLatin1String(kServerRowIdColumn))
                continue; // the engine's own record address, not a field
            FieldDef f;
            f.name = r[0].toString();
            if (!parseServerFieldComment(r[1].toString(), &f)) {
                QString t = r[2].toString();
                t.replace(QLatin1String("character varying"), QLatin1String("VARCHAR"));
                t.replace(QLatin1String("double precision"), QLatin1String("DOUBLE"));
                t.replace(QLatin1String("bytea"), QLatin1String("BLOB"));
                f.type = fieldTypeFromDeclared(t, &f.size);
            }
            out.append(f);
        }
        return out;
    }
    QSqlQuery q(connection());
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quote(name))))
        throwQueryError(q, QStringLiteral("fields of %1").arg(name));
    while (q.next()) {
        FieldDef f;
        f.name = q.value(1).toString();
        f.type = fieldTypeFromDeclared(q.value(2).toString(), &f.size);
        out.append(f);
    }
    return out;
}

void Database::ensureRowIds(const QString &table)
{
    if (engine_ != Engine::PostgreSQL)
        return;
    const QString key = table.toLower();
    const bool has = scalar(QStringLiteral("SELECT COUNT(*) FROM pg_attribute a JOIN pg_class c ON c.oid = "
                                           "a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                                           "n.nspname = ? AND c.relname = ? AND a.attname = ? "
                                           "AND NOT a.attisdropped"),
                            {serverSchema_, key, QString::fromLatin1(kServerRowIdColumn)})
                         .toInt() > 0;
    if (!has)
        exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                 .arg(ident(table), QLatin1String(kServerRowIdDefinition)));
}

bool Database::fieldExists(const QString &table, const QString &field) const
{
    for (const FieldDef &f : fieldDefs(table))
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// What a physical index name tells: "<table>#pk" is the unnamed primary
// index, "<table>#pk#<name>" a named primary one, "<table>#<name>" any other.
// `hash` is the position of the first '#'.
IndexDef indexOfPhysicalName(const QString &physical, int hash)
{
    IndexDef idx;
    const QString rest = physical.mid(hash + 1);
    if (rest.compare(QLatin1String("pk"), Qt::CaseInsensitive) == 0) {
        idx.primary = true;
    } else if (rest.startsWith(QLatin1String("pk#"), Qt::CaseInsensitive)) {
        idx.primary = true;
        idx.name = rest.mid(3);
    } else {
        idx.name = rest;
    }
    idx.unique = idx.primary;
    return idx;
}

} // namespace

QList<IndexDef> Database::indexDefs(const QString &table) const
{
    const QString name = canonicalTableName(table);
    if (name.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table does not exist: %1").arg(table), table);
    QList<IndexDef> out;
    if (engine_ == Engine::PostgreSQL) {
        const auto cols = const_cast<Database *>(this)->rows(
            QStringLiteral(
                "SELECT ic.relname, a.attname, (ix.indoption[k.i - 1] & 1), coalesce(coll.collname, ''), "
                "coalesce(obj_description(ic.oid, 'pg_class'), '') FROM "
                "pg_index ix JOIN pg_class ic ON ic.oid = ix.indexrelid JOIN pg_class tc ON tc.oid = "
                "ix.indrelid JOIN pg_namespace n ON n.oid = tc.relnamespace CROSS JOIN LATERAL "
                "generate_series(1, ix.indnkeyatts) AS k(i) JOIN pg_attribute a ON a.attrelid = tc.oid AND "
                "a.attnum = ix.indkey[k.i - 1] LEFT JOIN pg_collation coll ON coll.oid = ix.indcollation[k.i "
                "- "
                "1] WHERE n.nspname = ? AND tc.relname = ? ORDER BY ic.oid, k.i"),
            {serverSchema_, name.toLower()});
        QString current;
        IndexDef idx;
        const auto flush = [&]() {
            if (current.isEmpty())
                return;
            if (idx.primary)
                out.prepend(idx);
            else
                out.append(idx);
        };
        for (const QVariantList &r : cols) {
            const QString p = r[0].toString();
            if (p != current) {
                flush();
                current.clear();
                const int hash = p.indexOf(QLatin1Char('#'));
                if (hash < 0)
                    continue; // not one of ours
                current = p;
                idx = indexOfPhysicalName(p, hash);
            }
            idx.fields << r[1].toString();
            if (r[2].toInt() == 1)
                idx.descending = true;
            // The collation is on the text columns; the comment "ci" says it
            // for the whole index (numbers take no collation there).
            if (r[3].toString() == QLatin1String(kServerFoldCollation) ||
                r[4].toString() == QLatin1String("ci"))
                idx.caseInsensitive = true;
        }
        flush();
        // Fields by the names they were defined with, as in fieldDefs.
        QHash<QString, QString> defined;
        for (const FieldDef &f : fieldDefs(name))
            defined.insert(f.name.toLower(), f.name);
        for (IndexDef &i : out)
            for (QString &f : i.fields)
                f = defined.value(f.toLower(), f);
        return out;
    }
    QSqlQuery q(connection());
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND lower(tbl_name)=lower(?) "
                             "ORDER BY rowid"));
    q.addBindValue(name);
    if (!q.exec())
        throwQueryError(q, QStringLiteral("indexes of %1").arg(name));
    QStringList physical;
    while (q.next())
        physical << q.value(0).toString();
    for (const QString &p : physical) {
        const int hash = p.indexOf(QLatin1Char('#'));
        if (hash < 0)
            continue; // not one of ours (e.g. created by hand)
        IndexDef idx = indexOfPhysicalName(p, hash);
        QSqlQuery cols(connection());
        if (!cols.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quote(p))))
            throwQueryError(cols, QStringLiteral("index %1").arg(p));
        while (cols.next()) {
            if (cols.value(5).toInt() != 1) // key column
                continue;
            idx.fields << cols.value(2).toString();
            if (cols.value(3).toInt() == 1)
                idx.descending = true;
            if (cols.value(4).toString().compare(QLatin1String(kFoldCollation), Qt::CaseInsensitive) == 0)
                idx.caseInsensitive = true;
        }
        if (idx.primary)
            out.prepend(idx);
        else
            out.append(idx);
    }
    return out;
}

void Database::attach(const QString &schemaName, const QString &path)
{
    if (!isIdentifier(schemaName))
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("Invalid schema name \"%1\"").arg(schemaName));
    ensureOpen();
    if (engine_ == Engine::PostgreSQL) {
        // The database in that file's folder: the schema of the alias naming
        // the folder, else the folder's own.
        Database other(nullptr, QStringLiteral("attach"));
        other.setDirectory(QFileInfo(path).absolutePath());
        attachServerSchema(schemaName, other.serverSchemaName(), path);
        return;
    }
    exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schemaName), {path});
    attached_ << schemaName + QLatin1Char('|') + path;
}

void Database::attachAlias(const QString &schemaName, const QString &alias)
{
    if (engine_ == Engine::PostgreSQL) {
        if (!isIdentifier(schemaName))
            throw EngineError(ErrorCode::InvalidValue,
                              QStringLiteral("Invalid schema name \"%1\"").arg(schemaName));
        ensureOpen();
        attachServerSchema(schemaName, tdv::db::serverSchemaName(alias), QStringLiteral("alias ") + alias);
        return;
    }
    const QString folder = EngineConfig::instance().aliasPath(alias);
    if (folder.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Unknown alias \"%1\"").arg(alias));
    attach(schemaName, folder + QLatin1Char('/') + QLatin1String(kDatabaseFileName));
}

void Database::attachServerSchema(const QString &schemaName, const QString &schema, const QString &what)
{
    // Every database of the installation is a schema of one server database:
    // its tables are reached as "<schema>.<table>" without attaching. The
    // statements written for an attached file run unchanged when the schema
    // bears the name they use.
    if (schema != schemaName.toLower())
        throw EngineError(ErrorCode::General,
                          QStringLiteral("The tables of %1 are in schema \"%2\" on the database server, not "
                                         "\"%3\": they cannot be joined under that name")
                              .arg(what, schema, schemaName));
    if (!scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schema}).isValid())
        throw EngineError(ErrorCode::NotFound,
                          QStringLiteral("The database of %1 (schema \"%2\") does not exist on the database "
                                         "server")
                              .arg(what, schema));
}

void Database::dropDatabase()
{
    if (inTransaction())
        throw EngineError(ErrorCode::InvalidState,
                          QStringLiteral("A database cannot be deleted inside a transaction"));
    if (engine_ != Engine::PostgreSQL) {
        close();
        const QString file = filePath();
        if (!file.isEmpty())
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(file + QLatin1String(suffix));
        return;
    }
    ensureOpen();
    const QString schema = serverSchema_;
    closeDataSets();
    // The name is made of [a-z0-9_] only (serverSchemaName).
    exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(ident(schema)));
    close();
}

// ---- integrity -------------------------------------------------------------

QStringList Database::checkIntegrity()
{
    QStringList problems;
    if (engine_ == Engine::PostgreSQL)
        return problems; // the server checks its own pages (checksums, WAL)
    try {
        for (const QVariantList &row : rows(QStringLiteral("PRAGMA quick_check")))
            if (row.value(0).toString().compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
                problems << row.value(0).toString();
    } catch (const EngineError &e) {
        problems << e.message();
    }
    return problems;
}

// ---- autoincrement numbers -------------------------------------------------

// The highest number given in each table's autoincrement field is kept in a
// table of the engine's own (its name holds a '#', which no table of the
// schema does, so the table lists leave it out). A number is never given
// twice, also after the rows that carried the highest ones were deleted.
static const char *const kAutoIncTable = "\"#autoinc\"";

static void ensureAutoIncrementTable(Database &db)
{
    // Every number asks: a look at the catalogue is cheaper than a CREATE.
    if (db.engine() == Engine::SQLite &&
        db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '#autoinc'")).isValid())
        return;
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (table_name VARCHAR(128) NOT NULL, field_name "
                           "VARCHAR(128) NOT NULL, last_value INTEGER NOT NULL, PRIMARY KEY (table_name, "
                           "field_name))")
                .arg(QLatin1String(kAutoIncTable)));
}

std::vector<QVariantList> Database::autoIncrementMarks()
{
    ensureOpen();
    const bool present =
        engine_ == Engine::PostgreSQL
            ? scalar(QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                    "WHERE n.nspname = ? AND c.relname = '#autoinc'"),
                     {serverSchema_})
                  .isValid()
            : scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '#autoinc'")).isValid();
    if (!present)
        return {};
    return rows(
        QStringLiteral("SELECT table_name, field_name, last_value FROM %1 ORDER BY table_name, field_name")
            .arg(QLatin1String(kAutoIncTable)));
}

void Database::setAutoIncrementMark(const QString &table, const QString &field, qint64 last)
{
    Transaction tx(*this);
    ensureAutoIncrementTable(*this);
    exec(QStringLiteral("DELETE FROM %1 WHERE table_name = ? AND field_name = ?")
             .arg(QLatin1String(kAutoIncTable)),
         {lower(table), field.toLower()});
    exec(QStringLiteral("INSERT INTO %1 (table_name, field_name, last_value) VALUES (?, ?, ?)")
             .arg(QLatin1String(kAutoIncTable)),
         {lower(table), field.toLower(), last});
    tx.commit();
}

qint64 Database::nextAutoIncrement(const QString &table, const QString &field)
{
    ensureOpen();
    // Inside a unit of work the read and the mark are already one with it
    // (the server guards each statement): no savepoint of their own.
    std::optional<Transaction> tx;
    if (txDepth_ == 0)
        tx.emplace(*this);
    // On the server two sessions would both read the same greatest number
    // under its default isolation: one at a time per table, until commit.
    if (engine_ == Engine::PostgreSQL) {
        // Creating the table of marks is not safe from two sessions at once:
        // the first numbers of a company are taken one at a time.
        if (!scalar(QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE n.nspname = ? AND c.relname = '#autoinc'"),
                    {serverSchema_})
                 .isValid())
            exec(QStringLiteral("SELECT pg_advisory_xact_lock(CAST(? AS BIGINT))"),
                 {advisoryKey(kAutoIncLockKind, QString())});
        exec(QStringLiteral("SELECT pg_advisory_xact_lock(CAST(? AS BIGINT))"),
             {advisoryKey(kAutoIncLockKind, table)});
    }
    ensureAutoIncrementTable(*this);
    const QString t = lower(table);
    const QString f = field.toLower();
    const QVariant given =
        scalar(QStringLiteral("SELECT last_value FROM %1 WHERE table_name = ? AND field_name = ?")
                   .arg(QLatin1String(kAutoIncTable)),
               {t, f});
    const QVariant stored =
        scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(ident(field), ident(stripTableExtension(table))));
    const qint64 next =
        std::max(given.isNull() ? 0 : given.toLongLong(), stored.isNull() ? 0 : stored.toLongLong()) + 1;
    if (given.isNull())
        exec(QStringLiteral("INSERT INTO %1 (table_name, field_name, last_value) VALUES (?, ?, ?)")
                 .arg(QLatin1String(kAutoIncTable)),
             {t, f, next});
    else
        exec(QStringLiteral("UPDATE %1 SET last_value = ? WHERE table_name = ? AND field_name = ?")
                 .arg(QLatin1String(kAutoIncTable)),
             {next, t, f});
    if (tx)
        tx->commit();
    return next;
}

// ---- consistent copy -------------------------------------------------------

void Database::snapshotTo(const QString &targetPath)
{
    ensureOpen();
    if (inTransaction())
        throw EngineError(ErrorCode::InvalidState,
                          QStringLiteral("Cannot copy a database inside a transaction"));
    if (engine_ == Engine::PostgreSQL) {
        copySnapshotToFile(*this, targetPath);
        return;
    }
    const QString partial = targetPath + QStringLiteral(".partial");
    QFile::remove(partial);
    sqlite3 *target = nullptr;
    const QByteArray nativeTarget = QFile::encodeName(partial);
    int rc = sqlite3_open_v2(nativeTarget.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    const auto fail = [&](int code, const char *what) {
        const QString msg = QString::fromUtf8(target ? sqlite3_errmsg(target) : sqlite3_errstr(code));
        if (target)
            sqlite3_close(target);
        QFile::remove(partial);
        const ErrorCode ec = (code & 0xff) == SQLITE_FULL ? ErrorCode::DiskFull : classifyEngineMessage(msg);
        throw EngineError(
            ec, ec == ErrorCode::DiskFull
                    ? QStringLiteral("The disk is full: cannot copy the database to %1").arg(targetPath)
                    : QStringLiteral("Cannot copy the database to %1 (%2): %3")
                          .arg(targetPath, QLatin1String(what), msg));
    };
    if (rc != SQLITE_OK)
        fail(rc, "open");
    // One step copies every page while holding a read transaction on the
    // source: the copy is the database as one commit left it, whatever other
    // connections or processes commit meanwhile (WAL readers do not block).
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", nativeHandle(), "main");
    if (!backup)
        fail(sqlite3_errcode(target), "start");
    rc = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        fail(rc, "copy");
    if (finish != SQLITE_OK)
        fail(finish, "finish");
    // The copy is a single self-contained file.
    char *err = nullptr;
    rc = sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        fail(rc, "finish");
    if (sqlite3_close(target) != SQLITE_OK)
        fail(SQLITE_ERROR, "close");
    target = nullptr;
    QFile::remove(targetPath);
    if (::rename(nativeTarget.constData(), QFile::encodeName(targetPath).constData()) != 0) {
        QFile::remove(partial);
        throw EngineError(ErrorCode::General, QStringLiteral("Cannot write the copy %1: %2")
                                                  .arg(targetPath, QString::fromLocal8Bit(strerror(errno))));
    }
}

// ---- datasets --------------------------------------------------------------

void Database::setDataSetCloser(void (*closer)(DataSet *))
{
    g_dataSetCloser = closer;
}

void Database::setDataSetDetacher(void (*detacher)(DataSet *))
{
    g_dataSetDetacher = detacher;
}

void Database::bindDataSet(DataSet *ds)
{
    if (!bound_.contains(ds))
        bound_.append(ds);
}

void Database::unbindDataSet(DataSet *ds)
{
    bound_.removeAll(ds);
}

void Database::registerDataSet(DataSet *ds)
{
    if (!dataSets_.contains(ds))
        dataSets_.append(ds);
}

void Database::unregisterDataSet(DataSet *ds)
{
    dataSets_.removeAll(ds);
}

void Database::closeDataSets()
{
    // Closing unregisters; work on a copy.
    const QList<DataSet *> open = dataSets_;
    for (DataSet *ds : open)
        if (g_dataSetCloser)
            g_dataSetCloser(ds);
    dataSets_.clear();
}

} // namespace tdv::db
