#include "testsupport/ProgramFolderFixture.h"

#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/ProgramFolderSetup.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/ProgramFolder.h"

#include "platform/db/tests/server_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tdv::test {

using namespace tdv::db;

namespace {

// Built once per process: the common and company database files.
struct Templates {
    QTemporaryDir dir;
    QString common;
    QString company;
    Templates()
    {
        const QString base = dir.path() + QStringLiteral("/base");
        tdv::data::buildCommonDatabase(base, QString::fromLatin1(ProgramFolder::AdminPassword));
        common = base + QLatin1Char('/') + QLatin1String(kDatabaseFileName);
        const QString data = dir.path() + QStringLiteral("/company");
        QDir().mkpath(data);
        Database db(nullptr, QStringLiteral("template"));
        db.setDirectory(data);
        db.open();
        tdv::data::createCompanyTables(db);
        db.close(); // the last connection folds the write-ahead log into the file
        company = data + QLatin1Char('/') + QLatin1String(kDatabaseFileName);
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

// Drops the process's installation database on the server, with whatever
// connections are still on it.
// The run's server, as chosen at the start of the process: a test may
// choose another one for a while (or none) and must not change where the
// fixtures build their folders.
std::optional<ServerSettings> &runServer()
{
    static std::optional<ServerSettings> settings;
    return settings;
}

void dropServerInstallation()
{
    if (!runServer())
        return;
    const ServerSettings s = *runServer();
    const QString database = serverInstallationDatabase(s.databasePrefix);
    const QString name = QStringLiteral("tdv_test_admin");
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(s.host);
        admin.setPort(s.port);
        admin.setUserName(s.user);
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            throw std::runtime_error("cannot reach the test database server: " +
                                     admin.lastError().text().toStdString());
        QSqlQuery q(admin);
        // The name is made of [a-z0-9_] only (serverInstallationDatabase).
        if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database)))
            throw std::runtime_error("cannot drop the test database: " + q.lastError().text().toStdString());
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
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
        emptyServerInstallation();
        tdv::data::buildCommonDatabase(basePath(), QString::fromLatin1(AdminPassword));
        createCompanyOnServer(QString::fromLatin1(CompanyAlias));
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
