// The stock library's list of every storage place: its sorts in both
// directions, the change of a place (code unique whatever the case, a change
// of case alone refused), the levels, and a place that only serial numbers
// point to going away.
#include "datalayer/stock/StoragePlaces.h"
#include "platform/os/SilentAbort.h"
#include "stock_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using tdv::data::PlaceOrder;
using tdv::data::StoragePlace;

namespace {

class PlaceListTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // Level 5 lets every command in the first two tests pass its access check; the last test
        // lowers and raises the level itself.
        UserLevel = 5;
        addDepot(QStringLiteral("W1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("W2"), QStringLiteral("Annexe"));
        // The rows are seeded so that each column orders the three places differently: codes
        // W1-RA-2, W2-RA-1, W1-RA-1 give 3, 1, 2 ascending; labels B, A, C give 2, 1, 3;
        // capacities 30, 10, 20 give 2, 3, 1; depots W1, W2, W1 give 1, 3 (tied, by identifier)
        // then 2.
        sql(QStringLiteral(
            "INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE, EMPL_TYPE, "
            "EMPL_CAPACITE) VALUES (1, 'W1-RA-2', 'W1', 'Rayon B', 1, 30), (2, 'W2-RA-1', 'W2', "
            "'Rayon A', 2, 10), (3, 'W1-RA-1', 'W1', 'Rayon C', 1, 20)"));
    }
    // Reducing a list to its identifiers lets one vector comparison check a whole order.
    static std::vector<int> placeIds(const QList<StoragePlace> &list)
    {
        std::vector<int> out;
        for (const StoragePlace &p : list)
            out.push_back(p.id);
        return out;
    }
    // Reloads through placeList, so it shows what reached the database and not the local copy; an
    // identifier that is not found gives a default-constructed place.
    StoragePlace stored(int id)
    {
        for (const StoragePlace &p : tdv::data::placeList(db(), commonDb()))
            if (p.id == id)
                return p;
        return {};
    }
};

TEST_F(PlaceListTest, EachColumnSortsBothWays)
{
    struct Case {
        PlaceOrder order;
        std::vector<int> ascending;
    } cases[] = {
        {PlaceOrder::Id, {1, 2, 3}},       {PlaceOrder::Code, {3, 1, 2}},  {PlaceOrder::Label, {2, 1, 3}},
        {PlaceOrder::Capacity, {2, 3, 1}}, {PlaceOrder::Depot, {1, 3, 2}},
    };
    for (const Case &c : cases) {
        // The order's integer value is printed with any failure so the failing column can be told
        // apart.
        SCOPED_TRACE(int(c.order));
        EXPECT_EQ(placeIds(tdv::data::placeList(db(), commonDb(), c.order, false)), c.ascending);
        std::vector<int> descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        if (c.order == PlaceOrder::Depot)
            descending = {2, 3, 1}; // ties in either direction by identifier
        EXPECT_EQ(placeIds(tdv::data::placeList(db(), commonDb(), c.order, true)), descending);
    }
    // depotName and typeName come from other tables than emplacement; the first place of the
    // default list must carry both, and its depot W1 is named Central.
    const StoragePlace first = tdv::data::placeList(db(), commonDb()).front();
    EXPECT_EQ(first.depotName, QStringLiteral("Central"));
    EXPECT_FALSE(first.typeName.isEmpty());
}

TEST_F(PlaceListTest, AChangedCodeMustBeFreeInEveryWarehouseWhateverTheCase)
{
    tdv::data::StoragePlaces places(*module);
    // One place is reused across every case, with only its code changed, so each case is checked
    // against the row as the earlier cases left it.
    StoragePlace p = stored(1);
    struct Case {
        const char *code;
        const char *key; // nullptr: accepted
    } cases[] = {
        {"w2-ra-1", "strmsgLocationIdAlreadyUsed"}, // another warehouse's, another case
        {"w1-ra-2", "strmsgLocationIdAlreadyUsed"}, // its own code in another case
        {"W1-RA-2", nullptr},                       // unchanged
        {"W1-BA-1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        p.code = QString::fromLatin1(c.code);
        // A refusal leaves the row untouched, so after the two refused cases the stored code is
        // still W1-RA-2 and setting it again counts as unchanged and is accepted.
        const tdv::data::Refusal r = places.change(p);
        if (c.key)
            EXPECT_TRUE(r.is(c.key)) << qPrintable(r.key);
        else
            EXPECT_TRUE(r.ok()) << qPrintable(r.key);
    }
    // Only the last accepted case, W1-BA-1, is stored.
    EXPECT_EQ(stored(1).code, QStringLiteral("W1-BA-1"));
    // A label made only of a space counts as empty: the change is refused and the stored label
    // stays Rayon B.
    p.label = QStringLiteral(" ");
    EXPECT_TRUE(places.change(p).is("strmsgEnterLabel"));
    EXPECT_EQ(stored(1).label, QStringLiteral("Rayon B"));
}

TEST_F(PlaceListTest, Level3CreatesAndChangesLevel4DeletesAndSerialNumbersDoNotHoldAPlace)
{
    tdv::data::StoragePlaces places(*module);
    StoragePlace added = stored(2);
    added.code = QStringLiteral("W2-NEW");
    // Below level 3, add, change and remove throw SilentAbort instead of returning a Refusal;
    // remove still throws at level 3 and needs level 4.
    UserLevel = 2;
    EXPECT_THROW(places.add(added), tdv::SilentAbort);
    EXPECT_EQ(count("emplacement"), 3);
    UserLevel = 3;
    int id = 0;
    // add writes the new row's identifier through the pointer.
    ASSERT_TRUE(places.add(added, &id).ok());
    EXPECT_EQ(stored(id).code, QStringLiteral("W2-NEW"));
    EXPECT_THROW(places.remove(id), tdv::SilentAbort);
    UserLevel = 4;
    ASSERT_TRUE(places.remove(id).ok());

    StoragePlace p = stored(2);
    p.label = QStringLiteral("Rayon Z");
    UserLevel = 2;
    EXPECT_THROW(places.change(p), tdv::SilentAbort);
    UserLevel = 3;
    ASSERT_TRUE(places.change(p).ok());
    EXPECT_EQ(stored(2).label, QStringLiteral("Rayon Z"));
    EXPECT_THROW(places.remove(2), tdv::SilentAbort);

    UserLevel = 4;
    // A depot stock line pointed at place 3 holds that place, while the serial number row pointed
    // at place 2 does not.
    setDepotStock(1, QStringLiteral("W1"), QStringLiteral("A1"), 3);
    sql(QStringLiteral("UPDATE det_dep SET EMPL_ID = 3"));
    sql(QStringLiteral("INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, empl_id) VALUES (1, 'S1', "
                       "'A1', 2)"));
    EXPECT_TRUE(places.remove(3).is("strmsgDeleteNotAllowed"));
    ASSERT_TRUE(places.remove(2).ok());
    EXPECT_EQ(placeIds(tdv::data::placeList(db(), commonDb())), (std::vector<int>{1, 3}));
    // The serial number row keeps empl_id 2 after its place is removed.
    EXPECT_EQ(value(QStringLiteral("SELECT empl_id FROM num_serie")).toInt(), 2);
}

} // namespace
