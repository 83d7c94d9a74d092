// bench_regulation [articles] [rounds]
// The stock regulation after a count of 50 000 articles (by default) in two
// warehouses, every warehouse row counted and flagged, next to the raw SQL
// of the same writes (each warehouse row set to its count with its
// difference, one validated movement per row, each article's total set to
// the sum of its rows, the movement counter moved), in one transaction under
// the same write locks. Each way runs on a fresh company; the best of a few
// rounds counts. Target: the regulation within 2x of the raw SQL.
#include "BenchCompany.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CommonDatabase.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/Numbering.h"
#include "datalayer/stock/StockRegulation.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/os/ProgramFolder.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using tdv::db::Database;
using tdv::db::Transaction;

namespace {

QString articleCode(int i)
{
    // Pads the number to six digits with zeros, so 42 gives "AR000042" and codes from 1 to 999 999
    // share one width.
    return QStringLiteral("AR%1").arg(i, 6, 10, QLatin1Char('0'));
}

// `articles` articles with a row in each of two warehouses, every row counted
// (one higher than its stock in D1, two lower in D2) and flagged.
void fill(Database &db, int articles)
{
    // The company is created before the transaction opens, so the warehouse and article inserts
    // below run against a finished layout and commit together.
    tdv::bench::createCompanyAtCurrentLayout(db);
    Transaction tx(db);
    db.exec(QStringLiteral(
        "INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central'), ('D2', 'Annexe')"));
    QSqlQuery article(db.connection()), row(db.connection());
    article.prepare(
        QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Stock_actuel, PAMP, "
                       "Pu_achat_HT, Code_depot, STOCK_GERE) VALUES (?, ?, 'Article', 30, 4.5, 4, 'D1', 1)"));
    row.prepare(
        QStringLiteral("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel, Raz_stock, "
                       "Valid_raz_stock) VALUES (?, ?, ?, ?, ?, 1)"));
    // Each article starts at 30 in Article. Its D1 row holds 20 and is counted at 21 (+1). Its D2
    // row holds 10 and is counted at 8 (−2). After regulation each article totals 21 + 8 = 29,
    // which is what runWay checks.
    for (int i = 1; i <= articles; ++i) {
        const QString code = articleCode(i);
        article.bindValue(0, i);
        article.bindValue(1, code);
        if (!article.exec())
            qFatal("article insert failed: %s", qPrintable(article.lastError().text()));
        for (int w = 0; w < 2; ++w) {
            row.bindValue(0, 2 * i - 1 + w);
            row.bindValue(1, w == 0 ? QStringLiteral("D1") : QStringLiteral("D2"));
            row.bindValue(2, code);
            row.bindValue(3, w == 0 ? 20.0 : 10.0);
            row.bindValue(4, w == 0 ? 21.0 : 8.0);
            if (!row.exec())
                qFatal("warehouse row insert failed: %s", qPrintable(row.lastError().text()));
        }
    }
    tx.commit();
    // Called only after the commit, so it runs on the committed data rather than inside the insert
    // transaction.
    tdv::data::seedMovementCounter(db);
}

QSqlQuery prepared(Database &db, const QString &sql)
{
    // Forward-only because each statement is only executed, never scrolled back. A failed prepare
    // aborts the benchmark instead of timing a broken run.
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        qFatal("prepare failed: %s", qPrintable(sql));
    return q;
}

void run(QSqlQuery &q, const QVariantList &values)
{
    // Values bind by position, so the list order must match the placeholders in the prepared SQL.
    // Any failed execution is fatal.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        qFatal("statement failed: %s", qPrintable(q.lastError().text()));
}

// The same writes in plain SQL: read the flagged rows, write each row and its
// movement, the counter, then each article's total.
int rawRegulation(Database &db)
{
    // The three written tables are locked before the transaction opens. Locals are destroyed in
    // reverse order, so the transaction ends before the locks are released.
    tdv::db::TableLocks locks(
        db, {QStringLiteral("Article"), QStringLiteral("Mvt_Stk"), QStringLiteral("det_dep")});
    Transaction tx(db);
    // Sorting by num_ligne keeps an article's rows together, which the change-of-code test in the
    // loop relies on to collect each code once. With the LEFT JOIN, a row whose article is missing
    // is still read, with null PAMP and price.
    const auto rows =
        db.rows(QStringLiteral("SELECT D.num_ligne, D.Code_depot, D.Code_article, D.Stock_actuel, "
                               "D.Raz_stock, A.PAMP, A.Pu_achat_HT FROM det_dep D LEFT JOIN Article A "
                               "ON A.Code_article = D.Code_article WHERE D.Valid_raz_stock = ? ORDER "
                               "BY D.num_ligne"),
                {true});
    QSqlQuery writeRow =
        prepared(db, QStringLiteral("UPDATE det_dep SET Stock_actuel = ?, Ecart = ? WHERE num_ligne = ?"));
    QSqlQuery insert = prepared(
        db, QStringLiteral(
                "INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Type_Mvt, Date_Mvt, Libelle, Operation, Code_Article, "
                "Quantite, Quantite_Avant_Mvt, Quantite_Stock, Pu_Ht, Code_Depot, valider, Pamp_Avant_Mvt, "
                "Pamp_Apres_Mvt) VALUES (?, ?, ?, ?, ?, 'M', ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Each use of this condition binds the article code twice, so the total statement takes four
    // values: two for the subquery and two for the outer WHERE.
    const QString sameCode =
        QStringLiteral("Code_article%1 = ? AND Code_article = ?").arg(tdv::db::SqlDialect::foldCollate());
    QSqlQuery total = prepared(
        db,
        QStringLiteral("UPDATE Article SET Stock_actuel = (SELECT SUM(Stock_actuel) FROM det_dep WHERE ") +
            sameCode + QStringLiteral(") WHERE ") + sameCode);
    // Both the movement number and Row_No continue from the stored values. Each is incremented
    // before use, so the first movement gets last + 1.
    qint64 last = db.scalar(QStringLiteral("SELECT dernier_num FROM compteur_mvt")).toLongLong();
    qint64 rowNo = db.scalar(QStringLiteral("SELECT COALESCE(MAX(Row_No), 0) FROM Mvt_Stk")).toLongLong();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QString previous;
    QStringList codes;
    for (const QVariantList &v : rows) {
        // Here value 3 is the stored stock and value 4 is the count. For a D1 row, after 21 −
        // before 20 gives a difference of +1.
        const double before = v.value(3).toDouble(), after = v.value(4).toDouble();
        const double difference = after - before;
        run(writeRow, {after, difference, v.value(0)});
        // The movement number is zero-padded, so 41 becomes "000042" after the increment. A D2 row
        // with difference −2 gives type "S" and quantity 2. PAMP is written as both before and
        // after, and Pu_Ht takes Pu_achat_HT.
        run(insert, {++rowNo, QStringLiteral("%1").arg(++last, 6, 10, QLatin1Char('0')),
                     difference >= 0 ? QStringLiteral("E") : QStringLiteral("S"), today,
                     QStringLiteral("Régulation sur inventaire physique"), v.value(2), std::abs(difference),
                     before, after, v.value(6), v.value(1), 1, v.value(5), v.value(5)});
        // A code is added only when it differs from the previous row's, so the sorted read yields
        // each article once.
        if (v.value(2).toString() != previous) {
            previous = v.value(2).toString();
            codes << previous;
        }
    }
    // Totals are recomputed only after every row is written, so each SUM sees the new counts of
    // both warehouses.
    for (const QString &code : codes)
        run(total, {code, code, code, code});
    // The counter is written once, with the last number used.
    db.exec(QStringLiteral("UPDATE compteur_mvt SET dernier_num = ?"), {last});
    tx.commit();
    // Returns the number of flagged rows read, which runWay compares with 2 × articles.
    return int(rows.size());
}

enum class Way { Raw, Regulation };

double runWay(const QString &root, const QString &name, int articles, Way way)
{
    QDir(root).mkpath(name);
    TDataModule1 module;
    module.Session1.setActive(true);
    // Every run gets its own folder under the root, filled before the timer starts, so only the
    // regulation itself is measured.
    module.mydb.setDirectory(root + QLatin1Char('/') + name);
    module.mydb.open();
    fill(module.mydb, articles);
    QElapsedTimer timer;
    timer.start();
    int regulated = 0;
    if (way == Way::Raw) {
        regulated = rawRegulation(module.mydb);
    } else {
        tdv::data::StockRegulation regulation(module);
        const tdv::data::RegulationResult r = regulation.regulate();
        if (!r.refusal.ok())
            qFatal("regulation refused: %s", qPrintable(r.refusal.text()));
        regulated = r.regulated;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const int movements = module.mydb.scalar(QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk")).toInt();
    const double stock =
        module.mydb.scalar(QStringLiteral("SELECT SUM(Stock_actuel) FROM Article")).toDouble();
    // Checks that every row was regulated, one movement per row, and 29 per article in stock. With
    // 50 000 articles that means 100 000 rows, 100 000 movements and 1 450 000 in stock.
    if (regulated != 2 * articles || movements != 2 * articles || stock != 29.0 * articles)
        qFatal("regulation incomplete: %d rows, %d movements, stock %g", regulated, movements, stock);
    module.mydb.close();
    // The folder is removed after the database closes, so rounds do not fill the temporary
    // directory.
    QDir(root + QLatin1Char('/') + name).removeRecursively();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the benchmark run without a display, unless the caller already
    // chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An argument that does not parse reads as 0 and is raised to 1. So "abc" runs one article,
    // not zero.
    const int articles = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    QTemporaryDir dir;
    const QString root = dir.path();
    // Program folder, application folder and engine configuration all point into the temporary
    // directory, which is removed when the program exits.
    tdv::os::setProgramFolder(root);
    AppDir = root + QLatin1Char('/');
    tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
    const QString base = root + QStringLiteral("/base");
    QDir(root).mkpath(QStringLiteral("base"));
    tdv::data::buildCommonDatabase(base, QStringLiteral("bench1"));
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("quelsor"), base);
    Edition = QStringLiteral("expert");
    UserLevel = 5;
    UserName = QStringLiteral("bench");

    int folderNo = 0;
    // folderNo is shared by both ways, so each round gets a new folder. With 3 rounds, raw uses
    // f1–f3 and the regulation uses f4–f6. The fastest round is kept.
    const auto best = [&](Way way) {
        double seconds = 1e9;
        for (int r = 0; r < rounds; ++r)
            seconds = std::min(seconds, runWay(root, QStringLiteral("f%1").arg(++folderNo), articles, way));
        return seconds;
    };
    const double raw = best(Way::Raw);
    const double regulation = best(Way::Regulation);
    std::printf("warehouse rows regulated : %d (%d articles x 2 warehouses, best of %d rounds)\n",
                2 * articles, articles, rounds);
    std::printf("raw SQL of the same writes : %8.3f s %9.0f rows/s\n", raw, 2 * articles / raw);
    std::printf("StockRegulation::regulate  : %8.3f s %9.0f rows/s  ratio %.2f (target at most 2)\n",
                regulation, 2 * articles / regulation, regulation / raw);
    return 0;
}
