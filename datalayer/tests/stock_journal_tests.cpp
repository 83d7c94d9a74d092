// The stock library's movement journal: manual movements entered, edited,
// deleted and validated through the program's posting (stock, PAMP, warehouse
// rows and movement numbers exactly as the program's), the journal's order,
// composite exits, the rows a window discards when it closes, and the filter.
#include "datalayer/stock/StockJournal.h"
#include "stock_fixture.h"

#include <gtest/gtest.h>

using tdv::data::JournalFilter;
using tdv::data::ManualMovement;
using tdv::data::StockJournal;

namespace {

class JournalTest : public StockTest {
protected:
    // Each journal test runs as a level-5 user with nobody else connected, over two warehouses, D1
    // and D2.
    void SetUp() override
    {
        StockTest::SetUp();
        aloneAtLevel5();
        addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
    }
    // Arguments follow ManualMovement's order: article, depot, type, quantity, unit price, label.
    // The label is never empty, so the label check passes.
    ManualMovement movement(const char *article, const char *type, double qty, double pu = 1,
                            const char *depot = "D1")
    {
        return {QString::fromLatin1(article),
                QString::fromLatin1(depot),
                QString::fromLatin1(type),
                qty,
                pu,
                QStringLiteral("Entrée manuelle de stocks")};
    }
    // A manual movement entered then validated; its number.
    QString post(StockJournal &journal, const ManualMovement &m)
    {
        // Uses EXPECT rather than ASSERT, so a failure is reported but the number, possibly empty,
        // is still returned.
        QString number;
        EXPECT_TRUE(journal.addManual(m, &number).ok());
        const tdv::data::Refusal r = journal.validate(number);
        EXPECT_TRUE(r.ok()) << qPrintable(r.text());
        return number;
    }
    QVariantList movementRow(const QString &number)
    {
        // Column indexes used by the tests: 0 type, 1 quantity, 2 stock before, 3 stock after, 4
        // PAMP before, 5 PAMP after, 6 validated flag, 7 article.
        const auto rows =
            db().rows(QStringLiteral("SELECT Type_Mvt, Quantite, Quantite_Avant_Mvt, Quantite_Stock, "
                                     "Pamp_Avant_Mvt, Pamp_Apres_Mvt, valider, Code_Article FROM "
                                     "Mvt_Stk WHERE Num_Mvt = ?"),
                      {number});
        // Anything other than exactly one row gives an empty list; value(i) on it is an invalid
        // QVariant, read as false or 0.
        return rows.size() == 1 ? rows.front() : QVariantList();
    }
};

// The worked examples: the library's entry gives the program's stock and
// PAMP (value and entry each rounded once, halves to even).
TEST_F(JournalTest, ManualMovementsPostTheProgramsStockAndAverageCost)
{
    // First case: a value of 10 x 5 + 5 x 8 = 90 over 15 units gives PAMP 6. Rounding cases:
    // (1.0001 + 1) / 2 = 1.00005 becomes 1.0000, and (1.0003 + 1) / 2 = 1.00015 becomes 1.0002,
    // each toward the even last digit.
    struct Case {
        const char *name;
        double stock, pamp;
        const char *type;
        double qty, price;
        bool pampEqualZero;
        double stockAfter, pampAfter;
    } cases[] = {
        {"10 at 5 then 5 at 8", 10, 5, "E", 5, 8, false, 15, 6},
        {"exit from 0, PAMP equal zero", 0, 5, "S", 3, 1, true, 0, 0},
        {"exit from 0, PAMP kept", 0, 5, "S", 3, 1, false, 0, 5},
        {"half to even, down", 1, 1.0001, "E", 1, 1, false, 2, 1.0000},
        {"half to even, up", 1, 1.0003, "E", 1, 1, false, 2, 1.0002},
        {"exit keeps the PAMP", 10, 5, "S", 4, 1, true, 6, 5},
    };
    // Each case gets a new article K1, K2, ..., so no case sees another case's stock.
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Edition = QStringLiteral("commercial");
        // With the flag set, an exit from zero stock zeroes the PAMP, while an exit that leaves 6
        // in stock keeps 5.
        PampEgalZero = c.pampEqualZero;
        const QString code = QStringLiteral("K%1").arg(id);
        // Stock and PAMP come from the case; PU_REVIENT and purchase price equal the PAMP; the
        // sale price is 10.
        addArticle({id++, code, c.stock, c.pamp, c.pamp, c.pamp, 10});
        StockJournal journal(*module);
        const QString number = post(journal, {code, QStringLiteral("D1"), QString::fromLatin1(c.type), c.qty,
                                              c.price, QStringLiteral("Manuel")});
        EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", code), c.stockAfter);
        EXPECT_DOUBLE_EQ(articleValue("PAMP", code), c.pampAfter);
        const QVariantList row = movementRow(number);
        ASSERT_FALSE(row.isEmpty());
        // Column 2 holds the stock read before the movement and column 3 the stock it leaves.
        EXPECT_DOUBLE_EQ(row.at(2).toDouble(), c.stock);
        EXPECT_DOUBLE_EQ(row.at(3).toDouble(), c.stockAfter);
        EXPECT_DOUBLE_EQ(row.at(5).toDouble(), c.pampAfter);
        EXPECT_TRUE(row.at(6).toBool());
    }
    // The entry's margin is on its own price: (10 - 8) x 100 / 8.
    EXPECT_DOUBLE_EQ(articleValue("Marge", QStringLiteral("K1")), 25);
}

TEST_F(JournalTest, ValidationPostsCreatesTheWarehouseRowAndWritesTheJournalLine)
{
    addArticle({1, QStringLiteral("A1"), 0, 0, 0, 0, 9});
    StockJournal journal(*module);
    QString number;
    // Entered into D2, where A1 has no det_dep row yet; the validation below must create it.
    ASSERT_TRUE(journal.addManual(movement("A1", "E", 4, 3, "D2"), &number).ok());
    // Entered only: nothing moves yet.
    EXPECT_FALSE(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).isValid());
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 0);
    // Trans is counted before validation so the check after it shows that validating adds journal
    // lines.
    const int journalLines = count("Trans");

    ASSERT_TRUE(journal.validate(number).ok());
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 4);
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("A1")), 3);
    // One journal row, under the number the user saw, validated.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk")).toInt(), 1);
    EXPECT_TRUE(movementRow(number).value(6).toBool());
    EXPECT_GT(count("Trans"), journalLines);
    // Validated once only.
    EXPECT_TRUE(journal.validate(number).is("strstrValidated"));
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 4);
}

TEST_F(JournalTest, RowsAreValidatedInJournalOrder)
{
    addArticle({1, QStringLiteral("A1"), 10, 2, 2, 2, 5});
    addArticle({2, QStringLiteral("A2"), 10, 2, 2, 2, 5});
    // Only A2 is given a D1 warehouse row; A1's entry is posted without one.
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A2"), 10);
    StockJournal journal(*module);
    QString first, second;
    ASSERT_TRUE(journal.addManual(movement("A1", "E", 1), &first).ok());
    ASSERT_TRUE(journal.addManual(movement("A2", "S", 1), &second).ok());
    // Numbers compare as strings, so the later entry sorts after the earlier one.
    EXPECT_LT(first, second);

    // Validating the later row while an earlier one is still pending is refused and changes
    // neither stock nor flag.
    EXPECT_TRUE(journal.validate(second).is("strmsgMustValidateLine"));
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 10);
    EXPECT_FALSE(movementRow(second).value(6).toBool());

    ASSERT_TRUE(journal.validate(first).ok());
    ASSERT_TRUE(journal.validate(second).ok());
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 9);
}

TEST_F(JournalTest, EditAndDeleteNeedLevelFourAndAnUnvalidatedManualRow)
{
    addArticle({1, QStringLiteral("A1"), 10, 2, 2, 2, 5});
    StockJournal journal(*module);
    QString draft, done;
    ASSERT_TRUE(journal.addManual(movement("A1", "E", 1), &draft).ok());
    ASSERT_TRUE(journal.validate(draft).ok());
    // `draft` is then reused for a second entry that stays unvalidated.
    done = draft;
    ASSERT_TRUE(journal.addManual(movement("A1", "E", 2), &draft).ok());
    // A row the program posted from a document.
    sql(QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Type_Mvt, Operation, Code_Article, Quantite, "
                       "valider) VALUES (99, 'X00001', 'E', 'A', 'A1', 3, ?)"),
        {false});

    // At level 3, all four commands, even adding and validating, return the access-level refusal.
    UserLevel = 3;
    for (const char *what : {"add", "edit", "delete", "validate"}) {
        SCOPED_TRACE(what);
        QString n;
        // Picks the call by name so one check covers each command in turn.
        const tdv::data::Refusal r = QByteArray(what) == "add" ? journal.addManual(movement("A1", "E", 1), &n)
                                     : QByteArray(what) == "edit"
                                         ? journal.editManual(draft, movement("A1", "E", 7))
                                     : QByteArray(what) == "delete" ? journal.deleteManual(draft)
                                                                    : journal.validate(draft);
        EXPECT_TRUE(r.is("strmsgAccessLevel"));
    }
    // From level 4 on, the refusals depend on the row. X00001 has Operation 'A' rather than a
    // manual one, and `done` is validated. Edit and delete give different keys for each case.
    UserLevel = 4;
    EXPECT_TRUE(
        journal.editManual(QStringLiteral("X00001"), movement("A1", "E", 7)).is("strmsgOnlyManualStockIn"));
    EXPECT_TRUE(journal.editManual(done, movement("A1", "E", 7)).is("strmsgEditNotAllowed"));
    EXPECT_TRUE(journal.deleteManual(QStringLiteral("X00001")).is("strmsgOnlyDeleteManual"));
    EXPECT_TRUE(journal.deleteManual(done).is("strstrValidated"));
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Quantite FROM Mvt_Stk WHERE Num_Mvt = 'X00001'")).toDouble(), 3);

    // A pending manual row can change its quantity, price and warehouse; column 1 then reads 7.
    ASSERT_TRUE(journal.editManual(draft, movement("A1", "E", 7, 2, "D2")).ok());
    EXPECT_DOUBLE_EQ(movementRow(draft).value(1).toDouble(), 7);
    ASSERT_TRUE(journal.deleteManual(draft).ok());
    EXPECT_TRUE(movementRow(draft).isEmpty());
}

TEST_F(JournalTest, CompositeExitWritesOneMovementPerComponentWithItsOwnValues)
{
    // KIT is composite (last flag) with stock 20; the recipe below uses 2 CA and 3 CB per unit.
    addArticle({1, QStringLiteral("KIT"), 20, 9, 9, 9, 30, QStringLiteral("D1"), true, true});
    addArticle({2, QStringLiteral("CA"), 40, 2, 2, 2, 5});
    addArticle({3, QStringLiteral("CB"), 30, 3, 3, 3, 5});
    sql(QStringLiteral("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES "
                       "(1, 'KIT', 'CA', 2), (2, 'KIT', 'CB', 3)"));
    Edition = QStringLiteral("commercial");
    StockJournal journal(*module);

    // Components exploded: the components go out, each row with its own figures.
    ModeGestionNomen = QStringLiteral("v");
    QString number;
    ASSERT_TRUE(journal.addManual(movement("KIT", "S", 5), &number).ok());
    QStringList written;
    // `written` receives the numbers of the rows actually posted. For 5 kits out, CA moves 5 x 2 =
    // 10 (40 to 30), CB moves 5 x 3 = 15 (30 to 15), and KIT's own stock stays 20.
    ASSERT_TRUE(journal.validate(number, &written).ok());
    ASSERT_EQ(written.size(), 2);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("CA")), 30);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("CB")), 15);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("KIT")), 20);
    const QVariantList a = movementRow(written.at(0)), b = movementRow(written.at(1));
    EXPECT_EQ(a.value(7).toString(), QStringLiteral("CA"));
    EXPECT_DOUBLE_EQ(a.value(1).toDouble(), 10);
    EXPECT_DOUBLE_EQ(a.value(2).toDouble(), 40);
    EXPECT_DOUBLE_EQ(a.value(3).toDouble(), 30);
    EXPECT_EQ(b.value(7).toString(), QStringLiteral("CB"));
    EXPECT_DOUBLE_EQ(b.value(1).toDouble(), 15);
    EXPECT_DOUBLE_EQ(b.value(2).toDouble(), 30);
    EXPECT_DOUBLE_EQ(b.value(3).toDouble(), 15);

    // Components not exploded: the composite itself goes out, never "done"
    // with nothing posted.
    ModeGestionNomen = QStringLiteral("f");
    ASSERT_TRUE(journal.addManual(movement("KIT", "S", 2), &number).ok());
    ASSERT_TRUE(journal.validate(number, &written).ok());
    // Here the only row posted is the one entered, and KIT drops from 20 to 18.
    EXPECT_EQ(written, QStringList{number});
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("KIT")), 18);
    EXPECT_DOUBLE_EQ(movementRow(number).value(3).toDouble(), 18);
}

TEST_F(JournalTest, ClosingDiscardsOnlyThisWindowsUnvalidatedRows)
{
    addArticle({1, QStringLiteral("A1"), 10, 2, 2, 2, 5});
    StockJournal mine(*module);
    QString validated, draft, otherWorkstation;
    ASSERT_TRUE(mine.addManual(movement("A1", "E", 1), &validated).ok());
    ASSERT_TRUE(mine.validate(validated).ok());
    ASSERT_TRUE(mine.addManual(movement("A1", "E", 2), &draft).ok());
    // Another workstation's row, entered meanwhile and not yet validated.
    StockJournal theirs(*module);
    ASSERT_TRUE(theirs.addManual(movement("A1", "S", 1), &otherWorkstation).ok());

    // Both of this window's numbers are passed, but only the unvalidated one is removed, so 1
    // comes back. The other journal's pending row, not in the list, survives.
    EXPECT_EQ(mine.discard({validated, draft}), 1);
    EXPECT_TRUE(movementRow(draft).isEmpty());
    EXPECT_FALSE(movementRow(validated).isEmpty());
    EXPECT_FALSE(movementRow(otherWorkstation).isEmpty());
    // Numbers are never given twice, even after a discard.
    QString next;
    ASSERT_TRUE(mine.addManual(movement("A1", "E", 2), &next).ok());
    EXPECT_NE(next, draft);
    // The next number also comes after the one the other journal took meanwhile.
    EXPECT_GT(next, otherWorkstation);
}

TEST_F(JournalTest, TheFilterSelectsTheRowsOfEachCombination)
{
    addArticle({1, QStringLiteral("A1"), 10, 2, 2, 2, 5});
    addArticle({2, QStringLiteral("A2"), 10, 2, 2, 2, 5});
    const QDate inside(2026, 3, 10), outside(2026, 9, 10);
    int row = 1;
    // Eight validated rows are numbered 000001 to 000008 in loop order: dates inside then outside,
    // A1 then A2, E then S. So row 1 is inside/A1/E, row 4 inside/A2/S and row 7 outside/A2/E.
    for (const QDate &date : {inside, outside})
        for (const char *article : {"A1", "A2"})
            for (const char *type : {"E", "S"})
                sql(QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Date_Mvt, Type_Mvt, Operation, "
                                   "Code_Article, Quantite, valider) VALUES (?, ?, ?, ?, 'M', ?, 1, ?)"),
                    {row, QStringLiteral("%1").arg(row, 6, 10, QLatin1Char('0')), date,
                     QString::fromLatin1(type), QString::fromLatin1(article), true}),
                    ++row;
    StockJournal journal(*module);
    using Kind = JournalFilter::Kind;
    // An empty optional leaves that bound open.
    const std::optional<QDate> from = QDate(2026, 3, 1), to = QDate(2026, 3, 31), none;
    struct Case {
        Kind kind;
        const char *article;
        bool period;
        QStringList numbers;
    } cases[] = {
        {Kind::Both,
         "",
         false,
         {"000001", "000002", "000003", "000004", "000005", "000006", "000007", "000008"}},
        {Kind::Both, "", true, {"000001", "000002", "000003", "000004"}},
        {Kind::Entry, "", true, {"000001", "000003"}},
        {Kind::Exit, "", false, {"000002", "000004", "000006", "000008"}},
        {Kind::Both, "A2", false, {"000003", "000004", "000007", "000008"}},
        {Kind::Both, "A2", true, {"000003", "000004"}},
        {Kind::Exit, "A1", true, {"000002"}},
        {Kind::Entry, "A2", false, {"000003", "000007"}},
    };
    for (const Case &c : cases) {
        // Cases without a period pass both bounds empty; the others use March 2026, which holds
        // only rows 1 to 4.
        JournalFilter f{c.kind, QString::fromLatin1(c.article), c.period ? from : none, c.period ? to : none};
        SCOPED_TRACE(c.numbers.join(QLatin1Char(',')).toStdString());
        ASSERT_TRUE(journal.checkFilter(f).ok());
        QStringList got;
        for (const tdv::data::JournalRow &r : journal.rows(f))
            got << r.numMvt;
        EXPECT_EQ(got, c.numbers);
    }

    // Refusals: unknown article, a missing or reversed bound, a period
    // outside the fiscal year.
    sql(QStringLiteral(
            "INSERT INTO Parametre (Denomination, Debut_exercice, Fin_exercice) VALUES ('S', ?, ?)"),
        {QDate(2026, 1, 1), QDate(2026, 12, 31)});
    // The fiscal year is 2026. An unknown article fails before any period check; the last call's
    // March range lies within the year and passes.
    EXPECT_TRUE(
        journal.checkFilter({Kind::Both, QStringLiteral("NOPE"), none, none}).is("strstrArticleInexistant"));
    // An end without a start has its own refusal, distinct from a start that comes after the end.
    EXPECT_TRUE(journal.checkFilter({Kind::Both, {}, none, to}).is("strmsgDebutPeriode"));
    EXPECT_TRUE(journal.checkFilter({Kind::Both, {}, to, from}).is("strmsgIncorrectPeriod"));
    EXPECT_TRUE(journal.checkFilter({Kind::Both, {}, QDate(2025, 12, 1), to}).is("strmsgIntervalExercice"));
    EXPECT_TRUE(journal.checkFilter({Kind::Both, {}, from, QDate(2027, 1, 5)}).is("strmsgIntervalExercice"));
    EXPECT_TRUE(journal.checkFilter({Kind::Both, {}, from, to}).ok());
}

TEST_F(JournalTest, TheDialogsChecksComeInItsOrder)
{
    struct Case {
        ManualMovement m;
        const char *key;
    } cases[] = {
        {{"A1", "D1", "E", 1, 1, ""}, "strmsgLibelleMvtObligatoire"},
        {{"", "D1", "E", 1, 1, "x"}, "strmsgArticleObligatoire"},
        {{"A1", "D1", "E", 1, 0, "x"}, "strmsgPuObligatoire"},
        {{"A1", "D1", "E", -2, 1, "x"}, "strmsgQteObligatoire"},
        {{"A1", "", "E", 1, 1, "x"}, "strmsgEntiteObligatoire"},
    };
    // Each case spoils one field of an otherwise valid movement (empty label, empty article, zero
    // price, negative quantity, empty depot) and expects that field's key.
    for (const Case &c : cases)
        EXPECT_TRUE(StockJournal::checkManual(c.m).is(c.key)) << c.key;
}

} // namespace

namespace {

// Another workstation holding one of the stock tables: every unit waits its
// turn (refused, nothing written) and numbers stay unique once it is free.
TEST_F(JournalTest, ABusyTableRefusesEveryUnitAndNothingIsWritten)
{
    addArticle({1, QStringLiteral("A1"), 10, 2, 2, 2, 5});
    StockJournal journal(*module);
    QString draft;
    ASSERT_TRUE(journal.addManual(movement("A1", "E", 1), &draft).ok());
    // For each table in turn, a second connection on the same alias locks it. Both entering and
    // validating are refused while the lock holds, and it is released before the next table.
    for (const char *table : {"Mvt_Stk", "det_dep", "Article"}) {
        SCOPED_TRACE(table);
        tdv::db::Database other(nullptr, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        other.lockTable(QString::fromLatin1(table));
        QString number;
        EXPECT_TRUE(journal.addManual(movement("A1", "E", 1), &number).is("strmsgTableBusy"));
        EXPECT_TRUE(journal.validate(draft).is("strmsgTableBusy"));
        other.unlockTable(QString::fromLatin1(table));
    }
    // Only the draft entered before the loop exists, and A1's stock is still 10.
    EXPECT_EQ(count("Mvt_Stk"), 1);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
    ASSERT_TRUE(journal.validate(draft).ok());
    QString next;
    ASSERT_TRUE(journal.addManual(movement("A1", "E", 1), &next).ok());
    // Numbers keep rising after the refused attempts.
    EXPECT_GT(next, draft);
}

} // namespace
