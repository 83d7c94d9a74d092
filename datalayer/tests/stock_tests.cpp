// Stock movements: the weighted average cost and the stock an entry or an
// exit leaves, the warehouse rows, the posting as one unit of work (nothing
// kept when a step fails, busy tables refused at once), the readers of
// available stock, and eight processes posting on one article at once.
#include "stock_fixture.h"

#include "platform/db/Currency.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using tdv::db::Currency;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

namespace {

const QDate kDay(2024, 6, 3);

TDataModule1::StockPosting entry(const QString &code, double qty, const QString &depot = QStringLiteral("D1"))
{
    TDataModule1::StockPosting p;
    p.CodeArticle = code;
    p.CodeDepot = depot;
    p.TypeMvt = QStringLiteral("E");
    p.Quantite = qty;
    p.Pu = 9.5;
    p.Libelle = QStringLiteral("Réception BR0007");
    p.Operation = QStringLiteral("A");
    p.DateMvt = kDay;
    p.Valider = true;
    p.LigneId = 41;
    p.NumPiece = QStringLiteral("BR0007");
    p.DatePiece = kDay.addDays(-2);
    return p;
}

} // namespace

// ---- stock and average cost ---------------------------------------------------------------------

TEST_F(StockTest, PostingMovesStockAndAverageCost)
{
    // Case fields: the article's stock, PAMP, landed cost and purchase price before the posting;
    // type 1 for an entry, anything else for an exit; the quantity; the two option flags; then the
    // stock and PAMP expected after, and wantBasis, the Pamp_Avant_Mvt the journal row must hold.
    struct Case {
        const char *name;
        double stock, pamp, puRevient, puAchat;
        int type;
        double qty;
        bool negatif, egalZero;
        double wantStock, wantPamp, wantBasis;
    };
    // Worked cases: 5 at cost 8 into 10 at 5 gives (50 + 40) / 15 = 6. An entry of 10 at no cost
    // gives 50 / 20 = 2.5. With PAMP and landed cost both 0, an exit takes its basis, 4, from the
    // purchase price. An entry into stock at or below zero sets the PAMP to the landed cost, while
    // the journal keeps the old PAMP as basis. 2 at 1.0001 into 1 at 1 gives 3.0002 / 3, rounded
    // to 1.0001.
    const Case cases[] = {
        {"entry averages", 10, 5, 8, 0, 1, 5, false, false, 15, 6, 5},
        {"exit keeps the cost", 10, 5, 8, 0, 2, 3, false, false, 7, 5, 5},
        {"exit from empty stock, PampEgalZero", 0, 5, 8, 0, 2, 2, false, true, 0, 0, 5},
        {"exit from empty stock keeps the basis", 0, 5, 8, 0, 2, 2, false, false, 0, 5, 5},
        {"exit below zero clamped", 2, 5, 8, 0, 2, 5, false, false, 0, 5, 5},
        {"exit below zero allowed", 2, 5, 8, 0, 2, 5, true, false, -3, 5, 5},
        {"basis from the purchase price", 10, 0, 0, 4, 2, 1, false, false, 9, 4, 4},
        {"entry at no cost", 10, 5, 0, 0, 1, 10, false, false, 20, 2.5, 5},
        {"entry into negative stock takes its cost", -5, 3, 10, 0, 1, 5, true, false, 0, 10, 3},
        {"entry into empty stock takes its cost", 0, 3, 10, 0, 1, 4, false, false, 4, 10, 3},
        {"average rounded to four decimals", 1, 1, 1.0001, 0, 1, 2, false, false, 3, 1.0001, 1},
        // Halves go to the even neighbour: (1 + 1.0001) / 2 = 1.00005,
        // (1.0002 + 1.0003) / 2 = 1.00025, and a stock value of 0.5 x 0.0005
        // = 0.00025 -> 0.0002 spread over 2 units -> 0.0001.
        {"half of the average down to even", 1, 1, 1.0001, 0, 1, 1, false, false, 2, 1, 1},
        {"half of the average to even", 1, 1.0002, 1.0003, 0, 1, 1, false, false, 2, 1.0002, 1.0002},
        {"half of the stock value to even", 0.5, 0.0005, 0, 0, 1, 1.5, false, false, 2, 0.0001, 0.0005},
    };
    // Every case runs under both editions. In "expert" the det_dep row must move with the article.
    // In "commercial" det_dep must stay empty.
    for (const char *edition : {"expert", "commercial"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(edition) + ": " + c.name);
            // Each case starts from empty tables, so the single journal row read afterwards is the
            // one this posting wrote.
            sql(QStringLiteral("DELETE FROM Article"));
            sql(QStringLiteral("DELETE FROM det_dep"));
            sql(QStringLiteral("DELETE FROM Mvt_Stk"));
            Edition = QString::fromLatin1(edition);
            StockNegatif = c.negatif;
            PampEgalZero = c.egalZero;
            addArticle({1, QStringLiteral("A1"), c.stock, c.pamp, c.puRevient, c.puAchat});
            const bool perWarehouse = Edition == QLatin1String("expert");
            // The warehouse row starts at the article's stock, so both totals must end at the same
            // expected value.
            if (perWarehouse)
                setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), c.stock);

            TDataModule1::StockPosting p = entry(QStringLiteral("A1"), c.qty);
            // Only the type changes. Quantity, warehouse and the helper's other fields stay as
            // built.
            p.TypeMvt = c.type == 1 ? QStringLiteral("E") : QStringLiteral("S");
            double pamp = 0;
            // The PAMP after the posting comes back through the out-parameter and must equal both
            // the article's column and the journal's Pamp_Apres_Mvt.
            module->PostStockMovement(p, &pamp);

            EXPECT_DOUBLE_EQ(pamp, c.wantPamp);
            EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("A1")), c.wantPamp);
            EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), c.wantStock);
            const auto mvt =
                db().rows(QStringLiteral("SELECT Quantite_Avant_Mvt, Quantite_Stock, Pamp_Avant_Mvt, "
                                         "Pamp_Apres_Mvt FROM Mvt_Stk"));
            // One posting writes exactly one journal row, holding the stock and PAMP before and
            // after it.
            ASSERT_EQ(mvt.size(), 1u);
            EXPECT_DOUBLE_EQ(mvt[0][0].toDouble(), c.stock);
            EXPECT_DOUBLE_EQ(mvt[0][1].toDouble(), c.wantStock);
            EXPECT_DOUBLE_EQ(mvt[0][2].toDouble(), c.wantBasis);
            EXPECT_DOUBLE_EQ(mvt[0][3].toDouble(), c.wantPamp);
            if (perWarehouse) {
                EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(),
                                 c.wantStock);
            } else {
                EXPECT_EQ(count("det_dep"), 0);
            }
        }
    }
    // No case raised a message box, not even the clamped exits or the exits from empty stock.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(StockTest, EveryEntryRewritesTheMarginAndExitsLeaveIt)
{
    // The commercial edition keeps no warehouse rows. The seventh addArticle field is the price
    // each margin is worked from, as the expected 50 = (12 - 8) x 100 / 8 shows.
    Edition = QStringLiteral("commercial");
    addArticle({1, QStringLiteral("A1"), 10, 5, 8, 0, 12});
    addArticle({2, QStringLiteral("A2"), 10, 5, 0, 0, 12});
    // (8.0001 - 8) x 100 / 8 = 0.00125: the half goes to the even 0.0012.
    addArticle({3, QStringLiteral("A3"), 10, 5, 8, 0, 8.0001});
    // 33 is a marker: any other value found later was written by a posting.
    sql(QStringLiteral("UPDATE Article SET Marge = 33"));
    for (const char *code : {"A1", "A2", "A3"}) {
        const QString c = QString::fromLatin1(code);
        // The exit goes first and must leave the marker. The entry that follows rewrites the
        // margin from price and landed cost.
        TDataModule1::StockPosting p = entry(c, 1);
        p.TypeMvt = QStringLiteral("S");
        module->PostStockMovement(p);
        EXPECT_DOUBLE_EQ(articleValue("Marge", c), 33) << code;
        module->PostStockMovement(entry(c, 1));
    }
    EXPECT_DOUBLE_EQ(articleValue("Marge", QStringLiteral("A1")), 50); // (12 - 8) x 100 / 8
    EXPECT_DOUBLE_EQ(articleValue("Marge", QStringLiteral("A2")), 0);  // no landed cost
    EXPECT_DOUBLE_EQ(articleValue("Marge", QStringLiteral("A3")), 0.0012);
}

TEST_F(StockTest, WarehouseRowsFollowTheEditions)
{
    // The "stock" and "expert" editions keep one det_dep row per warehouse; "commercial" keeps
    // none.
    for (const char *edition : {"stock", "expert", "commercial"}) {
        SCOPED_TRACE(edition);
        sql(QStringLiteral("DELETE FROM Article"));
        sql(QStringLiteral("DELETE FROM det_dep"));
        sql(QStringLiteral("DELETE FROM Mvt_Stk"));
        Edition = QString::fromLatin1(edition);
        addArticle({1, QStringLiteral("A1"), 10, 5, 5});
        const bool perWarehouse = Edition != QLatin1String("commercial");
        if (perWarehouse) {
            setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 4);
            setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A1"), 6);
        }
        // 5 enter into D1. The article goes 10 -> 15, and the journal's Quantite_Stock records
        // that article total, 15, not D1's 9. D2 must stay at 6.
        module->PostStockMovement(entry(QStringLiteral("A1"), 5));
        EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 15);
        EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Quantite_Stock FROM Mvt_Stk")).toDouble(), 15);
        if (perWarehouse) {
            EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 9);
            EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).toDouble(), 6);
        } else {
            EXPECT_EQ(count("det_dep"), 0);
        }
    }
}

TEST_F(StockTest, PostingWritesTheWholeSequence)
{
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    sql(QStringLiteral(
        "INSERT INTO encours_stock (encours_id, article_id, type_piece, ligne_id, quantite, type_mvt) VALUES "
        "(1, 1, 'BR', 41, 5, 'E'), (2, 1, 'BR', 42, 1, 'E')"));
    const int pending =
        value(QStringLiteral("SELECT encours_id FROM encours_stock WHERE ligne_id = 41")).toInt();

    // No warehouse row yet: the posting makes it, with the article's limits.
    TDataModule1::StockPosting p = entry(QStringLiteral("A1"), 5);
    p.EncoursId = pending;
    double pamp = 0;
    // An empty journal with no counter gives the first number, "000001", zero-padded to six
    // digits.
    EXPECT_EQ(module->PostStockMovement(p, &pamp), QStringLiteral("000001"));
    EXPECT_DOUBLE_EQ(pamp, 6); // (10 x 5 + 5 x 8) / 15
    const auto depot =
        db().rows(QStringLiteral("SELECT num_ligne, Stock_actuel, Stock_Min, Stock_Max FROM det_dep "
                                 "WHERE Code_depot = 'D1' AND Code_article = 'A1'"));
    ASSERT_EQ(depot.size(), 1u);
    EXPECT_EQ(depot[0][0].toInt(), 1);
    EXPECT_DOUBLE_EQ(depot[0][1].toDouble(), 5);
    EXPECT_DOUBLE_EQ(depot[0][2].toDouble(), 2);
    EXPECT_DOUBLE_EQ(depot[0][3].toDouble(), 50);

    const auto mvt =
        db().rows(QStringLiteral("SELECT Num_Mvt, Type_Mvt, Date_Mvt, Libelle, Operation, Code_Article, "
                                 "Quantite, Pu_Ht, Code_Depot, valider, ligne_id, num_piece, Date_Piece, "
                                 "Quantite_Avant_Mvt, Pamp_Avant_Mvt FROM Mvt_Stk"));
    ASSERT_EQ(mvt.size(), 1u);
    // Expected columns in the query's order. Date_Mvt is the movement day and Date_Piece is two
    // days before it, valider is stored as 1, and the stock and PAMP before the movement are 10
    // and 5. Comparing through toString makes 5.0 and 5 match whatever type the engine returns.
    const QVariantList want{QStringLiteral("000001"),
                            QStringLiteral("E"),
                            QStringLiteral("2024-06-03"),
                            QStringLiteral("Réception BR0007"),
                            QStringLiteral("A"),
                            QStringLiteral("A1"),
                            5.0,
                            9.5,
                            QStringLiteral("D1"),
                            1,
                            41,
                            QStringLiteral("BR0007"),
                            QStringLiteral("2024-06-01"),
                            10.0,
                            5.0};
    for (int i = 0; i < want.size(); ++i)
        EXPECT_EQ(mvt[0][i].toString(), want[i].toString()) << "column " << i;
    // The posted pending row went with the posting; the other stays.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE encours_id = ?"), {pending}).toInt(),
        0);
    EXPECT_EQ(count("encours_stock"), 1);

    // EncoursId 0 names no pending row. The posting goes through without one and takes the next
    // number.
    p.EncoursId = 0;
    EXPECT_EQ(module->PostStockMovement(p), QStringLiteral("000002"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(StockTest, AFailedStepLeavesNothingWritten)
{
    // Each case refuses one step of the posting through a trigger. label is the text the error log
    // must then carry for that step.
    struct Case {
        const char *name;
        const char *trigger;
        const char *label;
    };
    const Case cases[] = {
        {"article", "BEFORE UPDATE ON Article", "Module : TDataModule1.UpdateStock"},
        {"journal", "BEFORE INSERT ON Mvt_Stk", "Module : TDataModule1.MouvementStock : INSERT INTO Mvt_Stk"},
        {"warehouse", "BEFORE UPDATE ON det_dep", "Module : TDataModule1.UpdateStock : UPDATE det_dep"},
    };
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    sql(QStringLiteral(
        "INSERT INTO encours_stock (encours_id, article_id, type_piece, ligne_id, quantite, type_mvt) VALUES "
        "(1, 1, 'BR', 41, 5, 'E')"));
    const int pending = value(QStringLiteral("SELECT encours_id FROM encours_stock")).toInt();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // The log is removed first, so a label found in it was written by this case.
        QFile::remove(AppDir + QStringLiteral("ErrorLog.txt"));
        // The refusal is in force only around this one posting, so the checks below read the
        // tables freely.
        tdv::test::refuseStatements(db(), "refuse", QLatin1String(c.trigger), "refused by the test");
        TDataModule1::StockPosting p = entry(QStringLiteral("A1"), 5);
        // The pending row survives every failed case, so each case posts that same row again.
        p.EncoursId = pending;
        EXPECT_THROW(module->PostStockMovement(p), tdv::SilentAbort);
        tdv::test::dropRefusal(db(), "refuse");

        // Whichever step was refused, nothing remains. There is no journal row, the stock and PAMP
        // are unchanged, the warehouse row is unchanged and the pending row is still there.
        EXPECT_EQ(count("Mvt_Stk"), 0);
        EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
        EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("A1")), 5);
        EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 10);
        EXPECT_EQ(count("encours_stock"), 1);
        // Exactly one error box, holding the engine's message and the advice text.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].icon, tdv::ui::Icon::Error);
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String("refused by the test")));
        EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Si le problème persiste")));
        EXPECT_TRUE(errorLog().contains(QLatin1String(c.label))) << errorLog();
        // The refusal closed the transaction; the final posting below relies on that.
        EXPECT_FALSE(db().inTransaction());
    }
    // Locks and transaction are gone: the same posting now goes through.
    TDataModule1::StockPosting p = entry(QStringLiteral("A1"), 5);
    p.EncoursId = pending;
    // Still "000001": the refused attempts used up no number.
    EXPECT_EQ(module->PostStockMovement(p), QStringLiteral("000001"));
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 15);
}

TEST_F(StockTest, BusyTablesAreRefusedAtOnceWithNothingWritten)
{
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    // Another workstation holds one of the tables of a posting.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    for (const char *table : {"Article", "Mvt_Stk", "det_dep", "encours_stock"}) {
        SCOPED_TRACE(table);
        // Each table of a posting is locked in turn by the other connection.
        other.lockTable(QString::fromLatin1(table));
        TDataModule1::StockPosting p = entry(QStringLiteral("A1"), 5);
        p.EncoursId = 77; // a pending row asks for the pending-stock table too
        try {
            module->PostStockMovement(p);
            ADD_FAILURE() << "posted while a table was busy";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::TableBusy);
        }
        // A run takes all four tables before writing anything.
        try {
            module->PostStockMovements({entry(QStringLiteral("A1"), 5)});
            ADD_FAILURE() << "a run posted while a table was busy";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::TableBusy);
        }
        other.unlockTable(QString::fromLatin1(table));
    }
    // After every refusal nothing was written. With the locks released, the final posting still
    // gets the first number.
    EXPECT_EQ(count("Mvt_Stk"), 0);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(module->PostStockMovement(entry(QStringLiteral("A1"), 5)), QStringLiteral("000001"));
}

TEST_F(StockTest, BadPostingsAreRefusedWithAMessage)
{
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    // NODEPOT gets an empty last field. With the posting's warehouse also cleared below, its case
    // is refused for lacking a warehouse.
    addArticle({2, QStringLiteral("NODEPOT"), 10, 5, 8, 0, 0, QString()});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    struct Case {
        const char *name;
        TDataModule1::StockPosting posting;
        const char *text;
    };
    // Each case is the helper's valid posting with one change, so each fails for one reason only.
    auto with = [](auto change) {
        TDataModule1::StockPosting p = entry(QStringLiteral("A1"), 5);
        change(p);
        return p;
    };
    // An unknown type and zero, negative and NaN quantities all share one message. EncoursId 999
    // names a pending row that does not exist.
    const Case cases[] = {
        {"type", with([](auto &p) { p.TypeMvt = QStringLiteral("X"); }), "Mouvement de stock incorrect"},
        {"no quantity", with([](auto &p) { p.Quantite = 0; }), "Mouvement de stock incorrect"},
        {"negative quantity", with([](auto &p) { p.Quantite = -2; }), "Mouvement de stock incorrect"},
        {"not a number", with([](auto &p) { p.Quantite = std::nan(""); }), "Mouvement de stock incorrect"},
        {"unknown article", with([](auto &p) { p.CodeArticle = QStringLiteral("ZZ"); }),
         "L'article n'existe pas"},
        {"no warehouse",
         with([](auto &p) { p.CodeArticle = QStringLiteral("NODEPOT"), p.CodeDepot.clear(); }),
         "dépôt du mouvement est obligatoire"},
        {"pending row already posted", with([](auto &p) { p.EncoursId = 999; }), "n'existe plus"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EXPECT_THROW(module->PostStockMovement(c.posting), tdv::SilentAbort);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.text))) << boxes[0].text;
    }
    // Nothing was written. det_dep still holds only A1's row, so no warehouse row was made for
    // NODEPOT or ZZ.
    EXPECT_EQ(count("Mvt_Stk"), 0);
    EXPECT_EQ(count("det_dep"), 1);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
}

// ---- warehouse rows and readers ------------------------------------------------------------------

TEST_F(StockTest, WarehouseRowWriters)
{
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    module->InsertIntoDetailDepot(QStringLiteral("D1"), QStringLiteral("A1"), 3);
    // The quantity is set, not added: the row ends at 7, not 3 + 7 = 10.
    module->UpdateQuantityDetailDepot(QStringLiteral("D1"), QStringLiteral("A1"), 7, true); // existing row
    // D2 has no row, so this call makes one, numbered 2, with Stock_Min 2 and Stock_Max 50.
    module->UpdateQuantityDetailDepot(QStringLiteral("D2"), QStringLiteral("A1"), 4, true); // made
    const auto rows =
        db().rows(QStringLiteral("SELECT num_ligne, Code_depot, Stock_actuel, STOCK_GERE, Stock_Min, "
                                 "Stock_Max FROM det_dep ORDER BY num_ligne"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("D1"));
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 7);
    EXPECT_TRUE(rows[0][3].toBool());
    EXPECT_EQ(rows[1][0].toInt(), 2);
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 4);
    EXPECT_DOUBLE_EQ(rows[1][4].toDouble(), 2);
    EXPECT_DOUBLE_EQ(rows[1][5].toDouble(), 50);

    // A refused insert ends in SilentAbort, one box, and a log entry naming InsertIntoDetailDepot.
    tdv::test::refuseStatements(db(), "refuse", "BEFORE INSERT ON det_dep", "no");
    EXPECT_THROW(module->InsertIntoDetailDepot(QStringLiteral("D3"), QStringLiteral("A1"), 1),
                 tdv::SilentAbort);
    EXPECT_TRUE(
        errorLog().contains(QLatin1String("TDataModule1.InsertIntoDetailDepot: INSERT INTO det_dep")));
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(StockTest, AvailableStockLessPendingExitsOnly)
{
    addArticle({1, QStringLiteral("A1"), 20, 5, 8});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    // Only the first row counts against D1 for A1. The second is an entry, the third is in D2 and
    // the fourth belongs to article 2. So 10 - 3 = 7.
    sql(QStringLiteral("INSERT INTO encours_stock (article_id, code_depot, quantite, type_mvt) VALUES "
                       "(1, 'D1', 3, 'S'), (1, 'D1', 2, 'E'), (1, 'D2', 4, 'S'), (2, 'D1', 6, 'S')"));
    EXPECT_DOUBLE_EQ(module->GetStockArticleDepot(QStringLiteral("D1"), QStringLiteral("A1")), 10);
    EXPECT_DOUBLE_EQ(module->GetAvailableStock(QStringLiteral("D1"), QStringLiteral("A1")), 7);
    // A warehouse with no det_dep row reads as 0.
    EXPECT_DOUBLE_EQ(module->GetStockArticleDepot(QStringLiteral("D9"), QStringLiteral("A1")), 0);
    // In the commercial edition the stock read is the article's 20. Only D1's pending exit of 3 is
    // still taken off, giving 20 - 3 = 17; D2's 4 is left out.
    Edition = QStringLiteral("commercial");
    EXPECT_DOUBLE_EQ(module->GetStockArticleDepot(QStringLiteral("D1"), QStringLiteral("A1")), 20);
    EXPECT_DOUBLE_EQ(module->GetAvailableStock(QStringLiteral("D1"), QStringLiteral("A1")), 17);
}

TEST_F(StockTest, ATransferLegMovesOnlyItsWarehouseRow)
{
    // Stock 3 with PAMP and landed cost at 0, and a purchase price of 6.5.
    addArticle({1, QStringLiteral("A1"), 3, 0, 0, 6.5});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 3);
    setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A1"), 0);
    // 5 units from D1 (3 there) to D2.
    TDataModule1::StockPosting out = entry(QStringLiteral("A1"), 5, QStringLiteral("D1"));
    out.TypeMvt = QStringLiteral("S");
    out.Pu = 1.25;
    // WarehouseOnly legs move det_dep but leave the article's stock and PAMP as they were, as the
    // last two checks show.
    out.WarehouseOnly = true;
    TDataModule1::StockPosting in = entry(QStringLiteral("A1"), 5, QStringLiteral("D2"));
    in.WarehouseOnly = true;
    module->PostStockMovement(out);
    module->PostStockMovement(in);
    const auto mvt = db().rows(QStringLiteral("SELECT Quantite_Avant_Mvt, Quantite_Stock, Pamp_Avant_Mvt, "
                                              "Pamp_Apres_Mvt, Pu_Ht FROM Mvt_Stk ORDER BY Num_Mvt"));
    ASSERT_EQ(mvt.size(), 2u);
    // The exit's row reads 3 before and -2 after; the entry's row reads 0 before and 5 after.
    // Every cost column carries 6.5, the purchase price. That includes the exit's Pu_Ht, although
    // that posting held 1.25.
    const double want[2][5] = {{3, -2, 6.5, 6.5, 6.5}, {0, 5, 6.5, 6.5, 6.5}};
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ(mvt[size_t(r)][i].toDouble(), want[r][i]) << "row " << r << " column " << i;
    // D1's row stops at 0, although the journal recorded -2.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).toDouble(), 5);
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("A1")), 0);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 3);
}

// ---- the question box ----------------------------------------------------------------------------

TEST_F(StockTest, MessageDlgCaptionsNamesButtonsInCreationOrder)
{
    // Three buttons, from the No, OK and Cancel flags.
    const int buttons = TDataModule1::mbNo | TDataModule1::mbOK | TDataModule1::mbCancel;
    QStringList seen;
    // The hook stands in for the dialog. It receives the captions the buttons would get and
    // answers mrOk, so this part shows no window.
    TDataModule1::messageDlgCaptionsHook() = [&](const QString &, const QStringList &captions) {
        seen = captions;
        return int(tdv::ui::mrOk);
    };
    EXPECT_EQ(module->MessageDlgCaptions(
                  QStringLiteral("Stock insuffisant"), TDataModule1::mtConfirmation,
                  {QStringLiteral("Continuer"), QStringLiteral("Réappro."), QStringLiteral("Annuler")},
                  buttons),
              tdv::ui::mrOk);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Continuer"), QStringLiteral("Réappro."),
                                 QStringLiteral("Annuler")}));
    // Fewer captions than buttons: the last keeps its own.
    module->MessageDlgCaptions(QStringLiteral("?"), TDataModule1::mtConfirmation,
                               {QStringLiteral("Continuer")}, buttons);
    // A plain QMessageBox gives the toolkit's own OK and Cancel texts in the current language, so
    // these checks hold under any translation.
    QMessageBox reference;
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[1], reference.addButton(QMessageBox::Ok)->text());
    EXPECT_EQ(seen[2], reference.addButton(QMessageBox::Cancel)->text());
    // With the hook cleared, the next call shows a real box.
    TDataModule1::messageDlgCaptionsHook() = {};

    // On screen: the buttons stand in that order, and "Réappro." answers OK.
    QString clicked;
    QStringList leftToRight;
    // Runs once the modal box's event loop is going. If no QMessageBox is the active modal widget
    // it does nothing, and the checks below fail.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QList<QAbstractButton *> buttons = box->buttons();
        // Sorting by x position gives the order the buttons stand in on screen.
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton *a, QAbstractButton *b) { return a->x() < b->x(); });
        for (QAbstractButton *b : buttons)
            leftToRight << b->text();
        for (QAbstractButton *b : buttons)
            if (b->text() == QStringLiteral("Réappro.")) {
                clicked = b->text();
                // The click closes the box, and the value the call returns shows which standard
                // button that caption was given to.
                b->click();
            }
    });
    // The second caption sits on the OK button, so clicking "Réappro." makes the call return mrOk.
    EXPECT_EQ(module->MessageDlgCaptions(
                  QStringLiteral("Stock insuffisant"), TDataModule1::mtConfirmation,
                  {QStringLiteral("Continuer"), QStringLiteral("Réappro."), QStringLiteral("Annuler")},
                  buttons),
              tdv::ui::mrOk);
    EXPECT_EQ(clicked, QStringLiteral("Réappro."));
    EXPECT_EQ(leftToRight, (QStringList{QStringLiteral("Continuer"), QStringLiteral("Réappro."),
                                        QStringLiteral("Annuler")}));
}

// ---- several workstations ------------------------------------------------------------------------

namespace {

// n / d to the nearest integer, halves to the even neighbour (d > 0).
qint64 nearestEven(__int128 n, __int128 d)
{
    // C++ division truncates toward zero. For a negative n the quotient is lowered by one so that
    // r lies in [0, d). For -3 / 2, q = -1 and r = -1 become q = -2 and r = 1.
    __int128 q = n / d, r = n % d;
    if (r < 0) {
        q -= 1;
        r += d;
    }
    // A remainder above half rounds up; exactly half rounds up only from an odd quotient. So 5 / 2
    // gives 2, 7 / 2 gives 4, and -3 / 2 stays at -2.
    if (2 * r > d || (2 * r == d && q % 2 != 0))
        q += 1;
    // The products are formed in 128 bits, and only the rounded result is narrowed back to 64.
    return qint64(q);
}

} // namespace

TEST_F(StockTest, EightProcessesPostingTwoArticlesInTwoWarehousesMatchAReplay)
{
    constexpr int kWorkers = 8;
    constexpr int kEach = 400;
    // Quantities in half units, costs in ten-thousandths.
    struct ArticleState {
        qint64 pamp, puRevient;
        QHash<QString, qint64> depots;
    };
    // The same starting state as the rows added below, scaled. A1's 60 and 40 become 120 and 80
    // halves, its PAMP of 2 becomes 20000, and its landed cost of 7.5 becomes 75000.
    QHash<QString, ArticleState> articles{
        {QStringLiteral("A1"), {20000, 75000, {{QStringLiteral("D1"), 120}, {QStringLiteral("D2"), 80}}}},
        {QStringLiteral("A2"), {30000, 42500, {{QStringLiteral("D1"), 100}}}},
    };
    addArticle({1, QStringLiteral("A1"), 100, 2, 7.5});
    addArticle({2, QStringLiteral("A2"), 50, 3, 4.25});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 60);
    setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A1"), 40);
    setDepotStock(3, QStringLiteral("D1"), QStringLiteral("A2"), 50); // no D2 row: the posting makes it

    const QString goFile = folder->root() + QStringLiteral("/go");
    // Each worker is a separate process that posts kEach movements. Its arguments are the folder
    // root, the company path, the count, its own number from 1 and the go file's path.
    QProcess workers[kWorkers];
    for (int i = 0; i < kWorkers; ++i) {
        workers[i].setProgram(QStringLiteral(POSTING_WORKER_PATH));
        workers[i].setArguments(
            {folder->root(), folder->companyPath(), QString::number(kEach), QString::number(i + 1), goFile});
        workers[i].start();
    }
    // Every worker must print "ready" before any starts posting. One that stays silent for 60 s
    // fails the test with its error output.
    for (QProcess &p : workers) {
        while (!p.canReadLine())
            ASSERT_TRUE(p.waitForReadyRead(60000)) << QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.readLine().trimmed(), QByteArray("ready"));
    }
    // Creating the go file releases all eight workers together, so their postings overlap.
    QFile go(goFile);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    struct Reported {
        QString article, depot;
        bool entry;
        qint64 halves;
    };
    // Keyed by movement number. Each worker line reads "mvt number article depot E|S quantity",
    // and the quantity is kept in halves: 1.5 becomes 3.
    QHash<QString, Reported> reported; // by movement number
    for (QProcess &p : workers) {
        ASSERT_TRUE(p.waitForFinished(600000));
        ASSERT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError());
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> w = line.trimmed().split(' ');
            if (w.size() != 6 || w[0] != "mvt")
                continue;
            // The same movement number given twice, even by two workers, fails the test.
            ASSERT_FALSE(reported.contains(QString::fromLatin1(w[1])))
                << "number given twice: " << w[1].data();
            reported.insert(QString::fromLatin1(w[1]),
                            {QString::fromLatin1(w[2]), QString::fromLatin1(w[3]), w[4] == "E",
                             qint64(std::llround(w[5].toDouble() * 2))});
        }
    }
    // 8 x 400 = 3200 movements, and every one must be reported.
    ASSERT_EQ(reported.size(), kWorkers * kEach);

    // The journal holds exactly the movements the workers made; its order is
    // the order they committed in, which the replay follows.
    const auto journal = db().rows(QStringLiteral(
        "SELECT Num_Mvt, Code_Article, Code_Depot, Type_Mvt, Quantite FROM Mvt_Stk ORDER BY Row_No"));
    ASSERT_EQ(journal.size(), size_t(kWorkers * kEach));
    // Each journal row must match what its worker reported before the replay applies it.
    for (const QVariantList &row : journal) {
        const auto it = reported.constFind(row[0].toString());
        ASSERT_NE(it, reported.constEnd()) << row[0].toString().toStdString();
        EXPECT_EQ(row[1].toString(), it->article);
        EXPECT_EQ(row[2].toString(), it->depot);
        EXPECT_EQ(row[3].toString() == QLatin1String("E"), it->entry);
        EXPECT_DOUBLE_EQ(row[4].toDouble(), it->halves / 2.0);

        // The rules, in integers: the stock value and the entry's value each
        // rounded to the ten-thousandth, then the average, halves to even;
        // an entry into no stock takes its cost; exits stop at 0 in each
        // warehouse; the article holds the sum of its warehouses.
        ArticleState &a = articles[it->article];
        // The article's total is the sum of its warehouses as they stood before this movement.
        qint64 stock = 0;
        for (const qint64 d : std::as_const(a.depots))
            stock += d;
        // Looking up a new warehouse adds it at 0. That is how A2's D2 starts, just as the posting
        // makes its row.
        qint64 &depot = a.depots[it->depot];
        if (it->entry) {
            if (stock > 0) {
                // value and entering are in ten-thousandths, computed as halves x cost / 2. For a
                // first entry of 1 unit on A1: value = 200 x 20000 / 2 = 2000000, entering = 2 x
                // 75000 / 2 = 75000, and PAMP = 2 x 2075000 / 202 -> 20545, that is 2.0545.
                const qint64 value = nearestEven(__int128(stock) * a.pamp, 2);
                const qint64 entering = nearestEven(__int128(it->halves) * a.puRevient, 2);
                // Doubling the numerator turns the divisor's half units back into units.
                a.pamp = nearestEven(2 * (__int128(value) + entering), it->halves + stock);
            } else {
                a.pamp = a.puRevient;
            }
            depot += it->halves;
        } else {
            // Exits leave the PAMP alone and stop at 0 in their own warehouse.
            depot = std::max<qint64>(0, depot - it->halves);
        }
    }
    // The database must hold the replayed stock of each warehouse, their sum on the article, and
    // the replayed PAMP.
    for (auto a = articles.cbegin(); a != articles.cend(); ++a) {
        SCOPED_TRACE(a.key().toStdString());
        qint64 stock = 0;
        for (auto d = a->depots.cbegin(); d != a->depots.cend(); ++d) {
            EXPECT_DOUBLE_EQ(depotStock(d.key(), a.key()).toDouble(), d.value() / 2.0)
                << d.key().toStdString();
            stock += d.value();
        }
        EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", a.key()), stock / 2.0);
        EXPECT_DOUBLE_EQ(articleValue("PAMP", a.key()), a->pamp / 10000.0);
    }
}

TEST_F(StockTest, MovementNumbersFollowTheGreatestInTheJournal)
{
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    struct Case {
        const char *name;
        QStringList journal; // in the order the rows were written
        const char *next;
    };
    // The next number is one past the greatest numeric entry, whatever the row order, so 12 then 7
    // gives 13. "TR-1" is passed over. 999999 and 1000000 give 1000001 in seven digits. The later
    // "99" does not pull the result below 121.
    const Case cases[] = {
        {"empty journal", {}, "000001"},
        {"in order", {QStringLiteral("000040"), QStringLiteral("000041")}, "000042"},
        {"a greater number written earlier", {QStringLiteral("000012"), QStringLiteral("000007")}, "000013"},
        {"a number of another form last", {QStringLiteral("000012"), QStringLiteral("TR-1")}, "000013"},
        {"past six digits", {QStringLiteral("999999"), QStringLiteral("1000000")}, "1000001"},
        {"a leftover shorter number", {QStringLiteral("000120"), QStringLiteral("99")}, "000121"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder whose counter has not been set yet starts from its journal.
        sql(QStringLiteral("DELETE FROM Mvt_Stk"));
        sql(QStringLiteral("DELETE FROM compteur_mvt"));
        int row = 0;
        for (const QString &n : c.journal)
            sql(QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt) VALUES (?, ?)"), {++row, n});
        EXPECT_EQ(module->PostStockMovement(entry(QStringLiteral("A1"), 1)), QString::fromLatin1(c.next));
    }
}

TEST_F(StockTest, ARunOfPostingsKeepsEveryPostingWhole)
{
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    // Two runs are open at once, the second inside the first, and both stay open to the end of the
    // test.
    TDataModule1::PostingRun run(*module);
    TDataModule1::PostingRun nested(*module);
    EXPECT_EQ(module->PostStockMovement(entry(QStringLiteral("A1"), 5)), QStringLiteral("000001"));
    tdv::test::refuseStatements(db(), "refuse", "BEFORE UPDATE ON det_dep", "no");
    // Inside the runs, the refused posting drops only its own writes; the first entry (10 -> 15)
    // stays.
    EXPECT_THROW(module->PostStockMovement(entry(QStringLiteral("A1"), 5)), tdv::SilentAbort);
    tdv::test::dropRefusal(db(), "refuse");
    TDataModule1::StockPosting exit = entry(QStringLiteral("A1"), 3);
    exit.TypeMvt = QStringLiteral("S");
    double pamp = 0;
    // The refused posting took no number, so the exit gets "000002". Its PAMP is still 6 from (10
    // x 5 + 5 x 8) / 15, since the exit leaves the average alone.
    EXPECT_EQ(module->PostStockMovement(exit, &pamp), QStringLiteral("000002"));
    EXPECT_DOUBLE_EQ(pamp, 6);
    EXPECT_EQ(count("Mvt_Stk"), 2);
    // 10 + 5 - 3 = 12 on both the article and D1. The single box is the one from the refusal.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 12);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 12);
    EXPECT_EQ(boxes.size(), 1);
}

// Once set, the counter gives the numbers without reading the journal; a
// number already in the journal is never given again.
TEST_F(StockTest, MovementNumbersComeFromTheCounter)
{
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    struct Case {
        const char *name;
        QStringList journal;
        int counter;
        const char *next;
    };
    // A counter ahead at 5000 gives 5001. A counter behind at 10 gives 11 when 11 is free. When 11
    // is taken, the result is 51, one past the journal's greatest, not 13. A counter at 41 beside
    // only "99" and "TR-1" gives 42.
    const Case cases[] = {
        {"counter ahead of the journal", {QStringLiteral("000007")}, 5000, "005001"},
        {"counter behind, next number free", {QStringLiteral("000050")}, 10, "000011"},
        {"counter behind, next number taken",
         {QStringLiteral("000011"), QStringLiteral("000012"), QStringLiteral("000050")},
         10,
         "000051"},
        {"shorter and odd numbers", {QStringLiteral("99"), QStringLiteral("TR-1")}, 41, "000042"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM Mvt_Stk"));
        sql(QStringLiteral("DELETE FROM compteur_mvt"));
        sql(QStringLiteral("INSERT INTO compteur_mvt (dernier_num) VALUES (?)"), {c.counter});
        int row = 0;
        for (const QString &n : c.journal)
            sql(QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt) VALUES (?, ?)"), {++row, n});
        const QString next = module->PostStockMovement(entry(QStringLiteral("A1"), 1));
        EXPECT_EQ(next, QString::fromLatin1(c.next));
        // Afterwards the single counter row holds the number just given.
        EXPECT_EQ(value(QStringLiteral("SELECT dernier_num FROM compteur_mvt")).toLongLong(),
                  next.toLongLong());
        EXPECT_EQ(count("compteur_mvt"), 1);
    }
}

// The screen read the pending line at 2; another workstation then saved the
// document with 9 and moved the line to the second warehouse. The posting
// moves what the line says now, from the warehouse it names, and the line's
// later saves leave it alone.
TEST_F(StockTest, APendingLinePostsItsQuantityAsItStandsNow)
{
    addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
    addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
    addArticle({1, QStringLiteral("A1"), 30, 5, 8});
    addArticle({2, QStringLiteral("A2"), 10, 3, 3});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 20);
    setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A1"), 10);
    setDepotStock(3, QStringLiteral("D1"), QStringLiteral("A2"), 10);
    sql(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CL01', 'Dupont')"));
    sql(QStringLiteral("INSERT INTO detail_livraison (num_ligne, Num_livraison, Code_article, Qte_livree, "
                       "CODE_DEPOT) VALUES (41, 'BL0001', 'A1', 2, 'D1'), (42, 'BL0001', 'A2', 1, 'D1')"));
    const QDate day(2024, 6, 3);
    module->WriteEncoursStockLigne(41, 1, QStringLiteral("BL"), QStringLiteral("CL01"),
                                   QStringLiteral("BL0001"), UserName, {}, QStringLiteral("S"), {}, day,
                                   QDateTime::currentDateTime(), 2);
    module->WriteEncoursStockLigne(42, 2, QStringLiteral("BL"), QStringLiteral("CL01"),
                                   QStringLiteral("BL0001"), UserName, {}, QStringLiteral("S"), {}, day,
                                   QDateTime::currentDateTime(), 1);
    const int pending =
        value(QStringLiteral("SELECT encours_id FROM encours_stock WHERE ligne_id = 41")).toInt();
    // What the screen holds.
    TDataModule1::StockPosting p;
    p.CodeArticle = QStringLiteral("A1");
    p.CodeDepot = QStringLiteral("D1");
    p.TypeMvt = QStringLiteral("S");
    p.Quantite = 2;
    p.Operation = QStringLiteral("A");
    p.LigneId = 41;
    p.NumPiece = QStringLiteral("BL0001");
    p.DatePiece = day;
    p.EncoursId = pending;

    // The other workstation's save, on its own connection.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    // Through its own connection, the other workstation moves the pending row to 9 units in D2
    // before the posting.
    other.exec(
        QStringLiteral("UPDATE encours_stock SET quantite = 9, code_depot = 'D2' WHERE encours_id = ?"),
        {pending});

    // The posting takes quantity and warehouse from the pending row as it stands now. D2 goes 10
    // -> 1, D1 stays at 20, the article goes 30 -> 21, and A2 is untouched.
    module->PostStockMovement(p);
    const auto mvt = db().rows(QStringLiteral("SELECT Quantite, Code_Depot, ligne_id FROM Mvt_Stk"));
    ASSERT_EQ(mvt.size(), 1u);
    EXPECT_DOUBLE_EQ(mvt[0][0].toDouble(), 9);
    EXPECT_EQ(mvt[0][1].toString(), QStringLiteral("D2"));
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 20);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).toDouble(), 1);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 21);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 10);
    // The posted line is frozen: a later save writes no pending row for it.
    module->WriteEncoursStockLigne(41, 1, QStringLiteral("BL"), QStringLiteral("CL01"),
                                   QStringLiteral("BL0001"), UserName, {}, QStringLiteral("S"), {}, day,
                                   QDateTime::currentDateTime(), 12);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE ligne_id = 41")).toInt(), 0);
    EXPECT_EQ(count("encours_stock"), 1);
    EXPECT_TRUE(boxes.isEmpty());
}

// The screen's run: lines of two articles in two warehouses and of several
// documents, committed in batches; a failing line is rolled back alone and
// reported, the others are kept; stock and cost match a plain replay.
TEST_F(StockTest, ARunCommitsInBatchesAndReportsTheLinesThatFail)
{
    addArticle({1, QStringLiteral("A1"), 0, 4, 6});
    addArticle({2, QStringLiteral("A2"), 0, 2, 2.5});
    std::vector<TDataModule1::StockPosting> run;
    // Lines alternate A1 (even) and A2 (odd). Quantities cycle 1, 2, 3, warehouses go D1, D1, D2,
    // D2, and NumPiece cycles through the five documents BR0000 to BR0004.
    for (int i = 0; i < 250; ++i) {
        TDataModule1::StockPosting p = entry(i % 2 ? QStringLiteral("A2") : QStringLiteral("A1"), 1 + i % 3,
                                             i % 4 < 2 ? QStringLiteral("D1") : QStringLiteral("D2"));
        p.NumPiece = QStringLiteral("BR%1").arg(i % 5, 4, 10, QLatin1Char('0'));
        p.LigneId = i;
        run.push_back(p);
    }
    run[7].CodeArticle = QStringLiteral("ZZ"); // unknown article
    run[130].Pu = 1e300;                       // beyond the currency's range
    run[201].Quantite = 0;                     // no quantity
    sql(QStringLiteral("INSERT INTO encours_stock (encours_id, article_id, quantite, type_mvt, code_depot) "
                       "VALUES (5, 1, 4, 'E', 'D2')"));
    run[12].EncoursId = 5; // posts the pending row's 4 units into D2
    run[13].EncoursId = 6; // no such pending row
    std::vector<size_t> progress;
    // The callback receives each line's index when that line is reported done, once per line.
    const auto outcomes = module->PostStockMovements(run, [&](size_t i) { progress.push_back(i); });
    ASSERT_EQ(outcomes.size(), run.size());
    EXPECT_EQ(progress.size(), run.size());
    const std::set<size_t> failing{7, 13, 130, 201};
    QHash<QString, double> stock;
    QHash<QString, QHash<QString, double>> depots;
    QSet<QString> numbers;
    for (size_t i = 0; i < run.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i].posted(), !failing.count(i)) << outcomes[i].Error.toStdString();
        if (!outcomes[i].posted())
            continue;
        numbers.insert(outcomes[i].NumMvt);
        const double qty = i == 12 ? 4 : run[i].Quantite;
        const QString depot = i == 12 ? QStringLiteral("D2") : run[i].CodeDepot;
        stock[run[i].CodeArticle] += qty;
        depots[run[i].CodeArticle][depot] += qty;
    }
    EXPECT_TRUE(outcomes[7].Error.contains(QStringLiteral("L'article n'existe pas")));
    EXPECT_TRUE(outcomes[13].Error.contains(QStringLiteral("n'existe plus")));
    EXPECT_TRUE(outcomes[130].Error.contains(QStringLiteral("Montant hors limites")));
    EXPECT_TRUE(outcomes[201].Error.contains(QStringLiteral("Mouvement de stock incorrect")));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Montant hors limites")));
    EXPECT_EQ(numbers.size(), int(run.size() - failing.size()));
    EXPECT_EQ(count("Mvt_Stk"), int(run.size() - failing.size()));
    EXPECT_EQ(count("encours_stock"), 0);
    for (const QString &code : {QStringLiteral("A1"), QStringLiteral("A2")}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", code), stock[code]);
        for (const QString &d : {QStringLiteral("D1"), QStringLiteral("D2")})
            EXPECT_DOUBLE_EQ(depotStock(d, code).toDouble(), depots[code][d]);
        // Every entry at the article's own landed cost into a stock that
        // only ever grows keeps the PAMP at that cost.
        EXPECT_DOUBLE_EQ(articleValue("PAMP", code), articleValue("PU_REVIENT", code));
    }
    EXPECT_TRUE(boxes.isEmpty());
    // No transaction stays open after the run.
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(StockTest, AnAmountBeyondTheCurrencysRangeIsRefusedAndStoresNothing)
{
    addArticle({1, QStringLiteral("A1"), 10, 5, 8});
    // BIG's stock value is 1e12 x 5e5 = 5e17.
    addArticle({2, QStringLiteral("BIG"), 1e12, 5e5, 8});
    // The stock's value and the entry's each fit; their sum does not.
    addArticle({3, QStringLiteral("SUM"), 1, 5e14, 5e14});
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
    setDepotStock(2, QStringLiteral("D1"), QStringLiteral("BIG"), 1e12);
    setDepotStock(3, QStringLiteral("D1"), QStringLiteral("SUM"), 1);
    TDataModule1::StockPosting price = entry(QStringLiteral("A1"), 1);
    price.Pu = 1e16;
    TDataModule1::StockPosting worth = entry(QStringLiteral("BIG"), 1); // 1e12 x 5e5 has no currency value
    TDataModule1::StockPosting sum = entry(QStringLiteral("SUM"), 1);
    // Each of the three is refused on its own, with one box and the same message.
    for (const auto &p : {price, worth, sum}) {
        SCOPED_TRACE(p.CodeArticle.toStdString());
        boxes.clear();
        EXPECT_THROW(module->PostStockMovement(p), tdv::SilentAbort);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Montant hors limites"))) << boxes[0].text;
    }
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Montant hors limites")));
    EXPECT_EQ(count("Mvt_Stk"), 0);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("BIG")), 1e12);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("SUM")), 1);
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("SUM")), 5e14);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("SUM")).toDouble(), 1);
    // No counter row above zero: the refused postings took no movement number.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM compteur_mvt WHERE dernier_num > 0")).toInt(), 0);
    // In a run the line is refused alone with the same message.
    const auto outcomes = module->PostStockMovements({entry(QStringLiteral("A1"), 1), sum});
    EXPECT_TRUE(outcomes[0].posted());
    EXPECT_TRUE(outcomes[1].Error.contains(QStringLiteral("Montant hors limites"))) << outcomes[1].Error;
    // SUM's PAMP is unchanged after the run, so the refused line left its article as it was.
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("SUM")), 5e14);
    EXPECT_EQ(count("Mvt_Stk"), 1);
}

// A run reports exactly what the database holds: a line says posted only
// when its movement is committed, and is reported done only once its batch
// has committed or been given up, while the later batches are still to
// come. The lines that fail: one refused after it has written (its pending
// row deleted, the counter and the stock moved), a batch whose commit fails,
// and (on the embedded engine) a failure that makes the engine roll the whole
// batch back.
class PostingRunReport : public StockTest {
protected:
    // Runs 250 lines, line i with ligne_id i, after the statements given for
    // the engine in use; `failing` are the lines that must not be posted.
    void runAndCheck(const QStringList &embedded, const QStringList &server, const std::set<size_t> &failing)
    {
        // The engine in use picks which statements set up the failure: the SQLite forms on the
        // embedded engine, PL/pgSQL on PostgreSQL.
        const bool onServer = db().engine() == tdv::db::Engine::PostgreSQL;
        addArticle({1, QStringLiteral("A1"), 0, 4, 6});
        addArticle({2, QStringLiteral("A2"), 0, 2, 2.5});
        std::vector<TDataModule1::StockPosting> run;
        for (int i = 0; i < 250; ++i) {
            TDataModule1::StockPosting p =
                entry(i % 2 ? QStringLiteral("A2") : QStringLiteral("A1"), 1 + i % 3,
                      i % 4 < 2 ? QStringLiteral("D1") : QStringLiteral("D2"));
            p.LigneId = i;
            run.push_back(p);
        }
        // Line 77 posts a pending row: refused, the row stays to be posted.
        sql(QStringLiteral(
            "INSERT INTO encours_stock (encours_id, article_id, quantite, type_mvt, code_depot) "
            "VALUES (5, 2, 3, 'E', 'D2')"));
        run[77].EncoursId = 5;
        run[77].Quantite = 3;
        run[77].CodeArticle = QStringLiteral("A2");
        run[77].CodeDepot = QStringLiteral("D2");
        for (const QString &statement : onServer ? server : embedded)
            sql(statement);

        // What another workstation sees of a line when it is reported done.
        tdv::db::Database other(nullptr, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        // True when exactly one journal row carries line i.
        const auto committed = [&](size_t i) {
            return other.scalar(QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk WHERE ligne_id = ?"), {int(i)})
                       .toInt() == 1;
        };
        std::vector<int> done(run.size(), 0);
        int seenAtFirstReport = -1;
        // At each report, the callback counts the line and records, on the first report only, how
        // many rows are already committed. It also checks that the line is in the journal exactly
        // when it is meant to be posted.
        const auto outcomes = module->PostStockMovements(run, [&](size_t i) {
            ++done.at(i);
            if (seenAtFirstReport < 0)
                seenAtFirstReport = other.scalar(QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk")).toInt();
            // Done means final: the line is in the journal exactly when it
            // is reported posted.
            EXPECT_EQ(committed(i), !failing.count(i)) << "line " << i;
        });
        ASSERT_EQ(outcomes.size(), run.size());
        // Every line is reported exactly once.
        EXPECT_EQ(std::count(done.begin(), done.end(), 1), int(run.size()));
        // The first lines are reported while the later ones are still to be
        // written: an interrupted run keeps what it reported.
        EXPECT_GT(seenAtFirstReport, 0);
        EXPECT_LT(seenAtFirstReport, int(run.size() - failing.size()));

        QHash<QString, double> stock;
        QHash<QString, QHash<QString, double>> depots;
        for (size_t i = 0; i < run.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(outcomes[i].posted(), !failing.count(i)) << outcomes[i].Error.toStdString();
            EXPECT_EQ(committed(i), !failing.count(i));
            // A posted line carries a movement number; a failed one carries none.
            EXPECT_EQ(outcomes[i].NumMvt.isEmpty(), !outcomes[i].posted());
            if (!outcomes[i].posted())
                continue;
            stock[run[i].CodeArticle] += run[i].Quantite;
            depots[run[i].CodeArticle][run[i].CodeDepot] += run[i].Quantite;
        }
        EXPECT_EQ(count("Mvt_Stk"), int(run.size() - failing.size()));
        EXPECT_EQ(count("encours_stock"), failing.count(77) ? 1 : 0);
        // Movement numbers follow each other: a line given up took none.
        EXPECT_EQ(value(QStringLiteral("SELECT MAX(Num_Mvt) FROM Mvt_Stk")).toString(),
                  QStringLiteral("%1").arg(count("Mvt_Stk"), 6, 10, QLatin1Char('0')));
        for (const QString &code : {QStringLiteral("A1"), QStringLiteral("A2")}) {
            SCOPED_TRACE(code.toStdString());
            EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", code), stock[code]);
            for (const QString &d : {QStringLiteral("D1"), QStringLiteral("D2")})
                EXPECT_DOUBLE_EQ(depotStock(d, code).toDouble(), depots[code][d]);
        }
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_FALSE(db().inTransaction());
    }
    static std::set<size_t> secondBatch()
    {
        std::set<size_t> lines;
        for (size_t i = 100; i < 200; ++i)
            lines.insert(i);
        return lines;
    }
};

TEST_F(PostingRunReport, ALineRefusedAfterItHasWrittenGoesBackAlone)
{
    runAndCheck({QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON Mvt_Stk WHEN NEW.ligne_id = 77 "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")},
                {QStringLiteral("CREATE FUNCTION refuse_line() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                "RAISE EXCEPTION 'refused'; END $f$"),
                 QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON mvt_stk FOR EACH ROW WHEN "
                                "(NEW.ligne_id = 77) EXECUTE FUNCTION refuse_line()")},
                {77});
}

TEST_F(PostingRunReport, ABatchWhoseCommitFailsIsReportedNotPosted)
{
    runAndCheck(
        {QStringLiteral("PRAGMA foreign_keys = ON"),
         QStringLiteral("CREATE TABLE guard_parent (id INTEGER PRIMARY KEY)"),
         QStringLiteral("CREATE TABLE guard_child (ref INTEGER REFERENCES guard_parent (id) DEFERRABLE "
                        "INITIALLY DEFERRED)"),
         QStringLiteral("CREATE TRIGGER guard AFTER INSERT ON Mvt_Stk WHEN NEW.ligne_id = 142 BEGIN "
                        "INSERT INTO guard_child VALUES (1); END")},
        {QStringLiteral("CREATE FUNCTION guard() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RAISE "
                        "EXCEPTION 'refused at commit'; END $f$"),
         QStringLiteral("CREATE CONSTRAINT TRIGGER guard AFTER INSERT ON mvt_stk DEFERRABLE INITIALLY "
                        "DEFERRED FOR EACH ROW WHEN (NEW.ligne_id = 142) EXECUTE FUNCTION guard()")},
        secondBatch());
}

TEST_F(PostingRunReport, ABatchTheEngineRollsBackIsReportedNotPosted)
{
    if (db().engine() == tdv::db::Engine::PostgreSQL)
        GTEST_SKIP() << "the server gives up a statement, never the transaction around it";
    runAndCheck({QStringLiteral("CREATE TRIGGER abort_batch AFTER INSERT ON Mvt_Stk WHEN NEW.ligne_id = 142 "
                                "BEGIN SELECT RAISE(ROLLBACK, 'disk I/O error'); END")},
                {}, secondBatch());
}
