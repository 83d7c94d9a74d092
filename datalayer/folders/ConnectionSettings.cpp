/*
 * Checks and writes this workstation's connection settings, and serves the connection window's
 * other pages: engine status and report, the user list, releasing a user and leaving single-user
 * access. Each command here that writes something, and engineInformation, first asks
 * actsAsBuiltinAdmin against the users table of the common database; userConnections does not.
 * applyConnectionSettings validates all input before touching anything. It then snapshots the
 * engine configuration and quelsor.ini, writes the configuration, the globals InstallType and
 * AppPath, the ini file and the Societe row of als_db. On an engine, secret-store or ini-format
 * error it puts all of these back. engineReport only formats what engineInformation gathered, and
 * saveEngineReport stores it.
 */
#include "datalayer/folders/ConnectionSettings.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/os/SecretStore.h"

#include "platform/db/Session.h"
#include "platform/os/IniFile.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

namespace tdv::data {

namespace {

// Reads the builtin_admin flag of the users row with that Number afresh on every call, so a right
// taken away takes effect at once.
bool actsAsBuiltinAdmin(tdv::db::Database &common, int actingUserId)
{
    return common.scalar(QStringLiteral("SELECT builtin_admin FROM users WHERE Number = ?"), {actingUserId})
        .toBool();
}

// The account the program runs under.
QString systemUserName()
{
    // Takes the name from the system account database, and falls back to the USER environment
    // variable when getpwuid finds no entry.
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

using tdv::db::EngineConfig;

namespace {

// Refusals of the connection window's section; a detail (the missing folder,
// the engine's answer) follows the text after two spaces.
Refusal refused(const char *key, const QString &detail = {})
{
    // The two spaces are added only to a non-empty detail, so a refusal without a detail ends at
    // the text itself.
    return Refusal::refused("TfrmConfigConnexion", key,
                            detail.isEmpty() ? detail : QStringLiteral("  ") + detail);
}

// The texts of the section's keys used by the refused() calls below, in French.
const RefusalTexts
    kTexts("TfrmConfigConnexion",
           {{"strmsgOnlyAdminConnection", "Seul l'admin peut modifier les paramètres de connexion."},
            {"strmsgSelectionConnectionType", "Sélectionnez le type de connexion..."},
            {"strmsgSelectHsotName", "Veuillez entrer le nom de la machine hôte."},
            {"strmsgHostUserName", "Veuillez entrer le nom d'utilisateur de la machine hôte."},
            {"strmsgHostPwd", "Veuillez entrer le mot de passe de la machine hôte."},
            {"strmsgHostNotResponding", "Erreur. La machine hôte ne répond pas pour les raisons suivantes :\n"
                                        "1) - votre machine n'est pas connectée au réseau\n"
                                        "2) - le nom de la machine hôte n'est pas correctement paramétré.\n"
                                        "3) - la machine hôte n'est pas démarrée et connectée au réseau."},
            {"strmsgFolderNotFound", "Erreur. Dossier introuvable :"},
            {"strmsgConnectionWriteFailed", "Erreur d'écriture de la configuration :"},
            {"strmsgDatabaseServer", "Veuillez entrer le serveur de base de données et son utilisateur."},
            {"strmsgDatabaseServerNotResponding",
             "Erreur. Le serveur de base de données ne répond pas ou refuse la connexion :"}});

} // namespace

namespace {

// quelsor.ini sits directly in the program folder given by the caller.
QString iniPath(const QString &appDir)
{
    return QDir(appDir).filePath(QStringLiteral("quelsor.ini"));
}

// The database server of quelsor.ini with its password; nothing when the
// file names none or its password cannot be opened on this machine.
std::optional<tdv::db::ServerSettings> readStoredServer(const QString &appDir)
{
    // A missing file gives nothing without opening it. Exceptions from reading the file or opening
    // the protected password also give nothing, so callers see "no stored server" rather than an
    // error.
    if (!QFileInfo::exists(iniPath(appDir)))
        return std::nullopt;
    try {
        tdv::os::IniFile ini(iniPath(appDir));
        return tdv::db::readServerSettings(ini, tdv::os::SecretStore());
    } catch (const tdv::db::EngineError &) {
        return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A file's bytes before a change, so that a change that fails half-way can
// be undone.
struct FileSnapshot {
    // existed means the file could be opened for reading; bytes then holds its whole content.
    explicit FileSnapshot(const QString &path) : path(path)
    {
        QFile f(path);
        existed = f.open(QIODevice::ReadOnly);
        if (existed)
            bytes = f.readAll();
    }
    // A file that did not exist before is removed, undoing its creation. Otherwise the old bytes
    // go back through QSaveFile, which replaces the file only when commit succeeds.
    void restore() const
    {
        if (!existed) {
            QFile::remove(path);
            return;
        }
        QSaveFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
            f.commit();
        }
    }
    QString path;
    bool existed = false;
    QByteArray bytes;
};

} // namespace

QString serverDatabaseProbe(const tdv::db::ServerSettings &settings)
{
    static QAtomicInt probes;
    // Each probe gets its own connection name, numbered by an atomic counter, so probes running at
    // the same time never share an entry in Qt's connection registry.
    const QString connection = QStringLiteral("tdv_server_probe_%1").arg(probes.fetchAndAddRelaxed(1));
    QString error;
    {
        // Without the driver the answer is a readable message rather than a failed open with an
        // empty error.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            return QStringLiteral("PostgreSQL driver (QPSQL) not installed");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        // The probe opens the installation's common database, named from the prefix and "quelsor",
        // so a wrong prefix fails here as well as a wrong host or account.
        db.setDatabaseName(tdv::db::serverDatabaseName(settings.databasePrefix, QStringLiteral("quelsor")));
        // Bounds the wait for an unreachable server to five seconds instead of the driver's
        // default.
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!db.open())
            error = db.lastError().text().trimmed();
        // Guarantees a non-empty answer whenever the connection is not open, even if the driver
        // gives no error text.
        if (error.isEmpty() && !db.isOpen())
            error = QStringLiteral("no connection");
        db.close();
    }
    // Runs after the block has destroyed its QSqlDatabase handle, as removeDatabase expects no
    // handle of that connection to be alive.
    QSqlDatabase::removeDatabase(connection);
    return error;
}

Refusal applyConnectionSettings(const ConnectionSettings &s, tdv::db::Database &common, const QString &appDir,
                                int actingUserId, const std::function<bool(const QString &)> &reachable,
                                const ServerProbe &serverProbe)
{
    if (!actsAsBuiltinAdmin(common, actingUserId))
        return refused("strmsgOnlyAdminConnection");
    // The type is compared trimmed and upper-cased, so " c" counts as a client.
    const QString type = s.type.trimmed().toUpper();
    if (type != QLatin1String("M") && type != QLatin1String("S") && type != QLatin1String("C"))
        return refused("strmsgSelectionConnectionType");
    // cleanPath drops a trailing separator: "/mnt/quelsor/" becomes "/mnt/quelsor", so the "/base"
    // and "/Societe" appended below never give a double slash.
    const QString drive = QDir::cleanPath(s.drive.trimmed());
    tdv::db::ServerSettings database = s.database;
    database.host = database.host.trimmed();
    database.user = database.user.trimmed();
    database.databasePrefix = database.databasePrefix.trimmed();
    if (type != QLatin1String("M")) {
        // Only a client checks the host account, the host's answer and the share's folders. A
        // server only needs a non-empty drive.
        if (type == QLatin1String("C")) {
            if (s.host.trimmed().isEmpty())
                return refused("strmsgSelectHsotName");
            if (s.user.trimmed().isEmpty())
                return refused("strmsgHostUserName");
            if (s.password.isEmpty())
                return refused("strmsgHostPwd");
            double averageMs = 0;
            const bool answers =
                reachable ? reachable(s.host.trimmed()) : PingHost(s.host.trimmed(), 4, averageMs);
            if (!answers)
                return refused("strmsgHostNotResponding");
            // All three folders must be directories; the first one missing is named in the
            // refusal. With an empty drive the first check already refuses.
            for (const QString &folder :
                 {drive, drive + QStringLiteral("/base"), drive + QStringLiteral("/Societe")})
                if (s.drive.trimmed().isEmpty() || !QFileInfo(folder).isDir())
                    return refused("strmsgFolderNotFound", folder);
        } else if (s.drive.trimmed().isEmpty()) {
            return refused("strmsgFolderNotFound", s.drive);
        }
        // The databases of a server or client installation live on the
        // database server: without it the program could not start.
        if (database.host.isEmpty() || database.user.isEmpty())
            return refused("strmsgDatabaseServer");
        // Accepts only the TCP port range 1 to 65535; the refusal shows the number given.
        if (database.port <= 0 || database.port > 65535)
            return refused("strmsgDatabaseServer", QString::number(database.port));
        // An empty password keeps the one stored in quelsor.ini. With none stored it stays empty,
        // and for a client the probe then tries without one.
        if (database.password.isEmpty())
            if (const auto stored = readStoredServer(appDir))
                database.password = stored->password;
        // Only a client probes the database server; a server's settings are written without a
        // connection test.
        if (type == QLatin1String("C")) {
            const QString answer = serverProbe ? serverProbe(database) : serverDatabaseProbe(database);
            if (!answer.isEmpty())
                return refused("strmsgDatabaseServerNotResponding", answer);
        }
    }

    const QString program = QDir::cleanPath(appDir);
    // Snapshots are taken before any write. Every exception caught below replays undo, restoring
    // both files and the two globals and reloading the configuration from the restored file.
    const FileSnapshot configBefore(EngineConfig::instance().path());
    const FileSnapshot iniBefore(iniPath(appDir));
    const QString installTypeBefore = InstallType;
    const QString appPathBefore = AppPath;
    auto undo = [&] {
        configBefore.restore();
        iniBefore.restore();
        EngineConfig::instance().reload();
        InstallType = installTypeBefore;
        AppPath = appPathBefore;
    };
    try {
        // A key that cannot be made stops before anything is written.
        const tdv::os::SecretStore secrets;
        secrets.protect(s.password);
        secrets.protect(database.password);

        EngineConfig &config = EngineConfig::instance();
        // A single workstation points both aliases and NET DIR into the program folder; server and
        // client point them into the share's drive.
        if (type == QLatin1String("M")) {
            config.setAlias(QStringLiteral("quelsor"), program + QStringLiteral("/base"));
            config.setAlias(QStringLiteral("Societe"), program + QStringLiteral("/Societe/data"));
            config.setNetDir(program + QLatin1Char('/'));
        } else {
            config.setAlias(QStringLiteral("quelsor"), drive + QStringLiteral("/base"));
            // On a server or client the Societe alias is moved only if the configuration already
            // has one; it is never created here.
            if (config.hasAlias(QStringLiteral("Societe")))
                config.setAlias(QStringLiteral("Societe"), drive + QStringLiteral("/Societe/data"));
            config.setNetDir(drive + QLatin1Char('/'));
        }
        // LOCAL SHARE is switched on for a server alone.
        config.setLocalShare(type == QLatin1String("S"));
        config.save();
        // The old quelsor.ini is deleted so the writes that follow start from an empty file; its
        // former bytes stay in iniBefore for undo. For "M" writeServerSettings is not called, so
        // no database server section is written.
        QFile::remove(iniPath(appDir));
        AppPath = s.path;
        InstallType = type;
        if (type == QLatin1String("M")) {
            ReadWriteNetParams(QStringLiteral("w"), type, {}, {}, {}, {}, {}, {}, {});
        } else {
            ReadWriteNetParams(QStringLiteral("w"), type, drive, s.folder, s.password, s.user, s.host,
                               program + QLatin1Char('/'), drive);
            tdv::os::IniFile ini(iniPath(appDir));
            // A false return is turned into an EngineError so that it reaches the same undo path
            // as the other failures.
            if (!tdv::db::writeServerSettings(ini, secrets, database))
                throw tdv::db::EngineError(tdv::db::ErrorCode::General,
                                           QStringLiteral("Cannot write the file ") + ini.path());
        }
        // The folder list row of alias "Societe" gets the company folder under the program folder
        // for "M" or under the drive for "S". A client leaves als_db unchanged.
        if (type != QLatin1String("C")) {
            const QString chemin =
                (type == QLatin1String("M") ? program : drive) + QStringLiteral("/Societe");
            tdv::db::Transaction tx(common);
            common.exec(QStringLiteral("UPDATE als_db SET Chemin = ? WHERE Nom_alias = ?"),
                        {chemin, QStringLiteral("Societe")});
            tx.commit();
        }
    } catch (const tdv::db::EngineError &e) {
        undo();
        return refused("strmsgConnectionWriteFailed", e.message());
    } catch (const tdv::os::SecretStoreError &e) {
        undo();
        return refused("strmsgConnectionWriteFailed", QString::fromUtf8(e.what()));
    } catch (const std::invalid_argument &e) {
        // A value the ini file cannot hold as written (a line break...).
        undo();
        return refused("strmsgConnectionWriteFailed", QString::fromUtf8(e.what()));
    }
    return {};
}

std::optional<tdv::db::ServerSettings> storedDatabaseServer(const QString &appDir)
{
    // The password is cleared so that a caller filling the window never receives it;
    // applyConnectionSettings reads it itself through readStoredServer.
    std::optional<tdv::db::ServerSettings> s = readStoredServer(appDir);
    if (s)
        s->password.clear();
    return s;
}

Refusal engineInformation(tdv::db::Database &common, int actingUserId, EngineInformation &info)
{
    // Reset first, so a refusal returns the structure empty.
    info = {};
    if (!actsAsBuiltinAdmin(common, actingUserId))
        return refused("strmsgOnlyAdminConnection");
    const bool french = Language == 1;
    // Memory: what the process has taken from the system and what it uses.
    const struct mallinfo2 memory = mallinfo2();
    // Counts only active sessions, only their open databases, and for each of those the number of
    // data sets.
    int sessions = 0, databases = 0, cursors = 0;
    for (tdv::db::Session *session : tdv::db::Session::all()) {
        if (!session->isActive())
            continue;
        ++sessions;
        for (tdv::db::Database *db : session->databases())
            if (db->isOpen()) {
                ++databases;
                cursors += int(db->dataSets().size());
            }
    }
    // One for the built-in engine, plus one when the PostgreSQL driver is installed.
    const int engines = 1 + (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")) ? 1 : 0);
    const int connected =
        common.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE Connected = ?"), {true}).toInt();
    // names and values are parallel arrays in the same seven-row order; the loop pairs them by
    // index.
    const std::pair<const char *, const char *> names[] = {
        {"ESPACE MEMOIRE TAMPON", "SPACE MEMORY BUFFER"},
        {"ESPACE DU TAS", "HEAP SPACE"},
        {"DRIVERS", "DRIVERS"},
        {"APPLICATIONS CONNECTEES", "CONNECTED APPLICATIONS"},
        {"SESSIONS OUVERTES", "ACTIVE SESSIONS"},
        {"BASES DE DONNEES OUVERTES", "ACTIVE DATABASES"},
        {"CURSEURS", "CURSORS"},
    };
    const qint64 values[] = {qint64(memory.arena / 1024),
                             qint64(memory.uordblks / 1024),
                             engines,
                             connected,
                             sessions,
                             databases,
                             cursors};
    for (int i = 0; i < int(std::size(values)); ++i)
        info.status << QStringLiteral("%1=%2")
                           .arg(QString::fromLatin1(french ? names[i].first : names[i].second))
                           .arg(values[i]);

    const EngineConfig &config = EngineConfig::instance();
    // With no database server configured, the lines below describe the local SQLite setup and the
    // user name is the system account.
    const std::optional<tdv::db::ServerSettings> &server = tdv::db::server();
    auto onOff = [](bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); };
    info.configuration << QStringLiteral("Local Share: ") + onOff(config.localShare())
                       << QStringLiteral("Net Protocol: ") + QString::number(server ? server->port : 0)
                       << QStringLiteral("Net Share: ") +
                              onOff(InstallType == QLatin1String("S") || InstallType == QLatin1String("C"))
                       << QStringLiteral("Network Type: ") +
                              (server ? QStringLiteral("PostgreSQL ") + server->host
                                      : QStringLiteral("SQLite"))
                       << QStringLiteral("User Name: ") + (server ? server->user : systemUserName())
                       << QStringLiteral("Ini File: ") + QDir::toNativeSeparators(config.path())
                       << QStringLiteral("Language Driver: ") +
                              (server ? QString::fromLatin1(tdv::db::kServerFoldCollation)
                                      : QStringLiteral("NOCASE_FR"));

    QStringList aliases = config.aliases();
    aliases.sort(Qt::CaseInsensitive);
    for (const QString &alias : aliases) {
        // On the server: the installation's database and the alias's schema in it.
        const QString where = server ? QStringLiteral("%1:%2/%3.%4")
                                           .arg(server->host)
                                           .arg(server->port)
                                           .arg(tdv::db::serverInstallationDatabase(server->databasePrefix),
                                                tdv::db::serverSchemaName(alias))
                                     : QDir::toNativeSeparators(config.aliasPath(alias));
        info.databases << alias + QStringLiteral(" - ") + where + QStringLiteral(" - ") +
                              (server ? QStringLiteral("POSTGRESQL") : QStringLiteral("SQLITE"));
    }
    return {};
}

QString engineReport(const EngineInformation &info, const QString &installType, const QString &shareLine,
                     const QDateTime &when)
{
    // A line of 47 dashes separating the report's blocks.
    const QString rule(47, QLatin1Char('-'));
    QStringList lines;
    // Any installType other than "S" or "C" is reported as a local installation.
    lines << (installType == QLatin1String("S")   ? QStringLiteral("INSTALLATION : SERVEUR")
              : installType == QLatin1String("C") ? QStringLiteral("INSTALLATION : CLIENTE")
                                                  : QStringLiteral("INSTALLATION : LOCALE"))
          << rule << QStringLiteral("STATUT DU MOTEUR  -----------------") << info.status
          << QStringLiteral("CONFIG. DU MOTEUR  -----------------") << info.configuration
          << QStringLiteral("BASES DE DONNÉES ------------------") << info.databases << rule;
    // An empty shareLine prints the "no share" heading instead of the share block.
    if (shareLine.isEmpty())
        lines << QStringLiteral("AUCUN PARTAGE RÉSEAU---------------");
    else
        lines << QStringLiteral("PARTAGE RÉSEAU---------------------") << shareLine;
    lines << rule
          << QStringLiteral("INFORMATIONS GÉNÉRÉES LE : ") +
                 when.toString(QStringLiteral("dd/MM/yyyy:HH:mm:ss"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString saveEngineReport(tdv::db::Database &common, int actingUserId, const QString &folder,
                         const QString &report)
{
    // A non-administrator, an empty folder or a folder that is not a directory all give the same
    // empty answer as a failed write.
    if (!actsAsBuiltinAdmin(common, actingUserId) || folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("info_app.txt"));
    // QSaveFile writes to a temporary file and replaces info_app.txt only on commit, so a failed
    // write leaves any earlier report whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return {};
    file.write(report.toUtf8());
    return file.commit() ? path : QString();
}

QList<ConnectedUserRow> userConnections(tdv::db::Database &common)
{
    QList<ConnectedUserRow> users;
    // The fields are read by position in the SELECT's column order. Rows come sorted by user name.
    for (const QVariantList &r : common.rows(
             QStringLiteral("SELECT UserName, Level, Connected, ConnectionTime, ComputerName FROM users "
                            "ORDER BY UserName")))
        users.append({r.value(0).toString(), r.value(1).toInt(), r.value(2).toBool(), r.value(3).toString(),
                      r.value(4).toString()});
    return users;
}

Refusal releaseUser(tdv::db::Database &common, int actingUserId, const QString &userName)
{
    if (!actsAsBuiltinAdmin(common, actingUserId))
        return refused("strmsgOnlyAdminConnection");
    try {
        // The users table is locked before the transaction opens. A lock held elsewhere raises an
        // EngineError that ends as strmsgConnectionWriteFailed.
        tdv::db::TableLocks locks(common, {QStringLiteral("users")});
        tdv::db::Transaction tx(common);
        const int rows = common.exec(
            QStringLiteral(
                "UPDATE users SET Connected = ?, ConnectionTime = ?, ComputerName = ? WHERE UserName = ?"),
            {false, QString(), QString(), userName});
        // Zero rows means an unknown user name. This or more than one matching row refuses before
        // the commit.
        if (rows != 1)
            return refused("strmsgConnectionWriteFailed");
        tx.commit();
    } catch (const tdv::db::EngineError &) {
        return refused("strmsgConnectionWriteFailed");
    }
    return {};
}

Refusal clearSingleUserMode(tdv::db::Database &common, int actingUserId, bool *cleared)
{
    // Set to false first, so it is false on every path that does not clear the mode.
    if (cleared)
        *cleared = false;
    if (!actsAsBuiltinAdmin(common, actingUserId))
        return refused("strmsgOnlyAdminConnection");
    tdv::db::TableLocks locks(common, {QStringLiteral("config_db")});
    tdv::db::Transaction tx(common);
    // When no row has SingleUserMode true the mode is already multi-user; it returns success with
    // cleared left false and writes nothing.
    if (!common.scalar(QStringLiteral("SELECT 1 FROM config_db WHERE SingleUserMode = ?"), {true}).isValid())
        return {};
    // Clears the flag on every row of config_db, not only on the rows found true.
    common.exec(QStringLiteral("UPDATE config_db SET SingleUserMode = ?"), {false});
    tx.commit();
    if (cleared)
        *cleared = true;
    return {};
}

QString networkShareFolder()
{
    QString folder = NetFileDir;
    // Trailing backslashes are always stripped, trailing slashes only while more than one
    // character remains. "/mnt/quelsor//" becomes "/mnt/quelsor" and "/" stays "/". A path reduced
    // to empty falls back to NetworkDrive.
    while (folder.endsWith(QLatin1Char('\\')) || (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))))
        folder.chop(1);
    return folder.isEmpty() ? NetworkDrive : folder;
}

} // namespace tdv::data
