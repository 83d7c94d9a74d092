// Provinces of the installation's country; a changed code follows into the
// clients and suppliers of every company folder.

#include "catalogue/Provinces.h"
#include "reference_fixture.h"

#include "platform/db/dataset/DataSet.h"

#include <QLineEdit>

namespace {

// Fixture with the installation's country set to "ag". Two provinces belong to it, and a "fr" row
// reuses code 16, so any filtering or recoding must also go by country. TearDown clears the
// country again.
class Provinces : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        TableCodePostaux = QStringLiteral("ag");
        common().exec("DELETE FROM code_postaux");
        common().exec(
            "INSERT INTO code_postaux (ID, CODE_WIL, WILAYA, CODE_PAYS) VALUES (1, '16', 'Alger', 'ag'),"
            " (2, '31', 'Oran', 'ag'), (3, '16', 'Haute-Loire', 'fr')");
    }
    void TearDown() override
    {
        TableCodePostaux.clear();
        ReferenceWindowTest::TearDown();
    }
    // Callback for the province entry. An empty name leaves the entry's current name, so only the
    // code changes.
    static std::function<int(TfmAddWilaya &)> type(const QString &code, const QString &name)
    {
        return [=](TfmAddWilaya &entry) {
            entry.edCode->setText(code);
            if (!name.isEmpty())
                entry.edWilaya->setText(name);
            entry.show();
            entry.ok();
            return entry.result();
        };
    }
};

TEST_F(Provinces, EditingACodeRecodesClientsAndSuppliersOfEveryFolder)
{
    // A second folder is listed in als_db beside "Test", so recoding must reach both folders.
    folder->addCompany(QStringLiteral("Second"));
    common().exec("INSERT INTO als_db (Nom_alias) VALUES ('Test'), ('Second')");
    company().exec("INSERT INTO Adresse_cli (Code_client, code_wil) VALUES ('C1', '16'), ('C2', '31')");
    {
        tdv::db::Database second(&module->Session1, QStringLiteral("second"));
        second.setAliasName(QStringLiteral("Second"));
        second.open();
        second.exec("INSERT INTO Adresse_cli (Code_client, code_wil) VALUES ('C9', '16')");
        // The supplier's code_wil is inserted as the number 16 and later read back as the integer
        // 160.
        second.exec("INSERT INTO Four (Code_four, code_wil) VALUES ('F9', 16)");
        second.close();
    }
    TfmWilaya window;
    // Two rows: the "fr" row with code 16 is not listed.
    EXPECT_EQ(window.dataSet()->recordCount(), 2); // the country's provinces only
    ASSERT_TRUE(window.dataSet()->locate("CODE_WIL", "16"));
    // Recoding 16 to 160 gives no message. In the current folder, C1 follows the change while C2,
    // on 31, is left alone.
    window.onEntry = type(QStringLiteral("160"), {});
    press(window, "cmdModify");
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(company().scalar("SELECT code_wil FROM Adresse_cli WHERE Code_client = 'C1'").toString(),
              QStringLiteral("160"));
    EXPECT_EQ(company().scalar("SELECT code_wil FROM Adresse_cli WHERE Code_client = 'C2'").toString(),
              QStringLiteral("31"));
    tdv::db::Database second(&module->Session1, QStringLiteral("second"));
    second.setAliasName(QStringLiteral("Second"));
    second.open();
    // In the second folder, both the client and the supplier now hold 160. The "fr" row also coded
    // 16 is untouched.
    EXPECT_EQ(second.scalar("SELECT code_wil FROM Adresse_cli").toString(), QStringLiteral("160"));
    EXPECT_EQ(second.scalar("SELECT code_wil FROM Four").toInt(), 160);
    // The other country's row is untouched.
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM code_postaux WHERE CODE_WIL = '16' AND CODE_PAYS = 'fr'"),
              1);
}

TEST_F(Provinces, SameCodeTwiceInACountryIsRefused)
{
    TfmWilaya window;
    // Code 31 already exists for "ag", so this add is refused with one message.
    window.onEntry = type(QStringLiteral("31"), QStringLiteral("Autre"));
    press(window, "cmdAdd");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Code déjà utilisé."));
    window.onEntry = type(QStringLiteral("13"), QStringLiteral("Tlemcen"));
    // Code 13 is new for the country, making three "ag" rows, and the added row becomes the
    // current one.
    press(window, "cmdAdd");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM code_postaux WHERE CODE_PAYS = 'ag'"), 3);
    EXPECT_EQ(window.dataSet()->fieldByName("WILAYA")->asString(), QStringLiteral("Tlemcen"));

    // At level 4, no entry dialog opens for add, modify or delete, and the table keeps its four
    // rows: three "ag" and one "fr".
    UserLevel = 4;
    int entries = 0;
    window.onEntry = [&](TfmAddWilaya &) { return ++entries, int(tdv::ui::mrOk); };
    for (const char *command : {"cmdAdd", "cmdModify", "cmdDelete"})
        press(window, command);
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM code_postaux"), 4);
}

} // namespace
