// Walking a large table through a dataset against the raw SQLite walk, and
// the memory its records take.

#include "dataset_fixture.h"

#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

namespace tdv::db::testing {
namespace {

// Number of rows in the Big table; SetUp fills it and both tests check it.
constexpr int kRows = 100000;

class SpeedTest : public DataSetTest {
protected:
    // Builds Big with twenty columns (Id, four integers, five doubles, six texts, two dates, a
    // money and a boolean field) and a unique index on Id. It then loads kRows rows.
    void SetUp() override
    {
        DataSetTest::SetUp();
        QStringList cols{"Id INTEGER"};
        for (int i = 1; i <= 4; ++i)
            cols << QStringLiteral("N%1 INTEGER").arg(i);
        for (int i = 1; i <= 5; ++i)
            cols << QStringLiteral("D%1 DOUBLE").arg(i);
        for (int i = 1; i <= 6; ++i)
            cols << QStringLiteral("T%1 VARCHAR(30)").arg(i);
        cols << "Jour1 DATE" << "Jour2 DATE" << "Prix MONEY" << "Actif BOOLEAN";
        db->exec(QStringLiteral("CREATE TABLE Big(%1)").arg(cols.join(", ")));
        db->exec("CREATE UNIQUE INDEX \"Big#pk\" ON Big(Id)");
        // One marker per column, so each execute takes the twenty values bound below, in column
        // order.
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << "?";
        db->beginTransaction();
        QSqlQuery q(db->connection());
        q.prepare(QStringLiteral("INSERT INTO Big VALUES (%1)").arg(marks.join(',')));
        // Values follow from r: N_i = r * i % 1000 and D_i = r * 0.25 + i. For r = 10, N2 is 20
        // and D3 is 5.5.
        for (int r = 0; r < kRows; ++r) {
            q.addBindValue(r);
            for (int i = 1; i <= 4; ++i)
                q.addBindValue(r * i % 1000);
            for (int i = 1; i <= 5; ++i)
                q.addBindValue(r * 0.25 + i);
            for (int i = 1; i <= 6; ++i)
                q.addBindValue(QStringLiteral("texte %1 colonne %2").arg(r).arg(i));
            q.addBindValue("2024-03-05");
            q.addBindValue("1999-12-31");
            q.addBindValue(r * 1.5);
            q.addBindValue(r % 2);
            ASSERT_TRUE(q.exec());
        }
        db->commit();
    }

    // Every column of every row through the C API, in the table's key order.
    qint64 rawWalk(qint64 *checksum)
    {
        // Reads each row through the SQLite C API and folds every value into a checksum so that
        // each column is actually fetched. Integers count as they are, doubles truncated, and
        // texts as byte length plus first byte; other types add nothing. Returns the elapsed
        // nanoseconds.
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db->nativeHandle(), "SELECT * FROM Big ORDER BY Id", -1, &stmt, nullptr);
        const int n = sqlite3_column_count(stmt);
        qint64 sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(stmt, i);
                    break;
                case SQLITE_FLOAT:
                    sum += qint64(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_TEXT:
                    sum += sqlite3_column_bytes(stmt, i) + sqlite3_column_text(stmt, i)[0];
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
        *checksum = sum;
        return timer.nsecsElapsed();
    }

    // Every field of every record through a table.
    qint64 dataSetWalk(qint64 *rows)
    {
        // Opens the table and counts the valid values of every field of every record; the time
        // includes the open. Stores the record count through rows.
        QElapsedTimer timer;
        timer.start();
        Table t(db.get(), "Big");
        t.open();
        const QList<Field *> fields = t.fields();
        qint64 n = 0, sum = 0;
        for (; !t.eof(); t.next()) {
            for (Field *f : fields)
                sum += f->value().isValid() ? 1 : 0;
            ++n;
        }
        *rows = n;
        // Every column got a value in SetUp, so each field reads valid and the sum is rows times
        // fields.
        EXPECT_EQ(sum, n * fields.size());
        return timer.nsecsElapsed();
    }
};

// Reads the second field of /proc/self/statm, the resident page count, and turns it into bytes
// with a 4,096-byte page. Returns 0 when the file can't be opened.
qint64 residentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

// First in the suite: record memory is pooled for reuse once released, so a
// later measurement would see it already resident.
TEST_F(SpeedTest, AllRecordsFitWellUnderTheMemoryBudget)
{
    // Resident memory is taken before the open and again after it has loaded all records; the
    // difference must stay under 150 MB.
    const qint64 before = residentBytes();
    Table t(db.get(), "Big");
    t.open();
    EXPECT_EQ(t.recordCount(), kRows);
    const qint64 used = residentBytes() - before;
    std::printf("resident memory for %d records: %.1f MB\n", kRows, used / 1048576.0);
    EXPECT_LT(used, 150LL * 1024 * 1024);
}

TEST_F(SpeedTest, WalkingATableCostsAtMostTwiceTheRawWalk)
{
    qint64 checksum = 0, rows = 0;
    // The first walk's time is thrown away. The loop keeps the fastest of three runs of each walk
    // so that one slow pass doesn't decide the ratio.
    rawWalk(&checksum); // warm the page cache
    qint64 raw = std::numeric_limits<qint64>::max(), ds = raw;
    for (int i = 0; i < 3; ++i) {
        raw = std::min(raw, rawWalk(&checksum));
        ds = std::min(ds, dataSetWalk(&rows));
    }
    EXPECT_EQ(rows, kRows);
    // The timings go into the test report in whole milliseconds.
    RecordProperty("raw_ms", int(raw / 1000000));
    RecordProperty("dataset_ms", int(ds / 1000000));
    std::printf("raw walk %.1f ms, dataset walk %.1f ms, ratio %.2f\n", raw / 1e6, ds / 1e6, double(ds) / raw);
    // For example, a 400 ms raw walk allows the dataset walk up to 800 ms.
    EXPECT_LE(double(ds), 2.0 * double(raw));
}

} // namespace
} // namespace tdv::db::testing
