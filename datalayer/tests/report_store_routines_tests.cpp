// The report store's routines on their own (no window): links, duplication,
// import, the print queue, and the statements behind the pickers.
#include "datalayer/PickerQueries.h"
#include "datalayer/reports/ReportStore.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Query.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

using tdv::data::PickerShape;
using tdv::data::PickerSource;
using StoreOfReports = tdv::data::ReportStore;

// Fixture on the common database. It empties the template links and the templates, then builds a
// fresh ReportStore on that database. store_ is optional so the store is constructed only after
// the tables are emptied.
class ReportStoreRoutines : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The delivered templates are left out: each test lays out its own.
        db().exec(QStringLiteral("DELETE FROM actif_report"));
        db().exec(QStringLiteral("DELETE FROM Report"));
        store_.emplace(db());
    }
    tdv::db::Database &db() { return folder->common(); }
    // Adds a template with description d and returns its id. The ini contents are the main
    // contents plus -ini, so tests can tell the two columns apart after a copy. The trailing false
    // is passed through as given.
    int add(const char *name, const char *module, const QByteArray &contents = "xml")
    {
        return store_->addTemplate(QString::fromUtf8(name), QStringLiteral("d"), contents, contents + "-ini",
                                   QString::fromUtf8(module), false);
    }
    // Groups every row of actif_report by module, with ids in ascending order, so a test can
    // compare the whole link table in one assertion.
    QMap<QString, QList<int>> links()
    {
        QMap<QString, QList<int>> result;
        for (const QVariantList &row :
             db().rows(QStringLiteral("SELECT MODULE, REPORT_ID FROM actif_report ORDER BY REPORT_ID")))
            result[row[0].toString()] << row[1].toInt();
        return result;
    }
    // Builds a queued customer invoice for the given piece id, client code and folder alias. The
    // pages carry the client code so queued rows can be told apart later.
    StoreOfReports::QueuedDocument document(int pieceId, const char *client, const char *alias = "Test")
    {
        StoreOfReports::QueuedDocument d;
        d.alias = QString::fromUtf8(alias);
        d.pages = QByteArray("pages of ") + client;
        d.typePiece = QStringLiteral("FC");
        d.pieceId = pieceId;
        d.title = QStringLiteral("Facture client");
        d.userId = 1;
        d.numPiece = QStringLiteral("FC0001");
        d.datePiece = QDate(2026, 3, 1);
        d.codeTiers = QString::fromUtf8(client);
        d.nomTiers = QStringLiteral("Dupont");
        return d;
    }

    std::optional<StoreOfReports> store_;
};

TEST_F(ReportStoreRoutines, ActivationKeepsOneLinkPerModule)
{
    const int a = add("Facture A", "facture");
    const int b = add("Facture B", "facture");
    const int bl = add("BL", "livraison");
    QString name;
    struct Case {
        int id;
        StoreOfReports::Activation expected;
    };
    // The steps run in order. The first activation of a is Done and a second is AlreadyActive. b
    // is refused with ModuleLinked because facture already has a link. The delivery template links
    // its own module, and an unknown id is Gone.
    for (const Case &c :
         {Case{a, StoreOfReports::Activation::Done}, Case{a, StoreOfReports::Activation::AlreadyActive},
          Case{b, StoreOfReports::Activation::ModuleLinked}, Case{bl, StoreOfReports::Activation::Done},
          Case{999, StoreOfReports::Activation::Gone}})
        EXPECT_EQ(store_->activate(c.id, &name), c.expected) << c.id;
    EXPECT_EQ(links(), (QMap<QString, QList<int>>{{"facture", {a}}, {"livraison", {bl}}}));
    ASSERT_TRUE(store_->activeTemplate("facture"));
    EXPECT_EQ(store_->activeTemplate("facture")->name, QStringLiteral("Facture A"));
    EXPECT_FALSE(store_->activeTemplate("Facture")); // modules compare exactly

    // The chooser replaces every link of the module, a stray second one too.
    db().exec(QStringLiteral(
                  "INSERT INTO actif_report (REPORT_NAME, REPORT_ID, MODULE) VALUES ('x', ?, 'facture')"),
              {double(a)});
    EXPECT_TRUE(store_->makeOnlyActive(b, "facture"));
    EXPECT_FALSE(store_->makeOnlyActive(bl, "facture")); // not a template of that module
    EXPECT_FALSE(store_->makeOnlyActive(999, "facture"));
    EXPECT_EQ(links(), (QMap<QString, QList<int>>{{"facture", {b}}, {"livraison", {bl}}}));

    // saveActiveTemplate writes the XML of the module's active template, here b. A module with no
    // link returns false and stores nothing.
    EXPECT_TRUE(store_->saveActiveTemplate("facture", "edited"));
    EXPECT_EQ(store_->activeTemplate("facture")->xml, QByteArray("edited"));
    EXPECT_FALSE(store_->saveActiveTemplate("proforma", "lost"));
    // deactivate removes facture's link, leaving only livraison's.
    store_->deactivate(b, QStringLiteral("facture"));
    EXPECT_EQ(links(), (QMap<QString, QList<int>>{{"livraison", {bl}}}));
}

TEST_F(ReportStoreRoutines, DuplicationCopiesTheBytesUnderAFreeName)
{
    // The explicit length 10 keeps the embedded zero byte that a plain C-string constructor would
    // stop at.
    const QByteArray binary("\x00\x01 binary\xff", 10);
    const int src = add("Facture A", "facture", binary);
    add("Autre", "livraison");
    // The name Autre is already taken, even though it belongs to another module's template.
    EXPECT_EQ(store_->duplicate(src, "Autre", "x"), StoreOfReports::Duplication::NameUsed);
    EXPECT_EQ(store_->duplicate(999, "Nouveau", "x"), StoreOfReports::Duplication::Gone);
    // facture a is accepted beside Facture A, so the name check here compares letter case exactly.
    EXPECT_EQ(store_->duplicate(src, "facture a", "copie"), StoreOfReports::Duplication::Done);
    const auto row =
        db().rows(QStringLiteral("SELECT STORED_REPORT, INI_STORED_REPORT, MODULE, ACTIF_REPORT, "
                                 "DESCRIPTION, REPORT_ID FROM Report WHERE REPORT_NAME = 'facture a'"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toByteArray(), binary);
    EXPECT_EQ(row[0][1].toByteArray(), binary + "-ini");
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("facture"));
    // The copy is not active.
    EXPECT_FALSE(row[0][3].toBool());
    EXPECT_EQ(row[0][4].toString(), QStringLiteral("copie"));
    // The ids run src, then src + 1 for Autre, so the copy gets src + 2.
    EXPECT_EQ(row[0][5].toInt(), src + 2);
}

TEST_F(ReportStoreRoutines, ImportAfterEmptyingNeverReusesAKeyNorLeavesALink)
{
    const int a = add("Facture A", "facture");
    const int mine = add("Mon BL", "livraison");
    // Both templates are linked so that the replacing import below has links to drop.
    store_->activate(a);
    store_->activate(mine);
    const std::vector<StoreOfReports::SourceTemplate> sources = {
        {"Facture A", "livré", "facture", QByteArray("delivered A")},
        {"Twin", "livré", "proforma", QByteArray("t1")},
        {"Twin", "livré", "proforma", QByteArray("t2")},
    };
    // With false, the store is kept: a source whose name is already present is skipped, while
    // repeated names among the sources are each added.
    EXPECT_EQ(store_->importTemplates(sources, false), 2); // both twins, not the known name
    // A second identical run adds nothing because both twins are now present by name.
    EXPECT_EQ(store_->importTemplates(sources, false), 0);
    // With true, the store is emptied first and all three sources are added, and the links go with
    // the emptied templates.
    EXPECT_EQ(store_->importTemplates(sources, true), 3);
    EXPECT_TRUE(links().isEmpty());
    const auto rows =
        db().rows(QStringLiteral("SELECT REPORT_ID, STORED_REPORT, INI_STORED_REPORT FROM Report "
                                 "ORDER BY REPORT_ID"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_GT(rows[0][0].toInt(), mine + 2); // above every key used before emptying
    // The single byte array of a source fills both the template and its ini column.
    EXPECT_EQ(rows[0][1].toByteArray(), QByteArray("delivered A"));
    EXPECT_EQ(rows[0][2].toByteArray(), QByteArray("delivered A"));

    // A source that is not a database reaches the caller; the store is untouched.
    QDir(folder->root()).mkpath(QStringLiteral("Import"));
    QFile junk(folder->root() + QStringLiteral("/Import/tables.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a database at all, only text that is long enough to be read");
    junk.close();
    // readImportSource reads tables.sqlite in the given folder; a file that is not a database
    // raises EngineError.
    EXPECT_THROW(StoreOfReports::readImportSource(folder->root() + QStringLiteral("/Import")),
                 tdv::db::EngineError);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Report")).toInt(), 3);
}

TEST_F(ReportStoreRoutines, QueueReplacesOnlyTheSameDocument)
{
    // On an empty spl table the first queued document gets id 1.
    const int first = store_->queue(document(7, "CL1"));
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(store_->isQueued(document(7, "CL1")));
    EXPECT_FALSE(store_->isQueued(document(7, "cl1")));          // another client (exact codes)
    EXPECT_FALSE(store_->isQueued(document(7, "CL1", "Autre"))); // another folder
    // An exact client code comparison makes cl1 a different document, so it is queued beside row 1
    // as id 2.
    EXPECT_EQ(store_->queue(document(7, "cl1")), 2);
    EXPECT_EQ(store_->queue(document(7, "CL1")), 3); // replaces row 1
    // Row 1 was replaced by a new row with id 3 instead of being updated in place.
    const auto rows = db().rows(QStringLiteral("SELECT ID, CODE_TIERS FROM spl ORDER BY ID"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toInt(), 2);
    EXPECT_EQ(rows[1][0].toInt(), 3);
    ASSERT_TRUE(store_->queuedPages(3));
    EXPECT_EQ(store_->queuedPages(3)->pages, QByteArray("pages of CL1"));
    EXPECT_EQ(store_->queuedPages(3)->title, QStringLiteral("Facture client"));
    // queuedPages returns nothing for an id no longer in spl.
    EXPECT_FALSE(store_->queuedPages(1));

    // Several ids are deleted in one call.
    store_->deleteQueued({2, 3});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM spl")).toInt(), 0);
}

TEST_F(ReportStoreRoutines, QueueListFiltersAndSortsOnlyByItsColumns)
{
    // The delivered administrator; rows of unknown users are not listed.
    const int user = db().scalar(QStringLiteral("SELECT MIN(Number) FROM users")).toInt();
    // Three queued documents get ids 1 to 3: pieces 1 and 3 in folder Test and piece 2 in Autre.
    for (const auto &[piece, client, alias] :
         {std::tuple{1, "C2", "Test"}, std::tuple{2, "C1", "Autre"}, std::tuple{3, "C1", "Test"}}) {
        StoreOfReports::QueuedDocument d = document(piece, client, alias);
        d.userId = user;
        store_->queue(d);
    }
    tdv::db::Query q;
    // Collects the ID column of every row of q, from the first row to the end.
    const auto ids = [&q] {
        QList<int> result;
        for (q.first(); !q.eof(); q.next())
            result << q.fieldByName(QStringLiteral("ID"))->asInteger();
        return result;
    };
    // true lists every folder. The order 2, 3, 1 matches the client codes C1, C1, C2.
    store_->openQueue(q, true, {});
    EXPECT_EQ(ids(), (QList<int>{2, 3, 1}));
    // The sort text is not an allowed queue column, so it has no effect. The folder filter keeps
    // only Test's rows 3 and 1, in the default order.
    store_->openQueue(q, false, QStringLiteral("Test"), QStringLiteral("NOM_TIERS; DROP TABLE spl"));
    EXPECT_EQ(ids(), (QList<int>{3, 1}));
    // NOM_TIERS is not a queue sort field even on its own, so the text above could not have been
    // accepted.
    EXPECT_FALSE(StoreOfReports::isQueueSortField(QStringLiteral("NOM_TIERS")));
    // id in lower case is accepted and sorts row 1 before row 3.
    store_->openQueue(q, false, QStringLiteral("Test"), QStringLiteral("id"));
    EXPECT_EQ(ids(), (QList<int>{1, 3}));
    q.close();
}

TEST_F(ReportStoreRoutines, PickerStatementsBindValuesAndRefuseOtherNames)
{
    tdv::db::Database &company = folder->company();
    company.exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CL1', 'Dupont')"));
    company.exec(
        QStringLiteral("INSERT INTO Commande_Client (Num_Commande, Code_client) VALUES ('CC2', 'CL1'), "
                       "('CC1', 'GONE')"));
    const PickerSource orders{"Commande_Client", "Num_Commande", "nom",
                              "Client",          "Code_client",  "Code_client"};
    // The Search shape joins orders to clients on Code_client. CC1, whose client GONE does not
    // exist, still appears with an empty name, first in the result.
    const auto rows = company.rows(tdv::data::pickerSql(orders, PickerShape::Search));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("CC1")); // kept without its client
    EXPECT_TRUE(rows[0][1].toString().isEmpty());
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("Dupont"));
    // pickerName returns the joined client name for order key CC2.
    EXPECT_EQ(tdv::data::pickerName(company, orders, QStringLiteral("CC2")), QStringLiteral("Dupont"));
    const PickerSource clients{"Client", "Code_client", "nom"};
    // The key is bound as a value, so the quote characters match no row and the name is empty.
    EXPECT_EQ(tdv::data::pickerName(company, clients, QStringLiteral("CL1' OR '1'='1")), QString());

    PickerSource hostile = clients;
    // A filter field that is not a plain column name makes pickerSql throw before any SQL is run.
    hostile.filterField = QStringLiteral("nom = nom OR 1");
    EXPECT_THROW(tdv::data::pickerSql(hostile, PickerShape::List), tdv::db::EngineError);

    struct Case {
        const char *sql, *field, *expected;
    };
    // withOrderBy replaces only a top-level ORDER BY at the end. Quoted text and a subquery's own
    // ORDER BY are left as they are, and a statement without one gets it appended.
    for (const Case &c :
         {Case{"SELECT * FROM Article", "Code_article", "SELECT * FROM Article ORDER BY Code_article"},
          Case{"SELECT * FROM Article WHERE x = 'order by' ORDER BY a DESC", "b",
               "SELECT * FROM Article WHERE x = 'order by' ORDER BY b"},
          Case{"SELECT (SELECT 1 ORDER BY 1) AS y FROM t", "y",
               "SELECT (SELECT 1 ORDER BY 1) AS y FROM t ORDER BY y"}})
        EXPECT_EQ(tdv::data::withOrderBy(QString::fromUtf8(c.sql), QString::fromUtf8(c.field)),
                  QString::fromUtf8(c.expected));
    // A sort field that is not a plain name is refused with EngineError.
    EXPECT_THROW(tdv::data::withOrderBy(QStringLiteral("SELECT 1"), QStringLiteral("1; DELETE FROM t")),
                 tdv::db::EngineError);
}

// A queued document or template deleted at the top of its table leaves its
// number behind: a list still showing it never reaches a newer row.
TEST_F(ReportStoreRoutines, NumbersOfDeletedRowsAreNeverGivenAgain)
{
    const int queued = store_->queue(document(7, "CL1"));
    db().exec(QStringLiteral("DELETE FROM spl WHERE ID = ?"), {queued});
    // queued held the highest id when it was deleted, so handing out the maximum plus one would
    // have repeated it.
    EXPECT_GT(store_->queue(document(8, "CL2")), queued);

    // The same holds for template ids in Report.
    const int added = add("Facture A", "FC");
    db().exec(QStringLiteral("DELETE FROM Report WHERE REPORT_ID = ?"), {added});
    EXPECT_GT(add("Facture B", "FC"), added);
}

} // namespace
