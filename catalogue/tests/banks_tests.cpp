// Banks: common to every company folder; payments hold a bank by its
// Initial.

#include "catalogue/Banks.h"
#include "reference_fixture.h"

#include "platform/db/dataset/DataSet.h"

#include <QLineEdit>

namespace {

// Fixture with three common banks, two of which (codes 2 and 3) share the Initial CPA. A second
// company folder is listed beside "Test" in als_db, and one of its supplier payments holds CPA.
// That makes CPA a bank in use only through a folder other than the current one.
class Banks : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        // The bank table is emptied first so that the checks below can count exactly three rows
        // and expect a new bank to be numbered 4.
        common().exec("DELETE FROM banque");
        common().exec(
            "INSERT INTO banque (Code_banque, Initial, Nom_banque) VALUES (1, 'BNA', 'Banque nationale'),"
            " (2, 'CPA', 'Crédit populaire'), (3, 'CPA', 'Crédit populaire bis')");
        folder->addCompany(QStringLiteral("Second"));
        common().exec("INSERT INTO als_db (Nom_alias) VALUES ('Test'), ('Second')");
        tdv::db::Database second(&module->Session1, QStringLiteral("second"));
        second.setAliasName(QStringLiteral("Second"));
        second.open();
        // Only a supplier payment of the other folder holds "CPA".
        second.exec("INSERT INTO Reglement_Four (BANQUE) VALUES ('CPA')");
        // The second folder is closed before the bank dataset opens, so the card and list only
        // reach it through the checks they run themselves.
        second.close();
        module->banque.open();
    }
    // Builds the card callback the list invokes. It types the Initial and appends " (modifiée)" to
    // the current name, so a stored save shows up through a LIKE '%modifiée%' count. It then
    // presses OK and hands back the card's result.
    static std::function<int(TfmBanque &)> typeInitial(const QString &initial)
    {
        return [=](TfmBanque &card) {
            card.edInitial->setText(initial);
            card.edNom->setText(card.edNom->text() + QStringLiteral(" (modifiée)"));
            card.show();
            card.ok();
            return card.result();
        };
    }
};

TEST_F(Banks, BankHeldByAPaymentOfAnyFolderIsKeptWithItsInitial)
{
    TfmListeBanque list;
    // Both CPA banks are refused, not just one. The payment holds the bank by its Initial, so
    // every row carrying CPA counts as used, whatever its code.
    for (int code : {2, 3}) {
        ASSERT_TRUE(module->banque.locate("Code_banque", code));
        press(list, "cmdDelete");
        EXPECT_EQ(boxes.last().text, QStringLiteral("Cette banque est utilisée dans les règlements."));
    }
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM banque"), 3);

    // Another Initial is refused; the same Initial with another name is kept.
    ASSERT_TRUE(module->banque.locate("Code_banque", 2));
    // Changing bank 2 from CPA to CPX would leave the payment's CPA pointing at a renamed row. The
    // change is refused, and both CPA rows stay.
    list.onCard = typeInitial(QStringLiteral("CPX"));
    press(list, "cmdView");
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Modification Interdite !")));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM banque WHERE Initial = 'CPA'"), 2);
    // Keeping CPA lets the save go through: exactly one name carries the marker, and bank 3 is
    // left untouched.
    list.onCard = typeInitial(QStringLiteral("CPA"));
    press(list, "cmdView");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM banque WHERE Nom_banque LIKE '%modifiée%'"), 1);

    // An unused bank: its Initial may change, and No to the question keeps it.
    ASSERT_TRUE(module->banque.locate("Code_banque", 1));
    // BNA is held by no payment, so its Initial may become BEA, and code 1 keeps the row.
    list.onCard = typeInitial(QStringLiteral("BEA"));
    press(list, "cmdView");
    EXPECT_EQ(count(common(), "SELECT Code_banque FROM banque WHERE Initial = 'BEA'"), 1);
    // From here on every message is answered No, so the confirmation asked before deleting bank 1
    // is declined.
    tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return int(tdv::ui::mrNo);
    });
    ASSERT_TRUE(module->banque.locate("Code_banque", 1));
    press(list, "cmdDelete");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM banque"), 3);
    // A declined delete must still give the banque write lock back.
    EXPECT_FALSE(common().holdsWriteLock("banque"));
}

// With codes 1 to 3 present, the created bank is expected to take 4.
TEST_F(Banks, NewBankIsNumberedAndLevelFourCannotSave)
{
    TfmListeBanque list;
    list.onCard = typeInitial(QStringLiteral("BDL"));
    press(list, "cmdCreate");
    EXPECT_EQ(count(common(), "SELECT Code_banque FROM banque WHERE Initial = 'BDL'"), 4);

    // At level 4, create and delete are each refused with one message and never open a card, so
    // cards stays 0 and two boxes are recorded.
    UserLevel = 4;
    boxes.clear();
    int cards = 0;
    list.onCard = [&](TfmBanque &) { return ++cards, int(tdv::ui::mrOk); };
    press(list, "cmdCreate");
    press(list, "cmdDelete");
    EXPECT_EQ(cards, 0);
    EXPECT_EQ(boxes.size(), 2);
    // The card opened for reading refuses the save.
    ASSERT_TRUE(module->banque.locate("Code_banque", 1));
    // Viewing is still allowed at level 4, but OK on that card adds a third message, and no row
    // takes the XXX Initial.
    list.onCard = typeInitial(QStringLiteral("XXX"));
    press(list, "cmdView");
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM banque WHERE Initial = 'XXX'"), 0);
}

} // namespace
