// Reports over tdv::db datasets: the adapter walks them and gives them back
// where the window left them.

#include "ReportTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/report/DataSetSource.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"

#include <QTemporaryDir>

using namespace tdv::report;
using namespace tdv::report::testing;
using tdv::db::DataSet;

namespace {

// Fixture giving every test a fresh temporary directory holding a database with five orders, where
// order c has c detail lines. That makes 1+2+3+4+5 = 15 lines, the count the first test checks.
class DataSetReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Static, so the counter keeps rising across tests: each SetUp opens its session under a
        // name not used earlier in the process (ReportTest1, ReportTest2, ...).
        static int counter = 0;
        session = std::make_unique<tdv::db::Session>(QStringLiteral("ReportTest%1").arg(++counter));
        db = std::make_unique<tdv::db::Database>(session.get(), QStringLiteral("Stock"));
        db->setDirectory(dir.path());
        db->open();
        db->exec(
            QStringLiteral("CREATE TABLE Commande(NUM_COMMANDE INTEGER, Client VARCHAR(30), Total MONEY)"));
        db->exec(QStringLiteral("CREATE UNIQUE INDEX \"Commande#pk\" ON Commande(NUM_COMMANDE)"));
        db->exec(QStringLiteral(
            "CREATE TABLE Detail(NUM_COMMANDE INTEGER, Num_Ligne SMALLINT, Article VARCHAR(20), "
            "PU MONEY)"));
        db->exec(QStringLiteral("CREATE UNIQUE INDEX \"Detail#pk\" ON Detail(NUM_COMMANDE, Num_Ligne)"));
        // A second index on the link column, the one the master-detail test selects by name before
        // setting its master fields.
        db->exec(QStringLiteral("CREATE INDEX \"Detail#NumCommande\" ON Detail(NUM_COMMANDE, Num_Ligne)"));
        for (int c = 1; c <= 5; ++c) {
            // Order c gets the total c * 1000.5. For order 1 that is 1000.5, which the "# ##0.00"
            // display format shows as "1 000.50".
            db->exec(QStringLiteral("INSERT INTO Commande VALUES (?, ?, ?)"),
                     {c, QStringLiteral("Client %1").arg(c), c * 1000.5});
            for (int l = 1; l <= c; ++l)
                db->exec(QStringLiteral("INSERT INTO Detail VALUES (?, ?, ?, ?)"),
                         {c, l, QStringLiteral("Art-%1-%2").arg(c).arg(l), l * 10.0});
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<tdv::db::Session> session;
    std::unique_ptr<tdv::db::Database> db;
};

// Counts notifications from the observed dataset. The first test expects no per-record
// notification during the report and at most one whole-dataset notification.
struct CountingObserver : tdv::db::DataSetObserver {
    int records = 0, changes = 0;
    void recordChanged() override { ++records; }
    void dataSetChanged() override { ++changes; }
};

// A master band over "Commandes", a detail band over "Lignes" and a footer. With the fixture's
// data the footer reads "5 commandes, dernière 5", the count of master records and the number of
// the last one.
Report ordersReport()
{
    Report r;
    ReportPage *p = r.addPage();
    Band *m = p->addBand(BandType::MasterData, QStringLiteral("Cde"), 8);
    m->setDataSet(QStringLiteral("Commandes"));
    m->addText(QStringLiteral("Num"), 0, 0, 60, 6,
               QStringLiteral("Cde [Commandes.NUM_COMMANDE] [Commandes.Client]"));
    m->addText(QStringLiteral("Total"), 100, 0, 40, 6, QStringLiteral("[Commandes.Total]"));
    Band *d = p->addBand(BandType::DetailData, QStringLiteral("Lig"), 6);
    d->setDataSet(QStringLiteral("Lignes"));
    d->addText(QStringLiteral("Art"), 10, 0, 60, 6, QStringLiteral("[Lignes.Article]"));
    Band *f = p->addBand(BandType::Footer, QStringLiteral("Pied"), 8);
    f->addText(QStringLiteral("Somme"), 0, 0, 100, 6,
               QStringLiteral("[COUNT(Cde)] commandes, dernière [Commandes.NUM_COMMANDE]"));
    return r;
}

} // namespace

TEST_F(DataSetReportTest, WalksMasterAndDetailAndGivesThePositionsBack)
{
    tdv::db::Table orders(db.get(), QStringLiteral("Commande.db"));
    tdv::db::Table lines(db.get(), QStringLiteral("Detail"));
    lines.setIndexName(QStringLiteral("NumCommande"));
    // The detail table is linked to the orders on NUM_COMMANDE, so walking the orders gives each
    // order only its own lines.
    lines.setMasterSource(&orders);
    lines.setMasterFields(QStringLiteral("NUM_COMMANDE"));
    orders.open();
    lines.open();
    orders.fieldByName(QStringLiteral("Total"))->setDisplayFormat(QStringLiteral("# ##0.00"));
    // Cursor positions taken before the report: order 3 and its second line. After preparation
    // both must be restored, and the restored line must be "Art-3-2".
    orders.setRecNo(3);
    lines.setRecNo(2);
    // The observer is attached after positioning, so only notifications caused by the report are
    // counted.
    CountingObserver watcher;
    orders.addObserver(&watcher);

    Report report = ordersReport();
    DataSetSource orderSource(QStringLiteral("Commandes"), &orders);
    DataSetSource lineSource(QStringLiteral("Lignes"), &lines);
    ReportEngine engine(report);
    engine.addDataSource(&orderSource);
    engine.addDataSource(&lineSource);
    const PreparedReport doc = engine.prepare();

    const QString text = doc.pageText(0);
    // Order 1's master text, its total in the field's display format, its one detail line, then
    // order 2's master text.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cde 1 Client 1\n1 000.50\nArt-1-1\nCde 2")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Art-5-5\n5 commandes, dernière 5")));
    EXPECT_EQ(text.count(QStringLiteral("Art-")), 15);

    // Back where the window left them, controls on again, and observers
    // told once rather than record by record.
    EXPECT_EQ(orders.recNo(), 3);
    EXPECT_EQ(lines.recNo(), 2);
    // The detail cursor is back on the right row of the restored master, not just at the right
    // record number.
    EXPECT_EQ(lines.fieldByName(QStringLiteral("Article"))->asString(), QStringLiteral("Art-3-2"));
    EXPECT_FALSE(orders.controlsDisabled());
    EXPECT_FALSE(lines.controlsDisabled());
    EXPECT_EQ(watcher.records, 0);
    EXPECT_LE(watcher.changes, 1);
    orders.removeObserver(&watcher);
}

// Only the current record (number 4) is reported, and only under the fields added to the source.
// Client is renamed "Nom du client" and NUM_COMMANDE keeps its name.
TEST_F(DataSetReportTest, CurrentRecordOnlyWithFieldsUnderOtherNames)
{
    tdv::db::Table orders(db.get(), QStringLiteral("Commande"));
    orders.open();
    orders.setRecNo(4);
    DataSetSource config(QStringLiteral("ParametreGlobaux"), &orders, DataSetSource::Range::CurrentRecord);
    config.addField(QStringLiteral("Client"), QStringLiteral("Nom du client"));
    config.addField(QStringLiteral("NUM_COMMANDE"));

    Report r;
    Band *m = r.addPage()->addBand(BandType::MasterData, QStringLiteral("M"), 6);
    m->setDataSet(QStringLiteral("ParametreGlobaux"));
    m->addText(QStringLiteral("T"), 0, 0, 100, 6,
               QStringLiteral("[<ParametreGlobaux.\"Nom du client\">] n° [ParametreGlobaux.NUM_COMMANDE]"));
    ReportEngine engine(r);
    engine.addDataSource(&config);
    // One record, so one line: "Client 4 n° 4". The table's cursor stays on record 4.
    EXPECT_EQ(engine.prepare().pageText(0), QStringLiteral("Client 4 n° 4"));
    EXPECT_EQ(orders.recNo(), 4);

    // A field left out is not there for the template.
    m->addText(QStringLiteral("Cache"), 0, 0, 100, 6, QStringLiteral("[ParametreGlobaux.Total]"));
    // Total was not added to the source, so the text "Cache" cannot be evaluated. The error names
    // that object, and the table's controls are enabled again afterwards.
    try {
        engine.prepare();
        FAIL() << "hidden field printed";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.objectName(), QLatin1String("Cache"));
    }
    EXPECT_FALSE(orders.controlsDisabled());

    // An empty dataset gives no record.
    db->exec(QStringLiteral("DELETE FROM Commande"));
    // The text that failed is removed first. With no rows there is no current record, so the
    // master band prints nothing and the page text is empty.
    orders.refresh();
    m->takeObject(m->findObject(QStringLiteral("Cache")));
    EXPECT_EQ(engine.prepare().pageText(0), QString());
}

TEST_F(DataSetReportTest, OpensAClosedQueryAndLeavesItOpen)
{
    tdv::db::Query q(db.get(),
                     QStringLiteral("SELECT NUM_COMMANDE, Client, Total FROM Commande WHERE Total > :m "
                                    "ORDER BY NUM_COMMANDE"));
    // With the bound value 2000, order 1 (1000.5) is left out and order 2 (2001) is kept, so the
    // source yields orders 2 to 5.
    q.setParam(QStringLiteral("m"), 2000);
    DataSetSource src(QStringLiteral("Commandes"), &q);
    // Total is hidden from the report's field list while the query's SQL still filters on it.
    src.hideField(QStringLiteral("Total"));
    EXPECT_FALSE(q.isActive());
    Report r;
    Band *m = r.addPage()->addBand(BandType::MasterData, QStringLiteral("M"), 6);
    m->setDataSet(QStringLiteral("Commandes"));
    m->addText(QStringLiteral("T"), 0, 0, 100, 6, QStringLiteral("[Commandes.NUM_COMMANDE]"));
    ReportEngine engine(r);
    engine.addDataSource(&src);
    EXPECT_EQ(engine.prepare().pageText(0), QStringLiteral("2\n3\n4\n5"));
    // The closed query was opened for the report and stays open afterwards, positioned on its
    // first record.
    EXPECT_TRUE(q.isActive());
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_FALSE(src.fieldNames().contains(QStringLiteral("Total")));
}
