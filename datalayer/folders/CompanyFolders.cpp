/*
 * Each routine is a short query or maintenance step over the common database's users and als_db
 * tables or over a company database, with no state of its own. Callers pass the open Database.
 * Connected users are counted in two forms: connectedUserCount lets engine errors propagate, while
 * connectedUsers turns errors and unreadable values into no value, which userIsAlone reads as not
 * alone. The price repair works by alias through FieldExists and UpdateTable instead of a
 * Database.
 */
#include "datalayer/folders/CompanyFolders.h"

#include "datalayer/schema/FolderUpgrade.h"
#include "platform/db/Database.h"
#include "platform/db/Server.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Table.h"

#include <QStringList>

namespace tdv::data {

std::optional<std::array<bool, kMenuGroups.size()>> menuRights(tdv::db::Database &common,
                                                               const QString &userName)
{
    QStringList fields;
    for (const char *group : kMenuGroups)
        fields << QString::fromLatin1(group);
    const auto rows = common.rows(
        QStringLiteral("SELECT %1 FROM users WHERE UserName = ?").arg(fields.join(", ")), {userName});
    // A column count different from the number of groups is treated like a missing account.
    if (rows.empty() || rows.front().size() != int(kMenuGroups.size()))
        return std::nullopt;
    std::array<bool, kMenuGroups.size()> rights{};
    // Index i holds the flag of kMenuGroups[i]; NULL reads as false.
    for (int i = 0; i < int(rights.size()); ++i)
        rights[i] = rows.front().at(i).toBool();
    return rights;
}

bool userExists(tdv::db::Database &common, const QString &userName)
{
    return !common.rows(QStringLiteral("SELECT Number FROM users WHERE UserName = ?"), {userName}).empty();
}

bool isReservedCompanyName(const QString &name)
{
    static const char *const kProgramFolderNames[] = {
        "base",       "temp",       "aide", "log", "logs", "users", "Utilisateurs", "Import",
        "Messagerie", "Sauvegarde", "bin",  "lib", "data", "sigle", "backup",       "quelsor"};
    for (const char *reserved : kProgramFolderNames)
        if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
            return true;
    // Beyond the fixed folder names, a name is reserved when the server schema name derived from
    // it is not usable.
    return !tdv::db::isUsableServerSchema(tdv::db::serverSchemaName(name));
}

void disconnectUser(tdv::db::Database &common, const QString &userName)
{
    if (userName.isEmpty())
        return;
    // Throws before the update when the users table's write lock is held elsewhere.
    common.checkWritable(QStringLiteral("users"));
    common.exec(QStringLiteral("UPDATE users SET Connected = ?, ComputerName = ? WHERE UserName = ?"),
                {false, QString(), userName});
}

int connectedUserCount(tdv::db::Database &common)
{
    // Engine errors propagate from here, unlike connectedUsers.
    return common.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE Connected = ?"), {true}).toInt();
}

std::optional<int> connectedUsers(tdv::db::Database &common)
{
    try {
        const QVariant n =
            common.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE Connected = ?"), {true});
        bool ok = false;
        const int count = n.toInt(&ok);
        if (!ok)
            return std::nullopt;
        return count;
    } catch (const tdv::db::EngineError &) {
        return std::nullopt;
    }
}

bool userIsAlone(tdv::db::Database &common)
{
    const std::optional<int> n = connectedUsers(common);
    // Zero or one connected account counts as alone, two gives false, and no value gives false.
    return n && *n <= 1;
}

QList<ListedFolder> listedFolders(tdv::db::Database &common)
{
    QList<ListedFolder> folders;
    for (const QVariantList &row : common.rows(QStringLiteral("SELECT Nom_alias, Chemin FROM als_db")))
        folders.append({row.value(0).toString(), row.value(1).toString()});
    return folders;
}

void repairUnvalidatedLinePrices(const QString &alias, const std::function<void()> &beforeEach)
{
    struct Repair {
        const char *table;
        const char *sql;
    };
    // Each line with no price takes its article's purchase price; a line whose article no longer
    // exists gets NULL from the subquery and stays without one. Only lines whose valider matches
    // the bound false are touched.
    static const Repair repairs[] = {
        {"FACTURE_LIGNE",
         "UPDATE facture_ligne SET pamp = (SELECT pu_achat_ht FROM article WHERE "
         "facture_ligne.code_article = article.code_article) WHERE facture_ligne.pamp IS NULL "
         "AND facture_ligne.valider = ?"},
        {"FACTURE_LIGNE_ACHAT",
         "UPDATE facture_ligne_achat SET pamp = (SELECT pu_achat_ht FROM article WHERE "
         "facture_ligne_achat.code_article = article.code_article) WHERE facture_ligne_achat.pamp IS "
         "NULL AND facture_ligne_achat.valider = ?"},
    };
    for (const Repair &repair : repairs) {
        try {
            // Runs before the field check, so once per table even when that table is skipped.
            if (beforeEach)
                beforeEach();
            // Any std::exception from either step is dropped, so the second table is still tried.
            if (FieldExists(alias, QString::fromLatin1(repair.table), QStringLiteral("Pamp")))
                UpdateTable(alias, QString::fromLatin1(repair.sql), {false});
        } catch (const std::exception &) {
        }
    }
}

void removeLeftoverWorkTable(tdv::db::Database &db)
{
    if (db.tableExists(QStringLiteral("Temp_Detail")))
        tdv::db::TableAdmin::deleteTable(db, QStringLiteral("Temp_Detail"));
}

bool reindexTable(tdv::db::Database &db, const QString &tableFileName)
{
    const QString table = db.canonicalTableName(tableFileName);
    if (table.isEmpty())
        return false;
    // The table alone, as the engine needs it to rebuild its indexes.
    tdv::db::Table exclusive(&db, table);
    // The exclusive open must precede REINDEX, and the close follows it.
    exclusive.setExclusive(true);
    exclusive.open();
    db.exec(QStringLiteral("REINDEX ") + tdv::db::Database::quote(table));
    exclusive.close();
    return true;
}

qint64 journalSize(tdv::db::Database &db)
{
    if (!db.isOpen() || !db.tableExists(QStringLiteral("Trans")))
        return 0;
    // Each row counts the characters of its two texts plus 12 for its fixed fields; COALESCE makes
    // NULL texts count 0 and an empty table give 0. A row with a 5-character user and a
    // 6-character type adds 23.
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(LENGTH(COALESCE(Utilisateur, '')) + "
                               "LENGTH(COALESCE(Transaction_type, '')) + 12), 0) FROM Trans"))
        .toLongLong();
}

} // namespace tdv::data
