// The row table of lists the data layer returns: cells shown through their
// column's format, sorting by value (never by text), tick boxes and keys
// that follow their rows whatever the order.

#include "platform/db/Currency.h"
#include "platform/ui/kit/RowTable.h"
#include "ui_fixture.h"

#include <QDate>
#include <QHeaderView>

using tdv::db::Currency;
using tdv::ui::kit::RowTable;

namespace {

using RowTableTest = tdv::ui::testing::UiTest;

QList<RowTable::Row> payments()
{
    // Amounts whose texts sort otherwise than their values ("10.00" < "9.50"),
    // dates whose texts (day first) sort otherwise than the days.
    return {
        {11,
         {QStringLiteral("R1"), QDate(2026, 3, 2), QVariant::fromValue(Currency::fromDouble(9.5)), false}},
        {12,
         {QStringLiteral("R2"), QDate(2025, 12, 9), QVariant::fromValue(Currency::fromDouble(100)), true},
         {QString(), QString(), QString(), QStringLiteral("Oui")}},
        {13,
         {QStringLiteral("R3"), QDate(2026, 1, 15), QVariant::fromValue(Currency::fromDouble(10.125)),
          false}}};
}

TEST_F(RowTableTest, ShowsValuesThroughTheirColumnsAndSortsByValue)
{
    RowTable table(
        window(), QStringLiteral("dbgReglement"), QStringLiteral("NoSuchWindow"),
        {{"num", "N°"}, {"date", "Date"}, {"amount", "Montant", -1, "0.00"}, {"settled", "Régler"}});
    table.setRows(payments());
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.horizontalHeaderItem(2)->text(), QStringLiteral("Montant"));
    // In the order given, the first row current; a Currency from its digits.
    EXPECT_EQ(table.currentKey(), QVariant(11));
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("02/03/2026"));
    EXPECT_EQ(table.item(2, 2)->text(), QStringLiteral("10.13"));
    EXPECT_EQ(table.item(1, 3)->text(), QStringLiteral("Oui")); // the row's own text
    EXPECT_EQ(table.item(0, 3)->text(), QStringLiteral("false"));
    EXPECT_TRUE(table.item(0, 2)->textAlignment() & Qt::AlignRight);

    table.sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(table.keyAt(0), QVariant(11)); // 9.50
    EXPECT_EQ(table.keyAt(1), QVariant(13)); // 10.13
    EXPECT_EQ(table.keyAt(2), QVariant(12)); // 100.00
    table.sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(table.keyAt(0), QVariant(12)); // 09/12/2025
    EXPECT_EQ(table.keyAt(2), QVariant(11)); // 02/03/2026

    // Shown anew: the order given again.
    table.setRows(payments());
    EXPECT_EQ(table.keyAt(0), QVariant(11));
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), -1);
}

TEST_F(RowTableTest, TicksAndTheCurrentRowFollowTheirKeys)
{
    RowTable table(window(), QStringLiteral("dbgReglement"), QStringLiteral("NoSuchWindow"),
                   {{"num", "N°"}, {"date", "Date"}, {"amount", "Montant", -1, "0.00"}});
    table.setTickable(true);
    table.setRows(payments());
    EXPECT_TRUE(table.tickedKeys().isEmpty());
    table.tick(0);
    table.tick(2);
    EXPECT_EQ(table.tickedKeys(), (QVariantList{11, 13}));
    table.sortByColumn(2, Qt::DescendingOrder);
    ASSERT_TRUE(table.selectKey(13));
    EXPECT_EQ(table.currentKey(), QVariant(13));
    EXPECT_EQ(table.tickedKeys(), (QVariantList{13, 11}));
    EXPECT_FALSE(table.selectKey(99));

    // After the rows are shown again, the same rows ticked again.
    const QVariantList ticked = table.tickedKeys();
    table.setRows(payments());
    EXPECT_TRUE(table.tickedKeys().isEmpty());
    table.tickKeys(ticked);
    EXPECT_EQ(table.tickedKeys(), (QVariantList{11, 13}));
}

TEST_F(RowTableTest, DisplayFollowsTheFormat)
{
    EXPECT_EQ(
        RowTable::display(QVariant::fromValue(Currency::fromDouble(999999999.995)), QStringLiteral("0.00")),
        QStringLiteral("1000000000.00"));
    EXPECT_EQ(RowTable::display(QVariant::fromValue(Currency::fromDouble(12.345)), QStringLiteral("0.000")),
              QStringLiteral("12.345"));
    EXPECT_EQ(RowTable::display(1234.5, QStringLiteral("# ##0.00")), QStringLiteral("1 234.50"));
    EXPECT_EQ(RowTable::display(QDate(), {}), QString());
    EXPECT_EQ(RowTable::display(QStringLiteral("ATT"), QStringLiteral("0.00")), QStringLiteral("ATT"));
}

} // namespace
