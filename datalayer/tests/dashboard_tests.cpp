// The dashboard counters, the stock alert flags and the tips setting.
#include "datalayer/Dashboard.h"
#include "platform/db/Database.h"
#include "testsupport/ProgramFolderFixture.h"

namespace {

class DashboardTest : public tdv::test::ProgramFolderTest {
protected:
    // Every row is stored with IsMin and IsMax already true, so any article that a recompute
    // leaves unflagged shows that old flags were cleared and not just left alone. Num_Ligne comes
    // from the fixture counter, so the first article gets 1 and each later one the next number.
    void article(const char *code, bool managed, double stock, double min, double max)
    {
        folder->company().exec(
            QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, STOCK_GERE, "
                           "Stock_actuel, Stock_Min, Stock_Max, IsMin, IsMax) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {++line, QString::fromLatin1(code), QStringLiteral("Art ") + QLatin1String(code), managed, stock,
             min, max, true, true});
    }
    // The table name is spliced in with arg() because a placeholder cannot bind a table name. An
    // empty QVariant for due stores a payment with no due date.
    void payment(const char *table, bool paid, const QVariant &due)
    {
        folder->company().exec(QStringLiteral("INSERT INTO %1 (Regler, limite_echeance) VALUES (?, ?)")
                                   .arg(QLatin1String(table)),
                               {paid, due});
    }
    // Keeps the order in which ArticlesInAlert returns the articles, and the comparisons below
    // depend on it: A-LOW comes before G-BOTH.
    QStringList codes(StockAlertMode mode)
    {
        QStringList out;
        for (const AlertArticle &a : ArticlesInAlert(folder->company(), mode))
            out << a.code;
        return out;
    }
    // Each test gets a new fixture, so numbering restarts at zero before the first insert.
    int line = 0;
};

// Values under ten are padded to two digits, and wider values are kept whole, so 123 gives (123)
// and is not cut.
TEST(DashboardFormat, CountsHaveAtLeastTwoDigitsInParentheses)
{
    EXPECT_EQ(DashboardCount(0), QStringLiteral("(00)"));
    EXPECT_EQ(DashboardCount(5), QStringLiteral("(05)"));
    EXPECT_EQ(DashboardCount(123), QStringLiteral("(123)"));
}

// Both limits are strict. A stock equal to the minimum or the maximum is not flagged, and a
// maximum of zero turns off the surplus check. G-BOTH has stock 3, below its minimum of 5 and
// above its maximum of 2, so it appears in both lists.
TEST_F(DashboardTest, FlagsFollowTheStockOfManagedArticlesOnlyAndAZeroMaximumIsNone)
{
    article("A-LOW", true, 2, 5, 50);       // below minimum
    article("B-EQMIN", true, 5, 5, 50);     // at the minimum: not flagged
    article("C-HIGH", true, 60, 5, 50);     // above maximum
    article("D-EQMAX", true, 50, 5, 50);    // at the maximum: not flagged
    article("E-NOMAX", true, 500, 5, 0);    // no maximum: never surplus
    article("F-UNMANAGED", false, 0, 5, 1); // not managed: never flagged, its old flags cleared
    article("G-BOTH", true, 3, 5, 2);       // both at once

    // The recompute runs before codes() is called, so both lists reflect the stock just inserted.
    const StockFlags flags = RecomputeStockFlags(folder->company());
    EXPECT_TRUE(flags.shortage);
    EXPECT_TRUE(flags.surplus);
    EXPECT_EQ(codes(StockAlertMode::Shortage),
              (QStringList{QStringLiteral("A-LOW"), QStringLiteral("G-BOTH")}));
    EXPECT_EQ(codes(StockAlertMode::Surplus),
              (QStringList{QStringLiteral("C-HIGH"), QStringLiteral("G-BOTH")}));

    // Stock moves: the next check starts from scratch.
    folder->company().exec(QStringLiteral("UPDATE Article SET Stock_actuel = ?"), {10});
    // With every stock at 10, no managed article is below its minimum, since the highest minimum
    // is 5. Only G-BOTH is above its maximum. F-UNMANAGED is still ignored.
    const StockFlags after = RecomputeStockFlags(folder->company());
    EXPECT_FALSE(after.shortage);
    EXPECT_TRUE(after.surplus); // G-BOTH's maximum is 2
    EXPECT_EQ(codes(StockAlertMode::Shortage), QStringList());
}

// A count of zero gets its own sentence. Other counts are padded to two digits and grouped by
// thousands with spaces. The shortage text has "sont" where the surplus text has none.
TEST(DashboardFormat, StockAlertMessageCountsOnTwoDigitsWithGroupedThousands)
{
    struct Case {
        StockAlertMode mode;
        int count;
        const char *text;
    };
    for (const Case &c :
         {Case{StockAlertMode::Shortage, 0, "Aucun article en rupture de stock"},
          Case{StockAlertMode::Surplus, 0, "Aucun article en surplus de stock"},
          Case{StockAlertMode::Shortage, 5, "Attention  !!05  articles sont en rupture de stock"},
          Case{StockAlertMode::Surplus, 123, "Attention  !!123  articles en surplus de stock"},
          Case{StockAlertMode::Shortage, 1234567,
               "Attention  !!1 234 567  articles sont en rupture de stock"}})
        EXPECT_EQ(StockAlertMessage(c.mode, c.count), QString::fromUtf8(c.text)) << c.count;
}

// With a window of 7 days, a payment due on or before today + 7 counts however old it is. Today +
// 8 does not count, and neither does a paid or undated row.
TEST_F(DashboardTest, DuePaymentsCountOverdueOnesHoweverOldButNotPaidOrUndated)
{
    const QDate today(2026, 3, 15);
    payment("Reglement_Four", false, today.addDays(-400)); // long overdue: counted
    payment("Reglement_Four", false, today.addDays(7));    // at the threshold: counted
    payment("Reglement_Four", false, today.addDays(8));    // beyond: not yet
    payment("Reglement_Four", true, today.addDays(-3));    // paid
    payment("Reglement_Four", false, QVariant());          // no due date
    payment("Reglement_Client", false, today);
    payment("Reglement_Client", false, today.addDays(-30));

    const DuePayments due = CountDuePayments(folder->company(), 7, today);
    EXPECT_EQ(due.suppliers, 2);
    EXPECT_EQ(due.customers, 2);
    // With a window of zero, both customer rows still count, because one is due today and the
    // other 30 days ago.
    EXPECT_EQ(CountDuePayments(folder->company(), 0, today).customers, 2);
}

TEST_F(DashboardTest, CountsOfThePrintQueueAndPendingStockAndTheTipsSetting)
{
    EXPECT_EQ(CountPrintQueue(folder->common()), 0);
    for (int i = 1; i <= 5; ++i)
        folder->common().exec(QStringLiteral("INSERT INTO spl (ID) VALUES (?)"), {i});
    // Five spooled rows come back through the counter formatted as (05).
    EXPECT_EQ(DashboardCount(CountPrintQueue(folder->common())), QStringLiteral("(05)"));
    EXPECT_EQ(CountPendingStock(folder->company()), 0);

    // The value is read straight back from config_db, so the check covers what is stored and not a
    // cached value.
    SaveShowTips(folder->common(), true);
    EXPECT_TRUE(folder->common().scalar(QStringLiteral("SELECT Tips FROM config_db")).toBool());
    SaveShowTips(folder->common(), false);
    EXPECT_FALSE(folder->common().scalar(QStringLiteral("SELECT Tips FROM config_db")).toBool());
    // Asking for 1 gives six texts. For 2, the last text carries the host string that was passed
    // in.
    EXPECT_EQ(TipTexts(1, QStringLiteral("example.com")).size(), 6);
    EXPECT_TRUE(TipTexts(2, QStringLiteral("example.com")).last().contains(QStringLiteral("example.com")));
}

} // namespace
