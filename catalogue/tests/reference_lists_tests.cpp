// Units, packaging, brands and shipping modes: what the user gets stored
// through the windows, the refusals, and the level checks.

#include "catalogue/ReferenceLists.h"
#include "reference_fixture.h"

#include "platform/db/dataset/DataSet.h"

#include <QLineEdit>
#include <QSpinBox>

namespace {

using Units = ReferenceWindowTest;

TEST_F(Units, AddRenameAndDeleteThroughTheWindow)
{
    // A1 and A2 use unit 1 and A3 uses unit 2; unit 1 itself is never stored.
    company().exec("INSERT INTO Article (Code_article, Code_UM) VALUES ('A1', 1), ('A2', 1), ('A3', 2)");
    company().exec("INSERT INTO Unite_Mesure (Code_UM, Unite_Mesure) VALUES (2, 'Litre')");
    TfmUniteMesure window;
    module->UniteMesure.open();

    inputs = {QStringLiteral("Kg")};
    press(window, "cmdAdd");
    // The new code follows the greatest one: with only code 2 stored, "Kg" gets 2 + 1 = 3, and the
    // data set moves onto it.
    EXPECT_EQ(count(company(), "SELECT Code_UM FROM Unite_Mesure WHERE Unite_Mesure = 'Kg'"), 3);
    EXPECT_EQ(module->UniteMesure.fieldByName("Code_UM")->asInteger(), 3);

    inputs = {QStringLiteral("Kilo")};
    press(window, "cmdModify");
    // The rename prompt offers the current record's name, which shows the cursor is still on the
    // unit just added.
    EXPECT_EQ(prompts.last().defaultText, QStringLiteral("Kg"));
    EXPECT_EQ(company().scalar("SELECT Unite_Mesure FROM Unite_Mesure WHERE Code_UM = 3").toString(),
              QStringLiteral("Kilo"));

    // An empty answer changes nothing.
    inputs = {QString()};
    press(window, "cmdAdd");
    // Two rows remain, Litre (2) and Kilo (3): the empty answer added nothing.
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Unite_Mesure"), 2);

    // The unit 2 used by one article: the article is left with unit 0.
    ASSERT_TRUE(module->UniteMesure.locate("Code_UM", 2));
    // With A3 already on unit 2, all three articles now use it, so deleting it must reset three
    // rows to 0.
    company().exec("UPDATE Article SET Code_UM = 2 WHERE Code_article IN ('A1', 'A2')");
    module->UniteMesure.locate("Code_UM", 2);
    press(window, "cmdDelete");
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Unite_Mesure WHERE Code_UM = 2"), 0);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Article WHERE Code_UM = 0"), 3);
    // Nothing may stay locked after the delete and its article update.
    EXPECT_FALSE(company().holdsWriteLock("Unite_Mesure"));
    EXPECT_FALSE(company().holdsWriteLock("Article"));
    // Each box shown is recorded, so any message, a confirmation included, fails this test.
    for (const auto &b : boxes)
        ADD_FAILURE() << b.caption.toStdString() << ": " << b.text.toStdString();
}

// A level-2 user reads the lists and is refused every write, before any
// question or lock.
TEST_F(Units, LevelTwoReadsAndIsRefusedEveryWrite)
{
    company().exec("INSERT INTO Unite_Mesure (Code_UM, Unite_Mesure) VALUES (1, 'Kg')");
    company().exec("INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (1, 'Acme')");
    common().exec("INSERT INTO mode_expedition (EXP_ID, LIBELLE, DELAI) VALUES (1, 'Route', 2)");
    // The level is lowered only after the rows are seeded and before the windows are built.
    UserLevel = 2;
    TfmUniteMesure units;
    TfmConditionnement packagings;
    TfmMarque brands;
    TfrmModeExpedition modes;
    int entries = 0;
    // Counts how many times an entry dialog is opened for a shipping mode.
    modes.onEntry = [&](TfrmSaisieModeLivraison &) {
        ++entries;
        return int(tdv::ui::mrOk);
    };
    module->UniteMesure.open();
    module->Marque.open();
    EXPECT_EQ(module->UniteMesure.recordCount(), 1);
    EXPECT_EQ(modes.dataSet()->recordCount(), 1);
    // Answers are ready so that a prompt, if one were shown, would not block; the test expects
    // none.
    inputs = {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")};
    for (QWidget *window : QList<QWidget *>{&units, &packagings, &brands, &modes})
        for (const char *command : {"cmdAdd", "cmdModify", "cmdDelete"})
            press(*window, command);
    // Four windows times three commands gives 12 presses, and each one must give exactly one
    // refusal.
    EXPECT_EQ(boxes.size(), 12);
    for (const auto &box : boxes)
        EXPECT_TRUE(box.text.contains(QStringLiteral("niveau"))) << box.text.toStdString();
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Unite_Mesure"), 1);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Marque"), 1);
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM mode_expedition"), 1);
}

// Rows Kg, K%g, K* and l'eau. "k" finds the first three whatever the case. "K%" finds only K%g,
// and "K*" only K*, so % and * are taken as plain characters. "_" finds nothing, not all four, and
// the quote in "l'" does not break the search.
TEST_F(Units, SearchMatchesTypedTextLiterally)
{
    company().exec("INSERT INTO Unite_Mesure (Code_UM, Unite_Mesure) VALUES (1, 'Kg'), (2, 'K%g'), (3, 'K*'),"
                   " (4, 'l''eau')");
    TfmUniteMesure window;
    module->UniteMesure.open();
    struct Case {
        QString typed;
        int rows;
    };
    for (const Case &c :
         {Case{"k", 3}, Case{"K%", 1}, Case{"K*", 1}, Case{"l'", 1}, Case{"_", 0}, Case{"", 4}}) {
        // Setting the text alone filters the list; no button is pressed.
        window.searchBox()->setText(c.typed);
        EXPECT_EQ(module->UniteMesure.recordCount(), c.rows) << c.typed.toStdString();
    }
}

using Brands = ReferenceWindowTest;

TEST_F(Brands, NameInAnotherLetterCaseIsRefusedWithItsMessage)
{
    company().exec("INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (1, 'Acme')");
    TfmMarque window;
    module->Marque.open();
    inputs = {QStringLiteral("ACME")};
    press(window, "cmdAdd");
    // Exactly one box, the refusal, and no confirmation before it.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("majuscules")));
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Marque"), 1);

    // Renaming to its own name in another case is refused; unchanged is kept.
    inputs = {QStringLiteral("acme"), QStringLiteral("Acme"), QStringLiteral("Globex")};
    press(window, "cmdModify");
    EXPECT_EQ(boxes.size(), 2);
    press(window, "cmdModify");
    press(window, "cmdModify");
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(company().scalar("SELECT NOM_MARQUE FROM Marque").toString(), QStringLiteral("Globex"));

    inputs = {QStringLiteral("Initech")};
    press(window, "cmdAdd");
    // The brand renamed to Globex keeps code 1, so Initech gets 1 + 1 = 2.
    EXPECT_EQ(count(company(), "SELECT Code_Marque FROM Marque WHERE NOM_MARQUE = 'Initech'"), 2);
}

TEST_F(Brands, FirstTitleTurnsTheOrderAndClearsATypedSearch)
{
    company().exec(
        "INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (1, 'zeta'), (2, 'Alpha'), (3, 'Mu')");
    TfmMarque window;
    module->Marque.open();
    const auto names = [this] {
        QStringList out;
        // Walks the data set from first to end, which leaves the cursor at eof.
        for (module->Marque.first(); !module->Marque.eof(); module->Marque.next())
            out << module->Marque.fieldByName("NOM_MARQUE")->asString();
        return out;
    };
    struct Case {
        const char *typed;
        int section;
        QStringList shown;
    };
    // Codes 1 to 3 hold zeta, Alpha and Mu. With an empty search, a click on title 0 switches
    // between name order and key order. Title 1 changes nothing. With text typed, the click only
    // clears the text and keeps the order, and the next click goes back to key order.
    for (const Case &c : {Case{"", 0, {"Alpha", "Mu", "zeta"}},    // by name, letter case aside
                          Case{"", 1, {"Alpha", "Mu", "zeta"}},    // another title: no change
                          Case{"m", 0, {"Alpha", "Mu", "zeta"}},   // the search goes, the order stays
                          Case{"", 0, {"zeta", "Alpha", "Mu"}}}) { // back to key order
        window.searchBox()->setText(QString::fromLatin1(c.typed));
        window.TitleClick(c.section);
        // After each click the search box is empty, whether or not text was typed.
        EXPECT_TRUE(window.searchBox()->text().isEmpty());
        EXPECT_EQ(names(), c.shown) << c.typed << " " << c.section;
    }
}

using Packaging = ReferenceWindowTest;

// A label of 16 characters is accepted on creation (up to 30) and refused
// on edit.
TEST_F(Packaging, SixteenCharactersOnCreationOnly)
{
    TfmConditionnement window;
    module->Conditionnement.open();
    const QString sixteen = QStringLiteral("carton de douze");
    // The added label is 16 characters long: the 15 characters of `sixteen` followed by "x".
    inputs = {sixteen + QStringLiteral("x")};
    press(window, "cmdAdd");
    EXPECT_EQ(company().scalar("SELECT Conditionnement FROM Conditionnement").toString().size(), 16);
    // Also 16 characters; this rename gets one refusal and the stored label is left as it was.
    inputs = {QStringLiteral("boîte de seize p")};
    press(window, "cmdModify");
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(company().scalar("SELECT Conditionnement FROM Conditionnement").toString(), sixteen + "x");
}

using ShippingModes = ReferenceWindowTest;

TEST_F(ShippingModes, NumberedFromOneAndKeptWhileADeliveryNoteUsesIt)
{
    TfrmModeExpedition window;
    window.onEntry = [](TfrmSaisieModeLivraison &entry) {
        entry.edMode->setText(QStringLiteral("Route"));
        entry.edDelai->setValue(3);
        return int(tdv::ui::mrOk);
    };
    // SetUp emptied mode_expedition, so the two entries get codes 1 and 2, each with DELAI 3 from
    // the entry dialog.
    press(window, "cmdAdd");
    press(window, "cmdAdd");
    EXPECT_EQ(count(common(), "SELECT MAX(EXP_ID) FROM mode_expedition"), 2);
    EXPECT_EQ(count(common(), "SELECT DELAI FROM mode_expedition WHERE EXP_ID = 1"), 3);

    // Lists a folder alias in als_db and gives Livraison an expedition_id column with a delivery
    // note on mode 1, so the delete check finds a reference.
    common().exec("INSERT INTO als_db (Nom_alias) VALUES ('Test')");
    company().exec("ALTER TABLE Livraison ADD COLUMN expedition_id INTEGER");
    company().exec("INSERT INTO Livraison (Id_Livraison, expedition_id) VALUES ('BL1', 1)");
    window.dataSet()->locate("EXP_ID", 1);
    press(window, "cmdDelete");
    // The reference gives a single error box, with no confirmation before it, and both modes stay.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Erreur"));
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Suppression non autorisée. Ligne référencée dans Livraison client"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM mode_expedition"), 2);

    window.dataSet()->locate("EXP_ID", 2);
    // Mode 2 has no delivery note and is deleted once the confirmation is answered Yes.
    press(window, "cmdDelete");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM mode_expedition"), 1);
}

TEST_F(ShippingModes, EntryRefusesAnEmptyLabel)
{
    TfrmSaisieModeLivraison entry;
    entry.show();
    // ok() with an empty label keeps the dialog open and shows the one box; only the label is
    // required, and edDelai is left untouched.
    entry.ok();
    EXPECT_TRUE(entry.isVisible());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Le libellé est obligatoire !"));
    entry.edMode->setText(QStringLiteral("Air"));
    entry.ok();
    EXPECT_EQ(entry.result(), int(tdv::ui::mrOk));
}

} // namespace

namespace {

using Statuses = ReferenceWindowTest;

// Deleting a status leaves its clients and suppliers of every company
// folder without status; codes follow the greatest; labels are cut to 15.
TEST_F(Statuses, DeleteResetsClientsAndSuppliersInEveryFolder)
{
    // Codes 1, 2 and 5, so the added status gets 5 + 1 = 6 and not the row count plus one.
    common().exec("DELETE FROM status");
    common().exec("INSERT INTO status (Code_status, Libelle) VALUES (1, 'SARL'), (2, 'EURL'), (5, 'SPA')");
    folder->addCompany(QStringLiteral("Second"));
    // Both folders are listed in als_db, which is what the delete goes through to reach the second
    // folder's clients and suppliers.
    common().exec("INSERT INTO als_db (Nom_alias) VALUES ('Test'), ('Second')");
    company().exec("INSERT INTO Client (Code_client, code_status) VALUES ('C1', 2), ('C2', 2), ('C3', 1)");
    company().exec("INSERT INTO Four (Code_Four, code_status) VALUES ('F1', 2)");
    {
        // Opened in its own scope and closed before the window is built.
        tdv::db::Database second(&module->Session1, QStringLiteral("second"));
        second.setAliasName(QStringLiteral("Second"));
        second.open();
        second.exec("INSERT INTO Client (Code_client, code_status) VALUES ('C9', 2)");
        second.exec("INSERT INTO Four (Code_Four, code_status) VALUES ('F9', 2)");
        second.close();
    }
    TfmStatus window;
    inputs = {QStringLiteral("Société par actions")};
    press(window, "cmdAdd");
    EXPECT_EQ(common().scalar("SELECT Libelle FROM status WHERE Code_status = 6").toString(),
              QStringLiteral("Société par act"));

    ASSERT_TRUE(window.tblStatus.locate("Code_status", 2));
    press(window, "cmdDelete");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM status WHERE Code_status = 2"), 0);
    // C1 and C2 had status 2 and now have 0; C3 keeps status 1 and F1 drops to 0.
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Client WHERE code_status = 0"), 2);
    EXPECT_EQ(count(company(), "SELECT code_status FROM Client WHERE Code_client = 'C3'"), 1);
    EXPECT_EQ(count(company(), "SELECT code_status FROM Four"), 0);
    tdv::db::Database second(&module->Session1, QStringLiteral("second"));
    second.setAliasName(QStringLiteral("Second"));
    second.open();
    EXPECT_EQ(count(second, "SELECT code_status FROM Client"), 0);
    EXPECT_EQ(count(second, "SELECT code_status FROM Four"), 0);
    // No box at all, so the delete asked for no confirmation.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Statuses, LevelFourIsRefusedEveryWrite)
{
    UserLevel = 4;
    const int before = count(common(), "SELECT COUNT(*) FROM status");
    TfmStatus window;
    inputs = {QStringLiteral("x"), QStringLiteral("x")};
    for (const char *command : {"cmdAdd", "cmdModify", "cmdDelete"})
        press(window, command);
    // One refusal per command, and no prompt before any of them.
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM status"), before);
}

} // namespace
