#include "datalayer/articles/ArticleDeletion.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/DocumentKind.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/i18n/Translator.h"

namespace tdv::data {

namespace {

struct UseTable {
    const char *table;
    const char *field;
    const char *key;      // translation key of the label (list window's texts)
    const char *fallback; // French label
    bool blocking;
};

// Stock movements alone do not keep an article: they go with it. The lines
// of every kind, pending stock and the bills of materials that use the
// article as an element keep it, so that no document or kit is left pointing
// at nothing. The refusal lists them in this order: stock movements, the
// kinds' lines in the order of the kinds, then the other uses.
const UseTable kMovements = {"Mvt_Stk", "Code_Article", "strstrUseMvtStk", "Mouvements des stocks", false};
const UseTable kOtherUses[] = {
    {"Production", "Code_Article", "strstrUseProduction", "Ordres de production", true},
    {"Inv", "Code_Article", "strstrUseInventaire", "Inventaires", true},
    {"Compose", "Code_Element", "strstrUseElement", "Nomenclatures (élément d'un article composé)", true},
};

QList<UseTable> uses()
{
    QList<UseTable> all{kMovements};
    for (const DocumentKind &k : documentKinds())
        if (k.hasLines())
            all.append(UseTable{k.linesTable, "Code_article", k.articleUseKey, k.articleUseText, true});
    for (const UseTable &u : kOtherUses)
        all.append(u);
    return all;
}

// The article's own rows, deleted with it (warehouse rows first, movements
// last). Codes are matched as the tables' indexes match them, letter case
// aside, in the checks and in the deletes alike.
const char *const kOwnRows[][2] = {
    {"det_dep", "Code_article"}, {"Article", "Code_article"}, {"Art_anx", "Code_article"},
    {"Stocks", "Code_article"},  {"Tarif", "Code_article"},   {"num_serie", "Code_article"},
    {"Compose", "Code_Article"}, {"Lots", "Code_Article"},    {"Mvt_Stk", "Code_Article"},
};

QString text(const char *key, const char *fallback)
{
    return tdv::i18n::message(QStringLiteral("TfmListeArticle"), QString::fromLatin1(key),
                              QString::fromUtf8(fallback));
}

bool holds(db::Database &db, const QString &table, const QString &field, const QVariant &value)
{
    if (!db.tableExists(table))
        return false;
    // A code compares folded; a number (an article's id) as a number: the
    // server takes no collation on it.
    const bool text = value.typeId() == QMetaType::QString;
    return db
        .scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2%3 = ? LIMIT 1")
                    .arg(db::Database::quote(table), db::Database::quote(field),
                         text ? db::SqlDialect::foldCollate() : QString()),
                {value})
        .isValid();
}

} // namespace

QStringList articleUseTables()
{
    QStringList tables;
    for (const UseTable &u : uses())
        tables << QString::fromLatin1(u.table);
    return tables;
}

QStringList articleOwnTables()
{
    QStringList tables;
    for (const auto &own : kOwnRows)
        tables << QString::fromLatin1(own[0]);
    return tables;
}

QString ArticleUsage::lines() const
{
    QString out;
    for (const QString &t : tables)
        out += QLatin1Char('-') + t + QLatin1Char('\n');
    return out;
}

ArticleUsage articleUsage(db::Database &company, const QString &code)
{
    ArticleUsage usage;
    for (const UseTable &use : uses()) {
        if (!holds(company, QString::fromLatin1(use.table), QString::fromLatin1(use.field), code))
            continue;
        usage.tables << text(use.key, use.fallback);
        usage.blocking = usage.blocking || use.blocking;
    }
    // Pending stock rows name the article by its number.
    const QVariant id =
        company.scalar(QStringLiteral("SELECT Num_Ligne FROM Article WHERE Code_article = ?"), {code});
    if (id.isValid() && holds(company, QStringLiteral("encours_stock"), QStringLiteral("article_id"), id)) {
        usage.tables << text("strstrUseEncours", "Stock en cours (pièces non validées)");
        usage.blocking = true;
    }
    return usage;
}

int connectedUsersOrUnknown(TDataModule1 &dm)
{
    try {
        return connectedUsers(*dm.Session1.openDatabase(QStringLiteral("quelsor"))).value_or(-1);
    } catch (const db::EngineError &e) {
        WriteErrorLog(e.message(), QStringLiteral("deleteArticle"));
        return -1;
    }
}

ArticleDeletion deleteArticle(TDataModule1 &dm, const QString &code)
{
    CheckAccessLevel(kArticleDeleteLevel);
    ArticleDeletion out;
    db::Database &db = dm.mydb;
    out.connectedUsers = connectedUsersOrUnknown(dm);
    if (out.connectedUsers < 0 || out.connectedUsers > 1) {
        out.status = ArticleDeletion::NotAlone;
        return out;
    }
    {
        QStringList tables;
        for (const auto &own : kOwnRows)
            tables << QString::fromLatin1(own[0]);
        db::TableLocks locks(db, tables);
        db::Transaction tx(db);
        if (!db.scalar(QStringLiteral("SELECT 1 FROM Article WHERE Code_article = ?"), {code}).isValid()) {
            out.status = ArticleDeletion::Missing;
            return out;
        }
        out.usage = articleUsage(db, code);
        if (out.usage.refused()) {
            out.status = ArticleDeletion::Used;
            return out;
        }
        for (const auto &own : kOwnRows) {
            const QString table = QString::fromLatin1(own[0]);
            if (db.tableExists(table))
                db.exec(QStringLiteral("DELETE FROM %1 WHERE %2%3 = ?")
                            .arg(db::Database::quote(table), db::Database::quote(QString::fromLatin1(own[1])),
                                 db::SqlDialect::foldCollate()),
                        {code});
        }
        tx.commit();
    }
    out.status = ArticleDeletion::Deleted;
    dm.LogTransaction(text("strstrJournalDeleteArticle", "Suppression article") + QStringLiteral(" : ") +
                      code);
    return out;
}

} // namespace tdv::data
