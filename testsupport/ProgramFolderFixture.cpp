#include "testsupport/ProgramFolderFixture.h"

#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/ProgramFolderSetup.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/ProgramFolder.h"

#include "platform/db/tests/server_env.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

#include <unistd.h>

namespace tdv::test {

using namespace tdv::db;

namespace {

// The test program's identity (path, size, time): what it lays out is
// shared by the test processes of one build, and a rebuilt program lays it
// out afresh.
QString shortHash(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16));
}

// Which test program of which build tree: two build trees on one machine
// (two checkouts) keep their own templates and never remove each other's.
QString programTree()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return program.fileName() + QLatin1Char('-') + shortHash(program.absoluteFilePath().toUtf8());
}

// Which build of that program: a rebuilt program lays its templates out again.
QString programIdentity()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return shortHash(QByteArray::number(program.size()) + '|' +
                     QByteArray::number(program.lastModified().toMSecsSinceEpoch()));
}

// Lays out the common and company database files in `folder`.
void layOutTemplateFiles(const QString &folder)
{
    const QString base = folder + QStringLiteral("/base");
    tdv::data::buildCommonDatabase(base, QString::fromLatin1(ProgramFolder::AdminPassword));
    const QString data = folder + QStringLiteral("/company");
    QDir().mkpath(data);
    Database db(nullptr, QStringLiteral("template"));
    db.setDirectory(data);
    db.open();
    tdv::data::createCompanyTables(db);
    db.close(); // the last connection folds the write-ahead log into the file
}

// The common and company database files every fixture copies, laid out once
// for all the test processes of a build (in the temporary folder, under a
// lock file: processes start side by side) and kept there for the next run.
struct Templates {
    QString common;
    QString company;
    Templates()
    {
        const QString program = programTree();
        const QString shared =
            QDir::tempPath() + QStringLiteral("/tdv-test-templates-") + QString::number(::getuid());
        QDir().mkpath(shared);
        const QString name = program + QLatin1Char('-') + programIdentity();
        const QString folder = shared + QLatin1Char('/') + name;
        common = folder + QStringLiteral("/base/") + QLatin1String(kDatabaseFileName);
        company = folder + QStringLiteral("/company/") + QLatin1String(kDatabaseFileName);
        QLockFile lock(folder + QStringLiteral(".lock"));
        // Never taken from a holder still laying out, however slow; one that
        // died leaves it to the next process.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(240000))
            throw std::runtime_error("the test templates stay locked by another test process");
        if (QFileInfo::exists(common) && QFileInfo::exists(company))
            return;
        // Laid out beside and renamed when whole: a process that dies
        // half-way leaves no template behind. Earlier builds' go.
        for (const QString &old : QDir(shared).entryList({program + QStringLiteral("-*")}, QDir::Dirs))
            QDir(shared + QLatin1Char('/') + old).removeRecursively();
        const QString building = folder + QStringLiteral(".building");
        QDir(building).removeRecursively();
        layOutTemplateFiles(building);
        if (!QDir().rename(building, folder))
            throw std::runtime_error("cannot keep the test templates");
    }
};

Templates &templates()
{
    static Templates t;
    return t;
}

void copyDatabase(const QString &from, const QString &toFolder)
{
    QDir().mkpath(toFolder);
    const QString target = toFolder + QLatin1Char('/') + QLatin1String(kDatabaseFileName);
    QFile::remove(target);
    if (!QFile::copy(from, target))
        throw std::runtime_error("cannot copy template database");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// ---- the test server ---------------------------------------------------------

// The run's server, as chosen at the start of the process: a test may
// choose another one for a while (or none) and must not change where the
// fixtures build their folders.
std::optional<ServerSettings> &runServer()
{
    static std::optional<ServerSettings> settings;
    return settings;
}

// A connection to the cluster's own "postgres" database, for what is done
// to whole databases (drop, copy, rename).
class ClusterAdmin {
public:
    explicit ClusterAdmin(const ServerSettings &s)
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        admin.setHostName(s.host);
        admin.setPort(s.port);
        admin.setUserName(s.user);
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            throw std::runtime_error("cannot reach the test database server: " +
                                     admin.lastError().text().toStdString());
    }
    ~ClusterAdmin()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    ClusterAdmin(const ClusterAdmin &) = delete;
    ClusterAdmin &operator=(const ClusterAdmin &) = delete;

    void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        // The server prepares no statement on whole databases: those go as
        // they are (they bind nothing).
        bool done = false;
        if (values.isEmpty()) {
            done = q.exec(sql);
        } else {
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            done = q.exec();
        }
        if (!done)
            throw std::runtime_error("test database server: " + q.lastError().text().toStdString() + " (" +
                                     sql.toStdString() + ")");
    }
    bool exists(const QString &database)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.addBindValue(database);
        return q.exec() && q.next();
    }

private:
    const QString name_ = QStringLiteral("tdv_test_admin");
};

// Drops the process's installation database on the server, with whatever
// connections are still on it.
void dropServerInstallation()
{
    if (!runServer())
        return;
    const ServerSettings s = *runServer();
    ClusterAdmin admin(s);
    // The name is made of [a-z0-9_] only (serverInstallationDatabase).
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)")
                   .arg(serverInstallationDatabase(s.databasePrefix)));
}

// The tests name fixed aliases ("quelsor", "Test"): a process that is not
// another one's worker takes an installation of its own, named after its
// process number, so that test processes running side by side never meet.
class ServerInstallation : public ::testing::Environment {
public:
    // One an earlier process of the same number may have left.
    void SetUp() override { dropServerInstallation(); }
    void TearDown() override { dropServerInstallation(); }
};

bool startServerRun()
{
    if (!tdv::db::testing::useTestServer())
        return false;
    if (qEnvironmentVariableIsEmpty("TRADIVO_TEST_PG_PREFIX")) {
        qputenv("TRADIVO_TEST_PG_PREFIX",
                "tdvp" + QByteArray::number(QCoreApplication::applicationPid()) + "_");
        tdv::db::testing::useTestServer(); // again, with the prefix
        ::testing::AddGlobalTestEnvironment(new ServerInstallation);
    }
    runServer() = server();
    return true;
}

const bool kOnServer = startServerRun();

// Every schema of the process's installation dropped: a test starts on an
// empty server as it starts on an empty folder.
void emptyServerInstallation()
{
    Database db(nullptr, QStringLiteral("fixture-empty"));
    db.setAliasName(QStringLiteral("quelsor"));
    db.open();
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname <> 'public' AND nspname <> "
                                "'information_schema' AND nspname NOT LIKE 'pg\\_%' ESCAPE '\\'")))
        db.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(db.ident(r.value(0).toString())));
    db.close();
}

void createCompanyOnServer(const QString &alias)
{
    Database db(nullptr, QStringLiteral("fixture-company"));
    db.setAliasName(alias);
    db.open();
    db.dropDatabase();
    db.open();
    tdv::data::createCompanyTables(db);
    db.close();
}

// The installation every fixture starts from on the server (the common
// database and the empty company "Test") is laid out once for the cluster
// and the program that lays it out, as a server database of its own; each
// test process copies it (CREATE DATABASE ... TEMPLATE) instead of running
// the lay-out again. Its name carries the test program's identity (path,
// size, time): a rebuilt program lays it out afresh.
QString serverTemplateName()
{
    return QStringLiteral("tdvtpl_") + programIdentity();
}

// Lays out the common database and the company under `alias` in the
// installation database of the server chosen now, emptied first.
void layOutOnServer(const QString &basePath, const QString &alias)
{
    emptyServerInstallation();
    tdv::data::buildCommonDatabase(basePath, QString::fromLatin1(ProgramFolder::AdminPassword));
    createCompanyOnServer(alias);
}

// Gives the process's installation database a copy of the prepared one,
// laying that out first when no process of the run did. Several processes
// start at once: the first lays out, the others wait for it (a bound on the
// wait) and copy.
void copyPreparedInstallation(const QString &basePath, const QString &alias)
{
    const ServerSettings s = *runServer();
    const QString own = serverInstallationDatabase(s.databasePrefix);
    const QString prepared = serverTemplateName();
    ClusterAdmin admin(s);
    admin.exec(QStringLiteral("SET lock_timeout = '240s'"));
    admin.exec(QStringLiteral("SELECT pg_advisory_lock(7465, hashtext(?))"), {prepared});
    if (!admin.exists(prepared)) {
        // Laid out under another name and renamed when whole: a process
        // that died half-way leaves no template behind.
        const QString building = prepared + QStringLiteral("_b");
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(building));
        ServerSettings layout = s;
        layout.databasePrefix = building + QLatin1Char('_');
        setServer(layout);
        try {
            layOutOnServer(basePath, alias);
        } catch (...) {
            setServer(s);
            throw;
        }
        setServer(s);
        // Every connection to it is closed by now; a copy needs none left.
        admin.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?"),
                   {building});
        admin.exec(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(building, prepared));
        admin.exec(QStringLiteral("ALTER DATABASE \"%1\" WITH IS_TEMPLATE true ALLOW_CONNECTIONS false")
                       .arg(prepared));
    }
    admin.exec(QStringLiteral("SELECT pg_advisory_unlock(7465, hashtext(?))"), {prepared});
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(own));
    admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(own, prepared));
}

// The fixture's databases on the server: the first fixture of a process
// copies the prepared installation; a later one (several fixtures in one
// process, when the tests run outside CTest) lays them out again.
void prepareServerInstallation(const QString &basePath, const QString &alias)
{
    static bool firstFixture = true;
    if (std::exchange(firstFixture, false)) {
        copyPreparedInstallation(basePath, alias);
        return;
    }
    layOutOnServer(basePath, alias);
}

} // namespace

bool onTestServer()
{
    return kOnServer;
}

void refuseStatements(Database &db, const QString &name, const QString &event, const QString &message)
{
    QString text = message;
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    if (db.engine() != Engine::PostgreSQL) {
        db.exec(QStringLiteral("CREATE TRIGGER %1 %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
                    .arg(name, event, text));
        return;
    }
    db.exec(
        QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RAISE EXCEPTION "
                       "'%2'; END $f$")
            .arg(name, text));
    db.exec(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, event));
}

void awaitReleaseOfDeadHolder(const QString &table)
{
    if (!kOnServer)
        return;
    Database probe(nullptr, QStringLiteral("fixture-probe"));
    probe.setAliasName(QString::fromLatin1(ProgramFolder::CompanyAlias));
    probe.open();
    EXPECT_NO_THROW(probe.lockTable(table, 1000)) << "the dead holder's lock was not released";
    probe.unlockTable(table);
}

void dropRefusal(Database &db, const QString &name)
{
    if (db.engine() != Engine::PostgreSQL) {
        db.exec(QStringLiteral("DROP TRIGGER %1").arg(name));
        return;
    }
    // The function goes with every trigger that calls it.
    db.exec(QStringLiteral("DROP FUNCTION %1() CASCADE").arg(name));
}

void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "tradivo-tests";
        static char *argv[] = {arg0, nullptr};
        new QApplication(argc, argv);
    }
}

ProgramFolder::ProgramFolder()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    if (kOnServer) {
        QDir().mkpath(basePath());
        QDir().mkpath(companyPath());
    } else {
        Templates &t = templates();
        copyDatabase(t.common, basePath());
        copyDatabase(t.company, companyPath());
    }
    for (const char *sub : {"log", "Import"})
        QDir(root()).mkpath(QString::fromLatin1(sub));
    tdv::data::installBaseFiles(basePath());
    // Machine secrets (share and table passwords) of a test stay in its folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root() + QStringLiteral("/config")));
    tdv::os::setProgramFolder(root());
    AppDir = root() + QLatin1Char('/');
    EngineConfig::redirect(engineConfigPath());
    EngineConfig::instance().setAlias(QStringLiteral("quelsor"), basePath());
    EngineConfig::instance().setAlias(QString::fromLatin1(CompanyAlias), companyPath());
    EngineConfig::instance().setTablePassword(QStringLiteral("TestTables1")); // as an installation sets it
    if (kOnServer) {
        // Helper processes (another workstation holding a lock) open the
        // company by its folder: the aliases tell them its schema.
        qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(engineConfigPath()));
        if (runServer())
            setServer(runServer());
        prepareServerInstallation(basePath(), QString::fromLatin1(CompanyAlias));
    }
}

ProgramFolder::~ProgramFolder()
{
    company_.reset();
    session_.reset();
    tdv::os::setProgramFolder(QString());
}

QString ProgramFolder::root() const
{
    return dir_.path();
}
QString ProgramFolder::basePath() const
{
    return root() + QStringLiteral("/base");
}
QString ProgramFolder::companyPath() const
{
    return root() + QStringLiteral("/Dossiers/Test/data");
}
QString ProgramFolder::engineConfigPath() const
{
    return root() + QStringLiteral("/engine.cfg");
}

QString ProgramFolder::addCompany(const QString &alias)
{
    const QString path = root() + QStringLiteral("/Dossiers/") + alias + QStringLiteral("/data");
    if (kOnServer) {
        QDir().mkpath(path);
        EngineConfig::instance().setAlias(alias, path);
        createCompanyOnServer(alias);
        return path;
    }
    copyDatabase(templates().company, path);
    EngineConfig::instance().setAlias(alias, path);
    return path;
}

Session &ProgramFolder::session(const QString &name)
{
    if (!session_) {
        session_ = std::make_unique<Session>(name);
        company_ = std::make_unique<Database>(session_.get(), QStringLiteral("database"));
        company_->setAliasName(QString::fromLatin1(CompanyAlias));
    }
    return *session_;
}

Database &ProgramFolder::common()
{
    return *session().openDatabase(QStringLiteral("quelsor"));
}

Database &ProgramFolder::company()
{
    session();
    company_->open();
    return *company_;
}

} // namespace tdv::test
