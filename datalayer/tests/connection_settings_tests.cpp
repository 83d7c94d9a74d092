#include "datalayer/folders/ConnectionSettings.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

using namespace tdv::data;
using tdv::db::EngineConfig;

namespace {

class ConnectionSettingsTest : public tdv::test::ProgramFolderTest {
protected:
    void TearDown() override
    {
        InstallType.clear();
        AppPath.clear();
        ProgramFolderTest::TearDown();
    }
    QString ini() const { return folder->root() + QStringLiteral("/quelsor.ini"); }
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ConnectionSettingsTest, ClientWhoseServerDoesNotAnswerWritesNothing)
{
    const QByteArray configBefore = read(folder->engineConfigPath());
    ConnectionSettings s;
    s.type = QStringLiteral("C");
    s.host = QStringLiteral("serveur");
    s.user = QStringLiteral("partage");
    s.password = QStringLiteral("secret-du-partage");
    s.drive = folder->root() + QStringLiteral("/nulle-part");
    EXPECT_EQ(
        applyConnectionSettings(s, folder->common(), AppDir, 1, [](const QString &) { return false; }).error,
        ConnectionError::HostNotResponding);
    // Answering, but the share's folders are missing.
    const auto out =
        applyConnectionSettings(s, folder->common(), AppDir, 1, [](const QString &) { return true; });
    EXPECT_EQ(out.error, ConnectionError::FolderNotFound);
    EXPECT_EQ(read(folder->engineConfigPath()), configBefore);
    EXPECT_FALSE(QFile::exists(ini()));

    s.host.clear();
    EXPECT_EQ(
        applyConnectionSettings(s, folder->common(), AppDir, 1, [](const QString &) { return true; }).error,
        ConnectionError::NoHost);
    s.type.clear();
    EXPECT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 1).error, ConnectionError::NoType);
    // Another level-5 user may not change how the data is reached.
    folder->common().exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (?, ?, ?)"),
                          {2, QStringLiteral("chef"), 5});
    s.type = QStringLiteral("M");
    EXPECT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 2).error,
              ConnectionError::NotAdministrator);
    EXPECT_EQ(read(folder->engineConfigPath()), configBefore);
    EXPECT_FALSE(QFile::exists(ini()));
}

TEST_F(ConnectionSettingsTest, ClientWritesTheEngineEntriesAndNeverThePasswordInClear)
{
    QTemporaryDir share;
    QDir().mkpath(share.path() + QStringLiteral("/base"));
    QDir().mkpath(share.path() + QStringLiteral("/Societe/data"));
    ConnectionSettings s;
    s.type = QStringLiteral("C");
    s.host = QStringLiteral("serveur");
    s.user = QStringLiteral("partage");
    s.password = QStringLiteral("secret-du-partage");
    s.drive = share.path();
    const auto out =
        applyConnectionSettings(s, folder->common(), AppDir, 1, [](const QString &) { return true; });
    ASSERT_EQ(out.error, ConnectionError::None) << out.detail.toStdString();
    EngineConfig::instance().reload();
    EXPECT_EQ(QDir::cleanPath(EngineConfig::instance().aliasPath(QStringLiteral("quelsor"))),
              QDir::cleanPath(share.path() + QStringLiteral("/base")));
    EXPECT_FALSE(EngineConfig::instance().localShare());
    const QByteArray iniText = read(ini());
    EXPECT_TRUE(iniText.contains("serveur"));
    EXPECT_FALSE(iniText.contains("secret-du-partage"));
}

TEST_F(ConnectionSettingsTest, SingleWorkstationWritesOnlyTheType)
{
    folder->common().exec(QStringLiteral("INSERT INTO als_db (Nom_alias, Chemin) VALUES (?, ?)"),
                          {QStringLiteral("Societe"), QStringLiteral("/ailleurs")});
    ConnectionSettings s;
    s.type = QStringLiteral("M");
    s.host = QStringLiteral("oublie");
    s.password = QStringLiteral("oublie");
    ASSERT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 1).error, ConnectionError::None);
    const QByteArray iniText = read(ini());
    EXPECT_TRUE(iniText.contains("M"));
    EXPECT_FALSE(iniText.contains("oublie"));
    EXPECT_EQ(QDir::cleanPath(folder->common()
                                  .scalar(QStringLiteral("SELECT Chemin FROM als_db WHERE Nom_alias = ?"),
                                          {QStringLiteral("Societe")})
                                  .toString()),
              QDir::cleanPath(folder->root() + QStringLiteral("/Societe")));
}

} // namespace

namespace {

// A user left connected by a workstation that stopped is released by the
// administrator only, and only that user; single-user access is cleared once.
TEST_F(ConnectionSettingsTest, TheAdministratorReleasesAUserAndClearsSingleUserAccess)
{
    tdv::db::Database &common = folder->common();
    for (const auto &[number, name] : {std::pair{2, "chef"}, std::pair{3, "marie"}})
        common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level, Connected, ConnectionTime, "
                                   "ComputerName) VALUES (?, ?, 4, ?, '08:15', 'POSTE2')"),
                    {number, QString::fromLatin1(name), true});
    common.exec(QStringLiteral("UPDATE config_db SET SingleUserMode = ?"), {true});

    EXPECT_EQ(releaseUser(common, 2, QStringLiteral("marie")), ConnectionError::NotAdministrator);
    EXPECT_EQ(clearSingleUserMode(common, 2), SingleUserModeOutcome::NotAdministrator);
    EXPECT_EQ(releaseUser(common, 1, QStringLiteral("nobody")), ConnectionError::WriteFailed);
    EXPECT_EQ(releaseUser(common, 1, QStringLiteral("marie")), ConnectionError::None);

    QHash<QString, ConnectedUserRow> byName;
    for (const ConnectedUserRow &u : userConnections(common))
        byName.insert(u.userName, u);
    EXPECT_FALSE(byName.value(QStringLiteral("marie")).connected);
    EXPECT_TRUE(byName.value(QStringLiteral("marie")).computerName.isEmpty());
    EXPECT_TRUE(byName.value(QStringLiteral("marie")).connectionTime.isEmpty());
    EXPECT_TRUE(byName.value(QStringLiteral("chef")).connected);
    EXPECT_EQ(byName.value(QStringLiteral("chef")).computerName, QStringLiteral("POSTE2"));
    EXPECT_EQ(byName.value(QStringLiteral("chef")).level, 4);

    EXPECT_EQ(clearSingleUserMode(common, 1), SingleUserModeOutcome::Cleared);
    EXPECT_FALSE(common.scalar(QStringLiteral("SELECT SingleUserMode FROM config_db")).toBool());
    EXPECT_EQ(clearSingleUserMode(common, 1), SingleUserModeOutcome::AlreadyMultiUser);
}

} // namespace
