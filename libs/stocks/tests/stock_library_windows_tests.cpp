// The serial-number list and its entry dialog, the register of numbered
// items and the storage places of the stock library, on a small company (two
// warehouses, two articles, two manufacturers, two places). With
// TRADIVO_SCREENSHOT_DIR set, each window is saved there as shown.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "libs/stocks/ui/StocksModule.h"
#include "libs/stocks/ui/TfmListeInventaire.h"
#include "libs/stocks/ui/TfmListeNumSerie.h"
#include "libs/stocks/ui/TfrmListeEmplacement.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/LookupField.h"
#include "platform/ui/kit/RowTable.h"
#include "stock_library_fixture.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh program folder whose company has the appended fields, user 1 in SysDb at
// level 5, and a message interceptor that records every box in `boxes` and answers it with
// `answer`. The stock module is built lazily by module(), so a test can seed data first.
class LibraryWindows : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        tdv::db::Database &c = folder->company();
        // Runs before the SysDb row is inserted so that the upgraded layout is in place and the
        // globals (user 1, "admin", "expert", the company alias) are set before any window reads
        // them.
        openStockLibraryCompany(c);
        c.exec(QStringLiteral("INSERT INTO SysDb (UserId) VALUES (1)"));
        // Level 5 clears the register's level check; RegisterRefusesAUserBelowLevel3 lowers it to
        // 2 to take the refusing branch.
        UserLevel = 5;
        // Every box a window raises goes through here instead of waiting for a click. The lambda
        // captures `this`, so the test reads the texts in `boxes` afterwards and steers the Yes/No
        // branch by setting `answer` before the call.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return answer;
        });
    }
    void TearDown() override
    {
        // The interceptor captures `this`, so it is cleared first. The module is then destroyed
        // while the program folder still exists, before the base TearDown removes it.
        tdv::ui::setMessageInterceptor({});
        dm.reset();
        ProgramFolderTest::TearDown();
    }
    // Seeds the small company. Not every test calls it: the first block of the places test relies
    // on there being no warehouse yet.
    void company()
    {
        tdv::db::Database &c = folder->company();
        c.exec(QStringLiteral(
            "INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central'), ('D2', 'Annexe')"));
        // Both articles name D1 as their warehouse, while det_dep below puts A2's stock in D2.
        c.exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Code_depot) VALUES "
                              "(1, 'A1', 'Perceuse', 'D1'), (2, 'A2', 'Meuleuse', 'D1')"));
        // Stock by warehouse: A1 holds 10 in D1 and A2 holds 4 in D2. The places test later points
        // these rows at place 1 so that place 1 holds stock.
        c.exec(
            QStringLiteral("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES "
                           "(1, 'D1', 'A1', 10), (2, 'D2', 'A2', 4)"));
        c.exec(
            QStringLiteral("INSERT INTO Fab (Code_Fab, Nom_fab) VALUES ('F1', 'Bosch'), ('F2', 'Makita')"));
        // One place per warehouse. Their codes differ only by the warehouse prefix, which the
        // places test uses to try a code already taken in the other warehouse.
        c.exec(QStringLiteral(
            "INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE, EMPL_TYPE) "
            "VALUES (1, 'D1-RA-1', 'D1', 'Rayon 1', 1), (2, 'D2-RA-1', 'D2', 'Rayon 2', 1)"));
        // The four bound values go in placeholder order. PX-100 (A1, F1, place 1) gets livrer true
        // and a piece BL-7 with its date; PX-200 (A1, F2, place 2) gets livrer false; MX-1 (A2,
        // F1, place 2) gets livrer true. So A1 has two numbers and A2 has one.
        c.exec(QStringLiteral(
                   "INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, code_fab, empl_id, livrer, "
                   "Num_Commande, Date_Piece) VALUES (1, 'PX-100', 'A1', 'F1', 1, ?, 'BL-7', ?), "
                   "(2, 'PX-200', 'A1', 'F2', 2, ?, '', NULL), (3, 'MX-1', 'A2', 'F1', 2, ?, '', NULL)"),
               {true, QDate(2026, 5, 4), false, true});
    }
    // Creates the module on first use and keeps it until TearDown. Windows built in one test
    // therefore share a single module.
    stocks::StocksModule &module()
    {
        if (!dm)
            dm = std::make_unique<stocks::StocksModule>();
        return *dm;
    }
    tdv::db::Database &db() { return folder->company(); }
    // Only the texts, in the order the boxes were raised; tests read last() for the newest one.
    QStringList boxTexts() const
    {
        QStringList out;
        for (const tdv::ui::MessageRecord &m : boxes)
            out << m.text;
        return out;
    }

    std::unique_ptr<stocks::StocksModule> dm;
    QList<tdv::ui::MessageRecord> boxes;
    // Answer given to every intercepted box. It is Yes unless a test sets mrNo before a call to
    // take the refusing path.
    int answer = tdv::ui::mrYes;
};

TEST_F(LibraryWindows, SerialListShowsOneArticleOrAllAndATitleClickSortsThenReverses)
{
    company();
    stocks::TfmListeNumSerie list(nullptr, module());
    EXPECT_EQ(list.title(), QStringLiteral("Numéros de série (tous)"));
    EXPECT_EQ(list.rows().size(), 3u);
    // The record label is current row over row count: the first of the 3 numbers is "1/3".
    EXPECT_EQ(list.lblRecordNumSerie->text(), QStringLiteral("1/3"));
    saveStockScreen(list, "stock-serials-list-fr");

    list.showArticle(QStringLiteral("A2"));
    EXPECT_EQ(list.title(), QStringLiteral("Numéros de série de l'article A2"));
    EXPECT_EQ(list.lblDansArticle->text(), QStringLiteral("Dans l'article : A2"));
    EXPECT_TRUE(list.cmdModifier->isEnabled());

    // A2's numbers are removed behind the list's back. Showing A2 again re-reads the database,
    // finds nothing, switches to the "Aucun n° de série" title and disables the edit and delete
    // commands.
    db().exec(QStringLiteral("DELETE FROM num_serie WHERE Code_article = 'A2'"));
    list.showArticle(QStringLiteral("A2"));
    EXPECT_EQ(list.title(), QStringLiteral("Aucun n° de série pour l'article : A2"));
    EXPECT_FALSE(list.cmdModifier->isEnabled());
    EXPECT_FALSE(list.cmdSupprimer->isEnabled());

    list.showAll();
    // After the deletion only A1's PX-100 and PX-200 remain. A first click on column 1 puts PX-200
    // on top and a second click puts PX-100 on top.
    list.sortByColumn(1); // "N° de série": descending first
    EXPECT_EQ(list.dbgNumSerie->item(0, 1)->text(), QStringLiteral("PX-200"));
    list.sortByColumn(1);
    EXPECT_EQ(list.dbgNumSerie->item(0, 1)->text(), QStringLiteral("PX-100"));
    // PX-200 is made by F2 (Makita) and PX-100 by F1 (Bosch), so Makita leads only when the
    // direction is descending.
    list.sortByColumn(3); // "Fabricant": by name, Makita first in the next direction (descending)
    EXPECT_EQ(list.dbgNumSerie->item(0, 3)->text(), QStringLiteral("Makita"));

    // The search ignores letter case: "px-200" finds PX-200 and moves the current row onto it.
    EXPECT_TRUE(list.searchNumber(QStringLiteral("px-200")));
    EXPECT_EQ(list.dbgNumSerie->item(list.currentRow(), 1)->text(), QStringLiteral("PX-200"));
}

TEST_F(LibraryWindows, SerialListsArticlePanelShowsAnArticlesNumbersAndFiltersByName)
{
    company();
    stocks::TfmListeNumSerie list(nullptr, module());
    list.pnlFiltre->show();
    // The article panel and the filter panel exclude each other: opening one hides the other, even
    // though the filter panel was shown just before.
    list.toggleArticles();
    EXPECT_FALSE(list.pnlArticle->isHidden());
    EXPECT_TRUE(list.pnlFiltre->isHidden());
    ASSERT_EQ(list.dbgArticle->rowCount(), 2);
    // The label is "Articles - current/total"; with A1 current of 2 articles it reads 1/2, and
    // after selecting A2 it reads 2/2.
    EXPECT_EQ(list.lblArticleCount->text(), QStringLiteral("Articles - 1/2"));

    list.setCurrentArticle(QStringLiteral("A2"));
    EXPECT_EQ(list.lblArticleCount->text(), QStringLiteral("Articles - 2/2"));
    EXPECT_TRUE(list.cmdVoir->isEnabled());
    list.showCurrentArticle();
    EXPECT_EQ(list.title(), QStringLiteral("Numéros de série de l'article A2"));
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows().front().number, QStringLiteral("MX-1"));
    // Once the list already shows the current article, cmdVoir has nothing left to show and is
    // disabled.
    EXPECT_FALSE(list.cmdVoir->isEnabled());

    // The designation's beginning, letter case aside, taken literally.
    EXPECT_TRUE(list.filterArticles(QStringLiteral("perc")));
    ASSERT_EQ(list.dbgArticle->rowCount(), 1);
    EXPECT_EQ(list.currentArticle(), QStringLiteral("A1"));
    const int before = int(boxes.size());
    // "%" is matched as a plain character, so no designation begins with it. The call returns
    // false, raises exactly one box and leaves both articles in the grid.
    EXPECT_FALSE(list.filterArticles(QStringLiteral("%")));
    EXPECT_EQ(int(boxes.size()), before + 1);
    EXPECT_EQ(list.dbgArticle->rowCount(), 2);
    // An empty filter also returns false and leaves the grid with both rows; the test does not
    // check whether a box was raised here.
    EXPECT_FALSE(list.filterArticles(QString()));
    EXPECT_EQ(list.dbgArticle->rowCount(), 2);

    list.toggleArticles();
    EXPECT_TRUE(list.pnlArticle->isHidden());
}

TEST_F(LibraryWindows, SerialFilterPanelCombinesManufacturerPlaceAndStock)
{
    company();
    stocks::TfmListeNumSerie list(nullptr, module());
    // Criteria mode with the manufacturer ticked: F1 owns PX-100 and MX-1, hence 2 rows.
    list.rbCriteres->setChecked(true);
    list.chkFabricant->setChecked(true);
    list.lkFabricant->setCode(QStringLiteral("F1"));
    ASSERT_TRUE(list.executeFilter());
    EXPECT_EQ(list.rows().size(), 2u);
    list.rbSortie->setChecked(true);
    EXPECT_FALSE(list.executeFilter()); // F1's numbers are all in stock
    // A filter that matches nothing returns false and says so in a box, rather than emptying the
    // list silently.
    EXPECT_TRUE(boxTexts().last().startsWith(QStringLiteral("Aucun(s) enregistrement(s)")));
    list.rbEnStock->setChecked(true);
    list.chkEmplacement->setChecked(true);
    list.lkEmplacement->setCode(QStringLiteral("2"));
    // The ticked criteria are combined: F1, in stock and place 2. PX-100 is at place 1 and PX-200
    // is made by F2, so only MX-1 is left.
    ASSERT_TRUE(list.executeFilter());
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows().front().number, QStringLiteral("MX-1"));
}

TEST_F(LibraryWindows, SerialEntryAsksBeforeAnExistingNumberAndStartsTheNextOne)
{
    company();
    stocks::TfmListeNumSerie list(nullptr, module());
    list.showArticle(QStringLiteral("A1"));
    stocks::TfmNumSerie &dialog = list.entryDialog();
    // Insert mode with the article fixed by the list: the article lookup is locked, cmdNext starts
    // disabled and "En stock" starts ticked.
    dialog.SetMode(tdv::data::SerialMode::Insert);
    dialog.setArticle(QStringLiteral("A1"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ajout de numéros de séries"));
    EXPECT_FALSE(dialog.lkArticle->isEnabled());
    EXPECT_FALSE(dialog.cmdNext->isEnabled());
    EXPECT_TRUE(dialog.chkEnStock->isChecked());

    // The checks come in the dialog's order: the number first.
    EXPECT_FALSE(dialog.valider());
    EXPECT_EQ(boxTexts().last(), QStringLiteral("Vous devez saisir le n° de série"));

    // The duplicate check ignores letter case, so "px-100" collides with A1's PX-100.
    dialog.edNumSerie->setText(QStringLiteral("px-100")); // A1 has PX-100
    dialog.lkFabricant->setCode(QStringLiteral("F2"));
    dialog.lkEmplacement->setCode(QStringLiteral("1"));
    dialog.edPiece->setText(QStringLiteral("FA-12"));
    saveStockScreen(dialog, "stock-serials-entry-fr");
    // Answering No to the confirmation leaves the table at its 3 rows.
    answer = tdv::ui::mrNo;
    EXPECT_FALSE(dialog.valider());
    EXPECT_EQ(boxTexts().last(), QStringLiteral("Confirmez le traitement ?"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM num_serie")).toInt(), 3);
    answer = tdv::ui::mrYes;
    // With Yes the duplicate is written, so two rows now read PX-100 once upper-cased.
    ASSERT_TRUE(dialog.valider());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM num_serie WHERE UPPER(Num_Serie) = 'PX-100'"))
                  .toInt(),
              2);
    // The boxes are emptied for the next number, "En stock" unticked; the
    // list shows the new row.
    EXPECT_TRUE(dialog.edNumSerie->text().isEmpty());
    EXPECT_TRUE(dialog.edPiece->text().isEmpty());
    EXPECT_FALSE(dialog.chkEnStock->isChecked());
    // A1 now has PX-100, PX-200 and the new row, so the list shows 3 rows.
    EXPECT_EQ(list.rows().size(), 3u);
}

TEST_F(LibraryWindows, SerialEditKeepsThePlaceAndThePieceItDidNotTouch)
{
    company();
    stocks::TfmListeNumSerie list(nullptr, module());
    stocks::TfmNumSerie &dialog = list.entryDialog();
    dialog.SetMode(tdv::data::SerialMode::Edit);
    // Loads the row whose num_ligne is 1 (PX-100), and the piece date is shown as dd/MM/yyyy.
    dialog.load(1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modification numéro de séries"));
    EXPECT_EQ(dialog.edPiece->text(), QStringLiteral("BL-7"));
    EXPECT_EQ(dialog.edDatePiece->text(), QStringLiteral("04/05/2026"));
    dialog.edNumSerie->setText(QStringLiteral("PX-101"));
    // PX-101 matches no other number, so the save asks nothing and `boxes` stays empty.
    ASSERT_TRUE(dialog.valider());
    EXPECT_TRUE(boxes.isEmpty());
    const QVariantList row =
        db().rows(QStringLiteral("SELECT Num_Serie, empl_id, Num_Commande, code_fab, livrer "
                                 "FROM num_serie WHERE num_ligne = 1"))
            .front();
    // Only the number changed: place 1, piece BL-7, manufacturer F1 and livrer true all come back
    // as they were seeded.
    EXPECT_EQ(row.at(0).toString(), QStringLiteral("PX-101"));
    EXPECT_EQ(row.at(1).toInt(), 1);
    EXPECT_EQ(row.at(2).toString(), QStringLiteral("BL-7"));
    EXPECT_EQ(row.at(3).toString(), QStringLiteral("F1"));
    EXPECT_TRUE(row.at(4).toBool());
    // A change of case alone asks (the row matches itself).
    dialog.edNumSerie->setText(QStringLiteral("px-101"));
    answer = tdv::ui::mrNo;
    EXPECT_FALSE(dialog.valider());
    EXPECT_EQ(boxTexts().last(), QStringLiteral("Confirmez le traitement ?"));
}

TEST_F(LibraryWindows, RegisterPicksArticleAndWarehouseAndProposesThePurchasePrice)
{
    company();
    stocks::TfmListeInventaire w(nullptr, module());
    ASSERT_EQ(w.state(), stocks::TfmListeInventaire::State::Adding);
    QStringList modes;
    // The picker hook stands in for the element window. The article lookup asks in "gerer" mode
    // and its answer carries a price; the warehouse lookup asks in "depot" mode and carries only a
    // code.
    w.pickElement = [&modes](const QString &mode) -> std::optional<stocks::TfmListeInventaire::Picked> {
        modes << mode;
        if (mode == QLatin1String("depot"))
            return stocks::TfmListeInventaire::Picked{QStringLiteral("D1")};
        return stocks::TfmListeInventaire::Picked{QStringLiteral("A1"), 37.5};
    };
    ASSERT_TRUE(w.lkArticle->pick());
    ASSERT_TRUE(w.lkDepot->pick());
    EXPECT_EQ(modes, (QStringList{QStringLiteral("gerer"), QStringLiteral("depot")}));
    EXPECT_EQ(w.lkArticle->code(), QStringLiteral("A1"));
    EXPECT_EQ(w.lkDepot->code(), QStringLiteral("D1"));
    // Picking the article fills edPrix with the price that came with it: 37.5 here.
    EXPECT_DOUBLE_EQ(w.edPrix->value(), 37.5);
    // A cancelled pick keeps what was there.
    w.pickElement = [](const QString &) { return std::optional<stocks::TfmListeInventaire::Picked>(); };
    // An empty optional counts as a cancel: pick() returns false and leaves both the code and the
    // price untouched.
    EXPECT_FALSE(w.lkArticle->pick());
    EXPECT_EQ(w.lkArticle->code(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(w.edPrix->value(), 37.5);

    w.edNouveau->setText(QStringLiteral("T-0009"));
    // The saved row carries the picked article, the picked warehouse and the proposed price.
    ASSERT_TRUE(w.save());
    ASSERT_EQ(w.rows().size(), 1u);
    EXPECT_EQ(w.rows().front().article, QStringLiteral("A1"));
    EXPECT_EQ(w.rows().front().depot, QStringLiteral("D1"));
    EXPECT_DOUBLE_EQ(w.rows().front().price, 37.5);
}

TEST_F(LibraryWindows, SerialEntryPicksWhatIsMissingAndShowsTheChosenNames)
{
    company();
    stocks::TfmListeNumSerie list(nullptr, module());
    list.showAll();
    stocks::TfmNumSerie &dialog = list.entryDialog();
    dialog.SetMode(tdv::data::SerialMode::Insert);
    // With no article given by the list, the article lookup is open to the user.
    EXPECT_TRUE(dialog.lkArticle->isEnabled());
    QStringList picked;
    // Gives each lookup a picker that records the field's name and returns a fixed code. The
    // `picked` list shows which field the dialog asked for, and in what order.
    const auto answerWith = [&picked](tdv::ui::kit::LookupField *field, const char *code) {
        field->setPicker([&picked, field, code](const QString &) {
            picked << field->objectName();
            return std::optional<QString>(QString::fromLatin1(code));
        });
    };
    answerWith(dialog.lkArticle, "A1");
    answerWith(dialog.lkFabricant, "F2");
    answerWith(dialog.lkEmplacement, "1");
    dialog.edNumSerie->setText(QStringLiteral("NEW-1"));
    // Each missing choice: its refusal, then its picker, in the dialog's order.
    for (const char *which : {"lkArticle", "lkFabricant", "lkEmplacement"}) {
        SCOPED_TRACE(which);
        // Each call to valider refuses on the first empty choice and opens that field's picker,
        // which fills it. Three calls fill article, manufacturer and place in turn.
        EXPECT_FALSE(dialog.valider());
        EXPECT_EQ(picked.last(), QString::fromLatin1(which));
    }
    EXPECT_EQ(dialog.lkArticle->code(), QStringLiteral("A1"));
    EXPECT_FALSE(dialog.lkFabricant->name().isEmpty());
    // None of the refused attempts wrote anything: there are still 3 rows.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM num_serie")).toInt(), 3);
    // Now that all three choices are filled, the fourth attempt writes NEW-1 with the codes that
    // were picked.
    ASSERT_TRUE(dialog.valider());
    const QVariantList row = db().rows(QStringLiteral("SELECT Code_article, code_fab, empl_id FROM num_serie "
                                                      "WHERE Num_Serie = 'NEW-1'"))
                                 .front();
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("A1"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("F2"));
    EXPECT_EQ(row.value(2).toInt(), 1);
}

TEST_F(LibraryWindows, RegisterOpensEmptyInAddAndSavingAnAddedRowStartsTheNext)
{
    company();
    // A user at level 5 gets the register opening directly in Adding.
    stocks::TfmListeInventaire w(nullptr, module());
    EXPECT_EQ(w.state(), stocks::TfmListeInventaire::State::Adding);
    // The register date is today's date, in dd/MM/yyyy form.
    EXPECT_EQ(w.edDateInv->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(w.edNouveau->isEnabled());

    w.edNouveau->setText(QStringLiteral("T-0001"));
    w.lkArticle->setCode(QStringLiteral("A1"));
    w.lkDepot->setCode(QStringLiteral("D1"));
    w.cbMarque->setCurrentText(QStringLiteral("Inconnue")); // matches no brand: 0
    w.cbEtat->setCurrentText(QStringLiteral("Neuf"));
    w.edPrix->setValue(420);
    ASSERT_TRUE(w.save());
    // Saving an added row stays in Adding and clears edNouveau, ready for the next row.
    EXPECT_EQ(w.state(), stocks::TfmListeInventaire::State::Adding);
    EXPECT_TRUE(w.edNouveau->text().isEmpty());
    ASSERT_EQ(w.rows().size(), 1u);
    EXPECT_EQ(w.rows().front().prevNum, QStringLiteral("T-0001"));
    EXPECT_EQ(w.rows().front().brand, 0);
    EXPECT_EQ(w.rows().front().conditionName, QStringLiteral("Neuf"));

    // A refused save keeps the row in entry.
    w.edNouveau->setText(QStringLiteral("T-0002"));
    // A9 is not among the seeded articles; the save is refused and the window stays in Adding with
    // the entry kept.
    w.lkArticle->setCode(QStringLiteral("A9"));
    w.lkDepot->setCode(QStringLiteral("D2"));
    EXPECT_FALSE(w.save());
    EXPECT_EQ(w.state(), stocks::TfmListeInventaire::State::Adding);
    // Cancel leaves the entry and shows the browse state, whose label reads "Consultation".
    w.cancel();
    EXPECT_EQ(w.state(), stocks::TfmListeInventaire::State::Browse);
    EXPECT_EQ(w.lblEtat->text(), QStringLiteral("Consultation"));
    saveStockScreen(w, "stock-register-fr");

    // An edited row returns to browsing.
    w.modify();
    w.edMouvement->setText(QStringLiteral("000042"));
    ASSERT_TRUE(w.save());
    EXPECT_EQ(w.state(), stocks::TfmListeInventaire::State::Browse);
    EXPECT_EQ(w.rows().front().movement, QStringLiteral("000042"));

    // With no selection made, each of the three title lines ends in "Tous".
    const QStringList title = w.printTitle();
    ASSERT_EQ(title.size(), 3);
    for (const QString &line : title)
        EXPECT_TRUE(line.endsWith(QStringLiteral("Tous"))) << qPrintable(line);
}

TEST_F(LibraryWindows, RegisterRefusesAUserBelowLevel3)
{
    company();
    UserLevel = 2;
    // At level 2 the constructor's automatic Add is refused with a box mentioning the level, and
    // the window stays in Browse.
    stocks::TfmListeInventaire w(nullptr, module());
    EXPECT_EQ(w.state(), stocks::TfmListeInventaire::State::Browse); // the Add it tried was refused
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxTexts().last().contains(QStringLiteral("niveau")));
}

TEST_F(LibraryWindows, PlacesListSortsBothWaysAndRefusesCreationWithoutAWarehouse)
{
    {
        stocks::TfrmListeEmplacement empty(nullptr, module());
        bool shown = false;
        // runEditor stands in for the editor dialog. Here it records whether it was reached at
        // all.
        empty.runEditor = [&](stocks::TfrmEmplacementLib &) {
            shown = true;
            return int(tdv::ui::mrCancel);
        };
        // With no warehouse in the company, create refuses before the editor opens and names what
        // must be created first.
        tdv::ui::guarded([&] { empty.create(); });
        EXPECT_FALSE(shown);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxTexts().last(), QStringLiteral("Vous devez créer au moins un ") + EntityWord);
    }
    company();
    stocks::TfrmListeEmplacement list(nullptr, module());
    ASSERT_EQ(list.places().size(), 2);
    // The first load sorted by code ascending, so the first click gives descending: D2-RA-1 comes
    // first.
    list.sortByColumn(1); // by code: descending (the first load was ascending)
    EXPECT_EQ(list.places().front().code, QStringLiteral("D2-RA-1"));
    list.sortByColumn(1);
    EXPECT_EQ(list.places().front().code, QStringLiteral("D1-RA-1"));
    saveStockScreen(list, "stock-places-fr");

    // A code used in another warehouse, in another case, is refused.
    list.runEditor = [](stocks::TfrmEmplacementLib &e) {
        e.cbType->setCurrentIndex(1);
        e.cbDepot->setCurrentIndex(e.cbDepot->findData(QStringLiteral("D1")));
        e.edCode->setText(QStringLiteral("d2-ra-1"));
        e.edLibelle->setText(QStringLiteral("Rayon 3"));
        return int(tdv::ui::mrOk);
    };
    tdv::ui::guarded([&] { list.create(); });
    EXPECT_EQ(list.places().size(), 2);
    EXPECT_TRUE(boxTexts().last().startsWith(QStringLiteral("Code emplacement déjà")));

    // Consulting shows the row read only.
    list.setCurrentRow(0);
    // In consultation the code field is disabled and cmdAnnuler is hidden, so the row can only be
    // looked at.
    list.runEditor = [](stocks::TfrmEmplacementLib &e) {
        EXPECT_FALSE(e.edCode->isEnabled());
        EXPECT_FALSE(e.cmdAnnuler->isVisible());
        return int(tdv::ui::mrOk);
    };
    list.consult();

    // The reload after a creation is by identifier, in the next direction.
    ASSERT_EQ(list.places().size(), 2);
    // After the refused creation the list was reloaded by identifier; id 2 comes first, which is
    // the descending direction.
    EXPECT_EQ(list.places().at(0).id, 2);

    // A place holding stock stays.
    db().exec(QStringLiteral("UPDATE det_dep SET EMPL_ID = 1"));
    list.setCurrentRow(1);
    ASSERT_EQ(list.places().at(1).id, 1);
    tdv::ui::guarded([&] { list.remove(); });
    EXPECT_EQ(list.places().size(), 2);
}

} // namespace
