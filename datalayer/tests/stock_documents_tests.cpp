// Stock entries and exits: saving (refusals leave nothing written),
// validation as one unit of work through the stock ledger, deletion of what
// moved no stock; the serial numbers of document lines; the conversion of
// entries into supplier orders. Two articles in two warehouses, a third one
// whose stock is not managed and a composite of two elements.
#include "datalayer/stock/SerialNumbers.h"
#include "datalayer/stock/StockEntries.h"
#include "datalayer/stock/StockExits.h"
#include "stock_fixture.h"

#include "platform/db/DateValues.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

#include <functional>

using tdv::data::Refusal;
using tdv::data::StockEntry;
using tdv::data::StockEntryLine;
using tdv::data::StockExit;
using tdv::data::StockExitLine;
using tdv::db::Currency;

namespace {

// Fixture shared by every test here: on top of StockTest it adds three warehouses, four articles,
// the composition of K, two suppliers, the document prefixes BE, BS and CF, and a CF counter at 6.
// It raises the global UserLevel for the test and puts the earlier value back in TearDown.
class StockDocumentsTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // UserLevel is a global, and the level test lowers it. Keeping the earlier value lets
        // TearDown restore it, so a test that fails half-way does not leak a low level into the
        // next one.
        savedLevel_ = UserLevel;
        // Level 5 lets every command run. The level test shows saves, deletions and transfers
        // refused at 2 and validations refused at 3.
        UserLevel = 5;
        // D1 is the main warehouse of A1, N and K, and D2 is that of A2. D3 starts with no stock
        // rows, so the tests use it as a destination where validation has to create rows.
        addDepot(QStringLiteral("D1"), QStringLiteral("Magasin"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
        addDepot(QStringLiteral("D3"), QStringLiteral("Chantier"));
        // A1 held in D1, A2 in D2 (its row in D1 missing), N not managed,
        // K a composite of 2 A1 + 3 A2 whose main warehouse is D1.
        addArticle({1, QStringLiteral("A1"), 10, 4, 4, 4, 9, QStringLiteral("D1")});
        // A2 only gets a det_dep row in D2. An exit whose elements leave D1 therefore needs its
        // own row first, as the composite test adds.
        addArticle({2, QStringLiteral("A2"), 6, 2, 2, 2, 5, QStringLiteral("D2")});
        // The false flag is what makes N unmanaged: entry validation posts no movement for it, and
        // an exit save refuses it.
        addArticle({3, QStringLiteral("N"), 0, 0, 1, 1, 2, QStringLiteral("D1"), false});
        // K holds no stock of its own. With the nomenclature mode set, an exit of K moves its
        // elements instead, and Stock_actuel of K stays 0.
        addArticle({4, QStringLiteral("K"), 0, 0, 0, 0, 30, QStringLiteral("D1"), true, true});
        // The warehouse rows match the articles' totals: A1 has 10 in D1 and A2 has 6 in D2. After
        // 4 A1 enter D2, the total of A1 reads 14.
        setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
        setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A2"), 6);
        // Two A1 and three A2 per K. An exploded exit of 2 K moves 2×2 = 4 A1 and 2×3 = 6 A2.
        sql(QStringLiteral("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES "
                           "(1, 'K', 'A1', 2), (2, 'K', 'A2', 3)"));
        // Two suppliers are needed: voucher numbers are unique only per supplier, and grouping
        // entries of different suppliers into one order is refused.
        sql(QStringLiteral("INSERT INTO Four (Code_four, nom, Montant_credit) VALUES ('F1', 'Grossiste', 0), "
                           "('F2', 'Importateur', 0)"));
        // A1's Art_anx row exists so that entry validation can write the supplier code into it.
        // The validation test then reads F2 there.
        sql(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article) VALUES (1, 'A1')"));
        // Clearing the table leaves exactly one Codification row. The expected numbers BE0001,
        // BS0001 and CF0007 come from these three prefixes.
        sql(QStringLiteral("DELETE FROM Codification"));
        sql(QStringLiteral("INSERT INTO Codification (Code_bon_entree, Code_Bon_Sortie, Code_bon_commande) "
                           "VALUES ('BE', 'BS', 'CF')"));
        // The CF counter starts at 6, so the first conversion is numbered CF0007 and leaves 7
        // stored, and the next one gets CF0008.
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table = 'CF'"));
        sql(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES "
                           "('commande_fournisseur', 'CF', 6)"));
    }
    void TearDown() override
    {
        // Restored before the base class tears down, matching the reverse of SetUp's order.
        UserLevel = savedLevel_;
        StockTest::TearDown();
    }

    // Builds an unsaved entry. newStockEntry supplies the prefix, the next free number and today's
    // request date; the helper sets the supplier, voucher V-1, the voucher date and the lines.
    StockEntry entry(const QString &supplier, const QList<StockEntryLine> &lines)
    {
        StockEntry e = tdv::data::newStockEntry(*module);
        e.codeFour = supplier;
        e.numBe = QStringLiteral("V-1");
        e.dateBe = QDate(2026, 3, 2);
        e.lines = lines;
        return e;
    }
    // Saves an entry and returns the id that the save writes back into e.id; on a refusal the id
    // stays empty. One supplier cannot reuse a voucher, so a second entry of the same supplier
    // must pass another voucher such as "V-2".
    QString savedEntry(const QString &supplier, const QList<StockEntryLine> &lines,
                       const char *voucher = "V-1")
    {
        StockEntry e = entry(supplier, lines);
        e.numBe = QString::fromLatin1(voucher);
        const Refusal out = tdv::data::saveStockEntry(*module, e);
        EXPECT_TRUE(out.ok()) << out.text().toStdString();
        return e.id;
    }
    // Builds an entry line from code, quantity, unit price and an optional warehouse. An empty
    // warehouse makes validation post the line into the article's default warehouse; for example,
    // A2 goes into D2.
    static StockEntryLine line(const char *code, double q, double pu, const char *depot = "")
    {
        return {0, QString::fromLatin1(code), q, Currency::fromDouble(pu), QString::fromLatin1(depot)};
    }
    // Saves an exit that moves stock into the destination warehouse, dated 2026-03-05, and returns
    // its id. Exits of the same year compete for the same numbers.
    QString savedExit(const QString &destination, const QList<StockExitLine> &lines)
    {
        StockExit x = tdv::data::newStockExit(*module);
        x.codeDepot = destination;
        x.dateBs = QDate(2026, 3, 5);
        x.lines = lines;
        const Refusal out = tdv::data::saveStockExit(*module, x);
        EXPECT_TRUE(out.ok()) << out.text().toStdString();
        return x.id;
    }
    // Exit lines carry no price. The save fills one in, as the exit refusal test reads back.
    static StockExitLine exitLine(const char *code, double q) { return {0, QString::fromLatin1(code), q}; }
    // Returns every stock movement in insertion order (Row_No), so index 0 is the first one
    // posted. The tests read the columns by position: 0 type, 1 article, 2 warehouse, 3 quantity,
    // 4 price, 5 operation, 6 label, 7 document line, 8 document number, 9 and 10 stock before and
    // after, 11 validated flag, 12 movement number.
    std::vector<QVariantList> movements()
    {
        return db().rows(QStringLiteral(
            "SELECT Type_Mvt, Code_Article, Code_Depot, Quantite, Pu_Ht, Operation, Libelle, ligne_id, "
            "num_piece, Quantite_Avant_Mvt, Quantite_Stock, valider, Num_Mvt FROM Mvt_Stk ORDER BY Row_No"));
    }
    // Every stored figure a validation may change.
    QList<double> figures()
    {
        // The order of the list is fixed (per article, then det_dep sorted by warehouse and
        // article, then counts). Two snapshots compare equal only if nothing changed. The det_dep
        // and Mvt_Stk row counts catch a warehouse row or movement that was created but left at
        // zero.
        QList<double> f;
        for (const char *code : {"A1", "A2", "N", "K"})
            for (const char *field : {"Stock_actuel", "PAMP"})
                f << articleValue(field, QString::fromLatin1(code));
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT Stock_actuel FROM det_dep ORDER BY Code_depot, Code_article")))
            f << r.value(0).toDouble();
        f << double(count("det_dep")) << double(count("Mvt_Stk"));
        // Counting validated rows of both documents and their lines shows that a refused or
        // rolled-back validation left no header or line flagged.
        for (const char *table :
             {"Entree_Stock", "Detail_Entree_Stock", "Sortie_Stock", "Detail_Sortie_Stock"})
            f << value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE valider = ?").arg(QLatin1String(table)),
                       {true})
                     .toDouble();
        return f;
    }

private:
    // Zero until SetUp records the real level.
    int savedLevel_ = 0;
};

// ---- entries ------------------------------------------------------------------------------

TEST_F(StockDocumentsTest, ANewEntryProposesTheFirstNumberOfItsPrefixAndKeepsTheDigitsOnItsLines)
{
    // With no entry saved yet, the proposal is the prefix from Codification plus the first
    // four-digit number.
    StockEntry e = tdv::data::newStockEntry(*module);
    EXPECT_EQ(e.prefix, QStringLiteral("BE"));
    EXPECT_EQ(e.number, QStringLiteral("0001"));
    EXPECT_EQ(e.dateRequete, QDate::currentDate());

    const QString id = savedEntry(QStringLiteral("F1"), {line("A1", 4, 5, "D1"), line("A2", 2, 3)});
    // Entry ids are eight digits, and the first saved entry gets 00000001.
    EXPECT_EQ(id, QStringLiteral("00000001"));
    // The header stores prefix and digits together, while every detail line stores only the digits
    // "0001".
    EXPECT_EQ(value(QStringLiteral("SELECT Num_requete FROM Entree_Stock WHERE Id_EntreeStock = ?"), {id})
                  .toString(),
              QStringLiteral("BE0001"));
    for (const QVariantList &r :
         db().rows(QStringLiteral("SELECT Num_requete, Id_EntreeStock FROM Detail_Entree_Stock")))
        EXPECT_EQ(r.value(0).toString(), QStringLiteral("0001"));
    EXPECT_EQ(count("Detail_Entree_Stock"), 2);

    // Once BE0001 exists, the next proposal moves on to 0002.
    const StockEntry next = tdv::data::newStockEntry(*module);
    EXPECT_EQ(next.prefix + next.number, QStringLiteral("BE0002"));
    // Read back split the same way, its lines in order.
    const auto stored = tdv::data::stockEntry(*module, id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->prefix, QStringLiteral("BE"));
    EXPECT_EQ(stored->number, QStringLiteral("0001"));
    ASSERT_EQ(stored->lines.size(), 2);
    EXPECT_EQ(stored->lines[1].codeArticle, QStringLiteral("A2"));
}

TEST_F(StockDocumentsTest, EachSaveRefusalOfAnEntryLeavesNothingWritten)
{
    // One entry already exists, with voucher V-9 and one line. The duplicate cases clash with it,
    // and the counts of 1 below prove that no refused save added a header or a line.
    savedEntry(QStringLiteral("F1"), {line("A1", 1, 5)}, "V-9");
    struct Case {
        const char *name;
        std::function<void(StockEntry &)> change;
        const char *key;
    };
    // Each case breaks one rule of an otherwise valid two-line entry. The save must refuse it with
    // that key.
    const Case cases[] = {
        {"empty number", [](StockEntry &e) { e.number.clear(); }, "strmsgRequeteObligatoire"},
        {"no date", [](StockEntry &e) { e.dateRequete = QDate(); }, "strstrDateRequeteObligaoire"},
        {"no line", [](StockEntry &e) { e.lines.clear(); }, "strmsgMissingIDorQty"},
        {"price 0", [](StockEntry &e) { e.lines[1].pu = Currency(); }, "strmsgMissingPirce"},
        {"quantity 0", [](StockEntry &e) { e.lines[1].quantite = 0; }, "strmsgMissingIDorQty"},
        {"article twice", [](StockEntry &e) { e.lines[1].codeArticle = QStringLiteral("a1"); },
         "strstrItemAlreadyInserted"},
        {"voucher of the same supplier", [](StockEntry &e) { e.numBe = QStringLiteral("V-9"); },
         "strmsgNumBeAlreadyUsed"},
        {"request number reused",
         [](StockEntry &e) {
             // Number 0001 with the lowercase prefix "be" clashes with the stored BE0001, so the
             // request number check ignores case too.
             e.number = QStringLiteral("0001");
             e.prefix = "be";
         },
         "strstrNumRequeteAlreadyUsed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh entry for each case, so one case's change cannot leak into the next.
        StockEntry e = entry(QStringLiteral("F1"), {line("A1", 4, 5), line("A2", 2, 3)});
        c.change(e);
        const Refusal out = tdv::data::saveStockEntry(*module, e);
        EXPECT_TRUE(out.is(c.key)) << out.text().toStdString();
        // A refused save writes no id back into the entry.
        EXPECT_TRUE(e.id.isEmpty());
        EXPECT_EQ(count("Entree_Stock"), 1);
        EXPECT_EQ(count("Detail_Entree_Stock"), 1);
    }
    // The same voucher number for another supplier is accepted.
    StockEntry other = entry(QStringLiteral("F2"), {line("A1", 1, 5)});
    // V-9 already belongs to F1; for F2 it is free, so uniqueness of the voucher is per supplier.
    other.numBe = QStringLiteral("V-9");
    EXPECT_TRUE(tdv::data::saveStockEntry(*module, other).ok());
    EXPECT_EQ(count("Entree_Stock"), 2);
}

TEST_F(StockDocumentsTest, ValidatingAnEntryPostsEachManagedLineAndFlagsEveryLine)
{
    // Three kinds of line: A1 sent explicitly to D2, A2 with no warehouse (so its default D2), and
    // N, whose stock is not managed.
    const QString id =
        savedEntry(QStringLiteral("F2"), {line("A1", 4, 5, "D2"), line("A2", 2, 3), line("N", 7, 1)});
    // D2 has no row for A1 yet; validation must create it.
    ASSERT_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")), QVariant());
    // The third argument is passed as true here and false elsewhere. Both settings validate.
    ASSERT_TRUE(tdv::data::validateStockEntry(*module, id, true).ok());

    const auto m = movements();
    // Only two movements: the line of N posts none.
    ASSERT_EQ(m.size(), 2u);
    struct Expected {
        const char *code, *depot;
        double quantity, price, before, after;
    };
    // A1 enters D2, where it had no row; A2 its default warehouse D2.
    const Expected expected[] = {{"A1", "D2", 4, 5, 0, 4}, {"A2", "D2", 2, 3, 6, 8}};
    const auto stored = tdv::data::stockEntry(*module, id);
    ASSERT_TRUE(stored);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Every entry movement has type E and operation M, and its document number and label carry
        // BE0001.
        EXPECT_EQ(m[i][0].toString(), QStringLiteral("E"));
        EXPECT_EQ(m[i][1].toString(), QLatin1String(expected[i].code));
        EXPECT_EQ(m[i][2].toString(), QLatin1String(expected[i].depot));
        EXPECT_DOUBLE_EQ(m[i][3].toDouble(), expected[i].quantity);
        EXPECT_DOUBLE_EQ(m[i][4].toDouble(), expected[i].price);
        EXPECT_EQ(m[i][5].toString(), QStringLiteral("M"));
        EXPECT_EQ(m[i][6].toString(), QStringLiteral("Entrées de stock BE n°  BE0001"));
        // Each movement points back to its document line through ligne_id, and each line stores
        // its movement number in turn.
        EXPECT_EQ(m[i][7].toInt(), stored->lines[int(i)].numLigne);
        EXPECT_EQ(m[i][8].toString(), QStringLiteral("BE0001"));
        EXPECT_TRUE(m[i][11].toBool());
        EXPECT_EQ(stored->lines[int(i)].numMvt, m[i][12].toString());
        // After validation each line records the weighted price that its article now holds.
        EXPECT_DOUBLE_EQ(stored->lines[int(i)].pamp, articleValue("PAMP", QLatin1String(expected[i].code)));
    }
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A2")).toDouble(), 8);
    // Stock_actuel is the article's total over all warehouses: A1 had 10 in D1, and the 4 that
    // entered D2 make 14.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 14);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("N")), 0);
    // The line of N: no movement, but validated, and its warehouse row made.
    EXPECT_TRUE(stored->lines[2].valider);
    EXPECT_TRUE(stored->lines[2].numMvt.isEmpty());
    // N gets a zero row in its main warehouse D1 even though no movement is posted.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("N")).toDouble(), 0);
    EXPECT_TRUE(stored->valider);
    // Validation writes the entry's supplier into A1's Art_anx row, which started without one.
    EXPECT_EQ(value(QStringLiteral("SELECT Code_Four FROM Art_anx WHERE Code_article = 'A1'")).toString(),
              QStringLiteral("F2"));

    // Validated for good: neither validated again nor deleted.
    EXPECT_TRUE(tdv::data::validateStockEntry(*module, id, false).is("strmsgAlreadyValidated"));
    EXPECT_TRUE(tdv::data::deleteStockEntry(*module, id).is("strmsgAlreadyValidated"));
    EXPECT_EQ(count("Mvt_Stk"), 2);
    EXPECT_EQ(count("Entree_Stock"), 1);
}

TEST_F(StockDocumentsTest, AnEntryFailingHalfWayPostsNothingAndARetryPostsOnce)
{
    // A1 goes into D3, which has no row for it. Validation must create that row before posting the
    // first movement, so even the earliest failure leaves something to roll back.
    const QString id = savedEntry(QStringLiteral("F1"), {line("A1", 4, 5, "D3"), line("A2", 2, 3)});
    const QList<double> before = figures();
    // D3's row for A1 is made before the first movement; the header's flag
    // is written after every movement.
    for (const char *event : {"BEFORE INSERT ON Mvt_Stk", "BEFORE UPDATE ON Entree_Stock"}) {
        SCOPED_TRACE(event);
        // Installs a statement refusal named refuse_step on the given event. The validation then
        // throws SilentAbort instead of returning a refusal.
        tdv::test::refuseStatements(db(), QStringLiteral("refuse_step"), QString::fromLatin1(event),
                                    QStringLiteral("disk trouble"));
        EXPECT_THROW(tdv::data::validateStockEntry(*module, id, false), tdv::SilentAbort);
        tdv::test::dropRefusal(db(), QStringLiteral("refuse_step"));
        // Equal figures, det_dep count included, show that the D3 row and any movement were undone
        // along with the rest.
        EXPECT_EQ(figures(), before);
        // No transaction may stay open after the abort, or the next statement would run inside it.
        EXPECT_FALSE(db().inTransaction());
    }
    // Once the refusal is dropped, the same entry validates and posts exactly two movements, not
    // leftovers plus two.
    ASSERT_TRUE(tdv::data::validateStockEntry(*module, id, false).ok());
    EXPECT_EQ(count("Mvt_Stk"), 2);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 14);
}

TEST_F(StockDocumentsTest, AnOpenEntryIsDeletedWholeAndItsDuplicateStartsAfresh)
{
    // Two entries of F1 with different vouchers. The first is validated and converted; the second
    // stays open so it can be deleted.
    const QString first = savedEntry(QStringLiteral("F1"), {line("A1", 4, 5)});
    const QString second = savedEntry(QStringLiteral("F1"), {line("A2", 1, 3)}, "V-2");
    ASSERT_TRUE(tdv::data::validateStockEntry(*module, first, false).ok());
    ASSERT_TRUE(tdv::data::transferStockEntries(*module, {first}).ok());

    QString copy;
    // The new id comes back through the pointer.
    ASSERT_TRUE(tdv::data::duplicateStockEntry(*module, first, &copy).ok());
    const auto c = tdv::data::stockEntry(*module, copy);
    ASSERT_TRUE(c);
    // The copy starts as a new open document: not validated, not transferred, with no order
    // number, dated today, and numbered BE0003 because two entries already exist.
    EXPECT_FALSE(c->valider);
    EXPECT_FALSE(c->transferer);
    EXPECT_TRUE(c->numCommande.isEmpty());
    EXPECT_EQ(c->dateRequete, QDate::currentDate());
    EXPECT_EQ(c->numRequete(), QStringLiteral("BE0003"));
    EXPECT_EQ(c->codeFour, QStringLiteral("F1"));
    // Supplier, voucher and lines are carried over, but each line is unvalidated.
    EXPECT_EQ(c->numBe, QStringLiteral("V-1"));
    ASSERT_EQ(c->lines.size(), 1);
    EXPECT_FALSE(c->lines[0].valider);

    // Deleting an open entry removes its header and all its lines.
    ASSERT_TRUE(tdv::data::deleteStockEntry(*module, second).ok());
    EXPECT_FALSE(tdv::data::stockEntry(*module, second));
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Entree_Stock WHERE Id_EntreeStock = ?"), {second})
            .toInt(),
        0);
    // Two entries remain: the validated first one and its copy.
    EXPECT_EQ(count("Entree_Stock"), 2);
}

TEST_F(StockDocumentsTest, EachCommandAsksItsLevelBeforeWritingAnything)
{
    // One open entry and one open exit. Every command below would otherwise have work to do, so
    // only the level check stops it.
    const QString entryId = savedEntry(QStringLiteral("F1"), {line("A1", 4, 5)});
    const QString exitId = savedExit(QStringLiteral("D3"), {exitLine("A1", 1)});
    const QList<double> before = figures();
    struct Case {
        const char *name;
        int level;
        std::function<Refusal()> run;
    };
    // Each case runs at a level below the one its command needs: 2 for saves, deletions and
    // transfers, 3 for validations.
    const Case cases[] = {
        {"save entry", 2,
         [&] {
             StockEntry e = entry(QStringLiteral("F2"), {line("A2", 1, 3)});
             // A voucher not used by F2, so only the level check can refuse this save.
             e.numBe = "V-5";
             return tdv::data::saveStockEntry(*module, e);
         }},
        {"delete entry", 2, [&] { return tdv::data::deleteStockEntry(*module, entryId); }},
        {"validate entry", 3, [&] { return tdv::data::validateStockEntry(*module, entryId, false); }},
        {"transfer entry", 2, [&] { return tdv::data::transferStockEntries(*module, {entryId}); }},
        {"validate exit", 3, [&] { return tdv::data::validateStockExit(*module, exitId); }},
        {"delete exit", 2, [&] { return tdv::data::deleteStockExit(*module, exitId); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The level is set back to 5 before the checks, so the next case starts from the same
        // state.
        UserLevel = c.level;
        EXPECT_TRUE(c.run().is("strmsgAccessLevel"));
        UserLevel = 5;
        // Nothing written by any refused command: the stock figures and both document counts are
        // unchanged.
        EXPECT_EQ(figures(), before);
        EXPECT_EQ(count("Entree_Stock"), 1);
        EXPECT_EQ(count("Sortie_Stock"), 1);
    }
}

// ---- exits --------------------------------------------------------------------------------

TEST_F(StockDocumentsTest, AnExitOfASimpleLineEntersTheDestinationAndLeavesTheMainWarehouse)
{
    // A1 moves from its main warehouse D1 into D3.
    const QString id = savedExit(QStringLiteral("D3"), {exitLine("A1", 3)});
    ASSERT_TRUE(tdv::data::validateStockExit(*module, id).ok());

    const auto m = movements();
    // An exit posts two movements per line, in this order: an entry (E) into the destination, then
    // an exit (S) from the main warehouse.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0][0].toString(), QStringLiteral("E"));
    EXPECT_EQ(m[0][2].toString(), QStringLiteral("D3"));
    EXPECT_EQ(m[0][6].toString(), QStringLiteral("Affectation de stock :  -- BS0001"));
    EXPECT_EQ(m[1][0].toString(), QStringLiteral("S"));
    EXPECT_EQ(m[1][2].toString(), QStringLiteral("D1"));
    EXPECT_EQ(m[1][6].toString(), QStringLiteral("Sortie de stock :  -- BS0001"));
    for (const auto &r : m) {
        EXPECT_DOUBLE_EQ(r[3].toDouble(), 3);
        EXPECT_DOUBLE_EQ(r[4].toDouble(), 4); // the article's purchase price
        EXPECT_EQ(r[5].toString(), QStringLiteral("M"));
        EXPECT_EQ(r[8].toString(), QStringLiteral("BS0001"));
    }
    // The quantity only changes warehouse: D3 gets 3, D1 goes from 10 to 7, and A1's total stays
    // 10.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D3"), QStringLiteral("A1")).toDouble(), 3);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 7);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
    const auto x = tdv::data::stockExit(*module, id);
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->valider);
    // The line keeps the number of its entry movement, the first of the pair.
    EXPECT_EQ(x->lines[0].numMvt, m[0][12].toString());
    EXPECT_DOUBLE_EQ(x->lines[0].pamp, 4);
    EXPECT_TRUE(x->lines[0].valider);

    // A validated exit can be neither validated again nor deleted. Its refusal key is the exit's
    // own.
    EXPECT_TRUE(tdv::data::validateStockExit(*module, id).is("strmsgAlreadyValider"));
    EXPECT_TRUE(tdv::data::deleteStockExit(*module, id).is("strmsgAlreadyValider"));
    EXPECT_EQ(count("Mvt_Stk"), 2);
}

TEST_F(StockDocumentsTest, AnExitTheMainWarehouseCannotCoverStopsBeforeAnyWrite)
{
    // A1 asks 4 more than D1 holds, after a line of A2 that D2 covers.
    const QString id = savedExit(QStringLiteral("D3"), {exitLine("A2", 1), exitLine("A1", 14)});
    const QList<double> before = figures();
    const Refusal out = tdv::data::validateStockExit(*module, id);
    // The refusal text names the article that falls short.
    EXPECT_TRUE(out.is("strmsgStockInsuffisant")) << out.text().toStdString();
    EXPECT_TRUE(out.text().contains(QStringLiteral("A1")));
    EXPECT_EQ(figures(), before);
    // The line of A2 comes first and D2 covers it, yet D3 still has no A2 row. Coverage is checked
    // for every line before anything is written.
    EXPECT_EQ(depotStock(QStringLiteral("D3"), QStringLiteral("A2")), QVariant());

    // A main warehouse without the article's row: refused, nothing written.
    sql(QStringLiteral("UPDATE Article SET Code_depot = 'D3' WHERE Code_article = 'A2'"));
    const QString other = savedExit(QStringLiteral("D1"), {exitLine("A2", 1)});
    EXPECT_TRUE(tdv::data::validateStockExit(*module, other).is("strmsgArticleInexistant"));
    EXPECT_EQ(figures(), before);
    // Restores A2's main warehouse so the exit saved first validates against D2 again.
    sql(QStringLiteral("UPDATE Article SET Code_depot = 'D2' WHERE Code_article = 'A2'"));

    // Negative stock allowed: the same exit goes through.
    StockNegatif = true;
    ASSERT_TRUE(tdv::data::validateStockExit(*module, id).ok());
    // D1 goes below zero: 10 − 14 = −4.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), -4);
}

TEST_F(StockDocumentsTest, AnExplodedCompositeMovesEachElementByItsQuantityTimesTheLine)
{
    // With this nomenclature mode, a line of K is exploded into its elements.
    ModeGestionNomen = QStringLiteral("v");
    // K's main warehouse D1 gives its elements: A2 needs a row there.
    setDepotStock(3, QStringLiteral("D1"), QStringLiteral("A2"), 20);
    const QString id = savedExit(QStringLiteral("D3"), {exitLine("K", 2)});
    ASSERT_TRUE(tdv::data::validateStockExit(*module, id).ok());

    const auto m = movements();
    // Four movements: for each element in composition order, an E into D3, then an S from D1.
    ASSERT_EQ(m.size(), 4u);
    struct Expected {
        const char *type, *code, *depot;
        double quantity, before, after;
        const char *label;
    };
    // A1: 2 K × 2 = 4, taking D1 from 10 to 6. A2: 2 K × 3 = 6, taking D1 from 20 to 14. The entry
    // label names the composite and the exit.
    const Expected expected[] = {
        {"E", "A1", "D3", 4, 0, 4, "Elément article n°  K  BS n°  BS0001"},
        {"S", "A1", "D1", 4, 10, 6, "Sortie de stock :  -- BS0001"},
        {"E", "A2", "D3", 6, 0, 6, "Elément article n°  K  BS n°  BS0001"},
        {"S", "A2", "D1", 6, 20, 14, "Sortie de stock :  -- BS0001"},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m[i][0].toString(), QLatin1String(expected[i].type));
        EXPECT_EQ(m[i][1].toString(), QLatin1String(expected[i].code));
        EXPECT_EQ(m[i][2].toString(), QLatin1String(expected[i].depot));
        EXPECT_DOUBLE_EQ(m[i][3].toDouble(), expected[i].quantity);
        EXPECT_EQ(m[i][6].toString(), QString::fromUtf8(expected[i].label));
    }
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D3"), QStringLiteral("A2")).toDouble(), 6);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A2")).toDouble(), 14);
    // The composite itself never moves; only its elements do.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("K")), 0);
    // The line keeps its last entry movement.
    EXPECT_EQ(tdv::data::stockExit(*module, id)->lines[0].numMvt, m[2][12].toString());
}

TEST_F(StockDocumentsTest, AnExitFailingHalfWayPostsNothing)
{
    // Two lines into D3, which has no rows. The first statement refused creates a destination row;
    // the second comes after all movements, when the header is flagged.
    const QString id = savedExit(QStringLiteral("D3"), {exitLine("A1", 3), exitLine("A2", 1)});
    const QList<double> before = figures();
    for (const char *event : {"BEFORE INSERT ON det_dep", "BEFORE UPDATE ON Sortie_Stock"}) {
        SCOPED_TRACE(event);
        tdv::test::refuseStatements(db(), QStringLiteral("refuse_step"), QString::fromLatin1(event),
                                    QStringLiteral("disk trouble"));
        EXPECT_THROW(tdv::data::validateStockExit(*module, id), tdv::SilentAbort);
        tdv::test::dropRefusal(db(), QStringLiteral("refuse_step"));
        // Either failure leaves every figure as before, including det_dep's row count.
        EXPECT_EQ(figures(), before);
    }
    // The retry posts the full four movements: two per line.
    ASSERT_TRUE(tdv::data::validateStockExit(*module, id).ok());
    EXPECT_EQ(count("Mvt_Stk"), 4);
}

TEST_F(StockDocumentsTest, EachSaveRefusalOfAnExitLeavesNothingWritten)
{
    // An exit of 2026 takes number 0001, which the case "number of the year" then clashes with.
    savedExit(QStringLiteral("D3"), {exitLine("A1", 1)});
    struct Case {
        const char *name;
        std::function<void(StockExit &)> change;
        const char *key;
    };
    // Each case breaks one rule of an exit that would save: 2 A2 into D3, with the number proposed
    // by newStockExit.
    const Case cases[] = {
        {"empty number", [](StockExit &x) { x.number.clear(); }, "strmsgEnterNumBs"},
        {"no date", [](StockExit &x) { x.dateBs = QDate(); }, "strmsgDateBsObligatoire"},
        {"no destination", [](StockExit &x) { x.codeDepot.clear(); }, "strmsgDestination"},
        {"no line", [](StockExit &x) { x.lines.clear(); }, "strmsgMissingQtyOrId"},
        {"quantity 0", [](StockExit &x) { x.lines[0].quantite = 0; }, "strmsgMissingQtyOrId"},
        {"number of the year", [](StockExit &x) { x.number = QStringLiteral("0001"); },
         "strmsgBsAlreadyUsed"},
        {"destination is the main warehouse", [](StockExit &x) { x.codeDepot = QStringLiteral("D2"); },
         "strmsgMainStore"},
        {"article twice",
         [](StockExit &x) {
             // A second line of A2 duplicates the first.
             x.lines.append({0, QStringLiteral("A2"), 1});
         },
         "strstrItemAlreadyInserted"},
        {"article not managed", [](StockExit &x) { x.lines[0].codeArticle = QStringLiteral("N"); },
         "strmsgStockNotManaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StockExit x = tdv::data::newStockExit(*module);
        x.codeDepot = QStringLiteral("D3");
        x.dateBs = QDate(2026, 3, 5);
        x.lines = {exitLine("A2", 2)};
        c.change(x);
        const Refusal out = tdv::data::saveStockExit(*module, x);
        EXPECT_TRUE(out.is(c.key)) << out.text().toStdString();
        // None of the refused saves adds a header or a line.
        EXPECT_EQ(count("Sortie_Stock"), 1);
        EXPECT_EQ(count("Detail_Sortie_Stock"), 1);
    }
    // The same number in another year is accepted.
    StockExit x = tdv::data::newStockExit(*module);
    x.number = QStringLiteral("0001");
    x.codeDepot = QStringLiteral("D3");
    x.dateBs = QDate(2025, 12, 30);
    x.lines = {exitLine("A2", 2)};
    EXPECT_TRUE(tdv::data::saveStockExit(*module, x).ok());
    // Saved with its line's price and digits.
    EXPECT_EQ(value(QStringLiteral("SELECT Num_BS FROM Detail_Sortie_Stock WHERE Id_SortieStock = ?"), {x.id})
                  .toString(),
              QStringLiteral("0001"));
    // The line had no price, so the value 2 stored here was filled in by the save.
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Pu FROM Detail_Sortie_Stock WHERE Id_SortieStock = ?"), {x.id})
            .toDouble(),
        2);
}

// ---- serial numbers -----------------------------------------------------------------------

TEST_F(StockDocumentsTest, SerialNumbersCarryTheirDocumentAndAreFoundWhateverTheirCase)
{
    // Fields are document number, document date and article code.
    tdv::data::SerialDocument invoice{QStringLiteral("FC0007"), QDate(2026, 3, 2), QStringLiteral("A1")};
    int first = 0;
    // The pointer receives the new row's id, which is 1 in an empty table.
    ASSERT_TRUE(tdv::data::addSerialNumber(*module, invoice, QStringLiteral("SN-001"), &first).ok());
    EXPECT_EQ(first, 1);
    tdv::data::SerialDocument order{QStringLiteral("CC0003"), QDate(2026, 2, 1), QStringLiteral("A1")};
    ASSERT_TRUE(tdv::data::addSerialNumber(*module, order, QStringLiteral("SN-002")).ok());
    // Another article's number is not listed; a duplicate is not refused.
    tdv::data::SerialDocument other{QStringLiteral("FC0007"), QDate(2026, 3, 2), QStringLiteral("A2")};
    // The same serial text for another article is stored, and it stays out of A1's list.
    ASSERT_TRUE(tdv::data::addSerialNumber(*module, other, QStringLiteral("SN-001")).ok());

    auto list = tdv::data::serialNumbers(*module, QStringLiteral("A1"));
    ASSERT_EQ(list.size(), 2);
    // A freshly added number is listed as livrer = true, carrying the document it was added with.
    EXPECT_TRUE(list[0].livrer);
    EXPECT_EQ(list[0].numCommande, QStringLiteral("FC0007"));
    EXPECT_EQ(list[0].datePiece, QDate(2026, 3, 2));
    EXPECT_EQ(list[1].numCommande, QStringLiteral("CC0003"));
    // Lookup ignores letter case but needs the whole number: "SN-00" matches neither entry and
    // gives −1.
    EXPECT_EQ(tdv::data::locateSerialNumber(list, QStringLiteral("sn-002")), 1);
    EXPECT_EQ(tdv::data::locateSerialNumber(list, QStringLiteral("SN-00")), -1);

    // Out with the invoice, then back in stock freed from any document.
    ASSERT_TRUE(tdv::data::toggleSerialNumber(*module, invoice, list[1].id).ok());
    list = tdv::data::serialNumbers(*module, QStringLiteral("A1"));
    EXPECT_FALSE(list[1].livrer);
    EXPECT_EQ(list[1].numCommande, QStringLiteral("FC0007"));
    // A second toggle sets livrer back to true and clears both the document number and its date.
    ASSERT_TRUE(tdv::data::toggleSerialNumber(*module, invoice, list[1].id).ok());
    list = tdv::data::serialNumbers(*module, QStringLiteral("A1"));
    EXPECT_TRUE(list[1].livrer);
    EXPECT_TRUE(list[1].numCommande.isEmpty());
    EXPECT_FALSE(list[1].datePiece.isValid());

    // Refused while the card edits, and an empty number: nothing written.
    invoice.editing = true;
    EXPECT_TRUE(tdv::data::addSerialNumber(*module, invoice, QStringLiteral("SN-9"))
                    .is("strmsgMustExecuteOnBrowseMode"));
    EXPECT_TRUE(tdv::data::toggleSerialNumber(*module, invoice, first).is("strmsgMustExecuteOnBrowseMode"));
    invoice.editing = false;
    // Blank text counts as empty, so the spaces are not stored.
    EXPECT_TRUE(tdv::data::addSerialNumber(*module, invoice, QStringLiteral("  ")).is("strmsgEnterSerialNo"));
    // Three rows: the two numbers of A1 and the one of A2.
    EXPECT_EQ(count("num_serie"), 3);
}

TEST_F(StockDocumentsTest, EachCardsLineGivesItsDocumentAndArticleToTheSerialNumbers)
{
    sql(QStringLiteral(
        "UPDATE Article SET Nom_article = 'Perceuse', Reference = 'P-18' WHERE Code_article = 'A1'"));
    addSerialDocumentLines(QStringLiteral("A1"));
    using tdv::data::SerialSource;
    struct Case {
        const char *mode;
        int line;
        SerialSource gives;
        const char *number;
        QDate date;
    } cases[] = {
        {"commande", 11, SerialSource::ClientOrder, "CC0003", QDate(2026, 2, 1)},
        {"SortieStock", 12, SerialSource::StockExit, "BS0004", QDate(2026, 2, 5)},
        {"FactureClient", 13, SerialSource::ClientInvoice, "FC0007", QDate(2026, 3, 2)},
        {"factureAchat", 14, SerialSource::SupplierInvoice, "FF0002", QDate(2026, 3, 4)},
        // A delivery note's line records against the order line it delivers;
        // a direct note's against the note.
        {"BonLivraison", 15, SerialSource::ClientOrder, "CC0003", QDate(2026, 2, 1)},
        {"BonLivraison", 16, SerialSource::DeliveryNote, "BL0006", QDate(2026, 3, 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each mode word maps to a source, and serialModeWord maps it back to the same word.
        const auto source = tdv::data::serialSourceOf(QString::fromLatin1(c.mode));
        ASSERT_TRUE(source.has_value());
        EXPECT_EQ(tdv::data::serialModeWord(*source), QString::fromLatin1(c.mode));
        // Reads the document number and date, article code and article name for one line of that
        // source.
        const auto line = tdv::data::serialLine(*module, *source, c.line);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->source, c.gives);
        EXPECT_EQ(line->document.number, QString::fromLatin1(c.number));
        EXPECT_EQ(line->document.date, c.date);
        EXPECT_EQ(line->document.codeArticle, QStringLiteral("A1"));
        EXPECT_TRUE(line->document.articleName.contains(QStringLiteral("Perceuse")));
    }
    // The mode words are compared letter case included; a missing line gives nothing.
    EXPECT_FALSE(tdv::data::serialSourceOf(QStringLiteral("Commande")).has_value());
    EXPECT_FALSE(tdv::data::serialLine(*module, SerialSource::ClientInvoice, 99).has_value());

    // The list names the storage place of a number.
    sql(QStringLiteral("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES "
                       "(3, 'R1', 'D1', 'Rayon 1')"));
    int id = 0;
    ASSERT_TRUE(tdv::data::addSerialNumber(
                    *module, tdv::data::serialLine(*module, SerialSource::ClientInvoice, 13)->document,
                    QStringLiteral("SN-1"), &id)
                    .ok());
    sql(QStringLiteral("UPDATE num_serie SET empl_id = 3 WHERE num_ligne = ?"), {id});
    const auto list = tdv::data::serialNumbers(*module, QStringLiteral("A1"));
    ASSERT_EQ(list.size(), 1);
    // The list joins in the place's label from emplacement.
    EXPECT_EQ(list[0].placeName, QStringLiteral("Rayon 1"));
    EXPECT_EQ(list[0].numCommande, QStringLiteral("FC0007"));
}

// ---- conversion into supplier orders ------------------------------------------------------

TEST_F(StockDocumentsTest, OneEntryBecomesAFullyReceivedSupplierOrderNumberedFromTheCounter)
{
    const QString id = savedEntry(QStringLiteral("F1"), {line("A1", 4, 5), line("A2", 2, 3.5)});
    // An entry must be validated before it can become an order.
    EXPECT_TRUE(tdv::data::transferStockEntries(*module, {id}).is("strmsgSelectionHasMultiValidation"));
    ASSERT_TRUE(tdv::data::validateStockEntry(*module, id, false).ok());
    QString number;
    ASSERT_TRUE(tdv::data::transferStockEntries(*module, {id}, &number).ok());
    // The counter stood at 6, so the order gets CF0007 and the stored counter becomes 7.
    EXPECT_EQ(number, QStringLiteral("CF0007"));
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'CF'")).toInt(), 7);

    const auto header = db().rows(
        QStringLiteral("SELECT Id_Commande, Code_Four, valider, transferer, total_ht FROM Commande_Four "
                       "WHERE Num_Commande = ?"),
        {number});
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0][1].toString(), QStringLiteral("F1"));
    // The order is created validated but not transferred.
    EXPECT_TRUE(header[0][2].toBool());
    EXPECT_FALSE(header[0][3].toBool());
    // total_ht is the sum of quantity × price: 4 × 5 + 2 × 3.5 = 27.
    EXPECT_DOUBLE_EQ(header[0][4].toDouble(), 27);
    const auto lines =
        db().rows(QStringLiteral("SELECT Code_article, Qte_commande, Qte_recu, Pu FROM Detail_Cde_Four WHERE "
                                 "Id_Commande = ? ORDER BY num_ligne"),
                  {header[0][0]});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1][0].toString(), QStringLiteral("A2"));
    EXPECT_DOUBLE_EQ(lines[1][1].toDouble(), 2);
    // Received quantity equals ordered quantity, and the line keeps the entry's price.
    EXPECT_DOUBLE_EQ(lines[1][2].toDouble(), 2);
    EXPECT_DOUBLE_EQ(lines[1][3].toDouble(), 3.5);

    const auto e = tdv::data::stockEntry(*module, id);
    // The entry is flagged transferred and keeps the order number, so a second conversion is
    // refused.
    EXPECT_TRUE(e->transferer);
    EXPECT_EQ(e->numCommande, number);
    EXPECT_TRUE(tdv::data::transferStockEntries(*module, {id}).is("strmsgSelectionHasMultiTransfer"));
    EXPECT_EQ(count("Commande_Four"), 1);
    // No stock moved by the conversion.
    EXPECT_EQ(count("Mvt_Stk"), 2);
}

TEST_F(StockDocumentsTest, GroupingSumsEachArticleAtTheFirstEntrysPriceOrRefusesWhole)
{
    // a and b are both from F1 and both contain A1, at prices 5 and 7. c belongs to F2.
    const QString a = savedEntry(QStringLiteral("F1"), {line("A1", 4, 5), line("A2", 1, 3)}, "V-1");
    const QString b = savedEntry(QStringLiteral("F1"), {line("A1", 6, 7)}, "V-2");
    const QString c = savedEntry(QStringLiteral("F2"), {line("A1", 1, 7)}, "V-3");
    for (const QString &id : {a, b, c})
        ASSERT_TRUE(tdv::data::validateStockEntry(*module, id, false).ok());

    // Mixing suppliers refuses the whole selection: no order, no line, and a stays unflagged.
    EXPECT_TRUE(tdv::data::transferStockEntries(*module, {a, c}).is("strmsgThatIsDifferentSupplier"));
    EXPECT_EQ(count("Commande_Four"), 0);
    EXPECT_EQ(count("Detail_Cde_Four"), 0);
    EXPECT_FALSE(tdv::data::stockEntry(*module, a)->transferer);

    QString number;
    ASSERT_TRUE(tdv::data::transferStockEntries(*module, {a, b}, &number).ok());
    EXPECT_EQ(number, QStringLiteral("CF0007"));
    const auto lines = db().rows(QStringLiteral(
        "SELECT Code_article, Qte_commande, Qte_recu, Pu FROM Detail_Cde_Four ORDER BY num_ligne"));
    // One line per article across the grouped entries: A1 and A2.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][0].toString(), QStringLiteral("A1"));
    // A1 is summed, 4 + 6 = 10, at the price of the first entry, 5 rather than 7. Total: 10 × 5 +
    // 1 × 3 = 53.
    EXPECT_DOUBLE_EQ(lines[0][1].toDouble(), 10);
    EXPECT_DOUBLE_EQ(lines[0][2].toDouble(), 10);
    EXPECT_DOUBLE_EQ(lines[0][3].toDouble(), 5);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT total_ht FROM Commande_Four")).toDouble(), 53);
    for (const QString &id : {a, b}) {
        const auto e = tdv::data::stockEntry(*module, id);
        EXPECT_TRUE(e->transferer);
        // Every grouped entry gets a note naming the order.
        EXPECT_EQ(e->note, QStringLiteral("groupé sous la commande fournisseur n°  CF0007"));
    }
    // The next conversion takes the next number of the counter.
    ASSERT_TRUE(tdv::data::transferStockEntries(*module, {c}, &number).ok());
    EXPECT_EQ(number, QStringLiteral("CF0008"));
}

TEST_F(StockDocumentsTest, TheGroupingAsksOnlyWhenTheMonthsOfTheEntriesDiffer)
{
    // Saves one F1 entry with a given request date and voucher.
    auto dated = [&](const QDate &date, const char *voucher) {
        StockEntry e = entry(QStringLiteral("F1"), {line("A1", 1, 5)});
        e.dateRequete = date;
        e.numBe = QString::fromLatin1(voucher);
        // The number is set to the entry count plus one, padded to four digits; with two entries
        // saved it is "0003".
        e.number = QStringLiteral("%1").arg(count("Entree_Stock") + 1, 4, 10, QLatin1Char('0'));
        EXPECT_TRUE(tdv::data::saveStockEntry(*module, e).ok());
        return e.id;
    };
    const QString jan25 = dated(QDate(2025, 1, 20), "V-1");
    const QString jan26 = dated(QDate(2026, 1, 3), "V-2");
    const QString feb26 = dated(QDate(2026, 2, 3), "V-3");
    // Only the month of the year is compared: January 2025 and January 2026 count as one month,
    // January and February as two.
    EXPECT_FALSE(tdv::data::entriesOfSeveralMonths(*module, {jan25, jan26}));
    EXPECT_TRUE(tdv::data::entriesOfSeveralMonths(*module, {jan26, feb26}));
}

} // namespace
