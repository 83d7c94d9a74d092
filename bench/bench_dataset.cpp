// bench_dataset [--server STATE_FILE] [rows]
// Opens and walks a Mvt_Stk table of 100 000 rows (by default) through a
// dataset and through the raw SQLite C API on the same file, reading every
// field of every row both ways, and prints both times, their ratio and the
// resident memory the dataset walk added. Targets: ratio at most 2, memory
// for the dataset at most 150 MB. With --server the table is in a database on
// the PostgreSQL cluster and the raw walk reads it through libpq on the same
// connection the dataset uses (the result in one piece, every value read as
// text and numbers converted), beside the driver's forward-only query.
// Every walk is timed 5 times (after one untimed warm-up); the medians are
// compared.
#include "BenchServer.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Table.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

using namespace tdv::db;

namespace {

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void fill(Database &db, int rows)
{
    TableAdmin::createTable(db, *tdv::data::companySchema().table(QStringLiteral("Mvt_Stk")));
    Transaction tx(db);
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Date_Mvt, Type_Mvt, valider, Libelle, "
                             "Code_Article, Quantite, Pu_Ht, "
                             "Operation, Quantite_Stock, Pamp_Avant_Mvt, Pamp_Apres_Mvt, Code_Depot, "
                             "Quantite_Avant_Mvt, ligne_id, "
                             "num_piece, Date_Piece) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QDate base(2024, 1, 1);
    for (int i = 1; i <= rows; ++i) {
        const QString date = base.addDays(i % 365).toString(Qt::ISODate);
        const QVariantList values{i,
                                  QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                                  date,
                                  i % 2 ? QStringLiteral("E") : QStringLiteral("S"),
                                  i % 3 == 0 ? 1 : 0, // a flag is stored as 0/1 on both engines
                                  QStringLiteral("Mouvement de stock n° %1").arg(i),
                                  QStringLiteral("AR%1").arg(i % 5000, 4, 10, QLatin1Char('0')),
                                  double(i % 17) + 0.5,
                                  12.75 + i % 100,
                                  QStringLiteral("+"),
                                  double(i % 1000),
                                  10.25,
                                  10.5,
                                  QStringLiteral("DP0001"),
                                  double(i % 900),
                                  i,
                                  QStringLiteral("FC%1").arg(i % 9999),
                                  date};
        for (int k = 0; k < values.size(); ++k)
            q.bindValue(k, values[k]);
        if (!q.exec())
            qFatal("insert failed: %s", qPrintable(q.lastError().text()));
    }
    tx.commit();
}

// Every column read in its native form; the checksum keeps the loop honest.
double rawWalk(const QString &file, int *count)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, "SELECT * FROM Mvt_Stk ORDER BY Row_No", -1, &st, nullptr);
    double sum = 0;
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                sum += double(sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                sum += sqlite3_column_double(st, c);
                break;
            case SQLITE_TEXT:
                sum += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 0 : 1);
                break;
            default:
                break;
            }
        }
        ++n;
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    *count = n;
    return sum;
}

// What a value adds to a walk's checksum.
double weight(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString:
        return v.toString().size();
    case QMetaType::QDate:
        return v.toDate().day();
    case QMetaType::Bool:
        return v.toBool();
    default:
        return 0;
    }
}

// The server's raw walk: the driver's values, read once each.
double serverRawWalk(Database &db, int *count)
{
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM Mvt_Stk ORDER BY Row_No")))
        qFatal("raw walk failed");
    const int cols = q.record().count();
    double sum = 0;
    int n = 0;
    while (q.next()) {
        for (int c = 0; c < cols; ++c)
            sum += weight(q.value(c));
        ++n;
    }
    *count = n;
    return sum;
}

// The server's plainest walk: libpq on the dataset's own connection, the
// result in one piece, each value read once (numbers converted).
double libpqWalk(Database &db, int *count)
{
    const QVariant h = db.connection().driver()->handle();
    PGconn *conn = *static_cast<PGconn *const *>(h.constData());
    PGresult *res = PQexec(conn, "SELECT * FROM Mvt_Stk ORDER BY Row_No");
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        qFatal("libpq walk failed: %s", PQresultErrorMessage(res));
    const int rows = PQntuples(res), cols = PQnfields(res);
    std::vector<Oid> types(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c)
        types[size_t(c)] = PQftype(res, c);
    double sum = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (PQgetisnull(res, r, c))
                continue;
            const char *v = PQgetvalue(res, r, c);
            switch (types[size_t(c)]) {
            case 20: // int8, int2, int4, float4, float8, numeric
            case 21:
            case 23:
            case 700:
            case 701:
            case 1700:
                sum += std::strtod(v, nullptr);
                break;
            default:
                sum += QString::fromUtf8(v, PQgetlength(res, r, c)).size();
                break;
            }
        }
    PQclear(res);
    *count = rows;
    return sum;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median of 5 timed runs, in ms.
double timed(const std::function<void()> &walk)
{
    std::vector<double> ms;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        walk();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

double dataSetWalk(Database &db, int *count)
{
    Table t(&db, QStringLiteral("Mvt_Stk.db"));
    t.open();
    double sum = 0;
    int n = 0;
    const QList<Field *> fields = t.fields();
    for (t.first(); !t.eof(); t.next()) {
        for (Field *f : fields)
            sum += weight(f->value());
        ++n;
    }
    *count = n;
    return sum;
}

} // namespace

int main(int argc, char **argv)
{
    const bool onServer = tdv::bench::takeServerSwitch(argc, argv);
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    {
        Database db(nullptr, QStringLiteral("bench"));
        db.setDirectory(dir.path());
        db.open();
        fill(db, rows);
    }
    Database db(nullptr, QStringLiteral("bench"));
    db.setDirectory(dir.path());
    db.open();

    int rawCount = 0, dsCount = 0, driverCount = 0;
    const auto raw = [&] {
        if (onServer)
            libpqWalk(db, &rawCount);
        else
            rawWalk(db.filePath(), &rawCount);
    };
    // A first untimed pass warms the file cache (the server's buffers) for all.
    raw();
    const double rawMs = timed(raw);
    const double driverMs = onServer ? timed([&] { serverRawWalk(db, &driverCount); }) : 0;

    const long before = residentKb();
    QElapsedTimer first;
    first.start();
    dataSetWalk(db, &dsCount);
    const double firstMs = first.nsecsElapsed() / 1e6;
    const long after = residentKb();
    const double dsMs = timed([&] { dataSetWalk(db, &dsCount); });

    std::printf("engine: %s; medians of 5 walks\n", onServer ? "PostgreSQL" : "SQLite");
    std::printf("rows: raw %d, dataset %d\n", rawCount, dsCount);
    std::printf(onServer ? "raw libpq walk:        %.1f ms\n" : "raw SQLite C API walk: %.1f ms\n", rawMs);
    if (onServer)
        std::printf("driver query walk:     %.1f ms (Qt's forward-only query)\n", driverMs);
    std::printf("dataset walk:          %.1f ms (first walk %.1f ms)\n", dsMs, firstMs);
    std::printf("ratio dataset/raw:     %.2f (target <= 2)\n", dsMs / rawMs);
    std::printf("resident memory added by the first dataset walk: %.1f MB (target <= 150 MB); process total "
                "%.1f MB\n",
                (after - before) / 1024.0, after / 1024.0);
    return rawCount == dsCount && rawCount == rows ? 0 : 1;
}
