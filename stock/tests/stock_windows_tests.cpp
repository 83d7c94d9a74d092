// The stock windows over a data module bound to a fresh company folder: the
// pending-stock screen, the insufficient-stock dialog (alone and from the
// sales lines' shortage question) and the article card's transfer dialog.
#include "stock_fixture.h"

#include "catalogue/ArticleWarehousesPanel.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/NumericEdit.h"
#include "stock/StockWindows.h"
#include "stock/TfmReappro.h"
#include "stock/TfmTransfertDepot.h"
#include "stock/TfrmEncoursStocks.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fixture with two warehouses, W1 and W2, and two articles, A1 and A2, both naming W1 in their
// last field. A1 holds 2 in W1 and 10 in W2, matching its Stock_actuel of 12, and A2 holds 5 in W1
// only, so A2 has no W2 row. The tests below check their arithmetic against these numbers.
class StockWindowTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        aloneAtLevel5();
        Language = 1;
        // Two decimals and this format are why the dialogs show quantities such as "3.00" and
        // "12.00".
        DecimalQuantity = 2;
        QuantityFormat = QStringLiteral("# ##0.00");
        // Every box is kept in `boxes` so the tests can read the last one. Yes/No questions get
        // `answer` and all other boxes get mrOk, so a test refuses a confirmation by setting
        // `answer` to mrNo first.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return m.buttons == tdv::ui::Buttons::YesNo ? int(answer) : int(tdv::ui::mrOk);
        });
        addDepot(QStringLiteral("W1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("W2"), QStringLiteral("Annexe"));
        // For A1 the third field, 12, is the Stock_actuel that later tests read back: 131 for A2
        // gives 5 + 4 - 2 = 7.
        addArticle({1, QStringLiteral("A1"), 12, 4, 5, 6, 10, QStringLiteral("W1")});
        addArticle({2, QStringLiteral("A2"), 5, 3, 3, 3, 8, QStringLiteral("W1")});
        sql(QStringLiteral("UPDATE Article SET Nom_article = 'Vis 4x40' WHERE Num_Ligne = 1"));
        sql(QStringLiteral("UPDATE Article SET Nom_article = 'Cheville 8 mm' WHERE Num_Ligne = 2"));
        // The first argument is the det_dep row number, used again by tests that select rows by
        // key.
        setDepotStock(1, QStringLiteral("W1"), QStringLiteral("A1"), 2);
        setDepotStock(2, QStringLiteral("W2"), QStringLiteral("A1"), 10);
        setDepotStock(3, QStringLiteral("W1"), QStringLiteral("A2"), 5);
    }
    void TearDown() override
    {
        // The hooks are static and some tests set them with lambdas that capture locals by
        // reference. Emptying them here keeps them from reaching the next test.
        TDataModule1::reapproHook() = {};
        TDataModule1::messageDlgCaptionsHook() = {};
        tdv::catalogue::ArticleWarehousesPanel::transferDialogHook() = {};
        StockTest::TearDown();
    }
    // Adds one pending-stock row. "BR" makes an entry (type_mvt E, supplier FR01) and any other
    // kind an exit (S, customer CL01). ligne_id repeats `id`, num_piece is the kind followed by
    // "0001", and the warehouse name is "Central" for W1 and "Annexe" for anything else.
    void queue(int id, const char *kind, int articleId, double qty, const char *depot = "W1")
    {
        const QString k = QString::fromLatin1(kind);
        const bool entry = k == QLatin1String("BR");
        sql(QStringLiteral(
                "INSERT INTO encours_stock (encours_id, article_id, type_piece, ligne_id, date_piece, "
                "quantite, num_piece, code_depot, nom_depot, type_mvt, pu, code_tiers, nom_tiers, "
                "utilisateur) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 5, ?, ?, 'marie')"),
            {id, articleId, k, id, QDate(2024, 6, 3), qty, k + QStringLiteral("0001"),
             QString::fromLatin1(depot),
             QString::fromLatin1(depot) == QLatin1String("W1") ? QStringLiteral("Central")
                                                               : QStringLiteral("Annexe"),
             entry ? QStringLiteral("E") : QStringLiteral("S"),
             entry ? QStringLiteral("FR01") : QStringLiteral("CL01"),
             entry ? QStringLiteral("Quincaillerie du Port") : QStringLiteral("Dupont SARL")});
    }
    // Reads the text of column `c` in every row, top to bottom, so a whole column can be compared
    // with one QStringList.
    QStringList column(QTableWidget *grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, c)->text();
        return out;
    }
    // The reply to Yes/No boxes; tests change it between clicks to refuse or accept the next
    // question.
    int answer = tdv::ui::mrYes;
};

// Three rows are queued: an entry of 4 for A2, an exit of 2 for A2 and an exit of 1 for A1.
// Nothing shows and posting stays disabled until the load button is pressed once; after that the
// button is relabelled as a reload.
TEST_F(StockWindowTest, ThePendingScreenLoadsFiltersAndPostsTheTickedRows)
{
    queue(1, "BR", 2, 4);
    queue(2, "BL", 2, 2);
    queue(3, "BL", 1, 1);
    TfrmEncoursStocks screen(nullptr, *module);
    EXPECT_EQ(screen.dbgEncours->rowCount(), 0);
    EXPECT_FALSE(screen.cmdValider->isEnabled());
    screen.cmdLoadData->click();
    EXPECT_TRUE(screen.cmdValider->isEnabled());
    EXPECT_EQ(screen.cmdLoadData->text(), QStringLiteral("&Recharger les données"));
    // Rows come back in encours_id order.
    EXPECT_EQ(column(screen.dbgEncours, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(screen.dbgEncours->item(0, 15)->text(), QStringLiteral("Livraison fournisseur"));
    EXPECT_EQ(screen.dbgEncours->item(1, 11)->text(), QStringLiteral("Sortie"));
    // The footer adds the quantity of every row listed: 4 + 2 + 1 = 7.
    EXPECT_DOUBLE_EQ(screen.footerSum(), 7);

    // Exits of A2 only, then everything again.
    screen.rbSortie->setChecked(true);
    // Stands in for the picker dialog. It checks that the article filter was the one asked for and
    // answers A2 as if chosen.
    screen.pickFilter = [](bool byArticle) {
        EXPECT_TRUE(byArticle);
        return std::optional<std::pair<QString, QString>>(
            {QStringLiteral("A2"), QStringLiteral("Cheville 8 mm")});
    };
    screen.cmdPickFilter->click();
    screen.cmdExecute->click();
    // Only row 2 is both an exit and for A2: row 1 is an entry and row 3 is for A1. The footer
    // then sums just its 2.
    EXPECT_EQ(column(screen.dbgEncours, 0), QStringList{"2"});
    EXPECT_DOUBLE_EQ(screen.footerSum(), 2);
    // Both filters have to be undone, the article field and the exit radio button, before all
    // three rows come back.
    screen.edArticle->clear();
    screen.rbTous->setChecked(true);
    screen.cmdExecute->click();
    ASSERT_EQ(screen.dbgEncours->rowCount(), 3);

    // Nothing ticked: said, nothing posted.
    screen.cmdValider->click();
    // With no row ticked, posting stops after one box and writes no stock movement.
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("aucune sélection")));
    EXPECT_EQ(count("Mvt_Stk"), 0);

    screen.setTicked(0, true);
    screen.setTicked(1, true);
    boxes.clear();
    screen.cmdValider->click();
    // Exactly two boxes: the Yes/No confirmation, answered Yes by the interceptor, then the count
    // of lines done, zero-padded to three digits after two spaces.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].buttons, tdv::ui::Buttons::YesNo);
    EXPECT_EQ(boxes[1].text, QStringLiteral("lignes traitées.  002"));
    EXPECT_EQ(count("Mvt_Stk"), 2);
    // Posting the entry of 4 and the exit of 2 moves A2 from 5 to 7.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 7);
    // Read again: only the row not ticked is left.
    EXPECT_EQ(column(screen.dbgEncours, 0), QStringList{"3"});
}

// A2 has 5 in W1. Row 1 takes 2, leaving 3, so the exit of 9 in row 2 cannot pass and the run
// stops there, before row 3.
TEST_F(StockWindowTest, AStoppedRunSaysWhyAndListsWhatIsLeft)
{
    queue(1, "BL", 2, 2);
    queue(2, "BL", 2, 9); // more than the 3 left
    queue(3, "BL", 2, 1);
    TfrmEncoursStocks screen(nullptr, *module);
    screen.LoadEncoursStock();
    for (int r = 0; r < 3; ++r)
        screen.setTicked(r, true);
    screen.cmdValiderClick();
    ASSERT_FALSE(boxes.isEmpty());
    // The stop ends on an error box that names the shortage, and no count box follows it.
    EXPECT_EQ(boxes.last().icon, tdv::ui::Icon::Error);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Quantité insuffisante")));
    EXPECT_FALSE(boxes.last().text.contains(QStringLiteral("lignes traitées")));
    // Row 1 was posted and left the list; row 2 failed and row 3 was never reached, so both stay.
    EXPECT_EQ(column(screen.dbgEncours, 0), (QStringList{"2", "3"}));
    // The ticks of the rows still listed stay.
    EXPECT_EQ(screen.tickedRows().size(), 2);

    // Refused at the confirmation: nothing happens.
    answer = tdv::ui::mrNo;
    // With the confirmation refused, the count of movements is still the single one posted by the
    // first run.
    screen.cmdValiderClick();
    EXPECT_EQ(count("Mvt_Stk"), 1);
}

TEST_F(StockWindowTest, ThePendingScreenMovesARowToAnotherWarehouse)
{
    queue(1, "BR", 2, 4);
    queue(2, "BL", 2, 1);
    TfrmEncoursStocks screen(nullptr, *module);
    screen.LoadEncoursStock();
    // Every change of place in this test picks W2.
    screen.pickWarehouse = [] { return std::optional<QString>(QStringLiteral("W2")); };
    // An exit where the article has no row: refused.
    screen.dbgEncours->setCurrentCell(1, 0);
    screen.cmnChangeLocation->trigger();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Article inexistant")));
    // An entry: asked, then the row is made.
    screen.dbgEncours->setCurrentCell(0, 0);
    screen.cmnChangeLocation->trigger();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Article créé")));
    EXPECT_EQ(screen.dbgEncours->item(0, 14)->text(), QStringLiteral("W2"));
    EXPECT_TRUE(depotStock(QStringLiteral("W2"), QStringLiteral("A2")).isValid());

    // In the commercial edition the change-of-place command is disabled and column 13 is hidden.
    Edition = QStringLiteral("commercial");
    TfrmEncoursStocks commercial(nullptr, *module);
    commercial.LoadEncoursStock();
    EXPECT_FALSE(commercial.cmnChangeLocation->isEnabled());
    EXPECT_TRUE(commercial.dbgEncours->isColumnHidden(13));
}

TEST_F(StockWindowTest, TheShortageDialogRestocksTheMainWarehouse)
{
    // The dialog is told that 3 of A1 are needed where the main warehouse W1 holds 2. The total of
    // 12 comes from the article itself.
    TfmReappro dialog(nullptr, *module);
    dialog.SetArticle(QStringLiteral("A1"), QStringLiteral("W1"));
    dialog.SetQteToMove(3);
    dialog.SetStockDepot(2);
    EXPECT_EQ(dialog.lblQteToMove->text(), QStringLiteral("3.00"));
    EXPECT_EQ(dialog.lblTotalStock->text(), QStringLiteral("12.00"));
    EXPECT_EQ(dialog.lblStockDepot->text(), QStringLiteral("2.00"));
    EXPECT_TRUE(dialog.edDepot->text().isEmpty());
    // It opens on the "another warehouse" choice with no warehouse filled in, and the
    // transfer-only text stays hidden.
    EXPECT_TRUE(dialog.rbAutreDepot->isChecked());
    EXPECT_TRUE(dialog.lblTexte4->isHidden());

    // OK with no warehouse is refused as mandatory.
    dialog.cmdOkClick();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("obligatoire")));
    QString picked = QStringLiteral("W1");
    dialog.pickWarehouse = [&] { return std::optional<QString>(picked); };
    dialog.cmdDepotClick();
    // Picking the warehouse being restocked is refused, and the field stays empty.
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("un autre dépôt")));
    EXPECT_TRUE(dialog.edDepot->text().isEmpty());
    picked = QStringLiteral("W2");
    dialog.cmdDepotClick();
    EXPECT_EQ(dialog.edDepot->text(), QStringLiteral("W2"));
    // Picking W2 shows its stock of A1, 10.
    EXPECT_EQ(dialog.lblStockSource->text(), QStringLiteral("10.00"));
    // Choosing a transfer shows the extra text that goes with that choice.
    dialog.rbTransfert->click();
    EXPECT_FALSE(dialog.lblTexte4->isHidden());
    dialog.cmdOkClick();
    EXPECT_EQ(dialog.modalResult(), tdv::ui::mrOk);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Réapprovisionnement bien effectué")));
    // The transfer moves the 3 missing: W1 goes 2 + 3 = 5 and W2 goes 10 - 3 = 7. The article
    // total stays 12 because the stock only moved between warehouses.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("W1"), QStringLiteral("A1")).toDouble(), 5);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("W2"), QStringLiteral("A1")).toDouble(), 7);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 12);
}

TEST_F(StockWindowTest, TheShortageDialogCanMakeAnotherWarehouseTheMainOne)
{
    // This time 20 are needed against 12 in the main warehouse, and the default "another
    // warehouse" choice is kept.
    TfmReappro dialog(nullptr, *module);
    dialog.SetArticle(QStringLiteral("A1"), QStringLiteral("W1"));
    dialog.SetQteToMove(20);
    dialog.SetStockDepot(12);
    dialog.pickWarehouse = [] { return std::optional<QString>(QStringLiteral("W2")); };
    dialog.cmdDepotClick(); // W2 holds 10, less than the 12 of the main warehouse: only a warning
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("insuffisante")));
    // OK on that choice makes W2 the article's main warehouse and writes no stock movement.
    dialog.cmdOkClick();
    EXPECT_EQ(dialog.modalResult(), tdv::ui::mrOk);
    EXPECT_EQ(value(QStringLiteral("SELECT Code_depot FROM Article WHERE Num_Ligne = 1")).toString(),
              QStringLiteral("W2"));
    EXPECT_EQ(count("Mvt_Stk"), 0);
}

// The sales lines ask the shortage question; "Réappro." opens the dialog,
// and the line keeps the typed quantity either way.
TEST_F(StockWindowTest, InvoiceAndOrderLinesOpenTheShortageDialog)
{
    // The module has to open the real TfmReappro from its shortage question, since the timer below
    // expects to find one.
    InstallStockWindows();
    AlerteStock = true;
    ValidationStockVente = QStringLiteral("COMMANDE");
    // The second caption is "Réappro.". Answering mrNo picks that button, which is what opens the
    // dialog.
    TDataModule1::messageDlgCaptionsHook() = [](const QString &, const QStringList &captions) {
        EXPECT_EQ(captions.value(1), QStringLiteral("Réappro."));
        return int(tdv::ui::mrNo);
    };
    int opened = 0;
    // CC pass: 3 typed against 2 in W1 leaves 1 missing. That restock brings W1 to 3, so the FC
    // pass types 4, again 1 missing.
    double typed = 3; // 2 in W1, then 3 after the first restock: 1 missing each time
    for (const char *kind : {"CC", "FC"}) {
        SCOPED_TRACE(kind);
        // The check below blocks in the dialog's own event loop. A zero-delay timer runs inside
        // that loop, when the dialog is already the active modal widget, and drives it from there.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TfmReappro *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ++opened;
            EXPECT_EQ(dialog->lblQteToMove->text(), QStringLiteral("1.00"));
            dialog->pickWarehouse = [] { return std::optional<QString>(QStringLiteral("W2")); };
            dialog->rbTransfert->click();
            // Transfer is chosen before the warehouse is picked and OK is pressed, the same order
            // as in the dialog test above.
            dialog->cmdDepotClick();
            dialog->cmdOkClick();
        });
        // A returned value means the line keeps the typed quantity after the dialog closes.
        const auto price = module->CheckSalesLineQuantity({QString::fromLatin1(kind), 0, QStringLiteral("X1"),
                                                           QDate(2024, 6, 3), QStringLiteral("A1"), typed});
        EXPECT_TRUE(price.has_value());
        // Set for the FC pass, as COMMANDE was for the CC pass.
        ValidationStockVente = QStringLiteral("FACTURE");
        typed = 4;
    }
    EXPECT_EQ(opened, 2);
    // Two restocks of 1 each: W1 goes 2 + 1 + 1 = 4 and W2 goes 10 - 1 - 1 = 8.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("W1"), QStringLiteral("A1")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("W2"), QStringLiteral("A1")).toDouble(), 8);
}

TEST_F(StockWindowTest, TheArticleCardTransfersThroughItsWarehousesPanel)
{
    InstallStockWindows();
    // The panel reads the current row of the module's Article dataset, so that dataset is opened
    // and placed on A1 first.
    module->Article.open();
    ASSERT_TRUE(module->Article.locate(QStringLiteral("Code_article"), QStringLiteral("A1")));
    tdv::catalogue::ArticleWarehousesPanel panel(nullptr);
    panel.refreshArticle();
    ASSERT_TRUE(panel.cmdTransferer->isEnabled());
    bool asked = false;
    // The transfer dialog runs modally from the panel's click, so the timer reaches it through the
    // active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfmTransfertDepot *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->edArticle->text(), QStringLiteral("A1"));
        EXPECT_FALSE(dialog->edArticle->isEnabled());
        QStringList picks{QStringLiteral("W2"), QStringLiteral("W1")};
        // Each pick takes the next code, so the source is W2 and the destination is W1.
        dialog->pickWarehouse = [&] { return std::optional<QString>(picks.takeFirst()); };
        dialog->cmdSourceClick();
        dialog->cmdDestClick();
        // As the stock figures are shown everywhere (the panel may have set the format again).
        EXPECT_EQ(dialog->lblSourceReel->text(), tdv::db::formatNumber(10, QuantityFormat));
        EXPECT_EQ(dialog->lblDestReel->text(), tdv::db::formatNumber(2, QuantityFormat));
        // 11 is more than the 10 in W2, so it is refused. The second OK with 4 is then accepted.
        dialog->edQuantite->setValue(11);
        dialog->cmdOkClick(); // more than W2 holds
        EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("insuffisante")));
        dialog->edQuantite->setValue(4);
        dialog->cmdOkClick();
        asked = true;
    });
    panel.cmdTransferer->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Traitement bien effectué")));
    // 4 moved: W1 goes 2 + 4 = 6 and W2 goes 10 - 4 = 6.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("W1"), QStringLiteral("A1")).toDouble(), 6);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("W2"), QStringLiteral("A1")).toDouble(), 6);
    // The panel read its rows again.
    EXPECT_EQ(panel.rows().size(), 2);
    EXPECT_DOUBLE_EQ(panel.rows()[0].stock, 6);
}

TEST_F(StockWindowTest, TheTransferDialogAsksBeforeMakingTheDestinationRow)
{
    // W3 exists but has no row for A1, so the transfer has to make the destination row.
    addDepot(QStringLiteral("W3"), QStringLiteral("Quai"));
    TfmTransfertDepot dialog(nullptr, *module);
    dialog.SetArticle(QStringLiteral("A1"), QStringLiteral("Vis 4x40"));
    QStringList picks{QStringLiteral("W2"), QStringLiteral("W3")};
    dialog.pickWarehouse = [&] { return std::optional<QString>(picks.takeFirst()); };
    dialog.cmdSourceClick();
    dialog.cmdDestClick();
    dialog.edQuantite->setValue(2);
    // Refusing the question leaves no W3 row and no movement, and the dialog stays open for a
    // second OK.
    answer = tdv::ui::mrNo;
    dialog.cmdOkClick();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Voulez-vous que je le crée")));
    EXPECT_FALSE(depotStock(QStringLiteral("W3"), QStringLiteral("A1")).isValid());
    EXPECT_EQ(count("Mvt_Stk"), 0);
    answer = tdv::ui::mrYes;
    dialog.cmdOkClick();
    EXPECT_EQ(dialog.modalResult(), tdv::ui::mrOk);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("W3"), QStringLiteral("A1")).toDouble(), 2);
    // Accepting makes the W3 row with the 2 moved, and two movement rows are written.
    EXPECT_EQ(count("Mvt_Stk"), 2);
}

// Pictures of the documentation, with real rows, into TRADIVO_SCREENS_DIR.
TEST_F(StockWindowTest, DISABLED_RendersTheStockWindows)
{
    // The test is disabled and also skips unless the variable names a folder. Each window is
    // shown, given a round of events to paint, then grabbed into a PNG.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    queue(1, "BR", 2, 4);
    queue(2, "BL", 2, 2);
    // Row 3 is queued in W2 so the picture shows both warehouse names.
    queue(3, "BL", 1, 1, "W2");
    queue(4, "BR", 1, 6);
    TfrmEncoursStocks screen(nullptr, *module);
    screen.LoadEncoursStock();
    screen.setTicked(0, true);
    screen.setTicked(1, true);
    screen.resize(1100, 420);
    screen.show();
    QApplication::processEvents();
    ASSERT_TRUE(screen.grab().save(QDir(target).filePath(QStringLiteral("pending-stock-fr.png"))));

    TfmReappro restock(nullptr, *module);
    restock.SetArticle(QStringLiteral("A1"), QStringLiteral("W1"));
    restock.SetQteToMove(3);
    restock.SetStockDepot(2);
    restock.pickWarehouse = [] { return std::optional<QString>(QStringLiteral("W2")); };
    restock.rbTransfert->click();
    restock.cmdDepotClick();
    restock.show();
    QApplication::processEvents();
    ASSERT_TRUE(restock.grab().save(QDir(target).filePath(QStringLiteral("restock-fr.png"))));

    TfmTransfertDepot transfer(nullptr, *module);
    transfer.SetArticle(QStringLiteral("A1"), QStringLiteral("Vis 4x40"));
    QStringList picks{QStringLiteral("W2"), QStringLiteral("W1")};
    transfer.pickWarehouse = [&] { return std::optional<QString>(picks.takeFirst()); };
    transfer.cmdSourceClick();
    transfer.cmdDestClick();
    transfer.edQuantite->setValue(4);
    transfer.show();
    QApplication::processEvents();
    ASSERT_TRUE(transfer.grab().save(QDir(target).filePath(QStringLiteral("warehouse-transfer-fr.png"))));
}

} // namespace
