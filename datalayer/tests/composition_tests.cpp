// Bills of materials, composed-article prices and landed-cost charges of an
// article: two plain articles and a composed one, written as units of work.

#include "datamodule_fixture.h"

#include "datalayer/articles/Composition.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

#include <gtest/gtest.h>

#include <limits>

using namespace tdv::data;

namespace {

// Fixture: three families, F1 and F3 at the top and F2 under F1, and three plain articles. AR0003
// is the one made into a composed article. Level 3 is set because writes refuse lower levels.
class Composition : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        UserLevel = 3;
        company().exec("INSERT INTO Famille (Code_famille, Libelle, parent, id) VALUES ('F1', 'Bois', 0, 1), "
                       "('F2', 'Planches', 1, 2), ('F3', 'Vis', 0, 3)");
        addArticle(1, "AR0001", "Planche", "F2", 12.5, 20);
        addArticle(2, "AR0002", "Vis", "F3", 0.1234, 0.25);
        addArticle(3, "AR0003", "Etagère", "F1", 40, 90);
    }
    void addArticle(int id, const char *code, const char *name, const char *family, double achat,
                    double vente)
    {
        // Margin 7 and calculation type 3 for every article. Stock is id * 10, so AR0001 has 10.
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Code_famille, Pu_achat_HT, "
            "Pu_Vente_HT, Marge, Type_Calcul, Compose, Stock_actuel) VALUES (?, ?, ?, ?, ?, ?, 7, 3, ?, ?)",
            {id, code, QString::fromUtf8(name), family, achat, vente, false, id * 10});
        // Each article also gets a Stocks row with the same Num_Ligne. The composed flag and the
        // prices live in both tables.
        company().exec(
            "INSERT INTO Stocks (Num_Ligne, Code_article, Compose, Pu_achat_HT, Pu_Vente_HT) VALUES "
            "(?, ?, ?, ?, ?)",
            {id, code, false, achat, vente});
    }
    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return company().scalar(sql, params);
    }
    // True only when both the Article row and its Stocks row carry the flag, so a change that
    // updates one table alone fails the check.
    bool composed(const char *code)
    {
        return value("SELECT Compose FROM Article WHERE Code_article = ?", {code}).toBool() &&
               value("SELECT S.Compose FROM Stocks S INNER JOIN Article A ON A.Num_Ligne = S.Num_Ligne WHERE "
                     "A.Code_article = ?",
                     {code})
                   .toBool();
    }
    // Each element becomes "code x quantity" with the number formatted by arg, so 2 gives
    // "AR0001x2" and 0 gives "AR0002x0".
    QStringList elements(const char *code)
    {
        QStringList out;
        for (const BomElement &e : bomElements(company(), code))
            out << QStringLiteral("%1x%2").arg(e.codeElement).arg(e.quantite);
        return out;
    }
    // Journal entry types, in the order they were numbered.
    QStringList journal()
    {
        QStringList out;
        for (const QVariantList &r : company().rows("SELECT Transaction_type FROM Trans ORDER BY Numero"))
            out << r.value(0).toString();
        return out;
    }
};

TEST_F(Composition, ElementsAreRefusedForWhatTheyAreAndTheFlagFollowsTheRows)
{
    struct Case {
        const char *element;
        double quantity;
        BomChange expected;
    };
    // Applied in order. The first row makes AR0001 an element, so the third row, with another
    // quantity, is a duplicate. An article cannot be its own element. Negative and NaN quantities
    // are refused.
    const Case cases[] = {
        {"AR0001", 2, BomChange::Done},
        {"AR0003", 1, BomChange::SelfElement},
        {"AR0001", 5, BomChange::AlreadyElement},
        {"AR9999", 1, BomChange::UnknownElement},
        {"AR0002", -1, BomChange::BadQuantity},
        {"AR0002", std::numeric_limits<double>::quiet_NaN(), BomChange::BadQuantity},
        {"AR0002", 0, BomChange::Done}, // a quantity of 0 is the dialog's question, not a refusal
    };
    for (const Case &c : cases)
        EXPECT_EQ(addBomElement(*module, "AR0003", c.element, c.quantity), c.expected) << c.element;
    // Only the two accepted additions are stored, and the article is flagged composed in both
    // tables.
    EXPECT_EQ(elements("AR0003"), (QStringList{"AR0001x2", "AR0002x0"}));
    EXPECT_TRUE(composed("AR0003"));
    EXPECT_FALSE(composed("AR0001"));
    // An unknown composed article is reported apart from an unknown element.
    EXPECT_EQ(addBomElement(*module, "AR0404", "AR0001", 1), BomChange::UnknownArticle);

    // The quantity alone may change; the element may not become one already there.
    const QList<BomElement> rows = bomElements(company(), "AR0003");
    // Keeping the same element code with a new quantity is allowed.
    EXPECT_EQ(modifyBomElement(*module, rows[0].numLigne, "AR0001", 3), BomChange::Done);
    EXPECT_EQ(modifyBomElement(*module, rows[1].numLigne, "AR0001", 1), BomChange::AlreadyElement);
    EXPECT_EQ(modifyBomElement(*module, rows[1].numLigne, "AR0003", 1), BomChange::SelfElement);
    // A row number that does not exist gives RowGone.
    EXPECT_EQ(modifyBomElement(*module, 999, "AR0002", 1), BomChange::RowGone);
    EXPECT_EQ(elements("AR0003"), (QStringList{"AR0001x3", "AR0002x0"}));

    // Removing the first keeps the article composed; removing the last clears both flags.
    bool last = true;
    // last reports whether the removed row was the article's final element.
    EXPECT_EQ(removeBomElement(*module, rows[0].numLigne, &last), BomChange::Done);
    EXPECT_FALSE(last);
    EXPECT_TRUE(composed("AR0003"));
    EXPECT_EQ(removeBomElement(*module, rows[1].numLigne, &last), BomChange::Done);
    EXPECT_TRUE(last);
    EXPECT_FALSE(value("SELECT Compose FROM Article WHERE Code_article = 'AR0003'").toBool());
    EXPECT_FALSE(value("SELECT Compose FROM Stocks WHERE Num_Ligne = 3").toBool());
    // A row already removed gives RowGone.
    EXPECT_EQ(removeBomElement(*module, rows[1].numLigne), BomChange::RowGone);
    // Additions and modifications journal nothing. Removing an element writes one entry, and
    // removing the final element writes the emptied entry instead. The double space is part of the
    // expected text.
    EXPECT_EQ(journal(), (QStringList{QStringLiteral("Elément retiré de  AR0003"),
                                      QStringLiteral("Nomenclature vidée : AR0003")}));
}

TEST_F(Composition, ElementsOfOneArticleLeaveTheOthersAlone)
{
    // AR0001 is now an element of two articles.
    ASSERT_EQ(addBomElement(*module, "AR0003", "AR0001", 1), BomChange::Done);
    ASSERT_EQ(addBomElement(*module, "AR0002", "AR0001", 4), BomChange::Done);
    const QList<BomElement> shelf = bomElements(company(), "AR0003");
    ASSERT_EQ(shelf.size(), 1);
    // An element row carries the element's own name, purchase price and stock (10, from id * 10).
    EXPECT_EQ(shelf[0].nomArticle, QStringLiteral("Planche"));
    EXPECT_DOUBLE_EQ(shelf[0].puAchatHt, 12.5);
    EXPECT_DOUBLE_EQ(shelf[0].stockActuel, 10);
    // Codes are exact: another letter case is another article.
    EXPECT_EQ(addBomElement(*module, "AR0003", "ar0001", 1), BomChange::UnknownElement);
    // Removing AR0003's only element clears AR0003's flags. AR0002's composition is not touched.
    EXPECT_EQ(removeBomElement(*module, shelf[0].numLigne), BomChange::Done);
    EXPECT_FALSE(composed("AR0003"));
    EXPECT_TRUE(composed("AR0002"));
    EXPECT_EQ(elements("AR0002"), QStringList{"AR0001x4"});
}

TEST_F(Composition, WritesNeedLevelThreeAndAFreeTableAndLeaveNothingHalfDone)
{
    // Level 2 is below the level that writes need.
    UserLevel = 2;
    // Each write aborts silently before touching a row, so both tables stay empty.
    EXPECT_THROW(addBomElement(*module, "AR0003", "AR0001", 1), tdv::SilentAbort);
    EXPECT_THROW(setArticleChargeRate(*module, 1, 5), tdv::SilentAbort);
    EXPECT_THROW(addArticleCharge(*module, 3, 4), tdv::SilentAbort);
    EXPECT_THROW(importFamilyCharges(*module, 3), tdv::SilentAbort);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(value("SELECT COUNT(*) FROM Compose").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM article_charge").toInt(), 0);

    // Another workstation writing the bill of materials: refused at once,
    // the article untouched.
    UserLevel = 3;
    QProcess holder;
    // The helper process locks the Compose table of the company file and prints LOCKED. Waiting
    // for that line ensures the lock is held before the write is tried.
    holder.start(QStringLiteral(LOCK_HOLDER_PATH), {folder->companyPath(), QStringLiteral("Compose")});
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(QString::fromUtf8(holder.readAllStandardOutput()).trimmed(), QStringLiteral("LOCKED"));
    try {
        // The busy table raises TableBusy to the caller instead of waiting.
        addBomElement(*module, "AR0003", "AR0001", 1);
        ADD_FAILURE() << "the busy table was not refused";
    } catch (const tdv::db::EngineError &e) {
        EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
    }
    holder.kill();
    holder.waitForFinished(5000);
    // Killing the holder is not enough. The test waits until its lock is released, or the next
    // addition would find the table still busy.
    tdv::test::awaitReleaseOfDeadHolder(QStringLiteral("Compose"));
    // The refused addition left the article uncomposed.
    EXPECT_FALSE(composed("AR0003"));
    EXPECT_EQ(addBomElement(*module, "AR0003", "AR0001", 1), BomChange::Done);
}

TEST_F(Composition, AFailingStepLeavesTheElementsFlagsAndPricesAsTheyWere)
{
    ASSERT_EQ(addBomElement(*module, "AR0003", "AR0001", 2), BomChange::Done);
    const int first = bomElements(company(), "AR0003")[0].numLigne;
    // The summary row refuses every change: each unit stops after its first write.
    tdv::test::refuseStatements(company(), "refuse", "BEFORE UPDATE ON Stocks", "refused");
    const std::function<void()> units[] = {
        [&] { addBomElement(*module, "AR0002", "AR0001", 1); },
        [&] { removeBomElement(*module, first); },
        [&] { copyComposedPrices(*module, "AR0003", true, true); },
    };
    for (const auto &unit : units)
        EXPECT_THROW(unit(), tdv::db::EngineError);
    // After three failures the elements, both flags, the price, the calculation type and the
    // journal are as before. Each unit's earlier writes were undone with it.
    EXPECT_EQ(elements("AR0003"), QStringList{"AR0001x2"});
    EXPECT_TRUE(elements("AR0002").isEmpty());
    EXPECT_TRUE(value("SELECT Compose FROM Article WHERE Num_Ligne = 3").toBool());
    EXPECT_FALSE(value("SELECT Compose FROM Article WHERE Num_Ligne = 2").toBool());
    EXPECT_DOUBLE_EQ(value("SELECT Pu_achat_HT FROM Article WHERE Num_Ligne = 3").toDouble(), 40);
    EXPECT_EQ(value("SELECT Type_Calcul FROM Article WHERE Num_Ligne = 3").toInt(), 3);
    EXPECT_TRUE(journal().isEmpty());
    // The locks went with the failures.
    tdv::test::dropRefusal(company(), "refuse");
    // Once the trigger is dropped, the same removal succeeds, so no lock was left behind by the
    // failures.
    EXPECT_EQ(removeBomElement(*module, first), BomChange::Done);
}

TEST_F(Composition, ComposedPricesAddUpRoundedProductsAndCopyIntoTheArticle)
{
    // No element: sums of 0, differences minus the article's prices.
    ComposedPrices p = composedPrices(company(), "AR0003");
    EXPECT_EQ(p.elementsAchat, tdv::db::Currency());
    EXPECT_EQ(p.differenceAchat(), tdv::db::Currency::fromDouble(-40));
    EXPECT_EQ(p.differenceVente(), tdv::db::Currency::fromDouble(-90));

    ASSERT_EQ(addBomElement(*module, "AR0003", "AR0001", 2), BomChange::Done);
    ASSERT_EQ(addBomElement(*module, "AR0003", "AR0002", 3.5), BomChange::Done);
    p = composedPrices(company(), "AR0003");
    // 2 x 12.5 + 3.5 x 0.1234 (0.4319); 2 x 20 + 3.5 x 0.25
    EXPECT_EQ(p.elementsAchat, tdv::db::Currency::fromDouble(25.4319));
    EXPECT_EQ(p.elementsVente, tdv::db::Currency::fromDouble(40.875));
    // The sale difference is 40.875 - 90 = -49.125.
    EXPECT_EQ(p.differenceVente(), tdv::db::Currency::fromDouble(-49.125));

    struct Case {
        bool purchase, sale;
        double achat, vente, marge;
    };
    // Sale only: the purchase price stays and the margin follows it.
    const Case saleOnly{false, true, 40, 40.875, (40.875 - 40) * 100 / 40};
    ASSERT_TRUE(copyComposedPrices(*module, "AR0003", saleOnly.purchase, saleOnly.sale));
    EXPECT_DOUBLE_EQ(value("SELECT Pu_achat_HT FROM Article WHERE Num_Ligne = 3").toDouble(), saleOnly.achat);
    EXPECT_DOUBLE_EQ(value("SELECT Pu_Vente_HT FROM Article WHERE Num_Ligne = 3").toDouble(), saleOnly.vente);
    EXPECT_DOUBLE_EQ(value("SELECT Marge FROM Article WHERE Num_Ligne = 3").toDouble(), saleOnly.marge);
    // Copying the prices sets the calculation type from 3 to 1.
    EXPECT_EQ(value("SELECT Type_Calcul FROM Article WHERE Num_Ligne = 3").toInt(), 1);
    // The Stocks row takes the new sale price too.
    EXPECT_DOUBLE_EQ(value("SELECT Pu_Vente_HT FROM Stocks WHERE Num_Ligne = 3").toDouble(), 40.875);
    // Copying with neither price, or for an unknown article, returns false and writes nothing.
    EXPECT_FALSE(copyComposedPrices(*module, "AR0003", false, false));
    EXPECT_FALSE(copyComposedPrices(*module, "AR0404", true, true));
    // Only the one successful copy wrote a journal entry.
    EXPECT_EQ(journal().size(), 1);

    // A purchase price of 0 leaves the margin as it was.
    company().exec("UPDATE Article SET Pu_achat_HT = 0, Pu_Vente_HT = 0 WHERE Code_article IN ('AR0001', "
                   "'AR0002')");
    // The elements now cost 0, so the purchase copy gives 0. The margin, which would divide by it,
    // keeps its 2.1875.
    ASSERT_TRUE(copyComposedPrices(*module, "AR0003", true, false));
    EXPECT_DOUBLE_EQ(value("SELECT Pu_achat_HT FROM Article WHERE Num_Ligne = 3").toDouble(), 0);
    EXPECT_DOUBLE_EQ(value("SELECT Marge FROM Article WHERE Num_Ligne = 3").toDouble(), saleOnly.marge);
    // The elements' own rows are untouched.
    EXPECT_DOUBLE_EQ(value("SELECT Marge FROM Article WHERE Num_Ligne = 1").toDouble(), 7);
}

TEST_F(Composition, ChargesNeedTheirDistributionValueAndRatesAboveZero)
{
    // Seeded charges: 1 "Volume", 2 "Poids", 4 by unit price; the mode's
    // letter case does not matter.
    company().exec("UPDATE Article SET VOLUME = 0, POID_BRUT = 0");
    // Charge 7's distribution mode is stored in lower case.
    common().exec("UPDATE charge SET Repartir_charge = 'poids' WHERE Charge_id = 7");
    struct Case {
        int article, charge;
        ChargeAdd expected;
    };
    // A charge distributed by volume or by weight needs that value on the article. The article
    // holds 0 for both here. A charge attached twice is reported, not added again.
    const Case cases[] = {
        {3, 1, ChargeAdd::NeedsVolume},    {3, 2, ChargeAdd::NeedsGrossWeight},
        {3, 4, ChargeAdd::Added},          {3, 4, ChargeAdd::AlreadyAttached},
        {3, 99, ChargeAdd::UnknownCharge}, {404, 4, ChargeAdd::UnknownArticle},
    };
    for (const Case &c : cases)
        EXPECT_EQ(addArticleCharge(*module, c.article, c.charge), c.expected) << c.article << "/" << c.charge;
    // Once volume and gross weight are set, the same two charges attach.
    company().exec("UPDATE Article SET VOLUME = 0.5, POID_BRUT = 3 WHERE Num_Ligne = 3");
    EXPECT_EQ(addArticleCharge(*module, 3, 1), ChargeAdd::Added);
    EXPECT_EQ(addArticleCharge(*module, 3, 2), ChargeAdd::Added);
    // An unfiled supplier-invoice entry holds charge 5 for article 1.
    company().exec(
        "INSERT INTO charge_piece (ligne_id, charge_id, piece_id, article_id, code_piece, type_charge) "
        "VALUES (1, 5, '', 1, 'FF', 'L')");
    // Charge 5 already sits on an unfiled document for article 1. The addition is reported as
    // recorded there, and the article's own list below stays empty.
    EXPECT_EQ(addArticleCharge(*module, 1, 5), ChargeAdd::RecordedUnfiled);

    // Listed in the order attached: charge 4 first, then charges 1 and 2.
    QList<ArticleCharge> charges = articleCharges(*module, 3);
    ASSERT_EQ(charges.size(), 3);
    EXPECT_EQ(charges[0].chargeName, QStringLiteral("Assurance transport"));
    EXPECT_EQ(charges[0].categoryName, QStringLiteral("Assurance"));
    EXPECT_EQ(charges[1].chargeId, 1);
    EXPECT_TRUE(articleCharges(*module, 1).isEmpty());

    const struct {
        double rate;
        RateChange expected;
        double stored;
    } rates[] = {
        {2.5, RateChange::Changed, 2.5}, {0, RateChange::Refused, 2.5},
        {-4, RateChange::Refused, 2.5},  {std::numeric_limits<double>::quiet_NaN(), RateChange::Refused, 2.5},
        {150, RateChange::Changed, 150},
    };
    for (const auto &r : rates) {
        EXPECT_EQ(setArticleChargeRate(*module, charges[0].ligneId, r.rate), r.expected) << r.rate;
        EXPECT_DOUBLE_EQ(articleCharges(*module, 3)[0].taux, r.stored) << r.rate;
    }
    // A charge line that does not exist gives RowGone.
    EXPECT_EQ(setArticleChargeRate(*module, 999, 3), RateChange::RowGone);

    // A charge a document uses stays; another goes.
    company().exec(
        "INSERT INTO charge_piece (ligne_id, charge_id, piece_id, article_id, code_piece, type_charge) "
        "VALUES (2, 1, 'FF0001', 3, 'FF', 'L')");
    // Charge 1 is used by document FF0001 for article 3, so its removal aborts.
    EXPECT_THROW(removeArticleCharge(*module, 1, 3), tdv::SilentAbort);
    // Charge 4 is used by no document and goes without error.
    removeArticleCharge(*module, 4, 3);
    charges = articleCharges(*module, 3);
    ASSERT_EQ(charges.size(), 2);
    EXPECT_EQ(charges[0].chargeId, 1);
    EXPECT_EQ(charges[1].chargeId, 2);
}

TEST_F(Composition, ChargePickListNamesEachChargeWithItsCategory)
{
    // Each pick-list row holds the charge id, the charge name and its category, and charge 1 comes
    // first.
    const auto rows = common().rows(chargePickerSql());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), (QVariantList{1, QStringLiteral("Fret maritime"), QStringLiteral("Transport")}));
    // The SQL is built at call time from Language, so language 2 renames the third column.
    Language = 2;
    QSqlQuery q = common().run(chargePickerSql());
    EXPECT_EQ(q.record().fieldName(2), QStringLiteral("Category"));
}

TEST_F(Composition, FamilyChargesComeFromTheTopFamilyOnce)
{
    // AR0001 is in F2, whose parent is F1: F1's charges are imported, not F2's.
    company().exec(
        "INSERT INTO famille_charge (ligne_id, charge_id, famille_id, taux) VALUES (1, 4, 1, 2.5), "
        "(2, 5, 1, 10), (3, 6, 2, 7)");
    company().exec("INSERT INTO article_charge (ligne_id, charge_id, article_id, taux) VALUES (1, 5, 1, 3)");
    // Article 1 is in F2, whose parent is F1. Only F1's charges 4 and 5 are candidates, and 5 is
    // already attached, so one charge is added.
    EXPECT_EQ(importFamilyCharges(*module, 1), 1);
    const QList<ArticleCharge> charges = articleCharges(*module, 1);
    ASSERT_EQ(charges.size(), 2);
    EXPECT_EQ(charges[0].chargeId, 5);
    EXPECT_DOUBLE_EQ(charges[0].taux, 3); // an attached charge keeps its own rate
    EXPECT_EQ(charges[1].chargeId, 4);
    EXPECT_DOUBLE_EQ(charges[1].taux, 2.5);
    // A second import adds nothing.
    EXPECT_EQ(importFamilyCharges(*module, 1), 0);
    // A family with no charges and an article without a family add nothing.
    EXPECT_EQ(importFamilyCharges(*module, 2), 0);
    company().exec("UPDATE Article SET Code_famille = '' WHERE Num_Ligne = 3");
    EXPECT_EQ(importFamilyCharges(*module, 3), 0);
    // Only article 1's two charges exist, so neither import wrote a row.
    EXPECT_EQ(value("SELECT COUNT(*) FROM article_charge").toInt(), 2);
}

TEST_F(Composition, OnlyArticlesOfAnExistingFamilyCanBeChosen)
{
    // Article 2 now points at a family that is not in Famille.
    company().exec("UPDATE Article SET Code_famille = 'GONE' WHERE Num_Ligne = 2");
    const auto plank = elementCandidate(company(), "AR0001");
    ASSERT_TRUE(plank.has_value());
    EXPECT_EQ(plank->nomArticle, QStringLiteral("Planche"));
    EXPECT_DOUBLE_EQ(plank->puAchatHt, 12.5);
    // An article of a missing family, like an unknown code, is not offered as an element.
    EXPECT_FALSE(elementCandidate(company(), "AR0002").has_value());
    EXPECT_FALSE(elementCandidate(company(), "AR0404").has_value());
}

} // namespace
