/*
 * Holds the process-wide database server settings and turns them into the names, types and
 * connection options used against a PostgreSQL server. The settings are read from and written to
 * the [DatabaseServer] section of an IniFile, with the password kept protected by a SecretStore.
 * setServer fills a single static slot that server() and processEngine() read, so the choice
 * between PostgreSQL and SQLite follows whether settings have been set. The remaining functions
 * map aliases to database and schema names and field types to column types. They also write and
 * read back the column comment that records a field's declared type and name.
 */
#include "platform/db/Server.h"

#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/os/IniFile.h"
#include "platform/os/SecretStore.h"

#include <QCryptographicHash>

namespace tdv::db {

namespace {
// A function-local static created on first use, so every caller shares the one slot.
std::optional<ServerSettings> &settingsSlot()
{
    static std::optional<ServerSettings> s;
    return s;
}
} // namespace

static const QString kServerSection = QStringLiteral("DatabaseServer");

// Host and User are required and the port must be 1 to 65535; otherwise a Config error naming the
// ini file is thrown. A protected password is unprotected, failing with Config if this machine
// cannot read it. A plain password is used as is, then written back protected and the file saved.
ServerSettings readServerSettings(tdv::os::IniFile &ini, const tdv::os::SecretStore &secrets)
{
    ServerSettings s;
    s.host = ini.readString(kServerSection, QStringLiteral("Host")).trimmed();
    s.port = ini.readInteger(kServerSection, QStringLiteral("Port"), 5432);
    s.databasePrefix = ini.readString(kServerSection, QStringLiteral("Prefix"), QStringLiteral("tradivo_"));
    s.user = ini.readString(kServerSection, QStringLiteral("User")).trimmed();
    s.caFile = ini.readString(kServerSection, QStringLiteral("CaFile")).trimmed();
    if (s.host.isEmpty() || s.user.isEmpty())
        throw EngineError(ErrorCode::Config,
                          QStringLiteral("The settings file %1 names no database server (Host and User of "
                                         "section [%2])")
                              .arg(ini.path(), kServerSection));
    if (s.port <= 0 || s.port > 65535)
        throw EngineError(
            ErrorCode::Config,
            QStringLiteral("The database server port in %1 is not a port number").arg(ini.path()));
    const QString stored = ini.readString(kServerSection, QStringLiteral("Password"));
    if (tdv::os::SecretStore::isProtected(stored)) {
        const std::optional<QString> plain = secrets.unprotect(stored);
        if (!plain)
            throw EngineError(ErrorCode::Config,
                              QStringLiteral("The database server password in %1 cannot be read on this "
                                             "machine: enter it again in the installation settings")
                                  .arg(ini.path()));
        s.password = *plain;
    } else if (!stored.isEmpty()) {
        // Never left in the clear.
        s.password = stored;
        ini.writeString(kServerSection, QStringLiteral("Password"), secrets.protect(stored));
        ini.save();
    }
    return s;
}

// Writes every setting and returns whether the save succeeded. An empty CaFile removes the key, so
// the connection options fall back to the default bundle path. The password is written protected.
bool writeServerSettings(tdv::os::IniFile &ini, const tdv::os::SecretStore &secrets, const ServerSettings &s)
{
    ini.writeString(kServerSection, QStringLiteral("Host"), s.host);
    ini.writeInteger(kServerSection, QStringLiteral("Port"), s.port);
    ini.writeString(kServerSection, QStringLiteral("Prefix"), s.databasePrefix);
    ini.writeString(kServerSection, QStringLiteral("User"), s.user);
    if (s.caFile.isEmpty())
        ini.deleteKey(kServerSection, QStringLiteral("CaFile"));
    else
        ini.writeString(kServerSection, QStringLiteral("CaFile"), s.caFile);
    ini.writeString(kServerSection, QStringLiteral("Password"), secrets.protect(s.password));
    return ini.save();
}

// For a host that does not start with '/', the options demand full certificate verification, using
// CaFile or the system bundle path when CaFile is empty.
QString serverConnectOptions(const ServerSettings &settings)
{
    const QString timeout = QStringLiteral("connect_timeout=10");
    // libpq takes a host beginning with "/" (or none) as a Unix socket folder.
    if (settings.host.isEmpty() || settings.host.startsWith(QLatin1Char('/')))
        return timeout;
    const QString ca =
        settings.caFile.isEmpty() ? QStringLiteral("/etc/ssl/certs/ca-certificates.crt") : settings.caFile;
    // The options are separated by ";" and quoted the libpq way.
    if (ca.contains(QLatin1Char(';')) || ca.contains(QLatin1Char('\'')) || ca.contains(QLatin1Char('\\')))
        throw EngineError(ErrorCode::Config,
                          QStringLiteral("The certificate authority file of the database server (CaFile) "
                                         "may not contain \";\", \"'\" or \"\\\\\": %1")
                              .arg(ca));
    return timeout + QStringLiteral(";sslmode=verify-full;sslrootcert='") + ca + QLatin1Char('\'');
}

void setServer(const std::optional<ServerSettings> &settings)
{
    settingsSlot() = settings;
}

const std::optional<ServerSettings> &server()
{
    return settingsSlot();
}

Engine processEngine()
{
    return settingsSlot() ? Engine::PostgreSQL : Engine::SQLite;
}

// Lower-cases prefix plus alias and turns every character outside a-z, 0-9 and '_' into '_'. For
// example, prefix "co_" and alias "My Shop" give "co_my_shop".
QString serverDatabaseName(const QString &prefix, const QString &alias)
{
    QString name;
    for (QChar c : (prefix + alias).toLower()) {
        const char16_t u = c.unicode();
        name += ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') ? c : QChar(u'_');
    }
    // The server keeps 63 bytes of a name: a longer one ends in a hash of the
    // whole, so that two long aliases never meet in one database.
    if (name.size() > 63) {
        // Takes 12 hex digits of the SHA-256 of the original text and appends them after the first
        // 50 characters and a '_', so the result is exactly 63 characters.
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash((prefix + alias).toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
        name = name.left(50) + u'_' + hash;
    }
    return name;
}

// The installation's database is named after the prefix alone, with trailing '_' removed: "co_"
// gives "co". A prefix that reduces to nothing falls back to the built-in name.
QString serverInstallationDatabase(const QString &prefix)
{
    QString name = serverDatabaseName(prefix, QString());
    while (name.endsWith(u'_'))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("tradivo") : name;
}

// Applies the same normalisation without a prefix, so alias "My Shop" lives in schema "my_shop".
QString serverSchemaName(const QString &alias)
{
    return serverDatabaseName(QString(), alias);
}

// Refuses an empty name and the server's own schemas: public, information_schema and any name
// starting with pg_.
bool isUsableServerSchema(const QString &schema)
{
    return !schema.isEmpty() && schema != QLatin1String("public") &&
           schema != QLatin1String("information_schema") && !schema.startsWith(QLatin1String("pg_"));
}

// An Alpha without a positive size gets VARCHAR(1), and Unknown falls back to TEXT.
QString serverColumnType(FieldType type, int size)
{
    switch (type) {
    case FieldType::Alpha:
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 1);
    case FieldType::Short:
    case FieldType::Logical: // booleans are 0/1 on both engines
        return QStringLiteral("SMALLINT");
    case FieldType::Long:
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER");
    case FieldType::Number:
    case FieldType::Currency:
        return QStringLiteral("DOUBLE PRECISION");
    case FieldType::BCD:
        return QStringLiteral("NUMERIC");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
        // The same sortable text as in the SQLite files: values compare and
        // copy between the engines unchanged.
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Blob:
    case FieldType::Graphic:
        return QStringLiteral("BYTEA");
    case FieldType::Unknown:
        break;
    }
    return QStringLiteral("TEXT");
}

// Records the declared type text, a space, then the field name in its defined case;
// parseServerFieldComment reads this back.
QString serverFieldComment(const FieldDef &field)
{
    return declaredSqlType(field.type, field.size) + u' ' + field.name;
}

// Takes the type from the text before the first space, returning false and leaving field untouched
// if it is not a known declared type. The name part replaces field->name only when the two match
// ignoring case. This restores the defined case of a column that the server lists in lower case.
bool parseServerFieldComment(const QString &comment, FieldDef *field)
{
    const qsizetype space = comment.indexOf(u' ');
    int size = 0;
    const FieldType type = fieldTypeFromDeclared(space < 0 ? comment : comment.left(space), &size);
    if (type == FieldType::Unknown)
        return false;
    field->type = type;
    field->size = size;
    const QString name = space < 0 ? QString() : comment.mid(space + 1);
    if (!name.isEmpty() && name.compare(field->name, Qt::CaseInsensitive) == 0)
        field->name = name;
    return true;
}

QString serverApplicationName(const QString &schema)
{
    // The server keeps 63 bytes of it; the schema's name is ASCII.
    return (QStringLiteral("tradivo:") + schema).left(63);
}

} // namespace tdv::db
