// bench_statements [articles] [rounds]
// The stock follow-up statement (articles below their minimum) over 100 000
// stock-managed articles (by default) held in two warehouses each, on a
// fresh company folder, best of a few rounds:
//   - raw query: the statement's SELECT run alone, rows read;
//   - statement: the theoretical-stock refresh, the query and its dataset;
//   - first page: the statement, then the delivered template until the
//     engine starts its second page;
//   - whole document: the statement and every page prepared.
// Prints the times and the ratios to the raw query.
#include "BenchCompany.h"
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/reports/Statements.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/TableAdmin.h"
#include "platform/os/ProgramFolder.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using tdv::db::Database;
using namespace tdv::data::statements;

namespace {

void fill(Database &db, int articles)
{
    tdv::bench::createCompanyAtCurrentLayout(db);
    tdv::db::Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central')"));
    db.exec(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D2', 'Annexe')"));
    db.exec(QStringLiteral("INSERT INTO Famille (Code_famille, Libelle) VALUES ('F1', 'Quincaillerie')"));
    db.exec(QStringLiteral("INSERT INTO Parametre (Denomination) VALUES ('Banc d''essai')"));
    // One statement per row, so the default 100 000 articles make 300 000 inserts, all inside the
    // transaction opened above.
    for (int i = 1; i <= articles; ++i) {
        const QString code = QStringLiteral("AR%1").arg(i, 6, 10, QLatin1Char('0'));
        db.exec(QStringLiteral(
                    "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Stock_actuel, Stock_Min, "
                    "Stock_Max, PAMP, Code_depot, Code_famille, STOCK_GERE) VALUES (?, ?, ?, 3, 5, 50, 6, "
                    "'D1', 'F1', ?)"),
                {i, code, QStringLiteral("Article de démonstration n° %1").arg(i), true});
        db.exec(QStringLiteral(
                    "INSERT INTO det_dep (num_ligne, Code_article, Code_depot, Stock_actuel) VALUES (?, ?, "
                    "'D1', 1)"),
                {2 * i - 1, code});
        db.exec(QStringLiteral(
                    "INSERT INTO det_dep (num_ligne, Code_article, Code_depot, Stock_actuel) VALUES (?, ?, "
                    "'D2', 2)"),
                {2 * i, code});
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing argument gives the default; a zero, negative or unreadable one becomes 1 through
    // std::max.
    const int articles = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    QTemporaryDir dir;
    const QString root = dir.path();
    tdv::os::setProgramFolder(root);
    AppDir = root + QLatin1Char('/');
    tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
    const QString base = root + QStringLiteral("/base");
    QDir(root).mkpath(QStringLiteral("base"));
    tdv::data::buildCommonDatabase(base, QStringLiteral("bench1"));
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("quelsor"), base);
    // The common database is the base folder built just above; the company sits in its own folder.
    // Both are handed to addCompanyDatasets and the template loaders below.
    Database common(nullptr, QStringLiteral("bench-common"));
    common.setDirectory(base);
    common.open();
    QDir(root).mkpath(QStringLiteral("company"));
    Database company(nullptr, QStringLiteral("bench-company"));
    company.setDirectory(root + QStringLiteral("/company"));
    company.open();
    fill(company, articles);

    const StockOptions options; // below the minimum: every article, both rows
    // Each time starts at 1e9 s so the first round always replaces it; every later round keeps the
    // smaller value, which makes the figures the best of the rounds, not a median.
    double raw = 1e9, statement = 1e9, firstPage = 1e9, whole = 1e9;
    int rows = 0, pages = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        // The raw time covers building the query and reading every row into memory; rows keeps the
        // count of the last round.
        const QueryBuilder q = stockQuery(options);
        rows = int(company.rows(q.sql(), q.params()).size());
        raw = std::min(raw, t.nsecsElapsed() / 1e9);

        t.restart();
        // The statement time covers building the statement and adding the company datasets, with
        // no template or report engine involved.
        Statement s = stockStatement(company, options);
        addCompanyDatasets(s, company, common);
        statement = std::min(statement, t.nsecsElapsed() / 1e9);

        // The first page: the preparation stops when the second one starts.
        t.restart();
        {
            // A fresh statement is built here rather than reused from the previous step, so the
            // first-page time includes that work again.
            Statement first = stockStatement(company, options);
            addCompanyDatasets(first, company, common);
            tdv::report::Report report = loadStatementTemplate(common, first);
            tdv::report::ReportEngine engine(report);
            for (tdv::report::ReportDataSource *source : first.sources())
                engine.addDataSource(source);
            // The callback receives the number of pages started and returns false once the second
            // page starts.
            engine.setProgress([](int started) { return started < 2; });
            // Any ReportError thrown by prepare is caught and dropped, so the round goes on and
            // the time elapsed so far counts as the first page.
            try {
                engine.prepare();
            } catch (const tdv::report::ReportError &) {
            }
        }
        // The inner block has closed by now, so the destruction of the engine, report and
        // statement falls inside the first-page time.
        firstPage = std::min(firstPage, t.nsecsElapsed() / 1e9);

        t.restart();
        Statement all = stockStatement(company, options);
        addCompanyDatasets(all, company, common);
        // prepareStatement loads the template and prepares every page; pages keeps the count of
        // the last round.
        pages = prepareStatement(common, all).pageCount();
        whole = std::min(whole, t.nsecsElapsed() / 1e9);
    }
    std::printf("stock statement, %d articles x 2 warehouses: %d rows, %d pages (best of %d)\n", articles,
                rows, pages, rounds);
    std::printf("  raw query        %8.3f s\n", raw);
    // Every ratio divides by the best raw time, so 2.0x means twice the raw query's best round.
    std::printf(
        "  statement        %8.3f s  (%.1fx the raw query; refresh of the theoretical stock included)\n",
        statement, statement / raw);
    std::printf("  first page       %8.3f s  (%.1fx)\n", firstPage, firstPage / raw);
    std::printf("  whole document   %8.3f s  (%.1fx)\n", whole, whole / raw);
    return 0;
}
