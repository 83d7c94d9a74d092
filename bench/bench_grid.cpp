// Opening a grid on a large table: the time from opening the dataset to the
// first rows painted, and the process's resident memory.
//
//   bench_grid [rows]          (default 100000; runs offscreen)
//
// The table is built in a temporary folder in the engine's storage
// conventions (a stock-movement table of 18 columns), filled in one
// transaction, then opened through a Table, a DataSource and a DataGrid.

#include "platform/db/Database.h"
#include "platform/db/FieldType.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace tdv;

namespace {

// Returns the process's resident memory in KiB, read from the VmRSS line of /proc/self/status, or
// -1 when the file cannot be opened or holds no such line.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:    52344 kB" gives "    52344 kB" after mid(6), "52344 kB" once
    // trimmed, and "52344" as the first space-separated piece, so 52344; a line without digits
    // there gives 0.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// One column of the test table: its name, its engine field type, and a size that only the Alpha
// columns use (0 for the rest).
struct Column {
    const char *name;
    db::FieldType type;
    int size;
};

// The 18 columns in table order; the value list built for each row in buildTable follows this same
// order, so a column added here needs its value added there at the same place.
const Column kColumns[] = {
    {"Row_No", db::FieldType::AutoInc, 0},
    {"Num_Mvt", db::FieldType::Alpha, 10},
    {"Date_Mvt", db::FieldType::Date, 0},
    {"Type_Mvt", db::FieldType::Alpha, 1},
    {"valider", db::FieldType::Logical, 0},
    {"Libelle", db::FieldType::Alpha, 50},
    {"Code_Article", db::FieldType::Alpha, 25},
    {"Quantite", db::FieldType::Number, 0},
    {"Pu_Ht", db::FieldType::Currency, 0},
    {"Operation", db::FieldType::Alpha, 1},
    {"Quantite_Stock", db::FieldType::Number, 0},
    {"Pamp_Avant_Mvt", db::FieldType::Currency, 0},
    {"Pamp_Apres_Mvt", db::FieldType::Currency, 0},
    {"Code_Depot", db::FieldType::Alpha, 8},
    {"Quantite_Avant_Mvt", db::FieldType::Number, 0},
    {"ligne_id", db::FieldType::Long, 0},
    {"num_piece", db::FieldType::Alpha, 8},
    {"Date_Piece", db::FieldType::Date, 0},
};

// Creates Mvt_Stk from kColumns with a unique index on Row_No and an index on Code_Article, then
// inserts `rows` rows through one prepared statement.
void buildTable(db::Database &database, int rows)
{
    QStringList defs, names, marks;
    for (const Column &c : kColumns) {
        // Each definition reads "name type", the type text coming from declaredSqlType for the
        // column's field type and size.
        defs << QStringLiteral("%1 %2").arg(QString::fromLatin1(c.name), db::declaredSqlType(c.type, c.size));
        names << QString::fromLatin1(c.name);
        marks << QStringLiteral("?");
    }
    database.exec(QStringLiteral("CREATE TABLE Mvt_Stk(%1)").arg(defs.join(QStringLiteral(", "))));
    database.exec(QStringLiteral("CREATE UNIQUE INDEX \"Mvt_Stk#pk\" ON Mvt_Stk(Row_No)"));
    // The index names the collation NOCASE_FR, which the connection must know for this statement
    // to succeed.
    database.exec(
        QStringLiteral("CREATE INDEX \"Mvt_Stk#CodeArticle\" ON Mvt_Stk(Code_Article COLLATE NOCASE_FR)"));

    // All inserts share one transaction, committed after the last row.
    db::Transaction tx(database);
    QSqlQuery q(database.connection());
    q.prepare(QStringLiteral("INSERT INTO Mvt_Stk(%1) VALUES (%2)")
                  .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    const QDate start(2020, 1, 1);
    // Rows are numbered from 1 and Row_No takes i; dates cycle over 1500 days from the start date,
    // article codes over 2000 values (i = 2001 gives ART000001), depots over 5.
    for (int i = 1; i <= rows; ++i) {
        const QString date = start.addDays(i % 1500).toString(Qt::ISODate);
        // Bound by position, so this list must stay in kColumns order.
        const QVariantList values = {
            i,
            QStringLiteral("MV%1").arg(i, 8, 10, QLatin1Char('0')),
            date,
            QStringLiteral("E"),
            i % 3 != 0,
            QStringLiteral("Mouvement de stock numéro %1").arg(i),
            QStringLiteral("ART%1").arg(i % 2000, 6, 10, QLatin1Char('0')),
            double(i % 97) + 0.5,
            12.3456 + i % 50,
            QStringLiteral("+"),
            double(i % 1000),
            10.5,
            11.25,
            QStringLiteral("DEP%1").arg(i % 5),
            double(i % 900),
            i,
            QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
            date,
        };
        for (int c = 0; c < values.size(); ++c)
            q.bindValue(c, values[c]);
        // Any failed insert ends the process with status 2.
        if (!q.exec()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(q.lastError().text()));
            std::exit(2);
        }
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    // Runs offscreen unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;

    // The temporary folder and the database files in it are removed when dir goes out of scope at
    // the end of main.
    QTemporaryDir dir;
    db::Session session(QStringLiteral("Bench"));
    db::Database database(&session, QStringLiteral("bench"));
    database.setDirectory(dir.path());
    database.open();

    QElapsedTimer build;
    build.start();
    buildTable(database, rows);
    std::printf("table      : %d rows of %d columns built in %lld ms\n", rows, int(std::size(kColumns)),
                build.elapsed());
    // Memory after the build and before the table is opened, printed as the baseline.
    const long before = residentKiB();

    // The timed span covers opening the table, building the source and the grid, showing it, one
    // pass of the event loop and a grab of the viewport.
    QElapsedTimer t;
    t.start();
    db::Table table(&database, QStringLiteral("Mvt_Stk"));
    table.open();
    ui::DataSource source(&table);
    ui::DataGrid grid(&source, nullptr, QStringLiteral("grdMvtStk"));
    grid.resize(1200, 800);
    grid.show();
    QCoreApplication::processEvents();
    // Grabbing the viewport makes it paint, so the time includes the first rows actually drawn.
    const QImage shot = grid.viewport()->grab().toImage();
    const qint64 firstPaint = t.elapsed();

    // The model's row count is how many rows it has read so far, which can be far fewer than the
    // table holds.
    const int shown = grid.model()->rowCount();
    const QString firstCell = grid.model()->index(0, 1).data().toString();
    std::printf("first rows : %lld ms from open to painted (%d rows read, first \"%s\", %dx%d)\n", firstPaint,
                shown, qPrintable(firstCell), shot.width(), shot.height());
    std::printf("memory     : VmRSS %.1f MB (%.1f MB before opening)\n", residentKiB() / 1024.0,
                before / 1024.0);

    // For comparison: what reading everything costs (the grid never does
    // this by itself).
    t.restart();
    // Moving to the last row makes the table read through to the end, so the row count printed
    // next covers every row.
    table.last();
    grid.viewport()->grab();
    std::printf("last()     : %lld ms to read all %d rows and show the last one\n", t.elapsed(),
                grid.model()->rowCount());
    std::printf("memory     : VmRSS %.1f MB with every row read\n", residentKiB() / 1024.0);

    // Success needs some rows read, no more than the table holds, and a non-empty second cell in
    // the first row.
    const bool ok = shown > 0 && shown < rows + 1 && !firstCell.isEmpty();
    return ok ? 0 : 1;
}
