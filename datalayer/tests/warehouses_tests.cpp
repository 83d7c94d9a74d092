// Warehouses, their storage places and the places' types: a new warehouse's
// code, a code change that moves every row holding the code (or none of
// them), deletions under their usage checks, the stock rows of a warehouse,
// and the places and types the warehouse card and the types list keep.
#include "datalayer/Dashboard.h"
#include "datalayer/articles/ArticleStock.h"
#include "datalayer/stock/StoragePlaces.h"
#include "datalayer/stock/Warehouses.h"
#include "stock_fixture.h"

#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

using tdv::data::Placing;
using tdv::data::Refusal;
using tdv::data::StoragePlace;
using tdv::data::StoragePlaces;
using tdv::data::WarehouseFields;
using tdv::data::Warehouses;

namespace {

// Fixture for the warehouse tests: on top of StockTest it calls aloneAtLevel5, then adds two
// warehouses and one article in each. W1 is added first, and later tests rely on it being the main
// warehouse (mainWarehouse returns W1 and deleting W1 is refused).
class WarehouseTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        aloneAtLevel5();
        addDepot(QStringLiteral("W1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("W2"), QStringLiteral("Annexe"));
        addArticle({1, QStringLiteral("A1"), 7, 4, 5, 6, 12, QStringLiteral("W1")});
        addArticle({2, QStringLiteral("A2"), 0, 0, 2, 2, 5, QStringLiteral("W2")});
    }
    // Builds the fields a warehouse card would send. The town and manager are fixed. The code is
    // read as Latin-1 and the name as UTF-8, so accented names such as "Siège" arrive intact.
    WarehouseFields fields(const char *code, const char *name = "Quai")
    {
        WarehouseFields w;
        w.code = QString::fromLatin1(code);
        w.name = QString::fromUtf8(name);
        w.town = QStringLiteral("Lyon");
        w.manager = QStringLiteral("M. Martin");
        return w;
    }
    // One row in every table that holds a warehouse code, for warehouse
    // `code` (numbers from `base` keep two warehouses' rows apart).
    void fillEveryHolder(const QString &code, int base)
    {
        // Each row key is built from `base`: movement number "10", serial "SN10", entry "E10",
        // exit "S10", order "P10", place "PL10". Filling 10 and 20 gives two warehouses rows that
        // never collide.
        sql(QStringLiteral("INSERT INTO Mvt_Stk (Num_Mvt, Type_Mvt, Code_Article, Code_Depot, Quantite) "
                           "VALUES (?, 'E', 'A1', ?, 1)"),
            {QString::number(base), code});
        sql(QStringLiteral(
                "INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, Code_Depot) VALUES (?, ?, "
                "'A1', ?)"),
            {base, QStringLiteral("SN%1").arg(base), code});
        // The stock row of line `base`; the deletion test shows these rows live in det_dep.
        setDepotStock(base, code, QStringLiteral("A1"), 1);
        sql(QStringLiteral("INSERT INTO Entree_Stock (Id_EntreeStock, Code_depot) VALUES (?, ?)"),
            {QStringLiteral("E%1").arg(base), code});
        sql(QStringLiteral("INSERT INTO Sortie_Stock (Id_SortieStock, Code_depot) VALUES (?, ?)"),
            {QStringLiteral("S%1").arg(base), code});
        sql(QStringLiteral("INSERT INTO Production (No_Ordre, Code_Depot) VALUES (?, ?)"),
            {QStringLiteral("P%1").arg(base), code});
        sql(QStringLiteral("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT) VALUES (?, ?, ?)"),
            {base, QStringLiteral("PL%1").arg(base), code});
        // This row carries only article 1 and type 'BL'. The two warehouses' rows therefore differ
        // by their code alone, which is what a code change must tell apart.
        sql(QStringLiteral(
                "INSERT INTO encours_stock (article_id, type_piece, code_depot) VALUES (1, 'BL', ?)"),
            {code});
        sql(QStringLiteral("INSERT INTO Stocks (Num_Ligne, Code_article, Code_depot) VALUES (?, 'A1', ?)"),
            {base, code});
        sql(QStringLiteral("INSERT INTO Inv (New_Num, Code_depot, Code_Article) VALUES (?, ?, 'A1')"),
            {QStringLiteral("N%1").arg(base), code});
        sql(QStringLiteral("INSERT INTO Detail_Entree_Stock (num_ligne, Code_depot) VALUES (?, ?)"),
            {base, code});
    }
    // How many rows of each holder carry `code`.
    std::map<QString, int> rowsOf(const QString &code)
    {
        // Counts only the holders from Warehouses::codeHolders() that have a Code_depot field; any
        // other holder gets no key. Depot is counted last under its own key. Two maps compare
        // equal only when every table has the same count.
        std::map<QString, int> out;
        for (const QString &table : Warehouses::codeHolders())
            if (db().fieldExists(table, QStringLiteral("Code_depot")))
                out[table] =
                    value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Code_depot = ?").arg(table), {code})
                        .toInt();
        out[QStringLiteral("Depot")] =
            value(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE Code_depot = ?"), {code}).toInt();
        return out;
    }
    // Marks every existing user as connected and adds a connected user 'paul' at level 3. The
    // current user is then no longer alone, which is the condition under which a code change is
    // refused with strmsgCannotModifyCodeBase.
    void secondUserConnected()
    {
        commonDb().exec(QStringLiteral("UPDATE users SET Connected = ?"), {true});
        commonDb().exec(
            QStringLiteral("INSERT INTO users (UserName, Level, Connected) VALUES ('paul', 3, ?)"), {true});
    }
};

} // namespace

TEST_F(WarehouseTest, ANewWarehouseIsOfferedTheLowestFreeNumberAndAUsedCodeIsRefused)
{
    // With Codification holding only the prefix DP, proposals are DP followed by four digits. An
    // empty table gives DP0001, and after DP0001, DP0002 and DP0004 the first gap gives DP0003.
    sql(QStringLiteral("DELETE FROM Codification"));
    sql(QStringLiteral("INSERT INTO Codification (Code_Depot) VALUES ('DP')"));
    Warehouses warehouses(*module);
    EXPECT_EQ(warehouses.proposedCode(), QStringLiteral("DP0001"));
    for (const char *code : {"DP0001", "DP0002", "DP0004"})
        ASSERT_TRUE(warehouses.create(fields(code)).ok()) << code;
    EXPECT_EQ(warehouses.proposedCode(), QStringLiteral("DP0003"));

    // Reads the stored card back to show that create wrote every field, not only the code.
    const std::optional<WarehouseFields> stored = tdv::data::warehouse(db(), QStringLiteral("DP0004"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("Quai"));
    EXPECT_EQ(stored->town, QStringLiteral("Lyon"));
    EXPECT_EQ(stored->manager, QStringLiteral("M. Martin"));

    struct Case {
        const char *code;
        const char *name;
        const char *key;
    };
    // Refusals in turn: a used code, the same code in lower case (codes compare without case), an
    // empty code, a name of two blanks (counted as empty), and an eleven-character code that is
    // too long.
    for (const Case &c :
         {Case{"DP0002", "Autre", "strmsgStoreIdAlreadyUsed"},
          Case{"dp0002", "Autre", "strmsgStoreIdAlreadyUsed"}, Case{"", "Autre", "strmsgEnterStoreId"},
          Case{"DP0007", "  ", "strmsgEnterStoreName"},
          Case{"DP000000007", "Autre", "strmsgStoreIdTooLong"}}) {
        const Refusal r = warehouses.create(fields(c.code, c.name));
        EXPECT_TRUE(r.is(c.key)) << c.code << " gave " << r.key.toStdString();
        EXPECT_FALSE(r.text().isEmpty());
    }
    // The refused duplicate did not overwrite DP0002's name.
    EXPECT_EQ(value(QStringLiteral("SELECT nom_depot FROM Depot WHERE Code_depot = 'DP0002'")).toString(),
              QStringLiteral("Quai"));
    // Five rows: W1 and W2 from SetUp plus the three created codes. No refused case added a row.
    EXPECT_EQ(count("Depot"), 5);

    // The prefix is the leading non-digit part and the number is the digits after it. "D10" gives
    // "D" and "10"; a code of digits only has a null prefix.
    EXPECT_EQ(tdv::data::splitWarehouseCode(QStringLiteral("DP0003")).prefix, QStringLiteral("DP"));
    EXPECT_EQ(tdv::data::splitWarehouseCode(QStringLiteral("D10")).prefix, QStringLiteral("D"));
    EXPECT_EQ(tdv::data::splitWarehouseCode(QStringLiteral("D10")).number, QStringLiteral("10"));
    EXPECT_EQ(tdv::data::splitWarehouseCode(QStringLiteral("0003")).prefix, QString());
}

TEST_F(WarehouseTest, ACodeChangeMovesEveryTableHoldingTheCodeAndNothingElse)
{
    // Both warehouses hold a row in every holder. Moving W2 must then touch only the base-10 rows
    // and leave W1's base-20 rows alone.
    fillEveryHolder(QStringLiteral("W2"), 10);
    fillEveryHolder(QStringLiteral("W1"), 20);
    const std::map<QString, int> before = rowsOf(QStringLiteral("W2"));
    const std::map<QString, int> firstBefore = rowsOf(QStringLiteral("W1"));

    WarehouseFields w = fields("W9", "Annexe nord");
    ASSERT_TRUE(Warehouses(*module).modify(QStringLiteral("W2"), w).ok());

    const std::map<QString, int> after = rowsOf(QStringLiteral("W9"));
    // The n > 0 check makes sure fillEveryHolder covers every counted holder. A holder it missed
    // would pass the move check with 0 == 0.
    for (const auto &[table, n] : before) {
        EXPECT_GT(n, 0) << table.toStdString() << " had no row to move";
        EXPECT_EQ(after.at(table), n) << table.toStdString();
    }
    // Detail_Entree_Stock is filled for W2 and still reads W2 below. Its rows are therefore
    // outside the counted holders, and these zeros hold only for codeHolders and Depot.
    for (const auto &[table, n] : rowsOf(QStringLiteral("W2")))
        EXPECT_EQ(n, 0) << table.toStdString() << " kept the old code";
    EXPECT_EQ(rowsOf(QStringLiteral("W1")), firstBefore);
    EXPECT_EQ(value(QStringLiteral("SELECT nom_depot FROM Depot WHERE Code_depot = 'W9'")).toString(),
              QStringLiteral("Annexe nord"));
    // The article whose main warehouse it was follows; document lines keep theirs.
    EXPECT_EQ(value(QStringLiteral("SELECT Code_depot FROM Article WHERE Code_article = 'A2'")).toString(),
              QStringLiteral("W9"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT Code_depot FROM Detail_Entree_Stock WHERE num_ligne = 10")).toString(),
        QStringLiteral("W2"));

    // Other fields of the main warehouse change; its code does not.
    WarehouseFields main = fields("W1", "Siège");
    // Keeping the main warehouse's code while changing its name is allowed; only a change to the
    // main code itself is refused.
    EXPECT_TRUE(Warehouses(*module).modify(QStringLiteral("W1"), main).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT nom_depot FROM Depot WHERE Code_depot = 'W1'")).toString(),
              QStringLiteral("Siège"));
}

TEST_F(WarehouseTest, ACodeChangeIsRefusedForTheMainWarehouseWithOthersConnectedOrOnAUsedCode)
{
    fillEveryHolder(QStringLiteral("W2"), 10);
    addDepot(QStringLiteral("W3"), QStringLiteral("Quai"));
    const std::map<QString, int> before = rowsOf(QStringLiteral("W2"));
    Warehouses warehouses(*module);

    // Refusal order seen here: the main warehouse's code cannot move at all. A target code held by
    // another warehouse is refused in any case ("w1" clashes with W1).
    EXPECT_TRUE(warehouses.modify(QStringLiteral("W1"), fields("W0")).is("strmsgCannotModifyMainCode"));
    EXPECT_TRUE(warehouses.modify(QStringLiteral("W2"), fields("W3")).is("strmsgStoreIdAlreadyUsed"));
    EXPECT_TRUE(warehouses.modify(QStringLiteral("W2"), fields("w1")).is("strmsgStoreIdAlreadyUsed"));
    // With another user connected, a real code change is refused, and no table is touched.
    secondUserConnected();
    EXPECT_TRUE(warehouses.modify(QStringLiteral("W2"), fields("W9")).is("strmsgCannotModifyCodeBase"));
    // A change that keeps the code is no code change: others may be connected.
    EXPECT_TRUE(warehouses.modify(QStringLiteral("W2"), fields("W2", "Annexe sud")).ok());

    // None of the refusals moved a single row, and no W0 or W9 warehouse appeared.
    EXPECT_EQ(rowsOf(QStringLiteral("W2")), before);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE Code_depot IN ('W0', 'W9')")).toInt(),
              0);
    EXPECT_EQ(value(QStringLiteral("SELECT nom_depot FROM Depot WHERE Code_depot = 'W2'")).toString(),
              QStringLiteral("Annexe sud"));

    // At user level 3, both modify and create throw SilentAbort instead of returning a Refusal.
    // Depot still holds only W1, W2 and W3.
    UserLevel = 3;
    EXPECT_THROW(warehouses.modify(QStringLiteral("W2"), fields("W2", "Autre")), tdv::SilentAbort);
    EXPECT_THROW(warehouses.create(fields("W7")), tdv::SilentAbort);
    EXPECT_EQ(count("Depot"), 3);
}

TEST_F(WarehouseTest, AFailureHalfWayThroughACodeChangeLeavesEveryTableOnTheOldCode)
{
    fillEveryHolder(QStringLiteral("W2"), 10);
    const std::map<QString, int> before = rowsOf(QStringLiteral("W2"));
    // The places come after the movements, articles, stock rows, entries,
    // exits and production orders.
    tdv::test::refuseStatements(db(), "refuse_places", "BEFORE UPDATE ON emplacement", "disk trouble");
    // The failure surfaces as SilentAbort, not as a Refusal, after the error has been logged.
    EXPECT_THROW(Warehouses(*module).modify(QStringLiteral("W2"), fields("W9")), tdv::SilentAbort);
    tdv::test::dropRefusal(db(), "refuse_places");

    // Every holder is back on W2 and none holds W9, so the whole change was rolled back together.
    EXPECT_EQ(rowsOf(QStringLiteral("W2")), before);
    for (const auto &[table, n] : rowsOf(QStringLiteral("W9")))
        EXPECT_EQ(n, 0) << table.toStdString();
    EXPECT_TRUE(errorLog().contains(QStringLiteral("disk trouble")));
    // Nothing stays locked: the change goes through once the engine agrees.
    EXPECT_TRUE(Warehouses(*module).modify(QStringLiteral("W2"), fields("W9")).ok());
    // The same call succeeds once the refusal is dropped, and the place row is moved this time.
    EXPECT_EQ(rowsOf(QStringLiteral("W9")).at(QStringLiteral("emplacement")), 1);
}

TEST_F(WarehouseTest, ADeletionChecksTheUsesInOrderAndNeverTakesTheMainWarehouse)
{
    addDepot(QStringLiteral("W3"), QStringLiteral("Quai"));
    Warehouses warehouses(*module);
    // W1 holds nothing of its own but comes first.
    sql(QStringLiteral("UPDATE Article SET Code_depot = 'W2'"));
    EXPECT_TRUE(warehouses.remove(QStringLiteral("W1")).is("strmsgCannotDeleteMainStore"));

    // Every use at once, then taken away one by one: the first left is named.
    sql(QStringLiteral("UPDATE Article SET Code_depot = 'W3' WHERE Code_article = 'A1'"));
    sql(QStringLiteral("INSERT INTO Mvt_Stk (Num_Mvt, Code_Article, Code_Depot) VALUES ('1', 'A1', 'W3')"));
    setDepotStock(1, QStringLiteral("W3"), QStringLiteral("A1"), 0);
    sql(QStringLiteral("INSERT INTO Inv (New_Num, Code_depot, Code_Article) VALUES ('N1', 'W3', 'A1')"));
    struct Step {
        const char *key;
        const char *word; // in the detail
        const char *takeAway;
    };
    // Steps in check order: movements, stock rows (detail names "Dépôt"), articles, inventories.
    // Each refusal is checked, W3 is shown to survive, and then that use is removed. The next call
    // must then name the following use. An empty word always matches the detail.
    for (const Step &s : {Step{"strmsgCannotDeleteStock", "", "DELETE FROM Mvt_Stk"},
                          Step{"strmsgIsUsedOntable", "Dépôt", "DELETE FROM det_dep"},
                          Step{"strmsgIsUsedOntable", "Articles", "UPDATE Article SET Code_depot = 'W1'"},
                          Step{"strmsgIsUsedOntable", "Inventaires", "DELETE FROM Inv"}}) {
        const Refusal r = warehouses.remove(QStringLiteral("W3"));
        EXPECT_TRUE(r.is(s.key)) << s.takeAway << ": " << r.key.toStdString();
        EXPECT_TRUE(r.detail.contains(QString::fromUtf8(s.word))) << r.detail.toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE Code_depot = 'W3'")).toInt(), 1);
        sql(QString::fromUtf8(s.takeAway));
    }
    // Entries, places and pending rows do not keep a warehouse; they keep its code.
    sql(QStringLiteral("INSERT INTO Entree_Stock (Id_EntreeStock, Code_depot) VALUES ('E1', 'W3')"));
    sql(QStringLiteral("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT) VALUES (1, 'Q', 'W3')"));
    sql(QStringLiteral(
        "INSERT INTO encours_stock (article_id, type_piece, code_depot) VALUES (1, 'BL', 'W3')"));
    // Only now does removal succeed, even with rows that carry W3 in Entree_Stock, emplacement and
    // encours_stock.
    EXPECT_TRUE(warehouses.remove(QStringLiteral("W3")).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Depot WHERE Code_depot = 'W3'")).toInt(), 0);
    // The pending row keeps the deleted code; deletion does not clear it.
    EXPECT_EQ(value(QStringLiteral("SELECT Code_depot FROM encours_stock")).toString(), QStringLiteral("W3"));
    EXPECT_EQ(tdv::data::mainWarehouse(db()), QStringLiteral("W1"));
    // Removing an already deleted warehouse gives strmsgStoreGone, not ok.
    EXPECT_TRUE(warehouses.remove(QStringLiteral("W3")).is("strmsgStoreGone"));
}

TEST_F(WarehouseTest, ArticleRowsTakeTheArticlesLimitsAndGoOnlyWithoutStock)
{
    tdv::data::ArticleStock stock(*module);
    // A1's main warehouse is W1, yet it can be placed in W2. Placing it in W2 a second time is
    // refused as AlreadyPlaced.
    ASSERT_EQ(stock.placeInWarehouse(QStringLiteral("A1"), QStringLiteral("W2")),
              tdv::data::StockRefusal::None);
    ASSERT_EQ(stock.placeInWarehouse(QStringLiteral("A2"), QStringLiteral("W2")),
              tdv::data::StockRefusal::None);
    EXPECT_EQ(stock.placeInWarehouse(QStringLiteral("A1"), QStringLiteral("W2")),
              tdv::data::StockRefusal::AlreadyPlaced);
    // Rows come back with A1 first. The minimum, maximum and stock come from the article, not from
    // the warehouse row.
    const QList<tdv::data::WarehouseArticle> rows = tdv::data::warehouseArticles(db(), QStringLiteral("W2"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].codeArticle, QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(rows[0].minimum, 2);
    EXPECT_DOUBLE_EQ(rows[0].maximum, 50);
    EXPECT_DOUBLE_EQ(rows[0].articleStock, 7);
    // W1 has no row even though A1's main warehouse is W1; rows exist only where placeInWarehouse
    // made them.
    EXPECT_TRUE(tdv::data::warehouseArticles(db(), QStringLiteral("W1")).isEmpty());

    // A positive stock and a negative stock both count as holding stock; only exactly 0 lets the
    // row go.
    for (double held : {5.0, -1.0}) {
        sql(QStringLiteral("UPDATE det_dep SET Stock_actuel = ? WHERE num_ligne = ?"),
            {held, rows[0].numLigne});
        EXPECT_EQ(stock.removeFromWarehouse(QStringLiteral("A1"), rows[0].numLigne),
                  tdv::data::StockRefusal::HoldsStock)
            << held;
    }
    sql(QStringLiteral("UPDATE det_dep SET Stock_actuel = 0 WHERE num_ligne = ?"), {rows[0].numLigne});
    EXPECT_EQ(stock.removeFromWarehouse(QStringLiteral("A1"), rows[0].numLigne),
              tdv::data::StockRefusal::None);
    // Only A2's row is left in W2.
    EXPECT_EQ(tdv::data::warehouseArticles(db(), QStringLiteral("W2")).size(), 1);
}

TEST_F(WarehouseTest, PlaceCodesAreUniqueAcrossWarehousesWhateverTheCase)
{
    StoragePlaces places(*module);
    StoragePlace p;
    p.code = QStringLiteral("W1-RA-1");
    p.depot = QStringLiteral("W1");
    p.label = QStringLiteral("Rayon 1");
    p.type = 1;
    p.capacity = 40;
    int first = 0;
    // add reports the new place's id through the pointer: 1 for the first place and 2 for the
    // second.
    ASSERT_TRUE(places.add(p, &first).ok());
    EXPECT_EQ(first, 1);

    StoragePlace other = p;
    other.depot = QStringLiteral("W2");
    other.code = QStringLiteral("w1-ra-1");
    // "w1-ra-1" clashes with "W1-RA-1" although the two belong to different warehouses. Place
    // codes are unique across all warehouses, without regard to case.
    EXPECT_TRUE(places.add(other).is("strmsgLocationIdAlreadyUsed"));
    other.code = QStringLiteral("W2-RA-1");
    int second = 0;
    ASSERT_TRUE(places.add(other, &second).ok());
    EXPECT_EQ(second, 2);

    // The editor's checks come in its order: the code before the label.
    struct Case {
        int type;
        const char *code;
        const char *label;
        const char *key;
    };
    // Type 0 is refused before the code is looked at. A blank code is refused before the empty
    // label. A label of one blank counts as empty.
    for (const Case &c : {Case{0, "X", "Y", "strmsgSelectType"}, Case{1, " ", "", "strmsgEnterCode"},
                          Case{1, "X", " ", "strmsgEnterLabel"}}) {
        StoragePlace e = p;
        e.type = c.type;
        e.code = QString::fromLatin1(c.code);
        e.label = QString::fromLatin1(c.label);
        EXPECT_TRUE(places.add(e).is(c.key)) << c.key;
    }
    // None of the refused cases stored a row.
    EXPECT_EQ(count("emplacement"), 2);

    // Places are read from the company database, and the type names from the common database;
    // typeName comes filled.
    const QList<StoragePlace> w1 = tdv::data::storagePlaces(db(), commonDb(), QStringLiteral("W1"));
    ASSERT_EQ(w1.size(), 1);
    EXPECT_EQ(w1[0].code, QStringLiteral("W1-RA-1"));
    EXPECT_DOUBLE_EQ(w1[0].capacity, 40);
    EXPECT_FALSE(w1[0].typeName.isEmpty());

    // The suggestion is the warehouse code, a dash, at most the first two letters of the type in
    // upper case, and a dash. "rayon" in M0001 gives "M0001-RA-", a one-letter type gives only
    // that letter, and "étagère" gives "ÉT".
    for (const auto &[depot, type, code] :
         {std::tuple{"M0001", "rayon", "M0001-RA-"}, std::tuple{"M0001", "b", "M0001-B-"},
          std::tuple{"W2", "étagère", "W2-ÉT-"}})
        EXPECT_EQ(tdv::data::suggestedPlaceCode(QString::fromUtf8(depot), QString::fromUtf8(type)),
                  QString::fromUtf8(code));
}

TEST_F(WarehouseTest, PlacingArticlesSetsThePlaceOfTheRowsAskedForAndAUsedPlaceStays)
{
    // Rows 1 and 2 belong to W1 and row 3 to W2. Places 7 and 8 are in W1 and place 9 is in W2. A
    // row with no place reads as 0.
    setDepotStock(1, QStringLiteral("W1"), QStringLiteral("A1"), 3);
    setDepotStock(2, QStringLiteral("W1"), QStringLiteral("A2"), 0);
    setDepotStock(3, QStringLiteral("W2"), QStringLiteral("A1"), 4);
    sql(QStringLiteral("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_TYPE) VALUES "
                       "(7, 'P7', 'W1', 1), (8, 'P8', 'W1', 1), (9, 'P9', 'W2', 1)"));
    const auto placeOf = [&](int line) {
        return value(QStringLiteral("SELECT EMPL_ID FROM det_dep WHERE num_ligne = ?"), {line}).toInt();
    };
    StoragePlaces places(*module);
    ASSERT_TRUE(places.placeArticles(QStringLiteral("W1"), Placing::Current, {2, 1}, 7).ok());
    EXPECT_EQ(placeOf(2), 7);
    EXPECT_EQ(placeOf(1), 0);
    ASSERT_TRUE(places.placeArticles(QStringLiteral("W1"), Placing::Selected, {1, 2}, 8).ok());
    EXPECT_EQ(placeOf(1), 8);
    EXPECT_EQ(placeOf(2), 8);
    ASSERT_TRUE(places.placeArticles(QStringLiteral("W1"), Placing::All, {}, 7).ok());
    EXPECT_EQ(placeOf(1), 7);
    EXPECT_EQ(placeOf(2), 7);
    EXPECT_EQ(placeOf(3), 0); // another warehouse's row
    // Place 9 belongs to W2, so W1's rows cannot be put there, and they keep place 7.
    EXPECT_TRUE(places.placeArticles(QStringLiteral("W1"), Placing::All, {}, 9).is("strmsgPlaceElsewhere"));
    EXPECT_EQ(placeOf(1), 7);

    // Place 7 now holds rows 1 and 2, so its removal is refused. The detail is shown at the end of
    // the message text.
    const Refusal used = places.remove(7);
    EXPECT_TRUE(used.is("strmsgDeleteNotAllowed"));
    EXPECT_EQ(used.detail, QStringLiteral(" : 02"));
    EXPECT_TRUE(used.text().endsWith(QStringLiteral(" : 02")));
    // Place 8 lost its rows when All moved them to 7, so it can go.
    EXPECT_TRUE(places.remove(8).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM emplacement WHERE EMPL_ID IN (7, 8)")).toInt(), 1);
}

TEST_F(WarehouseTest, PlaceTypesAreNumberedFromOneAndARenameToAnyCaseVariantIsRefused)
{
    // After the types table is emptied, numbering starts at 1.
    commonDb().exec(QStringLiteral("DELETE FROM type_emplacement"));
    StoragePlaces places(*module);
    const int rayon = places.addType(QStringLiteral("Rayon"));
    EXPECT_EQ(rayon, 1);
    const int bac = places.addType(QStringLiteral("Bac de stockage à très longue désignation pour tester"));
    EXPECT_EQ(bac, 2);
    const auto nameOf = [&](int id) {
        return commonDb()
            .scalar(QStringLiteral("SELECT TYPE_EMPLACEMENT FROM type_emplacement WHERE TYPE_EMPL_ID = ?"),
                    {id})
            .toString();
    };
    // A designation longer than 30 characters is cut to 30 when it is added.
    EXPECT_EQ(nameOf(bac).size(), 30);

    struct Case {
        int id;
        const char *name;
        const char *key; // empty: accepted
        const char *stored;
    };
    // Renaming to the exact same name is accepted. A case variant of a type's own name is refused,
    // and so is another type's name in any case. A rename longer than 30 characters is refused
    // rather than cut, as add would cut it. A stored value of nullptr skips the read-back.
    for (const Case &c :
         {Case{rayon, "Rayon", "", "Rayon"}, Case{rayon, "RAYON", "strmsgTypeExists", "Rayon"},
          Case{bac, "rayon", "strmsgTypeExists", nullptr},
          Case{rayon, "Une désignation de plus de trente caractères", "strmsgMaxChars", "Rayon"},
          Case{rayon, "Étagère", "", "Étagère"}}) {
        const Refusal r = places.renameType(c.id, QString::fromUtf8(c.name));
        EXPECT_EQ(r.key, QString::fromLatin1(c.key)) << c.name;
        if (c.stored) {
            EXPECT_EQ(nameOf(c.id), QString::fromUtf8(c.stored)) << c.name;
        }
    }

    // A type of a place of this company stays; an unused one goes.
    sql(QStringLiteral(
            "INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_TYPE) VALUES (1, 'P', 'W1', ?)"),
        {rayon});
    EXPECT_TRUE(places.removeType(rayon).is("strmsgCannotDelete"));
    EXPECT_TRUE(places.removeType(bac).ok());
    EXPECT_EQ(tdv::data::placeTypes(commonDb()).size(), 1);

    // At level 4, addType throws SilentAbort and adds nothing.
    UserLevel = 4;
    EXPECT_THROW(places.addType(QStringLiteral("Quai")), tdv::SilentAbort);
    EXPECT_EQ(tdv::data::placeTypes(commonDb()).size(), 1);
}

TEST_F(WarehouseTest, TheAlertListNamesAnArticleWithItsReferenceAfterTheUsersSeparator)
{
    // A1 gets stock 0 and a reference; A2 has an empty reference. The shortage flag must be set
    // for the alert list to be read.
    sql(QStringLiteral("UPDATE Article SET Nom_Article = 'Vis', Reference = 'R-40', Stock_actuel = 0 WHERE "
                       "Code_article = 'A1'"));
    sql(QStringLiteral(
        "UPDATE Article SET Nom_Article = 'Cheville', Reference = '' WHERE Code_article = 'A2'"));
    ASSERT_TRUE(RecomputeStockFlags(db()).shortage);
    const QString saved = ConcatArticle;
    // ConcatArticle is the user's separator. When it is empty, only the name is shown. With " / ",
    // the reference follows the name. An article with no reference shows its name alone whatever
    // the separator.
    for (const auto &[separator, first] : {std::pair{"", "Vis"}, std::pair{" / ", "Vis / R-40"}}) {
        ConcatArticle = QString::fromLatin1(separator);
        const std::vector<AlertArticle> list = ArticlesInAlert(db(), StockAlertMode::Shortage);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].name, QString::fromLatin1(first));
        EXPECT_EQ(list[1].name, QStringLiteral("Cheville"));
    }
    ConcatArticle = saved;
}
