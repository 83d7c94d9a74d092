#include "datalayer/folders/ConnectionSettings.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/os/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tdv::data {

namespace {

bool actsAsBuiltinAdmin(tdv::db::Database &common, int actingUserId)
{
    return common.scalar(QStringLiteral("SELECT builtin_admin FROM users WHERE Number = ?"), {actingUserId})
        .toBool();
}

} // namespace

using tdv::db::EngineConfig;

QString connectionMessageKey(ConnectionError error)
{
    switch (error) {
    case ConnectionError::None:
        return {};
    case ConnectionError::NotAdministrator:
        return QStringLiteral("strmsgOnlyAdminConnection");
    case ConnectionError::NoType:
        return QStringLiteral("strmsgSelectionConnectionType");
    case ConnectionError::NoHost:
        return QStringLiteral("strmsgSelectHsotName");
    case ConnectionError::NoUser:
        return QStringLiteral("strmsgHostUserName");
    case ConnectionError::NoPassword:
        return QStringLiteral("strmsgHostPwd");
    case ConnectionError::HostNotResponding:
        return QStringLiteral("strmsgHostNotResponding");
    case ConnectionError::FolderNotFound:
        return QStringLiteral("strmsgFolderNotFound");
    case ConnectionError::WriteFailed:
        return QStringLiteral("strmsgConnectionWriteFailed");
    }
    return {};
}

QString connectionMessage(ConnectionError error)
{
    switch (error) {
    case ConnectionError::None:
        return {};
    case ConnectionError::NotAdministrator:
        return QStringLiteral("Seul l'admin peut modifier les paramètres de connexion.");
    case ConnectionError::NoType:
        return QStringLiteral("Sélectionnez le type de connexion...");
    case ConnectionError::NoHost:
        return QStringLiteral("Veuillez entrer le nom de la machine hôte.");
    case ConnectionError::NoUser:
        return QStringLiteral("Veuillez entrer le nom d'utilisateur de la machine hôte.");
    case ConnectionError::NoPassword:
        return QStringLiteral("Veuillez entrer le mot de passe de la machine hôte.");
    case ConnectionError::HostNotResponding:
        return QStringLiteral("Erreur. La machine hôte ne répond pas pour les raisons suivantes :\n"
                              "1) - votre machine n'est pas connectée au réseau\n"
                              "2) - le nom de la machine hôte n'est pas correctement paramétré.\n"
                              "3) - la machine hôte n'est pas démarrée et connectée au réseau.");
    case ConnectionError::FolderNotFound:
        return QStringLiteral("Erreur. Dossier introuvable :");
    case ConnectionError::WriteFailed:
        return QStringLiteral("Erreur d'écriture de la configuration :");
    }
    return {};
}

ConnectionOutcome applyConnectionSettings(const ConnectionSettings &s, tdv::db::Database &common,
                                          const QString &appDir, int actingUserId,
                                          const std::function<bool(const QString &)> &reachable)
{
    ConnectionOutcome out;
    auto refuse = [&out](ConnectionError e, const QString &detail = {}) {
        out.error = e;
        out.detail = detail;
        return out;
    };
    if (!actsAsBuiltinAdmin(common, actingUserId))
        return refuse(ConnectionError::NotAdministrator);
    const QString type = s.type.trimmed().toUpper();
    if (type != QLatin1String("M") && type != QLatin1String("S") && type != QLatin1String("C"))
        return refuse(ConnectionError::NoType);
    const QString drive = QDir::cleanPath(s.drive.trimmed());
    if (type == QLatin1String("C")) {
        if (s.host.trimmed().isEmpty())
            return refuse(ConnectionError::NoHost);
        if (s.user.trimmed().isEmpty())
            return refuse(ConnectionError::NoUser);
        if (s.password.isEmpty())
            return refuse(ConnectionError::NoPassword);
        double averageMs = 0;
        const bool answers =
            reachable ? reachable(s.host.trimmed()) : PingHost(s.host.trimmed(), 4, averageMs);
        if (!answers)
            return refuse(ConnectionError::HostNotResponding);
        for (const QString &folder :
             {drive, drive + QStringLiteral("/base"), drive + QStringLiteral("/Societe")})
            if (s.drive.trimmed().isEmpty() || !QFileInfo(folder).isDir())
                return refuse(ConnectionError::FolderNotFound, folder);
    } else if (type == QLatin1String("S") && s.drive.trimmed().isEmpty()) {
        return refuse(ConnectionError::FolderNotFound, s.drive);
    }

    const QString program = QDir::cleanPath(appDir);
    try {
        EngineConfig &config = EngineConfig::instance();
        if (type == QLatin1String("M")) {
            config.setAlias(QStringLiteral("quelsor"), program + QStringLiteral("/base"));
            config.setAlias(QStringLiteral("Societe"), program + QStringLiteral("/Societe/data"));
            config.setNetDir(program + QLatin1Char('/'));
        } else {
            config.setAlias(QStringLiteral("quelsor"), drive + QStringLiteral("/base"));
            if (config.hasAlias(QStringLiteral("Societe")))
                config.setAlias(QStringLiteral("Societe"), drive + QStringLiteral("/Societe/data"));
            config.setNetDir(drive + QLatin1Char('/'));
        }
        config.setLocalShare(type == QLatin1String("S"));
        config.save();
        if (type != QLatin1String("C")) {
            const QString chemin =
                (type == QLatin1String("M") ? program : drive) + QStringLiteral("/Societe");
            common.exec(QStringLiteral("UPDATE als_db SET Chemin = ? WHERE Nom_alias = ?"),
                        {chemin, QStringLiteral("Societe")});
        }
        QFile::remove(QDir(program).filePath(QStringLiteral("quelsor.ini")));
        AppPath = s.path;
        InstallType = type;
        if (type == QLatin1String("M"))
            ReadWriteNetParams(QStringLiteral("w"), type, {}, {}, {}, {}, {}, {}, {});
        else
            ReadWriteNetParams(QStringLiteral("w"), type, drive, s.folder, s.password, s.user, s.host,
                               program + QLatin1Char('/'), drive);
    } catch (const tdv::db::EngineError &e) {
        return refuse(ConnectionError::WriteFailed, e.message());
    } catch (const tdv::os::SecretStoreError &e) {
        return refuse(ConnectionError::WriteFailed, QString::fromUtf8(e.what()));
    }
    return out;
}

QList<ConnectedUserRow> userConnections(tdv::db::Database &common)
{
    QList<ConnectedUserRow> users;
    for (const QVariantList &r : common.rows(
             QStringLiteral("SELECT UserName, Level, Connected, ConnectionTime, ComputerName FROM users "
                            "ORDER BY UserName")))
        users.append({r.value(0).toString(), r.value(1).toInt(), r.value(2).toBool(), r.value(3).toString(),
                      r.value(4).toString()});
    return users;
}

ConnectionError releaseUser(tdv::db::Database &common, int actingUserId, const QString &userName)
{
    if (!actsAsBuiltinAdmin(common, actingUserId))
        return ConnectionError::NotAdministrator;
    try {
        tdv::db::TableLocks locks(common, {QStringLiteral("users")});
        tdv::db::Transaction tx(common);
        const int rows = common.exec(
            QStringLiteral(
                "UPDATE users SET Connected = ?, ConnectionTime = ?, ComputerName = ? WHERE UserName = ?"),
            {false, QString(), QString(), userName});
        if (rows != 1)
            return ConnectionError::WriteFailed;
        tx.commit();
    } catch (const tdv::db::EngineError &) {
        return ConnectionError::WriteFailed;
    }
    return ConnectionError::None;
}

SingleUserModeOutcome clearSingleUserMode(tdv::db::Database &common, int actingUserId)
{
    if (!actsAsBuiltinAdmin(common, actingUserId))
        return SingleUserModeOutcome::NotAdministrator;
    tdv::db::TableLocks locks(common, {QStringLiteral("config_db")});
    tdv::db::Transaction tx(common);
    if (!common.scalar(QStringLiteral("SELECT 1 FROM config_db WHERE SingleUserMode = ?"), {true}).isValid())
        return SingleUserModeOutcome::AlreadyMultiUser;
    common.exec(QStringLiteral("UPDATE config_db SET SingleUserMode = ?"), {false});
    tx.commit();
    return SingleUserModeOutcome::Cleared;
}

} // namespace tdv::data
