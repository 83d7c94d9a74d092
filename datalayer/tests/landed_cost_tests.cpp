// Landed costs of a supplier invoice: charge categories and charges, the
// spreading of global charges, the cascade of line charges, cost prices
// written to the lines and the articles, the import of article charges,
// and the scans and links kept with an invoice.

#include "purchase_fixture.h"

#include "datalayer/purchasing/InvoiceAttachments.h"
#include "datalayer/purchasing/LandedCosts.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace landed_cost_tests {

using namespace tdv::data;

// A 1 x 1 GIF padded with a comment block to `size` bytes; `width` and
// `height` are the canvas it claims.
QByteArray gif(int size, quint16 width = 1, quint16 height = 1)
{
    QByteArray head("GIF89a");
    head.append(char(width & 0xff))
        .append(char(width >> 8))
        .append(char(height & 0xff))
        .append(char(height >> 8));
    head.append("\x80\x00\x00\xff\xff\xff\x00\x00\x00", 9);
    const QByteArray tail("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
    QByteArray comment("\x21\xfe", 2);
    // Padding the comment block must carry. The header is 6 + 4 + 9 = 19 bytes and the tail is 16,
    // so for 50000 bytes `left` starts at 49962.
    int left = size - head.size() - tail.size() - 3; // the comment's header and terminator
    while (left > 0) {
        // Each sub-block is one length byte plus up to 255 data bytes, so it uses chunk + 1 bytes.
        // For 49962 that is 195 full blocks of 256 and a last one of 41 data bytes, and `left`
        // ends at exactly 0.
        const int chunk = std::min(255, left - 1);
        comment.append(char(chunk)).append(QByteArray(chunk, 'x'));
        left -= chunk + 1;
    }
    // This zero-length sub-block ends the comment. It and the two-byte introducer are the 3 bytes
    // held back when `left` was computed.
    comment.append('\0');
    QByteArray out = head + comment + tail;
    while (out.size() < size) // a last odd byte after the trailer
        out.append('\0');
    return out;
}

// Each test starts with no charges, categories or charge rows, a third article, known unit volumes
// and weights, and one category in cat_.
class LandedCosts : public PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // Charge definitions and categories are cleared through common(), while the invoice-side
        // charge rows are cleared with sql().
        for (const char *t : {"charge", "categorie_charge"})
            common().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        sql(QStringLiteral("DELETE FROM charge_piece"));
        // Adds article 3 with code A3, so invoices can mix three articles with the volumes and
        // weights set below.
        addArticle({3, QStringLiteral("A3"), 0, 0, 0, 5});
        // Unit volumes 2, 1, 1 and gross weights 3, 1, 0.
        sql(QStringLiteral("UPDATE Article SET VOLUME = 2, POID_BRUT = 3 WHERE Num_Ligne = 1"));
        sql(QStringLiteral("UPDATE Article SET VOLUME = 1, POID_BRUT = 1 WHERE Num_Ligne = 2"));
        sql(QStringLiteral("UPDATE Article SET VOLUME = 1, POID_BRUT = 0 WHERE Num_Ligne = 3"));
        // Every charge made through charge() goes into this category, so deleting the category
        // rows later leaves none of them with a category.
        cat_ = saveChargeCategory(*module, 0, QStringLiteral("Transport")).id;
    }
    // Opened on each call through the module's session. The tests read charge definitions back
    // from this database directly.
    tdv::db::Database &common() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }

    // One invoice line: article code, quantity, unit price and percent discount, with no discount
    // by default.
    struct L {
        QString article;
        double qty, pu, discount = 0;
    };
    // Inserts an unvalidated, unblocked header for supplier F1 whose Num_Fact is N plus the id's
    // last two characters, so 00000002 gives N02. Line numbers are the table-wide maximum plus
    // one, so costPrices' ORDER BY returns lines in insertion order.
    QString invoice(const QList<L> &lines, const QString &id = QStringLiteral("00000001"))
    {
        sql(QStringLiteral("INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Code_four, Valider, Bloque, "
                           "Date_fact) VALUES (?, ?, 'F1', ?, ?, ?)"),
            {id, QStringLiteral("N") + id.right(2), false, false, QDate(2026, 3, 2)});
        for (const L &l : lines)
            sql(QStringLiteral(
                    "INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, "
                    "Qte_commande, Pu, Taux_remise, taux_tva) VALUES ((SELECT COALESCE(MAX(num_ligne), "
                    "0) + 1 FROM facture_ligne_achat), ?, ?, ?, ?, ?, 19)"),
                {id, l.article, l.qty, l.pu, l.discount});
        return id;
    }
    // Saves a charge in cat_. A refused save fails the test through EXPECT_TRUE, but s.id is still
    // returned and the test goes on.
    int charge(const QString &name, const char *mode, int order = 0, bool vat = false, double vatRate = 0)
    {
        const LandedSave s = saveCharge(*module, {.categoryId = cat_,
                                                  .name = name,
                                                  .mode = QString::fromLatin1(mode),
                                                  .order = order,
                                                  .vat = vat,
                                                  .vatRate = vatRate});
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.id;
    }
    // Returns the global grid row of a charge on an invoice, or 0 when the invoice has none for
    // it.
    int globalRow(const QString &inv, int chargeId)
    {
        for (const InvoiceCharge &c : invoiceGlobalCharges(*module, inv))
            if (c.chargeId == chargeId)
                return c.ligneId;
        return 0;
    }
    // Sets rate and VAT on every line-charge row of the charge, keeping its mode and order. A
    // failed ASSERT only leaves this helper, so the caller keeps running.
    void setRate(const QString &inv, int chargeId, double rate, bool vat = false, double vatRate = 0)
    {
        for (const InvoiceCharge &c : invoiceLineCharges(*module, inv))
            if (c.chargeId == chargeId)
                ASSERT_TRUE(setLineChargeParameters(*module, inv, c.ligneId,
                                                    {chargeId, c.mode, c.order, rate, vat, vatRate})
                                .ok());
    }
    QList<double> costPrices(const QString &inv)
    {
        QList<double> out;
        for (const QVariantList &r : db().rows(
                 QStringLiteral("SELECT pu_revient FROM facture_ligne_achat WHERE Id_Facture = ? ORDER BY "
                                "num_ligne"),
                 {inv}))
            out << r.value(0).toDouble();
        return out;
    }
    // Reads the global share stored for one article: the type G row keyed by invoice, charge and
    // article.
    double share(const QString &inv, int chargeId, int article)
    {
        return value(QStringLiteral(
                         "SELECT montant_ht FROM charge_piece WHERE piece_id = ? AND type_charge = 'G' "
                         "AND charge_id = ? AND article_id = ?"),
                     {inv, chargeId, article})
            .toDouble();
    }
    int cat_ = 0;
};

// Edits keep their ids, and incomplete or unknown-mode definitions are refused by key with nothing
// saved. At level 4, each of the write calls below throws instead.
TEST_F(LandedCosts, CategoriesAndChargesNeedLevelFiveAndRefuseIncompleteCharges)
{
    const int id = charge(QStringLiteral("Fret"), kModeVolume);
    // Modified: same ids, so what refers to them stays linked.
    EXPECT_EQ(saveChargeCategory(*module, cat_, QStringLiteral("Transports")).id, cat_);
    EXPECT_EQ(saveCharge(*module, {.id = id, .categoryId = cat_, .name = QStringLiteral("Fret maritime")}).id,
              id);
    const QList<ChargeDefinition> defs = chargeDefinitions(*module);
    ASSERT_EQ(defs.size(), 1);
    EXPECT_EQ(defs[0].name, QStringLiteral("Fret maritime"));
    EXPECT_EQ(defs[0].categoryName, QStringLiteral("Transports"));

    struct Case {
        ChargeDefinition def;
        const char *key;
    };
    // Category 0 and the missing 99 share one key, and a name of a single space counts as empty. A
    // charge with VAT on needs a rate above 0, and a mode outside the known ones is refused.
    const Case cases[] = {
        {{.categoryId = 0, .name = QStringLiteral("X")}, "strmsgCatOblogatoire"},
        {{.categoryId = 99, .name = QStringLiteral("X")}, "strmsgCatOblogatoire"},
        {{.categoryId = cat_, .name = QStringLiteral(" ")}, "strmsgChargeObligatoire"},
        {{.categoryId = cat_, .name = QStringLiteral("X"), .vat = true, .vatRate = 0}, "strmsgTauxTva"},
        {{.categoryId = cat_, .name = QStringLiteral("X"), .vat = true, .vatRate = -5}, "strmsgTauxTva"},
        {{.categoryId = cat_, .name = QStringLiteral("X"), .mode = QStringLiteral("Surface")},
         "strmsgBadMode"},
    };
    for (const Case &c : cases) {
        const LandedSave s = saveCharge(*module, c.def);
        EXPECT_TRUE(s.is(c.key)) << c.key << " got " << s.key.toStdString();
    }
    // Still only Fret maritime: none of the refused saves wrote a row.
    EXPECT_EQ(chargeDefinitions(*module).size(), 1);
    EXPECT_TRUE(saveChargeCategory(*module, 0, QString()).is("strmsgCatOblogatoire"));
    // VAT off: a typed rate is stored all the same.
    const int noVat = saveCharge(*module, {.categoryId = cat_, .name = QStringLiteral("Y"), .vatRate = 7}).id;
    EXPECT_DOUBLE_EQ(common()
                         .scalar(QStringLiteral("SELECT Taux_tva FROM charge WHERE Charge_id = ?"), {noVat})
                         .toDouble(),
                     7);

    // Below the level these writes ask for, each one throws SilentAbort instead of returning a
    // refusal key.
    UserLevel = 4;
    EXPECT_THROW(saveChargeCategory(*module, 0, QStringLiteral("Z")), tdv::SilentAbort);
    EXPECT_THROW(saveCharge(*module, {.categoryId = cat_, .name = QStringLiteral("Z")}), tdv::SilentAbort);
    EXPECT_THROW(deleteCharge(*module, id), tdv::SilentAbort);
    EXPECT_THROW(deleteChargeCategory(*module, cat_), tdv::SilentAbort);
}

TEST_F(LandedCosts, DeletingAUsedCategoryOrChargeIsRefusedWithTheFirstReference)
{
    const int onInvoice = charge(QStringLiteral("Douane"), kModeUnitPrice);
    const int onFamily = charge(QStringLiteral("Assurance"), kModeUnitPrice);
    const int onArticle = charge(QStringLiteral("Emballage"), kModeUnitPrice);
    const int unused = charge(QStringLiteral("Divers"), kModeUnitPrice);
    sql(QStringLiteral("INSERT INTO charge_piece (ligne_id, charge_id, piece_id, article_id, code_piece, "
                       "type_charge) VALUES (1, ?, '00000009', 1, 'FF', 'L')"),
        {onInvoice});
    sql(QStringLiteral(
            "INSERT INTO famille_charge (ligne_id, charge_id, famille_id, taux) VALUES (1, ?, 1, 2), "
            "(2, ?, 1, 2)"),
        {onFamily, onInvoice});
    sql(QStringLiteral(
            "INSERT INTO article_charge (ligne_id, charge_id, article_id, taux) VALUES (1, ?, 1, 2)"),
        {onArticle});
    // onInvoice is also in famille_charge, yet the invoice key comes back, so use on an invoice is
    // checked before use in a family.
    EXPECT_TRUE(deleteCharge(*module, onInvoice).is("strmsgDeletingNotAllowedFour"));
    EXPECT_TRUE(deleteCharge(*module, onFamily).is("strmsgDeletingNotAllowedFamille"));
    EXPECT_TRUE(deleteCharge(*module, onArticle).is("strmsgDeletingNotAllowedArticle"));
    // The category still holds four charges, so it is refused.
    EXPECT_TRUE(deleteChargeCategory(*module, cat_).is("strmsgDeletingNotAllowedCharge"));
    // Divers has no reference, so it is removed and three definitions remain.
    EXPECT_TRUE(deleteCharge(*module, unused).ok());
    EXPECT_EQ(chargeDefinitions(*module).size(), 3);
    // A charge whose category went is no longer listed.
    common().exec(QStringLiteral("DELETE FROM categorie_charge"));
    EXPECT_TRUE(chargeDefinitions(*module).isEmpty());
}

TEST_F(LandedCosts, CascadeTakesTheOrderJustBeforeAndCostPriceIsWritten)
{
    const QString inv = invoice({{QStringLiteral("A1"), 4, 100}});
    // Orders 0, 1 and 2 form a chain. Each charge's base is the unit price plus the charges of the
    // order just before it.
    const int a = charge(QStringLiteral("A"), kModeUnitPrice, 0);
    const int b = charge(QStringLiteral("B"), kModeUnitPrice, 1);
    const int c = charge(QStringLiteral("C"), kModeUnitPrice, 2, true, 10);
    ASSERT_TRUE(addLineCharges(*module, inv, {a, b, c}).ok());
    // Added by hand: rate 0, amount 0 until its rate is set.
    ASSERT_TRUE(recalculateLandedCosts(*module, inv).ok());
    EXPECT_DOUBLE_EQ(costPrices(inv)[0], 100);
    // Traced: A is 100 x 10 % = 10. B is (100 + 10) x 5 % = 5.5. C is (100 + 5.5) x 2 % = 2.11,
    // with A no longer in its base. C's VAT is 10 % of 2.11 = 0.211.
    setRate(inv, a, 10);
    setRate(inv, b, 5);
    setRate(inv, c, 2, true, 10);
    const LandedResult r = recalculateLandedCosts(*module, inv);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    const QList<InvoiceCharge> rows = invoiceLineCharges(*module, inv);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows[0].amountHt.toDouble(), 10);
    EXPECT_DOUBLE_EQ(rows[1].amountHt.toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(rows[2].amountHt.toDouble(), 2.11);
    EXPECT_DOUBLE_EQ(rows[1].amountTva.toDouble(), 0); // no VAT after one with VAT… and before
    EXPECT_DOUBLE_EQ(rows[2].amountTva.toDouble(), 0.211);
    // 100 + 10 + 5.5 + 2.11 = 117.61: the VAT amount is left out of the cost price, though the
    // invoice's charge_ht below counts it.
    EXPECT_DOUBLE_EQ(costPrices(inv)[0], 117.61);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT PU_REVIENT FROM Article WHERE Num_Ligne = 1")).toDouble(),
                     117.61);
    // The article's purchase price is the line's unit price, without charges; only its cost price
    // takes them.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Pu_achat_HT FROM Article WHERE Num_Ligne = 1")).toDouble(),
                     100);
    // (10 + 5.5 + 2.11 + 0.211) x 4
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT charge_ht FROM Facture_Achat WHERE Id_Facture = ?"), {inv}).toDouble(),
        71.284);
}

// A charge's formula takes the place of its rule: on a line charge the
// amount per unit, on a global charge each line's distribution key.
TEST_F(LandedCosts, ChargeFormulasGiveLineAmountsAndGlobalKeys)
{
    // A1: 2 x 100, weight 3; A2: 4 x 50, weight 1.
    const QString inv = invoice({{QStringLiteral("A1"), 2, 100}, {QStringLiteral("A2"), 4, 50}});
    const int rated = charge(QStringLiteral("Douane"), kModeUnitPrice, 0);
    const int cascade = charge(QStringLiteral("Transit"), kModeUnitPrice, 1);
    const int weighed = charge(QStringLiteral("Manutention"), kModeVolume, 0);
    const int fret = charge(QStringLiteral("Fret"), kModeUnitPrice);
    // Starts from the listed definition, so the save changes the formula and keeps name, mode,
    // order and VAT.
    const auto withFormula = [&](int id, const QString &formula) {
        for (ChargeDefinition d : chargeDefinitions(*module))
            if (d.id == id) {
                d.formula = formula;
                const LandedSave s = saveCharge(*module, d);
                ASSERT_TRUE(s.ok()) << s.text().toStdString();
            }
    };
    withFormula(rated, QStringLiteral("BASE * TAUX / 100 + 0.5"));
    withFormula(cascade, QStringLiteral("PRECEDENT * 2"));
    withFormula(weighed, QStringLiteral("POIDS * 2")); // the mode no longer counts
    withFormula(fret, QStringLiteral("QTE * POIDS"));
    // Line charges go on A1 only; A2 receives just its global share.
    ASSERT_TRUE(addLineCharges(*module, inv, {rated, cascade, weighed}, QStringLiteral("A1")).ok());
    setRate(inv, rated, 10);
    ASSERT_TRUE(addGlobalCharges(*module, inv, {fret}).ok());
    ASSERT_TRUE(setGlobalChargeAmount(*module, inv, globalRow(inv, fret), 100).ok());
    const LandedResult r = recalculateLandedCosts(*module, inv);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();

    // Keys 2 x 3 = 6 and 4 x 1 = 4: 60 and 40 of the 100, per unit 30 and 10.
    EXPECT_DOUBLE_EQ(share(inv, fret, 1), 30);
    EXPECT_DOUBLE_EQ(share(inv, fret, 2), 10);
    QHash<int, double> amounts;
    for (const InvoiceCharge &c : invoiceLineCharges(*module, inv))
        amounts.insert(c.chargeId, c.amountHt.toDouble());
    EXPECT_DOUBLE_EQ(amounts.value(rated), 13.5); // (100 + 30) x 10 % + 0.5
    EXPECT_DOUBLE_EQ(amounts.value(cascade), 39); // the order before: 13.5 + 6, doubled
    EXPECT_DOUBLE_EQ(amounts.value(weighed), 6);  // gross weight 3, doubled
    // A1 is 100 + 30 global per unit + 13.5 + 39 + 6 = 188.5. A2 has no line charge, so it is 50 +
    // 10.
    EXPECT_EQ(costPrices(inv), (QList<double>{100 + 30 + 13.5 + 39 + 6, 50 + 10}));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT PU_REVIENT FROM Article WHERE Num_Ligne = 1")).toDouble(),
                     188.5);
}

TEST_F(LandedCosts, FormulasThatCannotGiveAnAmountAreRefusedAndNothingIsWritten)
{
    // At the save: a formula that does not run, with the evaluator's words.
    for (const char *bad : {"QTE *", "INCONNU + 1", "\"dix\""}) {
        SCOPED_TRACE(bad);
        const LandedSave s = saveCharge(
            *module,
            {.categoryId = cat_, .name = QStringLiteral("Mauvaise"), .formula = QString::fromLatin1(bad)});
        // An incomplete expression, an unknown name and a text literal are each refused by the
        // same key when saved.
        EXPECT_TRUE(s.is("strmsgBadFormula")) << s.text().toStdString();
    }
    // None of the three was stored.
    EXPECT_TRUE(chargeDefinitions(*module).isEmpty());

    // At the recalculation: a negative amount or key, keys that are all 0.
    const QString inv = invoice({{QStringLiteral("A1"), 2, 100}, {QStringLiteral("A3"), 1, 100}});
    const int plain = charge(QStringLiteral("Douane"), kModeUnitPrice);
    ASSERT_TRUE(addLineCharges(*module, inv, {plain}).ok());
    setRate(inv, plain, 10);
    // A valid state comes first: Douane at 10 % on both lines. Its cost prices are the reference
    // that every refused case must leave untouched.
    ASSERT_TRUE(recalculateLandedCosts(*module, inv).ok());
    const QList<double> before = costPrices(inv);
    struct Case {
        const char *formula;
        bool global;
        const char *key;
    };
    // 0 - PU is negative on every line. POIDS * 0 gives a key of 0 on both lines. VOLUME - 5 gives
    // 2 - 5 and 1 - 5, and a negative key takes the same refusal as a negative amount.
    const Case cases[] = {{"0 - PU", false, "strmsgFormulaNotNumber"},
                          {"POIDS * 0", true, "strmsgZeroFormulaKeys"},
                          {"VOLUME - 5", true, "strmsgFormulaNotNumber"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        const LandedSave s = saveCharge(
            *module,
            {.categoryId = cat_, .name = QStringLiteral("Essai"), .formula = QString::fromLatin1(c.formula)});
        ASSERT_TRUE(s.ok()) << s.text().toStdString();
        // A global formula needs a typed amount, here 50, to be spread. The line case keeps the
        // rate it was added with, which 0 - PU does not use.
        if (c.global) {
            ASSERT_TRUE(addGlobalCharges(*module, inv, {s.id}).ok());
            ASSERT_TRUE(setGlobalChargeAmount(*module, inv, globalRow(inv, s.id), 50).ok());
        } else {
            ASSERT_TRUE(addLineCharges(*module, inv, {s.id}).ok());
        }
        const LandedResult r = recalculateLandedCosts(*module, inv);
        EXPECT_TRUE(r.is(c.key)) << r.text().toStdString();
        // The message names the charge whose formula failed.
        EXPECT_TRUE(r.text().contains(QStringLiteral("Essai")));
        EXPECT_EQ(costPrices(inv), before);
        // Removing the invoice row, then the charge, restores the starting state for the next
        // case. deleteCharge is refused while an invoice still uses the charge.
        for (const InvoiceCharge &row :
             c.global ? invoiceGlobalCharges(*module, inv) : invoiceLineCharges(*module, inv))
            if (row.chargeId == s.id)
                ASSERT_TRUE(deleteInvoiceCharge(*module, inv, row.ligneId).ok());
        ASSERT_TRUE(deleteCharge(*module, s.id).ok());
    }
}

TEST_F(LandedCosts, GlobalChargesAreSpreadByPriceVolumeAndWeight)
{
    // Lines: A1 2 x 100 (net 200), A2 4 x 50 less 50 % (net 100), A3 1 x 100 (net 100): N = 400.
    const QString inv = invoice(
        {{QStringLiteral("A1"), 2, 100}, {QStringLiteral("A2"), 4, 50, 50}, {QStringLiteral("A3"), 1, 100}});
    struct Case {
        const char *mode;
        double amount;
        double perUnit[3]; // the share per unit of each line, by hand
        double stored[3];  // the share row of each article
    };
    // Price mode keys on the line net: 120 x 200 / 400 = 60, then / 2 = 30. A2 gives 120 x 100 /
    // 400 = 30, then / 4 = 7.5, and A3 gives 30. Its stored share is already per unit, while
    // volume and weight store the whole line's share.
    const Case cases[] = {
        // 120 x L / 400 / Q
        {kModeUnitPrice, 120, {30, 7.5, 30}, {30, 7.5, 30}},
        // 120 x V / 4 (volumes 2 + 1 + 1): whole line, then / Q
        {kModeVolume, 120, {30, 7.5, 30}, {60, 30, 30}},
        // 120 x W / 4 (weights 3 + 1 + 0)
        {kModeWeight, 120, {45, 7.5, 0}, {90, 30, 0}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Clearing charge_piece also drops the previous case's typed row, so only this case's
        // charge is spread.
        sql(QStringLiteral("DELETE FROM charge_piece"));
        const int id = charge(QStringLiteral("G") + QString::number(++n), c.mode);
        ASSERT_TRUE(addGlobalCharges(*module, inv, {id}).ok());
        ASSERT_TRUE(setGlobalChargeAmount(*module, inv, globalRow(inv, id), c.amount).ok());
        const LandedResult r = recalculateLandedCosts(*module, inv);
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
        const QList<double> cost = costPrices(inv);
        // Net unit prices after discount: 200 / 2, 100 / 4 and 100 / 1.
        const double net[3] = {100, 25, 100};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(cost[i], net[i] + c.perUnit[i], 1e-4) << i;
            EXPECT_NEAR(share(inv, id, i + 1), c.stored[i], 1e-4) << i;
        }
        // The result reports the whole typed amount, 120, whatever the mode.
        EXPECT_DOUBLE_EQ(r.chargeHt.toDouble(), 120);
    }
}

TEST_F(LandedCosts, TwoGlobalChargesAreBothSpreadAndFeedTheLineCharges)
{
    const QString inv = invoice({{QStringLiteral("A1"), 2, 100}, {QStringLiteral("A2"), 2, 100}});
    const int freight = charge(QStringLiteral("Fret"), kModeUnitPrice);
    // Customs carries 19 % VAT, yet the shares and cost prices below hold only the amounts before
    // VAT.
    const int customs = charge(QStringLiteral("Douane"), kModeVolume, 0, true, 19);
    const int local = charge(QStringLiteral("Local"), kModeUnitPrice);
    ASSERT_TRUE(addGlobalCharges(*module, inv, {freight, customs}).ok());
    ASSERT_TRUE(setGlobalChargeAmount(*module, inv, globalRow(inv, freight), 40).ok());
    ASSERT_TRUE(setGlobalChargeAmount(*module, inv, globalRow(inv, customs), 30).ok());
    // Local applies to A1 only, so A2's cost price has global shares alone.
    ASSERT_TRUE(addLineCharges(*module, inv, {local}, QStringLiteral("A1")).ok());
    setRate(inv, local, 10);
    ASSERT_TRUE(recalculateLandedCosts(*module, inv).ok());
    // Freight: 10 per unit on each line; customs by volume 2 : 1, 20 and 10 per line.
    EXPECT_DOUBLE_EQ(share(inv, freight, 1), 10);
    EXPECT_DOUBLE_EQ(share(inv, freight, 2), 10);
    EXPECT_DOUBLE_EQ(share(inv, customs, 1), 20);
    EXPECT_DOUBLE_EQ(share(inv, customs, 2), 10);
    // A1: 100 + (10 + 10) global per unit, line charge (100 + 20) x 10 % = 12.
    const QList<double> cost = costPrices(inv);
    EXPECT_DOUBLE_EQ(cost[0], 132);
    // A2 is 100 + 10 of freight + 10 / 2 of customs per unit.
    EXPECT_DOUBLE_EQ(cost[1], 115);
    // The global grid keeps the typed amounts only.
    EXPECT_EQ(invoiceGlobalCharges(*module, inv).size(), 2);
    // Deleting a global charge takes its shares with it.
    ASSERT_TRUE(deleteInvoiceCharge(*module, inv, globalRow(inv, customs)).ok());
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM charge_piece WHERE charge_id = ?"), {customs}).toInt(), 0);
}

TEST_F(LandedCosts, ZeroDivisorsAndMissingFiguresAreRefusedWithNothingWritten)
{
    struct Case {
        QList<L> lines;
        const char *mode;
        bool global;
        const char *key;
    };
    // Price mode divides by the net total, here 2 x 0. Volume mode divides a line's share by its
    // quantity, here 0. Weights that are all 0 leave no key. A weight-mode line charge on A3 finds
    // a weight of 0.
    const Case cases[] = {
        {{{QStringLiteral("A1"), 2, 0}}, kModeUnitPrice, true, "strmsgZeroNetTotal"},
        {{{QStringLiteral("A1"), 0, 10}, {QStringLiteral("A2"), 1, 10}},
         kModeVolume,
         true,
         "strmsgZeroQuantity"},
        {{{QStringLiteral("A3"), 1, 10}}, kModeWeight, true, "strmsgZeroWeight"},
        {{{QStringLiteral("A3"), 1, 10}}, kModeWeight, false, "strmsgMissingWeight"},
    };
    // A3's volume is cleared for the zero-volume check after the loop. No case in the table uses
    // A3 in volume mode.
    sql(QStringLiteral("UPDATE Article SET VOLUME = 0 WHERE Num_Ligne = 3"));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Ids run from 00000010 to 00000013 because they are built before n is increased, so each
        // case has its own invoice.
        const QString inv = invoice(c.lines, QStringLiteral("0000001") + QString::number(n));
        const int id = charge(QStringLiteral("C") + QString::number(++n), c.mode);
        if (c.global) {
            ASSERT_TRUE(addGlobalCharges(*module, inv, {id}).ok());
            ASSERT_TRUE(setGlobalChargeAmount(*module, inv, globalRow(inv, id), 50).ok());
        } else {
            ASSERT_TRUE(addLineCharges(*module, inv, {id}).ok());
            setRate(inv, id, 5);
        }
        const LandedResult r = recalculateLandedCosts(*module, inv);
        EXPECT_TRUE(r.is(c.key)) << r.key.toStdString();
        EXPECT_FALSE(r.text().isEmpty());
        // Only rows tied to an article are counted, which are the spread shares.
        EXPECT_EQ(
            value(QStringLiteral("SELECT COUNT(*) FROM charge_piece WHERE piece_id = ? AND article_id <> 0 "
                                 "AND type_charge = 'G'"),
                  {inv})
                .toInt(),
            0);
        // MAX is null only when no line of the invoice has a cost price.
        EXPECT_TRUE(
            value(QStringLiteral("SELECT MAX(pu_revient) FROM facture_ligne_achat WHERE Id_Facture = ?"),
                  {inv})
                .isNull());
    }
    // Volume in the global case: a zero total volume.
    const QString inv = invoice({{QStringLiteral("A3"), 1, 10}}, QStringLiteral("00000020"));
    const int v = charge(QStringLiteral("V"), kModeVolume);
    ASSERT_TRUE(addGlobalCharges(*module, inv, {v}).ok());
    ASSERT_TRUE(setGlobalChargeAmount(*module, inv, globalRow(inv, v), 50).ok());
    // A3's volume is now 0, and it is the only line, so the total volume is 0.
    EXPECT_TRUE(recalculateLandedCosts(*module, inv).is("strmsgZeroVolume"));
}

TEST_F(LandedCosts, LineChargesWithoutQuantityOrPriceAskForTheUpdateCommand)
{
    const QString inv = invoice({{QStringLiteral("A1"), 3, 20}});
    const int a = charge(QStringLiteral("A"), kModeUnitPrice);
    ASSERT_TRUE(addLineCharges(*module, inv, {a}).ok());
    setRate(inv, a, 10);
    // Only the charge row's quantity is zeroed; the invoice line still holds 3, yet the
    // recalculation stops on the quantity key.
    sql(QStringLiteral("UPDATE charge_piece SET quantite = 0"));
    EXPECT_TRUE(recalculateLandedCosts(*module, inv).is("strmsgIncorrectQtyCharge"));
    // With the quantity back at 3, only the price fails now.
    sql(QStringLiteral("UPDATE charge_piece SET quantite = 3, prix_unitaire = 0"));
    EXPECT_TRUE(recalculateLandedCosts(*module, inv).is("strmsgIncorrectPriceCharge"));
    // The update command refills the one charge row from its invoice line and reports one line
    // changed.
    EXPECT_EQ(updateChargeQuantitiesPrices(*module, inv).lines, 1);
    ASSERT_TRUE(recalculateLandedCosts(*module, inv).ok());
    // 20 + 20 x 10 % = 22.
    EXPECT_DOUBLE_EQ(costPrices(inv)[0], 22);
}

TEST_F(LandedCosts, AnArticleOnTwoLinesGetsItsChargesPerLine)
{
    const QString inv = invoice({{QStringLiteral("A1"), 2, 100}, {QStringLiteral("A1"), 1, 50}});
    const int a = charge(QStringLiteral("A"), kModeUnitPrice);
    const int w = charge(QStringLiteral("W"), kModeWeight);
    // The line charge goes on both A1 lines, and each line keeps its own base.
    ASSERT_TRUE(addLineCharges(*module, inv, {a}).ok());
    setRate(inv, a, 10);
    ASSERT_TRUE(addGlobalCharges(*module, inv, {w}).ok());
    ASSERT_TRUE(setGlobalChargeAmount(*module, inv, globalRow(inv, w), 60).ok());
    ASSERT_TRUE(recalculateLandedCosts(*module, inv).ok());
    // Weight 3 on each line: 30 a line, 15 a unit on the first, 30 on the second.
    const QList<double> cost = costPrices(inv);
    EXPECT_DOUBLE_EQ(cost[0], 100 + 15 + (100 + 15) * 0.1);
    EXPECT_DOUBLE_EQ(cost[1], 50 + 30 + (50 + 30) * 0.1);
}

TEST_F(LandedCosts, ImportGoesOnPastArticlesWithoutChargesAndSaysWhatItAdded)
{
    const QString inv = invoice(
        {{QStringLiteral("A2"), 1, 10}, {QStringLiteral("A1"), 1, 10}, {QStringLiteral("A3"), 1, 10}});
    const int a = charge(QStringLiteral("A"), kModeUnitPrice);
    const int b = charge(QStringLiteral("B"), kModeUnitPrice);
    // A1 has A at 2.6 and B at 3, A3 has A at 4, and A2 has none. The invoice lines run A2, A1,
    // A3.
    sql(QStringLiteral(
            "INSERT INTO article_charge (ligne_id, charge_id, article_id, taux) VALUES (1, ?, 1, 2.6), "
            "(2, ?, 1, 3), (3, ?, 3, 4)"),
        {a, b, a});
    const ChargeImport first = importArticleCharges(*module, inv);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.added, 3);
    // The article without charges is named, and the import carries on to the others.
    EXPECT_EQ(first.withoutCharges, QStringList{QStringLiteral("A2")});
    const QList<InvoiceCharge> rows = invoiceLineCharges(*module, inv);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows[0].rate, 3); // 2.6 to the nearest whole number
    // A second run adds nothing: charges already on the invoice are not added again.
    EXPECT_EQ(importArticleCharges(*module, inv).added, 0);
}

TEST_F(LandedCosts, InvoiceStateAndLevelsGuardTheChargeCommands)
{
    const QString inv = invoice({{QStringLiteral("A1"), 1, 10}});
    const int g = charge(QStringLiteral("G"), kModeUnitPrice);
    ASSERT_TRUE(addGlobalCharges(*module, inv, {g}).ok());
    const int row = globalRow(inv, g);
    // Zero and negative amounts are refused by key.
    EXPECT_TRUE(setGlobalChargeAmount(*module, inv, row, 0).is("strmsgAmountNotPositive"));
    EXPECT_TRUE(setGlobalChargeAmount(*module, inv, row, -3).is("strmsgAmountNotPositive"));
    UserLevel = 3; // the amount of a global charge asks level 4 however it is typed
    EXPECT_THROW(setGlobalChargeAmount(*module, inv, row, 10), tdv::SilentAbort);
    EXPECT_THROW(addGlobalCharges(*module, inv, {g}), tdv::SilentAbort);
    UserLevel = 5;
    // This updates every invoice header in the table; this test has only one.
    sql(QStringLiteral("UPDATE Facture_Achat SET Bloque = ?"), {true});
    EXPECT_TRUE(setGlobalChargeAmount(*module, inv, row, 10).is("strmsgDebloquerPiece"));
    sql(QStringLiteral("UPDATE Facture_Achat SET Bloque = ?, Valider = ?"), {false, true});
    // Validation is checked here with the invoice unblocked.
    EXPECT_TRUE(addLineCharges(*module, inv, {g}).is("strmsgPieceValider"));
    EXPECT_TRUE(recalculateLandedCosts(*module, inv).is("strmsgPieceValider"));
    // None of the refused calls wrote an amount: the typed row is still 0.
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT montant_ht FROM charge_piece WHERE ligne_id = ?"), {row}).toDouble(), 0);
}

// ---- scans and links ----------------------------------------------------------------------

TEST_F(LandedCosts, ScansAreCheckedGifsOfAtMostFiftyThousandBytesStoredUnchanged)
{
    const QString inv = invoice({{QStringLiteral("A1"), 1, 10}});
    const QByteArray ok = gif(50000);
    ASSERT_EQ(ok.size(), 50000);
    // Exactly 50000 bytes is accepted, and the stored bytes come back as given.
    ASSERT_TRUE(storeInvoiceArchive(*module, inv, ok).ok());
    EXPECT_EQ(invoiceArchive(db(), inv).value(), ok);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray(100, 'x'));
    struct Case {
        QByteArray bytes;
        const char *key;
    };
    // 50001 bytes is over the limit, and a PNG signature is not a GIF. A GIF signature padded with
    // zeros is refused, so more than the signature is checked.
    const Case cases[] = {
        {gif(50001), "strmsgPictureNotHigher"},
        {png, "strmsgNotGif"},
        {QByteArray("GIF89a") + QByteArray(40, '\0'), "strmsgNotGif"}, // the signature alone
        {gif(2000, 65535, 65535), "strmsgNotGif"},                     // a canvas past the decoding limit
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(storeInvoiceArchive(*module, inv, c.bytes).is(c.key)) << c.key;
        // A link carrying a scan goes through the same check and gets the same key.
        EXPECT_TRUE(addInvoiceLink(*module, inv, {.linkedId = inv, .scan = c.bytes}).is(c.key)) << c.key;
    }
    // The refusals left the first archive in place and added no link.
    EXPECT_EQ(invoiceArchive(db(), inv).value(), ok);
    EXPECT_TRUE(invoiceLinks(db(), inv).isEmpty());

    // A second scan replaces the first: one row for the invoice.
    const QByteArray small = gif(300);
    ASSERT_TRUE(storeInvoiceArchive(*module, inv, small).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM archive_piece WHERE piece_id = ?"), {inv}).toInt(),
              1);
    EXPECT_EQ(invoiceArchive(db(), inv).value(), small);

    // From a file: the limit before reading, the bytes as they are.
    QTemporaryDir dir;
    // The 50001-byte file is built by gif() like the accepted one, so only its size sets it apart.
    for (const auto &[size, accepted] : {std::pair{50000, true}, std::pair{50001, false}}) {
        QFile f(dir.filePath(QString::number(size) + QStringLiteral(".gif")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gif(size));
        f.close();
        QByteArray read;
        EXPECT_EQ(readScanFile(f.fileName(), &read).ok(), accepted) << size;
        if (accepted)
            EXPECT_EQ(read, gif(size));
    }
}

TEST_F(LandedCosts, ArchiveStatesAndLinksFollowTheInvoices)
{
    const QString inv = invoice({{QStringLiteral("A1"), 1, 10}});
    const QString freight = invoice({{QStringLiteral("A2"), 1, 10}}, QStringLiteral("00000002"));
    const QString customs = invoice({{QStringLiteral("A2"), 1, 10}}, QStringLiteral("00000003"));
    // A validated invoice may receive its scan but not lose it.
    sql(QStringLiteral("UPDATE Facture_Achat SET Valider = ? WHERE Id_Facture = ?"), {true, inv});
    // Storing a scan is allowed on a validated invoice, while deleting it there is refused by key.
    ASSERT_TRUE(storeInvoiceArchive(*module, inv, gif(100)).ok());
    EXPECT_TRUE(deleteInvoiceArchive(*module, inv).is("strmsgPieceValider"));
    sql(QStringLiteral("UPDATE Facture_Achat SET Valider = ? WHERE Id_Facture = ?"), {false, inv});
    ASSERT_TRUE(deleteInvoiceArchive(*module, inv).ok());
    EXPECT_FALSE(invoiceArchive(db(), inv).has_value());

    // A link without a linked invoice id is refused.
    EXPECT_TRUE(addInvoiceLink(*module, inv, {.label = QStringLiteral("Fret")}).is("strmsgNumPiece"));
    ASSERT_TRUE(addInvoiceLink(*module, inv, {.linkedId = freight, .label = QStringLiteral("Fret")}).ok());
    ASSERT_TRUE(addInvoiceLink(*module, inv,
                               {.linkedId = customs, .label = QStringLiteral("Douane"), .scan = gif(120)})
                    .ok());
    QList<InvoiceLink> links = invoiceLinks(db(), inv);
    ASSERT_EQ(links.size(), 2);
    // The first link comes back first, and N02 is the number invoice() gave 00000002.
    EXPECT_EQ(links[0].number, QStringLiteral("N02"));
    EXPECT_EQ(links[0].supplier, QStringLiteral("Grossiste"));
    EXPECT_FALSE(links[0].hasScan);
    // The second link's scan is read back on its own; the list only says whether a link has one.
    EXPECT_EQ(invoiceLinkScan(db(), links[1].id), gif(120));
    // Edited without a new scan: the current one is kept.
    ASSERT_TRUE(
        editInvoiceLink(*module, inv, links[1].id, {.linkedId = customs, .label = QStringLiteral("D2")})
            .ok());
    EXPECT_EQ(invoiceLinkScan(db(), links[1].id), gif(120));
    // A link whose invoice went is not listed.
    sql(QStringLiteral("DELETE FROM Facture_Achat WHERE Id_Facture = ?"), {freight});
    links = invoiceLinks(db(), inv);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].label, QStringLiteral("D2"));
    // On a blocked invoice, deleting a link is refused by key.
    sql(QStringLiteral("UPDATE Facture_Achat SET Bloque = ? WHERE Id_Facture = ?"), {true, inv});
    EXPECT_TRUE(deleteInvoiceLink(*module, inv, links[0].id).is("strmsgDebloquerPiece"));
    // Level 2 cannot add a link and level 3 cannot store a scan; both throw SilentAbort.
    UserLevel = 2;
    EXPECT_THROW(addInvoiceLink(*module, inv, {.linkedId = customs}), tdv::SilentAbort);
    UserLevel = 3;
    EXPECT_THROW(storeInvoiceArchive(*module, inv, gif(100)), tdv::SilentAbort);
}

} // namespace landed_cost_tests
