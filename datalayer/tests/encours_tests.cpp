// Pending stock: which document kind queues its lines, the rows a save
// writes and rewrites, composed articles, lines frozen once posted, deletion,
// renumbering, prices and the theoretical stock.
#include "stock_fixture.h"

#include "datalayer/schema/DocumentKind.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Query.h"
#include "platform/os/SilentAbort.h"

#include <QDateTime>

#include <functional>
#include <iterator>
#include <set>
#include <tuple>

namespace {

// Fixed document date shared by every save, posting and lookup in this file, so rows written and
// rows searched always carry the same date; a lookup with the day after must find nothing.
const QDate kDay(2024, 6, 3);

// Two warehouses whose names feed nom_depot, one client, one supplier and four articles. Article
// A's three prices are the 5, 4.5 and 4 that PriceOfAPendingLine expects for sales kinds. B is the
// article the tests treat as not stock-managed, and each test that needs it sets KIT's STOCK_GERE
// itself.
class Encours : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
        sql(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CL01', 'Dupont')"));
        sql(QStringLiteral("INSERT INTO Four (Code_four, nom) VALUES ('FR01', 'Grossiste')"));
        addArticle({1, QStringLiteral("A"), 20, 5, 4.5, 4});
        addArticle({2, QStringLiteral("B"), 20, 1, 1, 1, 0, QStringLiteral("D1"), false});
        addArticle({3, QStringLiteral("KIT"), 0, 9, 9, 9, 0, QStringLiteral("D1"), false, true});
        addArticle({4, QStringLiteral("P"), 20, 2, 2, 2});
        // A KIT is 2 A and 1 B, so in element mode a line of 3 kits queues 3 × 2 = 6 A, and B,
        // being unmanaged, queues nothing.
        sql(QStringLiteral("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES "
                           "(1, 'KIT', 'A', 2), (2, 'KIT', 'B', 1)"));
    }

    // Writes straight into the delivery lines table with no document edit involved, so the only
    // pending rows are those the module calls write.
    void addDeliveryLine(int line, const char *article, double qty, const char *depot = "D1",
                         const char *number = "BL0001")
    {
        sql(QStringLiteral(
                "INSERT INTO detail_livraison (num_ligne, Num_livraison, Code_article, Qte_livree, "
                "CODE_DEPOT) VALUES (?, ?, ?, ?, ?)"),
            {line, QString::fromLatin1(number), QString::fromLatin1(article), qty,
             QString::fromLatin1(depot)});
    }
    // The lines of a document as its card holds them.
    std::unique_ptr<tdv::db::Query> lines(const char *table, const char *numberField, const char *number)
    {
        // Table and number field are spliced into the text while the number itself is bound.
        // Ordering by num_ligne lets record positions match line order, which the recNo check
        // relies on.
        auto q = std::make_unique<tdv::db::Query>(&db(),
                                                  QStringLiteral("SELECT * FROM %1 WHERE %2 = :n ORDER BY "
                                                                 "num_ligne")
                                                      .arg(QLatin1String(table), QLatin1String(numberField)));
        q->setParam(QStringLiteral("n"), QString::fromLatin1(number));
        q->open();
        return q;
    }
    std::unique_ptr<tdv::db::Query> deliveryLines()
    {
        return lines("detail_livraison", "Num_livraison", "BL0001");
    }
    void saveDelivery()
    {
        auto q = deliveryLines();
        // Saves as kind BL for client CL01 with movement S, an exit from stock, so delivery lines
        // queue as pending exits.
        module->UpdateEncoursStock(*q, QStringLiteral("BL"), QStringLiteral("CL01"), QStringLiteral("BL0001"),
                                   QStringLiteral("S"), QString(), kDay);
    }
    // (ligne_id, article_id, quantite, nomenclature) of every pending row.
    using Row = std::tuple<int, int, double, QString>;
    // Returned as a set so that comparisons ignore row order. Two identical tuples would collapse
    // into one, so only distinct rows can be counted this way.
    std::set<Row> pendingRows()
    {
        std::set<Row> out;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT ligne_id, article_id, quantite, nomenclature "
                                      "FROM encours_stock")))
            out.insert({r[0].toInt(), r[1].toInt(), r[2].toDouble(), r[3].toString()});
        return out;
    }
};

// Text written in the nomenclature column of each row queued for an element of KIT rather than for
// the kit itself.
const QString kElementOfKit = QStringLiteral("Elément composant l'article : KIT");

// A pending row posted or deleted at the top of the table leaves its number
// behind: a posting screen still showing it never posts a newer row.
TEST_F(Encours, NumbersOfDeletedRowsAreNeverGivenAgain)
{
    // Writes one pending exit for the given line of article id 1, then reads back the id the table
    // gave it.
    auto write = [&](int line) {
        module->WriteEncoursStockLigne(line, 1, QStringLiteral("BL"), QStringLiteral("CL01"),
                                       QStringLiteral("BL0001"), UserName, {}, QStringLiteral("S"), {}, kDay,
                                       QDateTime::currentDateTime(), 2);
        return db()
            .scalar(QStringLiteral("SELECT encours_id FROM encours_stock WHERE ligne_id = ?"), {line})
            .toLongLong();
    };
    // All rows are deleted before the second write, so an id reused from an emptied table would
    // not be greater than the first.
    const qint64 first = write(1);
    sql(QStringLiteral("DELETE FROM encours_stock"));
    EXPECT_GT(write(2), first);
}

} // namespace

TEST_F(Encours, OnlyTheConfiguredStageQueuesItsLines)
{
    addDeliveryLine(1, "A", 2, "D1");
    addDeliveryLine(2, "P", 3, "D2");
    sql(QStringLiteral(
        "INSERT INTO detail_commande (num_ligne, Num_commande, Code_article, Qte_commande, code_depot) "
        "VALUES (10, 'CD0001', 'A', 5, 'D1')"));
    // stage is the sales validation setting, kind and mvt are passed to the save, and rows is the
    // count expected afterwards.
    struct Case {
        const char *stage, *kind, *mvt;
        int rows;
    };
    // Only a matching stage, kind and exit movement queue anything: COMMANDE with CC queues the
    // order's single line, LIVRAISON with BL queues both delivery lines, and each mismatch queues
    // none.
    const Case cases[] = {
        {"LIVRAISON", "CC", "S", 0},                              // an order while deliveries move stock
        {"FACTURE", "BL", "S", 0},   {"LIVRAISON", "BL", "E", 0}, // a delivery note never enters stock
        {"COMMANDE", "CC", "S", 1},  {"LIVRAISON", "BL", "S", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " " + c.kind + " " + c.mvt);
        // Cleared on each pass so every count reflects that case alone.
        sql(QStringLiteral("DELETE FROM encours_stock"));
        ValidationStockVente = QString::fromLatin1(c.stage);
        // The kind picks both the lines read and the document number passed.
        const bool order = QLatin1String(c.kind) == QLatin1String("CC");
        auto q = order ? lines("detail_commande", "Num_commande", "CD0001") : deliveryLines();
        module->UpdateEncoursStock(*q, QString::fromLatin1(c.kind), QStringLiteral("CL01"),
                                   QString::fromLatin1(order ? "CD0001" : "BL0001"),
                                   QString::fromLatin1(c.mvt), QString(), kDay);
        EXPECT_EQ(count("encours_stock"), c.rows);
    }
}

TEST_F(Encours, SavingADeliveryNoteWritesThenRewritesItsRows)
{
    addDeliveryLine(1, "A", 2, "D1");
    addDeliveryLine(2, "P", 3, "D2");
    // Two lines in two warehouses give two rows, one for each line.
    saveDelivery();
    const auto rows = db().rows(QStringLiteral(
        "SELECT ligne_id, type_piece, num_piece, date_piece, article_id, quantite, type_mvt, code_tiers, "
        "nom_tiers, "
        "code_depot, nom_depot, nomenclature, utilisateur, pu FROM encours_stock ORDER BY ligne_id"));
    ASSERT_EQ(rows.size(), 2u);
    const QStringList first{"1",    "BL",     "BL0001", "2024-06-03", "1", "2",     "S",
                            "CL01", "Dupont", "D1",     "Central",    "",  "marie", "5"};
    for (int i = 0; i < first.size(); ++i)
        EXPECT_EQ(rows[0][i].toString(), first[i]) << "column " << i;
    EXPECT_EQ(rows[1][9].toString(), QStringLiteral("D2"));
    EXPECT_DOUBLE_EQ(rows[1][5].toDouble(), 3);

    // The second save changes the rows in place.
    const auto ids = db().rows(QStringLiteral("SELECT encours_id FROM encours_stock ORDER BY ligne_id"));
    // Back-dates every row so the later check can tell that the second save stamped a new modified
    // time.
    sql(QStringLiteral("UPDATE encours_stock SET modified = '2020-01-01 08:00:00.000'"));
    sql(QStringLiteral("UPDATE detail_livraison SET Qte_livree = 7, CODE_DEPOT = 'D2' WHERE num_ligne = 1"));
    saveDelivery();
    const auto again = db().rows(QStringLiteral(
        "SELECT encours_id, quantite, code_depot, nom_depot, modified FROM encours_stock ORDER BY ligne_id"));
    ASSERT_EQ(again.size(), 2u);
    // Unchanged ids show the rows were updated in place rather than deleted and inserted again.
    EXPECT_EQ(again[0][0], ids[0][0]);
    EXPECT_EQ(again[1][0], ids[1][0]);
    EXPECT_DOUBLE_EQ(again[0][1].toDouble(), 7);
    // The warehouse name is looked up anew for the new code, so D2 becomes Annexe.
    EXPECT_EQ(again[0][3].toString(), QStringLiteral("Annexe"));
    EXPECT_FALSE(again[0][4].toString().startsWith(QLatin1String("2020")));
}

TEST_F(Encours, ComposedArticlesAndTheBillOfMaterialsMode)
{
    // One delivery line of 3 kits; a kit is 2 A (managed) and 1 B (not).
    addDeliveryLine(1, "KIT", 3);
    sql(QStringLiteral(
        "INSERT INTO detail_reception (num_ligne, Num_reception, Code_article, Qte_recu, CODE_DEPOT) "
        "VALUES (1, 'BR0001', 'KIT', 3, 'D1')"));
    // mode sets ModeGestionNomen, kitManaged sets KIT's STOCK_GERE, and reception saves the
    // supplier reception as an entry instead of the delivery.
    struct Case {
        const char *name;
        const char *mode;
        bool kitManaged;
        bool reception;
        std::set<Row> want;
    };
    // In mode v the delivery queues the elements: 3 kits × 2 A = 6, tagged with the kit text, and
    // the kit itself only when managed. In plain mode only a managed kit is queued. A reception in
    // mode v queues just the kit.
    const Case cases[] = {
        {"v, kit not managed", "v", false, false, {{1, 1, 6, kElementOfKit}}},
        {"v, kit managed", "v", true, false, {{1, 3, 3, QString()}, {1, 1, 6, kElementOfKit}}},
        {"plain, kit managed", "", true, false, {{1, 3, 3, QString()}}},
        {"plain, kit not managed", "", false, false, {}},
        {"v, supplier reception", "v", true, true, {{1, 3, 3, QString()}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM encours_stock"));
        ModeGestionNomen = QString::fromLatin1(c.mode);
        // The bool is bound as the new STOCK_GERE value.
        sql(QStringLiteral("UPDATE Article SET STOCK_GERE = ? WHERE Code_article = 'KIT'"), {c.kitManaged});
        if (c.reception) {
            auto q = lines("detail_reception", "Num_reception", "BR0001");
            module->UpdateEncoursStock(*q, QStringLiteral("BR"), QStringLiteral("FR01"),
                                       QStringLiteral("BR0001"), QStringLiteral("E"), QString(), kDay);
        } else {
            saveDelivery();
        }
        EXPECT_EQ(pendingRows(), c.want);
    }
}

TEST_F(Encours, APostedLineIsNeverRewritten)
{
    // With elements expanded and the kit managed, the three lines give four rows: P, A, the kit
    // and the kit's element A, which shares ligne_id 3.
    ModeGestionNomen = QStringLiteral("v");
    sql(QStringLiteral("UPDATE Article SET STOCK_GERE = 1 WHERE Code_article = 'KIT'"));
    addDeliveryLine(1, "P", 2);
    addDeliveryLine(2, "A", 3);
    addDeliveryLine(3, "KIT", 1);
    saveDelivery();
    ASSERT_EQ(count("encours_stock"), 4);

    // The pending-stock screen posts line 2, and the element A of the kit line.
    for (int line : {2, 3}) {
        TDataModule1::StockPosting p;
        p.CodeArticle = QStringLiteral("A");
        p.CodeDepot = QStringLiteral("D1");
        p.TypeMvt = QStringLiteral("S");
        p.Quantite = 1;
        p.LigneId = line;
        p.NumPiece = QStringLiteral("BL0001");
        p.DatePiece = kDay;
        p.EncoursId = value(QStringLiteral(
                                "SELECT encours_id FROM encours_stock WHERE ligne_id = ? AND article_id = 1"),
                            {line})
                          .toInt();
        module->PostStockMovement(p);
    }
    ASSERT_EQ(pendingRows(), (std::set<Row>{{1, 4, 2, QString()}, {3, 3, 1, QString()}}));

    // Every line now asks for 9, so a rewrite would show wherever it happened.
    sql(QStringLiteral("UPDATE detail_livraison SET Qte_livree = 9"));
    saveDelivery();
    // Line 1 follows the document; line 2 stays posted, and the kit line,
    // one of whose elements moved, keeps its row as it was.
    EXPECT_EQ(pendingRows(), (std::set<Row>{{1, 4, 9, QString()}, {3, 3, 1, QString()}}));

    auto q = deliveryLines();
    EXPECT_TRUE(module->IsLinePostedToStock(q.get(), 0, QStringLiteral("BL0001"), {}, kDay, false));
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_FALSE(
        module->IsLinePostedToStock(nullptr, 1, QStringLiteral("BL0001"), QStringLiteral("P"), kDay, true));
    // For the kit line the last argument decides the answer: false says not posted, true says
    // posted, as only its element moved.
    EXPECT_FALSE(module->IsLinePostedToStock(nullptr, 3, QStringLiteral("BL0001"), QStringLiteral("KIT"),
                                             kDay, false));
    EXPECT_TRUE(
        module->IsLinePostedToStock(nullptr, 3, QStringLiteral("BL0001"), QStringLiteral("KIT"), kDay, true));
    EXPECT_FALSE(module->IsLinePostedToStock(nullptr, 2, QStringLiteral("BL0001"), QStringLiteral("A"),
                                             kDay.addDays(1), true));
}

TEST_F(Encours, DeletingALineTakesAllItsRowsAndOnlyThem)
{
    ModeGestionNomen = QStringLiteral("v");
    sql(QStringLiteral("UPDATE Article SET STOCK_GERE = 1 WHERE Code_article = 'KIT'"));
    addDeliveryLine(1, "KIT", 1);
    addDeliveryLine(2, "A", 3);
    saveDelivery();
    ASSERT_EQ(count("encours_stock"), 3);

    // Another workstation posting holds the table: nothing goes, the box says why.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    other.lockTable(QStringLiteral("encours_stock"));
    // While the table is locked the delete returns 0, removes nothing and shows one message naming
    // the pending-stock table.
    EXPECT_EQ(module->DeleteEncoursStockLigne(1, QStringLiteral("BL"), QStringLiteral("BL0001"), {}, kDay),
              0);
    EXPECT_EQ(count("encours_stock"), 3);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QLatin1String("Encours des stocks")));
    other.unlockTable(QStringLiteral("encours_stock"));

    EXPECT_EQ(module->DeleteEncoursStockLigne(1, QStringLiteral("BL"), QStringLiteral("BL0001"), {}, kDay),
              2);
    EXPECT_EQ(pendingRows(), (std::set<Row>{{2, 1, 3, QString()}}));
    // The lock went with the call.
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("encours_stock")));
}

TEST_F(Encours, RenumberingAndMovingTouchOneDocumentKind)
{
    const QString insert =
        QStringLiteral("INSERT INTO encours_stock (ligne_id, type_piece, num_piece, date_piece, "
                       "code_tiers, article_id, code_depot) VALUES (?, ?, ?, ?, 'CL01', 1, 'D1')");
    // Two delivery rows and one invoice row share the same number, so renumbering has to filter on
    // the kind.
    sql(insert, {1, QStringLiteral("BL"), QStringLiteral("0007"), kDay});
    sql(insert, {2, QStringLiteral("BL"), QStringLiteral("0007"), kDay});
    sql(insert, {1, QStringLiteral("FC"), QStringLiteral("0007"), kDay}); // an invoice of the same number
    // Renumbers the BL rows of client CL01 from 0007 to 0012; the FC row with the same number
    // keeps it.
    module->UpdateNumPieceEncoursStock(QStringLiteral("0007"), QStringLiteral("0012"), QStringLiteral("CL01"),
                                       kDay, QStringLiteral("BL"));
    EXPECT_EQ(value(QStringLiteral(
                        "SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'BL' AND num_piece = '0012'"))
                  .toInt(),
              2);
    EXPECT_EQ(value(QStringLiteral("SELECT num_piece FROM encours_stock WHERE type_piece = 'FC'")).toString(),
              QStringLiteral("0007"));

    EXPECT_TRUE(module->UpdateDepotEncoursStock(1, QStringLiteral("BL"), {}, QStringLiteral("0012"),
                                                QStringLiteral("D2"), kDay));
    const auto inD2 = db().rows(QStringLiteral(
        "SELECT ligne_id || type_piece || ' ' || nom_depot FROM encours_stock WHERE code_depot = 'D2'"));
    ASSERT_EQ(inD2.size(), 1u);
    EXPECT_EQ(inD2[0].value(0).toString(), QStringLiteral("1BL Annexe"));
    EXPECT_FALSE(module->UpdateDepotEncoursStock(9, QStringLiteral("BL"), {}, QStringLiteral("0012"),
                                                 QStringLiteral("D2"), kDay));
}

TEST_F(Encours, PriceOfAPendingLine)
{
    // Line prices of a reception and of a purchase invoice, the latter with both a purchase price
    // and a cost price.
    sql(QStringLiteral("INSERT INTO detail_reception (num_ligne, Code_article, Pu) VALUES (5, 'A', 3.25)"));
    sql(QStringLiteral("INSERT INTO facture_ligne_achat (num_ligne, Code_article, Pu, pu_revient) VALUES "
                       "(6, 'A', 3.5, 3.75)"));
    struct Case {
        const char *kind, *typePu;
        int line;
        double want;
    };
    const Case cases[] = {
        {"BR", "PAMP", 5, 3.25}, {"FF", "REVIENT", 6, 3.75}, {"FF", "ACHAT", 6, 3.5},
        {"CC", "PAMP", 0, 5},    {"BL", "ACHAT", 0, 4},      {"FC", "REVIENT", 0, 4.5},
        {"CC", "AUTRE", 0, 0},   {"BR", "PAMP", 99, 0},      {"XX", "PAMP", 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.typePu);
        TypePuCalculPamp = QString::fromLatin1(c.typePu);
        EXPECT_DOUBLE_EQ(module->GetPuEncoursStock(QString::fromLatin1(c.kind), {}, {}, 1, c.line), c.want);
    }
    // A failing statement answers 0 as well.
    sql(QStringLiteral("DROP TABLE detail_reception"));
    EXPECT_DOUBLE_EQ(module->GetPuEncoursStock(QStringLiteral("BR"), {}, {}, 1, 5), 0);
}

TEST_F(Encours, TheoreticalStockFromPendingRows)
{
    // Stale values are seeded so the recomputation must overwrite them.
    sql(QStringLiteral(
        "UPDATE Article SET Stock_actuel = 2, En_Cde_Client = 8, Theorique = 1 WHERE Num_Ligne = 1"));
    // Pending exits total 4 + 1 = 5 and pending entries total 10.
    sql(QStringLiteral(
        "INSERT INTO encours_stock (article_id, quantite, type_mvt) VALUES (1, 4, 'S'), (1, 1, 'S'), "
        "(1, 10, 'E')"));
    int steps = 0;
    // The callback runs once for each progress step the recomputation reports.
    module->UpdateStockTheorique([&] { ++steps; });
    EXPECT_EQ(steps, 6);
    EXPECT_DOUBLE_EQ(articleValue("En_Cde_Client", QStringLiteral("A")), 5);
    EXPECT_DOUBLE_EQ(articleValue("En_Cde_Four", QStringLiteral("A")), 10);
    // Theoretical stock is stock − client orders + supplier orders: 2 − 5 + 10 = 7.
    EXPECT_DOUBLE_EQ(articleValue("Theorique", QStringLiteral("A")), 7);
    // Without pending rows: nothing ordered, the stock itself.
    EXPECT_DOUBLE_EQ(articleValue("En_Cde_Client", QStringLiteral("P")), 0);
    EXPECT_DOUBLE_EQ(articleValue("Theorique", QStringLiteral("P")), 20);

    // A trigger now rejects updates of Theorique, so the recomputation fails, logs under its
    // method name, shows one message and ends in SilentAbort.
    tdv::test::refuseStatements(db(), "refuse", "BEFORE UPDATE OF Theorique ON Article", "no");
    EXPECT_THROW(module->UpdateStockTheorique(), tdv::SilentAbort);
    EXPECT_TRUE(errorLog().contains(QLatin1String("TDataModule1.UpdateStockTheorique")));
    EXPECT_EQ(boxes.size(), 1);
}

// A posting run on another workstation holds the pending-stock table: every
// save that writes pending rows meets it busy and changes nothing; once the
// run is over the same save goes through.
TEST_F(Encours, SavesMeetAPostingRunsLock)
{
    // One row is saved, then the line changes, so any save that got through would show a different
    // set of rows.
    addDeliveryLine(1, "A", 2);
    saveDelivery();
    const auto before = pendingRows();
    ASSERT_EQ(before.size(), 1u);
    sql(QStringLiteral("UPDATE detail_livraison SET Qte_livree = 9 WHERE num_ligne = 1"));

    // The other connection's lock plays the part of a posting run in progress.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    other.lockTable(QStringLiteral("encours_stock"));
    // Every operation here writes pending rows and so must meet the lock.
    const std::function<void()> saves[] = {
        [&] { saveDelivery(); },
        [&] {
            module->WriteEncoursStockLigne(1, 1, QStringLiteral("BL"), QStringLiteral("CL01"),
                                           QStringLiteral("BL0001"), UserName, {}, QStringLiteral("S"), {},
                                           kDay, QDateTime::currentDateTime(), 9);
        },
        [&] {
            module->UpdateDepotEncoursStock(1, QStringLiteral("BL"), QStringLiteral("A"),
                                            QStringLiteral("BL0001"), QStringLiteral("D2"), kDay);
        },
        [&] {
            module->UpdateNumPieceEncoursStock(QStringLiteral("BL0001"), QStringLiteral("BL0002"),
                                               QStringLiteral("CL01"), kDay, QStringLiteral("BL"));
        },
    };
    // Each must throw TableBusy, leave the rows as they were and close its transaction.
    for (size_t i = 0; i < std::size(saves); ++i) {
        SCOPED_TRACE(i);
        try {
            saves[i]();
            ADD_FAILURE() << "saved while a posting run held the table";
        } catch (const tdv::db::EngineError &e) {
            EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
        }
        EXPECT_EQ(pendingRows(), before);
        EXPECT_FALSE(db().inTransaction());
    }
    // Deletion reports the busy table by returning 0 instead of throwing.
    EXPECT_EQ(module->DeleteEncoursStockLigne(1, QStringLiteral("BL"), QStringLiteral("BL0001"),
                                              QStringLiteral("A"), kDay),
              0);
    EXPECT_EQ(pendingRows(), before);

    // After the unlock the same save applies the quantity 9.
    other.unlockTable(QStringLiteral("encours_stock"));
    saveDelivery();
    EXPECT_EQ(pendingRows(), (std::set<Row>{{1, 1, 9.0, QString()}}));
}

// Whatever the document kind, a save brings the document's pending rows in
// step with its lines: a line given another article takes its row with it,
// a deleted line or one whose article is not stock-managed leaves none,
// quantities and warehouses follow, and a line whose stock has moved keeps
// its rows.
TEST_F(Encours, PendingRowsFollowTheirLinesForEveryKind)
{
    using Pending = std::tuple<int, int, double, QString>; // line, article id, quantity, warehouse
    // Rows of one kind only, so leftovers from earlier kinds in the loop do not count.
    const auto pendingOf = [&](const char *kind) {
        std::set<Pending> out;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT ligne_id, article_id, quantite, code_depot FROM encours_stock "
                                      "WHERE type_piece = ?"),
                       {QString::fromLatin1(kind)}))
            out.insert({r[0].toInt(), r[1].toInt(), r[2].toDouble(), r[3].toString()});
        return out;
    };
    // Each pending kind is saved with its own stage setting enabled: sales kinds set the sales
    // stage, all others the purchase stage.
    for (const char *code : {"CC", "BL", "FC", "CF", "BR", "FF"}) {
        SCOPED_TRACE(code);
        const tdv::data::DocumentKind *kind = tdv::data::pendingStockKind(QString::fromLatin1(code));
        ASSERT_NE(kind, nullptr);
        const bool sales = kind->stock == tdv::data::StockDirection::Out;
        (sales ? ValidationStockVente : ValidationStockAchat) = QString::fromLatin1(kind->pendingStage);
        const QString table = QString::fromLatin1(kind->linesTable);
        const QString number = QStringLiteral("DOC001");
        // Replaces a line by deleting and inserting it, writing the quantity into the kind's own
        // quantity column.
        const auto setLine = [&](int line, const char *article, double qty, const char *depot) {
            sql(QStringLiteral("DELETE FROM %1 WHERE num_ligne = ?").arg(table), {line});
            sql(QStringLiteral("INSERT INTO %1 (num_ligne, Code_article, %2, code_depot) VALUES (?, ?, ?, ?)")
                    .arg(table, QString::fromLatin1(kind->quantityField)),
                {line, QString::fromLatin1(article), qty, QString::fromLatin1(depot)});
        };
        // Rereads every line of the table, so the save sees deletions and new lines alike.
        const auto save = [&] {
            tdv::db::Query q(&db(), QStringLiteral("SELECT * FROM %1 ORDER BY num_ligne").arg(table));
            q.open();
            module->UpdateEncoursStock(q, QString::fromLatin1(code),
                                       sales ? QStringLiteral("CL01") : QStringLiteral("FR01"), number,
                                       kind->typeMvt(), QString(), kDay);
        };
        // The first save queues all four lines: A is article id 1 and P is id 4.
        setLine(1, "A", 2, "D1");
        setLine(2, "P", 3, "D2");
        setLine(3, "A", 1, "D1");
        setLine(5, "A", 4, "D1");
        save();
        EXPECT_EQ(pendingOf(code),
                  (std::set<Pending>{{1, 1, 2, "D1"}, {2, 4, 3, "D2"}, {3, 1, 1, "D1"}, {5, 1, 4, "D1"}}));
        // Line 5 has moved stock (as a kit's element would): it is frozen.
        sql(QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Code_Article, ligne_id, num_piece, "
                           "Date_Piece) VALUES (1, '000001', 'P', 5, ?, ?)"),
            {number, kDay});

        setLine(1, "P", 5, "D2");                                             // another article
        sql(QStringLiteral("DELETE FROM %1 WHERE num_ligne = 2").arg(table)); // deleted
        setLine(3, "B", 1, "D1");                                             // not stock-managed
        setLine(4, "A", 6, "D1");                                             // new
        setLine(5, "P", 9, "D2");                                             // frozen
        save();
        EXPECT_EQ(pendingOf(code), (std::set<Pending>{{1, 4, 5, "D2"}, {4, 1, 6, "D1"}, {5, 1, 4, "D1"}}));

        // Lines and stock movements are cleared so the next kind starts from an empty document.
        sql(QStringLiteral("DELETE FROM %1").arg(table));
        sql(QStringLiteral("DELETE FROM Mvt_Stk"));
    }
}
