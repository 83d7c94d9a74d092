/*
 * Converts company folders between absolute paths and the form kept in als_db, relative to AppDir
 * when the folder lies under it. MakeFolderListRelative applies StoredFolderPath to each listed
 * row, and FolderPathOf turns a stored text back into a folder. ListedFolderName and
 * companyAliases read the trimmed aliases.
 */
#include "datalayer/folders/FolderList.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"

#include <QDir>

QString StoredFolderPath(const QString &folder)
{
    const QString root = QDir::cleanPath(AppDir);
    const QString path = QDir::cleanPath(folder);
    // The trailing "/" means AppDir itself, or a sibling such as "/opt/app2" for "/opt/app", is
    // not treated as lying under it. Paths that stay absolute are returned unchanged.
    if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/')))
        return path.mid(root.size() + 1);
    return folder;
}

QString FolderPathOf(const QString &stored)
{
    if (stored.isEmpty() || QDir::isAbsolutePath(stored))
        return stored;
    // A drive-letter path such as "C:\x" is not absolute on every system, so it is returned before
    // being joined.
    if (stored.size() > 1 && stored.at(1) == u':')
        return stored;
    return QDir::cleanPath(AppDir + stored);
}

int MakeFolderListRelative(tdv::db::Database &common)
{
    int changed = 0;
    tdv::db::Transaction tx(common);
    for (const QVariantList &row : common.rows(QStringLiteral("SELECT Nom_alias, Chemin FROM als_db"))) {
        const QString path = row.value(1).toString();
        if (!QDir::isAbsolutePath(path))
            continue;
        const QString stored = StoredFolderPath(path);
        // Rows that are already relative or lie elsewhere are skipped.
        if (stored == path)
            continue;
        // Matching the old path as well means a row rewritten meanwhile is neither changed nor
        // counted.
        changed +=
            common.exec(QStringLiteral("UPDATE als_db SET Chemin = ? WHERE Nom_alias = ? AND Chemin = ?"),
                        {stored, row.value(0), path});
    }
    tx.commit();
    return changed;
}

QString ListedFolderName(tdv::db::Database &common, const QString &name)
{
    for (const QString &alias : tdv::data::companyAliases(common))
        if (alias.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return alias;
    return {};
}

QStringList tdv::data::companyAliases(tdv::db::Database &common)
{
    QStringList aliases;
    for (const QVariantList &r :
         common.rows(QStringLiteral("SELECT Nom_alias FROM als_db ORDER BY Nom_alias")))
        if (!r.value(0).toString().trimmed().isEmpty())
            aliases << r.value(0).toString().trimmed();
    return aliases;
}
