// The stock side of the article card: figures, warehouse rows, the
// warehouse commands and the PAMP correction, on two articles and two
// warehouses so that a command touching the wrong row shows.

#include "datalayer/articles/ArticleStock.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "stock_fixture.h"

#include <QSqlQuery>

using tdv::data::ArticleStock;
using tdv::data::StockRefusal;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

namespace {

// Works on two articles and two warehouses. det_dep rows 1 and 2 hold A1 (7) and A2 (4) in D1, and
// row 3 holds A2 with 0 in D2. Row 3 is the only row that placing, removing and storage places may
// act on without a refusal.
class ArticleStockTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // Level 5 is the highest any command below asks for (the PAMP correction), so every
        // command passes the access check unless a test lowers it.
        UserLevel = 5;
        addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
        addArticle({1, QStringLiteral("A1"), 7, 5, 5, 9});
        addArticle({2, QStringLiteral("A2"), 4, 6, 6, 11});
        setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 7);
        setDepotStock(2, QStringLiteral("D1"), QStringLiteral("A2"), 4);
        setDepotStock(3, QStringLiteral("D2"), QStringLiteral("A2"), 0);
    }
    // Adds a pending line to encours_stock. As the figures below show, type "S" counts as pending
    // for clients and "E" as pending from suppliers.
    void pending(int articleId, const char *type, double quantity)
    {
        sql(QStringLiteral("INSERT INTO encours_stock (article_id, type_mvt, quantite) VALUES (?, ?, ?)"),
            {articleId, QString::fromLatin1(type), quantity});
    }
    // The Trans journal in Numero order. Each accepted command adds one line there, and a refused
    // or failed one adds none.
    QStringList journal()
    {
        QStringList out;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT Transaction_type FROM Trans ORDER BY Numero")))
            out << r.at(0).toString();
        return out;
    }
    // The det_dep line numbers of an article, taken through articleWarehouses, so they also follow
    // its exact-code matching.
    QList<int> rowsOf(const char *article)
    {
        QList<int> out;
        for (const tdv::data::ArticleWarehouse &w :
             tdv::data::articleWarehouses(db(), QString::fromLatin1(article)))
            out << w.numLigne;
        return out;
    }
    // The database opened under the name "quelsor" through Session1. The PAMP tests edit its users
    // table to control how many users are connected.
    tdv::db::Database &common() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }
};

// Theoretical stock is real minus pending for clients plus pending from suppliers: A1 gives 3 − (6
// + 4) + 4 = −3, and A2 gives 4 − 1 + 20 = 23. For an unmanaged or unknown article every pending
// figure and the theoretical stock stay 0.
TEST_F(ArticleStockTest, TheoreticalStockIsSignedAndPerArticle)
{
    // A1: 3 in stock, 10 ordered by clients over two lines, 4 from suppliers.
    sql("UPDATE Article SET Stock_actuel = 3 WHERE Num_Ligne = 1");
    pending(1, "S", 6);
    pending(1, "S", 4);
    pending(1, "E", 4);
    // A2's own pending lines must not reach A1's figures.
    pending(2, "S", 1);
    pending(2, "E", 20);
    // A3 is inserted with its stock not managed, so its pending line of 5 must not reach its
    // figures.
    addArticle({3, QStringLiteral("A3"), 2, 0, 0, 0, 0, QStringLiteral("D1"), false});
    pending(3, "S", 5);

    struct Case {
        int id;
        bool managed;
        double real, client, supplier, theoretical;
    } cases[] = {
        {1, true, 3, 10, 4, -3},
        {2, true, 4, 1, 20, 23},
        {3, false, 2, 0, 0, 0}, // stock not managed: nothing pending is counted
        {99, false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Article 99 does not exist, and its figures come back all zero with managed false rather
        // than failing.
        const tdv::data::StockFigures f = tdv::data::articleStockFigures(db(), c.id);
        EXPECT_EQ(f.managed, c.managed);
        EXPECT_DOUBLE_EQ(f.real, c.real);
        EXPECT_DOUBLE_EQ(f.pendingClient, c.client);
        EXPECT_DOUBLE_EQ(f.pendingSupplier, c.supplier);
        EXPECT_DOUBLE_EQ(f.theoretical, c.theoretical);
    }
}

// Rows come in warehouse-code order (D0, D1, D2). A row whose warehouse no longer exists keeps an
// empty name, and the storage place shows its label and id.
TEST_F(ArticleStockTest, WarehouseRowsAreTheArticlesOwnWithNamesAndPlaces)
{
    sql("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES (5, 'R1', 'D2', "
        "'Rayon 1')");
    // Row 3 (A2 in D2) gets place 5 and limits 1 and 9, which the checks on rows[2] read back.
    sql("UPDATE det_dep SET EMPL_ID = 5, Stock_Min = 1, Stock_Max = 9 WHERE num_ligne = 3");
    // A row in a warehouse that has since been deleted keeps showing.
    setDepotStock(4, QStringLiteral("D0"), QStringLiteral("A2"), 2);

    const auto rows = tdv::data::articleWarehouses(db(), QStringLiteral("A2"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].codeDepot, QStringLiteral("D0"));
    EXPECT_TRUE(rows[0].nomDepot.isEmpty());
    EXPECT_EQ(rows[1].codeDepot, QStringLiteral("D1"));
    EXPECT_EQ(rows[1].nomDepot, QStringLiteral("Central"));
    EXPECT_DOUBLE_EQ(rows[1].stock, 4);
    EXPECT_EQ(rows[2].numLigne, 3);
    EXPECT_EQ(rows[2].emplacement, QStringLiteral("Rayon 1"));
    EXPECT_EQ(rows[2].emplacementId, 5);
    EXPECT_DOUBLE_EQ(rows[2].minimum, 1);
    EXPECT_DOUBLE_EQ(rows[2].maximum, 9);
    EXPECT_EQ(rowsOf("A1"), QList<int>{1});
    // Article codes are compared exactly here, unlike the search, so "a1" finds no row.
    EXPECT_TRUE(tdv::data::articleWarehouses(db(), QStringLiteral("a1")).isEmpty()) << "codes are exact";
}

// A placement adds a det_dep row with stock 0 and one journal line. Each refusal below leaves both
// the row count and the journal unchanged.
TEST_F(ArticleStockTest, PlacingAddsOneEmptyRowAndJournalsIt)
{
    ArticleStock stock(*module);
    // The new row is numbered 4, after the three rows of SetUp.
    ASSERT_EQ(stock.placeInWarehouse(QStringLiteral("A1"), QStringLiteral("D2")), StockRefusal::None);
    EXPECT_EQ(rowsOf("A1"), (QList<int>{1, 4}));
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).toDouble(), 0);
    EXPECT_EQ(journal(), QStringList{QStringLiteral("Ajout dépôt D2 : A1")});

    // The cases cover a repeat of the placement just made, a placement already present from SetUp,
    // an unknown warehouse and an unknown article.
    const struct {
        const char *article, *depot;
        StockRefusal refusal;
    } refused[] = {
        {"A1", "D2", StockRefusal::AlreadyPlaced},
        {"A2", "D1", StockRefusal::AlreadyPlaced},
        {"A1", "D9", StockRefusal::UnknownWarehouse},
        {"A9", "D2", StockRefusal::UnknownArticle},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(c.article) + "/" + c.depot);
        EXPECT_EQ(stock.placeInWarehouse(QString::fromLatin1(c.article), QString::fromLatin1(c.depot)),
                  c.refusal);
    }
    EXPECT_EQ(count("det_dep"), 4);
    EXPECT_EQ(journal().size(), 1);
}

// Any nonzero stock keeps the row, whatever its sign or size (even 0.0001). Only a row at exactly
// 0 is removed, and only that removal is journaled.
TEST_F(ArticleStockTest, ARowHoldingStockEitherWayIsKept)
{
    ArticleStock stock(*module);
    const struct {
        double stock;
        StockRefusal refusal;
    } cases[] = {{5, StockRefusal::HoldsStock},
                 {-2, StockRefusal::HoldsStock},
                 {0.0001, StockRefusal::HoldsStock},
                 {0, StockRefusal::None}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stock);
        // Row 10 is deleted and created again on each pass, so each case starts from a single row
        // with its own stock.
        sql("DELETE FROM det_dep WHERE num_ligne = 10");
        setDepotStock(10, QStringLiteral("D2"), QStringLiteral("A1"), c.stock);
        EXPECT_EQ(stock.removeFromWarehouse(QStringLiteral("A1"), 10), c.refusal);
        EXPECT_EQ(value("SELECT COUNT(*) FROM det_dep WHERE num_ligne = 10").toInt(),
                  c.refusal == StockRefusal::None ? 0 : 1);
    }
    EXPECT_EQ(journal(), QStringList{QStringLiteral("Retrait dépôt D2 : A1")});
    // Another article's row is not reached through this one, and a row
    // already gone says so.
    EXPECT_EQ(stock.removeFromWarehouse(QStringLiteral("A1"), 3), StockRefusal::RowGone);
    // Row 10 was removed by the last case, so asking again reports RowGone rather than success.
    EXPECT_EQ(stock.removeFromWarehouse(QStringLiteral("A1"), 10), StockRefusal::RowGone);
    // Row 3 belongs to A2, and removing it through A1 left it in place.
    EXPECT_EQ(rowsOf("A2"), (QList<int>{2, 3}));
}

// When the engine refuses a write, the command shows the engine's text in a box, logs it under the
// card's handler name and ends in SilentAbort. The row stays and nothing is journaled.
TEST_F(ArticleStockTest, AnEngineErrorIsShownLoggedAndNeverJournalled)
{
    // The engine refuses the delete itself.
    tdv::test::refuseStatements(db(), "refuse_delete", "BEFORE DELETE ON det_dep", "disk refused");
    ArticleStock stock(*module);
    // The delete of row 3 would otherwise succeed, since that row holds 0.
    EXPECT_THROW(stock.removeFromWarehouse(QStringLiteral("A2"), 3), tdv::SilentAbort);
    EXPECT_EQ(rowsOf("A2"), (QList<int>{2, 3}));
    EXPECT_TRUE(journal().isEmpty());
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("disk refused")));
    // The log line names the handler, which is how the failing command can be found in the error
    // log.
    EXPECT_TRUE(errorLog().contains(QStringLiteral("TfmArticle.cmdSupprimerDepotClick")));

    // The insert is refused too, and the placement leaves A1 with its single row.
    tdv::test::refuseStatements(db(), "refuse_insert", "BEFORE INSERT ON det_dep", "no room");
    EXPECT_THROW(stock.placeInWarehouse(QStringLiteral("A1"), QStringLiteral("D2")), tdv::SilentAbort);
    EXPECT_EQ(rowsOf("A1"), QList<int>{1});
    EXPECT_TRUE(journal().isEmpty());
}

// A second session holds det_dep and Mvt_Stk locked. A user below the required level gets the
// access box without the busy tables being reached. At the level, the command fails on the busy
// table, which shows the level check runs before any lock is taken.
TEST_F(ArticleStockTest, TheLevelIsCheckedBeforeTheLocks)
{
    // Opened on the company folder, so its table locks are seen by the module's session.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    other.lockTable(QStringLiteral("det_dep"));
    other.lockTable(QStringLiteral("Mvt_Stk"));
    ArticleStock stock(*module);

    // Each command with the level it demands: 4 for the warehouse commands and 5 for the PAMP
    // correction.
    struct Command {
        const char *name;
        int level;
        std::function<void()> run;
    } commands[] = {
        {"place", 4, [&] { stock.placeInWarehouse(QStringLiteral("A1"), QStringLiteral("D2")); }},
        {"remove", 4, [&] { stock.removeFromWarehouse(QStringLiteral("A2"), 3); }},
        {"main", 4, [&] { stock.setMainWarehouse(QStringLiteral("A2"), QStringLiteral("D2")); }},
        {"place row", 4, [&] { stock.assignStoragePlace(QStringLiteral("D2"), {3}, 0); }},
        {"pamp", 5, [&] { stock.correctPamp(QStringLiteral("A1")); }},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.name);
        // One level short: the access box, whatever the tables' state.
        UserLevel = quint16(c.level - 1);
        // boxes is cleared so the check below sees only the access box of this command.
        boxes.clear();
        EXPECT_THROW(c.run(), tdv::SilentAbort);
        ASSERT_EQ(boxes.size(), 1);
        // The access box names the level that is required.
        EXPECT_TRUE(boxes[0].text.contains(QString::number(c.level)));
        // At the level: the busy table, nothing written.
        UserLevel = quint16(c.level);
        // At the right level, the only acceptable outcome is a TableBusy engine error. A command
        // that ran to the end would have written while another session held the table.
        try {
            c.run();
            ADD_FAILURE() << "ran while a table was busy";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::TableBusy);
        }
    }
    // Neither the refused nor the busy commands wrote a row or a journal line.
    EXPECT_EQ(count("det_dep"), 3);
    EXPECT_TRUE(journal().isEmpty());
}

// Outside the commercial edition, the main warehouse must be one that holds a det_dep row of the
// article. Setting it changes Code_depot in both Article and Stocks for that article only.
TEST_F(ArticleStockTest, MainWarehouseMustHoldTheArticleOutsideCommercial)
{
    // A2 gets a Stocks row so the test can see its Code_depot follow the change.
    sql("INSERT INTO Stocks (Num_Ligne, Code_article, Code_depot) VALUES (2, 'A2', 'D1')");
    ArticleStock stock(*module);
    // A1 has no row in D2, so D2 is refused even though the warehouse exists.
    EXPECT_EQ(stock.setMainWarehouse(QStringLiteral("A1"), QStringLiteral("D2")),
              StockRefusal::NotInWarehouse);
    EXPECT_EQ(stock.setMainWarehouse(QStringLiteral("A1"), QStringLiteral("D9")),
              StockRefusal::UnknownWarehouse);
    // A2 has row 3 in D2, so the change is accepted.
    ASSERT_EQ(stock.setMainWarehouse(QStringLiteral("A2"), QStringLiteral("D2")), StockRefusal::None);
    EXPECT_EQ(value("SELECT Code_depot FROM Article WHERE Num_Ligne = 2").toString(), QStringLiteral("D2"));
    EXPECT_EQ(value("SELECT Code_depot FROM Stocks WHERE Num_Ligne = 2").toString(), QStringLiteral("D2"));
    EXPECT_EQ(value("SELECT Code_depot FROM Article WHERE Num_Ligne = 1").toString(), QStringLiteral("D1"));

    // The commercial edition keeps one stock without rows per warehouse, so the same A1/D2 change
    // that was refused above now passes.
    Edition = QStringLiteral("commercial"); // one stock, no rows per warehouse
    EXPECT_EQ(stock.setMainWarehouse(QStringLiteral("A1"), QStringLiteral("D2")), StockRefusal::None);
    EXPECT_EQ(value("SELECT Code_depot FROM Article WHERE Num_Ligne = 1").toString(), QStringLiteral("D2"));
}

// Place 5 belongs to D2, place 6 to D1, and place 7 (empty CODE_DEPOT) to no warehouse. Rows 3 and
// 4 are D2's, and row 2 is D1's.
TEST_F(ArticleStockTest, AStoragePlaceGoesToEveryRowOrNone)
{
    sql("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES "
        "(5, 'R1', 'D2', 'Rayon 1'), (6, 'Q1', 'D1', 'Quai'), (7, 'V', '', 'Volant')");
    setDepotStock(4, QStringLiteral("D2"), QStringLiteral("A1"), 1);
    ArticleStock stock(*module);
    // Reads a row's EMPL_ID. A null reads as 0 through toInt, which is how "no place" shows.
    auto place = [&](int line) {
        return value("SELECT EMPL_ID FROM det_dep WHERE num_ligne = ?", {line}).toInt();
    };

    // One call sets the place on several rows of the same warehouse.
    ASSERT_EQ(stock.assignStoragePlace(QStringLiteral("D2"), {3, 4}, 5), StockRefusal::None);
    EXPECT_EQ(place(3), 5);
    EXPECT_EQ(place(4), 5);
    // Row 2 has no place, and the update reached only the listed rows.
    EXPECT_EQ(place(2), 0) << "D1's row of A2 untouched";

    // Each refusal leaves row 3 at place 5, even when only one listed row is at fault.
    const struct {
        QList<int> rows;
        int place;
        StockRefusal refusal;
    } refused[] = {
        {{3}, 6, StockRefusal::PlaceElsewhere}, // a place of D1 for a row of D2
        {{3}, 42, StockRefusal::UnknownPlace},
        {{3, 2}, 7, StockRefusal::RowGone}, // row 2 is D1's: all or nothing
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.place);
        EXPECT_EQ(stock.assignStoragePlace(QStringLiteral("D2"), c.rows, c.place), c.refusal);
        EXPECT_EQ(place(3), 5);
    }
    // The lookup offers D2's places and those of no warehouse, by label.
    const auto lookup = [&](bool restrict) {
        QStringList labels;
        // storagePlaceLookupSql binds the warehouse as param1 only when restricted. Each result is
        // "id:label", in label order.
        QSqlQuery q = db().run(tdv::data::storagePlaceLookupSql(restrict),
                               restrict ? QVariantMap{{QStringLiteral("param1"), QStringLiteral("D2")}}
                                        : QVariantMap{});
        while (q.next())
            labels << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return labels;
    };
    // Restricted to D2, the lookup gives D2's place and the place of no warehouse. D1's Quai is
    // left out.
    EXPECT_EQ(lookup(true), (QStringList{"5:Rayon 1", "7:Volant"}));
    EXPECT_EQ(lookup(false), (QStringList{"6:Quai", "5:Rayon 1", "7:Volant"}));
    // A place of no warehouse fits any; 0 takes the place away.
    EXPECT_EQ(stock.assignStoragePlace(QStringLiteral("D2"), {3}, 7), StockRefusal::None);
    // Place 7 belongs to no warehouse and is accepted for a D2 row.
    EXPECT_EQ(place(3), 7);
    // Place 0 takes the row's place away instead of being refused as unknown.
    EXPECT_EQ(stock.assignStoragePlace(QStringLiteral("D2"), {4}, 0), StockRefusal::None);
    EXPECT_EQ(place(4), 0);
}

// Gives A1 two stock movements and one invoice line, and A2 one of each, all at costs below A1's
// purchase price of 9. The common users table is left with admin alone connected, which is what
// the correction demands.
class PampCorrectionTest : public ArticleStockTest {
protected:
    void SetUp() override
    {
        ArticleStockTest::SetUp();
        // Movements and invoice lines of both articles, at costs that differ
        // from A1's purchase price (9).
        sql("INSERT INTO Mvt_Stk (Num_Mvt, Code_Article, Pu_Ht, Pamp_Avant_Mvt, Pamp_Apres_Mvt) VALUES "
            "('1', 'A1', 4, 3, 5), ('2', 'A1', 6, 5, 5.5), ('3', 'A2', 7, 6, 6)");
        sql("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Pamp) VALUES (1, 1, 'A1', 5), "
            "(2, 1, 'A2', 6)");
        // Only admin remains, and the update below marks it connected, so exactly one user is
        // counted.
        common().exec("DELETE FROM users WHERE UserName <> 'admin'");
        common().exec("UPDATE users SET Connected = ?", {true});
    }
    // Flattens every column of every row into one list, row by row, so several columns can be
    // compared at once.
    QList<double> column(const char *sql)
    {
        QList<double> out;
        for (const QVariantList &r : db().rows(QString::fromLatin1(sql)))
            for (const QVariant &v : r)
                out << v.toDouble();
        return out;
    }
    QList<double> a1Everywhere()
    {
        // A1's movements are ordered by Num_Mvt so the nine values always come in the order of
        // a1Before.
        return column("SELECT Pu_Ht, Pamp_Avant_Mvt, Pamp_Apres_Mvt FROM Mvt_Stk WHERE Code_Article = 'A1' "
                      "ORDER BY "
                      "Num_Mvt") +
               column("SELECT Pamp FROM facture_ligne WHERE Code_article = 'A1'") +
               column("SELECT PAMP, PU_REVIENT FROM Article WHERE Num_Ligne = 1");
    }
    // A2 has a single movement, so its query needs no ORDER BY.
    QList<double> a2Everywhere()
    {
        return column("SELECT Pu_Ht, Pamp_Avant_Mvt, Pamp_Apres_Mvt FROM Mvt_Stk WHERE Code_Article = 'A2'") +
               column("SELECT Pamp FROM facture_ligne WHERE Code_article = 'A2'") +
               column("SELECT PAMP, PU_REVIENT FROM Article WHERE Num_Ligne = 2");
    }
    // A1's nine values in a1Everywhere order: Pu_Ht, before and after PAMP for movements 1 and 2,
    // then the invoice-line Pamp, then the article's PAMP and PU_REVIENT.
    const QList<double> a1Before{4, 3, 5, 6, 5, 5.5, 5, 5, 5};
    const QList<double> a2Before{7, 6, 6, 6, 6, 6};
};

TEST_F(PampCorrectionTest, RewritesTheArticleEverywhereWhenAlone)
{
    ArticleStock stock(*module);
    ASSERT_EQ(stock.correctPamp(QStringLiteral("A1")), StockRefusal::None);
    // Every one of the nine values becomes 9, A1's purchase price, while A2's values keep theirs.
    EXPECT_EQ(a1Everywhere(), QList<double>(9, 9.0));
    EXPECT_EQ(a2Everywhere(), a2Before);
    // An unknown article is refused after the level and user checks have passed.
    EXPECT_EQ(stock.correctPamp(QStringLiteral("A9")), StockRefusal::UnknownArticle);
}

TEST_F(PampCorrectionTest, RefusedUnlessAloneOrWhenTheUsersCannotBeCounted)
{
    ArticleStock stock(*module);
    // A second connected user makes the correction refuse before it writes anything.
    common().exec("INSERT INTO users (UserName, Level, Connected) VALUES ('paul', 3, ?)", {true});
    EXPECT_EQ(stock.correctPamp(QStringLiteral("A1")), StockRefusal::NotAlone);
    EXPECT_EQ(a1Everywhere(), a1Before);

    common().exec("DELETE FROM users WHERE UserName = 'paul'");
    // With the users table renamed, the count cannot be read. The correction treats that as not
    // alone and logs the failure under the menu handler's name.
    common().exec("ALTER TABLE users RENAME TO users_away");
    EXPECT_EQ(stock.correctPamp(QStringLiteral("A1")), StockRefusal::NotAlone);
    EXPECT_EQ(a1Everywhere(), a1Before);
    EXPECT_TRUE(errorLog().contains(QStringLiteral("TfmArticle.mnCorrigerPampClick")));
    // The table gets its name back once the unreadable case is done.
    common().exec("ALTER TABLE users_away RENAME TO users");
}

// The invoice lines are refused by the engine. Every A1 value, movements included, stays as it
// was, so the correction commits all or nothing, and the engine's text reaches the box.
TEST_F(PampCorrectionTest, AFailureOnTheInvoiceLinesUndoesTheMovementsToo)
{
    tdv::test::refuseStatements(db(), "refuse_lines", "BEFORE UPDATE ON facture_ligne", "locked page");
    ArticleStock stock(*module);
    EXPECT_THROW(stock.correctPamp(QStringLiteral("A1")), tdv::SilentAbort);
    EXPECT_EQ(a1Everywhere(), a1Before);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("locked page")));
}

} // namespace
