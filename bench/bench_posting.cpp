// bench_posting [--server STATE_FILE] [lines] [rounds] [existing movements]
// Posts pending-stock lines (5 000 by default) of 100 articles into stock
// four ways, each on a fresh folder, best of a few rounds:
//   - raw SQL, one transaction per line: the statements a posting runs
//     (pending row read and deleted, movement counter, article, warehouse row,
//     journal row), prepared once;
//   - raw SQL batched: the same, 100 lines per transaction, a savepoint per
//     line;
//   - PostStockMovement, one commit per line;
//   - PostStockMovements, the posting screen's batched run.
// Then the batched run and batched raw SQL again on a folder whose journal
// already holds 1 000 movements and on one holding 1 000 000 (with a leftover
// shorter number and one of another form among them). Prints lines per
// second and the ratios. Targets: batched posting within 2x of batched raw
// SQL; no slowdown at a million movements beyond what the engine's own index
// upkeep costs raw SQL. With --server every folder is a database on the
// PostgreSQL cluster and the raw SQL runs there too, through the same kind of
// connection (target there: batched posting within 3x of batched raw SQL).
#include "BenchServer.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/Numbering.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Currency.h"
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

#include <functional>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::Transaction;

namespace {

// Articles created by fill; pending lines and journal rows cycle over them.
constexpr int kArticles = 100;

// One pending row as fill wrote it; encoursId and ligneId both take the line's position plus one.
struct Line {
    int encoursId;
    int articleId;
    QString code;
    QString typeMvt;
    double quantite;
    int ligneId;
};

// As the posting looks codes up: through their case-insensitive index, then
// compared exactly (the value bound twice).
QString sameCode(const char *column)
{
    // Gives a condition matching a code through the folded collation and then exactly, so callers
    // bind the code twice: sameCode("Num_Mvt") yields "Num_Mvt" followed by foldCollate()'s text,
    // "= ? AND Num_Mvt = ?".
    return QStringLiteral("%1%2 = ? AND %1 = ?")
        .arg(QLatin1String(column), tdv::db::SqlDialect::foldCollate());
}

QString articleCode(int i)
{
    return QStringLiteral("AR%1").arg(i, 4, 10, QLatin1Char('0'));
}

// The company tables with 100 articles, their warehouse rows and `count`
// pending lines; returns the lines.
std::vector<Line> fill(Database &db, int count)
{
    // The tables, depot, articles, warehouse rows and pending rows are all written in one
    // transaction.
    tdv::data::createCompanyTables(db);
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central')"));
    for (int i = 1; i <= kArticles; ++i) {
        db.exec(QStringLiteral(
                    "INSERT INTO Article (Num_Ligne, Code_article, Stock_actuel, PAMP, PU_REVIENT, "
                    "Pu_achat_HT, Pu_Vente_HT, Code_depot, STOCK_GERE) VALUES (?, ?, 1000, ?, ?, ?, ?, "
                    "'D1', 1)"),
                {i, articleCode(i), 5.0 + i % 7, 6.25 + i % 5, 6.0, 12.0});
        // Each article gets a D1 warehouse row of stock 1000, equal to its Stock_actuel.
        db.exec(QStringLiteral(
                    "INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES (?, "
                    "'D1', ?, 1000)"),
                {i, articleCode(i)});
    }
    std::vector<Line> lines;
    lines.reserve(size_t(count));
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral(
        "INSERT INTO encours_stock (encours_id, ligne_id, type_piece, num_piece, date_piece, "
        "article_id, quantite, type_mvt, code_depot) VALUES (?, ?, 'BL', 'BL0001', '2024-06-03', "
        "?, ?, ?, 'D1')"));
    // Line i goes to article i % 100 + 1, is an entry "E" when i is a multiple of 3 and an exit
    // "S" otherwise, with quantity 1 to 9 cycling: i = 4 gives article 5, "S", quantity 5.
    for (int i = 0; i < count; ++i) {
        Line l;
        l.articleId = i % kArticles + 1;
        l.code = articleCode(l.articleId);
        l.typeMvt = i % 3 == 0 ? QStringLiteral("E") : QStringLiteral("S");
        l.quantite = 1 + i % 9;
        l.ligneId = i + 1;
        l.encoursId = i + 1;
        // Values are added in placeholder order: encours_id, ligne_id, article_id, quantite,
        // type_mvt.
        q.addBindValue(l.encoursId);
        q.addBindValue(l.ligneId);
        q.addBindValue(l.articleId);
        q.addBindValue(l.quantite);
        q.addBindValue(l.typeMvt);
        if (!q.exec())
            qFatal("insert failed: %s", qPrintable(q.lastError().text()));
        lines.push_back(l);
    }
    tx.commit();
    return lines;
}

// The statements of one posting, as plain SQL prepared once.
class RawPoster {
public:
    // Prepares the ten statements once; post runs them in a fixed order on each line.
    explicit RawPoster(Database &db) : db_(db)
    {
        readPending_ = prepare(QStringLiteral("SELECT quantite, code_depot, ligne_id, num_piece, date_piece "
                                              "FROM encours_stock WHERE encours_id = ?"));
        deletePending_ = prepare(QStringLiteral("DELETE FROM encours_stock WHERE encours_id = ?"));
        readCounter_ = prepare(QStringLiteral("SELECT dernier_num FROM compteur_mvt"));
        // Looks the new number up in the journal through sameCode, as the posting does.
        numberUsed_ = prepare(QStringLiteral("SELECT Row_No FROM Mvt_Stk WHERE ") + sameCode("Num_Mvt"));
        writeCounter_ = prepare(QStringLiteral("UPDATE compteur_mvt SET dernier_num = ?"));
        readArticle_ =
            prepare(QStringLiteral("SELECT Num_Ligne, Stock_actuel, PAMP, PU_REVIENT, Pu_achat_HT, "
                                   "Pu_Vente_HT, Code_depot FROM Article WHERE ") +
                    sameCode("Code_article"));
        // Adds the bound delta (given twice) to the warehouse stock, a null stock counting as 0,
        // and stores 0 when the sum would go below 0.
        moveDepot_ =
            prepare(QStringLiteral("UPDATE det_dep SET Stock_actuel = CASE WHEN COALESCE(Stock_actuel, 0) "
                                   "+ ? < 0 THEN 0 ELSE COALESCE(Stock_actuel, 0) + ? END WHERE "
                                   "Code_depot = ? AND ") +
                    sameCode("Code_article"));
        sumDepot_ = prepare(QStringLiteral("SELECT SUM(Stock_actuel) FROM det_dep WHERE ") +
                            sameCode("Code_article"));
        writeArticle_ = prepare(QStringLiteral(
            "UPDATE Article SET Stock_actuel = ?, PAMP = ?, LAST_USED = ? WHERE Num_Ligne = ?"));
        // Row_No is computed in the insert as the journal's largest Row_No plus one, 1 on an empty
        // journal; the aggregate gives exactly one row, and the 17 placeholders take the values in
        // column order.
        insertMovement_ =
            prepare(QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Type_Mvt, Date_Mvt, Libelle, "
                                   "Operation, Code_Article, Quantite, "
                                   "Pu_Ht, Code_Depot, valider, ligne_id, num_piece, Date_Piece, "
                                   "Quantite_Avant_Mvt, Quantite_Stock, "
                                   "Pamp_Avant_Mvt, Pamp_Apres_Mvt) SELECT COALESCE(MAX(Row_No), 0) + 1, ?, "
                                   "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                   "?, ?, ?, ?, ?, ? FROM Mvt_Stk"));
    }

    // Posts one line: reads and deletes its pending row, takes the next movement number, updates
    // the article's warehouse stock and the article, then writes the journal row. Quantity and
    // depot come from the pending row read here, not from `l`.
    void post(const Line &l)
    {
        run(readPending_, {l.encoursId});
        readPending_.next();
        const double quantite = readPending_.value(0).toDouble();
        const QString depot = readPending_.value(1).toString();
        readPending_.finish();
        run(deletePending_, {l.encoursId});
        run(readCounter_, {});
        readCounter_.next();
        // The next number is the counter plus one, padded to six digits: a counter of 41 gives
        // "000042".
        const qint64 number = readCounter_.value(0).toLongLong() + 1;
        readCounter_.finish();
        const QString num = QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
        run(numberUsed_, {num, num});
        numberUsed_.next();
        numberUsed_.finish();
        run(writeCounter_, {number});
        run(readArticle_, {l.code, l.code});
        readArticle_.next();
        const qint64 id = readArticle_.value(0).toLongLong();
        const double stock = readArticle_.value(1).toDouble();
        const Currency pamp = Currency::fromDouble(readArticle_.value(2).toDouble());
        const Currency pu = Currency::fromDouble(readArticle_.value(3).toDouble());
        readArticle_.finish();
        const bool in = l.typeMvt == QLatin1String("E");
        // On an entry into positive stock the new average price weights old and incoming: stock
        // 1000 at 5 and 3 in at 6.25 gives (5000 + 18.75) / 1003, about 5.0037; exits and entries
        // into zero or negative stock keep the old price.
        const Currency after = in && stock > 0 ? (pamp * stock + pu * quantite) / (stock + quantite) : pamp;
        const double delta = in ? quantite : -quantite;
        run(moveDepot_, {delta, delta, depot, l.code, l.code});
        run(sumDepot_, {l.code, l.code});
        sumDepot_.next();
        // The article's stock becomes the sum of its warehouse rows after the move, not the old
        // stock plus delta.
        const double newStock = sumDepot_.value(0).toDouble();
        sumDepot_.finish();
        run(writeArticle_, {newStock, after.toDouble(), today_, id});
        // Quantity before is the article's stock read before the move, quantity after the
        // warehouse sum; prices before and after come from the same computation.
        run(insertMovement_,
            {num, l.typeMvt, today_, QStringLiteral("Livraison"), QStringLiteral("A"), l.code, quantite, 6.0,
             depot, 1, l.ligneId, QStringLiteral("BL0001"), QStringLiteral("2024-06-03"), stock, newStock,
             pamp.toDouble(), after.toDouble()});
    }

private:
    // Every statement is forward-only on the database's connection; a rejected statement ends the
    // process.
    QSqlQuery prepare(const QString &sql)
    {
        QSqlQuery q(db_.connection());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            qFatal("prepare failed: %s", qPrintable(sql));
        return q;
    }
    // Does not call finish(); post finishes each SELECT itself after reading it.
    static void run(QSqlQuery &q, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            qFatal("statement failed: %s", qPrintable(q.lastError().text()));
    }

    Database &db_;
    // Fixed at construction, so every movement of one poster carries the same date.
    const QString today_ = QDate::currentDate().toString(Qt::ISODate);
    QSqlQuery readPending_, deletePending_, readCounter_, numberUsed_, writeCounter_, readArticle_,
        moveDepot_, sumDepot_, writeArticle_, insertMovement_;
};

// The journal already holds `existing` movements: numbers 1 to existing,
// then a leftover shorter number and one of another form.
void fillJournal(Database &db, int existing)
{
    // Zero or fewer leaves the journal empty.
    if (existing <= 0)
        return;
    Transaction tx(db);
    QSqlQuery q(db.connection());
    q.prepare(
        QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Type_Mvt, Date_Mvt, Code_Article, Quantite, "
                       "Code_Depot) VALUES (?, ?, 'E', '2024-01-02', ?, 1, 'D1')"));
    const auto insert = [&](int row, const QString &number) {
        q.bindValue(0, row);
        q.bindValue(1, number);
        q.bindValue(2, articleCode(row % kArticles + 1));
        if (!q.exec())
            qFatal("journal insert failed");
    };
    // Rows 1 to existing get six-digit numbers; 1000 gives 000001 to 001000, then row 1001 holds
    // "99" and row 1002 "TR-1". The numbers grow past six digits beyond 999999, so 1000000 is
    // written as "1000000".
    for (int i = 1; i <= existing; ++i)
        insert(i, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
    insert(existing + 1, QStringLiteral("99"));
    insert(existing + 2, QStringLiteral("TR-1"));
    tx.commit();
}

// Builds one posting per line with the same depot, price, label, operation, document and date as
// RawPoster uses, so both ways write equivalent movements.
std::vector<TDataModule1::StockPosting> postingsOf(const std::vector<Line> &lines)
{
    std::vector<TDataModule1::StockPosting> out;
    out.reserve(lines.size());
    for (const Line &l : lines) {
        TDataModule1::StockPosting p;
        p.CodeArticle = l.code;
        p.CodeDepot = QStringLiteral("D1");
        p.TypeMvt = l.typeMvt;
        p.Quantite = l.quantite;
        p.Pu = 6.0;
        p.Libelle = QStringLiteral("Livraison");
        p.Operation = QStringLiteral("A");
        p.Valider = true;
        p.LigneId = l.ligneId;
        p.NumPiece = QStringLiteral("BL0001");
        p.DatePiece = QDate(2024, 6, 3);
        p.EncoursId = l.encoursId;
        out.push_back(p);
    }
    return out;
}

// The four ways timed: raw SQL with one commit per line or 100 lines per commit, and the data
// layer's single and batched postings.
enum class Way { RawPerLine, RawBatched, PostingPerLine, PostingBatched };

// Runs one way on a fresh folder under `root` whose journal holds `existing`
// movements; returns the seconds the postings took.
double runWay(const QString &root, const QString &name, int count, int existing, Way way)
{
    // Each run gets its own folder, removed at the end once the database is closed.
    QDir(root).mkpath(name);
    TDataModule1 module;
    module.mydb.setDirectory(root + QLatin1Char('/') + name);
    module.mydb.open();
    Database &db = module.mydb;
    const std::vector<Line> lines = fill(db, count);
    fillJournal(db, existing);
    // Runs after the journal is filled, before any posting.
    tdv::data::seedMovementCounter(db);
    const std::vector<TDataModule1::StockPosting> postings = postingsOf(lines);
    QElapsedTimer timer;
    // Only the postings are timed; filling, the journal and the posting list are built before the
    // clock starts.
    timer.start();
    switch (way) {
    case Way::RawPerLine:
    case Way::RawBatched: {
        RawPoster raw(db);
        // The four tables stay locked for the whole raw run.
        tdv::db::TableLocks locks(db, {QStringLiteral("encours_stock"), QStringLiteral("Article"),
                                       QStringLiteral("Mvt_Stk"), QStringLiteral("det_dep")});
        // With 5000 lines, batched means 50 outer transactions of 100; the last batch is cut at
        // the end of the list by the min in the inner loop.
        const size_t perCommit = way == Way::RawBatched ? 100 : 1;
        for (size_t first = 0; first < lines.size(); first += perCommit) {
            Transaction tx(db);
            for (size_t i = first; i < std::min(lines.size(), first + perCommit); ++i) {
                if (way == Way::RawBatched) {
                    // The inner Transaction, opened inside the batch's, gives each line its own
                    // savepoint.
                    Transaction line(db);
                    raw.post(lines[i]);
                    line.commit();
                } else {
                    raw.post(lines[i]);
                }
            }
            tx.commit();
        }
        break;
    }
    case Way::PostingPerLine: {
        // The run object lasts through the loop; single postings are not checked one by one, and
        // the counts after the switch catch any line left unposted.
        TDataModule1::PostingRun run(module);
        for (const TDataModule1::StockPosting &p : postings)
            module.PostStockMovement(p);
        break;
    }
    case Way::PostingBatched:
        // The batched call returns one outcome per posting; any refused posting ends the process.
        for (const auto &outcome : module.PostStockMovements(postings))
            if (!outcome.posted())
                qFatal("posting refused: %s", qPrintable(outcome.Error));
        break;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Every pending row must be gone and the journal must hold count rows plus the existing ones
    // and their two extra rows: 5000 lines on 1000 existing movements give 6002.
    const int left = db.scalar(QStringLiteral("SELECT COUNT(*) FROM encours_stock")).toInt();
    const int journal = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk")).toInt();
    const int expected = count + (existing > 0 ? existing + 2 : 0);
    if (left != 0 || journal != expected)
        qFatal("postings incomplete: %d pending, %d movements", left, journal);
    db.close();
    QDir(root + QLatin1Char('/') + name).removeRecursively();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The server switch is read before the application and before the positional arguments below.
    const bool onServer = tdv::bench::takeServerSwitch(argc, argv);
    QApplication app(argc, argv);
    // A missing value gives 5000 lines; non-numeric text parses to 0.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    // Each way runs this many times on a fresh folder; the best time counts,
    // so that other work on the machine weighs as little as it can.
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    // The size of the large journal, 1 000 000 by default.
    const int million = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 1000000;
    QTemporaryDir dir;
    const QString root = dir.path();
    tdv::os::setProgramFolder(root);
    AppDir = root + QLatin1Char('/');
    tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
    Edition = QStringLiteral("expert");
    // Both globals are set before any module is built.
    StockNegatif = false;

    int folderNo = 0;
    // Runs a way `times` times, each on a new folder f1, f2 and so on, and returns the lowest
    // seconds.
    const auto best = [&](Way way, int existing, int times) {
        double seconds = 1e9;
        for (int round = 0; round < times; ++round)
            seconds =
                std::min(seconds, runWay(root, QStringLiteral("f%1").arg(++folderNo), count, existing, way));
        return seconds;
    };
    const double rawLine = best(Way::RawPerLine, 0, rounds);
    const double rawBatch = best(Way::RawBatched, 0, rounds);
    const double postLine = best(Way::PostingPerLine, 0, rounds);
    const double postBatch = best(Way::PostingBatched, 0, rounds);
    const double atThousand = best(Way::PostingBatched, 1000, rounds);
    // The million-movement cases run at most two rounds.
    const double atMillion = best(Way::PostingBatched, million, std::min(rounds, 2));
    const double rawAtThousand = best(Way::RawBatched, 1000, rounds);
    const double rawAtMillion = best(Way::RawBatched, million, std::min(rounds, 2));

    // Lines posted per second for a duration in seconds.
    const auto rate = [&](double s) { return count / s; };
    // The target is printed beside the batched ratio only; the exit status is 0 whatever the
    // ratios are.
    const double target = onServer ? 3 : 2;
    std::printf("engine                                    : %s\n", onServer ? "PostgreSQL" : "SQLite");
    std::printf("lines                                     : %d (best of %d rounds)\n", count, rounds);
    std::printf("one commit per line  raw SQL              : %8.3f s %9.0f lines/s\n", rawLine,
                rate(rawLine));
    std::printf("                     PostStockMovement    : %8.3f s %9.0f lines/s  ratio %.2f\n", postLine,
                rate(postLine), postLine / rawLine);
    std::printf("batched (100/commit) raw SQL              : %8.3f s %9.0f lines/s\n", rawBatch,
                rate(rawBatch));
    std::printf("                     PostStockMovements   : %8.3f s %9.0f lines/s  ratio %.2f (target at "
                "most %.0f)\n",
                postBatch, rate(postBatch), postBatch / rawBatch, target);
    std::printf("batched run, %7d movements existing   : %8.3f s %9.0f lines/s  (raw SQL %.0f lines/s)\n",
                1000, atThousand, rate(atThousand), rate(rawAtThousand));
    std::printf("batched run, %7d movements existing   : %8.3f s %9.0f lines/s  (raw SQL %.0f lines/s)\n",
                million, atMillion, rate(atMillion), rate(rawAtMillion));
    // Each slowdown is the million-movement time over the thousand-movement time, for the batched
    // posting and for batched raw SQL.
    std::printf("slowdown at %d movements                 : posting %.2f, raw SQL %.2f (target: no more than "
                "raw SQL's)\n",
                million, atMillion / atThousand, rawAtMillion / rawAtThousand);
    // How many times faster the batched run is than one commit per line.
    std::printf("batched run against one commit per line   : %.1fx faster\n", postLine / postBatch);
    return 0;
}
