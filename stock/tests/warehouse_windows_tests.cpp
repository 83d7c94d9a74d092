// The warehouse windows over a data module bound to a fresh company folder:
// the warehouse card and list, the all-articles transfer, the storage-place
// editor and the list of place types.
#include "stock_fixture.h"

#include "platform/os/SilentAbort.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/RowTable.h"
#include "stock/StoragePlaceWindows.h"
#include "stock/TfmDepot.h"
#include "stock/TfmListeDepot.h"
#include "stock/TfmTransfertAllDepot.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Fixture whose warehouse codes follow the codification prefix "DP", with two warehouses, DP0001
// and DP0002. A1 holds 2 in DP0001 and 10 in DP0002, and A2 has an empty row, 0, in DP0002. Two
// place types, Rayon (1) and Bac (2), go into the common database.
class WarehouseWindowTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        aloneAtLevel5();
        Language = 1;
        DecimalQuantity = 2;
        // Messages name the entity with this word; TearDown puts back "depot" so later tests see
        // their usual text.
        EntityWord = QStringLiteral("dépôt");
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            // Every Yes/No question is answered Yes, so each question a test triggers goes ahead.
            return m.buttons == tdv::ui::Buttons::YesNo ? int(tdv::ui::mrYes) : int(tdv::ui::mrOk);
        });
        // Only one codification row is left, so new warehouse codes are "DP" plus a four-digit
        // number.
        sql(QStringLiteral("DELETE FROM Codification"));
        sql(QStringLiteral("INSERT INTO Codification (Code_Depot) VALUES ('DP')"));
        addDepot(QStringLiteral("DP0001"), QStringLiteral("Magasin central"));
        addDepot(QStringLiteral("DP0002"), QStringLiteral("Annexe du port"));
        addArticle({1, QStringLiteral("A1"), 12, 4, 5, 6, 10, QStringLiteral("DP0001")});
        addArticle({2, QStringLiteral("A2"), 5, 3, 3, 3, 8, QStringLiteral("DP0001")});
        sql(QStringLiteral("UPDATE Article SET Nom_article = 'Vis 4x40' WHERE Num_Ligne = 1"));
        sql(QStringLiteral("UPDATE Article SET Nom_article = 'Cheville 8 mm' WHERE Num_Ligne = 2"));
        setDepotStock(1, QStringLiteral("DP0001"), QStringLiteral("A1"), 2);
        setDepotStock(2, QStringLiteral("DP0002"), QStringLiteral("A1"), 10);
        setDepotStock(3, QStringLiteral("DP0002"), QStringLiteral("A2"), 0);
        commonDb().exec(QStringLiteral("DELETE FROM type_emplacement"));
        commonDb().exec(QStringLiteral("INSERT INTO type_emplacement (TYPE_EMPL_ID, TYPE_EMPLACEMENT) VALUES "
                                       "(1, 'Rayon'), (2, 'Bac')"));
    }
    void TearDown() override
    {
        tdv::ui::setInputInterceptor({});
        EntityWord = QStringLiteral("depot");
        StockTest::TearDown();
    }
    static QStringList column(QTableWidget *grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, c)->text();
        return out;
    }
    // Returns an empty string when no box was shown, so `contains` checks fail instead of reading
    // past an empty list.
    QString lastBox() const { return boxes.isEmpty() ? QString() : boxes.last().text; }
};

} // namespace

TEST_F(WarehouseWindowTest, TheCardCreatesAWarehouseOnTheProposedCodeAndChangesItsCodeLater)
{
    // The card opens on the first warehouse.
    TfmDepot card(nullptr, *module);
    EXPECT_EQ(card.currentCode(), QStringLiteral("DP0001"));
    // Creation proposes the prefix with the next number after the highest existing one: DP0002
    // leads to 0003. Article commands and navigation are off while creating.
    card.mnCreerClick();
    EXPECT_EQ(card.edPrefixe->text(), QStringLiteral("DP"));
    EXPECT_EQ(card.edNumero->text(), QStringLiteral("0003"));
    EXPECT_FALSE(card.cmdAjouterArticle->isEnabled());
    EXPECT_FALSE(card.navNext->isEnabled());
    EXPECT_TRUE(card.lblTitre->text().startsWith(QStringLiteral("Création")));

    // No name: refused, still in creation with what was typed.
    card.cmdSauvegarder->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("nom de l'entité")));
    EXPECT_TRUE(card.isEditing());
    card.edNom->setText(QStringLiteral("Quai de chargement"));
    card.edVille->setText(QStringLiteral("Sète"));
    card.cmdSauvegarder->click();
    EXPECT_FALSE(card.isEditing());
    EXPECT_EQ(card.currentCode(), QStringLiteral("DP0003"));
    EXPECT_EQ(value(QStringLiteral("SELECT ville FROM Depot WHERE Code_depot = 'DP0003'")).toString(),
              QStringLiteral("Sète"));

    // The code of the second warehouse moves with its stock rows.
    card.showWarehouse(QStringLiteral("DP0002"));
    card.cmdModifier->click();
    card.edNumero->setText(QStringLiteral("0009"));
    card.cmdSauvegarder->click();
    EXPECT_FALSE(card.isEditing());
    EXPECT_EQ(card.currentCode(), QStringLiteral("DP0009"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM det_dep WHERE Code_depot = 'DP0009'")).toInt(), 2);
    EXPECT_EQ(column(card.dbgArticles, 1), (QStringList{"A1", "A2"}));

    // The main warehouse keeps its code: refused, the card stays in modification.
    card.navigate(-2);
    EXPECT_EQ(card.currentCode(), QStringLiteral("DP0001"));
    card.cmdModifier->click();
    card.edNumero->setText(QStringLiteral("0100"));
    // Renaming the main warehouse is refused and the card stays in modification. Cancel then puts
    // back the stored number.
    card.cmdSauvegarder->click();
    EXPECT_TRUE(card.isEditing());
    EXPECT_TRUE(lastBox().contains(QStringLiteral("principale")));
    card.cmdAnnuler->click();
    EXPECT_EQ(card.edNumero->text(), QStringLiteral("0001"));
    EXPECT_EQ(count("Depot"), 3);
}

// The card lists DP0002's articles in det_dep row order.
TEST_F(WarehouseWindowTest, TheCardsArticlesAndPlacesFollowItsCommands)
{
    TfmDepot card(nullptr, *module);
    card.showWarehouse(QStringLiteral("DP0002"));
    EXPECT_EQ(column(card.dbgArticles, 2), (QStringList{"Vis 4x40", "Cheville 8 mm"}));

    // A new place through the editor; its code again, in another case, is refused.
    card.editPlace = [](QWidget *, tdv::data::StoragePlace &p) {
        p.type = 1;
        p.code = QStringLiteral("DP0002-RA-1");
        p.label = QStringLiteral("Rayon 1");
        return true;
    };
    card.cmdAjouterEmplacement->click();
    EXPECT_EQ(column(card.dbgEmplacements, 1), QStringList{"DP0002-RA-1"});
    // Column 3 shows the type's label from type_emplacement rather than its id.
    EXPECT_EQ(column(card.dbgEmplacements, 3), QStringList{"Rayon"});
    // The same code in lower case counts as the same code: it is refused and still one place
    // exists.
    card.editPlace = [](QWidget *, tdv::data::StoragePlace &p) {
        p.type = 2;
        p.code = QStringLiteral("dp0002-ra-1");
        p.label = QStringLiteral("Bac");
        return true;
    };
    card.cmdAjouterEmplacement->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("déjà utilisé")));
    EXPECT_EQ(count("emplacement"), 1);

    // Every article of the list placed there; the place then stays.
    card.choosePlacing = [](QWidget *, const QString &depot, const QString &, int) {
        EXPECT_EQ(depot, QStringLiteral("DP0002"));
        return TfmDepot::PlacingChoice{1, tdv::data::Placing::All};
    };
    card.cmdPlacement->click();
    EXPECT_EQ(column(card.dbgArticles, 3), (QStringList{"Rayon 1", "Rayon 1"}));
    card.PageControl1->setCurrentIndex(1);
    // The place is still used by the two articles, so deletion is refused with a message that
    // carries the count, 02.
    card.cmdSupprimerEmplacement->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral(" : 02"))) << lastBox().toStdString();
    EXPECT_EQ(count("emplacement"), 1);

    // A1 holds stock here: it stays; A2 (0) goes after the question.
    card.dbgArticles->selectKey(2);
    card.cmdSupprimerArticle->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("transférer le stock")));
    card.dbgArticles->selectKey(3);
    card.cmdSupprimerArticle->click();
    EXPECT_EQ(column(card.dbgArticles, 1), QStringList{"A1"});

    // Added again: the article's own limits come with it.
    card.pickArticle = [](QWidget *) { return QStringLiteral("A2"); };
    card.cmdAjouterArticle->click();
    EXPECT_EQ(column(card.dbgArticles, 1), (QStringList{"A1", "A2"}));
    // The new row takes Stock_Max from the article, here 50.
    EXPECT_EQ(value(QStringLiteral("SELECT Stock_Max FROM det_dep WHERE Code_depot = 'DP0002' AND "
                                   "Code_article = 'A2'"))
                  .toDouble(),
              50);
    // Adding an article the warehouse already has is refused.
    card.cmdAjouterArticle->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("déjà affecté")));
}

TEST_F(WarehouseWindowTest, EmptyingAWarehouseMovesItsStockAndTheListKeepsTheMainOne)
{
    // Empties DP0002 into a warehouse still to be chosen; OK without one is refused.
    TfmTransfertAllDepot dialog(nullptr, *module, QStringLiteral("DP0002"));
    dialog.cmdOk->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("de destination obligatoire")));
    dialog.pickWarehouse = [] { return std::optional<QString>(QStringLiteral("DP0001")); };
    dialog.cmdDest->click();
    // The field shows the chosen warehouse's name, not its code.
    EXPECT_EQ(dialog.edDest->text(), QStringLiteral("Magasin central"));
    dialog.cmdOk->click();
    EXPECT_EQ(dialog.modalResult(), int(tdv::ui::mrOk));
    // A1 goes 2 + 10 = 12 in DP0001, and DP0002 loses all its det_dep rows, A2's empty one
    // included.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("DP0001"), QStringLiteral("A1")).toDouble(), 12);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM det_dep WHERE Code_depot = 'DP0002'")).toInt(), 0);

    // The list: the first warehouse never goes, one whose stock moved neither,
    // a new one does.
    module->depot.open();
    TfmListeDepot list(nullptr, *module);
    ASSERT_EQ(list.currentCode(), QStringLiteral("DP0001"));
    list.cmdSupprimer->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("principal")));
    // Stands in for the card the list opens, naming and saving a new warehouse; it gets DP0003,
    // the number after 0002.
    list.openCard = [](TfmDepot &card) {
        card.edNom->setText(QStringLiteral("Dépôt provisoire"));
        card.cmdSauvegarder->click();
    };
    list.cmdCreer->click();
    EXPECT_EQ(list.currentCode(), QStringLiteral("DP0003"));
    module->depot.locate(QStringLiteral("Code_depot"), QStringLiteral("DP0002"));
    // DP0002 is empty now, but its stock has moved, so deleting it is refused.
    list.cmdSupprimer->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("mouvementés")));
    module->depot.locate(QStringLiteral("Code_depot"), QStringLiteral("DP0003"));
    // DP0003 has no stock history and is deleted, leaving 2 warehouses.
    list.cmdSupprimer->click();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Depot")).toInt(), 2);
}

TEST_F(WarehouseWindowTest, ThePlaceEditorSuggestsACodeAndChecksInItsOrder)
{
    // The checks run in a fixed order: type, then code, then label. Each OK below fails on the
    // next one.
    TfrmEmplacement editor(nullptr, *module);
    editor.setDepot(QStringLiteral("M0001"));
    editor.cmdOk->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("type d'emplacement")));
    editor.choosePlaceType = [](QWidget *) {
        return std::optional<tdv::data::PlaceType>(tdv::data::PlaceType{1, QStringLiteral("rayon")});
    };
    // Choosing type "rayon" suggests the warehouse code, a dash, the first two letters upper-cased
    // and a dash: M0001 and "rayon" give "M0001-RA-".
    editor.cmdType->click();
    EXPECT_EQ(editor.edCode->text(), QStringLiteral("M0001-RA-"));
    editor.edCode->clear();
    editor.cmdOk->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("code emplacement"))) << lastBox().toStdString();
    editor.edCode->setText(QStringLiteral("M0001-RA-1"));
    editor.cmdOk->click();
    EXPECT_TRUE(lastBox().contains(QStringLiteral("libellé")));
    editor.edLibelle->setText(QStringLiteral("Rayon 1"));
    editor.cmdOk->click();
    EXPECT_EQ(editor.modalResult(), int(tdv::ui::mrOk));
    EXPECT_EQ(editor.place().type, 1);
}

TEST_F(WarehouseWindowTest, TheTypesListAddsRenamesAndRefusesACaseVariant)
{
    TfrmTypeEmplacement types(nullptr, *module);
    QStringList answers{QStringLiteral("Palette"), QStringLiteral("PALETTE")};
    // Each question takes the next answer: "Palette" for the add, then "PALETTE" for the rename.
    types.ask = [&](const QString &, const QString &, const QString &) { return answers.takeFirst(); };
    types.cmdAjouter->click();
    EXPECT_EQ(column(types.dbgTypes, 1), (QStringList{"Rayon", "Bac", "Palette"}));
    ASSERT_TRUE(types.current());
    // The new type gets id 3, after the two loaded, and becomes the current row.
    EXPECT_EQ(types.current()->id, 3);
    types.cmdModifier->click();
    // "PALETTE" differs from an existing type only in case, so the rename is refused and the list
    // is unchanged.
    EXPECT_TRUE(lastBox().contains(QStringLiteral("déjà saisi")));
    EXPECT_EQ(column(types.dbgTypes, 1), (QStringList{"Rayon", "Bac", "Palette"}));
    // Deletion removes the current row, Palette, leaving the two loaded types.
    types.cmdSupprimer->click();
    EXPECT_EQ(column(types.dbgTypes, 1), (QStringList{"Rayon", "Bac"}));
}

TEST_F(WarehouseWindowTest, DISABLED_RendersTheWarehouseWindows)
{
    // The test is disabled and also skips unless the variable names a folder. It fills DP0002's
    // card and places, then grabs each window into a PNG.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    sql(QStringLiteral(
        "UPDATE Depot SET localisation_depot = '12 quai des Docks', ville = 'Sète', code_post = "
        "'34200', responsable = 'Jeanne Roux', fonction = 'Chef de quai', tel = '04 67 00 00 00' "
        "WHERE Code_depot = 'DP0002'"));
    sql(QStringLiteral(
        "INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE, EMPL_TYPE, "
        "EMPL_CAPACITE, EMPL_VOLUME, EMPL_SURFACE) VALUES (1, 'DP0002-RA-1', 'DP0002', 'Rayon 1', 1, "
        "120, 6, 4), (2, 'DP0002-BA-1', 'DP0002', 'Bac vis', 2, 40, 0.5, 0.25)"));
    // Places DP0002's A1 row (num_ligne 2) on place 1 so the card's article list shows a place.
    sql(QStringLiteral("UPDATE det_dep SET EMPL_ID = 1 WHERE num_ligne = 2"));
    module->depot.open();
    TfmListeDepot list(nullptr, *module);
    list.show();
    QApplication::processEvents();
    ASSERT_TRUE(list.grab().save(QDir(target).filePath(QStringLiteral("warehouse-list-fr.png"))));

    TfmDepot card(nullptr, *module);
    card.showWarehouse(QStringLiteral("DP0002"));
    card.show();
    QApplication::processEvents();
    ASSERT_TRUE(card.grab().save(QDir(target).filePath(QStringLiteral("warehouse-card-fr.png"))));
    // Page 1 of the card holds its storage places.
    card.PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_TRUE(card.grab().save(QDir(target).filePath(QStringLiteral("warehouse-places-fr.png"))));

    TfrmEmplacement editor(nullptr, *module);
    editor.setDepot(QStringLiteral("DP0002"));
    editor.choosePlaceType = [](QWidget *) {
        return std::optional<tdv::data::PlaceType>(tdv::data::PlaceType{1, QStringLiteral("Rayon")});
    };
    editor.pickType();
    editor.edCode->setText(QStringLiteral("DP0002-RA-2"));
    editor.edLibelle->setText(QStringLiteral("Rayon 2"));
    editor.show();
    QApplication::processEvents();
    ASSERT_TRUE(editor.grab().save(QDir(target).filePath(QStringLiteral("storage-place-fr.png"))));

    TfrmTypeEmplacement types(nullptr, *module);
    // With picking turned off, the types list is shown in its editing form for the picture.
    types.setPicker(false);
    types.show();
    QApplication::processEvents();
    ASSERT_TRUE(types.grab().save(QDir(target).filePath(QStringLiteral("place-types-fr.png"))));

    TfmTransfertAllDepot all(nullptr, *module, QStringLiteral("DP0002"));
    all.pickWarehouse = [] { return std::optional<QString>(QStringLiteral("DP0001")); };
    all.cmdDestClick();
    all.show();
    QApplication::processEvents();
    ASSERT_TRUE(all.grab().save(QDir(target).filePath(QStringLiteral("warehouse-transfer-all-fr.png"))));
}
