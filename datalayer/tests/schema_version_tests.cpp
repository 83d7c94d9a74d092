// The layout version a company folder records: an older folder is upgraded
// and marked, on SQLite and on the database server alike; a folder a later
// release laid out is refused before anything is written to it.
#include "old_layout.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/FolderUpgrade.h"
#include "platform/db/DatabaseCopy.h"
#include "platform/db/Errors.h"
#include "platform/db/Server.h"
#include "platform/db/tests/server_env.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QRandomGenerator>

using namespace tdv::db;

namespace {

class SchemaVersion : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Language = 1;
        InstallType = QStringLiteral("M");
        AliasName = QStringLiteral("Test");
        folder->session(QStringLiteral("MaSession"));
        company = &folder->company();
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes << m.text;
            return int(tdv::ui::mrOk);
        });
    }
    void TearDown() override
    {
        tdv::ui::setMessageInterceptor({});
        InstallType = QStringLiteral("M");
        if (company)
            company->close();
        setServer(std::nullopt);
        ProgramFolderTest::TearDown();
    }
    // Moves the company (as it is now) onto the test cluster: the session's
    // company database opens there from now on. False without a cluster.
    bool moveCompanyToServer()
    {
        if (!tdv::db::testing::useTestServer())
            return false;
        ServerSettings s = *server();
        s.databasePrefix = QStringLiteral("tdvschema_%1_").arg(QRandomGenerator::global()->generate());
        setServer(s);
        {
            Database there(nullptr, QStringLiteral("copy"));
            there.setAliasName(QStringLiteral("Test"));
            there.open();
            copyDatabase(*company, there);
        }
        company->setEngine(Engine::PostgreSQL);
        company->setAliasName(QStringLiteral("Test"));
        company->open();
        return true;
    }
    // Every table's rows, to show that nothing was written.
    QStringList contents()
    {
        QStringList out;
        for (const QString &t : company->tableNames())
            out << t + QLatin1Char(' ') + tableChecksum(*company, t);
        return out;
    }

    Database *company = nullptr;
    QStringList boxes;
};

void upgradeAndRefuseNewer(Database &company, const std::function<QStringList()> &contents)
{
    EXPECT_EQ(DossierSchemaVersion(company), 0);
    UpgradeDossierTables();
    EXPECT_EQ(DossierSchemaVersion(company), kCompanySchemaVersion);
    // The upgrade ran as on any older folder: its fields are there, the rows kept.
    EXPECT_TRUE(company.fieldExists(QStringLiteral("Facture"), QStringLiteral("ecotaxe_ttc")));
    EXPECT_TRUE(company.fieldExists(QStringLiteral("detail_livraison"), QStringLiteral("CODE_DEPOT")));
    EXPECT_TRUE(company.tableExists(QStringLiteral("compteur")));
    EXPECT_EQ(company.scalar(QStringLiteral("SELECT COUNT(*) FROM Article")).toInt(),
              tdv::test::OldRows::ArticleCount);

    // A later release has laid the folder out since: refused on every
    // installation type, nothing written.
    company.exec(QStringLiteral("UPDATE parametre SET SCHEMA_VERSION = ?"), {kCompanySchemaVersion + 1});
    const QStringList before = contents();
    for (const char *type : {"M", "S", "C"}) {
        SCOPED_TRACE(type);
        InstallType = QString::fromLatin1(type);
        try {
            if (InstallType == QLatin1String("C"))
                CheckDossierNotNewer(company); // what a client's opening calls
            else
                UpgradeDossierTables();
            ADD_FAILURE() << "a folder of a later release was opened";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::NewerSchema);
            EXPECT_TRUE(e.message().contains(QStringLiteral("version plus récente du programme")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::number(kCompanySchemaVersion + 1)));
        }
        EXPECT_EQ(contents(), before);
    }
    InstallType = QStringLiteral("M");
}

} // namespace

TEST_F(SchemaVersion, AnOlderFolderIsUpgradedAndMarkedAndANewerOneRefused)
{
    tdv::test::makeOldLayoutFolder(*company);
    upgradeAndRefuseNewer(*company, [this] { return contents(); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The same folder on the database server: the version is read and written
// there and the upgrade's restructures run on the server's tables.
TEST_F(SchemaVersion, OnTheServerAnOlderFolderIsUpgradedAndANewerOneRefused)
{
    tdv::test::makeOldLayoutFolder(*company);
    if (!moveCompanyToServer())
        GTEST_SKIP() << "needs the test server (the pg. registration runs it)";
    ASSERT_EQ(company->engine(), Engine::PostgreSQL);
    upgradeAndRefuseNewer(*company, [this] { return contents(); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}
