// Document totals, other taxes and stamp duty: what the recomputations store
// in the headers, the stamp of a cash payment through Fiscora, the tax rows
// of a document by rate, by amount and by order, the settled payments and a
// client's balance, and engine errors while storing that must reach the user.
#include "datamodule_fixture.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "libs/fiscora/Fiscora.h"
#include "platform/db/Errors.h"
#include "platform/db/TableAdmin.h"
#include "platform/os/SilentAbort.h"

#include <QFile>
#include <QProcess>

#include <limits>

using namespace tdv::db;

namespace {

// Fixture for the totals tests. Each test gets a freshly created module with rounding step 0, two
// currency decimals, stamp duty off, no stamp mode, postal table "ag", stamp rate 0 and no line
// progress hook. Its helpers read and write the company database directly, beside the module.
class Totals : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        // The module's creation copies the global configuration: set the
        // values each test relies on afterwards.
        TauxArrondi = 0;
        DecimalCurrency = 2;
        StampDutyOn = false;
        StampMode.clear();
        TableCodePostaux = QStringLiteral("ag");
        TauxTimbre = 0;
        // The hook that was in place before the test is kept here and replaced by an empty one, so
        // a test sees only the progress it installs; TearDown puts the kept hook back.
        savedProgress = TDataModule1::setLineProgressHook({});
    }
    void TearDown() override
    {
        // The hook is restored before the base teardown, mirroring the order of SetUp.
        TDataModule1::setLineProgressHook(savedProgress);
        DataModuleTest::TearDown();
    }
    // Shorthand for the module under test that the base fixture created.
    TDataModule1 &m() { return *module; }
    // Runs a statement straight on the company connection; params bind in order to the ? marks.
    void sql(const QString &text, const QVariantList &params = {}) { company().exec(text, params); }
    // Returns the first column of the first row of the query's result.
    QVariant value(const QString &text, const QVariantList &params = {})
    {
        return company().scalar(text, params);
    }
    // Turns that value into a double so that stored totals can be compared with EXPECT_DOUBLE_EQ.
    double amount(const QString &text, const QVariantList &params = {})
    {
        return value(text, params).toDouble();
    }
    // Creates a client whose name is its code; exempt fills Exoneration, which drives the VAT and
    // the stamp to zero in the cases below.
    void client(const QString &code, bool exempt)
    {
        sql(QStringLiteral("INSERT INTO Client (Code_client, nom, Exoneration) VALUES (?, ?, ?)"),
            {code, code, exempt});
    }
    // Creates an article with its price mode (Type_Calcul) and its fixed VAT per unit
    // (montant_tva). Mode 3 takes that VAT on orders (the second order case) but not on invoices
    // (the last test).
    void article(int id, const QString &code, int typeCalcul, double montantTva)
    {
        sql(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Type_Calcul, montant_tva) VALUES "
                           "(?, ?, ?, ?)"),
            {id, code, typeCalcul, montantTva});
    }
    // Returns the whole error log under AppDir, or an empty string when the file cannot be opened,
    // so a contains() check then fails instead of throwing.
    QString errorLog()
    {
        QFile log(AppDir + QStringLiteral("ErrorLog.txt"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // The progress hook that was installed before SetUp, restored in TearDown.
    TDataModule1::LineProgressHook savedProgress;
};

// Each case gets its own article An, client Cn, order CD000n with COMMANDE_ID n and one line. All
// rows are written first, then each order is recomputed with its own rounding step.
TEST_F(Totals, OrderTotalsFromItsSavedLines)
{
    struct Case {
        const char *name;
        int step; // TauxArrondi
        double pu, quantity, discountRate, vatRate;
        int typeCalcul;
        double fixedVat;
        bool exempt;
        double ht, discount, vat, memberVat;
    };
    // Worked case 1: gross 3 x 10 = 30, discount 10 % = 3, VAT 19 % of the net 27 = 5.13. Case 2
    // takes 3 x 1.50 = 4.50 from the article instead of the rate. Case 4: 12.5 % of 100 = 12.5,
    // and VAT 19 % of 87.5 = 16.625 is stored unrounded under step 0.
    const Case cases[] = {
        {"3 x 10 at 10 % and 19 %", 0, 10, 3, 10, 19, 1, 0, false, 30, 3, 5.13, 5.13},
        {"fixed VAT of 1.50 per unit", 0, 10, 3, 10, 19, 3, 1.5, false, 30, 3, 4.5, 4.5},
        {"exempt client", 0, 10, 3, 10, 19, 1, 0, true, 30, 3, 0, 0},
        {"discount of 12.5 % taken exactly", 0, 100, 1, 12.5, 19, 1, 0, false, 100, 12.5, 16.625, 16.625},
        // Step 0.05: Pu 3.33 -> 3.35, gross 10.05, discount 1.005 -> 1.00,
        // VAT 9.045 x 19 % = 1.7186 -> 1.70.
        {"price and totals to the step", 20, 3.33, 3, 10, 19, 1, 0, false, 10.05, 1.0, 1.7, 1.7186},
    };
    // Other taxes of the first order, and one of another order.
    sql(QStringLiteral("INSERT INTO commandecli_taxe (Num_Ligne, commande_id, montant) VALUES (1, 1, 1.25), "
                       "(2, 1, 2.5), (3, 99, 7)"));
    int n = 0;
    // The first pass only writes rows, so that every order exists before any recomputation runs.
    for (const Case &c : cases) {
        ++n;
        const QString code = QStringLiteral("A%1").arg(n);
        // Order numbers are zero-padded to four digits: CD0001, CD0002 and so on.
        const QString order = QStringLiteral("CD%1").arg(n, 4, 10, QLatin1Char('0'));
        article(n, code, c.typeCalcul, c.fixedVat);
        client(QStringLiteral("C%1").arg(n), c.exempt);
        sql(QStringLiteral(
                "INSERT INTO Commande_Client (Num_Commande, Code_client, COMMANDE_ID) VALUES (?, ?, ?)"),
            {order, QStringLiteral("C%1").arg(n), n});
        sql(QStringLiteral(
                "INSERT INTO Detail_Commande (num_ligne, Num_commande, Code_article, Pu, Qte_commande, "
                "Taux_remise, taux_tva) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {n, order, code, c.pu, c.quantity, c.discountRate, c.vatRate});
    }
    QStringList progress;
    // The hook is installed only after all rows exist, so the recorded text comes from the
    // recomputations alone; each line processed reports its article code.
    TDataModule1::setLineProgressHook([&](const QString &text) { progress << text; });
    n = 0;
    // The second pass follows the same numbering, so case n finds order CD000n and client Cn
    // again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString order = QStringLiteral("CD%1").arg(n, 4, 10, QLatin1Char('0'));
        // Each case sets its own step before recomputing; step 20 rounds to 0.05, as the comment
        // on the last case shows.
        TauxArrondi = c.step;
        progress.clear();
        // Recomputes the order given its number, client and id. The other taxes follow the id, so
        // only id 1 gets 1.25 + 2.5 = 3.75, and the 7 of order 99 is left out.
        m().RecalculerCommande(order, QStringLiteral("C%1").arg(n), n);
        const std::vector<QVariantList> row = company().rows(
            QStringLiteral(
                "SELECT total_ht, Montant_Remise, total_tva, montant_autre_taxe FROM Commande_Client "
                "WHERE Num_Commande = ?"),
            {order});
        ASSERT_EQ(row.size(), 1u);
        EXPECT_DOUBLE_EQ(row[0][0].toDouble(), c.ht);
        EXPECT_DOUBLE_EQ(row[0][1].toDouble(), c.discount);
        EXPECT_DOUBLE_EQ(row[0][2].toDouble(), c.vat);
        EXPECT_DOUBLE_EQ(row[0][3].toDouble(), n == 1 ? 3.75 : 0.0);
        EXPECT_DOUBLE_EQ(m().TotalHT, c.ht);
        // TotalTVA keeps the unrounded 1.7186 of the last case while the header stores 1.70; in
        // the other cases the two agree.
        EXPECT_DOUBLE_EQ(m().TotalTVA, c.memberVat);
        // Exactly one progress message per order, since each order holds a single line.
        EXPECT_EQ(progress, QStringList{QStringLiteral("Traitement article : A%1").arg(n)});
    }
}

// Each proforma has one line of 1 x 100.00 at 19 % VAT and a stored Total_ht of 1, which the
// recomputation must replace with 100.
TEST_F(Totals, ProformaTotalsAndItsStampAfterDiscount)
{
    struct Case {
        const char *name;
        const char *codeReg;
        bool exempt;
        double discountRate;
        double ht, discount, vat, stamp;
    };
    StampDutyOn = true;
    TauxTimbre = 1; // 1 % through Fiscora
    const Case cases[] = {
        // Stamp on 90.00 + 17.10, not on the 100.00 before discount.
        {"cash", "ESP", false, 10, 100, 10, 17.1, 1.071},
        // 87.50 x 19 % = 16.625, rounded to the currency: 16.63.
        {"discount of 12.5 % taken exactly", "ESP", false, 12.5, 100, 12.5, 16.63, 1.0413},
        {"cheque pays no stamp", "CHB", false, 10, 100, 10, 17.1, 0},
        {"exempt client", "ESP", true, 10, 100, 10, 0, 0},
    };
    // Other taxes: 2 + 0.5 = 2.5 for P0000001 only; the 9 of P0000099 must not count.
    sql(QStringLiteral(
        "INSERT INTO proforma_taxe (Num_Ligne, Id_Proforma, montant) VALUES (1, 'P0000001', 2), "
        "(2, 'P0000001', 0.5), (3, 'P0000099', 9)"));
    int n = 0;
    // Each case writes its rows and recomputes at once, since no rounding step changes between
    // cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        // Ids are P followed by seven digits: P0000001 for the first case.
        const QString id = QStringLiteral("P%1").arg(n, 7, 10, QLatin1Char('0'));
        client(QStringLiteral("C%1").arg(n), c.exempt);
        sql(QStringLiteral("INSERT INTO Proforma_Client (Id_Proforma, Code_client, Code_Reg, Total_ht) "
                           "VALUES (?, ?, ?, 1)"),
            {id, QStringLiteral("C%1").arg(n), QString::fromLatin1(c.codeReg)});
        sql(QStringLiteral(
                "INSERT INTO Detail_Proforma (num_ligne, Id_Proforma, Pu, Qte_commande, Taux_remise, "
                "taux_tva) VALUES (?, ?, 100, 1, ?, 19)"),
            {n, id, c.discountRate});
        m().RecalculerProforma(id);
        const std::vector<QVariantList> row = company().rows(
            QStringLiteral("SELECT Total_ht, Montant_remise, Total_tva, Montant_timbre, montant_autre_taxe "
                           "FROM Proforma_Client WHERE Id_Proforma = ?"),
            {id});
        ASSERT_EQ(row.size(), 1u);
        EXPECT_DOUBLE_EQ(row[0][0].toDouble(), c.ht);
        EXPECT_DOUBLE_EQ(row[0][1].toDouble(), c.discount);
        EXPECT_DOUBLE_EQ(row[0][2].toDouble(), c.vat);
        // Under step 0 the stamp is not rounded: 107.10 x 1 % = 1.071, and 104.13 x 1 % = 1.0413,
        // taken from the VAT already rounded to 16.63. The cheque pays none, and the exempt client
        // pays none though paying cash.
        EXPECT_DOUBLE_EQ(row[0][3].toDouble(), c.stamp);
        EXPECT_DOUBLE_EQ(row[0][4].toDouble(), n == 1 ? 2.5 : 0.0);
        EXPECT_DOUBLE_EQ(m().TotalTVA, c.vat);
    }
    // None of these recomputations shows a message box.
    EXPECT_TRUE(boxes.isEmpty());
}

// With postal table "ts" the stamp equals the rate, 1, whatever the amount, so only the payment
// mode decides between 1 and 0. Neither proforma has lines.
TEST_F(Totals, ProformaPaymentModeComesFromTheWindowsRecordOnlyWhenItIsThatProforma)
{
    StampDutyOn = true;
    TableCodePostaux = QStringLiteral("ts");
    TauxTimbre = 1;
    client(QStringLiteral("C1"), false);
    sql(QStringLiteral("INSERT INTO Proforma_Client (Id_Proforma, Code_client, Code_Reg) VALUES "
                       "('P0000001', 'C1', 'CHB'), ('P0000002', 'C1', 'CHB')"));
    m().Proforma_client.open();
    ASSERT_TRUE(m().Proforma_client.locate(QStringLiteral("Id_Proforma"), QStringLiteral("P0000001")));
    // The open dataset is put in edit on P0000001 and its payment mode changed to cash without
    // posting; the table still holds CHB.
    m().Proforma_client.edit();
    m().Proforma_client.fieldByName(QStringLiteral("Code_Reg"))->setAsString(QStringLiteral("ESP"));

    m().RecalculerProforma(QStringLiteral("P0000001")); // cash, not saved yet
    m().RecalculerProforma(QStringLiteral("P0000002")); // read as stored
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Montant_timbre FROM Proforma_Client WHERE Id_Proforma = "
                                           "'P0000001'")),
                     1.0);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Montant_timbre FROM Proforma_Client WHERE Id_Proforma = "
                                           "'P0000002'")),
                     0.0);
}

// Calls the stamp computation directly with an amount and a rate, varying the global switches for
// each case.
TEST_F(Totals, StampDutyOffFixedOrThroughFiscora)
{
    struct Case {
        const char *name;
        bool on;
        const char *mode;
        const char *postalTable;
        int step;
        double amount, rate, stamp;
    };
    // Step 100 rounds 12.3456 to 12.35. Mode N gives 0 even with stamp duty on. Under "ts" the
    // rate 1 itself is the stamp, for 1000 as for 5.
    const Case cases[] = {
        {"stamp duty off", false, "", "ag", 0, 1000, 1, 0},
        {"Fiscora: 1 % of the amount", true, "", "ag", 0, 1234.56, 1, 12.3456},
        {"Fiscora, then the rounding step", true, "", "ag", 100, 1234.56, 1, 12.35},
        {"Fiscora forced to zero", true, "N", "ag", 0, 1000, 1, 0},
        {"\"ts\": the rate is the stamp", true, "", "ts", 0, 1000, 1, 1},
        {"\"ts\" whatever the amount", true, "", "ts", 0, 5, 1, 1},
        {"\"ts\" forced to zero", true, "N", "ts", 0, 1000, 1, 0},
    };
    // The globals are set for each case before the call, so no case depends on the previous one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StampDutyOn = c.on;
        StampMode = QString::fromLatin1(c.mode);
        TableCodePostaux = QString::fromLatin1(c.postalTable);
        TauxArrondi = c.step;
        // The amount and the rate go in as Currency and the stamp comes back as Currency.
        EXPECT_DOUBLE_EQ(
            m().ComputeStampDuty(Currency::fromDouble(c.amount), Currency::fromDouble(c.rate)).toDouble(),
            c.stamp);
    }
}

// Calls the library function directly, without the fixture. Amounts and rates are four-decimal
// fixed-point integers, and the rate is a percentage.
TEST(Fiscora, StampIsAmountTimesRateRoundedHalfAwayFromZeroForOurTokenOnly)
{
    struct Case {
        const char *name;
        int64_t amount, rate; // four-decimal fixed point
        const char *token;
        int64_t stamp;
    };
    const int64_t max = std::numeric_limits<int64_t>::max();
    // Worked: 12345600 (1234.56) x 10000 (1 %) gives 123456 (12.3456), a product divided by
    // 1,000,000. 50 gives 0.5 and rounds to 1, 49 gives 0.49 and rounds to 0, and -50 goes to -1.
    // The maximum at 200 % overflows and is held at the maximum. Any token other than the
    // caller's, or none, yields 0.
    const Case cases[] = {
        {"1 % of 1234.56", 12345600, 10000, TRADIVO_CALLER_TOKEN, 123456},
        {"half a unit up", 50, 10000, TRADIVO_CALLER_TOKEN, 1},
        {"below the half", 49, 10000, TRADIVO_CALLER_TOKEN, 0},
        {"a refund: half away from zero", -50, 10000, TRADIVO_CALLER_TOKEN, -1},
        {"beyond the range: held at the limit", max, 2000000, TRADIVO_CALLER_TOKEN, max},
        {"another token", 12345600, 10000, "someone else", 0},
        {"no token", 12345600, 10000, nullptr, 0},
    };
    // Each case is traced by name, so a failing one is identified in the output.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetMontantTimbre(c.amount, c.rate, c.token), c.stamp);
    }
}

TEST_F(Totals, InvoiceTotalsFromItsLinesAndTaxRows)
{
    struct Case {
        const char *name;
        bool exempt;
        double stamp;
        bool taxRows;
        double vat, otherTaxes;
    };
    // The eco-tax total is a field the folder upgrade appends.
    TableAdmin::addField(
        company(), QStringLiteral("Facture"),
        *tdv::data::companySchema().table(QStringLiteral("Facture"))->field(QStringLiteral("ecotaxe_ttc")));
    // Both invoices have the same lines and so the same totals. The first has two other-tax rows,
    // 1.25 + 2.5 = 3.75. The second belongs to an exempt client, so its VAT is 0, and it keeps the
    // stamp of 2.50 it already had.
    const Case cases[] = {
        {"invoice with other taxes", false, 0, true, 21.755, 3.75},
        {"exempt client, stamp already there, no tax rows", true, 2.5, false, 0, 0},
    };
    int n = 0;
    // The rows of every invoice are written before the dataset is opened, so it sees all of them.
    for (const Case &c : cases) {
        ++n;
        client(QStringLiteral("C%1").arg(n), c.exempt);
        // Line ids 2n and 2n+1 stay distinct across invoices; both lines belong to invoice n.
        sql(QStringLiteral(
                "INSERT INTO Facture (Num_Ligne, Num_Fact, Code_client, Montant_timbre) VALUES (?, ?, ?, ?)"),
            {n, QStringLiteral("FC%1").arg(n), QStringLiteral("C%1").arg(n), c.stamp});
        // 3 x 10.00 at 10 % with an eco-tax of 1.00 + 0.19; 1 x 100.00 at 12.5 %.
        sql(QStringLiteral(
                "INSERT INTO facture_ligne (num_ligne, id_fact, Pu, Qte_commande, Taux_remise, taux_tva, "
                "ecotaxe_pu_ht, ecotaxe_mt_tva) VALUES (?, ?, 10, 3, 10, 19, 1, 0.19), "
                "(?, ?, 100, 1, 12.5, 19, NULL, NULL)"),
            {2 * n, n, 2 * n + 1, n});
        if (c.taxRows)
            sql(QStringLiteral(
                    "INSERT INTO facturecli_taxe (Num_Ligne, fact_id, montant) VALUES (1, ?, 1.25), "
                    "(2, ?, 2.5)"),
                {n, n});
    }
    // UpdateTotalFacture works on the current record of the open Facture dataset, so each invoice
    // is located first.
    m().Facture.open();
    n = 0;
    // The numbering restarts, so case n locates invoice n.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        ASSERT_TRUE(m().Facture.locate(QStringLiteral("Num_Ligne"), n));
        // It returns the id of the invoice it updated and leaves the dataset browsing rather than
        // in edit.
        EXPECT_EQ(m().UpdateTotalFacture(), n);
        EXPECT_EQ(m().Facture.state(), DataSetState::Browse);
        const std::vector<QVariantList> row = company().rows(
            QStringLiteral("SELECT Total_ht, Montant_Remise, Total_tva, ecotaxe_ttc, "
                           "montant_autre_taxe, Montant_timbre FROM Facture WHERE Num_Ligne = ?"),
            {n});
        ASSERT_EQ(row.size(), 1u);
        // 130 = 30 + 100 and 15.5 = 3 + 12.5. The VAT 21.755 is 19 % of 27 (5.13) plus 19 % of
        // 87.5 (16.625), without the eco-tax VAT. The eco-tax total is 1.00 + 0.19 = 1.19.
        EXPECT_DOUBLE_EQ(row[0][0].toDouble(), 130);
        EXPECT_DOUBLE_EQ(row[0][1].toDouble(), 15.5);
        EXPECT_DOUBLE_EQ(row[0][2].toDouble(), c.vat);
        EXPECT_DOUBLE_EQ(row[0][3].toDouble(), 1.19);
        EXPECT_DOUBLE_EQ(row[0][4].toDouble(), c.otherTaxes);
        EXPECT_DOUBLE_EQ(row[0][5].toDouble(), c.stamp);
    }
}

TEST_F(Totals, CreditNoteTotalsRoundEachLineAndNeverTouchAnotherNote)
{
    sql(QStringLiteral(
        "INSERT INTO Avoir (Num_Ligne, Num_Avoir, Total_HT, Total_TVA) VALUES (7, 'AV0007', 0, 0), "
        "(8, 'AV0008', 5, 1)"));
    // 3.3333 -> 3.33 with VAT 0.6333 -> 0.63; 2 x 10.00 with VAT 3.80.
    sql(QStringLiteral("INSERT INTO Detail_avoir (Num_Ligne, ID_AVOIR, Pu, Qte_commande, Taux_tva) VALUES "
                       "(1, 7, 3.3333, 1, 19), (2, 7, 10, 2, 19), (3, 8, 1000, 1, 19)"));
    // Note 8 is made the current record while note 7 is updated by its id, so the update is shown
    // to go by the id passed, not by the cursor.
    m().avoir.open();
    ASSERT_TRUE(m().avoir.locate(QStringLiteral("Num_Ligne"), 8));

    // Worked: HT 3.33 + 20.00 = 23.33 and VAT 0.63 + 3.80 = 4.43; the 1000.00 line of note 8 does
    // not enter.
    m().UpdateTotalAvoir(7);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_HT FROM Avoir WHERE Num_Ligne = 7")), 23.33);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_TVA FROM Avoir WHERE Num_Ligne = 7")), 4.43);

    try {
        // An unknown id throws NotFound, and note 8 keeps its 5 and 1 afterwards.
        m().UpdateTotalAvoir(99);
        ADD_FAILURE() << "a missing credit note must be refused";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound);
    }
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_HT FROM Avoir WHERE Num_Ligne = 8")), 5);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_TVA FROM Avoir WHERE Num_Ligne = 8")), 1);
}

// The order's totals and deposit go to invoice 5. The other taxes are summed from that invoice's
// rows (3, not the 4 of invoice 6), and the invoice id is written to the order row.
TEST_F(Totals, OrderTotalsCopiedToItsInvoiceAndTheLinkStored)
{
    sql(QStringLiteral("INSERT INTO Commande_Client (Num_Commande, total_ht, total_tva, Montant_Remise, "
                       "montant_acompte) VALUES ('CD0001', 100, 17.1, 10, 20)"));
    sql(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact) VALUES (5, 'FC0005')"));
    sql(QStringLiteral(
        "INSERT INTO facturecli_taxe (Num_Ligne, fact_id, montant) VALUES (1, 5, 3), (2, 6, 4)"));

    m().CopyCommandeTotalsToFacture(QStringLiteral("CD0001"), 5);
    const std::vector<QVariantList> row = company().rows(QStringLiteral(
        "SELECT Total_ht, Total_tva, Montant_Remise, Montant_acompte, montant_autre_taxe FROM Facture "
        "WHERE Num_Ligne = 5"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (QVariantList{100.0, 17.1, 10.0, 20.0, 3.0}));
    // Stored in the table, not only in the order dataset's memory.
    EXPECT_EQ(
        value(QStringLiteral("SELECT id_fact FROM Commande_Client WHERE Num_Commande = 'CD0001'")).toInt(),
        5);

    // Invoice 6 has no Facture row: the copy throws, and the order's link stays on invoice 5.
    EXPECT_THROW(m().CopyCommandeTotalsToFacture(QStringLiteral("CD0001"), 6), EngineError);
    EXPECT_EQ(
        value(QStringLiteral("SELECT id_fact FROM Commande_Client WHERE Num_Commande = 'CD0001'")).toInt(),
        5);
}

TEST_F(Totals, OtherTaxesByRateByAmountAndByOrder)
{
    // Base 1000.00: rows of the first row's order and of order 0 on the base,
    // a fixed amount as it is, higher orders on the base plus every lower
    // order's amount, lowest order first whatever the row order.
    sql(QStringLiteral(
        "INSERT INTO facturecli_taxe (Num_Ligne, fact_id, ordre, IsTaxByRate, taux_taxe, montant) "
        "VALUES (1, 5, 1, 1, 1, 0), (2, 5, 1, 0, 2.5, 0), (3, 5, 0, 1, 2, 0), (4, 5, 3, 1, 1, 0), "
        "(5, 5, 2, 1, 10, 0), (6, 6, 1, 1, 50, 7)"));
    m().CalculTaxesPiece(QStringLiteral("FC"), QStringLiteral("5"), Currency::fromUnits(1000),
                         Currency::fromUnits(190));
    // Worked, in computation order: row 1 is 1 % of 1000 = 10, row 2 a fixed 2.50, row 3 (order 0)
    // 2 % = 20. Row 5 (order 2) is 10 % of 1000 + 10 + 2.5 + 20 = 1032.50, giving 103.25. Row 4
    // (order 3) is 1 % of 1032.50 + 103.25 = 1135.75, giving 11.3575. Row 6, of invoice 6, keeps
    // 7.
    const std::pair<int, double> expected[] = {
        {1, 10}, {2, 2.5}, {3, 20}, {5, 103.25}, {4, 11.3575}, {6, 7},
    };
    for (const auto &[line, montant] : expected) {
        SCOPED_TRACE(line);
        EXPECT_DOUBLE_EQ(
            amount(QStringLiteral("SELECT montant FROM facturecli_taxe WHERE Num_Ligne = ?"), {line}),
            montant);
    }
}

TEST_F(Totals, OtherTaxesOfEachDocumentKind)
{
    // facturefour_taxe is created here from the schema catalog before the supplier case writes to
    // it.
    TableAdmin::createTable(company(), *tdv::data::companySchema().table(QStringLiteral("facturefour_taxe")));
    struct Case {
        const char *type;
        const char *table;
        const char *idField;
        QVariant storedId;
        const char *id;
    };
    // The type code selects the table and its id column. Order and invoice ids are stored as
    // integers, proforma and supplier invoice ids as strings; the id is passed as text in every
    // case.
    const Case cases[] = {
        {"PC", "proforma_taxe", "Id_Proforma", QStringLiteral("P0000001"), "P0000001"},
        {"CC", "commandecli_taxe", "commande_id", 3, "3"},
        {"FC", "facturecli_taxe", "fact_id", 5, "5"},
        {"FF", "facturefour_taxe", "id_facture", QStringLiteral("00000002"), "00000002"},
    };
    // Each kind gets one row at 5 % of order 0 in its own table.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QString table = QString::fromLatin1(c.table);
        sql(QStringLiteral(
                "INSERT INTO %1 (Num_Ligne, %2, ordre, IsTaxByRate, taux_taxe) VALUES (1, ?, 0, 1, 5)")
                .arg(table, QString::fromLatin1(c.idField)),
            {c.storedId});
        // 5 % of 1000 gives 50 in every table; the VAT argument is left empty.
        m().CalculTaxesPiece(QString::fromLatin1(c.type), QString::fromLatin1(c.id),
                             Currency::fromUnits(1000), {});
        EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT montant FROM %1 WHERE Num_Ligne = 1").arg(table)), 50);
    }
    // An unknown type, or a non-numeric id for an order, is refused with InvalidValue.
    for (const auto &[type, id] : {std::pair{"XX", "5"}, std::pair{"CC", "trois"}}) {
        try {
            m().CalculTaxesPiece(QString::fromLatin1(type), QString::fromLatin1(id), Currency::fromUnits(1),
                                 {});
            ADD_FAILURE() << type << " " << id;
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::InvalidValue);
        }
    }
}

TEST_F(Totals, TaxAmountStoredToTheStepAndABadTableReported)
{
    TauxArrondi = 100;
    sql(QStringLiteral("INSERT INTO facturecli_taxe (Num_Ligne, fact_id, montant) VALUES (1, 5, 0)"));
    // Step 100 stores 2.346 as 2.35, and the call returns true with no message.
    EXPECT_TRUE(m().UpdateTaxePiece(1, QStringLiteral("facturecli_taxe"), Currency::fromDouble(2.346)));
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT montant FROM facturecli_taxe WHERE Num_Ligne = 1")), 2.35);
    EXPECT_TRUE(boxes.isEmpty());

    // Client has no MONTANT column, so the UPDATE fails. The routine logs the statement with its
    // module and method, shows one Erreur box, then throws SilentAbort so that the caller stops.
    EXPECT_THROW(m().UpdateTaxePiece(1, QStringLiteral("Client"), Currency::fromUnits(1)), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\nSi le problème persiste, veuillez contacter "
                                                      "l'auteur/editeur.")));
    EXPECT_TRUE(errorLog().contains(
        QStringLiteral("Module : TDataModule1.UpdateTaxePiece : UPDATE Client SET MONTANT=:Param1 WHERE "
                       "NUM_LIGNE=:Param2")));
}

TEST_F(Totals, RefuseTaxeInsertionOfTheVatOrOfATaxAlreadyThere)
{
    // Common taxes: 5 is a VAT, 8 and 9 are not.
    sql(QStringLiteral(
        "INSERT INTO facturecli_taxe (Num_Ligne, fact_id, code_taxe) VALUES (1, 5, 9), (2, 5, 8)"));
    struct Case {
        const char *name;
        int document, codeTaxe;
        bool refused;
        const char *text;
    };
    const Case cases[] = {
        {"VAT on a document without taxes", 6, 5, true,
         "Vous ne pouvez pas insérer la TVA, celle-ci est pris en compte dans le calcul."},
        {"tax already there", 5, 8, true, "La taxe est déjà insérer !"},
        {"new tax", 5, 1000, false, nullptr},
    };
    // For each case the query on the document's taxes is opened and moved to its last row before
    // the check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Query taxes(&company(),
                    QStringLiteral("SELECT * FROM facturecli_taxe WHERE fact_id = :id ORDER BY Num_Ligne"));
        taxes.setParam(QStringLiteral("id"), c.document);
        taxes.open();
        taxes.last();
        boxes.clear();
        // Returns true and shows one Impossible box when the code is a VAT or is already among the
        // document's rows; document 6 has no rows, so only the VAT rule can refuse there.
        EXPECT_EQ(m().RefuseTaxeInsertion(taxes, c.codeTaxe), c.refused);
        if (c.refused) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("Impossible"));
            EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.text));
            if (!taxes.isEmpty()) {
                // After a refusal on a non-empty set the cursor is on the first row, though last()
                // had put it on the second.
                EXPECT_EQ(taxes.recNo(), 1);
            }
        } else {
            EXPECT_TRUE(boxes.isEmpty());
        }
    }
}

TEST_F(Totals, OnlySettledPaymentsCount)
{
    // Only rows with Regler = 1 count; 0 and NULL do not.
    sql(QStringLiteral("INSERT INTO Reglement_Client (Num_Commande, id_fact, Montant_Reg, Regler) VALUES "
                       "('CD0001', 0, 100, 1), ('CD0001', 0, 50, 0), ('CD0001', 0, 25, NULL), "
                       "('', 7, 30, 1), ('', 7, 70, 0), ('', 0, 11, 1)"));
    sql(QStringLiteral("INSERT INTO Reglement_Four (Num_Commande, Id_Facture, Montant_Reg, Regler) VALUES "
                       "('CF0001', '', 40, 1), ('CF0001', '', 60, 0), ('', '00000007', 12.5, 1), "
                       "('', '', 13, 1)"));
    struct ClientCase {
        const char *order;
        int invoice;
        double total;
    };
    // Worked: CD0001 alone sums 100 and invoice 7 alone 30. With both given, the invoice decides
    // and gives 30. An empty order with invoice 0 gives 0, though a settled row of 11 has exactly
    // those keys.
    for (const ClientCase &c : {ClientCase{"CD0001", 0, 100}, ClientCase{"", 7, 30},
                                ClientCase{"CD0001", 7, 30}, ClientCase{"", 0, 0}}) {
        SCOPED_TRACE(std::string(c.order) + "/" + std::to_string(c.invoice));
        EXPECT_DOUBLE_EQ(m().GetTotalReglementClient(QString::fromLatin1(c.order), c.invoice).toDouble(),
                         c.total);
    }
    struct SupplierCase {
        const char *order;
        const char *invoice;
        double total;
    };
    // The supplier side works alike: 40 for CF0001, 12.5 for invoice 00000007, and 0 for two empty
    // keys despite the settled row of 13.
    for (const SupplierCase &c :
         {SupplierCase{"CF0001", "", 40}, SupplierCase{"", "00000007", 12.5}, SupplierCase{"", "", 0}}) {
        SCOPED_TRACE(std::string(c.order) + "/" + c.invoice);
        EXPECT_DOUBLE_EQ(
            m().GetTotalReglementFour(QString::fromLatin1(c.order), QString::fromLatin1(c.invoice))
                .toDouble(),
            c.total);
    }
}

TEST_F(Totals, ClientBalanceCountsEveryOpenInvoice)
{
    sql(QStringLiteral(
        "INSERT INTO Facture (Num_Ligne, Code_client, Total_ht, Total_tva, Montant_timbre, Montant_Remise, "
        "Montant_acompte, Valider, Avoir_Valider) VALUES "
        "(1, 'C1', 100, 19, 1, 10, 20, 0, 0), "              // 90.00
        "(2, 'C1', 50, 9.5, NULL, NULL, NULL, NULL, NULL), " // never validated, no stamp: 59.50
        "(3, 'C1', 1000, 190, 0, 0, 0, 1, 0), "              // validated
        "(4, 'C1', 1000, 190, 0, 0, 0, 0, 1), "              // cancelled by a credit note
        "(5, 'C2', 1000, 190, 0, 0, 0, 0, 0)"));
    // Worked: 90.00 + 59.50 = 149.50, with NULL amounts and a NULL Valider counted as 0. The
    // validated invoice, the credited one and the other client's are left out.
    EXPECT_DOUBLE_EQ(m().GetSoldeClient(QStringLiteral("C1")).toDouble(), 149.5);
    // A client with no invoice has a balance of 0.
    EXPECT_DOUBLE_EQ(m().GetSoldeClient(QStringLiteral("C9")).toDouble(), 0);
}

TEST_F(Totals, StampAddedAndRemovedOnClientAndSupplierInvoices)
{
    // Step 100: stamps are stored to the cent.
    TauxArrondi = 100;
    sql(QStringLiteral("INSERT INTO Facture (Num_Ligne, Montant_timbre) VALUES (1, NULL)"));
    sql(QStringLiteral("INSERT INTO Facture_Achat (Id_Facture, Montant_timbre) VALUES ('00000001', NULL)"));
    struct Kind {
        const char *name;
        // move adjusts the stamp of the existing invoice with an operator and an amount;
        // moveMissing does the same on an id that has no row.
        std::function<bool(const QString &, Currency)> move;
        std::function<bool(const QString &, Currency)> moveMissing;
        QString stamp;
    };
    const Kind kinds[] = {
        {"client", [&](const QString &s, Currency a) { return m().UpdateTimbreFacture(1, s, a); },
         [&](const QString &s, Currency a) { return m().UpdateTimbreFacture(99, s, a); },
         QStringLiteral("SELECT Montant_timbre FROM Facture WHERE Num_Ligne = 1")},
        {"supplier",
         [&](const QString &s, Currency a) {
             return m().UpdateTimbreFactureAchat(QStringLiteral("00000001"), s, a);
         },
         [&](const QString &s, Currency a) {
             return m().UpdateTimbreFactureAchat(QStringLiteral("00000099"), s, a);
         },
         QStringLiteral("SELECT Montant_timbre FROM Facture_Achat WHERE Id_Facture = '00000001'")},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(k.move(QStringLiteral("+"), Currency::fromDouble(1.234))); // an empty stamp counts as 0
        EXPECT_DOUBLE_EQ(amount(k.stamp), 1.23);
        // Adding 1.234 again and then subtracting 1.23 brings the stored stamp back to 1.23.
        EXPECT_TRUE(k.move(QStringLiteral("+"), Currency::fromDouble(1.234)));
        EXPECT_TRUE(k.move(QStringLiteral("-"), Currency::fromDouble(1.23)));
        EXPECT_DOUBLE_EQ(amount(k.stamp), 1.23);
        // The operator * is refused with false, and so is an invoice id without a row; the stamp
        // stays 1.23 and no box appears.
        EXPECT_FALSE(k.move(QStringLiteral("*"), Currency::fromUnits(5)));
        EXPECT_FALSE(k.moveMissing(QStringLiteral("+"), Currency::fromUnits(5)));
        EXPECT_DOUBLE_EQ(amount(k.stamp), 1.23);
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Totals, ErrorsWhileStoringTotalsReachTheUserAndChangeNothing)
{
    // Each header is stored with a total of 7, the invoice with a stamp of 1 and its tax rows with
    // 7 each. These values differ from what the recomputations would write from the 100.00 lines,
    // so any partial write would show.
    client(QStringLiteral("C1"), false);
    sql(QStringLiteral(
        "INSERT INTO Proforma_Client (Id_Proforma, Code_client, Total_ht) VALUES ('P0000001', 'C1', 7)"));
    sql(QStringLiteral("INSERT INTO Detail_Proforma (num_ligne, Id_Proforma, Pu, Qte_commande) VALUES "
                       "(1, 'P0000001', 100, 1)"));
    sql(QStringLiteral(
        "INSERT INTO Commande_Client (Num_Commande, Code_client, COMMANDE_ID, total_ht) VALUES "
        "('CD0001', 'C1', 1, 7)"));
    sql(QStringLiteral("INSERT INTO Detail_Commande (num_ligne, Num_commande, Pu, Qte_commande) VALUES "
                       "(1, 'CD0001', 100, 1)"));
    sql(QStringLiteral(
        "INSERT INTO Facture (Num_Ligne, Code_client, Total_ht, Montant_timbre) VALUES (1, 'C1', 7, 1)"));
    sql(QStringLiteral(
        "INSERT INTO facture_ligne (num_ligne, id_fact, Pu, Qte_commande) VALUES (1, 1, 100, 1)"));
    sql(QStringLiteral(
        "INSERT INTO facturecli_taxe (Num_Ligne, fact_id, ordre, IsTaxByRate, taux_taxe, montant) "
        "VALUES (1, 1, 0, 1, 1, 7), (2, 1, 0, 0, 3, 7)"));
    m().Facture.open();

    QProcess holder; // another workstation holding the write locks
    // The helper process takes the locks on the company path and the four named tables, then
    // prints LOCKED; the test waits up to 60 seconds for it.
    holder.start(QStringLiteral(LOCK_HOLDER_PATH),
                 {folder->companyPath(), QStringLiteral("Proforma_Client"), QStringLiteral("Commande_Client"),
                  QStringLiteral("Facture"), QStringLiteral("facturecli_taxe")});
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(QString::fromUtf8(holder.readAllStandardOutput()).trimmed(), QStringLiteral("LOCKED"));

    // Reported by the routine itself: log, box, and the caller stops.
    EXPECT_THROW(m().RecalculerProforma(QStringLiteral("P0000001")), tdv::SilentAbort);
    EXPECT_THROW(
        m().CalculTaxesPiece(QStringLiteral("FC"), QStringLiteral("1"), Currency::fromUnits(100), {}),
        tdv::SilentAbort);
    // UpdateTimbreFacture reports in the same way but returns false instead of throwing.
    EXPECT_FALSE(m().UpdateTimbreFacture(1, QStringLiteral("+"), Currency::fromUnits(1)));
    // Three boxes, one per call. The failure during CalculTaxesPiece is logged under
    // UpdateTaxePiece, the method that stores each tax amount.
    ASSERT_EQ(boxes.size(), 3);
    for (const tdv::ui::MessageRecord &box : boxes)
        EXPECT_EQ(box.caption, QStringLiteral("Erreur"));
    const QString log = errorLog();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Module : TDataModule1.RecalculerProforma : UPDATE Proforma_Client")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Module : TDataModule1.UpdateTaxePiece : UPDATE facturecli_taxe")));
    EXPECT_TRUE(log.contains(QStringLiteral("Module : TDataModule1.UpdateTimbreFacture : UPDATE Facture")));

    // Left to the caller's operation, never swallowed.
    for (const auto &[name, call] : std::initializer_list<std::pair<const char *, std::function<void()>>>{
             {"order", [&] { m().RecalculerCommande(QStringLiteral("CD0001"), QStringLiteral("C1"), 1); }},
             {"invoice", [&] {
                  m().Facture.first();
                  m().UpdateTotalFacture();
              }}}) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "the busy table must stop the recomputation";
        } catch (const EngineError &e) {
            // Both calls pass the engine's TableBusy on to their caller as an EngineError.
            EXPECT_EQ(e.code(), ErrorCode::TableBusy);
        }
    }
    // Discards any pending edit of the dataset before the stored rows are read.
    m().Facture.cancel();

    // Nothing was written: every header keeps 7, the stamp keeps 1, and the tax rows still sum to
    // 7 + 7 = 14.
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_ht FROM Proforma_Client")), 7);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT total_ht FROM Commande_Client")), 7);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_ht FROM Facture")), 7);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Montant_timbre FROM Facture")), 1);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT SUM(montant) FROM facturecli_taxe")), 14);
    // The holder is stopped and waited for, so its locks are released.
    holder.kill();
    holder.waitForFinished();
}

} // namespace

// Each amount is rounded once from the exact Pu x quantity (x rate): a
// rounding of the line first moves halves across the boundary.
TEST_F(Totals, InvoiceAndCreditNoteAmountsRoundOnceFromTheExactValue)
{
    // Adds the eco-tax total field, as in the other invoice test, since the invoice recomputation
    // stores that total.
    TableAdmin::addField(
        company(), QStringLiteral("Facture"),
        *tdv::data::companySchema().table(QStringLiteral("Facture"))->field(QStringLiteral("ecotaxe_ttc")));
    client(QStringLiteral("C1"), false);
    sql(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Code_client) VALUES (1, 'FC1', 'C1')"));
    // Ten lines of 3.5 x 0.0003 = 0.00105 at 50 % discount and 50 % VAT:
    // gross 0.0011 each (halves away), discount 0.000525 -> 0.0005 (not
    // 50 % of 0.0011 = 0.0006), VAT 50 % of the exact net 0.000525 ->
    // 0.0003; and one line of 3.5 x 0.0003 at 50 % VAT without discount:
    // 0.000525 -> 0.0005 (not 50 % of 0.0011 = 0.0006).
    for (int i = 1; i <= 10; ++i)
        sql(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Pu, Qte_commande, Taux_remise, "
                           "taux_tva) VALUES (?, 1, 0.0003, 3.5, 50, 50)"),
            {i});
    sql(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Pu, Qte_commande, Taux_remise, "
                       "taux_tva) VALUES (11, 1, 0.0003, 3.5, 0, 50)"));
    m().Facture.open();
    ASSERT_TRUE(m().Facture.locate(QStringLiteral("Num_Ligne"), 1));
    m().UpdateTotalFacture();
    const auto row = company().rows(
        QStringLiteral("SELECT Total_ht, Montant_Remise, Total_tva FROM Facture WHERE Num_Ligne = 1"));
    ASSERT_EQ(row.size(), 1u);
    // Worked: HT 10 x 0.0011 + 0.0011 = 0.0121, discount 10 x 0.0005 = 0.0050, VAT 10 x 0.0003 +
    // 0.0005 = 0.0035; EXPECT_NEAR absorbs the noise of doubles.
    EXPECT_NEAR(row[0][0].toDouble(), 0.0121, 1e-9);
    EXPECT_NEAR(row[0][1].toDouble(), 0.0050, 1e-9);
    EXPECT_NEAR(row[0][2].toDouble(), 0.0035, 1e-9);

    // Credit note, two decimals: 5 x 0.0099 = 0.0495 with VAT 10 % = 0.00495
    // -> 0.00 (through four decimals it would be 0.0050 -> 0.01); 1.5 x
    // 0.0033 = 0.00495 -> 0.00.
    sql(QStringLiteral(
        "INSERT INTO Avoir (Num_Ligne, Num_Avoir, Total_HT, Total_TVA) VALUES (7, 'AV7', 0, 0)"));
    sql(QStringLiteral("INSERT INTO Detail_avoir (Num_Ligne, ID_AVOIR, Pu, Qte_commande, Taux_tva) VALUES "
                       "(1, 7, 0.0099, 5, 10), (2, 7, 0.0033, 1.5, 0)"));
    // Worked: the HT 0.0495 gives 0.05 and 0.00495 gives 0.00, a total of 0.05; the only VAT,
    // 0.00495, gives 0.00.
    m().UpdateTotalAvoir(7);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_HT FROM Avoir WHERE Num_Ligne = 7")), 0.05);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_TVA FROM Avoir WHERE Num_Ligne = 7")), 0);
}

TEST_F(Totals, AnAmountBeyondTheCurrencysRangeIsRefusedAndStoresNothing)
{
    // A local list shadows the fixture's boxes, and its own interceptor records each message and
    // answers OK. The interceptor is removed before the checks.
    QList<tdv::ui::MessageRecord> boxes;
    tdv::ui::setMessageInterceptor([&](const tdv::ui::MessageRecord &r) {
        boxes.append(r);
        return int(tdv::ui::mrOk);
    });
    TableAdmin::addField(
        company(), QStringLiteral("Facture"),
        *tdv::data::companySchema().table(QStringLiteral("Facture"))->field(QStringLiteral("ecotaxe_ttc")));
    client(QStringLiteral("C1"), false);
    sql(QStringLiteral(
        "INSERT INTO Facture (Num_Ligne, Num_Fact, Code_client, Total_ht) VALUES (1, 'FC1', 'C1', 12)"));
    // 900000000000000 x 1000 = 9e17 is beyond the currency's range, on the invoice line and on the
    // credit note line alike.
    sql(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Pu, Qte_commande, Taux_remise, "
                       "taux_tva) VALUES (1, 1, 900000000000000, 1000, 0, 19)"));
    sql(QStringLiteral(
        "INSERT INTO Avoir (Num_Ligne, Num_Avoir, Total_HT, Total_TVA) VALUES (7, 'AV7', 3, 1)"));
    sql(QStringLiteral("INSERT INTO Detail_avoir (Num_Ligne, ID_AVOIR, Pu, Qte_commande, Taux_tva) VALUES "
                       "(1, 7, 900000000000000, 1000, 19)"));
    m().Facture.open();
    ASSERT_TRUE(m().Facture.locate(QStringLiteral("Num_Ligne"), 1));
    // Both recomputations refuse with one box each, log under their method name and throw
    // SilentAbort; the stored 12, 3 and 1 stay as they were.
    EXPECT_THROW(m().UpdateTotalFacture(), tdv::SilentAbort);
    EXPECT_THROW(m().UpdateTotalAvoir(7), tdv::SilentAbort);
    tdv::ui::setMessageInterceptor({});
    ASSERT_EQ(boxes.size(), 2);
    for (const auto &b : boxes)
        EXPECT_TRUE(b.text.contains(QStringLiteral("Montant hors limites"))) << b.text;
    EXPECT_TRUE(errorLog().contains(QStringLiteral("TDataModule1.UpdateTotalFacture")));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("TDataModule1.UpdateTotalAvoir")));
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_ht FROM Facture WHERE Num_Ligne = 1")), 12);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_HT FROM Avoir WHERE Num_Ligne = 7")), 3);
    EXPECT_DOUBLE_EQ(amount(QStringLiteral("SELECT Total_TVA FROM Avoir WHERE Num_Ligne = 7")), 1);
}

TEST_F(Totals, InvoiceLineVatIsOnEachLinesNetWhateverThePriceMode)
{
    // An article priced including a fixed VAT per unit (price mode 3) pays,
    // on an invoice, the VAT of the line's net amount at the line's rate:
    // its discount, price and rate count, as for any other article.
    article(1, QStringLiteral("A1"), 3, 19); // 19.00 per unit
    article(2, QStringLiteral("A2"), 1, 7);
    // Worked: A1 gives 2 x 100 less 10 % = 180 at 19 % = 34.20, not 2 x 19.00, and 0 at 0 %. A2
    // gives 100 x 19 % = 19, its fixed 7 unused. A code with no Article row still gets 10 % of 10
    // = 1.
    const struct {
        const char *name;
        const char *article;
        double pu, quantity, discount, rate, vat;
    } cases[] = {{"price mode 3, 10 % discount, 19 %", "A1", 100, 2, 10, 19, 34.20},
                 {"price mode 3 at 0 %", "A1", 100, 2, 10, 0, 0},
                 {"price mode 1", "A2", 100, 1, 0, 19, 19},
                 {"unknown article", "ZZ", 10, 1, 0, 10, 1}};
    int id = 0;
    // Each case gets its own invoice and one line with the same id.
    for (const auto &c : cases) {
        ++id;
        sql(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact) VALUES (?, ?)"),
            {id, QStringLiteral("FC%1").arg(id)});
        sql(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Pu, Qte_commande, "
                           "Taux_remise, taux_tva) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {id, id, QString::fromLatin1(c.article), c.pu, c.quantity, c.discount, c.rate});
        // SumFactureLines sums the lines of the invoice with that id; its vat member is compared
        // here.
        EXPECT_NEAR(m().SumFactureLines(id).vat.toDouble(), c.vat, 1e-9) << c.name;
    }
}
