/*
 * Sets every line of a document of the given kind to its article's current VAT rate. Table and
 * column names come from the kind and are quoted. Each line found by the kind's lines key is
 * updated on its own.
 */
#include "datalayer/documents/LineVat.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/schema/DocumentKind.h"
#include "platform/db/Database.h"

namespace tdv::data {

void applyArticleVatRates(TDataModule1 &dm, const DocumentKind &kind, const QVariant &key)
{
    using tdv::db::Database;
    Database &db = dm.mydb;
    const QString lines = Database::quote(QString::fromLatin1(kind.linesTable));
    // Each rate comes from GetArticleTaxRate for the line's article code. A document with no lines
    // updates nothing.
    for (const QVariantList &l :
         db.rows(QStringLiteral("SELECT num_ligne, Code_article FROM %1 WHERE %2 = ? ORDER BY num_ligne")
                     .arg(lines, Database::quote(QString::fromLatin1(kind.linesKey))),
                 {key}))
        db.exec(QStringLiteral("UPDATE %1 SET taux_tva = ? WHERE num_ligne = ?").arg(lines),
                {dm.GetArticleTaxRate(l.value(1).toString()), l.value(0)});
}

} // namespace tdv::data
