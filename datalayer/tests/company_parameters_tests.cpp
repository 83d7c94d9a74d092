/*
 * Tests the load, edit and save cycle of a company's parameters. The fixture seeds one Parametre
 * row, one Codification row and a compteur row for every name in kCompanyCounters, then acts as
 * one named account. Each test loads the values, changes entries in the parametre, counters or
 * codification maps, and saves them. It then checks the refusal key and reads columns back either
 * through load or straight from the table. The tests cover the stock-validation refusal while
 * stock is pending, refusals that write nothing, a round trip, prefix validation and the
 * administration right checked at save time.
 */
#include "datalayer/folders/CompanyParameters.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDate>

using namespace tdv::data;
using tdv::db::Database;

namespace {

class CompanyParametersTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Database &db = folder->company();
        db.exec(QStringLiteral("INSERT INTO Parametre (Denomination, Debut_exercice, Fin_exercice, "
                               "VALIDATION_STOCK_VENTE, VALIDATION_STOCK_ACHAT, ALLOW_INPUT_CODE, "
                               "CHECK_SEQUENTIAL_CODE) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {QStringLiteral("Atlas"), QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("FACTURE"),
                 QStringLiteral("FACTURE"), true, true});
        db.exec(QStringLiteral(
                    "INSERT INTO Codification (numero, Code_facture_client, Code_article) VALUES (?, ?, ?)"),
                {1, QStringLiteral("FC"), QStringLiteral("AR")});
        // Every counter starts at 5, so a counter the test leaves alone still reads 5 afterwards,
        // as BL does below.
        for (const char *code : kCompanyCounters)
            db.exec(QStringLiteral("INSERT INTO compteur (code_table, valeur) VALUES (?, ?)"),
                    {QString::fromLatin1(code), 5});
        // Built only after seeding, so its first load already sees the rows above.
        params = std::make_unique<CompanyParameters>(db, folder->common(), QStringLiteral("admin"));
    }
    // Pending stock rows get ids 1..n. While any exist, the stock validation kind may not change.
    void addPendingRows(int n)
    {
        for (int i = 1; i <= n; ++i)
            folder->company().exec(QStringLiteral("INSERT INTO encours_stock (encours_id, article_id, "
                                                  "type_piece, quantite) VALUES (?, ?, ?, ?)"),
                                   {i, 10 + i, QStringLiteral("FC"), 2.0});
    }
    // Reads a column straight from the table, bypassing load. The name is spliced into the SQL, so
    // only fixed column literals are passed.
    QVariant parametre(const char *column)
    {
        return folder->company().scalar(
            QStringLiteral("SELECT %1 FROM Parametre").arg(QString::fromLatin1(column)));
    }
    std::unique_ptr<CompanyParameters> params;
};

TEST_F(CompanyParametersTest, StockKindChangeWithPendingRowsIsRefusedButCountersAreSaved)
{
    // Three pending rows make the change of VALIDATION_STOCK_VENTE a refusal.
    addPendingRows(3);
    CompanyParametersValues v = params->load();
    v.parametre[QStringLiteral("VALIDATION_STOCK_VENTE")] = QStringLiteral("LIVRAISON");
    v.parametre[QStringLiteral("Denomination2")] = QStringLiteral("Négoce");
    v.counters[QStringLiteral("FC")] = 120;
    v.counters[QStringLiteral("BR")] = -4;
    // One save that mixes a refused parameter change with counter changes: the counters are
    // written and no Parametre column is.
    const CompanyParametersSaved out = params->save(v);
    EXPECT_TRUE(out.refusal.is("strmsgParametreStockage"));
    EXPECT_EQ(out.pendingRows, 3);
    EXPECT_TRUE(out.countersSaved);
    // The sales kind keeps its seeded value, and Denomination2 stays empty even though its own
    // change was harmless.
    EXPECT_EQ(parametre("VALIDATION_STOCK_VENTE").toString(), QStringLiteral("FACTURE"));
    EXPECT_TRUE(parametre("Denomination2").toString().isEmpty());
    const CompanyParametersValues after = params->load();
    EXPECT_EQ(after.counters.value(QStringLiteral("FC")), 120);
    // A negative counter is stored as 0.
    EXPECT_EQ(after.counters.value(QStringLiteral("BR")), 0);
    EXPECT_EQ(after.counters.value(QStringLiteral("BL")), 5);

    // Without pending rows the change goes through.
    folder->company().exec(QStringLiteral("DELETE FROM encours_stock"));
    // The same values, saved again once nothing is pending, go through. An empty key means no
    // refusal.
    EXPECT_EQ(params->save(v).refusal.key, QString());
    EXPECT_EQ(parametre("VALIDATION_STOCK_VENTE").toString(), QStringLiteral("LIVRAISON"));
}

TEST_F(CompanyParametersTest, RefusalsWriteNothing)
{
    struct Case {
        const char *column;
        QVariant value;
        const char *refusal;
    };
    // The first case is an end date equal to the start date, refused like an end date before it.
    // Spaces alone count as an empty company name.
    const Case cases[] = {
        {"Fin_exercice", QDate(2026, 1, 1), "strmsgIncorrectPeriod"},
        {"Fin_exercice", QDate(2025, 6, 1), "strmsgIncorrectPeriod"},
        {"Fin_exercice", QVariant(), "strmsgDateFin"},
        {"Debut_exercice", QVariant(), "strmsgDateDebut"},
        {"Denomination", QStringLiteral("  "), "strmsgCompanyName"},
        {"NoSuchColumn", 1, "strmsgUnknownColumn"},
    };
    for (const Case &c : cases) {
        CompanyParametersValues v = params->load();
        v.parametre[QString::fromLatin1(c.column)] = c.value;
        // Every case also changes a counter, so the check after the loop shows that a refusal
        // writes no counters either.
        v.counters[QStringLiteral("FC")] = 99;
        const Refusal out = params->save(v).refusal;
        EXPECT_TRUE(out.is(c.refusal)) << c.column << ": " << out.key.toStdString();
        // Each refusal key has a French text.
        EXPECT_FALSE(refusalFrench(out.module, out.key).isEmpty());
    }
    CompanyParametersValues v = params->load();
    // A lower-case prefix is refused.
    v.codification[QStringLiteral("Code_article")] = QStringLiteral("a1");
    EXPECT_EQ(params->save(v).refusal.key, QStringLiteral("strmsgInvalidPrefix"));
    // FC is still at its seeded 5 after all seven refusals.
    EXPECT_EQ(params->load().counters.value(QStringLiteral("FC")), 5);
    EXPECT_EQ(params->load().codification.value(QStringLiteral("Code_article")), QStringLiteral("AR"));
}

TEST_F(CompanyParametersTest, LogoTextsPrefixesAndOptionsRoundTrip)
{
    CompanyParametersValues v = params->load();
    // Passing a size keeps the bytes after the embedded zero byte, which a plain C-string
    // constructor would drop.
    QByteArray logo("\xff\xd8\xff\xe0 jpeg bytes \x00\x01", 20);
    v.parametre[QStringLiteral("logo")] = logo;
    v.parametre[QStringLiteral("Adresse_champ_1")] = QStringLiteral("12, rue des Oliviers");
    v.parametre[QStringLiteral("label_rc")] = QStringLiteral("RC n°");
    v.parametre[QStringLiteral("ALLOW_INPUT_CODE")] = false; // sequential checking goes with it
    v.codification[QStringLiteral("Code_article")] = QStringLiteral("A.");
    ASSERT_EQ(params->save(v).refusal.key, QString());
    const CompanyParametersValues after = params->load();
    EXPECT_EQ(after.parametre.value(QStringLiteral("logo")).toByteArray(), logo);
    EXPECT_EQ(after.parametre.value(QStringLiteral("Adresse_champ_1")).toString(),
              QStringLiteral("12, rue des Oliviers"));
    EXPECT_EQ(after.parametre.value(QStringLiteral("label_rc")).toString(), QStringLiteral("RC n°"));
    // Seeded as true, it is false after the save because input codes were turned off.
    EXPECT_FALSE(after.parametre.value(QStringLiteral("CHECK_SEQUENTIAL_CODE")).toBool());
    EXPECT_EQ(after.codification.value(QStringLiteral("Code_article")), QStringLiteral("A."));
    // A column the test never touched survives the round trip unchanged.
    EXPECT_EQ(after.parametre.value(QStringLiteral("Fin_exercice")).toDate(), QDate(2026, 12, 31));
}

TEST(CompanyParametersPrefix, OnlyCapitalsAndFullStops)
{
    // Allowed: the empty string, and one or two characters taken from capitals and the full stop.
    for (const char *ok : {"", "FC", "A.", "."})
        EXPECT_TRUE(validCodePrefix(QString::fromLatin1(ok))) << ok;
    // Refused: lower case, digits, a third character, and capitals outside plain ASCII.
    for (const char *bad : {"fc", "F1", "ABC", "É"})
        EXPECT_FALSE(validCodePrefix(QString::fromUtf8(bad))) << bad;
}

// The right is checked where the rows are written: an account without the
// administration right (whatever the window shows), a locked one or an
// unknown one saves nothing.
TEST_F(CompanyParametersTest, OnlyAnAccountWithTheAdministrationRightSaves)
{
    Database &common = folder->common();
    // An account with no administration right.
    common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level, administration, account_locked) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {20, QStringLiteral("caisse"), 1, false, false});
    // An account that has the right but is locked.
    common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level, administration, account_locked) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {21, QStringLiteral("ancien"), 5, true, true});
    // The only account that has the right and is not locked.
    common.exec(QStringLiteral("INSERT INTO users (Number, UserName, Level, administration, account_locked) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {22, QStringLiteral("gerant"), 3, true, false});
    const struct {
        const char *user;
        bool allowed;
    } cases[] = {{"caisse", false}, {"ancien", false}, {"inconnu", false}, {"", false}, {"gerant", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        // The name differs for each account, so a match below can only come from this case's own
        // save.
        const QString name = QStringLiteral("Changé par %1").arg(QString::fromLatin1(c.user));
        // A fresh CompanyParameters for each account. The right is checked inside save, whatever
        // load returned.
        CompanyParameters acting(folder->company(), common, QString::fromLatin1(c.user));
        EXPECT_EQ(mayChangeCompanyParameters(common, QString::fromLatin1(c.user)), c.allowed);
        CompanyParametersValues v = acting.load();
        v.parametre[QStringLiteral("Denomination")] = name;
        v.counters[QStringLiteral("FC")] = 99;
        const CompanyParametersSaved out = acting.save(v);
        EXPECT_EQ(out.refusal.key, c.allowed ? QString() : QStringLiteral("strmsgParametreNotAllowed"));
        EXPECT_EQ(parametre("Denomination").toString() == name, c.allowed);
        if (!c.allowed) {
            // A refused save leaves the counter at its seeded 5 and still has a message to show.
            EXPECT_EQ(folder->company()
                          .scalar(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'FC'"))
                          .toInt(),
                      5);
            EXPECT_FALSE(out.refusal.text().isEmpty());
        }
    }
}

} // namespace
