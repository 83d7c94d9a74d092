/*
 * Checks and mends a company folder's tables one at a time, and keeps a text log of every step in
 * log_, which saveLog writes to disk. verify compares each table with its schema definition,
 * trimmed to the current fields. rebuild and reindex recreate a table from that definition while
 * holding a lock on it, and pack compacts it; each catches the engine's error, logs it and returns
 * false instead of throwing. run chains these over a list of tables and reports progress through a
 * callback. After a rebuild of a single table, run calls RepairTableArticle, which re-links
 * Article with Art_anx and Stocks in one transaction.
 */
#include "datalayer/folders/TableRepair.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Errors.h"
#include "platform/db/TableAdmin.h"
#include "platform/i18n/Translator.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>

namespace tdv::data {

using tdv::db::Database;
using tdv::db::EngineError;
namespace TableAdmin = tdv::db::TableAdmin;

namespace {

// Null when the company schema has no definition for the name. verify then checks without a
// definition, and rebuild and reindex log a failure.
const tdv::db::TableDef *definition(const QString &table)
{
    return companySchema().table(table);
}

} // namespace

TableRepair::TableRepair(Database &company) : db_(company) {}

// Walks the definitions in schema order and keeps each present table whose name matches
// case-insensitively. The name is returned as the database spells it, so Art_anx stays Art_anx
// even if the definition is spelled differently.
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
    // The rows are indexed by the enum's integer value, so their order must follow VerifyLevel
    // from NoError (0) to CannotRebuild (4). Each row holds a translation key and its French
    // fallback.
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

// An empty list means every table from tables(). Each table gets one TableCheck and one log line.
// Engine errors are caught per table, so a check that throws does not stop the tables after it.
QList<TableCheck> TableRepair::verify(const QStringList &tables)
{
    QList<TableCheck> checks;
    for (const QString &table : tables.isEmpty() ? this->tables() : tables) {
        TableCheck check;
        check.table = table;
        const tdv::db::TableDef *def = definition(table);
        // Copies the definition, narrows its fields to currentFields() and clears `added`, so the
        // check compares against the table as it should stand now.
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
            // A failed check gives CannotRebuild when there is no definition. With a definition, a
            // second verifyTable without one decides the level: passing gives Repairable, failing
            // gives ManualRebuild. A passing check keeps NoError.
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
        // For example "Stocks  : La table doit être reconstruite manuellement. p1; p2", with the
        // problems joined by "; " and added only when there are any.
        log_ << table + QStringLiteral("  : ") + verifyLevelText(check.level) +
                    (check.problems.isEmpty()
                         ? QString()
                         : QStringLiteral(" ") + check.problems.join(QStringLiteral("; ")));
        checks << check;
    }
    return checks;
}

// Without a definition nothing is touched and false is returned. The table stays locked while
// `locks` lives, then it is rebuilt keeping its rows. The number of dropped duplicates is logged
// only when above zero; 3, for example, adds " (3 duplicate rows of a unique key left out)".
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

// Runs the same rebuild as rebuild() but with DuplicateRows::Refuse. Rows that clash on a unique
// key make the engine throw, and the table is logged as failed and unchanged instead of losing
// rows.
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

// Needs no definition, so any table name reaches packTable. A failure is logged and returns false.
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

// Locks the three tables and changes them in one transaction. On an engine error the transaction
// is never committed and the result reports ok false.
ArticleLinksRepair TableRepair::RepairTableArticle()
{
    ArticleLinksRepair r;
    try {
        tdv::db::TableLocks locks(
            db_, {QStringLiteral("Article"), QStringLiteral("Art_anx"), QStringLiteral("Stocks")});
        tdv::db::Transaction tx(db_);
        // Orphans are removed first, so the code sets read afterwards hold only codes of existing
        // articles. A NULL code counts as an orphan. The subquery leaves out NULL article codes
        // because, in SQL, NOT IN against a list that contains NULL matches no row.
        r.annexOrphansRemoved =
            db_.exec(QStringLiteral("DELETE FROM Art_anx WHERE Code_article IS NULL OR Code_article NOT IN "
                                    "(SELECT Code_article FROM Article WHERE Code_article IS NOT NULL)"));
        r.stockOrphansRemoved =
            db_.exec(QStringLiteral("DELETE FROM Stocks WHERE Code_article IS NULL OR Code_article NOT IN "
                                    "(SELECT Code_article FROM Article WHERE Code_article IS NOT NULL)"));
        // The codes that have their rows, read once: the check goes through
        // the articles in one pass whatever their number.
        const auto codesOf = [&](const char *table) {
            // Collects the table's distinct non-null article codes into a set, so each later
            // lookup does not query the database.
            QSet<QString> codes;
            for (const QVariantList &row : db_.rows(
                     QStringLiteral("SELECT DISTINCT Code_article FROM %1 WHERE Code_article IS NOT NULL")
                         .arg(QLatin1String(table))))
                codes.insert(row.value(0).toString());
            return codes;
        };
        QSet<QString> annexed = codesOf("Art_anx");
        QSet<QString> stocked = codesOf("Stocks");
        // Articles are walked in Num_Ligne order. A missing companion row gets the article's
        // Num_Ligne and code, with Publier_Web or STOCK_GERE set to false. Adding the code to the
        // set means that when two articles share a code, only the first one gets companions.
        for (const QVariantList &a :
             db_.rows(QStringLiteral("SELECT Code_article, Num_Ligne FROM Article "
                                     "WHERE Code_article IS NOT NULL ORDER BY Num_Ligne"))) {
            const QString code = a.value(0).toString();
            const QVariant line = a.value(1);
            if (!annexed.contains(code)) {
                db_.exec(QStringLiteral(
                             "INSERT INTO Art_anx (Num_Ligne, Code_article, Publier_Web) VALUES (?, ?, ?)"),
                         {line, code, false});
                annexed.insert(code);
                ++r.annexRowsAdded;
            }
            if (!stocked.contains(code)) {
                db_.exec(QStringLiteral(
                             "INSERT INTO Stocks (Num_Ligne, Code_article, STOCK_GERE) VALUES (?, ?, ?)"),
                         {line, code, false});
                stocked.insert(code);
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
        // Resets the counts so a failed repair reports zeros together with ok false.
        r = ArticleLinksRepair{};
        r.ok = false;
        log_ << QStringLiteral("Article links: repair failed, nothing changed: ") + e.message();
    }
    return r;
}

namespace {

// Holds the section, key and French text of the refusal that run() builds when some tables fail.
const RefusalTexts kTexts("TFrmRepairTablex",
                          {{"strmsgTablesNotRepaired", "Tables laissées telles quelles (échec) :"}});

// Looks up a translated message of section TFrmRepairTablex, falling back to the French text
// given.
QString repairText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TFrmRepairTablex"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

// total counts one step per table, or two when verification runs; 4 tables without skipVerify give
// 8. step calls progress before incrementing, so `done` is the number of steps already finished, 0
// for the first. The final call reports total of total with an empty table name.
RepairRunResult TableRepair::run(RepairKind kind, const QStringList &tables, bool skipVerify,
                                 const std::function<void(const RepairProgress &)> &progress)
{
    RepairRunResult out;
    const int total = int(tables.size()) * (skipVerify ? 1 : 2);
    int done = 0;
    auto step = [&](const QString &table, bool verifying) {
        if (progress)
            progress({table, done, total, verifying});
        ++done;
    };
    switch (kind) {
    case RepairKind::Rebuild:
        log_ << repairText("strstrTypeRebuild", "Type maintenance : Reconstruction");
        break;
    case RepairKind::Reindex:
        log_ << repairText("strstrTypeReIndex", "Type maintenance : Réindexation");
        break;
    case RepairKind::Pack:
        log_ << repairText("strstrTypeCompactage", "Type maintenance : Compactage");
        break;
    }
    log_ << QString(33, QLatin1Char('-'));
    // Verification only writes to the log. Its results do not decide which tables are repaired
    // afterwards.
    if (!skipVerify) {
        log_ << QString() << repairText("strstrCheckingTable", "Vérification des tables...");
        for (const QString &table : tables) {
            step(table, true);
            verify({table});
        }
        log_ << QString() << repairText("strmsgCheckingFinished", "Vérification des tables terminée.")
             << QString();
    }
    // Every table is tried even after another one fails, and the failures collect in out.failed.
    for (const QString &table : tables) {
        step(table, false);
        const bool ok = kind == RepairKind::Rebuild   ? rebuild(table)
                        : kind == RepairKind::Reindex ? reindex(table)
                                                      : pack(table);
        if (!ok)
            out.failed << table;
    }
    // After one table is rebuilt, its rows may have lost their companions.
    if (kind == RepairKind::Rebuild && tables.size() == 1)
        RepairTableArticle();
    // A Language value of 1 selects the French result text; any other value selects English.
    const bool french = Language == 1;
    switch (kind) {
    case RepairKind::Rebuild:
        out.result =
            french ? QStringLiteral("Reconstruction terminée !") : QStringLiteral("Rebuild finished!");
        break;
    case RepairKind::Reindex:
        out.result =
            french ? QStringLiteral("Réindexation terminée !") : QStringLiteral("Reindexing finished!");
        break;
    case RepairKind::Pack:
        out.result = french ? QStringLiteral("Compactage terminé !") : QStringLiteral("Packing finished!");
        break;
    }
    log_ << QString(51, QLatin1Char('-')) << out.result;
    // For failed {"Stocks", "Article"}, the detail is " Stocks, Article", and the refusal's text
    // is logged before the closing rule.
    if (!out.failed.isEmpty()) {
        out.refusal = Refusal::refused("TFrmRepairTablex", "strmsgTablesNotRepaired",
                                       QLatin1Char(' ') + out.failed.join(QStringLiteral(", ")));
        log_ << out.refusal.text();
    }
    log_ << QString(51, QLatin1Char('-'));
    if (progress)
        progress({QString(), total, total, false});
    return out;
}

// Matches the name case-insensitively against tables() and puts the folder's own spelling, quoted
// by ident(), into the statement. A count that throws also gives -1.
int TableRepair::rowCount(const QString &table) const
{
    // Only a table of the folder reaches the statement.
    for (const QString &t : tables())
        if (t.compare(table, Qt::CaseInsensitive) == 0) {
            try {
                return db_.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + db_.ident(t)).toInt();
            } catch (const EngineError &) {
                return -1;
            }
        }
    return -1;
}

// Looks up the alias in als_db. An unknown alias returns an empty info with dataBytes 0. The
// stored Chemin goes through FolderPathOf, and the size is that of the folder's "data" subfolder,
// measured by FolderSize with its flag set to true.
CompanyFolderInfo companyFolderInfo(Database &common, const QString &alias)
{
    CompanyFolderInfo info;
    const auto rows =
        common.rows(QStringLiteral("SELECT Chemin, Date_creation FROM als_db WHERE Nom_alias = ?"), {alias});
    if (rows.empty())
        return info;
    info.folder = FolderPathOf(rows.front().value(0).toString());
    info.created = rows.front().value(1).toDate();
    if (!info.folder.isEmpty())
        info.dataBytes = FolderSize(QDir(info.folder).filePath(QStringLiteral("data")), true);
    return info;
}

// Creates <appDir>/log when it is missing. QSaveFile writes to a temporary file and replaces the
// day's file only on commit, so a failed write leaves the earlier log for that day in place and
// returns an empty path. The lines are joined with newlines, a trailing newline is added, and the
// text is encoded as UTF-8.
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
