// The stock library's serial-number list: the list for one article and for
// all, the filter panel's eight combinations, the title sorts, the entry
// dialog's checks and confirmation, an edit that keeps what it did not
// touch, the access levels, and the text export.
#include "datalayer/stock/SerialList.h"
#include "platform/db/DateValues.h"
#include "platform/os/SilentAbort.h"
#include "stock_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tdv::data::SerialEntry;
using tdv::data::SerialFilter;
using tdv::data::SerialList;
using tdv::data::SerialMode;
using tdv::data::SerialRow;
using tdv::data::SerialSort;
using tdv::data::StockChoice;

namespace {

// Two articles with stock rows (A3 without), two manufacturers whose names
// sort the other way round from their codes, two places in two warehouses.
class SerialListTest : public StockTest {
protected:
    // UserLevel 5 is above the levels that create, change and delete (3 and 4), so every operation
    // in these tests is allowed unless a test lowers it.
    void SetUp() override
    {
        StockTest::SetUp();
        UserLevel = 5;
        addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
        addArticle({1, QStringLiteral("A1")});
        addArticle({2, QStringLiteral("A2")});
        addArticle({3, QStringLiteral("A3")});
        // Only A1 (in D1) and A2 (in D2) get stock rows. A3 has none, which checkEntry refuses on
        // insert with strmsgNotInDepot.
        setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 5);
        setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A2"), 5);
        // F1 is named Zeta and F2 Alpha, so sorting by code and sorting by name give opposite
        // orders.
        sql(QStringLiteral("INSERT INTO Fab (Code_Fab, Nom_fab) VALUES ('F1', 'Zeta'), ('F2', 'Alpha')"));
        sql(QStringLiteral("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES "
                           "(1, 'D1-RA-1', 'D1', 'Rayon 1'), (2, 'D2-RA-1', 'D2', 'Rayon 2')"));
        // The ids do not follow the number order (id 1 is SN-3), so a sort by number can be told
        // apart from id order. The arguments are id, number, article, manufacturer, place id and
        // stock flag.
        serial(1, "SN-3", "A1", "F2", 1, true);
        serial(2, "SN-1", "A1", "F1", 2, false);
        serial(3, "SN-2", "A2", "F1", 1, true);
        serial(4, "SN-4", "A2", "F2", 2, false);
        serial(5, "SN-5", "A1", "F1", 1, true);
    }
    void serial(int id, const char *number, const char *article, const char *fab, int place, bool inStock)
    {
        // Each row's order number is BL-<id> and its piece date is 2026-03-<id>. Id 2 therefore
        // gets BL-2 and 2026-03-02, which the edit and export tests expect back. Reparation is
        // always false.
        sql(QStringLiteral(
                "INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, code_fab, empl_id, livrer, "
                "Num_Commande, Date_Piece, Reparation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, QString::fromLatin1(number), QString::fromLatin1(article), QString::fromLatin1(fab), place,
             inStock, QStringLiteral("BL-%1").arg(id), QDate(2026, 3, id), false});
    }
    static std::vector<int> ids(const std::vector<SerialRow> &rows)
    {
        std::vector<int> out;
        for (const SerialRow &r : rows)
            out.push_back(r.id);
        return out;
    }
    // An entry that passes every check: article A1 has stock in D1, F1 exists, place 1 exists, and
    // both dates are valid.
    SerialEntry goodEntry() const
    {
        SerialEntry e;
        e.number = QStringLiteral("NEW-1");
        e.article = QStringLiteral("A1");
        e.manufacturer = QStringLiteral("F1");
        e.placeId = 1;
        e.made = QDate(2026, 1, 15);
        e.piece = QStringLiteral("FA-9");
        return e;
    }
    int serialCount() { return count("num_serie"); }
};

// The rows are ordered by manufacturer code, not name: F1 rows 2 and 5 come before F2's row 1,
// although Alpha would sort first. Across all articles, F1's A1 rows 2 and 5 come before its A2
// row 3.
TEST_F(SerialListTest, ListsOneArticleByManufacturerAndAllByManufacturerThenArticle)
{
    SerialList serials(*module);
    EXPECT_EQ(ids(serials.rows(QStringLiteral("A1"))), (std::vector<int>{2, 5, 1}));
    EXPECT_EQ(ids(serials.rows({})), (std::vector<int>{2, 5, 3, 1, 4}));
    EXPECT_TRUE(serials.rows(QStringLiteral("A3")).empty());
    // The first A1 row is id 2. Its manufacturer F1 resolves to Zeta, its place 2 to Rayon 2, and
    // its stock flag is false.
    const SerialRow first = serials.rows(QStringLiteral("A1")).front();
    EXPECT_EQ(first.manufacturerName, QStringLiteral("Zeta"));
    EXPECT_EQ(first.placeLabel, QStringLiteral("Rayon 2"));
    EXPECT_FALSE(first.inStock);
}

// Each combination is run over all articles and again within A1. The order is part of each
// expectation and differs between combinations. For example, with no filter the whole list gives
// 2,5,1,3,4, while A1 alone gives 2,1,5 (SN-1, SN-3, SN-5).
TEST_F(SerialListTest, TheEightFilterCombinationsWithinAllArticlesAndWithinOne)
{
    struct Case {
        const char *name;
        const char *fab; // nullptr: not ticked
        int place;       // 0: not ticked
        StockChoice stock;
        std::vector<int> all, a1;
    } cases[] = {
        {"manufacturer", "F1", 0, StockChoice::Both, {2, 3, 5}, {2, 5}},
        {"place", nullptr, 1, StockChoice::Both, {3, 5, 1}, {5, 1}},
        {"nothing", nullptr, 0, StockChoice::Both, {2, 5, 1, 3, 4}, {2, 1, 5}},
        {"manufacturer in stock", "F1", 0, StockChoice::InStock, {3, 5}, {5}},
        {"place gone out", nullptr, 2, StockChoice::Out, {2, 4}, {2}},
        {"manufacturer, place, in stock", "F1", 1, StockChoice::InStock, {3, 5}, {5}},
        {"manufacturer and place", "F2", 2, StockChoice::Both, {4}, {}},
        {"gone out", nullptr, 0, StockChoice::Out, {2, 4}, {2}},
    };
    SerialList serials(*module);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SerialFilter f;
        // A null fab leaves the manufacturer box unticked, and a zero place leaves the place box
        // unticked.
        f.byManufacturer = c.fab != nullptr;
        f.manufacturer = c.fab ? QString::fromLatin1(c.fab) : QString();
        f.byPlace = c.place != 0;
        f.placeId = c.place;
        f.stock = c.stock;
        ASSERT_TRUE(serials.checkFilter(f).ok());
        EXPECT_EQ(ids(serials.filtered(f)), c.all);
        // The same filter narrowed to A1. Case "manufacturer and place" yields nothing here,
        // because A1's F2 row (id 1) is at place 1.
        f.article = QStringLiteral("A1");
        EXPECT_EQ(ids(serials.filtered(f)), c.a1);
    }
    // With both criteria the manufacturer must exist; alone it need not.
    SerialFilter unknown;
    unknown.byManufacturer = true;
    unknown.manufacturer = QStringLiteral("F9");
    EXPECT_TRUE(serials.checkFilter(unknown).ok());
    unknown.byPlace = true;
    unknown.placeId = 1;
    EXPECT_TRUE(serials.checkFilter(unknown).is("strmsgNoManufacturer"));
}

TEST_F(SerialListTest, ATitleSortsAndTheOtherDirectionReversesIt)
{
    SerialList serials(*module);
    // true gives the descending order: SN-5 (5), SN-4 (4), SN-3 (1), SN-2 (3), SN-1 (2). false
    // gives the exact reverse.
    EXPECT_EQ(ids(serials.sorted({}, SerialSort::Number, true)), (std::vector<int>{5, 4, 1, 3, 2}));
    EXPECT_EQ(ids(serials.sorted({}, SerialSort::Number, false)), (std::vector<int>{2, 3, 1, 4, 5}));
    // By the manufacturer's name (Alpha before Zeta), then the stock flag.
    EXPECT_EQ(ids(serials.sorted({}, SerialSort::Manufacturer, false)), (std::vector<int>{4, 1, 2, 3, 5}));
    // Descending reverses the name and stock keys, but rows that tie on both keep their order.
    // Rows 3 and 5 (Zeta, in stock) stay 3 then 5, so the result is not the exact reverse of
    // 4,1,2,3,5.
    EXPECT_EQ(ids(serials.sorted({}, SerialSort::Manufacturer, true)), (std::vector<int>{3, 5, 2, 1, 4}));
    // A1's pieces are BL-1 (1), BL-2 (2) and BL-5 (5), so descending gives 5,2,1.
    EXPECT_EQ(ids(serials.sorted(QStringLiteral("A1"), SerialSort::Piece, true)),
              (std::vector<int>{5, 2, 1}));
    // "Chercher un n°" ignores the letter case.
    const auto rows = serials.rows({});
    // find returns the position in rows, or -1 when no number matches.
    const int at = SerialList::find(rows, QStringLiteral("sn-5"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(rows[size_t(at)].id, 5);
    EXPECT_EQ(SerialList::find(rows, QStringLiteral("SN-9")), -1);
}

// Each case alters goodEntry and expects the first refusal. Where two fields are cleared, the
// earlier check wins: no article and no manufacturer reports the article. The lower-case "a1" is
// refused as unknown. A3 without a stock row is refused on insert but accepted on edit. An invalid
// QDate is refused, while emptied dates are accepted.
TEST_F(SerialListTest, TheEntryIsCheckedInTheDialogsOrder)
{
    struct Case {
        const char *name;
        // Captureless lambdas in the table convert to this function pointer.
        void (*change)(SerialEntry &);
        SerialMode mode;
        const char *key; // nullptr: accepted
    } cases[] = {
        {"nothing typed", [](SerialEntry &e) { e = SerialEntry{}; }, SerialMode::Insert, "strmsgEnterNumber"},
        {"no article",
         [](SerialEntry &e) {
             e.article.clear();
             e.manufacturer.clear();
         },
         SerialMode::Insert, "strmsgArticleRequired"},
        {"no manufacturer",
         [](SerialEntry &e) {
             e.manufacturer.clear();
             e.placeId = 0;
         },
         SerialMode::Insert, "strmsgManufacturerRequired"},
        {"no place", [](SerialEntry &e) { e.placeId = 0; }, SerialMode::Insert, "strmsgPlaceRequired"},
        {"unknown article", [](SerialEntry &e) { e.article = QStringLiteral("A9"); }, SerialMode::Insert,
         "strmsgNoArticle"},
        {"article of another case", [](SerialEntry &e) { e.article = QStringLiteral("a1"); },
         SerialMode::Insert, "strmsgNoArticle"},
        {"no stock row", [](SerialEntry &e) { e.article = QStringLiteral("A3"); }, SerialMode::Insert,
         "strmsgNotInDepot"},
        {"no stock row, edit", [](SerialEntry &e) { e.article = QStringLiteral("A3"); }, SerialMode::Edit,
         nullptr},
        {"a date that is none", [](SerialEntry &e) { e.pieceDate = QDate(); }, SerialMode::Insert,
         "strmsgBadDate"},
        {"empty dates",
         [](SerialEntry &e) {
             e.made.reset();
             e.pieceDate.reset();
         },
         SerialMode::Insert, nullptr},
        {"good", [](SerialEntry &) {}, SerialMode::Insert, nullptr},
    };
    SerialList serials(*module);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SerialEntry e = goodEntry();
        c.change(e);
        const tdv::data::Refusal r = serials.checkEntry(e, c.mode);
        if (c.key)
            EXPECT_TRUE(r.is(c.key)) << qPrintable(r.key);
        else
            EXPECT_TRUE(r.ok()) << qPrintable(r.key);
    }
}

// The duplicate check compares the number without letter case and only within the same article.
// "sn-1" on A1 matches SN-1 (id 2), while on A2 nothing matches.
TEST_F(SerialListTest, AnExistingNumberOfTheArticleAsksAndYesStoresADuplicate)
{
    SerialList serials(*module);
    SerialEntry e = goodEntry();
    e.number = QStringLiteral("sn-1"); // SN-1 of A1, another case
    EXPECT_TRUE(serials.asksConfirmation(e, SerialMode::Insert));
    e.article = QStringLiteral("A2"); // SN-1 is not A2's
    EXPECT_FALSE(serials.asksConfirmation(e, SerialMode::Insert));

    // An edit asks only when the number changed, a change of case included
    // (the stored row matches itself).
    SerialEntry edited = *serials.entry(1);
    EXPECT_FALSE(serials.asksConfirmation(edited, SerialMode::Edit));
    edited.number = QStringLiteral("sn-3");
    EXPECT_TRUE(serials.asksConfirmation(edited, SerialMode::Edit));

    e = goodEntry();
    e.number = QStringLiteral("SN-1");
    // Answering yes is modelled by calling add directly. It stores the second SN-1 for A1 as id 6
    // and adds one row to Trans.
    const int journal = count("Trans");
    int id = 0;
    ASSERT_TRUE(serials.add(e, &id).ok());
    EXPECT_EQ(id, 6);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM num_serie WHERE Num_Serie = 'SN-1' AND Code_article = "
                             "'A1'"))
            .toInt(),
        2);
    // The stored row takes its manufacturer, place and order number (from piece) from the entry.
    // Date_Fab comes from made. livrer is stored as true, so the new serial counts as in stock,
    // and Reparation is false.
    const QVariantList stored =
        db().rows(QStringLiteral("SELECT code_fab, empl_id, Num_Commande, livrer, Reparation, Date_Fab FROM "
                                 "num_serie WHERE num_ligne = 6"))
            .front();
    EXPECT_EQ(stored.at(0).toString(), QStringLiteral("F1"));
    EXPECT_EQ(stored.at(1).toInt(), 1);
    EXPECT_EQ(stored.at(2).toString(), QStringLiteral("FA-9"));
    EXPECT_TRUE(stored.at(3).toBool());
    EXPECT_FALSE(stored.at(4).toBool());
    EXPECT_EQ(tdv::db::dateFromStorage(stored.at(5)), QDate(2026, 1, 15));
    EXPECT_EQ(count("Trans"), journal + 1);
}

// entry(2) loads the stored place 2 and piece BL-2. Changing only the number writes back the same
// place, piece, piece date, manufacturer and stock flag, and adds no row.
TEST_F(SerialListTest, AnEditThatLeavesPlaceAndPieceKeepsThem)
{
    SerialList serials(*module);
    SerialEntry e = *serials.entry(2);
    EXPECT_EQ(e.placeId, 2);
    EXPECT_EQ(e.piece, QStringLiteral("BL-2"));
    e.number = QStringLiteral("SN-1B");
    ASSERT_TRUE(serials.change(e).ok());
    const QVariantList row = db().rows(QStringLiteral("SELECT Num_Serie, empl_id, Num_Commande, Date_Piece, "
                                                      "code_fab, livrer FROM num_serie WHERE num_ligne = 2"))
                                 .front();
    EXPECT_EQ(row.at(0).toString(), QStringLiteral("SN-1B"));
    EXPECT_EQ(row.at(1).toInt(), 2);
    EXPECT_EQ(row.at(2).toString(), QStringLiteral("BL-2"));
    EXPECT_EQ(tdv::db::dateFromStorage(row.at(3)), QDate(2026, 3, 2));
    EXPECT_EQ(row.at(4).toString(), QStringLiteral("F1"));
    EXPECT_FALSE(row.at(5).toBool());
    EXPECT_EQ(serialCount(), 5);
}

// Below level 3, add and change throw SilentAbort, and level 3 still cannot remove. At level 3,
// add and change succeed; at level 4, remove succeeds. A second remove of the same id returns the
// strmsgNumberGone refusal instead of throwing.
TEST_F(SerialListTest, Level3CreatesAndChangesLevel4Deletes)
{
    SerialList serials(*module);
    SerialEntry e = goodEntry();
    UserLevel = 2;
    EXPECT_THROW(serials.add(e), tdv::SilentAbort);
    SerialEntry edited = *serials.entry(1);
    edited.number = QStringLiteral("CHANGED");
    EXPECT_THROW(serials.change(edited), tdv::SilentAbort);
    UserLevel = 3;
    EXPECT_THROW(serials.remove(1), tdv::SilentAbort);
    // The refused calls wrote nothing: there are still five rows, and row 1 keeps SN-3.
    EXPECT_EQ(serialCount(), 5);
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Serie FROM num_serie WHERE num_ligne = 1")).toString(),
              QStringLiteral("SN-3"));
    ASSERT_TRUE(serials.add(e).ok());
    ASSERT_TRUE(serials.change(edited).ok());
    UserLevel = 4;
    ASSERT_TRUE(serials.remove(1).ok());
    EXPECT_FALSE(serials.entry(1).has_value());
    // Six rows after the add, five after removing row 1.
    EXPECT_EQ(serialCount(), 5);
    EXPECT_TRUE(serials.remove(1).is("strmsgNumberGone"));
}

// With no rows, exportText writes only five header lines: the fixed title, the given title, a
// blank line, the progress line with the date as dd/MM/yyyy, and a blank line.
TEST_F(SerialListTest, TheTextExportWritesItsHeaderAndOneLinePerRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("serials.txt"));
    const QDate today(2026, 12, 15);
    // Drops the empty string that follows a final newline, so the list holds only the written
    // lines.
    auto readLines = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    };
    ASSERT_TRUE(SerialList::exportText(path, QStringLiteral("Numéros de serie (tous)"), {}, today).ok());
    const QStringList header{QStringLiteral("Liste des numéros de série d'articles"),
                             QStringLiteral("Numéros de serie (tous)"), QString(),
                             QStringLiteral("Traitement en cours ....15/12/2026"), QString()};
    EXPECT_EQ(readLines(), header);

    SerialList serials(*module);
    auto rows = serials.rows(QStringLiteral("A1"));
    // Only the copy in rows is changed, so the exported 01/06/2025 shows that the export writes
    // the rows it is given, not what is stored.
    rows.front().made = QDate(2025, 6, 1);
    ASSERT_TRUE(
        SerialList::exportText(path, QStringLiteral("Numéros de série de l'articleA1"), rows, today).ok());
    const QStringList lines = readLines();
    // Five header lines plus one line per A1 row: 5 + 3 = 8.
    ASSERT_EQ(lines.size(), 8);
    const QString pad(11, QLatin1Char(' '));
    const QStringList fields{
        QStringLiteral("SN-1"),       QStringLiteral("A1"),         QStringLiteral("Non"),
        QStringLiteral("01/06/2025"), QStringLiteral("F1"),         QString(),
        QStringLiteral("BL-2"),       QStringLiteral("02/03/2026"), QStringLiteral("Non"),
        QStringLiteral("Rayon 2"),    QStringLiteral("Zeta")};
    QString expected;
    for (const QString &f : fields)
        expected += QLatin1Char('\t') + f + pad;
    EXPECT_EQ(lines.at(5), expected);

    // A file in a directory that does not exist cannot be created. The refusal is
    // strmsgFileCreation, and its text names the path.
    const QString bad = dir.filePath(QStringLiteral("missing/serials.txt"));
    const tdv::data::Refusal r = SerialList::exportText(bad, {}, rows, today);
    EXPECT_TRUE(r.is("strmsgFileCreation"));
    EXPECT_TRUE(r.text().contains(bad));
}

} // namespace
