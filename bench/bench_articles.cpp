// bench_articles [articles]
// A company database of 50 000 articles (by default). Times, each next to a
// plain SQL query of the same rows on the same connection:
//  - the article picker's first matches of a typed prefix ("a", "ab", "abr",
//    "zz"): the dataset filtered as the picker filters it and its first
//    screen of rows read (target: under 50 ms), then the count its caption
//    shows, which the picker works out on the next turn of the event loop.
//  - the article list opening: the article table ordered by code and its
//    first screen of rows. Target: under 300 ms.
// Each figure is the median of 15 runs, with the slowest run beside it; the
// very first opening (cold statement cache) is printed apart.
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSearch.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/db/dataset/Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tdv::db;

namespace {

constexpr int kScreen = 30; // rows a picker or list shows at first
// measure calls its run kRuns + 1 times: the first call is kept apart as the cold one, and the
// other 15 give the median and the slowest.
constexpr int kRuns = 15;

// fill picks word (i * 31) % 40, and 31 shares no factor with 40, so every 40 consecutive articles
// use each word once; no word starts with Z, so the prefix "zz" finds nothing.
const QStringList kWords = {
    "Abat-jour", "Abrasif",  "Abreuvoir", "Accroche", "Adaptateur", "Agrafe",   "Ampoule",  "Anneau",
    "Applique",  "Baguette", "Balai",     "Boulon",   "Brosse",     "Cheville", "Clou",     "Collier",
    "Colle",     "Coude",    "Crochet",   "Disque",   "Douille",    "Écrou",    "Embout",   "Équerre",
    "Fusible",   "Gaine",    "Joint",     "Lame",     "Mèche",      "Niveau",   "Pince",    "Raccord",
    "Rondelle",  "Scie",     "Tournevis", "Tuyau",    "Vis",        "Vanne",    "Ventouse", "Verrou"};

// Creates the company tables, then writes count articles through one prepared statement inside one
// transaction.
void fill(Database &db, int count)
{
    tdv::data::createCompanyTables(db);
    Transaction tx(db);
    QSqlQuery q(db.connection());
    q.prepare(
        QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Nom_Article, Reference, "
                       "Pu_achat_HT, Pu_Vente_HT, PU_VENTE_TTC, montant_tva, Type_Calcul, Taux_Taxe, "
                       "Stock_Min, Stock_Max, Stock_actuel, STOCK_GERE, Compose) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // With count 50000, i = 1 gives n = 7920, so code AR007920; 7919 is prime, so n takes each
    // value 1..count exactly once unless count is a multiple of 7919.
    for (int i = 1; i <= count; ++i) {
        // Codes in an order of their own, unlike the key's.
        const int n = (i * 7919) % count + 1;
        const QString word = kWords[(i * 31) % kWords.size()];
        const double ht = 1 + (i % 500) * 0.37;
        // The values follow the 16 placeholders in order and are bound by position; e.g. i = 2
        // gives ht 1.74 and TTC 2.0706 (ht × 1.19), with every 50th article Compose and every 5th
        // not stock-managed.
        const QVariantList values{i,
                                  QStringLiteral("AR%1").arg(n, 6, 10, QLatin1Char('0')),
                                  QStringLiteral("F%1").arg(i % 40, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("%1 %2 mm modèle %3").arg(word).arg(i % 120).arg(i),
                                  QStringLiteral("REF-%1").arg(i),
                                  ht * 0.7,
                                  ht,
                                  ht * 1.19,
                                  ht * 0.19,
                                  1,
                                  19.0,
                                  double(i % 7),
                                  double(i % 7) * 10,
                                  double(i % 60),
                                  i % 5 != 0,
                                  i % 50 == 0};
        for (int k = 0; k < values.size(); ++k)
            q.bindValue(k, values[k]);
        // The first failed insert ends the run, so a benchmark never runs on a partial table.
        if (!q.exec())
            qFatal("insert failed");
    }
    tx.commit();
}

// first is the cold run, median and slowest cover the later runs, and rows is what the last run
// returned.
struct Timing {
    double first = 0, median = 0, slowest = 0;
    int rows = 0;
};

Timing measure(const std::function<int()> &run)
{
    Timing t;
    std::vector<double> ms;
    // i goes from 0 to kRuns inclusive, so ms ends with kRuns entries; with 15, the median is the
    // 8th fastest (index 7).
    for (int i = 0; i <= kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        t.rows = run();
        const double elapsed = clock.nsecsElapsed() / 1e6;
        if (i == 0)
            t.first = elapsed;
        else
            ms.push_back(elapsed);
    }
    std::sort(ms.begin(), ms.end());
    t.median = ms[ms.size() / 2];
    t.slowest = ms.back();
    return t;
}

// The first screen of rows of an open dataset, every field read.
int readScreen(DataSet &ds)
{
    // The sum of string lengths makes each field actually read and converted, as a list painting a
    // screen would.
    int n = 0;
    double sum = 0;
    for (ds.first(); !ds.eof() && n < kScreen; ds.next(), ++n)
        for (Field *f : ds.fields())
            sum += f->asString().size();
    // Sizes are never negative, so this always returns n; the test only makes the result depend on
    // every value read.
    return sum >= 0 ? n : -1;
}

int readQuery(QSqlQuery &q)
{
    int n = 0;
    double sum = 0;
    // n is tested before next(), so the query never moves past row kScreen.
    while (n < kScreen && q.next()) {
        for (int c = 0; c < q.record().count(); ++c)
            sum += q.value(c).toString().size();
        ++n;
    }
    return sum >= 0 ? n : -1;
}

void print(const char *what, const Timing &t)
{
    std::printf("  %-44s median %7.2f ms, slowest %7.2f ms, first %7.2f ms (%d rows)\n", what, t.median,
                t.slowest, t.first, t.rows);
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    QTemporaryDir dir;

    TDataModule1 dm;
    dm.mydb.setDirectory(dir.path());
    dm.mydb.open();
    QElapsedTimer clock;
    clock.start();
    fill(dm.mydb, count);
    std::printf("%d articles written in %.0f ms\n\n", count, clock.nsecsElapsed() / 1e6);

    bool within = true;
    std::printf("Article picker: first matches of a typed prefix (target < 50 ms)\n");
    for (const QString prefix :
         {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abr"), QStringLiteral("zz")}) {
        // A new Table per prefix, opened the way the picker opens it, so no prefix inherits
        // another's filter.
        Table picker;
        tdv::data::openArticleTable(dm, picker);
        const Predicate filter = tdv::data::designationSearch(prefix);
        // Each run applies the filter again and reads the first screen, so the cost of filtering
        // is in every figure.
        const Timing screen = measure([&] {
            tdv::data::filterArticles(picker, filter);
            return readScreen(picker);
        });
        // Counts with the same predicate the picker uses, timed on its own since the picker
        // computes it one event-loop turn later.
        const Timing counted = measure([&] { return tdv::data::countArticles(dm.mydb, filter); });
        const QString fold = SqlDialect::foldCollate();
        // The plain queries match the prefix as a half-open range from the prefix up to
        // SqlDialect's upper bound; foldCollate is appended after each placeholder so both ends
        // compare under the same collation.
        const QVariantList bounds{prefix, SqlDialect::prefixUpperBound(prefix)};
        const Timing rawScreen = measure([&] {
            // %1 follows each ?, %2 becomes the LIMIT of kScreen rows, and ORDER BY Num_Ligne
            // follows the table's key order.
            QSqlQuery q = dm.mydb.run(QStringLiteral("SELECT * FROM Article WHERE Nom_Article >= ?%1 AND "
                                                     "Nom_Article < ?%1 ORDER BY Num_Ligne LIMIT %2")
                                          .arg(fold)
                                          .arg(kScreen),
                                      bounds);
            return readQuery(q);
        });
        const Timing rawCount = measure([&] {
            return dm.mydb
                .scalar(QStringLiteral(
                            "SELECT COUNT(*) FROM Article WHERE Nom_Article >= ?%1 AND Nom_Article < ?%1")
                            .arg(fold),
                        bounds)
                .toInt();
        });
        // counted.rows is the number of matches returned by the last count run.
        std::printf(" \"%s\": %d matches\n", qPrintable(prefix), counted.rows);
        print("picker: first screen of matches", screen);
        print("plain SQL: the same first screen", rawScreen);
        print("picker: count for the caption", counted);
        print("plain SQL: COUNT(*)", rawCount);
        // The combined line adds each figure of the two timings; its row count is the screen's.
        print("picker: both (the count follows the matches)",
              Timing{screen.first + counted.first, screen.median + counted.median,
                     screen.slowest + counted.slowest, screen.rows});
        // Only the first screen's median is held to 50 ms; the count does not decide the exit
        // code.
        within = within && screen.median < 50;
    }

    std::printf("\nArticle list opening: table ordered by code, first screen (target < 300 ms)\n");
    // Each run builds and opens a new Table ordered by the CodeArticle index, so the opening cost
    // is in every figure and not only the first.
    const Timing list = measure([&] {
        Table articles;
        articles.setDatabase(&dm.mydb);
        articles.setTableName(QStringLiteral("Article"));
        articles.setIndexName(QStringLiteral("CodeArticle"));
        dm.AttachMasterRules(articles, QStringLiteral("Article"));
        articles.open();
        return readScreen(articles);
    });
    const Timing listRaw = measure([&] {
        // The same first rows in plain SQL: ordered by Code_article under the fold collation,
        // capped at kScreen.
        QSqlQuery q = dm.mydb.run(QStringLiteral("SELECT * FROM Article ORDER BY Code_article%1 LIMIT %2")
                                      .arg(SqlDialect::foldCollate())
                                      .arg(kScreen));
        return readQuery(q);
    });
    print("list dataset (open + first screen)", list);
    print("plain SQL, same rows", listRaw);
    within = within && list.median < 300;

    std::printf("\n%s\n", within ? "all within target" : "OUTSIDE TARGET");
    // Exits 0 only if all four prefix screens stayed under 50 ms and the list opening under 300
    // ms.
    return within ? 0 : 1;
}
