/*
 * Tests how connection settings are checked and written for a single workstation, a client or a
 * server. applyConnectionSettings checks the type, the host and the administrator, asks a callback
 * whether the host answers, and checks the share's folders. It can probe the database server
 * through a second callback. Only then does it write the engine configuration and quelsor.ini.
 * Every refusal is shown by comparing the engine configuration file's bytes and the ini's absence
 * before and after. Other tests cover the engine information pages, the saved report, and
 * releasing a connected user or clearing single-user access, all of which refuse anyone but user
 * number 1.
 */
#include "datalayer/folders/ConnectionSettings.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/IniFile.h"
#include "platform/os/SecretStore.h"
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
    // The globals InstallType and AppPath are cleared before the base teardown, so one test's
    // values do not reach the next.
    void TearDown() override
    {
        InstallType.clear();
        AppPath.clear();
        ProgramFolderTest::TearDown();
    }
    QString ini() const { return folder->root() + QStringLiteral("/quelsor.ini"); }
    // A client of the share `drive` (with its folders base and Societe made)
    // and of a database server.
    static ConnectionSettings client(const QString &drive)
    {
        // The share must already hold base and Societe/data, because a client's apply refuses a
        // share without them.
        QDir().mkpath(drive + QStringLiteral("/base"));
        QDir().mkpath(drive + QStringLiteral("/Societe/data"));
        ConnectionSettings s;
        s.type = QStringLiteral("C");
        s.host = QStringLiteral("serveur");
        s.user = QStringLiteral("partage");
        s.password = QStringLiteral("secret-du-partage");
        s.drive = drive;
        // The database server: host, port, prefix, user and password, in that order.
        s.database = {QStringLiteral("db.serveur"), 5433, QStringLiteral("tradivo_"),
                      QStringLiteral("tradivo"), QStringLiteral("secret-de-la-base")};
        return s;
    }
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        // A missing file reads as empty, so a before/after comparison also works when the file
        // does not exist.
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
    // A host the callback reports as silent is refused before the share's folders are looked at.
    EXPECT_EQ(
        applyConnectionSettings(s, folder->common(), AppDir, 1, [](const QString &) { return false; }).key,
        QStringLiteral("strmsgHostNotResponding"));
    // Answering, but the share's folders are missing.
    const auto out =
        applyConnectionSettings(s, folder->common(), AppDir, 1, [](const QString &) { return true; });
    EXPECT_EQ(out.key, QStringLiteral("strmsgFolderNotFound"));
    EXPECT_EQ(read(folder->engineConfigPath()), configBefore);
    EXPECT_FALSE(QFile::exists(ini()));

    s.host.clear();
    // An empty host is refused with this key before any callback runs.
    EXPECT_EQ(
        applyConnectionSettings(s, folder->common(), AppDir, 1, [](const QString &) { return true; }).key,
        QStringLiteral("strmsgSelectHsotName"));
    s.type.clear();
    // No type is checked first of all, so no callback is passed.
    EXPECT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 1).key,
              QStringLiteral("strmsgSelectionConnectionType"));
    // Another level-5 user may not change how the data is reached.
    folder->common().exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (?, ?, ?)"),
                          {2, QStringLiteral("chef"), 5});
    s.type = QStringLiteral("M");
    // The acting user is passed by number. Number 2 is refused at level 5, even for the
    // single-workstation type.
    EXPECT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 2).key,
              QStringLiteral("strmsgOnlyAdminConnection"));
    EXPECT_EQ(read(folder->engineConfigPath()), configBefore);
    EXPECT_FALSE(QFile::exists(ini()));
}

TEST_F(ConnectionSettingsTest, ClientWritesTheEngineEntriesAndNeverThePasswordInClear)
{
    QTemporaryDir share;
    ConnectionSettings s = client(share.path());
    tdv::db::ServerSettings probed;
    // The probe receives the database server settings. An empty answer means it connected.
    const auto out = applyConnectionSettings(
        s, folder->common(), AppDir, 1, [](const QString &) { return true; },
        [&probed](const tdv::db::ServerSettings &server) {
            probed = server;
            return QString();
        });
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    // The probe is given the real database password.
    EXPECT_EQ(probed.password, QStringLiteral("secret-de-la-base"));
    // Reloaded from disk, because the apply wrote the file. The quelsor alias now points at the
    // share's base folder.
    EngineConfig::instance().reload();
    EXPECT_EQ(QDir::cleanPath(EngineConfig::instance().aliasPath(QStringLiteral("quelsor"))),
              QDir::cleanPath(share.path() + QStringLiteral("/base")));
    EXPECT_FALSE(EngineConfig::instance().localShare());
    const QByteArray iniText = read(ini());
    EXPECT_TRUE(iniText.contains("serveur"));
    // Neither password is written into the ini in clear.
    EXPECT_FALSE(iniText.contains("secret-du-partage"));
    // The database server the next start opens, its password protected.
    EXPECT_FALSE(iniText.contains("secret-de-la-base"));
    tdv::os::IniFile settings(ini());
    // Read back through the secret store, the database server and its password are intact.
    const tdv::db::ServerSettings server = tdv::db::readServerSettings(settings, tdv::os::SecretStore());
    EXPECT_EQ(server.host, QStringLiteral("db.serveur"));
    EXPECT_EQ(server.port, 5433);
    EXPECT_EQ(server.user, QStringLiteral("tradivo"));
    EXPECT_EQ(server.password, QStringLiteral("secret-de-la-base"));
    // Applied again with the password left empty: the stored one stays, and
    // the window is never given it.
    s.database.password.clear();
    ASSERT_EQ(applyConnectionSettings(
                  s, folder->common(), AppDir, 1, [](const QString &) { return true; },
                  [&probed](const tdv::db::ServerSettings &server) {
                      probed = server;
                      return QString();
                  })
                  .key,
              QString());
    // An empty password keeps the stored one, and the probe still receives it.
    EXPECT_EQ(probed.password, QStringLiteral("secret-de-la-base"));
    ASSERT_TRUE(storedDatabaseServer(AppDir).has_value());
    // What the window reads has the password left empty.
    EXPECT_TRUE(storedDatabaseServer(AppDir)->password.isEmpty());
    tdv::os::IniFile again(ini());
    EXPECT_EQ(tdv::db::readServerSettings(again, tdv::os::SecretStore()).password,
              QStringLiteral("secret-de-la-base"));
}

// A client whose database server refuses, or a server or client that names
// no database server, writes nothing; a single workstation drops the server.
TEST_F(ConnectionSettingsTest, DatabaseServerRefusalsWriteNothing)
{
    QTemporaryDir share;
    const QByteArray configBefore = read(folder->engineConfigPath());
    ConnectionSettings s = client(share.path());
    auto answers = [](const QString &) { return true; };
    const auto refused =
        applyConnectionSettings(s, folder->common(), AppDir, 1, answers, [](const tdv::db::ServerSettings &) {
            return QStringLiteral("password authentication failed");
        });
    // A probe that answers with text is a refusal, and that text is kept in the message.
    EXPECT_EQ(refused.key, QStringLiteral("strmsgDatabaseServerNotResponding"));
    EXPECT_TRUE(refused.text().contains(QStringLiteral("authentication failed")));
    struct Case {
        const char *type;
        const char *host;
        const char *user;
    };
    // A client with no database host, a server with no user, and a server whose host is only a
    // space are all refused with the same key.
    for (const Case &c : {Case{"C", "", "tradivo"}, Case{"S", "db.serveur", ""}, Case{"S", " ", "tradivo"}}) {
        SCOPED_TRACE(c.type);
        s.type = QString::fromLatin1(c.type);
        s.database.host = QString::fromLatin1(c.host);
        s.database.user = QString::fromLatin1(c.user);
        EXPECT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 1, answers,
                                          [](const tdv::db::ServerSettings &) { return QString(); })
                      .key,
                  QStringLiteral("strmsgDatabaseServer"));
    }
    EXPECT_EQ(read(folder->engineConfigPath()), configBefore);
    EXPECT_FALSE(QFile::exists(ini()));
    // The probe the window uses: a port nobody listens on is refused, and
    // its answer never holds the password.
    const QString answer =
        serverDatabaseProbe({QStringLiteral("127.0.0.1"), 1, QStringLiteral("tradivo_"),
                             QStringLiteral("tradivo"), QStringLiteral("secret-de-la-base")});
    EXPECT_FALSE(answer.isEmpty());
    EXPECT_FALSE(answer.contains(QStringLiteral("secret-de-la-base")));

    // A server writes its database server (no probe: it may be set up
    // later) and LOCAL SHARE; going back to a single workstation drops it.
    s.database.host = QStringLiteral("localhost");
    s.database.user = QStringLiteral("tradivo");
    // A server's settings are stored without a probe, since no probe callback is given.
    ASSERT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 1).key, QString());
    EngineConfig::instance().reload();
    EXPECT_TRUE(EngineConfig::instance().localShare());
    // A server turns on local share and uses the share itself as the network folder.
    EXPECT_EQ(QDir::cleanPath(EngineConfig::instance().netDir()), QDir::cleanPath(share.path()));
    ASSERT_TRUE(storedDatabaseServer(AppDir).has_value());
    EXPECT_EQ(storedDatabaseServer(AppDir)->host, QStringLiteral("localhost"));
    s.type = QStringLiteral("M");
    ASSERT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 1).key, QString());
    // Switching to a single workstation removes the stored database server.
    EXPECT_FALSE(storedDatabaseServer(AppDir).has_value());
}

// A write that fails half-way puts the engine configuration back as it was.
TEST_F(ConnectionSettingsTest, AFailedWriteLeavesTheEngineConfigurationAsItWas)
{
    // The Societe alias is moved elsewhere first, so a restore to the wrong value would show.
    EngineConfig::instance().setAlias(QStringLiteral("Societe"), QStringLiteral("/ailleurs/data"));
    const QByteArray configBefore = read(folder->engineConfigPath());
    // quelsor.ini cannot be written: a folder holds its name.
    ASSERT_TRUE(QDir().mkpath(ini()));
    // InstallType is preset, and the test checks it is put back after the failure.
    InstallType = QStringLiteral("C");
    ConnectionSettings s;
    s.type = QStringLiteral("M");
    // Applying the single-workstation type fails when the ini is written. Every earlier change is
    // undone: the file bytes, the alias and InstallType.
    const auto out = applyConnectionSettings(s, folder->common(), AppDir, 1);
    EXPECT_EQ(out.key, QStringLiteral("strmsgConnectionWriteFailed"));
    EXPECT_EQ(read(folder->engineConfigPath()), configBefore);
    EXPECT_EQ(EngineConfig::instance().aliasPath(QStringLiteral("Societe")),
              QStringLiteral("/ailleurs/data"));
    EXPECT_EQ(InstallType, QStringLiteral("C"));
}

// The pages "Moteur" and "Bases de données" and the engine report: the
// administrator's only, every alias listed, no password anywhere.
TEST_F(ConnectionSettingsTest, EngineInformationAndReport)
{
    EngineConfig::instance().setAlias(QStringLiteral("Negoce"),
                                      folder->root() + QStringLiteral("/Negoce/data"));
    folder->common().exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (?, ?, ?)"),
                          {2, QStringLiteral("chef"), 5});
    EngineInformation info;
    // A non-administrator gets neither the information nor a saved report. An empty path means
    // nothing was written.
    EXPECT_EQ(engineInformation(folder->common(), 2, info).key, QStringLiteral("strmsgOnlyAdminConnection"));
    EXPECT_TRUE(info.status.isEmpty());
    QTemporaryDir out;
    EXPECT_TRUE(saveEngineReport(folder->common(), 2, out.path(), QStringLiteral("x")).isEmpty());
    EXPECT_FALSE(QFile::exists(out.path() + QStringLiteral("/info_app.txt")));

    Language = 1;
    ASSERT_EQ(engineInformation(folder->common(), 1, info).key, QString());
    // Seven status lines, with French labels under language 1.
    ASSERT_EQ(info.status.size(), 7);
    EXPECT_TRUE(info.status[0].startsWith(QStringLiteral("ESPACE MEMOIRE TAMPON=")));
    EXPECT_TRUE(info.status[4].startsWith(QStringLiteral("SESSIONS OUVERTES=")));
    EXPECT_NE(info.status[5], QStringLiteral("BASES DE DONNEES OUVERTES=0")); // the common database
    EXPECT_EQ(info.configuration.size(), 7);
    // Seven configuration entries. Local share is off in the fixture.
    EXPECT_TRUE(info.configuration.contains(QStringLiteral("Local Share: OFF")));
    // A folder's file, or on the server the installation's database and the
    // company's schema.
    const auto &server = tdv::db::server();
    // The expected line depends on whether a database server is configured. With one, it shows
    // host:port, the installation database and the alias lower-cased as the schema. Without one,
    // it shows the folder's native path and SQLITE.
    EXPECT_TRUE(info.databases.contains(
        QStringLiteral("Negoce - ") +
        (server ? QStringLiteral("%1:%2/%3.negoce - POSTGRESQL")
                      .arg(server->host)
                      .arg(server->port)
                      .arg(tdv::db::serverInstallationDatabase(server->databasePrefix))
                : QDir::toNativeSeparators(folder->root() + QStringLiteral("/Negoce/data")) +
                      QStringLiteral(" - SQLITE"))))
        << info.databases.join(QLatin1Char('\n')).toStdString();
    Language = 2;
    engineInformation(folder->common(), 1, info);
    // The same line takes its English label under language 2.
    EXPECT_TRUE(info.status[4].startsWith(QStringLiteral("ACTIVE SESSIONS=")));

    const QString report =
        engineReport(info, QStringLiteral("C"), {}, QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    const QString path = saveEngineReport(folder->common(), 1, out.path(), report);
    ASSERT_EQ(path, out.path() + QStringLiteral("/info_app.txt"));
    QString text = QString::fromUtf8(read(path));
    EXPECT_TRUE(text.startsWith(QStringLiteral("INSTALLATION : CLIENTE\n")));
    // Each section heading appears exactly once.
    for (const char *section : {"STATUT DU MOTEUR", "CONFIG. DU MOTEUR", "BASES DE DONNÉES",
                                "AUCUN PARTAGE RÉSEAU", "INFORMATIONS GÉNÉRÉES LE : 14/12/2026:09:30:00"})
        EXPECT_EQ(text.count(QString::fromUtf8(section)), 1) << section;
    EXPECT_TRUE(text.contains(QStringLiteral("Negoce - ")));
}

TEST_F(ConnectionSettingsTest, SingleWorkstationWritesOnlyTheType)
{
    // The Societe alias points somewhere else before the apply.
    folder->common().exec(QStringLiteral("INSERT INTO als_db (Nom_alias, Chemin) VALUES (?, ?)"),
                          {QStringLiteral("Societe"), QStringLiteral("/ailleurs")});
    ConnectionSettings s;
    s.type = QStringLiteral("M");
    s.host = QStringLiteral("oublie");
    // A host and password set with the single-workstation type are ignored, and neither reaches
    // the ini.
    s.password = QStringLiteral("oublie");
    ASSERT_EQ(applyConnectionSettings(s, folder->common(), AppDir, 1).key, QString());
    const QByteArray iniText = read(ini());
    EXPECT_TRUE(iniText.contains("M"));
    EXPECT_FALSE(iniText.contains("oublie"));
    // Afterwards the Societe alias points at the Societe folder under the program folder.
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
    // Two users connected from the same workstation, each with a connection time.
    for (const auto &[number, name] : {std::pair{2, "chef"}, std::pair{3, "marie"}})
        common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level, Connected, ConnectionTime, "
                                   "ComputerName) VALUES (?, ?, 4, ?, '08:15', 'POSTE2')"),
                    {number, QString::fromLatin1(name), true});
    common.exec(QStringLiteral("UPDATE config_db SET SingleUserMode = ?"), {true});

    // User 2 is refused both operations.
    EXPECT_EQ(releaseUser(common, 2, QStringLiteral("marie")).key,
              QStringLiteral("strmsgOnlyAdminConnection"));
    EXPECT_TRUE(clearSingleUserMode(common, 2).is("strmsgOnlyAdminConnection"));
    // Releasing a name with no user row is reported as a failed write.
    EXPECT_EQ(releaseUser(common, 1, QStringLiteral("nobody")).key,
              QStringLiteral("strmsgConnectionWriteFailed"));
    EXPECT_EQ(releaseUser(common, 1, QStringLiteral("marie")).key, QString());

    QHash<QString, ConnectedUserRow> byName;
    for (const ConnectedUserRow &u : userConnections(common))
        byName.insert(u.userName, u);
    // Releasing clears the connected flag, the workstation name and the connection time.
    EXPECT_FALSE(byName.value(QStringLiteral("marie")).connected);
    EXPECT_TRUE(byName.value(QStringLiteral("marie")).computerName.isEmpty());
    EXPECT_TRUE(byName.value(QStringLiteral("marie")).connectionTime.isEmpty());
    // The other user's row is untouched.
    EXPECT_TRUE(byName.value(QStringLiteral("chef")).connected);
    EXPECT_EQ(byName.value(QStringLiteral("chef")).computerName, QStringLiteral("POSTE2"));
    EXPECT_EQ(byName.value(QStringLiteral("chef")).level, 4);

    // cleared reports whether this call actually switched single-user mode off.
    bool cleared = false;
    EXPECT_TRUE(clearSingleUserMode(common, 1, &cleared).ok());
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(common.scalar(QStringLiteral("SELECT SingleUserMode FROM config_db")).toBool());
    EXPECT_TRUE(clearSingleUserMode(common, 1, &cleared).ok());
    // A second clear still succeeds, but reports that there was nothing to clear.
    EXPECT_FALSE(cleared); // already multi-user
}

} // namespace
