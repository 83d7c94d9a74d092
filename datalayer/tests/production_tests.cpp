// Production orders: saving, deleting, and validating an assembly or a
// dismantling as one unit of work through the stock ledger, on two elements
// in two warehouses (and one element whose stock is not managed).
#include "datalayer/stock/Production.h"
#include "stock_fixture.h"

#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

#include <functional>

using tdv::data::ProductionAnswers;
using tdv::data::ProductionOrder;
using tdv::data::Refusal;

namespace {

// Fixture for production orders on a folder with warehouses D1 and D2, the elements E1, E2 and E3,
// and the composed article K. Every test goes through the module's production routines and reads
// the results back with plain SQL through the StockTest helpers.
class ProductionTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        aloneAtLevel5();
        // TauxArrondi is a global, so its value is kept here and put back in TearDown. At 100, the
        // computed cost of K is rounded to the step 0.01, which turns 9.1035 into 9.10.
        savedStep_ = TauxArrondi;
        TauxArrondi = 100;
        addDepot(QStringLiteral("D1"), QStringLiteral("Atelier"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Magasin"));
        // E1 in D1, E2 in D2, E3 not managed; K made of 2 E1 + 3 E2 + 1 E3,
        // its main warehouse D1 but its stock held in D2.
        addArticle({1, QStringLiteral("E1"), 20, 2.5, 2.5, 2, 4, QStringLiteral("D1")});
        // E2's cost of 1.2345 has four decimals, and that is what makes K's computed cost need
        // rounding: 3 × 1.2345 = 3.7035.
        addArticle({2, QStringLiteral("E2"), 10, 1.2345, 1.2345, 1.1, 3, QStringLiteral("D2")});
        // E3 has no managed stock, so it gets no movement and its stock stays at 0. Its 0.4 still
        // counts in K's cost, as 0.4 × 1.
        addArticle({3, QStringLiteral("E3"), 0, 0, 0.4, 0.4, 1, QStringLiteral("D1"), false});
        // K is the only article an order may name here: saving one for E1 or E3 is refused in
        // SavingChecksTheOrderAndItsNumber.
        addArticle({4, QStringLiteral("K"), 4, 6, 6, 5, 15, QStringLiteral("D1"), true, true});
        setDepotStock(1, QStringLiteral("D1"), QStringLiteral("E1"), 20);
        setDepotStock(2, QStringLiteral("D2"), QStringLiteral("E2"), 10);
        // K's 4 units sit in D2, not in its main warehouse D1, so an assembly's entry has to
        // create a new det_dep row in D1. The half-way failure test relies on that insert.
        setDepotStock(3, QStringLiteral("D2"), QStringLiteral("K"), 4);
        // K's bill: each K takes 2 E1, 3 E2 and 1 E3, so an order for q K moves 2q E1 and 3q E2.
        bill(1, "E1", 2);
        bill(2, "E2", 3);
        bill(3, "E3", 1);
    }
    void TearDown() override
    {
        TauxArrondi = savedStep_;
        StockTest::TearDown();
    }
    // Adds line `line` of K's bill to Compose; K is the only composed article in this fixture.
    void bill(int line, const char *element, double quantity)
    {
        sql(QStringLiteral("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES (?, "
                           "'K', ?, ?)"),
            {line, QString::fromLatin1(element), quantity});
    }
    // A stored order of `type` for `quantity` K.
    int order(const char *type, double quantity, const char *number = "0001")
    {
        // These fields are valid for every case. saveProductionOrder sets numLigne, which becomes
        // the order's id for the other calls. EXPECT rather than ASSERT lets a refused save go on;
        // it then returns the 0 left in numLigne.
        ProductionOrder o;
        o.noOrdre = QString::fromLatin1(number);
        // This date comes back as Date_Piece on every movement the order writes.
        o.dateOrdre = QDate(2026, 3, 2);
        o.typeOrdre = QString::fromLatin1(type);
        o.codeArticle = QStringLiteral("K");
        o.quantite = quantity;
        o.libelle = QStringLiteral("Lot du jour");
        const Refusal out = tdv::data::saveProductionOrder(*module, o);
        EXPECT_TRUE(out.ok()) << out.text().toStdString();
        return o.numLigne;
    }
    // Validation with every question answered Yes.
    Refusal validateAll(int id)
    {
        // With every question answered, validation goes straight past them to its checks and
        // writes. QuestionsAndLevelsComeBeforeAnyLock and the dismantling test show questions
        // refusing when they are left unanswered.
        ProductionAnswers yes;
        yes.unmanagedElements = yes.notAlone = yes.surplus = true;
        return tdv::data::validateProductionOrder(*module, id, yes);
    }
    std::vector<QVariantList> movements()
    {
        // The tests index these columns by position: 1 type, 2 article, 3 warehouse, 4 quantity, 5
        // price, 6 operation, 7 piece number, 8 label, 9 date, 10 ligne_id, 11 valider.
        return db().rows(
            QStringLiteral("SELECT Num_Mvt, Type_Mvt, Code_Article, Code_Depot, Quantite, Pu_Ht, "
                           "Operation, num_piece, Libelle, Date_Piece, ligne_id, valider "
                           "FROM Mvt_Stk ORDER BY Num_Mvt"));
    }
    bool validated(int id)
    {
        // Reads the order's valider flag, which a successful validation sets.
        return value(QStringLiteral("SELECT valider FROM Production WHERE Num_Ligne = ?"), {id}).toBool();
    }
    // Every stored figure the validation may change.
    struct Figures {
        QList<double> values;
        bool operator==(const Figures &) const = default;
    };
    // Collects 12 article figures (stock, average price and cost price of each article), then the
    // stock of every det_dep row in a fixed order, then the row counts of det_dep and Mvt_Stk and
    // the movement counter. A new det_dep row or an advanced counter therefore shows up even when
    // no stock figure changed. Production is left out, so storing new orders does not break the
    // comparison.
    Figures figures()
    {
        Figures f;
        for (const char *code : {"E1", "E2", "E3", "K"})
            for (const char *field : {"Stock_actuel", "PAMP", "PU_REVIENT"})
                f.values << articleValue(field, QString::fromLatin1(code));
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT Stock_actuel FROM det_dep ORDER BY Code_depot, Code_article")))
            f.values << r.value(0).toDouble();
        f.values << double(count("det_dep")) << double(count("Mvt_Stk"))
                 << value(QStringLiteral("SELECT dernier_num FROM compteur_mvt")).toDouble();
        return f;
    }

private:
    // The TauxArrondi value from before SetUp.
    int savedStep_ = 0;
};

// An assembly of 3 K exits 2 × 3 = 6 E1 from D1 and 3 × 3 = 9 E2 from D2, writes nothing for E3,
// then enters 3 K. That gives three movements, in that order.
TEST_F(ProductionTest, AssemblyMovesEachManagedElementAndEntersTheComposedAtItsComputedCost)
{
    const int id = order("A", 3);
    ASSERT_TRUE(validateAll(id).ok());

    const auto m = movements();
    ASSERT_EQ(m.size(), 3u);
    struct Expected {
        const char *type, *code, *depot;
        double quantity, price;
    };
    // 2.5 × 2 + 1.2345 × 3 + 0.4 × 1 = 9.1035, rounded to the step 0.01.
    const Expected expected[] = {
        {"S", "E1", "D1", 6, 2.5}, {"S", "E2", "D2", 9, 1.2345}, {"E", "K", "D1", 3, 9.10}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m[i][1].toString(), QLatin1String(expected[i].type));
        EXPECT_EQ(m[i][2].toString(), QLatin1String(expected[i].code));
        EXPECT_EQ(m[i][3].toString(), QLatin1String(expected[i].depot));
        EXPECT_DOUBLE_EQ(m[i][4].toDouble(), expected[i].quantity);
        EXPECT_DOUBLE_EQ(m[i][5].toDouble(), expected[i].price);
        // On each movement, Operation holds the order type and num_piece holds the order number.
        EXPECT_EQ(m[i][6].toString(), QStringLiteral("A"));
        EXPECT_EQ(m[i][7].toString(), QStringLiteral("0001"));
        EXPECT_EQ(m[i][8].toString(), QStringLiteral("Assemblage ordre n°  0001"));
        EXPECT_EQ(tdv::db::dateFromStorage(m[i][9]), QDate(2026, 3, 2));
        // Each movement has ligne_id 0 and is marked valider.
        EXPECT_EQ(m[i][10].toInt(), 0);
        EXPECT_TRUE(m[i][11].toBool());
    }
    // 20 − 6 = 14 for E1 and 10 − 9 = 1 for E2; E3 stays at 0.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("E1")), 14);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("E2")), 1);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("E3")), 0);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("E1")).toDouble(), 14);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("E2")).toDouble(), 1);
    // The composed entry landed in its main warehouse beside the stock it had.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("K")).toDouble(), 3);
    // The D2 row that held K's first 4 units is left untouched, and the total becomes 4 + 3 = 7.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("K")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("K")), 7);
    // The entry is averaged at the cost it was made at: (4 × 6 + 3 × 9.10) / 7.
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("K")), 7.3286);
    // Both K's cost price and the order's pu_revient become the computed 9.10.
    EXPECT_DOUBLE_EQ(articleValue("PU_REVIENT", QStringLiteral("K")), 9.10);
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT pu_revient FROM Production WHERE Num_Ligne = ?"), {id}).toDouble(),
        9.10);
    EXPECT_TRUE(validated(id));
    // No message box was shown along the way.
    EXPECT_TRUE(boxes.isEmpty());

    // Once validated: neither validated again nor deleted, nothing moves.
    EXPECT_TRUE(validateAll(id).is("strmsgPieceValider"));
    const Refusal del = tdv::data::deleteProductionOrder(*module, id);
    EXPECT_TRUE(del.is("strmsgAlreadyValider"));
    EXPECT_TRUE(del.text().contains(QStringLiteral("0001")));
    EXPECT_EQ(count("Mvt_Stk"), 3);
    EXPECT_EQ(count("Production"), 1);
    // No transaction is left open after the refused calls.
    EXPECT_FALSE(db().inTransaction());
}

// Each case stores its own order, numbered 0001 to 0004, and validates it with every question
// answered. The refusal must come before anything is written.
TEST_F(ProductionTest, RefusalsBeforeAnyWriteLeaveEveryFigureAsItWas)
{
    const Figures before = figures();
    struct Case {
        const char *name;
        const char *type;
        double quantity;
        const char *key;
        const char *detail;
    };
    // 4 K need 12 E2 (10 in stock); 5 K dismantled with 4 in stock.
    const Case cases[] = {{"short element", "A", 4, "strmsgQtyInsuffisante", "E2"},
                          {"dismantling above stock", "D", 5, "strmsgInfoStock", ""},
                          {"negative quantity", "A", -1, "strmsgIncorrectQty", ""},
                          {"supplier order", "C", 1, "strmsgSelectTypeOrdre", ""}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int id =
            order(c.type, c.quantity, QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')).toLatin1());
        const Refusal out = validateAll(id);
        EXPECT_TRUE(out.is(c.key)) << out.key.toStdString();
        // The detail names the element that is short of stock in the first case, and is empty in
        // the others.
        EXPECT_EQ(out.detail, QLatin1String(c.detail));
        EXPECT_FALSE(validated(id));
        // Figures leaves out Production, so the new order row does not count; everything else must
        // be as it was at the start.
        EXPECT_TRUE(figures() == before);
    }
    // The user reads that the stock is lower than the quantity asked.
    EXPECT_EQ(Refusal::refused("Production", "strmsgInfoStock").text(),
              QStringLiteral("Le stock réel est inférieur à la quantité à désassembler."));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ProductionTest, DismantlingReturnsTheElementsAndAsksBeforeASurplus)
{
    // With a maximum of 12 on E2, dismantling 2 K returns 3 × 2 = 6 E2 onto the 10 in stock,
    // giving 16.
    sql(QStringLiteral("UPDATE Article SET Stock_Max = 12 WHERE Code_article = 'E2'"));
    // K held in its main warehouse, which its exit leaves.
    sql(QStringLiteral("UPDATE det_dep SET Code_depot = 'D1' WHERE Code_article = 'K'"));
    const int id = order("D", 2);
    ProductionAnswers answers;
    // Only the unmanaged-elements question is answered, so validation stops at the surplus
    // question and writes nothing.
    answers.unmanagedElements = true;
    // E2 would hold 10 + 6 = 16, above its maximum of 12.
    const Refusal question = tdv::data::validateProductionOrder(*module, id, answers);
    ASSERT_TRUE(question.is("strmsgSurplusStock"));
    EXPECT_EQ(question.detail, QStringLiteral("E2"));
    EXPECT_TRUE(tdv::data::isProductionQuestion(question));
    EXPECT_EQ(count("Mvt_Stk"), 0);
    // Once accept has taken the returned question, the same call goes through.
    answers.accept(question);
    ASSERT_TRUE(tdv::data::validateProductionOrder(*module, id, answers).ok());

    const auto m = movements();
    ASSERT_EQ(m.size(), 3u);
    // Dismantling enters the elements first, 2 × 2 = 4 E1 and then 6 E2, and exits K last.
    EXPECT_EQ(m[0][1].toString() + m[0][2].toString(), QStringLiteral("EE1"));
    EXPECT_DOUBLE_EQ(m[0][4].toDouble(), 4);
    EXPECT_DOUBLE_EQ(m[0][5].toDouble(), 2); // its purchase price
    EXPECT_EQ(m[1][1].toString() + m[1][2].toString(), QStringLiteral("EE2"));
    EXPECT_DOUBLE_EQ(m[1][4].toDouble(), 6);
    EXPECT_EQ(m[2][1].toString() + m[2][2].toString(), QStringLiteral("SK"));
    EXPECT_DOUBLE_EQ(m[2][4].toDouble(), 2);
    EXPECT_DOUBLE_EQ(m[2][5].toDouble(), 6); // the composed article's cost price
    EXPECT_EQ(m[2][8].toString(), QStringLiteral("Désassemblage ordre n°  0001"));
    // E1 goes to 20 + 4 = 24, and E2 in D2 goes to 10 + 6 = 16, above its maximum once the
    // question is answered.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("E1")), 24);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("E2")).toDouble(), 16);
    // K goes to 4 − 2 = 2, taken from its D1 row.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("K")), 2);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("K")).toDouble(), 2);
    EXPECT_DOUBLE_EQ(articleValue("PU_REVIENT", QStringLiteral("K")), 6); // a dismantling keeps the cost
    EXPECT_TRUE(validated(id));
}

// While another connection holds Production, the level checks and the questions must all come back
// as refusals. Only once every answer is given does the lock turn up, and it comes as an
// exception.
TEST_F(ProductionTest, QuestionsAndLevelsComeBeforeAnyLock)
{
    const int id = order("A", 1);
    // Another workstation holds the order table.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    other.lockTable(QStringLiteral("Production"));

    // Level 3 is refused, and the detail gives the level validation needs, 4. Deletion is refused
    // at level 2.
    UserLevel = 3;
    const Refusal level = tdv::data::validateProductionOrder(*module, id, {});
    EXPECT_TRUE(level.is("strmsgAccessLevel"));
    EXPECT_EQ(level.detail, QStringLiteral("4"));
    UserLevel = 2;
    EXPECT_TRUE(tdv::data::deleteProductionOrder(*module, id).is("strmsgAccessLevel"));
    // Back at level 5 for the rest of the test.
    UserLevel = 5;

    ProductionAnswers answers;
    // E3 is not managed, so without that answer validation asks about it first.
    EXPECT_TRUE(tdv::data::validateProductionOrder(*module, id, answers).is("strmsgItemStockNotManaged"));
    answers.unmanagedElements = true;
    // A second user connected, then a users table that cannot be read: not alone.
    commonDb().exec(QStringLiteral("INSERT INTO users (UserName, Level, Connected) VALUES ('paul', 3, ?)"),
                    {true});
    commonDb().exec(QStringLiteral("UPDATE users SET Connected = ?"), {true});
    EXPECT_TRUE(tdv::data::validateProductionOrder(*module, id, answers).is("strmsgCannotModifyCodeBase"));
    commonDb().exec(QStringLiteral("DELETE FROM users WHERE UserName = 'paul'"));
    commonDb().exec(QStringLiteral("ALTER TABLE users RENAME TO users_away"));
    const Refusal unread = tdv::data::validateProductionOrder(*module, id, answers);
    // The table is renamed back before the check, so a failed expectation does not leave the
    // common database without its users table.
    commonDb().exec(QStringLiteral("ALTER TABLE users_away RENAME TO users"));
    EXPECT_TRUE(unread.is("strmsgCannotModifyCodeBase"));

    // Every answer given: now the busy table is met, nothing written.
    answers.notAlone = true;
    // With every question answered, validation now meets the busy table. It must throw EngineError
    // rather than return a refusal.
    try {
        tdv::data::validateProductionOrder(*module, id, answers);
        ADD_FAILURE() << "the busy order table was not met";
    } catch (const tdv::db::EngineError &e) {
        EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
    }
    other.unlockTable(QStringLiteral("Production"));
    EXPECT_EQ(count("Mvt_Stk"), 0);
    // The locks of the attempt were all given back.
    for (const char *table : {"Production", "Article", "Mvt_Stk", "det_dep", "Compose"}) {
        SCOPED_TRACE(table);
        EXPECT_NO_THROW(other.lockTable(QString::fromLatin1(table)));
        other.unlockTable(QString::fromLatin1(table));
    }
    // With the lock gone, the same answers go through and write the three movements.
    ASSERT_TRUE(tdv::data::validateProductionOrder(*module, id, answers).ok());
    EXPECT_EQ(count("Mvt_Stk"), 3);
}

// For each event, a refusal is installed, the attempt must throw SilentAbort and undo everything,
// and the refusal is then dropped before the next round.
TEST_F(ProductionTest, AFailureHalfWayLeavesNoMovementAndARetryPostsOnce)
{
    const int id = order("A", 3);
    const Figures before = figures();
    // K's entry makes its row in D1 after both exits are written; then the
    // order's own update, after every movement.
    for (const char *event : {"BEFORE INSERT ON det_dep", "BEFORE UPDATE ON Production"}) {
        SCOPED_TRACE(event);
        // refuseStatements makes statements on that event fail with the given reason, which later
        // shows up in the error log.
        tdv::test::refuseStatements(db(), QStringLiteral("refuse_step"), QString::fromLatin1(event),
                                    QStringLiteral("disk trouble"));
        EXPECT_THROW(validateAll(id), tdv::SilentAbort);
        tdv::test::dropRefusal(db(), QStringLiteral("refuse_step"));
        // Both failure points come after writes, so equal figures prove the whole validation was
        // undone.
        EXPECT_TRUE(figures() == before);
        EXPECT_FALSE(validated(id));
        EXPECT_FALSE(db().inTransaction());
    }
    EXPECT_TRUE(errorLog().contains(QStringLiteral("disk trouble")));
    // The retry posts exactly once: three movements, K at 4 + 3 = 7, and any further validation is
    // refused.
    ASSERT_TRUE(validateAll(id).ok());
    EXPECT_TRUE(validateAll(id).is("strmsgPieceValider"));
    EXPECT_EQ(count("Mvt_Stk"), 3);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("K")), 7);
}

// The counter is set just below a width change, and one assembly of 1 K writes three movements.
// Their numbers must follow on from the counter without repeating.
TEST_F(ProductionTest, MovementNumbersStayUniquePastTenThousandAndAMillion)
{
    struct Case {
        qint64 last;
        QStringList numbers;
    };
    // Numbers up to 999999 are zero-padded to six digits, so 9999 + 1 gives 010000. Past that they
    // take seven digits, as in 1000000.
    const Case cases[] = {{9999, {"010000", "010001", "010002"}}, {999998, {"999999", "1000000", "1000001"}}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last);
        sql(QStringLiteral("DELETE FROM compteur_mvt"));
        sql(QStringLiteral("INSERT INTO compteur_mvt (dernier_num) VALUES (?)"), {c.last});
        const int id = order("A", 1, QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0')).toLatin1());
        ASSERT_TRUE(validateAll(id).ok());
        // Only this order's rows are read, selected by num_piece and kept in insertion order by
        // Row_No.
        const auto rows =
            db().rows(QStringLiteral("SELECT Num_Mvt FROM Mvt_Stk WHERE num_piece = ? ORDER BY Row_No"),
                      {QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))});
        QStringList got;
        for (const QVariantList &r : rows)
            got << r.value(0).toString();
        EXPECT_EQ(got, c.numbers);
    }
    // No Num_Mvt repeats across the two orders.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT Num_Mvt) FROM Mvt_Stk")).toInt(), count("Mvt_Stk"));
}

// Order 0001 is saved, and o is a valid dismantling template. Each case spoils one field; the save
// must be refused with its key, store nothing and leave numLigne at 0.
TEST_F(ProductionTest, SavingChecksTheOrderAndItsNumber)
{
    const int first = order("A", 2, "0001");
    ProductionOrder o;
    o.noOrdre = QStringLiteral("0002");
    o.typeOrdre = QStringLiteral("D");
    o.codeArticle = QStringLiteral("K");
    o.quantite = 1;
    o.libelle = QStringLiteral("Retour");
    struct Case {
        const char *name;
        std::function<void(ProductionOrder &)> change;
        const char *key;
    };
    const Case cases[] = {
        {"no number", [](ProductionOrder &x) { x.noOrdre = QStringLiteral("  "); }, "strstrOrdreProduction"},
        {"simple article", [](ProductionOrder &x) { x.codeArticle = QStringLiteral("E1"); },
         "strmsgIsNotComposed"},
        {"unmanaged article", [](ProductionOrder &x) { x.codeArticle = QStringLiteral("E3"); },
         "strmsgStockNotManaged"},
        {"unknown article", [](ProductionOrder &x) { x.codeArticle = QStringLiteral("ZZ"); },
         "strmsgCodeInexistant"},
        {"zero quantity", [](ProductionOrder &x) { x.quantite = 0; }, "strmsgIncorrectQty"},
        {"no label", [](ProductionOrder &x) { x.libelle.clear(); }, "strmsgLibelleObligatoire"},
        {"no type", [](ProductionOrder &x) { x.typeOrdre.clear(); }, "strmsgSelectTypeOrdre"},
        {"number in use", [](ProductionOrder &x) { x.noOrdre = QStringLiteral("0001"); },
         "strstrOrdreAlreadyUsed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductionOrder changed = o;
        c.change(changed);
        EXPECT_TRUE(tdv::data::saveProductionOrder(*module, changed).is(c.key));
        EXPECT_EQ(changed.numLigne, 0);
        EXPECT_EQ(count("Production"), 1);
    }
    // A number proposed and taken meanwhile gives way to the next free one.
    const QString next = tdv::data::newProductionOrder(*module).noOrdre;
    ProductionOrder proposed = o;
    proposed.noOrdre = QStringLiteral("0001");
    // This order is marked as carrying a proposed number, here 0001, already used by first.
    // Instead of being refused, it gets the next free number.
    proposed.numberProposed = true;
    ASSERT_TRUE(tdv::data::saveProductionOrder(*module, proposed).ok());
    EXPECT_EQ(proposed.noOrdre, next);

    // An order keeps its own number; a validated one keeps its article and quantity.
    std::optional<ProductionOrder> stored = tdv::data::productionOrder(*module, first);
    ASSERT_TRUE(stored);
    stored->libelle = QStringLiteral("Lot renommé");
    EXPECT_TRUE(tdv::data::saveProductionOrder(*module, *stored).ok());
    stored->noOrdre = proposed.noOrdre;
    EXPECT_TRUE(tdv::data::saveProductionOrder(*module, *stored).is("strstrOrdreAlreadyUsed"));
    stored->noOrdre = QStringLiteral("0001");
    // After validation with 2 K (4 E1 and 6 E2, both in stock), the quantity can no longer change.
    // The label still can, and the order stays validated.
    ASSERT_TRUE(validateAll(first).ok());
    stored = tdv::data::productionOrder(*module, first);
    stored->quantite = 5;
    EXPECT_TRUE(tdv::data::saveProductionOrder(*module, *stored).is("strmsgPieceValider"));
    stored->quantite = 2;
    stored->libelle = QStringLiteral("Lot validé");
    EXPECT_TRUE(tdv::data::saveProductionOrder(*module, *stored).ok());
    EXPECT_TRUE(validated(first));

    // A not validated order is deleted alone.
    ASSERT_TRUE(tdv::data::deleteProductionOrder(*module, proposed.numLigne).ok());
    EXPECT_EQ(count("Production"), 1);
    EXPECT_TRUE(tdv::data::deleteProductionOrder(*module, proposed.numLigne).is("strmsgOrderGone"));
}

} // namespace
