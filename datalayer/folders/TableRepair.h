#pragma once
// Repair of a company folder's tables: verify each table against its
// definition, rebuild it from the definition with its rows kept (indexes and
// missing fields come back), reindex, pack, and mend the links between the
// articles and their two companion tables. Every step is written to a log
// that is saved under the program folder's "log" folder.
//
//   tdv::data::TableRepair repair(company);
//   repair.verify({"Article", "Art_anx"});
//   repair.rebuild("Art_anx");
//   repair.RepairTableArticle();
//   repair.run(RepairKind::Rebuild, repair.tables(), false, onProgress);   // a whole run
//   const QString path = repair.saveLog(AppDir);   // <AppDir>/log/repair-dd-MM-yyyy.log
//
// A rebuild runs as one transaction: a rebuild that fails leaves the table as
// it was and says why in the log.

#include "datalayer/folders/FolderList.h"
#include "datalayer/routines/Refusal.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QStringList>
#include <functional>

namespace tdv::data {

// How bad a table is, from what a check finds: the log line of each level
// says so in the user's language.
enum class VerifyLevel {
    NoError = 0,       // the table matches its definition
    Repairable = 1,    // fields or indexes differ: a rebuild from the definition mends them
    CheckFailed = 2,   // the check itself could not run (the engine's message is the problem)
    ManualRebuild = 3, // the file is damaged or missing: restore it or rebuild it by hand
    CannotRebuild = 4, // wrong, with no definition to rebuild it from
};

struct TableCheck {
    QString table;
    bool ok = true;
    VerifyLevel level = VerifyLevel::NoError;
    QStringList problems;
};

// The log text of a level ("La table ne contient aucune erreur."...).
QString verifyLevelText(VerifyLevel level);

enum class RepairKind { Rebuild, Reindex, Pack };

// Where a run stands: `done` of `total` steps are behind it (verifying a
// table is a step, repairing it another); `table` is the one in hand, empty
// once the run is over.
struct RepairProgress {
    QString table;
    int done = 0;
    int total = 0;
    bool verifying = false;
};

struct RepairRunResult {
    QStringList failed; // the tables whose repair failed (each left as it was)
    QString result;     // "Reconstruction terminée !"...
    // Done when every table was repaired; else strmsgTablesNotRepaired of
    // section "TFrmRepairTablex", the failed tables in its detail.
    Refusal refusal;
};

// A company folder as the folder list gives it: its folder, its creation
// date and the size of its data folder.
struct CompanyFolderInfo {
    QString folder;
    QDate created;
    qint64 dataBytes = 0;
};
CompanyFolderInfo companyFolderInfo(tdv::db::Database &common, const QString &alias);

struct ArticleLinksRepair {
    int annexOrphansRemoved = 0;
    int stockOrphansRemoved = 0;
    int annexRowsAdded = 0;
    int stockRowsAdded = 0;
    bool ok = true;
};

class TableRepair {
public:
    explicit TableRepair(tdv::db::Database &company);

    // The folder's tables that have a definition, in definition order.
    QStringList tables() const;

    // Checks the tables (all when empty) against their definitions.
    QList<TableCheck> verify(const QStringList &tables = {});
    // Rebuilds one table from its definition, rows kept (duplicate keys left
    // by a lost index keep their first row). False on failure, table unchanged.
    bool rebuild(const QString &table);
    // Recreates the table's indexes (the rows are kept).
    bool reindex(const QString &table);
    bool pack(const QString &table);
    // Removes Art_anx and Stocks rows of articles that no longer exist and
    // adds the rows an article lacks, in one transaction.
    ArticleLinksRepair RepairTableArticle();

    // A whole run on `tables`: the kind's heading, the check of each table
    // first unless `skipVerify`, then the kind on each table in turn (a
    // failing table is left as it was and the others go on), the article
    // links mended after a rebuild of one table, and the result. `progress`
    // is called before each step and once at the end.
    RepairRunResult run(RepairKind kind, const QStringList &tables, bool skipVerify,
                        const std::function<void(const RepairProgress &)> &progress = {});

    // The number of rows of one of tables(); -1 for any other name.
    int rowCount(const QString &table) const;

    const QStringList &log() const { return log_; }
    void note(const QString &line) { log_ << line; }
    // Writes the log to <appDir>/log/repair-<dd-MM-yyyy>.log (replacing that
    // day's file); the path written, or empty when it could not be written.
    QString saveLog(const QString &appDir, const QDate &day = QDate::currentDate()) const;

private:
    tdv::db::Database &db_;
    QStringList log_;
};

} // namespace tdv::data
