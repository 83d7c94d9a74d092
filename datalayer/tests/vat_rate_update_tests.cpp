// The update of open client orders' VAT rates after a change of rates: which
// lines take the article's rate, the totals stored afterwards, one journal
// row per order, and the refusals that write nothing.
#include "datamodule_fixture.h"

#include "datalayer/documents/VatRateUpdate.h"

using namespace tdv::data;

namespace {

// Runs updateOpenOrderVatRates against a company database seeded with a taxed client C1, an exempt
// client EX and two articles at 19 and 7, then reads back line rates, order totals and the Trans
// journal. Each test builds orders and lines through the order and line helpers, calls the update
// over a period, and compares what was stored. connected(n) sets how many users the common
// database reports as connected, and with two the update refuses with strmsgNotAlone. snapshot()
// gathers every line rate, every order total and the journal count, so a refusal can be shown to
// have written nothing.
class VatRateUpdate : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        TauxArrondi = 0;
        DecimalCurrency = 2;
        UserName = QStringLiteral("admin");
        connected(1);
        sql(QStringLiteral("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('C1', 'C1', ?), "
                           "('EX', 'EX', ?)"),
            {false, true});
        article(1, "A19", 19);
        article(2, "B07", 7);
    }
    void sql(const QString &text, const QVariantList &params = {}) { company().exec(text, params); }
    // Returns the single value a query yields, used for counts and single fields.
    QVariant value(const QString &text, const QVariantList &params = {})
    {
        return company().scalar(text, params);
    }
    // Adds a catalogue article with its VAT rate; Num_Ligne is the id, while lines refer to the
    // article by its code.
    void article(int id, const char *code, double rate)
    {
        sql(QStringLiteral(
                "INSERT INTO Article (Num_Ligne, Code_article, Taux_Taxe, Type_Calcul) VALUES (?, ?, ?, 0)"),
            {id, QString::fromLatin1(code), rate});
    }
    // Inserts an order header with all three totals at zero, so an order the update leaves alone
    // still reads 0 afterwards, as the period test checks for CC000003 and CC000004.
    void order(int id, const char *number, const char *client, const QDate &date)
    {
        sql(QStringLiteral(
                "INSERT INTO Commande_Client (Num_Commande, COMMANDE_ID, Code_client, Date_Commande, "
                "total_ht, total_tva, Montant_Remise) VALUES (?, ?, ?, ?, 0, 0, 0)"),
            {QString::fromLatin1(number), id, QString::fromLatin1(client), date});
    }
    // Inserts an order line that carries its own stored rate; a validated line keeps that rate
    // through the update but still counts in the order's totals.
    void line(int id, const char *number, const char *code, double qty, double pu, double discount,
              double rate, bool validated)
    {
        sql(QStringLiteral(
                "INSERT INTO Detail_Commande (num_ligne, Num_commande, Code_article, Qte_commande, Pu, "
                "Taux_remise, taux_tva, valider) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, QString::fromLatin1(number), QString::fromLatin1(code), qty, pu, discount, rate, validated});
    }
    // Leaves exactly n users connected: extra users from earlier calls are deleted, all are
    // disconnected, the lowest-numbered user is reconnected and n - 1 new connected ones are
    // added. Deleting first keeps repeated calls in one test from piling up users.
    void connected(int n)
    {
        common().exec(QStringLiteral("DELETE FROM users WHERE UserName LIKE 'autre%'"));
        common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
        common().exec(
            QStringLiteral("UPDATE users SET Connected = ? WHERE Number = (SELECT MIN(Number) FROM users)"),
            {true});
        for (int i = 1; i < n; ++i)
            common().exec(QStringLiteral("INSERT INTO users (UserName, Level, Connected) VALUES (?, 1, ?)"),
                          {QStringLiteral("autre%1").arg(i), true});
    }
    double rateOf(int lineId)
    {
        return value(QStringLiteral("SELECT taux_tva FROM Detail_Commande WHERE num_ligne = ?"), {lineId})
            .toDouble();
    }
    // The field name is pasted into the SQL text, so only column names written in the tests should
    // be passed.
    double header(const char *field, const char *number)
    {
        return value(QStringLiteral("SELECT %1 FROM Commande_Client WHERE Num_Commande = ?")
                         .arg(QLatin1String(field)),
                     {QString::fromLatin1(number)})
            .toDouble();
    }
    // Counts journal rows whose type matches a LIKE pattern; the default % counts them all, and %
    // CC000001 counts those whose type ends with that order number.
    int journalRows(const QString &like = QStringLiteral("%"))
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE Transaction_type LIKE ?"), {like})
            .toInt();
    }
    // What a refusal must leave as it was.
    QVariantList snapshot()
    {
        QVariantList all;
        // Lines and headers are read in key order so that two snapshots of unchanged data compare
        // equal element by element.
        for (const QVariantList &r : company().rows(
                 QStringLiteral("SELECT num_ligne, taux_tva FROM Detail_Commande ORDER BY num_ligne")))
            all << r;
        for (const QVariantList &r : company().rows(QStringLiteral(
                 "SELECT Num_Commande, total_ht, total_tva, Montant_Remise FROM Commande_Client ORDER BY 1")))
            all << r;
        all << journalRows();
        return all;
    }
    // The period most tests use; both ends are inclusive, as the order dated on the end date
    // shows.
    const QDate from{2026, 1, 1};
    const QDate to{2026, 6, 30};
};

// 10 units at 12.50 with a 5 % discount, the article now at 19 %: gross 125,
// discount 6.25, VAT 22.5625 on 118.75; an exempt client's order keeps a VAT
// of 0 whatever the rates.
TEST_F(VatRateUpdate, TheOrderTotalsFollowTheNewRate)
{
    struct Case {
        const char *client;
        double vat;
        double lineRate;
    };
    // The exempt client's line takes a rate of 0 rather than the article's 19, so both its line
    // rate and its VAT come out as 0.
    const Case cases[] = {{"C1", 22.5625, 19}, {"EX", 0, 0}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.client);
        ++n;
        // n = 1 gives CC000001 and n = 2 gives CC000002; each pass runs the update over every
        // order of the period.
        const QByteArray number = QByteArray("CC00000") + QByteArray::number(n);
        order(n, number.constData(), c.client, QDate(2026, 3, 1));
        line(n, number.constData(), "A19", 10, 12.5, 5, 17, false);
        VatRateUpdateResult done;
        const Refusal out = updateOpenOrderVatRates(*module, common(), from, to, &done);
        ASSERT_TRUE(out.ok()) << out.text().toStdString();
        EXPECT_DOUBLE_EQ(rateOf(n), c.lineRate);
        EXPECT_DOUBLE_EQ(header("total_ht", number.constData()), 125);
        EXPECT_DOUBLE_EQ(header("Montant_Remise", number.constData()), 6.25);
        // A tolerance rather than exact equality, since 118.75 × 0.19 need not come out exact in
        // doubles.
        EXPECT_NEAR(header("total_tva", number.constData()), c.vat, 1e-9);
    }
}

TEST_F(VatRateUpdate, OnlyTheOpenLinesOfOrdersInThePeriodTakeTheRateOnceJournalledPerOrder)
{
    order(1, "CC000001", "C1", QDate(2026, 2, 10)); // two open lines, one validated line
    line(1, "CC000001", "A19", 1, 100, 0, 17, false);
    line(2, "CC000001", "B07", 1, 100, 0, 5.5, false);
    line(3, "CC000001", "A19", 1, 100, 0, 17, true);
    order(2, "CC000002", "C1", to); // dated on the end date
    line(4, "CC000002", "A19", 2, 50, 0, 17, false);
    order(3, "CC000003", "C1", to.addDays(1)); // after the period
    line(5, "CC000003", "A19", 1, 100, 0, 17, false);
    order(4, "CC000004", "C1", from); // only validated lines
    line(6, "CC000004", "A19", 1, 100, 0, 17, true);
    order(5, "CC000005", "C1", from); // an article no longer in the catalogue
    line(7, "CC000005", "GONE", 1, 100, 0, 9, false);

    VatRateUpdateResult done;
    QStringList heard; // what a wait window is told, order by order
    const Refusal out = updateOpenOrderVatRates(
        *module, common(), from, to, &done, [&](int n, int total, const QString &order) {
            heard << QStringLiteral("%1/%2 %3").arg(n).arg(total).arg(order);
        });
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    EXPECT_EQ(heard, QStringList({"1/3 CC000001", "2/3 CC000002", "3/3 CC000005"}));

    EXPECT_DOUBLE_EQ(rateOf(1), 19);
    EXPECT_DOUBLE_EQ(rateOf(2), 7);
    EXPECT_DOUBLE_EQ(rateOf(3), 17); // validated
    EXPECT_DOUBLE_EQ(rateOf(4), 19);
    EXPECT_DOUBLE_EQ(rateOf(5), 17); // outside the period
    EXPECT_DOUBLE_EQ(rateOf(6), 17);
    EXPECT_DOUBLE_EQ(rateOf(7), 9); // keeps its own rate
    // The totals count every line of the order, validated or not.
    EXPECT_DOUBLE_EQ(header("total_ht", "CC000001"), 300);
    // 19 and 7 from the two updated lines at 100 each, plus 17 from the validated line, which
    // keeps its rate yet still counts.
    EXPECT_NEAR(header("total_tva", "CC000001"), 19 + 7 + 17, 1e-9);
    // 2 × 50 = 100 at 19 %.
    EXPECT_NEAR(header("total_tva", "CC000002"), 19, 1e-9);
    EXPECT_DOUBLE_EQ(header("total_ht", "CC000003"), 0);
    EXPECT_DOUBLE_EQ(header("total_ht", "CC000004"), 0);

    EXPECT_EQ(done.orders, QStringList({"CC000001", "CC000002", "CC000005"}));
    EXPECT_EQ(done.lines, 3);
    // One journal row per updated order, and none for CC000004.
    EXPECT_EQ(journalRows(), 3);
    EXPECT_EQ(journalRows(QStringLiteral("% CC000001")), 1);
    EXPECT_EQ(journalRows(QStringLiteral("% CC000004")), 0);
}

TEST_F(VatRateUpdate, APeriodOfValidatedLinesOnlyChangesNothingAndSucceeds)
{
    order(1, "CC000001", "C1", from);
    line(1, "CC000001", "A19", 1, 100, 0, 17, true);
    const QVariantList before = snapshot();
    VatRateUpdateResult done;
    EXPECT_TRUE(updateOpenOrderVatRates(*module, common(), from, to, &done).ok());
    EXPECT_TRUE(done.orders.isEmpty());
    // A period with nothing to update is a success, not a refusal, and leaves rates, totals and
    // the journal as they were.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(VatRateUpdate, RefusalsWriteNothing)
{
    // A fiscal year row, so that the outside the fiscal year case can start before it.
    sql(QStringLiteral("INSERT INTO Parametre (Debut_exercice, Fin_exercice) VALUES (?, ?)"),
        {QDate(2026, 1, 1), QDate(2026, 12, 31)});
    order(1, "CC000001", "C1", QDate(2026, 3, 1));
    line(1, "CC000001", "A19", 10, 12.5, 5, 17, false);
    struct Case {
        const char *name;
        QDate from, to;
        int users;
        const char *key;
    };
    // Each case breaks one condition; in the last, the only order line is dated before the
    // period's start.
    const Case cases[] = {
        {"another user connected", from, to, 2, "strmsgNotAlone"},
        {"no start", QDate(), to, 1, "strmsgIncorrectDateFrom"},
        {"no end", from, QDate(), 1, "strmsgIncorrectDateTo"},
        {"end before start", to, from, 1, "strmsgIntervalIncorrect"},
        {"outside the fiscal year", QDate(2025, 12, 1), to, 1, "strmsgFiscalYear"},
        {"no order line in the period", QDate(2026, 4, 1), to, 1, "strmsgNoCriteria"},
    };
    // One snapshot before the loop: every case must leave that same state, so a write by any case
    // also fails the cases after it.
    const QVariantList before = snapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the connected users on every pass, so only the first case has a second user.
        connected(c.users);
        const Refusal out = updateOpenOrderVatRates(*module, common(), c.from, c.to);
        EXPECT_TRUE(out.is(c.key)) << out.key.toStdString();
        // Each refusal carries a message text besides its key.
        EXPECT_FALSE(out.text().isEmpty());
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(VatRateUpdate, AnUnreadableUserCountRefuses)
{
    common().exec(QStringLiteral("DROP TABLE users"));
    // With the users table gone the count cannot be read, and the check refuses instead of
    // treating the user as alone.
    EXPECT_TRUE(checkMaintenanceAlone(common()).is("strmsgNotAlone"));
}

TEST_F(VatRateUpdate, InvoicesHeldByAnotherWorkstationRefuseTheWholeUpdate)
{
    order(1, "CC000001", "C1", QDate(2026, 3, 1));
    line(1, "CC000001", "A19", 10, 12.5, 5, 17, false);
    const QVariantList before = snapshot();
    // A second connection on the same company alias holds a lock on Facture during the call.
    tdv::db::Database other(&folder->session(), QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    other.lockTable(QStringLiteral("Facture"));
    const Refusal out = updateOpenOrderVatRates(*module, common(), from, to);
    // Released before any check, so the lock is held only for the call itself.
    other.unlockTable(QStringLiteral("Facture"));
    EXPECT_TRUE(out.is("strmsgTableBusy")) << out.key.toStdString();
    EXPECT_EQ(snapshot(), before);
}

} // namespace
