// Eco-tax categories and lines: numbering, the category chosen from the
// list, and the deletes that would orphan a line or an article.

#include "catalogue/EcoTax.h"
#include "reference_fixture.h"

#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

namespace {

// Both eco-tax tables start empty, so category numbering begins at 1 and line counts start at 0.
class EcoTax : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        common().exec("DELETE FROM \"eco-ligne\"");
        common().exec("DELETE FROM \"eco-cat\"");
    }
    // Callback for the category entry: it types the name, presses OK and returns the dialog's
    // result.
    static std::function<int(TfrmAddEcoTaxeCategorie &)> category(const QString &name)
    {
        return [=](TfrmAddEcoTaxeCategorie &entry) {
            entry.edCategorie->setText(name);
            entry.show();
            entry.ok();
            return entry.result();
        };
    }
};

TEST_F(EcoTax, LinesNeedACategoryFromTheListAndFollowTheirCategory)
{
    TfrmEcotaxe window;
    window.onCategory = category(QStringLiteral("Gros électroménager"));
    press(window, "cmdAddCategorie");
    window.onCategory = category(QStringLiteral("Petit électroménager"));
    press(window, "cmdAddCategorie");
    // Two successive adds are numbered 1 and 2.
    EXPECT_EQ(count(common(), "SELECT MAX(CAT_ID) FROM \"eco-cat\""), 2);

    // No category chosen: refused, nothing stored.
    window.onLine = [](TfrmAddEcoTaxeLigne &entry) {
        // This entry fills code and label but leaves the category combo unchosen.
        entry.edCode->setText(QStringLiteral("L1"));
        entry.edLibelle->setText(QStringLiteral("Réfrigérateur"));
        entry.show();
        entry.ok();
        return entry.result();
    };
    // The missing category gives exactly one message, and no line is stored.
    press(window, "cmdAddLigne");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Catégorie obligatoire !"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM \"eco-ligne\""), 0);

    window.onLine = [](TfrmAddEcoTaxeLigne &entry) {
        entry.edCode->setText(QStringLiteral("L1"));
        entry.edLibelle->setText(QStringLiteral("Réfrigérateur"));
        // Selects the combo item whose data is category id 1, rather than relying on position.
        entry.edCategorie->setCurrentIndex(entry.edCategorie->findData(1));
        entry.edPuHt->setValue(10.123456);
        entry.show();
        entry.ok();
        return entry.result();
    };
    press(window, "cmdAddLigne");
    EXPECT_EQ(count(common(), "SELECT ECOTAXE_ID FROM \"eco-ligne\" WHERE CAT_ID = 1"), 1);
    // The typed unit price 10.123456 is stored as 10.1235, rounded to four decimals.
    EXPECT_DOUBLE_EQ(common().scalar("SELECT PUHT FROM \"eco-ligne\"").toDouble(), 10.1235);

    // The line query follows the current category: one line under category 1, none under category
    // 2.
    ASSERT_TRUE(window.ecoTaxeCategorie.locate("CAT_ID", 1));
    EXPECT_EQ(window.QryEcoLigne.recordCount(), 1);
    ASSERT_TRUE(window.ecoTaxeCategorie.locate("CAT_ID", 2));
    EXPECT_EQ(window.QryEcoLigne.recordCount(), 0);
}

TEST_F(EcoTax, DeletesThatWouldOrphanAreRefused)
{
    // Category 1 holds lines L1 and L2. Only L1 is used, by article A1 in the "Test" company
    // folder listed in als_db. Category 2 holds no line.
    common().exec("INSERT INTO \"eco-cat\" (CAT_ID, LIBELLE) VALUES (1, 'A'), (2, 'B')");
    common().exec("INSERT INTO \"eco-ligne\" (ECOTAXE_ID, CODE, CAT_ID, LIBELLE) VALUES (1, 'L1', 1, 'x'),"
                  " (2, 'L2', 1, 'y')");
    common().exec("INSERT INTO als_db (Nom_alias) VALUES ('Test')");
    company().exec("INSERT INTO Article (Code_article, ECOTAXE_ID) VALUES ('A1', 1)");
    TfrmEcotaxe window;
    ASSERT_TRUE(window.ecoTaxeCategorie.locate("CAT_ID", 1));
    // Category 1 still has lines, so its delete is refused.
    press(window, "cmdDeleteCategorie");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM \"eco-cat\""), 2);
    ASSERT_TRUE(window.QryEcoLigne.locate("ECOTAXE_ID", 1));
    // L1 is used by article A1, so its delete is refused too. Together with the category refusal
    // that makes two messages.
    press(window, "cmdDeleteLigne");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM \"eco-ligne\""), 2);
    EXPECT_EQ(boxes.size(), 2);
    ASSERT_TRUE(window.QryEcoLigne.locate("ECOTAXE_ID", 2));
    // L2 is used by no article and is deleted.
    press(window, "cmdDeleteLigne");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM \"eco-ligne\""), 1);
    ASSERT_TRUE(window.ecoTaxeCategorie.locate("CAT_ID", 2));
    // Category 2 has no lines left to orphan, so it goes.
    press(window, "cmdDeleteCategorie");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM \"eco-cat\""), 1);

    // At level 4, each of the six add, edit and delete commands is refused with its own message,
    // and the remaining line survives.
    UserLevel = 4;
    boxes.clear();
    for (const char *command : {"cmdAddCategorie", "cmdEditCategorie", "cmdDeleteCategorie", "cmdAddLigne",
                                "cmdEditLigne", "cmdDeleteLigne"})
        press(window, command);
    EXPECT_EQ(boxes.size(), 6);
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM \"eco-ligne\""), 1);
}

} // namespace
