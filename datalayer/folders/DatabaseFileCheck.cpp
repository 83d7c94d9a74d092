/*
 * Tells a user, in the interface language, why a database file cannot be opened, and builds the
 * path of a folder's database file. The check goes from existence to readability to the first
 * bytes. The empty result means no problem found.
 */
#include "datalayer/folders/DatabaseFileCheck.h"

#include "platform/db/Database.h"
#include "platform/i18n/Translator.h"

#include <QFile>
#include <QFileInfo>

QString DatabaseFileProblem(const QString &file)
{
    using tdv::i18n::byLanguage;
    const QFileInfo info(file);
    if (!info.exists())
        return byLanguage(QStringLiteral("Le fichier est introuvable."),
                          QStringLiteral("The file is missing."));
    QFile f(file);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        return byLanguage(QStringLiteral("Le fichier ne peut pas être lu (droits d'accès)."),
                          QStringLiteral("The file cannot be read (access rights)."));
    // An empty file is a database not yet written; anything else starts with
    // the engine's header.
    static const QByteArray header("SQLite format 3\0", 16);
    const QByteArray start = f.read(header.size());
    // An empty file passes. Any other file whose first 16 bytes differ from the header fails,
    // including a file shorter than 16 bytes.
    if (!start.isEmpty() && start != header)
        return byLanguage(QStringLiteral("Le fichier n'est pas une base de données ou il est endommagé."),
                          QStringLiteral("The file is not a database or it is damaged."));
    return {};
}

QString DatabaseFileOf(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(tdv::db::kDatabaseFileName);
}
