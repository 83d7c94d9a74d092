#include "testsupport/ProgramFolderFixture.h"

#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/folders/ProgramFolderSetup.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>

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

} // namespace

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
    Templates &t = templates();
    copyDatabase(t.common, basePath());
    copyDatabase(t.company, companyPath());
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
