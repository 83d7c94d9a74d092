// Article families: the tree, codes and taxes that follow into the
// articles, deletion, the list and the landed-cost charges.

#include "datalayer/articles/Families.h"
#include "datamodule_fixture.h"
#include "platform/db/dataset/Query.h"
#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

using namespace tdv::data;

namespace {

// Families:  1 Outillage (FA01)          4 Bois (FA04)
//              2 Électrique (FA02)
//                3 Perceuses (FA03)
class FamiliesTest : public DataModuleTest {
protected:
    // Builds the tree drawn above and five articles: A1, A2 and A5 hang on family 1's code, A3 on
    // the sub-family FA02 and A4 on FA04. Families 1 to 3 carry tax 1 and family 4 carries tax 2.
    // Each article's tax code and rate are stored as given, so the tests can tell the rows a
    // routine rewrote from the rows it left alone.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        create();
        // Tests that expect a SilentAbort lower this to 3 or 2; at 5 every routine these tests
        // call goes through.
        UserLevel = 5;
        family(1, "FA01", "Outillage", 0, 1);
        family(2, "FA02", "Électrique", 1, 1);
        family(3, "FA03", "Perceuses", 2, 1);
        family(4, "FA04", "Bois", 0, 2);
        article(1, "A1", "FA01", 1, 20);
        article(2, "A2", "FA01", 1, 20);
        article(3, "A3", "FA02", 1, 20);
        article(4, "A4", "FA04", 2, 10);
        article(5, "A5", "fa01", 1, 20); // the code typed in other letters
    }
    // Writes the row straight into Famille, past createFamily's checks, so ids and parents are
    // exactly those of the drawing; a parent of 0 makes a top-level family.
    void family(int id, const char *code, const char *label, int parent, int tax)
    {
        company().exec(
            QStringLiteral(
                "INSERT INTO Famille (id, Code_famille, Libelle, parent, Code_Taxe) VALUES (?, ?, ?, ?, ?)"),
            {id, QString::fromLatin1(code), QString::fromUtf8(label), parent, tax});
    }
    // The rate is stored as passed and is not looked up from the tax code, so a later routine that
    // rewrites it is plainly visible.
    void article(int id, const char *code, const char *family, int tax, double rate)
    {
        company().exec(
            QStringLiteral(
                "INSERT INTO Article (Num_Ligne, Code_article, Code_famille, code_taxe, Taux_Taxe) "
                "VALUES (?, ?, ?, ?, ?)"),
            {id, QString::fromLatin1(code), QString::fromLatin1(family), tax, rate});
    }
    QString articleFamily(const char *code)
    {
        return company()
            .scalar(QStringLiteral("SELECT Code_famille FROM Article WHERE Code_article = ?"),
                    {QString::fromLatin1(code)})
            .toString();
    }
    // Returns the tax code and the rate as one list, so a test can compare both in a single
    // assertion; the article must exist, since only the first row is read.
    QVariantList articleTax(const char *code)
    {
        const auto rows =
            company().rows(QStringLiteral("SELECT code_taxe, Taux_Taxe FROM Article WHERE Code_article = ?"),
                           {QString::fromLatin1(code)});
        return {rows.front().value(0).toInt(), rows.front().value(1).toDouble()};
    }
    // Gives 0 for a top-level family.
    int parentOf(int id)
    {
        return company().scalar(QStringLiteral("SELECT parent FROM Famille WHERE id = ?"), {id}).toInt();
    }
    // A failed read is recorded as a test failure and yields a default-constructed value.
    FamilyValues values(int id)
    {
        FamilyValues v;
        EXPECT_TRUE(readFamily(company(), id, v));
        return v;
    }
    // Leaves exactly n connected users. Every existing user is marked disconnected, the rows
    // numbered 900 and up from an earlier call are removed, and then n connected users are added
    // from number 900. The rename test uses 2 and then 1.
    void connectUsers(int n)
    {
        common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
        common().exec(QStringLiteral("DELETE FROM users WHERE Number >= 900"));
        for (int i = 0; i < n; ++i)
            common().exec(
                QStringLiteral("INSERT INTO users (Number, UserName, Level, Connected) VALUES (?, ?, 5, ?)"),
                {900 + i, QStringLiteral("u%1").arg(i), true});
    }
};

TEST_F(FamiliesTest, ReparentingIsRefusedUnderItselfOrItsDescendants)
{
    struct Case {
        int id, target;
        const char *refusal; // empty: done
        int parentAfter;
    };
    // The rows run in order on the same tree. After {3, 4} moves Perceuses under Bois, family 3 is
    // no longer below family 1, so the last row may put 1 under 3. A refused move leaves the
    // parent as it was, which is 0 for family 1; target 99 is no family.
    const Case cases[] = {
        {1, 1, "strmsgParentIsDescendant", 0}, // onto itself
        {1, 2, "strmsgParentIsDescendant", 0}, // onto its child
        {1, 3, "strmsgParentIsDescendant", 0}, // onto its grandchild
        {1, 99, "strmsgMustHaveParent", 0},
        {3, 4, "", 4}, // onto another branch
        {2, 0, "", 0}, // to the top level
        {1, 3, "", 3}, // 3 now lies under 4, not under 1
    };
    for (const Case &k : cases) {
        EXPECT_EQ(reparentFamily(company(), k.id, k.target).refusal.key, QLatin1String(k.refusal))
            << k.id << " -> " << k.target;
        EXPECT_EQ(parentOf(k.id), k.parentAfter) << k.id << " -> " << k.target;
    }
}

// With 2 users connected, the new code is refused and neither the family nor its articles change.
// With 1 user, "ou01" is stored upper-cased as OU01. The articles whose family code equals FA01 in
// any letter case, A1, A2 and A5, are rewritten, hence the count of 3.
TEST_F(FamiliesTest, RenamingACodeRewritesItsArticlesOnlyAndOnlyWhenAlone)
{
    FamilyValues v = values(1);
    v.code = QStringLiteral("ou01");

    connectUsers(2);
    EXPECT_EQ(saveFamily(*module, 1, v).refusal.key, QStringLiteral("strmsgChangeId"));
    EXPECT_EQ(values(1).code, QStringLiteral("FA01"));
    EXPECT_EQ(articleFamily("A1"), QStringLiteral("FA01"));

    connectUsers(1);
    const FamilyResult out = saveFamily(*module, 1, v);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.articles, 3);
    EXPECT_EQ(values(1).code, QStringLiteral("OU01"));
    EXPECT_EQ(articleFamily("A1"), QStringLiteral("OU01"));
    EXPECT_EQ(articleFamily("A2"), QStringLiteral("OU01"));
    EXPECT_EQ(articleFamily("A5"), QStringLiteral("OU01"));
    EXPECT_EQ(articleFamily("A3"), QStringLiteral("FA02")); // a sub-family keeps its own code
    EXPECT_EQ(articleFamily("A4"), QStringLiteral("FA04"));

    // A code another family has is refused and nothing moves.
    v.code = QStringLiteral("FA04");
    EXPECT_EQ(saveFamily(*module, 1, v).refusal.key, QStringLiteral("strmsgCategoryIdUsed"));
    EXPECT_EQ(articleFamily("A1"), QStringLiteral("OU01"));
}

// Keep stores the new tax on the family only, so A1 still has 1 and 20. Update gives tax code 3
// and its rate 5.5 to the three articles on family 1's code, A5 included; A3 on the sub-family and
// A4 keep theirs.
TEST_F(FamiliesTest, ChangingTheTaxGivesItsArticlesBothCodeAndRate)
{
    FamilyValues v = values(1);
    v.taxCode = 2; // 10 %
    ASSERT_TRUE(saveFamily(*module, 1, v, FamilyTaxToArticles::Keep).ok());
    EXPECT_EQ(articleTax("A1"), (QVariantList{1, 20.0}));

    v.taxCode = 3; // 5.5 %
    const FamilyResult out = saveFamily(*module, 1, v, FamilyTaxToArticles::Update);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.articles, 3);
    EXPECT_EQ(articleTax("A1"), (QVariantList{3, 5.5}));
    EXPECT_EQ(articleTax("A2"), (QVariantList{3, 5.5}));
    EXPECT_EQ(articleTax("A3"), (QVariantList{1, 20.0}));
    EXPECT_EQ(articleTax("A4"), (QVariantList{2, 10.0}));

    // The card's own update button: the family's tax as it is stored.
    company().exec(QStringLiteral("UPDATE Famille SET Code_Taxe = 4 WHERE id = 4"));
    // Takes the tax stored on the family, here 4, written behind the card's back, and returns how
    // many articles it rewrote. Only A4 is on FA04, and it gets code 4 with rate 2.1.
    EXPECT_EQ(updateArticlesTaxOfFamily(*module, QStringLiteral("FA04")), 1);
    EXPECT_EQ(articleTax("A4"), (QVariantList{4, 2.1}));
}

TEST_F(FamiliesTest, CreatingChecksTheValues)
{
    // The fourth value is the tax code and the seventh the parent, 4; the new id lies past the
    // fixture's highest id, 4.
    FamilyValues v{QStringLiteral("FA05"), QStringLiteral("Jardin"), {}, 1, {}, {}, 4};
    const FamilyResult out = createFamily(*module, v);
    ASSERT_TRUE(out.ok());
    EXPECT_GT(out.id, 4);
    EXPECT_EQ(values(out.id).parent, 4);
    struct Case {
        FamilyValues v;
        const char *refusal; // empty: done
    };
    // Each row breaks one rule on top of an otherwise valid FA06. "fa05" clashes with the FA05
    // just created despite its letter case, a code of a single space counts as empty, a tax of 0
    // counts as none, and parent 77 does not exist. Rows without a seventh value have parent 0,
    // the top level.
    const Case cases[] = {
        {{QStringLiteral("fa05"), QStringLiteral("Autre"), {}, 1}, "strmsgCategoryIdUsed"},
        {{QStringLiteral("FA01"), QStringLiteral("Autre"), {}, 1}, "strmsgCategoryIdUsed"},
        {{QStringLiteral(" "), QStringLiteral("Autre"), {}, 1}, "strmsgEnterCategoryId"},
        {{QStringLiteral("FA06"), QStringLiteral(""), {}, 1}, "strmsgEnterCategoryName"},
        {{QStringLiteral("FA06"), QStringLiteral("Autre"), {}, 0}, "strmsgEnterCategoryTax"},
        {{QStringLiteral("FA06"), QStringLiteral("Autre"), {}, 1, {}, {}, 77}, "strmsgMustHaveParent"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(createFamily(*module, k.v).refusal.key, QLatin1String(k.refusal)) << k.v.code.toStdString();
    // Shows that no refused row left a family behind.
    EXPECT_EQ(familyIdOf(company(), QStringLiteral("FA06")), 0);
}

TEST_F(FamiliesTest, DeletingReattachesSubFamiliesToTheParent)
{
    // The IN list matches the codes exactly, so A5, stored as fa01, survives this delete.
    company().exec(QStringLiteral("DELETE FROM Article WHERE Code_famille IN ('FA01', 'FA02')"));
    // An article whose family code differs only in letter case still holds its family.
    EXPECT_EQ(deleteFamily(*module, 1).refusal.key, QStringLiteral("strmsgDeletetingNotAllowed"));
    company().exec(QStringLiteral("DELETE FROM Article WHERE Code_famille = 'fa01'"));
    // A charge on family 2, which must disappear with that family, as the count below shows.
    company().exec(QStringLiteral(
        "INSERT INTO famille_charge (ligne_id, charge_id, famille_id, taux) VALUES (1, 1, 2, 3)"));

    // Family 3 moves up to 2's own parent, family 1.
    ASSERT_TRUE(deleteFamily(*module, 2).ok()); // middle of the branch
    EXPECT_EQ(parentOf(3), 1);
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT COUNT(*) FROM famille_charge")).toInt(), 0);

    // Family 1 had parent 0, so family 3 becomes top level; family 4 was top level already.
    ASSERT_TRUE(deleteFamily(*module, 1).ok()); // top level: its children become top-level
    EXPECT_EQ(parentOf(3), 0);
    EXPECT_EQ(parentOf(4), 0);

    // A family with articles stays.
    EXPECT_EQ(deleteFamily(*module, 4).refusal.key, QStringLiteral("strmsgDeletetingNotAllowed"));
    EXPECT_EQ(familyIdOf(company(), QStringLiteral("FA04")), 4);

    // At level 3 the call throws before any change, so FA03 is still found afterwards.
    UserLevel = 3;
    EXPECT_THROW(deleteFamily(*module, 3), tdv::SilentAbort);
    EXPECT_EQ(familyIdOf(company(), QStringLiteral("FA03")), 3);
}

TEST_F(FamiliesTest, TheListShowsParentAndTaxAndSortsBothWays)
{
    tdv::db::Query q;
    // Passing false sorts descending, so the codes run FA04 to FA01. FamilleParente holds the
    // parent's label, empty at top level. Taux holds the rate of the family's tax: 10 for Bois on
    // tax 2, and 20 for the rest on tax 1.
    openFamilyList(q, *module, familyListSortColumn(QStringLiteral("Code_famille")), false);
    QStringList codes, parents;
    QList<double> rates;
    for (q.first(); !q.eof(); q.next()) {
        codes << q.fieldByName(QStringLiteral("Code_famille"))->asString();
        parents << q.fieldByName(QStringLiteral("FamilleParente"))->asString();
        rates << q.fieldByName(QStringLiteral("Taux"))->asFloat();
    }
    EXPECT_EQ(codes, (QStringList{"FA04", "FA03", "FA02", "FA01"}));
    EXPECT_EQ(parents, (QStringList{"", QString::fromUtf8("Électrique"), "Outillage", ""}));
    EXPECT_EQ(rates, (QList<double>{10, 20, 20, 20}));

    // Passing true sorts ascending, so by label Bois comes first.
    openFamilyList(q, *module, familyListSortColumn(QStringLiteral("Libelle")), true);
    q.first();
    EXPECT_EQ(q.fieldByName(QStringLiteral("Code_famille"))->asString(), QStringLiteral("FA04"));
    // Anything not offered as a sort column orders by code.
    openFamilyList(q, *module, QStringLiteral("1; DROP TABLE Famille"), true);
    q.first();
    // The code order is ascending here, so FA01 leads.
    EXPECT_EQ(q.fieldByName(QStringLiteral("Code_famille"))->asString(), QStringLiteral("FA01"));
    // familyListSortColumn maps only the offered names; Compte_Vente is not one of them and maps
    // to an empty string.
    EXPECT_TRUE(familyListSortColumn(QStringLiteral("Compte_Vente")).isEmpty());
}

TEST_F(FamiliesTest, ChargesGoToTopLevelFamiliesOnceEach)
{
    // Lists a family's charge rows as line id, charge id and rate, ordered by line id.
    const auto chargeRows = [this](int familyId) {
        QList<QVariantList> out;
        for (const QVariantList &r :
             company().rows(QStringLiteral("SELECT ligne_id, charge_id, taux FROM famille_charge WHERE "
                                           "famille_id = ? ORDER BY ligne_id"),
                            {familyId}))
            out << QVariantList{r.value(0).toInt(), r.value(1).toInt(), r.value(2).toDouble()};
        return out;
    };
    // Family 2 has a parent, so it takes no charge and nothing is written.
    EXPECT_EQ(attachFamilyCharges(*module, 2, {1}).refusal.key,
              QStringLiteral("strmsgAddChargeFamilleRacine"));
    EXPECT_TRUE(chargeRows(2).isEmpty());

    // The repeated charge 1 is added once, giving 2 rows; the articles field counts the rows
    // added. Charge 2, already on family 1, adds 0, while family 4 may still take charge 2. Line
    // ids run on across families: 1, 2, then 3.
    EXPECT_EQ(attachFamilyCharges(*module, 1, {1, 2, 1}).articles, 2);
    EXPECT_EQ(attachFamilyCharges(*module, 1, {2}).articles, 0);
    EXPECT_EQ(attachFamilyCharges(*module, 4, {2}).articles, 1);
    EXPECT_EQ(chargeRows(1), (QList<QVariantList>{{1, 1, 0.0}, {2, 2, 0.0}}));
    EXPECT_EQ(chargeRows(4), (QList<QVariantList>{{3, 2, 0.0}}));

    EXPECT_TRUE(setFamilyChargeRate(*module, 2, 4.5));
    EXPECT_FALSE(setFamilyChargeRate(*module, 2, 0)); // 0 keeps the rate
    // The row with line and charge 1 leaves family 1; family 4's row is untouched.
    detachFamilyCharge(*module, 1, 1);
    EXPECT_EQ(chargeRows(1), (QList<QVariantList>{{2, 2, 4.5}}));
    EXPECT_EQ(chargeRows(4), (QList<QVariantList>{{3, 2, 0.0}}));

    tdv::db::Query q;
    // Each row comes joined with the charge's name and its category's name.
    openFamilyCharges(q, *module, 1);
    q.first();
    ASSERT_FALSE(q.eof());
    EXPECT_FALSE(q.fieldByName(QStringLiteral("Charge_name"))->asString().isEmpty());
    EXPECT_FALSE(q.fieldByName(QStringLiteral("Cat_name"))->asString().isEmpty());

    // Access level before anything is written.
    UserLevel = 2;
    // At level 2 both calls throw, and family 1's rows stay as they were.
    EXPECT_THROW(attachFamilyCharges(*module, 1, {1}), tdv::SilentAbort);
    EXPECT_THROW(detachFamilyCharge(*module, 2, 1), tdv::SilentAbort);
    EXPECT_EQ(chargeRows(1), (QList<QVariantList>{{2, 2, 4.5}}));
}

} // namespace
