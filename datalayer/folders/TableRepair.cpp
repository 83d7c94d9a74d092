#include "datalayer/folders/TableRepair.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Errors.h"
#include "platform/db/TableAdmin.h"
#include "platform/i18n/Translator.h"

#include <QDir>
#include <QSaveFile>

namespace tdv::data {

using tdv::db::Database;
using tdv::db::EngineError;
namespace TableAdmin = tdv::db::TableAdmin;

namespace {

const tdv::db::TableDef *definition(const QString &table)
{
    return companySchema().table(table);
}

} // namespace

TableRepair::TableRepair(Database &company) : db_(company) {}

QStringList TableRepair::tables() const
{
    QStringList names;
    const QStringList present = db_.tableNames();
    for (const tdv::db::TableDef &def : companySchema().tables())
        for (const QString &p : present)
            if (p.compare(def.name, Qt::CaseInsensitive) == 0)
                names << p;
    return names;
}

QString verifyLevelText(VerifyLevel level)
{
    static const char *const texts[][2] = {
        {"strstrNoErrorTable", "La table ne contient aucune erreur."},
        {"strstrCheckingSuccessful", "Vérification réussie."},
        {"strstrCheckingFailed", "Vérification échouée."},
        {"strstrManualRebuild", "La table doit être reconstruite manuellement."},
        {"strstrCannotRebuild", "La table ne peut être reconstruite."},
    };
    const auto &t = texts[int(level)];
    return tdv::i18n::message(QStringLiteral("TFrmRepairTablex"), QString::fromLatin1(t[0]),
                              QString::fromUtf8(t[1]));
}

QList<TableCheck> TableRepair::verify(const QStringList &tables)
{
    QList<TableCheck> checks;
    for (const QString &table : tables.isEmpty() ? this->tables() : tables) {
        TableCheck check;
        check.table = table;
        const tdv::db::TableDef *def = definition(table);
        tdv::db::TableDef current;
        if (def) {
            current = *def;
            current.fields = def->currentFields();
            current.added.clear();
        }
        try {
            const TableAdmin::VerifyResult r = TableAdmin::verifyTable(db_, table, def ? &current : nullptr);
            check.ok = r.ok;
            check.problems = r.problems;
            if (!r.ok && !def)
                check.level = VerifyLevel::CannotRebuild;
            else if (!r.ok)
                // Only a sound file is mended by a rebuild from the definition.
                check.level = TableAdmin::verifyTable(db_, table).ok ? VerifyLevel::Repairable
                                                                     : VerifyLevel::ManualRebuild;
        } catch (const EngineError &e) {
            check.ok = false;
            check.level = VerifyLevel::CheckFailed;
            check.problems << e.message();
        }
        log_ << table + QStringLiteral("  : ") + verifyLevelText(check.level) +
                    (check.problems.isEmpty()
                         ? QString()
                         : QStringLiteral(" ") + check.problems.join(QStringLiteral("; ")));
        checks << check;
    }
    return checks;
}

bool TableRepair::rebuild(const QString &table)
{
    const tdv::db::TableDef *def = definition(table);
    if (!def) {
        log_ << table + QStringLiteral("  : rebuild failed: no definition for this table");
        return false;
    }
    try {
        // Another workstation writing to the table keeps the repair off it.
        tdv::db::TableLocks locks(db_, {table});
        const int dropped = TableAdmin::rebuildTable(db_, *def, TableAdmin::DuplicateRows::DropDuplicates);
        log_ << table + QStringLiteral("  : rebuilt, rows kept") +
                    (dropped > 0
                         ? QStringLiteral(" (%1 duplicate rows of a unique key left out)").arg(dropped)
                         : QString());
        return true;
    } catch (const EngineError &e) {
        log_ << table + QStringLiteral("  : rebuild failed, table unchanged: ") + e.message();
        return false;
    }
}

bool TableRepair::reindex(const QString &table)
{
    const tdv::db::TableDef *def = definition(table);
    if (!def) {
        log_ << table + QStringLiteral("  : reindex failed: no definition for this table");
        return false;
    }
    try {
        tdv::db::TableLocks locks(db_, {table});
        TableAdmin::rebuildTable(db_, *def, TableAdmin::DuplicateRows::Refuse);
        log_ << table + QStringLiteral("  : reindexed");
        return true;
    } catch (const EngineError &e) {
        log_ << table + QStringLiteral("  : reindex failed, table unchanged: ") + e.message();
        return false;
    }
}

bool TableRepair::pack(const QString &table)
{
    try {
        tdv::db::TableLocks locks(db_, {table});
        TableAdmin::packTable(db_, table);
        log_ << table + QStringLiteral("  : packed");
        return true;
    } catch (const EngineError &e) {
        log_ << table + QStringLiteral("  : pack failed: ") + e.message();
        return false;
    }
}

ArticleLinksRepair TableRepair::RepairTableArticle()
{
    ArticleLinksRepair r;
    try {
        tdv::db::TableLocks locks(
            db_, {QStringLiteral("Article"), QStringLiteral("Art_anx"), QStringLiteral("Stocks")});
        tdv::db::Transaction tx(db_);
        r.annexOrphansRemoved =
            db_.exec(QStringLiteral("DELETE FROM Art_anx WHERE Code_article IS NULL OR Code_article NOT IN "
                                    "(SELECT Code_article FROM Article WHERE Code_article IS NOT NULL)"));
        r.stockOrphansRemoved =
            db_.exec(QStringLiteral("DELETE FROM Stocks WHERE Code_article IS NULL OR Code_article NOT IN "
                                    "(SELECT Code_article FROM Article WHERE Code_article IS NOT NULL)"));
        for (const QVariantList &a :
             db_.rows(QStringLiteral("SELECT Code_article, Num_Ligne FROM Article "
                                     "WHERE Code_article IS NOT NULL ORDER BY Num_Ligne"))) {
            const QString code = a.value(0).toString();
            const QVariant line = a.value(1);
            if (db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Art_anx WHERE Code_article = ?"), {code})
                    .toInt() == 0) {
                db_.exec(QStringLiteral(
                             "INSERT INTO Art_anx (Num_Ligne, Code_article, Publier_Web) VALUES (?, ?, ?)"),
                         {line, code, false});
                ++r.annexRowsAdded;
            }
            if (db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Stocks WHERE Code_article = ?"), {code})
                    .toInt() == 0) {
                db_.exec(QStringLiteral(
                             "INSERT INTO Stocks (Num_Ligne, Code_article, STOCK_GERE) VALUES (?, ?, ?)"),
                         {line, code, false});
                ++r.stockRowsAdded;
            }
        }
        tx.commit();
        log_ << QStringLiteral("Article links: %1 annex and %2 stock rows of missing articles removed, "
                               "%3 annex and %4 stock rows added")
                    .arg(r.annexOrphansRemoved)
                    .arg(r.stockOrphansRemoved)
                    .arg(r.annexRowsAdded)
                    .arg(r.stockRowsAdded);
    } catch (const EngineError &e) {
        r = ArticleLinksRepair{};
        r.ok = false;
        log_ << QStringLiteral("Article links: repair failed, nothing changed: ") + e.message();
    }
    return r;
}

QString TableRepair::saveLog(const QString &appDir, const QDate &day) const
{
    const QString folder = QDir(appDir).filePath(QStringLiteral("log"));
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(
        QStringLiteral("repair-%1.log").arg(day.toString(QStringLiteral("dd-MM-yyyy"))));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return {};
    file.write((log_.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return file.commit() ? path : QString();
}

} // namespace tdv::data
