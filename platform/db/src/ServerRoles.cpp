/*
 * Prepares a PostgreSQL server for one installation, using administrator settings. It creates a
 * login role with restricted rights and an installation database owned by that role, and limits
 * connection rights to the role. AdminConnection opens a named Qt QPSQL connection for the length
 * of a scope, and its run method has the server itself build each statement with format() from
 * bound values. setUpInstallationRole uses two such connections in turn, first to the postgres
 * database and then to the installation database. It returns one readable line per step taken.
 */
#include "platform/db/ServerRoles.h"

#include "platform/db/Errors.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace tdv::db {

namespace {

// One administrative connection to `database`, removed when done.
class AdminConnection {
public:
    // The connection name includes the database, so the postgres and installation connections get
    // distinct names. On a failed open the handle is dropped before removeDatabase, and the error
    // is classified from the driver text.
    AdminConnection(const ServerSettings &admin, const QString &database)
        : name_(QStringLiteral("tdv_role_setup_%1").arg(database))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(admin.host);
        db.setPort(admin.port);
        db.setUserName(admin.user);
        db.setPassword(admin.password);
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open()) {
            const QString text = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw EngineError(classifyEngineMessage(text),
                              QStringLiteral("Cannot connect to database %1 on the server as \"%2\": %3")
                                  .arg(database, admin.user, text.trimmed()));
        }
    }
    // The inner block ends the local QSqlDatabase handle, so that no handle is alive when
    // removeDatabase runs.
    ~AdminConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    AdminConnection(const AdminConnection &) = delete;
    AdminConnection &operator=(const AdminConnection &) = delete;

    // The first value of a statement whose values are bound.
    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec())
            fail(q, sql);
        // An invalid QVariant means the statement returned no row, which callers use as a
        // does-not-exist test.
        return q.next() ? q.value(0) : QVariant();
    }
    // Runs a statement the server itself wrote with format() from bound
    // values (%I names, %L literals): no value is ever pasted into SQL here.
    void run(const QString &format, const QVariantList &params)
    {
        // For format 'ALTER ROLE %I PASSWORD %L' with params {role, password}, this runs SELECT
        // format('ALTER ROLE %I PASSWORD %L', CAST(? AS TEXT), CAST(? AS TEXT)). It then executes
        // the text the server returned.
        QString args;
        for (qsizetype i = 0; i < params.size(); ++i)
            args += QStringLiteral(", CAST(? AS TEXT)"); // typed: format() takes any type
        const QString sql = value(QStringLiteral("SELECT format(%1%2)").arg(format, args), params).toString();
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql))
            fail(q, format);
    }

private:
    // Prefers the server's own message over the driver's text, and passes the statement along with
    // the error.
    [[noreturn]] static void fail(const QSqlQuery &q, const QString &sql)
    {
        const QString text =
            q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
        throw EngineError(classifyEngineMessage(text), QStringLiteral("The server refused: %1").arg(text),
                          sql);
    }
    QString name_;
};

} // namespace

// The role must be a lower-case identifier of 1 to 63 characters; otherwise InvalidValue is thrown
// before any connection is made.
QStringList setUpInstallationRole(const ServerSettings &admin, const QString &role, const QString &password)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!valid.match(role).hasMatch())
        throw EngineError(
            ErrorCode::InvalidValue,
            QStringLiteral("The role name \"%1\" must be made of lower-case letters, digits and "
                           "'_' (at most 63), not starting with a digit")
                .arg(role));
    const QString database = serverInstallationDatabase(admin.databasePrefix);
    QStringList done;
    {
        AdminConnection server(admin, QStringLiteral("postgres"));
        const QString rights =
            QStringLiteral("LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS NOINHERIT");
        // An existing role keeps its password unless a new one is given, but its rights are reset
        // to the same restricted set as a new role gets.
        if (!server.value(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role}).isValid()) {
            server.run(QStringLiteral("'CREATE ROLE %I %1 PASSWORD %L'").arg(rights), {role, password});
            done << QStringLiteral("Role %1 created.").arg(role);
        } else {
            server.run(QStringLiteral("'ALTER ROLE %I %1'").arg(rights), {role});
            if (!password.isEmpty())
                server.run(QStringLiteral("'ALTER ROLE %I PASSWORD %L'"), {role, password});
            done << QStringLiteral("Role %1 exists: its rights were set again.").arg(role);
        }
        if (!server.value(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {database})
                 .isValid()) {
            // Creating from template0 lets the new database take the UTF8 encoding whatever
            // encoding template1 has.
            server.run(QStringLiteral("'CREATE DATABASE %I OWNER %I TEMPLATE template0 ENCODING %L'"),
                       {database, role, QStringLiteral("UTF8")});
            done << QStringLiteral("Database %1 created, owned by %2.").arg(database, role);
        } else {
            server.run(QStringLiteral("'ALTER DATABASE %I OWNER TO %I'"), {database, role});
            done << QStringLiteral("Database %1 exists: now owned by %2.").arg(database, role);
        }
        // Nobody else may connect: another installation's role cannot read
        // or drop these companies.
        server.run(QStringLiteral("'REVOKE ALL ON DATABASE %I FROM PUBLIC'"), {database});
        done << QStringLiteral("Only %1 (and the server's administrators) may connect to %2.")
                    .arg(role, database);
    }
    {
        // Opened only after the first connection's scope has closed and removed it.
        AdminConnection installation(admin, database);
        // Stops other roles from creating objects in this database's public schema.
        installation.run(QStringLiteral("'REVOKE ALL ON SCHEMA public FROM PUBLIC'"), {});
        // Companies made earlier by another role become this role's.
        const QVariant others = installation.value(
            QStringLiteral(
                "SELECT string_agg(nspname, ', ' ORDER BY nspname) FROM pg_namespace n JOIN pg_roles r "
                "ON r.oid = n.nspowner WHERE r.rolname <> ? AND nspname <> 'public' AND nspname NOT "
                "LIKE 'pg\\_%' AND nspname <> 'information_schema'"),
            {role});
        // string_agg yields NULL when no schema matches, which reads as empty text, so the line is
        // added only when some schema belongs to another role. Ownership is only reported here,
        // not changed.
        if (!others.toString().isEmpty())
            done << QStringLiteral(
                        "Schemas owned by another role, to hand over to %1 with REASSIGN OWNED: %2.")
                        .arg(role, others.toString());
    }
    return done;
}

} // namespace tdv::db
