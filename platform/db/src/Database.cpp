#include "platform/db/Database.h"

#include "platform/db/Collation.h"
#include "platform/db/Currency.h"
#include "platform/db/DateValues.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdv::db {

namespace {

void (*g_dataSetCloser)(DataSet *) = nullptr;
void (*g_dataSetDetacher)(DataSet *) = nullptr;

ErrorCode classify(const QSqlError &err)
{
    return classifyEngineMessage(err.databaseText());
}

[[noreturn]] void throwQueryError(const QSqlQuery &q, const QString &sql)
{
    const QSqlError err = q.lastError();
    QString msg = err.databaseText();
    if (msg.isEmpty())
        msg = err.text();
    const ErrorCode code = classify(err);
    if (code == ErrorCode::KeyViolation)
        msg = QStringLiteral("Key violation: %1").arg(msg);
    else if (code == ErrorCode::DiskFull)
        msg = QStringLiteral("The disk is full: nothing was written (%1)").arg(msg);
    else if (code == ErrorCode::ReadOnly)
        msg = QStringLiteral("The folder is read-only: nothing can be written (%1)").arg(msg);
    else if (code == ErrorCode::Damaged)
        msg = QStringLiteral("The database file is damaged: %1").arg(msg);
    throw EngineError(code, msg, sql);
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

} // namespace

ErrorCode classifyEngineMessage(const QString &text)
{
    if (text.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive) ||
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

void Database::open()
{
    if (isOpen())
        return;
    const QString dir = directory();
    if (dir.isEmpty())
        throw EngineError(ErrorCode::NotFound,
                          alias_.isEmpty()
                              ? QStringLiteral("Database \"%1\" has no alias or folder").arg(name_)
                              : QStringLiteral("Unknown alias \"%1\"").arg(alias_));
    if (!QFileInfo(dir).isDir())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Folder not found: %1").arg(dir));

    const QString path = filePath();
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

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    if (readOnly_) {
        // Nobody can change a file on a read-only medium: SQLite reads it
        // without any lock or log.
        QUrl url = QUrl::fromLocalFile(path);
        url.setQuery(QStringLiteral("immutable=1"));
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
        if (!readOnly_) {
            // WAL lets readers go on while another workstation commits; the
            // busy time-out above only covers the short write transactions
            // of others. FULL synchronisation makes every commit reach the
            // disk before it returns: after a power cut a committed document
            // and the number it took are both there.
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    } catch (const EngineError &) {
        close();
        throw;
    }
    const QStringList toAttach = attached_;
    attached_.clear();
    for (const QString &entry : toAttach) {
        const int sep = entry.indexOf(QLatin1Char('|'));
        attach(entry.left(sep), entry.mid(sep + 1));
    }
}

void Database::close()
{
    if (!QSqlDatabase::contains(connectionName_)) {
        txDepth_ = 0;
        return;
    }
    closeDataSets();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) {
            if (txDepth_ > 0) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("ROLLBACK"));
            }
            db.close();
        }
    }
    txDepth_ = 0;
    QSqlDatabase::removeDatabase(connectionName_);
    for (auto it = writeLocks_.begin(); it != writeLocks_.end(); ++it)
        ::close(it.value());
    writeLocks_.clear();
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
    if (!isOpen())
        throw EngineError(ErrorCode::NotOpen, QStringLiteral("Database \"%1\" is not open").arg(name_));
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

// ---- statements ------------------------------------------------------------

QSqlQuery Database::run(const QString &sql, const QVariantList &params)
{
    ensureOpen();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throwQueryError(q, sql);
    for (const QVariant &p : params)
        q.addBindValue(storageValue(p));
    if (!q.exec())
        throwQueryError(q, sql);
    return q;
}

QSqlQuery Database::run(const QString &sql, const QVariantMap &named)
{
    ensureOpen();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throwQueryError(q, sql);
    for (auto it = named.begin(); it != named.end(); ++it) {
        const QString key = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(key, storageValue(it.value()));
    }
    if (!q.exec())
        throwQueryError(q, sql);
    return q;
}

int Database::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = run(sql, params);
    return q.numRowsAffected();
}

int Database::exec(const QString &sql, const QVariantMap &named)
{
    QSqlQuery q = run(sql, named);
    return q.numRowsAffected();
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = run(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

std::vector<QVariantList> Database::rows(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = run(sql, params);
    std::vector<QVariantList> out;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        out.push_back(std::move(row));
    }
    return out;
}

// ---- transactions ----------------------------------------------------------

void Database::beginTransaction()
{
    ensureOpen();
    if (txDepth_ == 0)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        exec(QStringLiteral("SAVEPOINT tdv_sp_%1").arg(txDepth_));
    ++txDepth_;
}

void Database::commit()
{
    if (txDepth_ == 0)
        throw EngineError(ErrorCode::InvalidState, QStringLiteral("No transaction to commit"));
    if (txDepth_ == 1)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE tdv_sp_%1").arg(txDepth_ - 1));
    --txDepth_;
}

void Database::rollback()
{
    if (txDepth_ == 0)
        return;
    --txDepth_;
    if (txDepth_ == 0) {
        exec(QStringLiteral("ROLLBACK"));
    } else {
        exec(QStringLiteral("ROLLBACK TO tdv_sp_%1").arg(txDepth_));
        exec(QStringLiteral("RELEASE tdv_sp_%1").arg(txDepth_));
    }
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
    auto it = writeLocks_.find(key);
    if (it == writeLocks_.end())
        return;
    if (--writeLockCounts_[key] > 0)
        return;
    ::close(it.value()); // closing the descriptor releases the lock
    writeLocks_.erase(it);
    writeLockCounts_.remove(key);
}

bool Database::holdsWriteLock(const QString &table) const
{
    return writeLocks_.contains(lower(table));
}

void Database::checkWritable(const QString &table)
{
    ensureOpen();
    const QString key = lower(table);
    if (writeLocks_.contains(key))
        return;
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
}

Database::OpenLock::~OpenLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<Database::OpenLock> Database::acquireOpenLock(const QString &table, bool exclusive)
{
    ensureOpen();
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
        db_.unlockTable(t);
}

// ---- catalogue -------------------------------------------------------------

QString Database::quote(const QString &identifier)
{
    QString s = identifier;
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

QStringList Database::tableNames() const
{
    ensureOpen();
    QStringList out;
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

bool Database::fieldExists(const QString &table, const QString &field) const
{
    for (const FieldDef &f : fieldDefs(table))
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<IndexDef> Database::indexDefs(const QString &table) const
{
    const QString name = canonicalTableName(table);
    if (name.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Table does not exist: %1").arg(table), table);
    QList<IndexDef> out;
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
        IndexDef idx;
        const QString rest = p.mid(hash + 1);
        if (rest.compare(QLatin1String("pk"), Qt::CaseInsensitive) == 0) {
            idx.primary = true;
        } else if (rest.startsWith(QLatin1String("pk#"), Qt::CaseInsensitive)) {
            idx.primary = true;
            idx.name = rest.mid(3);
        } else {
            idx.name = rest;
        }
        idx.unique = idx.primary;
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
    exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schemaName), {path});
    attached_ << schemaName + QLatin1Char('|') + path;
}

void Database::attachAlias(const QString &schemaName, const QString &alias)
{
    const QString folder = EngineConfig::instance().aliasPath(alias);
    if (folder.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Unknown alias \"%1\"").arg(alias));
    attach(schemaName, folder + QLatin1Char('/') + QLatin1String(kDatabaseFileName));
}

// ---- integrity -------------------------------------------------------------

QStringList Database::checkIntegrity()
{
    QStringList problems;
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

qint64 Database::nextAutoIncrement(const QString &table, const QString &field)
{
    ensureOpen();
    Transaction tx(*this);
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (table_name VARCHAR(128) NOT NULL, field_name "
                        "VARCHAR(128) NOT NULL, last_value INTEGER NOT NULL, PRIMARY KEY (table_name, "
                        "field_name))")
             .arg(QLatin1String(kAutoIncTable)));
    const QString t = lower(table);
    const QString f = field.toLower();
    const QVariant given =
        scalar(QStringLiteral("SELECT last_value FROM %1 WHERE table_name = ? AND field_name = ?")
                   .arg(QLatin1String(kAutoIncTable)),
               {t, f});
    const QVariant stored =
        scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(quote(field), quote(stripTableExtension(table))));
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
    tx.commit();
    return next;
}

// ---- consistent copy -------------------------------------------------------

void Database::snapshotTo(const QString &targetPath)
{
    ensureOpen();
    if (inTransaction())
        throw EngineError(ErrorCode::InvalidState,
                          QStringLiteral("Cannot copy a database inside a transaction"));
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
