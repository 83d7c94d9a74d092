// The statistics dashboard's figures: the grid of sales, purchases and
// production, the year's payments, the credit notes not refunded, the counts
// and the spreadsheet export.
#include "datalayer/DashboardStatistics.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"
#include "platform/report/ReportError.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace tdv::data::dashboard;

namespace {

// Fixture over a company folder: two decimals, the upgrade's Facture fields and articles A1 and
// A2. Its helpers insert client invoices, purchase invoices and production, and compare grid rows.
class StatisticsTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // These are set before BuildDisplayFormats runs, and the texts below expect two decimals,
        // such as 90.00.
        DecimalCurrency = 2;
        DecimalQuantity = 2;
        BuildDisplayFormats();
        // A folder in use has the fields the upgrade adds.
        for (const tdv::db::FieldDef &f : tdv::data::companySchema().table(QStringLiteral("Facture"))->added)
            if (!db().fieldExists(QStringLiteral("Facture"), f.name))
                tdv::db::TableAdmin::addField(db(), QStringLiteral("Facture"), f);
        // A1 and A2 take Num_Ligne 1 and 2, so articles added later in a test continue at 3.
        for (const char *code : {"A1", "A2"})
            db().exec(
                QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article) VALUES (?, ?, ?)"),
                {++article_, QString::fromLatin1(code), QStringLiteral("Article ") + QLatin1String(code)});
    }
    tdv::db::Database &db() { return folder->company(); }

    // One invoice line: article code, quantity, unit price, discount percent, VAT rate and PAMP.
    // PAMP is not stored for purchases.
    struct Line {
        const char *article;
        double quantity, price, discount, vat, pamp;
    };
    // A client invoice with its lines; freight at its VAT rate.
    void invoice(QDate date, bool validated, std::initializer_list<Line> lines, double freight = 0,
                 double freightVat = 0)
    {
        // Client and purchase invoices share this counter. Id 3 gives the number FC0003, four
        // digits padded with zeros.
        const int id = ++invoice_;
        db().exec(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Valider, frais_port, "
                                 "tva_frais_port) VALUES (?, ?, ?, ?, ?, ?)"),
                  {id, QStringLiteral("FC%1").arg(id, 4, 10, QLatin1Char('0')), date, validated, freight,
                   freightVat});
        for (const Line &l : lines)
            db().exec(
                QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande, "
                               "Pu, Taux_remise, taux_tva, Pamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {++line_, id, QString::fromLatin1(l.article), l.quantity, l.price, l.discount, l.vat,
                 l.pamp});
    }
    void purchase(QDate date, std::initializer_list<Line> lines, double headerVat, double otherCosts = 0)
    {
        // From the same counter, e.g. FF4 after three client invoices. The header holds the
        // invoice's total VAT and its other costs.
        const QString id = QStringLiteral("FF%1").arg(++invoice_);
        db().exec(
            QStringLiteral("INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact, Valider, Total_tva, "
                           "autre_frais) VALUES (?, ?, ?, ?, ?, ?)"),
            {id, id, date, true, headerVat, otherCosts});
        for (const Line &l : lines)
            db().exec(QStringLiteral("INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, "
                                     "Qte_commande, Pu, Taux_remise, taux_tva) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {++line_, id, QString::fromLatin1(l.article), l.quantity, l.price, l.discount, l.vat});
    }
    // The sales of the year: February, March (the discounted line with
    // freight), May; June is not validated.
    void salesOfTheYear()
    {
        // February: 2 × 50 at 10 % VAT with PAMP 30 gives net 100, VAT 10 and cost 60.
        invoice(QDate(2026, 2, 10), true, {{"A2", 2, 50, 0, 10, 30}});
        // March: 1 × 100 with 10 % off gives net 90 and VAT 18 at 20 %, plus freight 10 at 20 %
        // VAT.
        invoice(QDate(2026, 3, 5), true, {{"A1", 1, 100, 10, 20, 60}}, 10, 20);
        invoice(QDate(2026, 5, 20), true, {{"A1", 1, 200, 0, 20, 100}});
        // This invoice is not validated, so it must count nothing despite its 1000.
        invoice(QDate(2026, 6, 1), false, {{"A1", 1, 1000, 0, 20, 10}});
        invoice(QDate(2025, 3, 5), true, {{"A1", 5, 100, 0, 20, 60}}); // another year
    }
    // Builds a request for the year 2026; the article and the dates stay empty unless given.
    StatTable run(StatKind kind, StatScope scope, StatPeriod period, const QString &article = {},
                  QDate from = {}, QDate to = {})
    {
        StatRequest r;
        r.kind = kind;
        r.scope = scope;
        r.period = period;
        r.year = 2026;
        r.article = article;
        r.from = from;
        r.to = to;
        return computeStatistics(db(), r);
    }
    // The columns 1.. of a grid row, empty cells as NaN.
    static std::vector<double> row(const StatTable &t, int r, int columns)
    {
        // Reads columns 1 to columns of one row; a missing value becomes NaN, so empty cells can
        // be expected.
        std::vector<double> v;
        for (int c = 1; c <= columns; ++c)
            v.push_back(t.value(r, c).value_or(std::nan("")));
        return v;
    }
    static void expectRow(const StatTable &t, int r, std::vector<double> expected)
    {
        const std::vector<double> got = row(t, r, int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            // A NaN expectation requires an empty cell; other values must match within 0.005.
            if (std::isnan(expected[i]))
                EXPECT_TRUE(std::isnan(got[i])) << "row " << r << " column " << i + 1;
            else
                EXPECT_NEAR(got[i], expected[i], 0.005) << "row " << r << " column " << i + 1;
        }
    }

    // These counters are shared across the helpers, so every insert gets a new Num_Ligne or id.
    int article_ = 0;
    int invoice_ = 0;
    int line_ = 0;
};

// Monthly sales show the discounted March line with its freight and a totals row.
TEST_F(StatisticsTest, MonthlySalesShowTheDiscountedLineWithItsFreightAndATotalsRow)
{
    salesOfTheYear();
    const StatTable t = run(StatKind::Sales, StatScope::AllInvoices, StatPeriod::Monthly);
    // 14 rows: a heading row, twelve months and the totals. Labels start at January, so labels[2]
    // is March and labels[12] is the totals.
    ASSERT_EQ(t.rowCount(), 14);
    EXPECT_EQ(t.labels.at(2), QStringLiteral("Mars"));
    EXPECT_EQ(t.labels.at(12), QStringLiteral("Totaux"));
    // quantity, gross, discount, net, VAT on the net, TTC with freight 10 + 20 %, cost, margin,
    // margin on PAMP, PAMP.
    expectRow(t, 3, {1, 100, 10, 90, 18, 120, 50, 40, 40.0 / 60 * 100, 60});
    // February: net 100, VAT 10 and TTC 110 with no freight; the margin of 40 is taken over its
    // PAMP column of 60.
    expectRow(t, 2, {2, 100, 0, 100, 10, 110, 60, 40, 40.0 / 60 * 100, 60});
    // A month without invoices shows zeros; the unvalidated June counts nothing.
    expectRow(t, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    expectRow(t, 6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The year: its own percentage, from its totals.
    expectRow(t, 13, {4, 400, 10, 390, 68, 470, 210, 180, 180.0 / 220 * 100, 220});
    const QList<QStringList> texts = statisticsTexts(t);
    // Text row 0 holds the headings, so text row 3 is March. Its column 4 is the net 90 with two
    // decimals.
    EXPECT_EQ(texts.at(3).at(4), QStringLiteral("90.00"));
    EXPECT_EQ(texts.at(0).at(4), QStringLiteral("Chiffres d'affaires (HT)"));
}

// Quarterly sales must equal the sum of their months, and the year's percentage comes from the
// totals.
TEST_F(StatisticsTest, QuarterRowsSumTheirMonthsAndTheYearPercentageComesFromTheTotals)
{
    salesOfTheYear();
    const StatTable months = run(StatKind::Sales, StatScope::AllInvoices, StatPeriod::Monthly);
    const StatTable t = run(StatKind::Sales, StatScope::AllInvoices, StatPeriod::Quarterly);
    ASSERT_EQ(t.rowCount(), 14);
    // Every column except TTC and the ratios must be the sum of the three months. TTC differs
    // because quarters leave out freight: Q1 is 218, against 110 + 120 by month.
    for (int q = 1; q <= 4; ++q)
        for (int c : {1, 2, 3, 4, 5, 7, 8}) {
            double sum = 0;
            for (int m = 3 * q - 2; m <= 3 * q; ++m)
                sum += months.value(m, c).value_or(0);
            EXPECT_NEAR(t.value(q, c).value_or(-1), sum, 0.005) << "quarter " << q << " column " << c;
        }
    // Quarters: TTC without freight, margin on the net amount, no PAMP column.
    expectRow(t, 1, {3, 200, 10, 190, 28, 218, 110, 80, 80.0 / 190 * 100, std::nan("")});
    expectRow(t, 2, {1, 200, 0, 200, 40, 240, 100, 100, 50, std::nan("")});
    // Only four quarter rows hold values; rows 5 to 12 stay empty.
    for (int r = 5; r <= 12; ++r)
        EXPECT_FALSE(t.value(r, 1)) << "row " << r;
    // 180 / 390, not 42.1 + 50.
    expectRow(t, 13, {4, 400, 10, 390, 68, 458, 210, 180, 180.0 / 390 * 100});
}

// An article sold and bought at two VAT rates is counted at both.
TEST_F(StatisticsTest, AnArticleAtTwoVatRatesCountsAtBoth)
{
    // A1 appears at 20 % and at 10 % in one invoice; A2 must not enter A1's figures.
    invoice(QDate(2026, 4, 7), true,
            {{"A1", 1, 100, 0, 20, 50}, {"A1", 2, 50, 10, 10, 25}, {"A2", 9, 9, 0, 20, 1}});
    // A1 is bought at the same two rates, with a header VAT of 30.
    purchase(QDate(2026, 4, 8), {{"A1", 1, 100, 0, 20, 0}, {"A1", 2, 50, 0, 10, 0}}, 30);

    struct Case {
        const char *name;
        StatKind kind;
        StatPeriod period;
        int row;
        std::vector<double> expected;
    } cases[] = {
        // gross 200, discount 10, net 190, VAT 20 + 9
        {"sales by month", StatKind::Sales, StatPeriod::Monthly, 4, {3, 200, 10, 190, 29, 219}},
        {"sales by day", StatKind::Sales, StatPeriod::Daily, 1, {3, 200, 10, 190, 29, 219}},
        // quantity, gross, VAT 20 + 10, discount, TTC
        {"purchases by month", StatKind::Purchases, StatPeriod::Monthly, 4, {3, 200, 30, 0, 230}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lowercase a1 must select A1. The monthly purchase case still expects the purchase of 8
        // April, which lies outside this one-day range.
        const StatTable t = run(c.kind, StatScope::Article, c.period, QStringLiteral("a1"), QDate(2026, 4, 7),
                                QDate(2026, 4, 7));
        expectRow(t, c.row, c.expected);
    }
}

// A daily range has a heading row, one row per day and a totals row.
TEST_F(StatisticsTest, DailyRangeHasAHeadingADayAndTotals)
{
    invoice(QDate(2026, 4, 7), true, {{"A1", 1, 100, 10, 20, 50}}, 10, 20);
    const StatTable t = run(StatKind::Sales, StatScope::Article, StatPeriod::Daily, QStringLiteral("A1"),
                            QDate(2026, 4, 7), QDate(2026, 4, 7));
    // Heading, one day and totals make 3 rows; the day is label 0 and the totals label 1.
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.labels.at(1), QStringLiteral("Totaux"));
    // The day's invoice holds the article: its freight with VAT counts.
    expectRow(t, 1, {1, 100, 10, 90, 18, 120});
    // The totals repeat the single day: net 90, VAT 18, and TTC 120 including freight of 10 + 2.
    expectRow(t, 2, {1, 100, 10, 90, 18, 120});
}

// Purchases and production fill their grids. Some kind and scope combinations fill only the
// headings.
TEST_F(StatisticsTest, PurchasesAndProductionAndTheCombinationsThatFillOnlyHeadings)
{
    // 4 × 25 with 10 % off: gross 100, discount 10, header VAT 18 and other costs 5 give TTC 100 −
    // 10 + 18 + 5 = 113.
    purchase(QDate(2026, 1, 15), {{"A1", 4, 25, 10, 20, 0}}, 18, 5);
    db().exec(QStringLiteral(
                  "INSERT INTO Production (Date_Ordre, Code_Article, Quantite, valider) VALUES (?, ?, ?, ?)"),
              {QDate(2026, 2, 3), QStringLiteral("A1"), 7, true});
    // This order of 100 is not validated, so only the 7 counts in the first quarter.
    db().exec(QStringLiteral(
                  "INSERT INTO Production (Date_Ordre, Code_Article, Quantite, valider) VALUES (?, ?, ?, ?)"),
              {QDate(2026, 2, 4), QStringLiteral("A1"), 100, false});

    const StatTable buys = run(StatKind::Purchases, StatScope::AllInvoices, StatPeriod::Monthly);
    // quantity, gross, the invoice's VAT, discount, TTC with the other costs
    expectRow(buys, 1, {4, 100, 18, 10, 113});
    expectRow(buys, 13, {4, 100, 18, 10, 113});
    // Heading 6 is empty in the purchase grid.
    EXPECT_EQ(buys.headings.at(3), QStringLiteral("TVA four."));
    EXPECT_TRUE(buys.headings.at(6).isEmpty());

    const StatTable made =
        run(StatKind::Production, StatScope::Article, StatPeriod::Quarterly, QStringLiteral("A1"));
    expectRow(made, 1, {7, 0});
    expectRow(made, 13, {7, 0});

    // Daily sales over all invoices and monthly production over all invoices are not computed: no
    // values, but the headings are still filled.
    for (const StatTable &t : {run(StatKind::Sales, StatScope::AllInvoices, StatPeriod::Daily, {},
                                   QDate(2026, 1, 1), QDate(2026, 1, 2)),
                               run(StatKind::Production, StatScope::AllInvoices, StatPeriod::Monthly)}) {
        EXPECT_FALSE(t.computed);
        EXPECT_FALSE(t.value(1, 1));
        EXPECT_FALSE(t.headings.at(1).isEmpty());
    }
}

// The generation checks must refuse in a fixed order, each naming its field and giving its full
// text.
TEST_F(StatisticsTest, GenerationChecksComeInTheWindowsOrder)
{
    using F = StatRefusal::Field;
    // One case: period, scope, typed year text, dates, article text, the expected field (none when
    // accepted) and the expected text.
    struct Case {
        const char *name;
        StatPeriod period;
        StatScope scope;
        const char *year;
        QDate from, to;
        const char *article;
        std::optional<F> field;
        const char *text;
    } cases[] = {
        {"no year",
         StatPeriod::Monthly,
         StatScope::AllInvoices,
         "",
         {},
         {},
         "",
         F::Year,
         "Veuillez indiquer l'année de génération statistiques"},
        {"two digits",
         StatPeriod::Monthly,
         StatScope::AllInvoices,
         "98",
         {},
         {},
         "",
         F::Year,
         "Année incorrecte"},
        {"no start",
         StatPeriod::Daily,
         StatScope::Article,
         "",
         {},
         QDate(2026, 1, 2),
         "A1",
         F::From,
         "Début de période incorrecte"},
        {"end before start", StatPeriod::Daily, StatScope::Article, "", QDate(2026, 1, 2), QDate(2026, 1, 1),
         "A1", F::To, "Période incorrecte"},
        {"no article",
         StatPeriod::Monthly,
         StatScope::Article,
         "2026",
         {},
         {},
         " ",
         F::Article,
         "Code article obligatoire"},
        {"unknown article",
         StatPeriod::Monthly,
         StatScope::Article,
         "2026",
         {},
         {},
         "ZZ",
         F::Article,
         "L'article sélectionné n'existe pas !"},
        {"article in other case",
         StatPeriod::Monthly,
         StatScope::Article,
         "2026",
         {},
         {},
         "a2",
         std::nullopt,
         ""},
        {"daily needs no year", StatPeriod::Daily, StatScope::Article, "", QDate(2026, 1, 1),
         QDate(2026, 1, 1), "A1", std::nullopt, ""},
    };
    // The year goes in as text, so empty and two-digit input can be checked. Daily cases without a
    // year reach the date checks, and a2 must find A2 regardless of case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StatRequest r;
        r.period = c.period;
        r.scope = c.scope;
        r.from = c.from;
        r.to = c.to;
        r.article = QString::fromLatin1(c.article);
        const auto refusal = checkStatRequest(db(), r, QString::fromLatin1(c.year));
        // A refusal must come exactly when a field is expected, and its text must match in full.
        ASSERT_EQ(refusal.has_value(), c.field.has_value());
        if (refusal) {
            EXPECT_EQ(refusal->field, *c.field);
            EXPECT_EQ(refusal->text, QString::fromUtf8(c.text));
        }
    }
}

// Payments of the year are split by mode, and credit notes not yet refunded are summed.
TEST_F(StatisticsTest, PaymentsOfTheYearByModeAndCreditNotesNotRefunded)
{
    // Inserts a payment into the client or supplier table with its mode code, amount, date and
    // settled flag.
    const auto pay = [&](const char *table, const char *mode, double amount, QDate date, bool settled) {
        db().exec(QStringLiteral(
                      "INSERT INTO %1 (Num_Reg, Date_Reg, Code_Reg, Montant_Reg, Regler) VALUES (?, ?, ?, "
                      "?, ?)")
                      .arg(QLatin1String(table)),
                  {QStringLiteral("R"), date, QString::fromLatin1(mode), amount, settled});
    };
    const QDate d(2026, 6, 30);
    pay("Reglement_Client", "ESP", 100, d, true);
    pay("Reglement_Client", "ESP", 1000, QDate(2025, 12, 31), true); // another year
    pay("Reglement_Client", "ESP", 500, d, false);                   // not settled
    pay("Reglement_Client", "CHB", 50, d, true);
    pay("Reglement_Client", "CHP", 25, QDate(2026, 1, 1), true);
    pay("Reglement_Client", "VIB", 10, d, true);
    pay("Reglement_Client", "VIP", 5, QDate(2026, 12, 31), true);
    pay("Reglement_Client", "AVR", 7, d, true);
    pay("Reglement_Four", "CHB", 40, d, true);
    pay("Reglement_Four", "VIP", 4, d, true);

    // Client ESP is 100 only, since the 2025 row and the unsettled 500 are left out. CHB 50 plus
    // CHP 25 dated 1 January make 75. VIB 10 plus VIP 5 dated 31 December make 15, so both ends of
    // the year count.
    const YearPayments p = yearPayments(db(), 2026);
    EXPECT_DOUBLE_EQ(p.clients.cash, 100);
    EXPECT_DOUBLE_EQ(p.clients.cheques, 75);
    EXPECT_DOUBLE_EQ(p.clients.transfers, 15);
    EXPECT_DOUBLE_EQ(p.clients.creditNotes, 7);
    EXPECT_DOUBLE_EQ(p.suppliers.cheques, 40);
    EXPECT_DOUBLE_EQ(p.suppliers.transfers, 4);
    EXPECT_DOUBLE_EQ(p.suppliers.cash, 0);

    // Inserts a credit note; its refunded flag may be null.
    const auto note = [&](const char *table, double amount, const QVariant &refunded, QDate date) {
        db().exec(QStringLiteral(
                      "INSERT INTO %1 (Num_Ligne, Num_Avoir, Date_avoir, Montant_avoir, Rembourser) VALUES "
                      "(?, ?, ?, ?, ?)")
                      .arg(QLatin1String(table)),
                  {++line_, QStringLiteral("AV"), date, amount, refunded});
    };
    note("Avoir", 30, false, QDate(2024, 1, 1)); // any year
    note("Avoir", 20, true, d);
    note("Avoir", 5, QVariant(), d); // never flagged: not refunded
    note("Avoir_Four", 12, false, d);
    // Client notes: 30 from 2024 plus the null-flagged 5 make 35, so no year filter applies; the
    // refunded 20 is left out.
    const OpenCreditNotes notes = openCreditNotes(db());
    EXPECT_DOUBLE_EQ(notes.clients, 35);
    EXPECT_DOUBLE_EQ(notes.suppliers, 12);
}

// The counts must follow the flagged article lists and print as two digits.
TEST_F(StatisticsTest, CountsFollowTheFlaggedListsAndShowTwoDigits)
{
    // Adds an article with its managed flag, stock, minimum, maximum and composite flag.
    const auto art = [&](const char *code, bool managed, double stock, double min, double max,
                         bool composite) {
        db().exec(QStringLiteral(
                      "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, STOCK_GERE, Stock_actuel, "
                      "Stock_Min, Stock_Max, Compose) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {++article_, QString::fromLatin1(code), QString::fromLatin1(code), managed, stock, min, max,
                   composite});
    };
    art("LOW", true, 2, 5, 50, false);
    art("HIGH", true, 60, 5, 50, true);
    art("FREE", false, -3, 5, 1, false); // not managed: never flagged
    const DashboardCounts c = dashboardCounts(db());
    // Five articles in all. A1 and A2 from SetUp have no stock fields and count with FREE among
    // the three not managed.
    EXPECT_EQ(c.articles, 5);
    EXPECT_EQ(c.managed, 2);
    EXPECT_EQ(c.notManaged, 3);
    EXPECT_EQ(c.composite, 1);
    // LOW, at 2 under a minimum of 5, is short; HIGH, at 60 over a maximum of 50, is in surplus.
    // FREE is below its minimum but not managed.
    EXPECT_EQ(c.shortage, 1);
    EXPECT_EQ(c.surplus, 1);
    // The filtered lists must agree with the counts.
    EXPECT_EQ(int(elementArticles(db(), ElementFilter::Shortage).size()), c.shortage);
    EXPECT_EQ(elementArticles(db(), ElementFilter::Surplus).front().code, QStringLiteral("HIGH"));
    // Counts are padded to two digits.
    EXPECT_EQ(countText(7), QStringLiteral("07"));
    EXPECT_EQ(countText(0), QStringLiteral("00"));

    ElementArticle a{QStringLiteral("X"), {}, QStringLiteral("Boulons"), QStringLiteral("8 mm")};
    // Name and detail are joined by the separator; with an empty separator only the name remains.
    EXPECT_EQ(elementDesignation(a, QStringLiteral(" - ")), QStringLiteral("Boulons - 8 mm"));
    EXPECT_EQ(elementDesignation(a, {}), QStringLiteral("Boulons"));
    // Expected stock states: −1 under the minimum and 1 over the maximum. A maximum of 0, a stock
    // equal to the minimum, or an unmanaged article gives 0.
    struct Colour {
        double stock, min, max;
        bool managed;
        int state;
    } colours[] = {{2, 5, 0, true, 0},
                   {5, 5, 9, true, 0},
                   {4, 5, 9, true, -1},
                   {10, 5, 9, true, 1},
                   {4, 5, 9, false, 0}};
    for (const Colour &k : colours) {
        a.stock = k.stock;
        a.minimum = k.min;
        a.maximum = k.max;
        a.managed = k.managed;
        EXPECT_EQ(elementStockState(a), k.state) << k.stock << " " << k.min << " " << k.max;
    }
}

// The sales grid goes to an xlsx file with a sheet named Statistiques over the grid's range. A
// failed write leaves no file.
TEST_F(StatisticsTest, SpreadsheetExportWritesSheetStatistiquesOverTheGridsRange)
{
    salesOfTheYear();
    const QList<QStringList> texts =
        statisticsTexts(run(StatKind::Sales, StatScope::AllInvoices, StatPeriod::Monthly));
    // 14 text rows by 11 columns, one column more than the ten values.
    ASSERT_EQ(texts.size(), 14);
    ASSERT_EQ(texts.front().size(), 11);
    // 11 columns end at K, so 14 rows give A1:K14.
    EXPECT_EQ(statisticsRange(11, 14), QStringLiteral("A1:K14"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tableau.xlsx"));
    exportStatisticsXlsx(texts, file);
    // Prints one member of the xlsx archive through the unzip tool, waiting at most 60 s.
    const auto unzip = [&](const char *member) {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QString::fromLatin1(member)});
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    EXPECT_TRUE(unzip("xl/workbook.xml").contains(QStringLiteral("name=\"Statistiques\"")));
    const QString sheet = unzip("xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains(QStringLiteral("<dimension ref=\"A1:K14\"/>")))
        << sheet.left(300).toStdString();
    // Cell texts are kept as shared strings, so the labels and formatted amounts such as March's
    // 120.00 are searched for there.
    const QString strings = unzip("xl/sharedStrings.xml");
    for (const QString &t : {QStringLiteral("Mars"), QStringLiteral("Totaux"), QStringLiteral("120.00"),
                             QStringLiteral("Chiffres d'affaires (HT)")})
        EXPECT_TRUE(strings.contains(t)) << t.toStdString();

    // A file that cannot be written is reported, and nothing is left.
    const QString bad = dir.filePath(QStringLiteral("missing/tableau.xlsx"));
    // The parent folder is missing, so the export must throw ReportError and leave no file behind.
    EXPECT_THROW(exportStatisticsXlsx(texts, bad), tdv::report::ReportError);
    EXPECT_FALSE(QFile::exists(bad));
}

} // namespace
