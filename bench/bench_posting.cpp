// bench_posting [lines] [rounds]
// Posts 10 000 pending-stock lines (by default) of 100 articles into stock
// through TDataModule1::PostStockMovement, one unit of work per line, and
// does the same inserts and updates on another folder as plain statements in
// one transaction. The postings run twice: as the pending-stock screen runs
// them (the tables locked for the run, statements kept prepared) and with
// the locks taken for each posting. Prints lines per second and the ratios
// to the plain statements, each way's best of a few rounds. Target: ratio at
// most 3.
#include "datalayer/SchemaCatalog.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/os/ProgramFolder.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::Transaction;

namespace {

constexpr int kArticles = 100;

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
    tdv::data::createCompanyTables(db);
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central')"));
    for (int i = 1; i <= kArticles; ++i) {
        db.exec(QStringLiteral(
                    "INSERT INTO Article (Num_Ligne, Code_article, Stock_actuel, PAMP, PU_REVIENT, "
                    "Pu_achat_HT, Pu_Vente_HT, Code_depot, STOCK_GERE) VALUES (?, ?, 1000, ?, ?, ?, ?, "
                    "'D1', 1)"),
                {i, articleCode(i), 5.0 + i % 7, 6.25 + i % 5, 6.0, 12.0});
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
    for (int i = 0; i < count; ++i) {
        Line l;
        l.articleId = i % kArticles + 1;
        l.code = articleCode(l.articleId);
        l.typeMvt = i % 3 == 0 ? QStringLiteral("E") : QStringLiteral("S");
        l.quantite = 1 + i % 9;
        l.ligneId = i + 1;
        l.encoursId = i + 1;
        q.addBindValue(l.encoursId);
        q.addBindValue(l.ligneId);
        q.addBindValue(l.articleId);
        q.addBindValue(l.quantite);
        q.addBindValue(l.typeMvt);
        if (!q.exec())
            qFatal("insert failed");
        lines.push_back(l);
    }
    tx.commit();
    return lines;
}

// The same writes as plain statements in one transaction: the article read
// for its stock and cost, the journal row, the article, the warehouse row,
// the journal row completed and the pending row deleted.
void rawPostings(Database &db, const std::vector<Line> &lines)
{
    Transaction tx(db);
    int number = 0;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString readArticle =
        QStringLiteral("SELECT Num_Ligne, Stock_actuel, PAMP, PU_REVIENT FROM Article WHERE ") +
        sameCode("Code_article");
    const QString insertMovement =
        QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Type_Mvt, Date_Mvt, Libelle, Operation, "
                       "Code_Article, Quantite, "
                       "Pu_Ht, Code_Depot, valider, ligne_id, num_piece, Date_Piece) VALUES (?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, "
                       "?)");
    const QString writeArticle =
        QStringLiteral("UPDATE Article SET Stock_actuel = ?, PAMP = ?, LAST_USED = ? WHERE Num_Ligne = ?");
    const QString writeDepot =
        QStringLiteral("UPDATE det_dep SET Stock_actuel = ? WHERE Code_depot = ? AND ") +
        sameCode("Code_article");
    const QString completeMovement =
        QStringLiteral("UPDATE Mvt_Stk SET Quantite_Avant_Mvt = ?, Quantite_Stock = ?, Pamp_Avant_Mvt = ?, "
                       "Pamp_Apres_Mvt = ? WHERE ") +
        sameCode("Num_Mvt");
    for (const Line &l : lines) {
        ++number;
        const QString num = QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
        QSqlQuery a = db.run(readArticle, {l.code, l.code});
        a.next();
        const double stock = a.value(1).toDouble();
        const Currency pamp = Currency::fromDouble(a.value(2).toDouble());
        const Currency pu = Currency::fromDouble(a.value(3).toDouble());
        a.finish();
        const bool in = l.typeMvt == QLatin1String("E");
        const Currency after =
            in && stock > 0 ? (pamp * stock + pu * l.quantite) / (stock + l.quantite) : pamp;
        const double newStock = in ? stock + l.quantite : std::max(0.0, stock - l.quantite);
        db.exec(insertMovement, {number, num, l.typeMvt, today, QStringLiteral("Livraison"),
                                 QStringLiteral("A"), l.code, l.quantite, 6.0, QStringLiteral("D1"), 1,
                                 l.ligneId, QStringLiteral("BL0001"), QStringLiteral("2024-06-03")});
        db.exec(writeArticle, {newStock, after.toDouble(), today, l.articleId});
        db.exec(writeDepot, {newStock, QStringLiteral("D1"), l.code, l.code});
        db.exec(completeMovement, {stock, newStock, pamp.toDouble(), after.toDouble(), num, num});
        db.exec(QStringLiteral("DELETE FROM encours_stock WHERE encours_id = ?"), {l.encoursId});
    }
    tx.commit();
}

// Posts every line through PostStockMovement on a fresh folder under `root`;
// returns the seconds the postings took. A run keeps the statements prepared;
// `screenLocks` also holds the tables' write locks for the whole run, as the
// pending-stock screen does, so that each posting only re-enters them.
double postAll(const QString &root, const QString &name, int count, bool screenLocks)
{
    QDir(root).mkpath(name);
    TDataModule1 module;
    module.mydb.setDirectory(root + QLatin1Char('/') + name);
    module.mydb.open();
    const std::vector<Line> lines = fill(module.mydb, count);
    QElapsedTimer timer;
    timer.start();
    {
        std::unique_ptr<tdv::db::TableLocks> locks;
        if (screenLocks)
            locks = std::make_unique<tdv::db::TableLocks>(
                module.mydb, QStringList{QStringLiteral("encours_stock"), QStringLiteral("Article"),
                                         QStringLiteral("Mvt_Stk"), QStringLiteral("det_dep")});
        TDataModule1::PostingRun run(module);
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
            module.PostStockMovement(p);
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const int left = module.mydb.scalar(QStringLiteral("SELECT COUNT(*) FROM encours_stock")).toInt();
    const int journal = module.mydb.scalar(QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk")).toInt();
    if (left != 0 || journal != count)
        qFatal("postings incomplete: %d pending, %d movements", left, journal);
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    // Each way runs this many times on a fresh folder; the best time counts,
    // so that other work on the machine weighs as little as it can.
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    QTemporaryDir dir;
    const QString root = dir.path();
    tdv::os::setProgramFolder(root);
    AppDir = root + QLatin1Char('/');
    tdv::db::EngineConfig::redirect(root + QStringLiteral("/engine.cfg"));
    Edition = QStringLiteral("expert");
    StockNegatif = false;

    double rawSeconds = 1e9, screenSeconds = 1e9, aloneSeconds = 1e9;
    for (int round = 0; round < rounds; ++round) {
        // The same writes as plain statements in one transaction.
        {
            const QString name = QStringLiteral("raw%1").arg(round);
            QDir(root).mkpath(name);
            Database db(nullptr, name);
            db.setDirectory(root + QLatin1Char('/') + name);
            db.open();
            const std::vector<Line> lines = fill(db, count);
            QElapsedTimer timer;
            timer.start();
            rawPostings(db, lines);
            rawSeconds = std::min(rawSeconds, timer.nsecsElapsed() / 1e9);
        }
        screenSeconds =
            std::min(screenSeconds, postAll(root, QStringLiteral("screen%1").arg(round), count, true));
        aloneSeconds =
            std::min(aloneSeconds, postAll(root, QStringLiteral("alone%1").arg(round), count, false));
    }

    std::printf("lines                                   : %d (best of %d rounds)\n", count, rounds);
    std::printf("raw SQL, one transaction                : %.3f s, %.0f lines/s\n", rawSeconds,
                count / rawSeconds);
    std::printf(
        "PostStockMovement, screen's run locks   : %.3f s, %.0f lines/s, ratio %.2f (target at most 3)\n",
        screenSeconds, count / screenSeconds, screenSeconds / rawSeconds);
    std::printf("PostStockMovement, locks per posting    : %.3f s, %.0f lines/s, ratio %.2f\n", aloneSeconds,
                count / aloneSeconds, aloneSeconds / rawSeconds);
    return 0;
}
