/*
 * Exercises TableRepair on a program folder whose company database is damaged on purpose: the
 * fixture drops the CodeArticle index on Article, rebuilds Art_anx without its added fields, and
 * leaves an Art_anx row whose article does not exist. The tests drive verify, reindex, rebuild and
 * pack table by table, then RepairTableArticle for the article links, saveLog for the written log,
 * and run for a whole batch reported through a progress callback. A second Database opened on the
 * same directory locks a table so that a rebuild cannot run, and the tests check that the table
 * and its rows come through unchanged. The repair object keeps a log list whose entries follow the
 * order of the steps, and the tests read it by index or from its end.
 */
#include "datalayer/folders/TableRepair.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>

using namespace tdv::data;
using tdv::db::Database;

namespace {

class TableRepairTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // ART1 gets an annex and a stock row, ART2 gets neither, and the annex row for SUPPRIME
        // has no article: the state RepairTableArticle is later expected to mend.
        Database &db = folder->company();
        for (const auto &[line, code] : {std::pair{1, "ART1"}, std::pair{2, "ART2"}})
            db.exec(
                QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article) VALUES (?, ?, ?)"),
                {line, QString::fromLatin1(code), QStringLiteral("Article ") + QString::fromLatin1(code)});
        db.exec(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article, Publier_Web) VALUES (?, ?, ?)"),
                {1, QStringLiteral("ART1"), true});
        db.exec(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article) VALUES (?, ?)"),
                {9, QStringLiteral("SUPPRIME")}); // orphan
        db.exec(QStringLiteral("INSERT INTO Stocks (Num_Ligne, Code_article, STOCK_GERE) VALUES (?, ?, ?)"),
                {1, QStringLiteral("ART1"), true});
        // A lost index on Article and a missing field on Art_anx.
        tdv::db::IndexDef lost;
        // Only the name is filled in; it names the index dropDindex removes.
        lost.name = QStringLiteral("CodeArticle");
        tdv::db::TableAdmin::dropIndex(db, QStringLiteral("Article"), lost);
        // A copy of the catalog's Art_anx definition with its added fields cleared, so the rebuild
        // yields a layout without them; the assert confirms CODE_BARRE_TYPE is gone.
        tdv::db::TableDef old = *companySchema().table(QStringLiteral("Art_anx"));
        old.added.clear();
        tdv::db::TableAdmin::rebuildTable(db, old);
        ASSERT_FALSE(db.fieldExists(QStringLiteral("Art_anx"), QStringLiteral("CODE_BARRE_TYPE")));
    }
    bool checkOk(TableRepair &repair, const char *table)
    {
        // Verifies a single table and reads the only result's ok flag.
        return repair.verify({QString::fromLatin1(table)}).front().ok;
    }
};

TEST_F(TableRepairTest, VerifyFindsRebuildFixesAndArticleLinksAreMended)
{
    Database &db = folder->company();
    TableRepair repair(db);
    // Article fails for its lost index and Art_anx for its missing field, while the untouched
    // Stocks passes.
    EXPECT_FALSE(checkOk(repair, "Article"));
    EXPECT_FALSE(checkOk(repair, "Art_anx"));
    EXPECT_TRUE(checkOk(repair, "Stocks"));

    // Each table takes a different step: reindex restores the index, rebuild restores the field,
    // and pack on the clean Stocks still succeeds.
    EXPECT_TRUE(repair.reindex(QStringLiteral("Article")));
    EXPECT_TRUE(repair.rebuild(QStringLiteral("Art_anx")));
    EXPECT_TRUE(repair.pack(QStringLiteral("Stocks")));
    EXPECT_TRUE(checkOk(repair, "Article"));
    EXPECT_TRUE(checkOk(repair, "Art_anx"));
    // Rows kept through the rebuild, values included.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT Publier_Web FROM Art_anx WHERE Code_article = ?"),
                          {QStringLiteral("ART1")})
                    .toBool());
    // Both articles survive reindexing.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Article")).toInt(), 2);

    // ART2 lacks both rows and SUPPRIME is orphaned, so each count is expected to be 1.
    const ArticleLinksRepair links = repair.RepairTableArticle();
    EXPECT_TRUE(links.ok);
    EXPECT_EQ(links.annexOrphansRemoved, 1);
    EXPECT_EQ(links.annexRowsAdded, 1);
    EXPECT_EQ(links.stockRowsAdded, 1);
    // Ordered by code: ART1 keeps its Publier_Web true from the fixture, while ART2's added annex
    // row has it false, as its new stock row has STOCK_GERE false.
    const auto annex =
        db.rows(QStringLiteral("SELECT Code_article, Publier_Web FROM Art_anx ORDER BY Code_article"));
    ASSERT_EQ(annex.size(), 2u);
    EXPECT_EQ(annex[0][0].toString(), QStringLiteral("ART1"));
    EXPECT_TRUE(annex[0][1].toBool());
    EXPECT_EQ(annex[1][0].toString(), QStringLiteral("ART2"));
    EXPECT_FALSE(annex[1][1].toBool());
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT STOCK_GERE FROM Stocks WHERE Code_article = ?"),
                           {QStringLiteral("ART2")})
                     .toBool());

    // The log names what was found and done; a second save the same day replaces it.
    const QString path = repair.saveLog(folder->root(), QDate(2026, 12, 14));
    // The file goes in a log folder under the root, named with the day, month and year of the
    // given date, dash-separated in that order.
    EXPECT_EQ(path, folder->root() + QStringLiteral("/log/repair-14-12-2026.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The log names the field the check found missing.
    EXPECT_TRUE(text.contains(QStringLiteral("CODE_BARRE_TYPE"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Art_anx  : rebuilt, rows kept")));
    EXPECT_TRUE(text.contains(QStringLiteral("1 annex and 0 stock rows of missing articles removed")));
}

TEST_F(TableRepairTest, EachTableGetsTheLevelOfWhatItsCheckFound)
{
    Database &db = folder->company();
    // Extra exists only in the database, and Marque, used elsewhere as a company table, is dropped
    // from it.
    db.exec(QStringLiteral("CREATE TABLE Extra (id INTEGER)"));
    db.exec(QStringLiteral("DROP TABLE Marque"));
    struct Case {
        const char *table;
        VerifyLevel level;
        const char *logText;
    };
    // Marque, dropped, expects ManualRebuild, while Absent, a name the fixture never creates,
    // expects CannotRebuild; Extra passes despite not being one of the fixture's tables.
    const Case cases[] = {
        {"Stocks", VerifyLevel::NoError, "Stocks  : La table ne contient aucune erreur."},
        {"Article", VerifyLevel::Repairable, "Article  : Vérification réussie. Index CodeArticle"},
        {"Art_anx", VerifyLevel::Repairable, "Art_anx  : Vérification réussie. Field"},
        {"Marque", VerifyLevel::ManualRebuild, "Marque  : La table doit être reconstruite manuellement."},
        {"Extra", VerifyLevel::NoError, "Extra  : La table ne contient aucune erreur."},
        {"Absent", VerifyLevel::CannotRebuild, "Absent  : La table ne peut être reconstruite. Table Absent"},
    };
    TableRepair repair(db);
    QStringList tables;
    for (const Case &c : cases)
        tables << QString::fromLatin1(c.table);
    const QList<TableCheck> checks = repair.verify(tables);
    // One check per requested table in request order; log entry i belongs to table i because this
    // repair object has logged nothing before.
    ASSERT_EQ(checks.size(), int(std::size(cases)));
    for (int i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(cases[i].table);
        EXPECT_EQ(checks[i].level, cases[i].level);
        // ok holds only for NoError, so a Repairable table still counts as not ok.
        EXPECT_EQ(checks[i].ok, cases[i].level == VerifyLevel::NoError);
        EXPECT_TRUE(repair.log()[i].startsWith(QString::fromUtf8(cases[i].logText)))
            << repair.log()[i].toStdString();
    }
    // The repairable ones are mended by the rebuild and then check clean.
    EXPECT_TRUE(repair.rebuild(QStringLiteral("Article")));
    EXPECT_EQ(repair.verify({QStringLiteral("Article")}).front().level, VerifyLevel::NoError);
}

TEST_F(TableRepairTest, FailedRebuildLeavesTheTableAsItWas)
{
    Database &db = folder->company();
    // Another workstation holds the table: the rebuild cannot run.
    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    other.lockTable(QStringLiteral("Art_anx"));
    TableRepair repair(db);
    const bool rebuilt = repair.rebuild(QStringLiteral("Art_anx"));
    other.unlockTable(QStringLiteral("Art_anx"));
    EXPECT_FALSE(rebuilt);
    // Neither the missing field nor either row (ART1's and the orphan) has been touched.
    EXPECT_FALSE(db.fieldExists(QStringLiteral("Art_anx"), QStringLiteral("CODE_BARRE_TYPE")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Art_anx")).toInt(), 2);
    EXPECT_TRUE(repair.log().back().contains(QStringLiteral("rebuild failed, table unchanged")));
}

// A whole run reports each table as it goes; a table another workstation
// holds is left as it was while the others are mended, and the log says which.
TEST_F(TableRepairTest, ARunReportsEachTableAndGoesOnPastAFailure)
{
    Database &db = folder->company();
    // Taken before the run to show that the failed rebuild keeps every Stocks row.
    const int stocksBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Stocks")).toInt();
    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    other.lockTable(QStringLiteral("Stocks"));
    TableRepair repair(db);
    QList<RepairProgress> steps;
    const QStringList tables{QStringLiteral("Article"), QStringLiteral("Art_anx"), QStringLiteral("Stocks")};
    // With the third argument false each table is verified first, giving three verify steps and
    // then three rebuild steps.
    const RepairRunResult result =
        repair.run(RepairKind::Rebuild, tables, false, [&steps](const RepairProgress &p) { steps << p; });
    other.unlockTable(QStringLiteral("Stocks"));

    // Only the locked table fails, and the refusal text lists it.
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("Stocks")});
    EXPECT_EQ(result.refusal.text(), QStringLiteral("Tables laissées telles quelles (échec) : Stocks"));
    // Seven reports: one per table while verifying, one per table while rebuilding, then a last
    // one with no table and done 6; for example step 4 is Art_anx rebuilding with 4 of 6 done.
    ASSERT_EQ(steps.size(), 7);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].table, tables[i % 3]);
        EXPECT_EQ(steps[i].verifying, i < 3);
        EXPECT_EQ(steps[i].done, i);
        EXPECT_EQ(steps[i].total, 6);
    }
    EXPECT_TRUE(steps.back().table.isEmpty());
    EXPECT_EQ(steps.back().done, 6);

    // The tables before the failing one were rebuilt and now check clean.
    EXPECT_TRUE(checkOk(repair, "Article"));
    EXPECT_TRUE(checkOk(repair, "Art_anx"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Stocks")).toInt(), stocksBefore);
    // Several tables: the article links are not part of the run.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Art_anx WHERE Code_article = ?"),
                        {QStringLiteral("SUPPRIME")})
                  .toInt(),
              1);
    const QString log = repair.log().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Article  : Vérification réussie."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Stocks  : rebuild failed, table unchanged")));
    EXPECT_TRUE(log.contains(QStringLiteral("(échec) : Stocks")));
}

TEST_F(TableRepairTest, ARunOnOneTableWithoutCheckMendsTheArticleLinks)
{
    Database &db = folder->company();
    TableRepair repair(db);
    // The third argument true skips verification; with a single table the run also mends the
    // article links, so the orphan goes.
    const RepairRunResult result = repair.run(RepairKind::Rebuild, {QStringLiteral("Art_anx")}, true);
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_TRUE(result.refusal.ok());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Art_anx WHERE Code_article = ?"),
                        {QStringLiteral("SUPPRIME")})
                  .toInt(),
              0);
    // Two stock rows: ART1's from the fixture and the one added for ART2 by the link repair.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Stocks")).toInt(), 2);
    const QString log = repair.log().join(QLatin1Char('\n'));
    EXPECT_FALSE(log.contains(QStringLiteral("Vérification"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Article links:")));
    // The name is matched without regard to case; two rows remain, ART1's and the one added for
    // ART2.
    EXPECT_EQ(repair.rowCount(QStringLiteral("art_anx")), 2);
    // A name that is not a plain table name gives -1.
    EXPECT_EQ(repair.rowCount(QStringLiteral("Article; DROP TABLE Article")), -1);
}

} // namespace
